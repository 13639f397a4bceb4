#pragma once

#include <string>

namespace vx {

// q(x): x as a single-quoted PowerShell string literal, so that the text stays one literal
// whatever it holds. Apostrophes are doubled, and so are the typographic single quotes
// (U+2018 to U+201B), which PowerShell takes for apostrophes too.
std::string q(const std::string& x);

// The PowerShell expression for the desktop shortcut's path. It is left to PowerShell so
// that it follows the user's real, possibly redirected, desktop folder.
extern const char kDesktopLink[];

// Builds the PowerShell text that creates (or overwrites) one shortcut to the client.
class ShortcutScripter {
 public:
  // exe is the shortcut's target and icon, dir its working folder.
  ShortcutScripter(std::string exe, std::string dir);

  // The statements that make the shortcut at link; they end in ";" so that two scripts
  // join directly into one command.
  std::string script(const std::string& link) const;

 private:
  std::string exe_;
  std::string dir_;
};

// The one command that makes both shortcuts: the Start-menu one at startLink, then the
// desktop one, whose path is kDesktopLink put in place of a placeholder's literal.
std::string bothShortcutsScript(const ShortcutScripter& s, const std::string& startLink);

// The one command that removes both shortcuts; missing ones are not an error.
std::string removeShortcutsScript(const std::string& startLink);

}  // namespace vx
