#include "setup/shortcut.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Quote, DoublesEveryApostrophe) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"C:\\Users\\O'Neil\\x", "'C:\\Users\\O''Neil\\x'"},
      {"", "''"},
      {"''", "''''''"},
      {"a$b`c\"d", "'a$b`c\"d'"},  // nothing else is special inside single quotes
      // PowerShell also ends a single-quoted string at the typographic single quotes.
      {"O\u2019Neil", "'O\u2019\u2019Neil'"},
      {"\u2018x\u201a\u201b", "'\u2018\u2018x\u201a\u201a\u201b\u201b'"},
  };
  for (const auto& c : cases) EXPECT_EQ(q(c.in), c.want) << c.in;
}

TEST(ShortcutScript, QuotesEveryPath) {
  ShortcutScripter s("C:\\Users\\O'Neil\\AppData\\Local\\Programs\\Verdanox\\Verdanox.exe",
                     "C:\\Users\\O'Neil\\AppData\\Local\\Programs\\Verdanox");
  EXPECT_EQ(
      s.script("C:\\Users\\O'Neil\\Start\\verdanox.lnk"),
      "$s=(New-Object -ComObject WScript.Shell).CreateShortcut("
      "'C:\\Users\\O''Neil\\Start\\verdanox.lnk');"
      "$s.TargetPath='C:\\Users\\O''Neil\\AppData\\Local\\Programs\\Verdanox\\Verdanox.exe';"
      "$s.WorkingDirectory='C:\\Users\\O''Neil\\AppData\\Local\\Programs\\Verdanox';"
      "$s.IconLocation='C:\\Users\\O''Neil\\AppData\\Local\\Programs\\Verdanox\\Verdanox.exe';"
      "$s.Description='verdanox';$s.Save();");
}

TEST(ShortcutScript, BothShortcutsReplaceOnlyTheDesktopPlaceholder) {
  // An install path that itself reads 'DESK' must stay untouched: only the placeholder in
  // the desktop script's first statement is replaced.
  const std::string dir = "C:\\U\\'DESK'";
  ShortcutScripter s(dir + "\\Verdanox.exe", dir);
  const std::string tail =
      ");$s.TargetPath='C:\\U\\''DESK''\\Verdanox.exe';"
      "$s.WorkingDirectory='C:\\U\\''DESK''';"
      "$s.IconLocation='C:\\U\\''DESK''\\Verdanox.exe';"
      "$s.Description='verdanox';$s.Save();";
  const std::string head = "$s=(New-Object -ComObject WScript.Shell).CreateShortcut(";
  EXPECT_EQ(bothShortcutsScript(s, "M\\verdanox.lnk"),
            head + "'M\\verdanox.lnk'" + tail + head +
                "([Environment]::GetFolderPath('Desktop')+'\\verdanox.lnk')" + tail);
  // The placeholder script has its quoted placeholder exactly once, in the first statement.
  const std::string desk = ShortcutScripter("E", "D").script("DESK");
  EXPECT_EQ(desk.find("'DESK'"), head.size());
  EXPECT_EQ(desk.find("'DESK'", head.size() + 1), std::string::npos);
}

TEST(ShortcutScript, RemovalNamesBothShortcuts) {
  EXPECT_EQ(removeShortcutsScript("C:\\R\\O'N\\verdanox.lnk"),
            "Remove-Item -Force 'C:\\R\\O''N\\verdanox.lnk', "
            "([Environment]::GetFolderPath('Desktop')+'\\verdanox.lnk') "
            "-ErrorAction SilentlyContinue");
}

}  // namespace
}  // namespace vx
