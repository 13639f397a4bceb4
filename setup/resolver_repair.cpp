#include "setup/resolver_repair.h"

#include <mutex>
#include <optional>
#include <vector>

#include "client/base/data_dir.h"
#include "client/context/state.h"
#include "client/dns/adapters.h"
#include "client/dns/resolvers.h"
#include "platform/fs/fs.h"

namespace vx {

void restoreLeftResolvers() {
  // loadState creates the data folder; an uninstall must not leave one behind for a user who
  // never started the client.
  if (!fileExists(stateFilePath())) return;
  loadState();
  std::lock_guard<std::mutex> lock(stateMu);
  const State& st = state();
  if (!st.Connected) return;
  // Without a readable snapshot the restore would set every adapter to automatic, wiping
  // hand-set resolvers that nothing on record says were ever changed.
  std::optional<std::vector<Iface>> snapshot = decodeIfaces(st.Prev);
  if (!snapshot || snapshot->empty()) return;
  // The client's start-up repair; on failure it keeps the record and writes nothing.
  restoreDNSLocked();
}

}  // namespace vx
