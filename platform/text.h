#pragma once

#include <string>
#include <string_view>

// Small text helpers shared by every layer. All work on bytes: ASCII rules unless a name says
// otherwise, UTF-8 where it does.
namespace vx {

// The value of a hexadecimal digit (either case), -1 for any other character.
int hexValue(char c);

// s without the ASCII blanks (space, tab, line feed, carriage return, vertical tab, form feed)
// at both ends.
std::string_view trimAsciiSpace(std::string_view s);

// s without spaces and tabs at both ends (HTTP's optional white space); line breaks stay.
std::string_view trimSpaceAndTab(std::string_view s);

// s without white space at both ends: the ASCII blanks and the Unicode space characters
// (U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) in UTF-8.
std::string trimUnicodeSpace(std::string_view s);

// s with ASCII capitals turned into small letters; other bytes unchanged.
std::string lowerAscii(std::string_view s);

// Whether a and b are the same but for the case of ASCII letters.
bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace vx
