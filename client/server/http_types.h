#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The loopback server's request and response as the endpoint handlers see them. They keep
// Beast out of every file but the server's own.
namespace vx {

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // as sent: path and query
  std::string path;    // decoded path, without the query
  std::string query;   // raw query text after '?', "" when none
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  // The body as read by the server, at most what the route may read; bodyTruncated is true
  // when the client sent more. Handlers apply their own, smaller limits.
  std::string body;
  bool bodyTruncated = false;

  // The first header of that name (case-insensitive), or "" when absent.
  std::string header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
  std::string body;
  // Bytes that outlive the response (the built-in page files): when set, sent instead of body,
  // without a copy.
  std::optional<std::string_view> staticBody;

  // What goes out as the body.
  std::string_view payload() const { return staticBody ? *staticBody : std::string_view(body); }

  // Replaces a header of that name (case-insensitive) or adds it.
  void set(std::string_view name, std::string value);
  // Adds a header even when one of that name exists (Set-Cookie).
  void add(std::string name, std::string value);
  // The header's value, or "" when absent.
  std::string get(std::string_view name) const;
};

// What answers a request: it fills the response, and the server writes it.
using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

// A handler that answers only when it can do so at once, so that it may run on the server's own
// thread: it never waits for the disk, the network, another process or a lock that is held for
// longer than a moment. True when it filled the response; false when it left the response as it
// was and the request needs its full handler.
using QuickHandler = std::function<bool(const HttpRequest&, HttpResponse&)>;

// How a path is answered: quick, when set, is tried first; full answers when quick is unset or
// declines, on a thread where it may wait.
struct Route {
  Handler full;
  QuickHandler quick = nullptr;
};

// A route for a handler that never waits: it always runs as the quick one.
Route quickRoute(Handler handler);

}  // namespace vx
