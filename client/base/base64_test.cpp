/*
 * Checks both directions against the RFC 4648 vectors, a round trip over all 256 byte values, and
 * that decoding refuses malformed text yet skips CR and LF.
 */
#include "client/base/base64.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, enc] : vectors) {
    EXPECT_EQ(base64Encode(plain), enc);
    EXPECT_EQ(base64Decode(enc).value_or("<fail>"), plain);
  }
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(base64Decode(base64Encode(all)).value_or(""), all);
  // Bytes 0xfb 0xff reach indices 62 and 63, the "+" and "/" characters that no vector above
  // produces.
  EXPECT_EQ(base64Encode("\xfb\xff"), "+/8=");
}

TEST(Base64, RejectsMalformedText) {
  for (const char* bad :
       {"Zg", "Zg=", "Z===", "Zm9v!A==", "Zg==Zg==", "-_8=", "Zh==", "Zm9=", "Zm 9v"})
    EXPECT_FALSE(base64Decode(bad).has_value()) << bad;
  EXPECT_EQ(base64Decode("Zm9v\r\nYmFy").value_or(""), "foobar");
}

}  // namespace
}  // namespace vx
