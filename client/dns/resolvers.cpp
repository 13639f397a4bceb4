#include "client/dns/resolvers.h"

#include <algorithm>
#include <set>

#include "client/base/log.h"
#include "client/context/context.h"
#include "client/dns/adapter_watch.h"
#include "client/dns/ip_text.h"
#include "client/dns/powershell.h"
#include "platform/text.h"

namespace vx {

const char kFlushScript[] = "Clear-DnsClientCache; ipconfig /flushdns | Out-Null";

namespace {

bool sameIdx(const std::vector<Iface>& list, std::int64_t idx) {
  return std::any_of(list.begin(), list.end(), [&](const Iface& i) { return i.Idx == idx; });
}

// The record of an adapter as read. One that holds a server list this process applied (it came
// back under a new index, or the record was lost while connected) has no settings of its own
// left to read; automatic is the one way back that does not leave it on the service.
Iface entryFor(ClientContext& ctx, const Iface& read) VX_REQUIRES(ctx.stateMu) {
  Iface entry = read;
  if (holdsOurServersLocked(ctx, entry.Static)) {
    logf("adapter %d holds servers of ours; recorded as automatic", read.Idx);
    entry.Static.clear();
  }
  return entry;
}

std::string quotedList(const std::vector<std::string>& items) {
  std::string s = "@('";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) s += "','";
    s += items[i];
  }
  return s + "')";
}

// Runs the restore lines for list and flushes the cache; "" or the runner's message.
std::string runRestore(const std::vector<Iface>& list) {
  PsResult r = ps(restoreScript(list));
  if (!r.ok()) return r.error;
  ps(kFlushScript);
  return "";
}

// Puts back the adapters that a failed apply script may have changed: those whose reading now
// differs from before. When the adapters cannot be read again, every one is put back.
std::string rollBackFailedApply(const std::vector<Iface>& before) {
  Result<std::vector<Iface>> now = listIfaces();
  std::vector<Iface> changed = now.ok() ? changedSince(before, now.value) : before;
  if (changed.empty()) return "";
  return runRestore(changed);
}

}  // namespace

std::string applyScript(const std::vector<Iface>& ifaces, const std::vector<std::string>& servers) {
  std::string script;
  for (const Iface& i : ifaces) {
    script += "Set-DnsClientServerAddress -InterfaceIndex " + std::to_string(i.Idx) +
              " -ServerAddresses " + quotedList(servers) + "\n";
  }
  return script;
}

std::vector<std::string> splitStatic(const std::string& text) {
  std::vector<std::string> kept;
  std::string piece;
  auto flush = [&] {
    if (!piece.empty() && isIPLiteral(piece)) kept.push_back(piece);
    piece.clear();
  };
  for (char c : trimAsciiSpace(text)) {
    if (c == ',' || c == ' ' || c == ';') {
      flush();
    } else {
      piece += c;
    }
  }
  flush();
  return kept;
}

std::string restoreScript(const std::vector<Iface>& ifaces) {
  std::string script;
  for (const Iface& i : ifaces) {
    std::string head = "try { Set-DnsClientServerAddress -InterfaceIndex " + std::to_string(i.Idx);
    if (trimAsciiSpace(i.Static).empty()) {
      script += head + " -ResetServerAddresses } catch {}\n";
      continue;
    }
    std::vector<std::string> kept = splitStatic(i.Static);
    if (!kept.empty()) script += head + " -ServerAddresses " + quotedList(kept) + " } catch {}\n";
  }
  return script;
}

std::vector<Iface> changedSince(const std::vector<Iface>& before, const std::vector<Iface>& now) {
  std::vector<Iface> changed;
  for (const Iface& b : before) {
    auto same = std::find_if(now.begin(), now.end(), [&](const Iface& n) {
      return n.Idx == b.Idx && n.Static == b.Static;
    });
    if (same == now.end()) changed.push_back(b);
  }
  return changed;
}

std::string applyDNSLocked(ClientContext& ctx, const std::vector<std::string>& servers) {
  // The in-process view as it was before this query: whatever changes after it shows to the
  // watch as a change.
  markAdapterViewLocked();
  Result<std::vector<Iface>> ifaces = listIfaces();
  if (!ifaces.ok()) return ifaces.error;
  State& st = ctx.state;
  // Switching while connected keeps the entries from before the first change.
  bool firstChange = !(st.Connected && !st.Prev.empty());
  if (firstChange) {
    // On record before anything changes: a client killed from here on is put back by the next
    // start. A restore of adapters that were never changed writes back what they hold.
    std::vector<Iface> entries;
    for (const Iface& i : ifaces.value) entries.push_back(entryFor(ctx, i));
    ctx.ourChange = OurChange{};
    st.Prev = encodeIfaces(entries);
    st.Connected = true;
    saveStateLocked(ctx);
  } else {
    // An adapter that appeared since the first change is about to be changed too.
    recordNewAdaptersLocked(ctx, ifaces.value);
  }
  ctx.ourChange.applied.push_back(servers);

  PsResult r = ps(applyScript(ifaces.value, servers));
  if (!r.ok()) {
    // A failing line stops the script: adapters before it hold the new servers, the rest were
    // never touched. Put back only those that now differ from the first reading; a hand-set
    // value that cannot be read looks empty and must not be reset to automatic.
    if (firstChange && rollBackFailedApply(ifaces.value).empty()) {
      st.Connected = false;
      st.Prev.clear();
      ctx.ourChange = OurChange{};
      saveStateLocked(ctx);
    }
    // While connected the recorded snapshot puts everything back on disconnect; and when the
    // rollback could not run, the record stays so that the next start tries again.
    return r.error;
  }
  noteChangedLocked(ctx, ifaces.value);
  ps(kFlushScript);
  return "";
}

std::vector<Iface> recordNewAdaptersLocked(ClientContext& ctx, const std::vector<Iface>& found) {
  State& st = ctx.state;
  if (!st.Connected) return {};
  std::optional<std::vector<Iface>> onRecord = decodeIfaces(st.Prev);
  if (!onRecord) return {};
  std::vector<Iface> added;
  for (const Iface& i : found) {
    if (!sameIdx(*onRecord, i.Idx) && !sameIdx(added, i.Idx)) added.push_back(entryFor(ctx, i));
  }
  if (added.empty()) return added;
  onRecord->insert(onRecord->end(), added.begin(), added.end());
  st.Prev = encodeIfaces(*onRecord);
  saveStateLocked(ctx);
  return added;
}

void keepConnectedLocked(ClientContext& ctx, const std::vector<std::string>& servers) {
  ctx.ourChange.connected = servers;
  watchAdaptersLocked(ctx);
}

const std::vector<std::string>& connectedServersLocked(ClientContext& ctx) {
  return ctx.ourChange.connected;
}

bool changedByUsLocked(ClientContext& ctx, std::int64_t idx) {
  return ctx.ourChange.changed.count(idx) > 0;
}

bool holdsOurServersLocked(ClientContext& ctx, const std::string& text) {
  std::vector<std::string> held = splitStatic(text);
  const auto& applied = ctx.ourChange.applied;
  return !held.empty() && std::find(applied.begin(), applied.end(), held) != applied.end();
}

void noteChangedLocked(ClientContext& ctx, const std::vector<Iface>& ifaces) {
  for (const Iface& i : ifaces) ctx.ourChange.changed.insert(i.Idx);
}

std::string restoreDNS(const std::string& prev) {
  std::optional<std::vector<Iface>> list = decodeIfaces(prev);
  if (!list || list->empty()) {
    Result<std::vector<Iface>> current = listIfaces();
    if (!current.ok()) return "";
    list = current.value;
    for (Iface& i : *list) i.Static.clear();
  }
  return runRestore(*list);
}

std::string restoreRecordedChange(ClientContext& ctx) {
  MutexLock lock(ctx.stateMu);
  if (!ctx.state.Connected) return "";
  return restoreDNSLocked(ctx);
}

std::string restoreDNSLocked(ClientContext& ctx) {
  State& st = ctx.state;
  if (st.Connected) {
    std::string err = restoreDNS(st.Prev);
    if (!err.empty()) return err;
  }
  st.Connected = false;
  st.Prev.clear();
  saveStateLocked(ctx);
  ctx.ourChange = OurChange{};
  unwatchAdaptersLocked();
  return "";
}

}  // namespace vx
