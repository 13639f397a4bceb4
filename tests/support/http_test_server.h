#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A tiny HTTP/1.1 server on 127.0.0.1 for tests of outgoing requests. Each request is handed,
// exactly as it arrived, to a scripted handler that writes raw bytes back, so tests can send
// malformed, slow, huge or no answers at all. Lives in the test executables only.
namespace vx::test {

struct RawRequest {
  std::string method;
  std::string target;
  std::string head;  // the request line and headers as received, up to the blank line
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string body;

  // The first header of that name (case-insensitive), or "" when absent.
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
};

// The open connection a handler answers on.
class Reply {
 public:
  virtual ~Reply() = default;
  // Writes raw bytes; false once the peer has gone.
  virtual bool write(const std::string& bytes) = 0;
  // Waits until the server shuts down or the time passes; true when it is shutting down.
  virtual bool waitStop(std::chrono::milliseconds atMost) = 0;
  // Ends the connection after the handler returns (the server does so after every request).
  virtual void close() = 0;
};

// A complete response with Content-Length and "Connection: close": the server answers one
// request per connection.
std::string httpResponse(int status, const std::string& body,
                         const std::string& contentType = "application/json",
                         const std::vector<std::pair<std::string, std::string>>& extra = {});

class HttpTestServer {
 public:
  using Handler = std::function<void(const RawRequest&, Reply&)>;

  // Starts listening on address:port (an ephemeral port for 0); aborts the test run when it
  // cannot.
  explicit HttpTestServer(Handler handler, const std::string& address = "127.0.0.1", int port = 0);
  // Stops accepting, wakes waiting handlers, closes every connection and joins the threads.
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  int port() const;
  std::string base() const;  // "http://<address>:<port>"
  // Every request received so far, in order.
  std::vector<RawRequest> requests() const;
  void setHandler(Handler handler);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx::test
