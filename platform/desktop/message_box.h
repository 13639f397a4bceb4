#pragma once

#include <string>

namespace vx {

// Shows a message box with text, caption and a MessageBoxW style, and returns the identifier
// of the button pressed (IDOK 1, IDYES 6, IDNO 7). A text holding a NUL character shows as an
// empty box. POSIX stand-in: writes caption and text to standard error and returns the
// default button (IDOK, or IDNO for Yes/No styles), so nothing is done without consent.
int messageBox(const std::string& text, const std::string& caption, unsigned style);

}  // namespace vx
