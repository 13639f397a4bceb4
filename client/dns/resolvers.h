#pragma once

#include <string>
#include <vector>

#include "client/context/context.h"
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
// the cache. The caller holds ctx.stateMu. On the first change (not connected, or no snapshot) the
// adapters as read are recorded first: State::Prev gets their snapshot, Connected is set and the
// state is saved before the change script runs, so a process killed at any later moment is
// repaired by the next start. While already connected (a switch) the entries on record stay as
// they are and the adapters not yet on record are added to them (recordNewAdaptersLocked),
// also before the change script runs. When the change script fails on a first change, the
// adapters it changed are put back and the record is withdrawn (kept when that put-back could
// not run); on a switch everything stays on record. Returns "" or the error: "no_adapter"
// (nothing changed, nothing recorded) or the runner's message.
std::string applyDNSLocked(ClientContext& ctx, const std::vector<std::string>& servers)
    VX_REQUIRES(ctx.stateMu);

// Adds an entry to State::Prev for each adapter of found whose index it does not hold yet, as
// read, and saves the state when it added any. An adapter whose hand-set resolvers are a server
// list that this process applied since the change began (one that came back under a new index
// still holds them) is recorded as automatic instead, so that putting it back never leaves it
// on the service. Does nothing when not connected or when the record is not a readable adapter
// list. The caller holds ctx.stateMu. Returns the adapters it added, as recorded.
std::vector<Iface> recordNewAdaptersLocked(ClientContext& ctx, const std::vector<Iface>& found)
    VX_REQUIRES(ctx.stateMu);

// After a successful connect: keeps servers as the ones to give adapters that appear while
// connected, and starts watching for them (adapter_watch.h). The caller holds ctx.stateMu.
void keepConnectedLocked(ClientContext& ctx, const std::vector<std::string>& servers)
    VX_REQUIRES(ctx.stateMu);

// The servers of this process's last successful connect; empty when not connected, or when
// the change on record was left by an earlier run. The caller holds ctx.stateMu.
const std::vector<std::string>& connectedServersLocked(ClientContext& ctx) VX_REQUIRES(ctx.stateMu);

// Whether this process pointed the adapter at servers of its own since the change began (by a
// connect, a switch or the watch). The caller holds ctx.stateMu.
bool changedByUsLocked(ClientContext& ctx, std::int64_t idx) VX_REQUIRES(ctx.stateMu);

// Whether text, split as splitStatic does, is a server list that this process applied since
// the change began. The caller holds ctx.stateMu.
bool holdsOurServersLocked(ClientContext& ctx, const std::string& text) VX_REQUIRES(ctx.stateMu);

// Notes that the adapters now hold servers of this process's (their change script succeeded).
// The caller holds ctx.stateMu.
void noteChangedLocked(ClientContext& ctx, const std::vector<Iface>& ifaces)
    VX_REQUIRES(ctx.stateMu);

// The entries of before whose adapter is missing from now or whose Static differs there: the
// adapters that something changed between the two readings.
std::vector<Iface> changedSince(const std::vector<Iface>& before, const std::vector<Iface>& now);

// Puts the adapters back from the snapshot prev; an unreadable or empty snapshot resets every
// current adapter to automatic (nothing to do and no error when there is no adapter). Returns
// "" on success or the runner's message when the restore script could not run.
std::string restoreDNS(const std::string& prev);

// Undoes a recorded change: when ctx.state.Connected, restores from its Prev (on failure
// returns the message and leaves the state as it is), then clears Connected and Prev, saves
// the state, forgets the servers kept in memory and stops the watch for new adapters. The
// caller holds stateMu. Returns "" on success.
std::string restoreDNSLocked(ClientContext& ctx) VX_REQUIRES(ctx.stateMu);

// Puts back a change that the state still records (a client ended before it could undo it):
// restoreDNSLocked when Connected, nothing otherwise. Takes stateMu. Start-up runs it; any
// program sharing the data folder can, after loadState. Returns "" or the restore error.
std::string restoreRecordedChange(ClientContext& ctx) VX_EXCLUDES(ctx.stateMu);

}  // namespace vx
