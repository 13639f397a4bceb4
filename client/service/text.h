#pragma once

#include <string>
#include <string_view>

namespace vx {

// s without white space at both ends: the ASCII blanks and the Unicode space characters
// (U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) in UTF-8.
std::string trimSpace(std::string_view s);

// s with ASCII capitals turned into small letters; other bytes unchanged.
std::string lowerAscii(std::string_view s);

}  // namespace vx
