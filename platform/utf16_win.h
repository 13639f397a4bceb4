#pragma once

#include <string>
#include <string_view>

// UTF-8 <-> UTF-16 at the Win32 boundary. Only the *_win.cpp files include this.
namespace vx {

// Invalid UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);
// The text of a Win32 error code (FormatMessageW), without the trailing line break.
std::string winErrorText(unsigned long code);

}  // namespace vx
