#include "platform/text.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// The trims differ in what counts as space: spaces and tabs only; every ASCII blank; those and
// the Unicode spaces.
TEST(Text, Trims) {
  struct Case {
    const char* in;
    const char* spaceTab;
    const char* ascii;
    const char* unicode;
  } cases[] = {
      {" \t\r\n\v\fa b\f\v\n\r\t ", "\r\n\v\fa b\f\v\n\r", "a b", "a b"},
      {"\t a\tb \t", "a\tb", "a\tb", "a\tb"},
      {"", "", "", ""},
      {" \t ", "", "", ""},
      {"\xc2\xa0x\xe3\x80\x80", "\xc2\xa0x\xe3\x80\x80", "\xc2\xa0x\xe3\x80\x80",
       "x"},  // U+00A0, U+3000
      {"\xe2\x80\xaf \xe2\x80\x8ax y\xe2\x81\x9f", "\xe2\x80\xaf \xe2\x80\x8ax y\xe2\x81\x9f",
       "\xe2\x80\xaf \xe2\x80\x8ax y\xe2\x81\x9f", "x y"},  // U+202F, U+200A, U+205F
      {"\xe2\x80\x8bx", "\xe2\x80\x8bx", "\xe2\x80\x8bx", "\xe2\x80\x8bx"},  // U+200B is no space
      {"\xd9\x88 ", "\xd9\x88", "\xd9\x88", "\xd9\x88"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trimSpaceAndTab(c.in), c.spaceTab) << c.in;
    EXPECT_EQ(trimAsciiSpace(c.in), c.ascii) << c.in;
    EXPECT_EQ(trimUnicodeSpace(c.in), c.unicode) << c.in;
  }
}

TEST(Text, HexDigitsAndAsciiCase) {
  const std::string digits = "0123456789abcdefABCDEF";
  for (std::size_t i = 0; i < digits.size(); ++i)
    EXPECT_EQ(hexValue(digits[i]), i < 16 ? static_cast<int>(i) : static_cast<int>(i) - 6);
  for (char c : std::string("gG/:@`%\x80 ")) EXPECT_EQ(hexValue(c), -1) << c;

  EXPECT_EQ(lowerAscii("Content-TYPE \xc3\x89"), "content-type \xc3\x89");
  EXPECT_TRUE(equalsIgnoreAsciiCase("Cookie", "cOOKIE"));
  EXPECT_TRUE(equalsIgnoreAsciiCase("", ""));
  EXPECT_FALSE(equalsIgnoreAsciiCase("cookie", "cookies"));
  EXPECT_FALSE(equalsIgnoreAsciiCase("\xc3\x89", "\xc3\xa9"));  // only ASCII letters fold
  EXPECT_FALSE(equalsIgnoreAsciiCase("[", "{"));                // 0x5b and 0x7b are no pair
}

}  // namespace
}  // namespace vx
