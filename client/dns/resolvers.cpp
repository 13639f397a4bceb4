#include "client/dns/resolvers.h"

#include "client/core/state.h"
#include "client/dns/ip_text.h"
#include "client/dns/powershell.h"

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

std::string trimSpace(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  std::size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Runs the restore lines for list and flushes the cache; "" or the runner's message.
std::string runRestore(const std::vector<Iface>& list) {
  PsResult r = ps(restoreScript(list));
  if (!r.ok()) return r.error;
  ps(kFlushScript);
  return "";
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
  for (char c : trimSpace(text)) {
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
    if (trimSpace(i.Static).empty()) {
      script += head + " -ResetServerAddresses } catch {}\n";
      continue;
    }
    std::vector<std::string> kept = splitStatic(i.Static);
    if (!kept.empty()) script += head + " -ServerAddresses " + quotedList(kept) + " } catch {}\n";
  }
  return script;
}

Result<std::string> applyDNS(const std::vector<std::string>& servers, bool connected,
                             const std::string& prev) {
  Result<std::vector<Iface>> ifaces = listIfaces();
  if (!ifaces.ok()) return Result<std::string>::fail(ifaces.error);
  bool keepPrev = connected && !prev.empty();

  PsResult r = ps(applyScript(ifaces.value, servers));
  if (!r.ok()) {
    // A failing line stops the script with earlier adapters already changed. Without a
    // snapshot on record nothing could bring those back later, so put them back now.
    if (!keepPrev) runRestore(ifaces.value);
    return Result<std::string>::fail(r.error);
  }
  ps(kFlushScript);
  if (keepPrev) return {prev, ""};
  return {encodeIfaces(ifaces.value), ""};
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
