#include "setup/shortcut.h"

#include <utility>

namespace vx {

const char kDesktopLink[] = "([Environment]::GetFolderPath('Desktop')+'\\verdanox.lnk')";

std::string q(const std::string& x) {
  std::string out = "'";
  for (std::size_t i = 0; i < x.size(); ++i) {
    out += x[i];
    if (x[i] == '\'') {
      out += '\'';
    } else if (x.compare(i, 2, "\xE2\x80") == 0 && i + 2 < x.size() &&
               (static_cast<unsigned char>(x[i + 2]) & 0xFC) == 0x98) {
      // U+2018..U+201B: PowerShell takes these typographic quotes for the apostrophe too, so
      // they are doubled as well.
      out.append(x, i + 1, 2);
      out.append(x, i, 3);
      i += 2;
    }
  }
  return out + "'";
}

ShortcutScripter::ShortcutScripter(std::string exe, std::string dir)
    : exe_(std::move(exe)), dir_(std::move(dir)) {}

std::string ShortcutScripter::script(const std::string& link) const {
  return "$s=(New-Object -ComObject WScript.Shell).CreateShortcut(" + q(link) +
         ");$s.TargetPath=" + q(exe_) + ";$s.WorkingDirectory=" + q(dir_) +
         ";$s.IconLocation=" + q(exe_) + ";$s.Description='verdanox';$s.Save();";
}

std::string bothShortcutsScript(const ShortcutScripter& s, const std::string& startLink) {
  // The desktop script is built for a placeholder path; its quoted form occurs first in
  // CreateShortcut(...), before any quoted install path that might contain the same text.
  std::string desk = s.script("DESK");
  const std::string placeholder = q("DESK");
  desk.replace(desk.find(placeholder), placeholder.size(), kDesktopLink);
  return s.script(startLink) + desk;
}

std::string removeShortcutsScript(const std::string& startLink) {
  return "Remove-Item -Force " + q(startLink) + ", " + kDesktopLink +
         " -ErrorAction SilentlyContinue";
}

}  // namespace vx
