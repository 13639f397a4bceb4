#include "client/base/data_dir.h"

#include "platform/env.h"
#include "platform/fs/fs.h"

namespace vx {

namespace {

std::string dataDirPath() {
  std::string appData = getEnv("AppData");
  return appData.empty() ? std::string("Verdanox") : joinPath(appData, "Verdanox");
}

}  // namespace

std::string dataDir() {
  std::string dir = dataDirPath();
  makeDirs(dir);
  return dir;
}

std::string dataFile(std::string_view name) {
  std::string dir = dataDir();
  // The folder is writable by unelevated programs: one that replaced it with a link or junction
  // would have this elevated process read and write wherever the link points.
  if (!isPlainDir(dir)) return "";
  return joinPath(dir, name);
}

std::string stateFilePath() { return joinPath(dataDirPath(), "state.json"); }

}  // namespace vx
