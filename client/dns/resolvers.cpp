#include "client/dns/resolvers.h"

#include <algorithm>

#include "client/core/state.h"
#include "client/dns/ip_text.h"
#include "client/dns/powershell.h"
#include "platform/text.h"

namespace vx {

const char kFlushScript[] = "Clear-DnsClientCache; ipconfig /flushdns | Out-Null";

namespace {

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

std::string applyDNSLocked(const std::vector<std::string>& servers) {
  Result<std::vector<Iface>> ifaces = listIfaces();
  if (!ifaces.ok()) return ifaces.error;
  State& st = state();
  // Switching while connected keeps the snapshot from before the first change.
  bool firstChange = !(st.Connected && !st.Prev.empty());
  if (firstChange) {
    // On record before anything changes: a client killed from here on is put back by the next
    // start. A restore of adapters that were never changed writes back what they hold.
    st.Prev = encodeIfaces(ifaces.value);
    st.Connected = true;
    saveStateLocked();
  }

  PsResult r = ps(applyScript(ifaces.value, servers));
  if (!r.ok()) {
    // A failing line stops the script: adapters before it hold the new servers, the rest were
    // never touched. Put back only those that now differ from the first reading; a hand-set
    // value that cannot be read looks empty and must not be reset to automatic.
    if (firstChange && rollBackFailedApply(ifaces.value).empty()) {
      st.Connected = false;
      st.Prev.clear();
      saveStateLocked();
    }
    // While connected the recorded snapshot puts everything back on disconnect; and when the
    // rollback could not run, the record stays so that the next start tries again.
    return r.error;
  }
  ps(kFlushScript);
  return "";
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

std::string restoreRecordedChange() {
  std::lock_guard lock(stateMu);
  if (!state().Connected) return "";
  return restoreDNSLocked();
}

std::string restoreDNSLocked() {
  State& st = state();
  if (st.Connected) {
    std::string err = restoreDNS(st.Prev);
    if (!err.empty()) return err;
  }
  st.Connected = false;
  st.Prev.clear();
  saveStateLocked();
  return "";
}

}  // namespace vx
