// Checks the committed pictures against what the executables and the page expect of them.
#include <cstdint>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

std::uint32_t le16(const std::string& b, size_t at) {
  return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8;
}
std::uint32_t le32(const std::string& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
std::uint32_t be32(const std::string& b, size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint8_t(b[at + 1]) << 16 |
         std::uint8_t(b[at + 2]) << 8 | std::uint8_t(b[at + 3]);
}

std::string art(const std::string& name) {
  return test::slurp(joinPath(joinPath(test::sourceDir(), "resources"), name));
}

struct PngInfo {
  std::uint32_t width = 0, height = 0;
  int depth = 0, colourType = -1;
};

// Reads the size and pixel format from a PNG's signature and first chunk.
PngInfo pngInfo(const std::string& b) {
  PngInfo info;
  if (b.size() < 33 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || b.compare(12, 4, "IHDR"))
    return info;
  info.width = be32(b, 16);
  info.height = be32(b, 20);
  info.depth = std::uint8_t(b[24]);
  info.colourType = std::uint8_t(b[25]);
  return info;
}

TEST(Art, IconGroupHoldsSevenTrueColourSizes) {
  const std::string ico = art("verdanox.ico");
  ASSERT_GE(ico.size(), 6u + 7 * 16);
  EXPECT_EQ(le16(ico, 0), 0u);
  EXPECT_EQ(le16(ico, 2), 1u) << "not an icon file";
  ASSERT_EQ(le16(ico, 4), 7u);
  std::set<unsigned> sizes;
  for (int i = 0; i < 7; ++i) {
    const size_t e = 6 + 16 * i;
    const unsigned w = std::uint8_t(ico[e]) ? std::uint8_t(ico[e]) : 256;
    const unsigned h = std::uint8_t(ico[e + 1]) ? std::uint8_t(ico[e + 1]) : 256;
    SCOPED_TRACE("entry " + std::to_string(i) + ", " + std::to_string(w) + " px");
    EXPECT_EQ(w, h);
    EXPECT_EQ(le16(ico, e + 6), 32u) << "directory bit count";
    const std::uint32_t len = le32(ico, e + 8), off = le32(ico, e + 12);
    ASSERT_LE(std::uint64_t(off) + len, ico.size());
    const std::string img = ico.substr(off, len);
    PngInfo png = pngInfo(img);
    if (png.width) {  // PNG-compressed image: 8-bit RGBA
      EXPECT_EQ(png.width, w);
      EXPECT_EQ(png.height, h);
      EXPECT_EQ(png.depth, 8);
      EXPECT_EQ(png.colourType, 6);
    } else {  // bitmap: a 40-byte header, twice the height for the mask, 32 bits a pixel
      ASSERT_GE(img.size(), 40u);
      EXPECT_EQ(le32(img, 0), 40u);
      EXPECT_EQ(le32(img, 4), w);
      EXPECT_EQ(le32(img, 8), 2 * h);
      EXPECT_EQ(le16(img, 14), 32u);
      EXPECT_GE(img.size(), 40u + 4u * w * h);
    }
    sizes.insert(w);
  }
  EXPECT_EQ(sizes, (std::set<unsigned>{16, 24, 32, 48, 64, 128, 256}));
}

TEST(Art, PagePicturesHaveTheirSizesAndAlpha) {
  const PngInfo icon = pngInfo(art("icon.png"));
  EXPECT_EQ(icon.width, 256u);
  EXPECT_EQ(icon.height, 256u);
  const PngInfo rex = pngInfo(art("rex.png"));
  EXPECT_EQ(rex.width, 512u);
  EXPECT_EQ(rex.height, 523u);
  // Colour type 6 is RGBA: the mascot needs its transparent background.
  EXPECT_EQ(rex.colourType, 6);
  EXPECT_EQ(rex.depth, 8);
}

}  // namespace
}  // namespace vx
