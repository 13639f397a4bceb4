#include "setup/system_ops.h"

#include "platform/desktop/message_box.h"
#include "platform/env.h"
#include "platform/process/process.h"
#include "setup/resolver_repair.h"

namespace vx {
namespace {

constexpr unsigned kSetForeground = 0x10000;  // MB_SETFOREGROUND: the program has no window

// startDetached has no folder argument; the child inherits this process's working folder.
void detachIn(const DetachedRun& r) {
  const std::string old = currentDir();
  if (!setCurrentDir(r.folder))
    return;  // never start the command anywhere but where it was meant to run
  startDetached(r.program, r.args);
  if (!old.empty()) setCurrentDir(old);
}

}  // namespace

SetupOps systemOps(ClientContext& ctx) {
  SetupOps ops;
  ops.box = [](const std::string& text, unsigned style) {
    return messageBox(text, "verdanox", style | kSetForeground);
  };
  ops.run = [](const std::string& tool, const std::vector<std::string>& args) {
    return runFailureText(runHidden(systemToolPath(tool), args, ChildOutput::Discard));
  };
  ops.detach = detachIn;
  ops.launch = launchProgram;
  ops.toolPath = systemToolPath;
  ops.restoreResolvers = [&ctx] { restoreLeftResolvers(ctx); };
  return ops;
}

SetupInput systemInput(std::string_view image) {
  SetupInput in;
  in.paths = setupPaths(getEnv("LOCALAPPDATA"), getEnv("APPDATA"));
  in.image = image;
  in.self = exePath();
  return in;
}

}  // namespace vx
