/*
 * Tests the hasher against known digests and checks that splitting the input into pieces never
 * changes the result. The first test compares one-shot digests of fixed messages with expected hex
 * strings. The second hashes one 300-byte message whole, then again in equal pieces of every size
 * from 1 to 130.
 */
#include "client/service/sha256.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// FIPS 180-4 example messages (NIST CSRC "SHA256.pdf", "SHA2_Additional.pdf").
TEST(Sha256, NistVectors) {
  struct Case {
    std::string message;
    std::string digest;
  };
  // The zero-filled cases of 55, 56, 57 and 64 bytes sit on the padding boundary. For 55 bytes,
  // one 0x80 byte and 8 length bytes fill exactly one block; 56 bytes need 64 pad bytes and so a
  // second block.
  const std::vector<Case> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"\xbd", "68325720aabd7c82f30f554b313d0570c95accbb7dc4b5aae11204c08ffe732b"},
      {std::string("\xc9\x8c\x8e\x55"),
       "7abc22c0ae5af26ce93dbb94433a0e0b2e119d014f8e7f65bd56c61ccccd9504"},
      {std::string(55, '\0'), "02779466cdec163811d078815c633f21901413081449002f24aa3e80f0b88ef7"},
      {std::string(56, '\0'), "d4817aa5497628e7c77e6b606107042bbba3130888c5f47a375e6179be789fbb"},
      {std::string(57, '\0'), "65a16cb7861335d5ace3c60718b5052e44660726da4cd13bb745381b235a1785"},
      {std::string(64, '\0'), "f5a5fd42d16a20302798ef6ed309979b43003d2320d9f0e8ea9831a92759fb4b"},
      {std::string(1000, '\0'), "541b3e9daa09b20bf85fa273e5cbd3e80185aa4ec298e765db87742b70138a53"},
      {std::string(1000, 'A'), "c2e686823489ced2017f6059b8b239318b6364f6dcd835d0a519105a1eadd6e4"},
      {std::string(1005, 'U'), "f4d62ddec0f3dd90ea1380fa16a5ff8dc4c54b21740650f24afc4120903552b0"},
  };
  // Streams the message size so that a failure shows which case broke.
  for (const auto& c : cases) EXPECT_EQ(toHex(sha256(c.message)), c.digest) << c.message.size();
}

// Feeding the same bytes in pieces of every size must not change the digest, whichever way
// the pieces straddle the 64-byte blocks.
TEST(Sha256, PiecewiseEqualsOneShot) {
  std::string msg;
  // Varying byte values, which wrap through the char cast, keep a shifted or misplaced piece from
  // going unnoticed.
  for (int i = 0; i < 300; ++i) msg += static_cast<char>(i * 7 + 3);
  const std::string expected = toHex(sha256(msg));
  // Piece sizes span below, at and beyond one and two blocks; at 130, for example, the pieces are
  // 130, 130 and 40.
  for (std::size_t piece = 1; piece <= 130; ++piece) {
    Sha256 h;
    for (std::size_t at = 0; at < msg.size(); at += piece)
      h.update(std::string_view(msg).substr(at, piece));
    EXPECT_EQ(toHex(h.finish()), expected) << "piece " << piece;
  }
}

}  // namespace
}  // namespace vx
