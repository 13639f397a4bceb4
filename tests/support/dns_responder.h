#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// Test fixture: a UDP DNS responder on a loopback address, port 53, whose answers a test
// scripts (by default it answers every query at once).
namespace vx::test {

// The loopback address of responder n. Each test program that may run beside another uses
// numbers of its own: 1 to 7 the probe's unit tests, 8 the probe out of descriptors, 9 the
// client's integration tests, 10 to 19 the probe series (several at once, POSIX only).
// POSIX: 127.0.53.n, so that those programs run side by side. Windows: 127.0.0.1 for every n,
// because Wine binds a UDP socket on a loopback address to the whole loopback interface, so
// every responder would share one port and answer from 127.0.0.1; responders there take turns
// (see DnsResponder).
std::string responderAddress(int n);

class DnsResponder {
 public:
  struct Reply {
    bool send = false;
    std::chrono::milliseconds delay{0};
    std::string bytes;
    int copies = 1;  // the same datagram sent this many times, as a duplicating network would
  };
  // Called on the responder's thread for every datagram received.
  using Behaviour = std::function<Reply(const std::string& query)>;

  // Answers every query at once with answer(query).
  explicit DnsResponder(const std::string& ip);
  DnsResponder(const std::string& ip, Behaviour behaviour);
  ~DnsResponder();
  DnsResponder(const DnsResponder&) = delete;
  DnsResponder& operator=(const DnsResponder&) = delete;

  // False when port 53 could not be bound on ip; error() says why.
  bool ok() const;
  // The bind was refused for want of rights (port 53 is privileged).
  bool denied() const;
  std::string error() const;
  // Datagrams received so far.
  int received() const;

  // A reply to query: the query itself with the response flags set (QR, RD, RA), rcode as given.
  static std::string answer(const std::string& query, int rcode = 0);
  // The attempt number a probe query carries in its second byte.
  static int attempt(const std::string& query);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Held by a responder while its port is bound. On Windows it keeps responders of concurrent
// test processes apart (they all need 127.0.0.1:53); on POSIX it does nothing.
class ResponderLock {
 public:
  ResponderLock();
  ~ResponderLock();
  ResponderLock(const ResponderLock&) = delete;
  ResponderLock& operator=(const ResponderLock&) = delete;

 private:
  void* handle_ = nullptr;
};

}  // namespace vx::test
