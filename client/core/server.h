#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "client/core/http_types.h"

namespace vx {

// What the server runs for every request. It fills the response; the server writes it.
using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

// A plain HTTP/1.1 server on an IPv4 loopback listener. Each connection is served on a thread
// of its own, with keep-alive. Only the wait for a request's header is timed: a peer that sends
// nothing, or dribbles its header, is cut off when the limit passes.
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

  // Accepts connections until the listener fails, and serves each with handler on its own
  // thread. Returns the text of the error that ended accepting. The connection threads are
  // detached: they end with their connection.
  std::string serve(Handler handler, std::chrono::milliseconds headerTimeout);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Percent-decodes a URL path. False on a malformed escape.
bool decodePath(std::string_view raw, std::string& out);

}  // namespace vx
