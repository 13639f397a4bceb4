/*
 * Executes parsed statements against the JSON machine and answers the adapter query from it.
 * runStatements walks the statements in order, gathering stdout and stderr text; DNS cmdlets go
 * through setDns, which looks the adapter up by ifIndex, checks injected faults and each address,
 * then writes nameServer. Failures are formatted by errorRecord, and throw, exit or an unguarded
 * failing cmdlet end the run early. answerAdapterQuery repeats the adapter query script's
 * selection: routes first, then every up adapter.
 */
#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>

#include "tools/ps-sim/sim.h"

namespace vx::sim {
namespace {

using Kind = Stmt::Kind;
const char kCrLf[] = "\r\n";

// A missing adapters key is inserted as null by operator[], and the loop then runs zero times;
// entries without ifIndex read as -1 and never match a parsed index.
Json* findAdapter(Json& machine, std::int64_t idx) {
  for (Json& a : machine["adapters"]) {
    if (a.value("ifIndex", std::int64_t{-1}) == idx) return &a;
  }
  return nullptr;
}

// Only integer entries count: {"failInterfaces":[12]} fails every DNS cmdlet on interface 12,
// while "12" as a string is ignored.
bool failureInjected(const Json& machine, std::int64_t idx) {
  const Json faults = machine.value("faults", Json::object());
  for (const Json& f : faults.value("failInterfaces", Json::array())) {
    if (f.is_number_integer() && f.get<std::int64_t>() == idx) return true;
  }
  return false;
}

bool validAddress(const std::string& s) {
  static const std::regex v4(
      R"(^(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}$)");
  static const std::regex v6(R"(^[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*$)");
  return std::regex_match(s, v4) || std::regex_match(s, v6);
}

// PowerShell's error record for a terminating error, as written to standard error.
std::string errorRecord(const std::string& command, const std::string& message, const Stmt& st,
                        const std::string& path, const std::string& category,
                        const std::string& id) {
  std::string head = command.empty() ? message : command + " : " + message;
  std::string text = head + kCrLf;
  text += "At " + path + ":" + std::to_string(st.line) + " char:1" + kCrLf;
  text += "+ " + st.source + kCrLf;
  // The underline is as long as the source line, capped at 76 tildes.
  text += "+ " + std::string(std::min<std::size_t>(st.source.size(), 76), '~') + kCrLf;
  text += "    + CategoryInfo          : " + category + kCrLf;
  text += "    + FullyQualifiedErrorId : " + id + kCrLf;
  return text;
}

// Applies one DNS cmdlet; "" on success, else the error record.
std::string setDns(const Stmt& st, Json& machine, const std::string& path) {
  const std::string cmd = "Set-DnsClientServerAddress";
  std::string idx = std::to_string(st.idx);
  Json* a = findAdapter(machine, st.idx);
  if (!a) {
    return errorRecord(
        cmd,
        "No MSFT_NetAdapter objects found with property 'InterfaceIndex' equal to '" + idx +
            "'.  Verify the value of the property and retry.",
        st, path, "ObjectNotFound: (" + idx + ":UInt32) [" + cmd + "], CimJobException",
        "CmdletizationQuery_NotFound_InterfaceIndex," + cmd);
  }
  // A missing adapter is reported before an injected fault, and both before any address is looked
  // at.
  if (failureInjected(machine, st.idx)) {
    return errorRecord(cmd, "The requested operation failed on interface " + idx + ".", st, path,
                       "InvalidOperation: (MSFT_DNSClientServerAddress:ROOT/StandardCimv2/"
                       "MSFT_DNSClientServerAddress) [" +
                           cmd + "], CimException",
                       "Windows System Error 1168," + cmd);
  }
  std::string joined;
  for (const std::string& s : st.servers) {
    // Any invalid address returns before nameServer is written, so the adapter keeps its old
    // servers.
    if (!validAddress(s)) {
      return errorRecord(cmd, "The address " + s + " is not a valid IPv4 or IPv6 address.", st,
                         path, "InvalidArgument: (:) [" + cmd + "], CimException",
                         "Windows System Error 87," + cmd);
    }
    joined += (joined.empty() ? "" : ",") + s;
  }
  (*a)["nameServer"] = st.kind == Kind::ResetServers ? std::string() : joined;
  return "";
}

}  // namespace

Outcome runStatements(const std::vector<Stmt>& stmts, Json& machine, const std::string& path,
                      const std::function<void(const Json&)>& afterChange) {
  Outcome o;
  for (const Stmt& st : stmts) {
    switch (st.kind) {
      case Kind::SetServers:
      case Kind::ResetServers: {
        std::string err = setDns(st, machine, path);
        // Inside try the error is dropped and the run goes on; afterChange runs only when the
        // cmdlet succeeded.
        if (!err.empty() && !st.inTry) {
          o.err += err;
          o.exitCode = 1;
          return o;
        }
        if (err.empty() && afterChange) afterChange(machine);
        break;
      }
      case Kind::Flush:
        machine["flushes"] = machine.value("flushes", 0) + 1;
        break;
      case Kind::WriteOut:
        o.out += st.text + kCrLf;
        break;
      case Kind::WriteErr:
        o.err += st.text + kCrLf;
        break;
      case Kind::Throw:
        o.err +=
            errorRecord("", st.text, st, path,
                        "OperationStopped: (" + st.text + ":String) [], RuntimeException", st.text);
        o.exitCode = 1;
        return o;
      case Kind::Exit:
        o.exitCode = st.number;
        return o;
      case Kind::Sleep:
        std::this_thread::sleep_for(std::chrono::milliseconds(st.number));
        break;
    }
  }
  return o;
}

Outcome answerAdapterQuery(const Json& machine) {
  Outcome o;
  const Json faults = machine.value("faults", Json::object());
  // A string faults.queryOutput replaces the whole answer and is printed with no CR LF added.
  if (faults.contains("queryOutput") && faults["queryOutput"].is_string()) {
    o.out = faults["queryOutput"].get<std::string>();
    return o;
  }
  const Json adapters = machine.value("adapters", Json::array());
  auto record = [](const Json& a, std::int64_t idx) {
    Json ns = a.value("nameServer", Json());
    return Json{{"idx", idx}, {"name", ""}, {"static", ns.is_string() ? ns : Json("")}};
  };
  auto isUp = [](const Json& a) { return a.value("status", std::string()) == "Up"; };

  std::vector<Json> routes;
  for (const Json& r : machine.value("routes", Json::array())) routes.push_back(r);
  // Routes without a metric sort as 0; stable_sort keeps equal metrics in file order, which sets
  // the order of the listed entries.
  std::stable_sort(routes.begin(), routes.end(), [](const Json& x, const Json& y) {
    return x.value("metric", 0) < y.value("metric", 0);
  });
  Json list = Json::array();
  std::vector<std::int64_t> seen;
  for (const Json& r : routes) {
    std::int64_t idx = r.value("ifIndex", std::int64_t{-1});
    if (std::find(seen.begin(), seen.end(), idx) != seen.end()) continue;
    seen.push_back(idx);
    for (const Json& a : adapters) {
      // Every up adapter with this index is listed, so adapters sharing an ifIndex each appear.
      if (a.value("ifIndex", std::int64_t{-1}) == idx && isUp(a)) list.push_back(record(a, idx));
    }
  }
  if (list.empty()) {
    for (const Json& a : adapters) {
      // In the fallback an adapter without ifIndex is listed with index 0.
      if (isUp(a)) list.push_back(record(a, a.value("ifIndex", std::int64_t{0})));
    }
  }
  o.out = list.dump(-1, ' ', false, Json::error_handler_t::replace) + kCrLf;
  return o;
}

}  // namespace vx::sim
