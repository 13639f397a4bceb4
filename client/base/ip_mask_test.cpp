#include <random>
#include <regex>

#include <gtest/gtest.h>

#include "client/base/log.h"

namespace vx {
namespace {

// The expression the mask is defined by, run by the standard library's engine.
std::string maskByRegex(const std::string& text) {
  static const std::regex kAddress(
      R"(\b\d{1,3}(\.\d{1,3}){3}\b|\b[0-9a-fA-F]{1,4}(:[0-9a-fA-F]{0,4}){3,7}\b)",
      std::regex::ECMAScript);
  return std::regex_replace(text, kAddress, "*.*.*.*");
}

TEST(IpMask, SameAsTheExpressionOnHandPickedTexts) {
  const char* const texts[] = {
      "",
      "1.2.3.4",
      "1.2.3",
      "1.2.3.4.5.6.7.8",
      "1.2.3.4.",
      ".1.2.3.4",
      "1..2.3.4",
      "01.002.3.4444",
      "1234.1.1.1",
      "1.2.3.1234",
      "1.2.3.4a",
      "a1.2.3.4",
      "_1.2.3.4",
      "1.2.3.4_",
      "1.2.3.4-5",
      "1:2:3:4",
      "1:2:3",
      "1:2:3:4:5:6:7:8",
      "1:2:3:4:5:6:7:8:9",
      "1:2:3:4:5:6:7:8:9:10:11:12",
      "a:b:c:d:e:f:1:2:3",
      "::::",
      ":::::::::",
      "1::::",
      "1:::",
      "1:2:3:",
      "12345:1:2:3",
      "1:2:3:45678",
      "g1:2:3:4",
      "1:2:3:4g",
      "fe80::1",
      "fe80::1:2",
      "fe80::1:2%eth0",
      "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
      "abcd:1.2.3.4",
      "1.2.3.4:5:6:7",
      "1:2:3:4.5.6.7.8",
      "::ffff:192.168.0.1",
      "[::1]:53",
      "2001:db8::1]:443",
      "12:34:56 10.0.0.1:8080",
      "mac 00:1a:2b:3c:4d:5e ok",
      "\xd8\xaa"
      "8.8.8.8",
      "8.8.8.8\xd8\xaa",
      "\xff"
      "1:2:3:4",
      "1:2:3:4\x80",
      "time 12:34:56.789",
      "v1.4.3",
      "10.0.0.1,10.0.0.2",
      "dead:beef:cafe:babe",
      "DEAD:BEEF:CAFE:BABE:1",
      "1.1.1.1.1.1.1.1.1",
      "9.9.9.9:9:9:9",
  };
  for (const char* t : texts) EXPECT_EQ(ipMask(t), maskByRegex(t)) << t;
}

// Random texts made of the characters the expression cares about, many with address-like runs.
TEST(IpMask, SameAsTheExpressionOnRandomTexts) {
  std::mt19937 rng(24);
  const std::string alphabet = "0123456789012345679.:.:.:abcdefABCDEFgzGZ_ -/[]%\n\t\x80\xd8\xff";
  const std::string pieces[] = {"1", "12", "123", "1234", "a", "ff", "fe80",    "abcde",
                                ".", ":",  "::",  " ",    "_", "x",  "\xd8\xaa"};
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const std::size_t length = rng() % 48;
    const bool fromPieces = i % 2;
    while (text.size() < length) {
      if (fromPieces)
        text += pieces[rng() % std::size(pieces)];
      else
        text += alphabet[rng() % alphabet.size()];
    }
    ASSERT_EQ(ipMask(text), maskByRegex(text)) << text;
  }
}

}  // namespace
}  // namespace vx
