#include "setup/resolver_repair.h"

#include <optional>
#include <vector>

#include "client/base/data_dir.h"
#include "client/context/context.h"
#include "client/dns/adapters.h"
#include "client/dns/resolvers.h"
#include "platform/fs/fs.h"

namespace vx {

void restoreLeftResolvers(ClientContext& ctx) {
  // loadState creates the data folder; an uninstall must not leave one behind for a user who
  // never started the client.
  if (!fileExists(stateFilePath())) return;
  loadState(ctx);
  MutexLock lock(ctx.stateMu);
  if (!ctx.state.Connected) return;
  // Without a readable snapshot the restore would set every adapter to automatic, wiping
  // hand-set resolvers that nothing on record says were ever changed.
  std::optional<std::vector<Iface>> snapshot = decodeIfaces(ctx.state.Prev);
  if (!snapshot || snapshot->empty()) return;
  // The client's start-up repair; on failure it keeps the record and writes nothing.
  restoreDNSLocked(ctx);
}

}  // namespace vx
