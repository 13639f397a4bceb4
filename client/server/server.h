#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "client/server/http_types.h"

namespace vx {

// The answer of the check that runs on a request's head, before any of its body is read.
struct HeadVerdict {
  bool admit = false;    // false: the response holds the refusal, sent without reading the body
  bool trusted = false;  // the request proved the page's secret: its connection is never evicted
  std::size_t bodyLimit = 0;  // the most body bytes the handler may see
};

// Runs on each request head (body still empty) and may set headers on the response.
using HeadCheck = std::function<HeadVerdict(const HttpRequest& head, HttpResponse& res)>;

struct ServerLimits {
  // Time to receive a request head, counted from the moment the server waits for it.
  std::chrono::milliseconds headerTimeout{10'000};
  // Time to receive head and body together; handlers themselves are not timed. Also bounds
  // writing a response to a peer that does not read.
  std::chrono::milliseconds requestTimeout{30'000};
  // Open connections at most. At the cap, a connection that is not busy with a request that
  // proved the secret is closed to make room, oldest first, those that never proved it first.
  std::size_t maxConnections = 128;
  // Request line and header fields together; beyond it the answer is 431, as it is for a single
  // field name or value of more than 65,533 bytes (the most the parser can hold).
  std::size_t maxHeadBytes = 72 * 1024;
};

// A plain HTTP/1.1 server on an IPv4 loopback listener. One thread runs every connection
// asynchronously. An admitted request is first offered to the quick handler on that thread;
// when it declines, its full handler runs on a pool thread, and a busy pool takes a new one, so
// a slow handler holds up nothing else. Keep-alive is supported; a connection whose request body
// was not read to its end is closed after the response.
class LocalServer {
 public:
  LocalServer();
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Binds 127.0.0.1 on the port (0: the system picks one). Returns "" or the error's text.
  std::string listen(int port = 0);

  // The bound port, or 0 before a successful listen.
  int port() const;

  // Serves connections on the calling thread until stop() or a listener failure: check decides
  // on each head, quick (when set) then handler answer each admitted request; a fault thrown by
  // either closes the connection. Malformed heads get 400, a head or field beyond its limit 431, a
  // handler that cannot get a thread 503. Shortages of descriptors or memory never end it.
  // Returns "" after stop(), else the text of the error that ended accepting.
  std::string serve(HeadCheck check, Handler handler, ServerLimits limits = {},
                    QuickHandler quick = {});

  // Closes the listener and every connection and makes serve return, once the handlers that
  // are running have ended (whatever the peers do). Safe from any thread.
  void stop();

  struct Impl;  // the server's state, shared with its connections

 private:
  std::shared_ptr<Impl> impl_;
};

// How a request head reads when it has arrived whole in bytes (what follows it is not looked
// at), by the same rules the server applies on a connection.
enum class HeadParse {
  Complete,    // req holds the method, target, decoded path, query and headers
  Incomplete,  // the head has not ended yet
  Malformed,   // the server answers 400
  TooLarge,    // beyond maxHeadBytes, or a field beyond 65,533 bytes: the server answers 431
};
HeadParse parseRequestHead(std::string_view bytes, std::size_t maxHeadBytes, HttpRequest& req);

// Percent-decodes a URL path. False on a malformed escape.
bool decodePath(std::string_view raw, std::string& out);

}  // namespace vx
