#pragma once

#include <string>
#include <vector>

#include "client/dns/adapters.h"
#include "platform/result.h"

// Changing the adapters' resolvers and putting the previous settings back.
namespace vx {

// The resolver-cache flush run after every change; its result is ignored.
extern const char kFlushScript[];

// One "Set-DnsClientServerAddress -InterfaceIndex N -ServerAddresses @('a','b')" line per
// adapter, in list order, each ended by LF.
std::string applyScript(const std::vector<Iface>& ifaces, const std::vector<std::string>& servers);

// The restore lines, each wrapped in "try { ... } catch {}" so one failing adapter does not stop
// the others: -ResetServerAddresses for an empty Static, otherwise the Static addresses that are
// IP literals; an entry with none of those gets no line.
std::string restoreScript(const std::vector<Iface>& ifaces);

// Static split at commas, spaces and semicolons (runs count as one, empty pieces dropped),
// keeping only IP address literals.
std::vector<std::string> splitStatic(const std::string& text);

// Points every adapter from listIfaces at servers (1 to 4 canonical IPv4 addresses) and flushes
// the cache. Returns the snapshot to keep in State::Prev: prev itself when connected and prev
// is not empty, else the JSON of the adapters as they were. Errors: "no_adapter" or the
// runner's message; when the change script fails partway, the adapters are put back first,
// best effort, from the list read before the change.
Result<std::string> applyDNS(const std::vector<std::string>& servers, bool connected,
                             const std::string& prev);

// Puts the adapters back from the snapshot prev; an unreadable or empty snapshot resets every
// current adapter to automatic (nothing to do and no error when there is no adapter). Returns
// "" on success or the runner's message when the restore script could not run.
std::string restoreDNS(const std::string& prev);

// Undoes a recorded change: when state().Connected, restores from state().Prev (on failure
// returns the message and leaves the state as it is), then clears Connected and Prev and saves
// the state. The caller holds stateMu. Returns "" on success.
std::string restoreDNSLocked();

}  // namespace vx
