/*
 * Finds the adapters whose DNS servers get changed and converts them between JSON, log text and
 * Iface records. listIfaces runs the PowerShell query through listIfacesPS and decodes its output
 * with decodeIfaces. If that fails or finds nothing, it falls back to goIfaces, which asks the
 * system for the local address used towards a target and finds the interface holding it. The
 * fallback target is the only mutable state here; it is shared process-wide and guarded by
 * fallbackMu. encodeIfaces and decodeIfaces are inverses over the idx, name and static keys, so
 * the stored record reads back as the same list.
 */
#include "client/dns/adapters.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "client/base/json_text.h"
#include "client/base/log.h"
#include "client/dns/powershell.h"
#include "platform/net/ifaces.h"
#include "platform/text.h"

namespace vx {

// Adapters behind the IPv4 default routes (lowest metric first, each once) that are 'Up', or
// every 'Up' adapter when there are none, with the hand-set resolvers from the registry. Errors
// are silenced so that an unreadable value only leaves "static" empty.
const char kAdapterQueryScript[] =
    R"ps($ErrorActionPreference='SilentlyContinue'
function Get-VxIface($adapter, $index) {
  $key = 'HKLM:\SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces\' + $adapter.InterfaceGuid
  $ns = (Get-ItemProperty -Path $key -Name NameServer).NameServer
  if ($null -eq $ns) { $ns = '' }
  [pscustomobject]@{ idx = [int64]$index; name = ''; static = [string]$ns }
}
$list = @()
$seen = @{}
foreach ($route in (Get-NetRoute -DestinationPrefix '0.0.0.0/0' | Sort-Object RouteMetric)) {
  $index = [int64]$route.InterfaceIndex
  if ($seen.ContainsKey($index)) { continue }
  $seen[$index] = $true
  $adapter = Get-NetAdapter -InterfaceIndex $index
  if ($adapter -and $adapter.Status -eq 'Up') { $list += Get-VxIface $adapter $index }
}
if ($list.Count -eq 0) {
  foreach ($adapter in (Get-NetAdapter | Where-Object { $_.Status -eq 'Up' })) {
    $list += Get-VxIface $adapter $adapter.ifIndex
  }
}
ConvertTo-Json -InputObject @($list) -Compress
)ps";

namespace {

// Target of the fallback until setFallbackTarget changes it; the test helper puts this same text
// back when it is done.
const char kFallbackDefault[] = "8.8.8.8";

std::mutex fallbackMu;
// A function-local static, so it is ready at first use; every read and write of it goes through
// fallbackMu.
std::string& fallbackTarget() {
  static std::string target = kFallbackDefault;
  return target;
}

// The script's output without its byte-order mark and surrounding white space.
std::string trimOutput(std::string_view out) {
  // Trimming comes first, so a byte-order mark behind blank lines is still found, as in
  // "\r\n<mark>\r\n[...]".
  std::string_view raw = trimAsciiSpace(out);
  // Only one leading mark is dropped, and the text after it is trimmed again.
  if (raw.starts_with("\xEF\xBB\xBF")) raw = trimAsciiSpace(raw.substr(3));
  return std::string(raw);
}

// A string field: absent or null keeps the default, anything but a string is an error.
bool readText(const nlohmann::json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  // A null value counts as absent, so {"name":null} leaves Name at its default "".
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool readIface(const nlohmann::json& v, Iface& out, std::string* why) {
  // A null element is accepted and leaves out untouched, so decodeIfaces appends a default Iface
  // with Idx 0 and empty texts for it.
  if (v.is_null()) return true;
  auto fail = [&](const std::string& m) {
    if (why) *why = m;
    return false;
  };
  if (!v.is_object()) return fail("adapter record is not an object");
  auto idx = v.find("idx");
  if (idx != v.end() && !idx->is_null()) {
    // Only JSON integers pass: 3.5 and "3" are both rejected here.
    if (!idx->is_number_integer()) return fail("idx is not an integer");
    out.Idx = idx->get<std::int64_t>();
  }
  // Fields are read in order and the first bad one sets *why; out may already hold idx, but
  // decodeIfaces discards the whole list on any failure.
  if (!readText(v, "name", out.Name)) return fail("name is not a string");
  if (!readText(v, "static", out.Static)) return fail("static is not a string");
  return true;
}

}  // namespace

// Fields are handed to recordText in the order index, name, static, the same order as the JSON
// form.
std::string logText(const Iface& i) {
  return recordText({std::to_string(i.Idx), i.Name, i.Static});
}

std::string logText(const std::vector<Iface>& list) {
  std::string s = "[";
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (k) s += ' ';
    s += logText(list[k]);
  }
  return s + "]";
}

std::string encodeIfaces(const std::vector<Iface>& list) {
  nlohmann::ordered_json arr = nlohmann::ordered_json::array();
  for (const Iface& i : list) {
    arr.push_back({{"idx", i.Idx}, {"name", i.Name}, {"static", i.Static}});
  }
  // If writeJson yields no text, the result falls back to the empty-array text.
  return writeJson(arr).value_or("[]");
}

std::optional<std::vector<Iface>> parseAdapterOutput(std::string_view out, std::string* why) {
  return decodeIfaces(trimOutput(out), why);
}

std::optional<std::vector<Iface>> decodeIfaces(std::string_view json, std::string* why) {
  // Parsing with exceptions turned off returns a discarded value for malformed or empty text
  // instead of throwing.
  nlohmann::json v = nlohmann::json::parse(json, nullptr, false);
  if (v.is_discarded()) {
    if (why) *why = "invalid JSON";
    return std::nullopt;
  }
  std::vector<Iface> list;
  // The text null decodes to an empty list rather than an error; listIfacesPS then reports that
  // list as empty.
  if (v.is_null()) return list;
  if (!v.is_array()) {
    if (why) *why = "adapter list is not an array";
    return std::nullopt;
  }
  for (const nlohmann::json& item : v) {
    Iface i;
    // One malformed element fails the whole list, and *why holds readIface's message.
    if (!readIface(item, i, why)) return std::nullopt;
    list.push_back(i);
  }
  return list;
}

Result<std::vector<Iface>> listIfacesPS() {
  PsResult r = ps(kAdapterQueryScript);
  // The runner's error text is passed on unchanged; the test sees "denied\r\n exit status 1".
  if (!r.ok()) {
    logf("adapter list ps error: %v out=%q", r.error, r.out);
    return Result<std::vector<Iface>>::fail(r.error);
  }
  // The trimmed text is what appears in both failure logs below.
  std::string raw = trimOutput(r.out), why;
  std::optional<std::vector<Iface>> list = decodeIfaces(raw, &why);
  if (!list) {
    logf("adapter list parse failed: %v raw=%q", why, raw);
    return Result<std::vector<Iface>>::fail("no_adapter");
  }
  // An empty list is a failure too, so a successful result always holds at least one adapter.
  if (list->empty()) {
    logf("adapter list empty raw=%q", raw);
    return Result<std::vector<Iface>>::fail("no_adapter");
  }
  return {*list, ""};
}

std::vector<Iface> goIfacesVia(const std::string& target) {
  // An empty local address ends the search with no adapter.
  std::string local = udpLocalAddress(target, 53);
  if (local.empty()) return {};
  std::optional<std::vector<NetInterface>> all = listNetInterfaces();
  if (!all) return {};
  // The first interface listing the local address wins. Static stays "" because the registry is
  // not read on this path.
  for (const NetInterface& n : *all) {
    for (const std::string& a : n.addresses) {
      if (a == local) return {Iface{n.index, n.name, ""}};
    }
  }
  return {};
}

std::vector<Iface> goIfaces() {
  std::string target;
  {
    // The target is copied under the lock and the probe runs outside it, so setFallbackTarget
    // never waits on network calls.
    std::lock_guard<std::mutex> lock(fallbackMu);
    target = fallbackTarget();
  }
  return goIfacesVia(target);
}

void setFallbackTarget(const std::string& target) {
  std::lock_guard<std::mutex> lock(fallbackMu);
  fallbackTarget() = target;
}

Result<std::vector<Iface>> listIfaces() {
  Result<std::vector<Iface>> viaPS = listIfacesPS();
  // Any PowerShell failure, including a missing PowerShell, drops to the fallback; its error text
  // is logged but not returned.
  if (viaPS.ok() && !viaPS.value.empty()) return viaPS;
  std::vector<Iface> found = goIfaces();
  if (!found.empty()) {
    logf("adapter list from fallback discovery: %v", logText(found));
    return {found, ""};
  }
  // Both paths failing gives "no_adapter", the only error this function returns.
  return Result<std::vector<Iface>>::fail("no_adapter");
}

}  // namespace vx
