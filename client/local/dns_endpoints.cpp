#include "client/local/dns_endpoints.h"

#include <optional>
#include <system_error>
#include <thread>

#include "client/base/log.h"
#include "client/context/context.h"
#include "client/dns/ip_text.h"
#include "client/dns/probe.h"
#include "client/dns/resolvers.h"
#include "client/server/json_body.h"
#include "client/server/json_out.h"
#include "platform/text.h"

namespace vx {

namespace {

using nlohmann::json;

constexpr std::size_t kBodyLimit = 8192;
constexpr std::size_t kMaxPing = 40;
constexpr std::size_t kMaxServers = 4;
constexpr int kMaxProbes = 20;

// probe of every entry at once, one thread each; the results in entry order. An entry that
// cannot get a thread keeps unanswered instead of ending the process.
template <class Result, class Probe>
std::vector<Result> probeEach(const std::vector<std::string>& servers, Result unanswered,
                              Probe probe) {
  std::vector<Result> out(servers.size(), unanswered);
  std::vector<std::thread> threads;
  threads.reserve(servers.size());
  for (std::size_t i = 0; i < servers.size(); ++i) {
    try {
      threads.emplace_back([&, i] { out[i] = probe(servers[i]); });
    } catch (const std::system_error&) {
      break;
    }
  }
  for (std::thread& t : threads) t.join();
  return out;
}

std::vector<int> probeAll(const std::vector<std::string>& servers) {
  return probeEach(servers, -1, [](const std::string& s) { return dnsPing(s); });
}

// The probes per server a ping asks for: "n" when it is an integer from 1 to 20.
std::optional<int> probesAsked(const json& body) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find("n");
  if (it == body.end() || !it->is_number_integer()) return std::nullopt;
  long long n = it->get<long long>();
  if (n < 1 || n > kMaxProbes) return std::nullopt;
  return static_cast<int>(n);
}

// The array under key of a decoded body; empty when the body is no object or key no array.
json arrayIn(const json& body, const char* key) {
  if (!body.is_object()) return json::array();
  auto it = body.find(key);
  return it != body.end() && it->is_array() ? *it : json::array();
}

json bodyArray(const HttpRequest& req, const char* key) {
  return arrayIn(decodeBody(req, kBodyLimit), key);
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
  json body = decodeBody(req, kBodyLimit);
  std::vector<std::string> servers;
  for (const json& e : arrayIn(body, "ips")) {
    if (servers.size() == kMaxPing) break;
    servers.push_back(e.is_string() ? e.get<std::string>() : std::string());
  }
  std::optional<int> n = probesAsked(body);
  if (!n) {
    jsonOut(res, 200, json{{"ms", probeAll(servers)}});
    return;
  }
  std::vector<PingStats> stats = probeEach(
      servers, PingStats{}, [n = *n](const std::string& s) { return dnsPingSeries(s, n); });
  json ms = json::array(), median = json::array(), jitter = json::array(), loss = json::array();
  for (const PingStats& st : stats) {
    ms.push_back(st.ms);
    median.push_back(st.median);
    jitter.push_back(st.jitter);
    loss.push_back(st.loss);
  }
  jsonOut(res, 200, json{{"jitter", jitter}, {"loss", loss}, {"median", median}, {"ms", ms}});
}

void handleConnect(ClientContext& ctx, const HttpRequest& req, HttpResponse& res) {
  ResolverWork working(ctx);
  std::vector<std::string> kept = usableServers(bodyArray(req, "servers"));
  if (kept.empty() || kept.size() > kMaxServers) {
    replyError(res, "bad_servers");
    return;
  }
  std::vector<int> ms = probeAll(kept);
  std::vector<std::string> apply;
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (ms[i] >= 0) apply.push_back(kept[i]);
  if (apply.empty()) apply = kept;

  // The lock covers the change, the check and the reply, so no other request sees a half-made
  // change; the reply is complete before it is released.
  MutexLock lock(ctx.stateMu);
  std::string err = applyDNSLocked(ctx, apply);
  if (!err.empty()) {
    logf("applyDNS error: %v", err);
    replyError(res, err);
    return;
  }
  if (!netWorks()) {
    logf("no internet with new dns (%d servers); reverting", apply.size());
    restoreDNSLocked(ctx);
    replyError(res, "dns_unreachable");
    return;
  }
  logf("connected (%d servers)", apply.size());
  // From now on an adapter that appears gets these servers too.
  keepConnectedLocked(ctx, apply);
  jsonOut(res, 200, json{{"ok", true}});
}

void handleDisconnect(ClientContext& ctx, const HttpRequest&, HttpResponse& res) {
  ResolverWork working(ctx);
  MutexLock lock(ctx.stateMu);
  std::string err = restoreDNSLocked(ctx);
  if (!err.empty()) {
    replyError(res, err);
    return;
  }
  jsonOut(res, 200, json{{"ok", true}});
}

}  // namespace vx
