/*
 * Serves the ping, connect and disconnect requests that change the system's DNS servers.
 * handlePing probes up to kMaxPing entries from "ips" at once and replies their times in request
 * order. handleConnect keeps the usable IPv4 servers, probes them and applies the ones that
 * answered under stateMu. It then checks connectivity with netWorks and restores the previous
 * servers if it fails. handleDisconnect restores under the same lock, so connect and disconnect
 * never overlap. Failures are replied with status 200, ok false and an error code.
 */
#include "client/dns/connect.h"

#include <system_error>
#include <thread>

#include "client/core/json_body.h"
#include "client/core/json_out.h"
#include "client/core/log.h"
#include "client/core/state.h"
#include "client/dns/ip_text.h"
#include "client/dns/probe.h"
#include "client/dns/resolvers.h"
#include "platform/text.h"

namespace vx {

namespace {

using nlohmann::json;

// Size limit passed to decodeBody for each request body.
constexpr std::size_t kBodyLimit = 8192;
// handlePing probes at most this many entries; later ones are dropped without an error.
constexpr std::size_t kMaxPing = 40;
// More usable servers than this is rejected outright rather than cut down.
constexpr std::size_t kMaxServers = 4;

// dnsPing of every entry at once, one thread each; the results in entry order. An entry that
// cannot get a thread is reported unanswered (-1) instead of ending the process.
std::vector<int> probeAll(const std::vector<std::string>& servers) {
  // Filled with -1 first, so slots whose thread never started read as unanswered.
  std::vector<int> ms(servers.size(), -1);
  std::vector<std::thread> threads;
  threads.reserve(servers.size());
  for (std::size_t i = 0; i < servers.size(); ++i) {
    try {
      // Each thread writes only its own slot, and all are joined before ms is returned, so
      // capturing ms and servers by reference holds.
      threads.emplace_back([&, i] { ms[i] = dnsPing(servers[i]); });
    } catch (const std::system_error&) {
      // Once a thread cannot be started no more are tried; those already started are still joined.
      break;
    }
  }
  for (std::thread& t : threads) t.join();
  return ms;
}

// A body that is not an object, a missing key or a non-array value all give an empty array.
// Callers therefore need no separate error path.
json bodyArray(const HttpRequest& req, const char* key) {
  json body = decodeBody(req, kBodyLimit);
  if (!body.is_object()) return json::array();
  auto it = body.find(key);
  return it != body.end() && it->is_array() ? *it : json::array();
}

void replyError(HttpResponse& res, const std::string& error) {
  jsonOut(res, 200, json{{"ok", false}, {"error", error}});
}

}  // namespace

std::vector<std::string> usableServers(const json& servers) {
  std::vector<std::string> out;
  if (!servers.is_array()) return out;
  for (const json& e : servers) {
    if (!e.is_string()) continue;
    if (auto ip = canonicalIPv4(trimAsciiSpace(e.get_ref<const std::string&>())))
      out.push_back(*ip);
  }
  return out;
}

void handlePing(const HttpRequest& req, HttpResponse& res) {
  json ips = bodyArray(req, "ips");
  std::vector<std::string> servers;
  for (const json& e : ips) {
    if (servers.size() == kMaxPing) break;
    // Non-string entries stay as empty strings, so each ms value lines up by position with the
    // request's ips.
    servers.push_back(e.is_string() ? e.get<std::string>() : std::string());
  }
  jsonOut(res, 200, json{{"ms", probeAll(servers)}});
}

void handleConnect(const HttpRequest& req, HttpResponse& res) {
  ResolverWork working;
  std::vector<std::string> kept = usableServers(bodyArray(req, "servers"));
  // The limit counts usable servers only: five entries with one invalid pass as four.
  if (kept.empty() || kept.size() > kMaxServers) {
    replyError(res, "bad_servers");
    return;
  }
  std::vector<int> ms = probeAll(kept);
  std::vector<std::string> apply;
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (ms[i] >= 0) apply.push_back(kept[i]);
  // When no server answers, all kept servers are applied anyway and netWorks makes the decision.
  if (apply.empty()) apply = kept;

  // The lock covers the change, the check and the reply, so no other request sees a half-made
  // change; the reply is complete before it is released.
  std::lock_guard lock(stateMu);
  std::string err = applyDNSLocked(apply);
  if (!err.empty()) {
    logf("applyDNS error: %v", err);
    replyError(res, err);
    return;
  }
  // A failed check undoes the change with restoreDNSLocked, whose result is not checked, before
  // replying "dns_unreachable".
  if (!netWorks()) {
    logf("no internet with new dns (%d servers); reverting", apply.size());
    restoreDNSLocked();
    replyError(res, "dns_unreachable");
    return;
  }
  logf("connected (%d servers)", apply.size());
  jsonOut(res, 200, json{{"ok", true}});
}

void handleDisconnect(const HttpRequest&, HttpResponse& res) {
  ResolverWork working;
  std::lock_guard lock(stateMu);
  std::string err = restoreDNSLocked();
  // The restore's error text goes to the client as the error code.
  if (!err.empty()) {
    replyError(res, err);
    return;
  }
  jsonOut(res, 200, json{{"ok", true}});
}

}  // namespace vx
