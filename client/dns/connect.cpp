#include "client/dns/connect.h"

#include <system_error>
#include <thread>

#include "client/core/json_out.h"
#include "client/core/log.h"
#include "client/core/state.h"
#include "client/dns/local_endpoints.h"
#include "client/dns/probe.h"
#include "client/dns/resolvers.h"

namespace vx {

namespace {

using nlohmann::json;

constexpr std::size_t kBodyLimit = 8192;
constexpr std::size_t kMaxPing = 40;
constexpr std::size_t kMaxServers = 4;

// dnsPing of every entry at once, one thread each; the results in entry order. An entry that
// cannot get a thread is reported unanswered (-1) instead of ending the process.
std::vector<int> probeAll(const std::vector<std::string>& servers) {
  std::vector<int> ms(servers.size(), -1);
  std::vector<std::thread> threads;
  threads.reserve(servers.size());
  for (std::size_t i = 0; i < servers.size(); ++i) {
    try {
      threads.emplace_back([&, i] { ms[i] = dnsPing(servers[i]); });
    } catch (const std::system_error&) {
      break;
    }
  }
  for (std::thread& t : threads) t.join();
  return ms;
}

json bodyArray(const HttpRequest& req, const char* key) {
  json body = decodeBody(req, kBodyLimit);
  if (!body.is_object()) return json::array();
  auto it = body.find(key);
  return it != body.end() && it->is_array() ? *it : json::array();
}

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  std::size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

// Parses a decimal dotted quad without leading zeros into four bytes.
bool parseQuad(std::string_view s, unsigned char out[4]) {
  int part = 0;
  std::size_t i = 0;
  while (part < 4) {
    std::size_t start = i;
    int value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 3)
      value = value * 10 + (s[i++] - '0');
    std::size_t len = i - start;
    if (len == 0 || value > 255 || (len > 1 && s[start] == '0')) return false;
    out[part++] = static_cast<unsigned char>(value);
    if (part < 4) {
      if (i >= s.size() || s[i] != '.') return false;
      ++i;
    }
  }
  return i == s.size();
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses colon-hexadecimal groups (with an optional dotted-quad tail) into bytes. False on
// anything malformed.
bool parseGroups(std::string_view s, std::vector<unsigned char>& out) {
  while (!s.empty()) {
    std::size_t colon = s.find(':');
    std::string_view group = s.substr(0, colon);
    if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
      unsigned char quad[4];
      if (!parseQuad(group, quad)) return false;
      out.insert(out.end(), quad, quad + 4);
      return true;
    }
    if (group.empty() || group.size() > 4) return false;
    int value = 0;
    for (char c : group) {
      int h = hexValue(c);
      if (h < 0) return false;
      value = value * 16 + h;
    }
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value & 0xff));
    if (colon == std::string_view::npos) return true;
    s.remove_prefix(colon + 1);
    if (s.empty()) return false;  // a trailing single colon
  }
  return true;
}

// The 16 bytes of an IPv6 address text, or false.
bool parseIPv6(std::string_view s, unsigned char out[16]) {
  std::size_t gap = s.find("::");
  std::vector<unsigned char> head, tail;
  if (gap == std::string_view::npos) {
    if (!parseGroups(s, head) || head.size() != 16) return false;
  } else {
    if (s.find("::", gap + 1) != std::string_view::npos) return false;
    if (!parseGroups(s.substr(0, gap), head) || !parseGroups(s.substr(gap + 2), tail)) return false;
    if (head.size() + tail.size() > 14) return false;  // "::" stands for at least one group
    head.resize(16 - tail.size(), 0);
    head.insert(head.end(), tail.begin(), tail.end());
  }
  std::copy(head.begin(), head.end(), out);
  return true;
}

void replyError(HttpResponse& res, const std::string& error) {
  jsonOut(res, 200, json{{"ok", false}, {"error", error}});
}

}  // namespace

std::optional<std::string> canonicalIPv4(std::string_view text) {
  unsigned char b[16];
  const unsigned char* v4 = nullptr;
  if (parseQuad(text, b)) {
    v4 = b;
  } else if (text.find(':') != std::string_view::npos && parseIPv6(text, b)) {
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (!std::equal(kMapped, kMapped + 12, b)) return std::nullopt;
    v4 = b + 12;
  } else {
    return std::nullopt;
  }
  return std::to_string(v4[0]) + "." + std::to_string(v4[1]) + "." + std::to_string(v4[2]) + "." +
         std::to_string(v4[3]);
}

std::vector<std::string> usableServers(const json& servers) {
  std::vector<std::string> out;
  if (!servers.is_array()) return out;
  for (const json& e : servers) {
    if (!e.is_string()) continue;
    if (auto ip = canonicalIPv4(trimSpace(e.get_ref<const std::string&>()))) out.push_back(*ip);
  }
  return out;
}

void handlePing(const HttpRequest& req, HttpResponse& res) {
  json ips = bodyArray(req, "ips");
  std::vector<std::string> servers;
  for (const json& e : ips) {
    if (servers.size() == kMaxPing) break;
    servers.push_back(e.is_string() ? e.get<std::string>() : std::string());
  }
  jsonOut(res, 200, json{{"ms", probeAll(servers)}});
}

void handleConnect(const HttpRequest& req, HttpResponse& res) {
  ResolverWork working;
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
  std::lock_guard lock(stateMu);
  std::string err = applyDNSLocked(apply);
  if (!err.empty()) {
    logf("applyDNS error: %v", err);
    replyError(res, err);
    return;
  }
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
  if (!err.empty()) {
    replyError(res, err);
    return;
  }
  jsonOut(res, 200, json{{"ok", true}});
}

}  // namespace vx
