/*
 * Drives the setup program's two flows through the injected SetupOps, so every box, tool run and
 * launch goes through callbacks. Install asks, stops the client, writes the client and a copy of
 * the running program into the per-user folder, then runs the shortcut script and the registry
 * additions. Uninstall asks, stops the client, restores resolvers, removes the shortcuts and the
 * registry entry, and starts a detached folder removal. Tool failures are ignored; only failures
 * to write the folder or the client end the install, with an error box.
 */
#include "setup/flows.h"

#include "platform/fs/fs.h"
#include "setup/shortcut.h"

namespace vx {
namespace {

// The user-facing texts. U+200C is the zero-width non-joiner that Persian spelling needs.
const char kAskInstall[] =
    "verdanox روی این کامپیوتر نصب شود؟\n\nبعد از نصب، از دسکتاپ یا منوی Start باز "
    "می\u200cشود.";
// Error boxes show this prefix followed by the system's error text.
const char kFolderFailed[] = "ساخت پوشه نصب انجام نشد:\n";
const char kCopyFailed[] = "کپی برنامه انجام نشد:\n";
const char kAskRun[] = "verdanox نصب شد.\nالان اجرا شود؟";
const char kAskRemove[] = "verdanox از این کامپیوتر حذف شود؟";
const char kRemoved[] = "verdanox حذف شد.";

// Force-ends the client by image name before any file is written or removed; the outcome is
// ignored.
void stopClient(const SetupOps& ops) { ops.run("taskkill", {"/f", "/im", "Verdanox.exe"}); }

void runPowerShell(const SetupOps& ops, const std::string& command) {
  ops.run("powershell.exe",
          {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", command});
}

}  // namespace

const char kUninstallKey[] =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\verdanox";

SetupPaths setupPaths(const std::string& localAppData, const std::string& appData) {
  SetupPaths p;
  p.dir = joinPath(joinPath(localAppData, "Programs"), "Verdanox");
  p.exe = joinPath(p.dir, "Verdanox.exe");
  p.uninstaller = joinPath(p.dir, "Uninstall.exe");
  p.startLink =
      joinPath(joinPath(appData, "Microsoft\\Windows\\Start Menu\\Programs"), "verdanox.lnk");
  return p;
}

// Only the first argument counts, and it must be exactly ten bytes; each byte is folded to lower
// case, so "/UNINSTALL" matches and "/uninstallx" fails on its length.
bool isUninstall(const std::vector<std::string>& args) {
  if (args.empty() || args[0].size() != 10) return false;
  const char* want = "/uninstall";
  for (std::size_t i = 0; i < 10; ++i) {
    char c = args[0][i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != want[i]) return false;
  }
  return true;
}

std::vector<std::vector<std::string>> regAddArgs(const SetupPaths& p) {
  // UninstallString quotes the uninstaller path and appends the switch that isUninstall
  // recognises.
  const std::pair<const char*, std::string> values[] = {
      {"DisplayName", "verdanox"},
      {"DisplayIcon", p.exe},
      {"Publisher", "Brindlecove team"},
      {"InstallLocation", p.dir},
      {"UninstallString", "\"" + p.uninstaller + "\" /uninstall"},
  };
  std::vector<std::vector<std::string>> out;
  for (const auto& [name, data] : values)
    out.push_back({"add", kUninstallKey, "/v", name, "/d", data, "/f"});
  return out;
}

void installFlow(const SetupOps& ops, const SetupInput& in) {
  const SetupPaths& p = in.paths;
  // Any answer other than Yes (No, a closed box, a failed box) ends the flow before anything
  // changes.
  if (ops.box(kAskInstall, kBoxAsk) != kBoxYes) return;
  stopClient(ops);
  std::string err;
  if (!makeDirs(p.dir, &err)) {
    ops.box(kFolderFailed + err, kBoxError);
    return;
  }
  if (!writeFile(p.exe, in.image, &err, FileAccess::Program)) {
    ops.box(kCopyFailed + err, kBoxError);
    return;
  }
  // The uninstaller is a copy of this program. A failed copy is not reported: the
  // installation works without it.
  std::string self;
  if (readFile(in.self, self)) writeFile(p.uninstaller, self);

  runPowerShell(ops, bothShortcutsScript(ShortcutScripter(p.exe, p.dir), p.startLink));
  for (const auto& args : regAddArgs(p)) ops.run("reg", args);
  if (ops.box(kAskRun, kBoxAsk) == kBoxYes) ops.launch(p.exe);
}

void uninstallFlow(const SetupOps& ops, const SetupInput& in) {
  const SetupPaths& p = in.paths;
  if (ops.box(kAskRemove, kBoxAsk) != kBoxYes) return;
  stopClient(ops);
  // No client will start again to undo a change of resolvers that the forced end cut short.
  // An install needs no such step: the new client repairs at its first start.
  ops.restoreResolvers();
  runPowerShell(ops, removeShortcutsScript(p.startLink));
  ops.run("reg", {"delete", kUninstallKey, "/f"});
  DetachedRun removal = delayedFolderRemoval(p.dir, ops.toolPath("cmd"), ops.toolPath("ping"));
  if (!removal.program.empty()) ops.detach(removal);
  ops.box(kRemoved, kBoxInfo);
}

int runSetup(const std::vector<std::string>& args, const SetupOps& ops, const SetupInput& in) {
  if (isUninstall(args))
    uninstallFlow(ops, in);
  else
    installFlow(ops, in);
  return 0;
}

}  // namespace vx
