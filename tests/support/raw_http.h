#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Raw HTTP fixtures of the server's tests and the integration tests: a client that sends exactly
// the header lines a test gives it, a half-sent request and a connection a test drives step by
// step. All connect to 127.0.0.1.
namespace vx::test {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Reply {
  int status = 0;  // 0: no reply (connection failed or closed)
  Headers headers;
  std::string body;
  std::string header(const std::string& name) const;  // first of that name, "" when absent
  bool has(const std::string& name) const;
  std::vector<std::string> all(const std::string& name) const;
};

// Sends one request to 127.0.0.1:port with exactly these header lines (no Host is added) and
// reads the reply. A reply that has not come within 60 s counts as none (status 0), so that a
// lost connection fails the test instead of holding it until ctest gives up.
Reply rawRequest(int port, const std::string& method, const std::string& target,
                 const Headers& headers, const std::string& body = "");

// Writes bytes as they stand on one connection to 127.0.0.1:port and returns everything the
// server sends until it closes the connection (or 15 s pass).
std::string rawExchange(int port, const std::string& bytes);

// A connection that sends the start of a request header and then nothing more.
class StalledRequest {
 public:
  explicit StalledRequest(int port);
  ~StalledRequest();
  // Waits up to limit for the server to close the connection; the time it took, or limit.
  std::chrono::milliseconds waitClosed(std::chrono::milliseconds limit);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A client connection that a test drives step by step.
class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  bool connected() const;
  // Writes bytes as they stand. False when the write failed.
  bool send(const std::string& bytes);
  // Reads until the received text holds marker (or, with an empty marker, until the server
  // closes the connection), or until limit passes. Returns everything received so far.
  std::string readUntil(const std::string& marker, std::chrono::milliseconds limit);
  // Whether the server has closed the connection (seen by the last read).
  bool closed() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx::test
