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
// the cache. The caller holds stateMu. On the first change (not connected, or no snapshot) the
// adapters as read are recorded first: State::Prev gets their snapshot, Connected is set and the
// state is saved before the change script runs, so a process killed at any later moment is
// repaired by the next start. When the change script fails, the adapters it changed are put
// back and the record is withdrawn (kept when that put-back could not run); while already
// connected the first snapshot stays on record. Returns "" or the error: "no_adapter" (nothing
// changed, nothing recorded) or the runner's message.
std::string applyDNSLocked(const std::vector<std::string>& servers);

// The entries of before whose adapter is missing from now or whose Static differs there: the
// adapters that something changed between the two readings.
std::vector<Iface> changedSince(const std::vector<Iface>& before, const std::vector<Iface>& now);

// Puts the adapters back from the snapshot prev; an unreadable or empty snapshot resets every
// current adapter to automatic (nothing to do and no error when there is no adapter). Returns
// "" on success or the runner's message when the restore script could not run.
std::string restoreDNS(const std::string& prev);

// Undoes a recorded change: when state().Connected, restores from state().Prev (on failure
// returns the message and leaves the state as it is), then clears Connected and Prev and saves
// the state. The caller holds stateMu. Returns "" on success.
std::string restoreDNSLocked();

// Puts back a change that the state still records (a client ended before it could undo it):
// restoreDNSLocked when Connected, nothing otherwise. Takes stateMu. Start-up runs it; any
// program sharing the data folder can, after loadState. Returns "" or the restore error.
std::string restoreRecordedChange();

}  // namespace vx
