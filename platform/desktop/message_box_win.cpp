#include <windows.h>

#include <string>

#include "platform/desktop/message_box.h"
#include "platform/utf16_win.h"

namespace vx {

int messageBox(const std::string& text, const std::string& caption, unsigned style) {
  // A text that holds a NUL cannot be shown whole; the box is then shown empty rather than
  // cut short at the NUL.
  const bool showable = text.find('\0') == std::string::npos;
  const std::wstring wtext = showable ? widen(text) : std::wstring();
  const std::wstring wcaption = widen(caption);
  return MessageBoxW(nullptr, showable ? wtext.c_str() : nullptr, wcaption.c_str(), style);
}

}  // namespace vx
