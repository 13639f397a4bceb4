#pragma once

#include <string>

// Where the test DNS responders listen, per target.
namespace vx::test {

// The loopback address of a test's n-th responder (n from 1 to 9). POSIX: 127.0.53.n, so tests
// run side by side. Windows: 127.0.0.1, because Wine binds a UDP socket on a loopback address to
// the whole loopback interface, so every responder would share one port and answer from
// 127.0.0.1.
std::string responderAddress(int n);

// Held while a responder is bound. On Windows it keeps responders of concurrent test processes
// apart (they all need 127.0.0.1:53); on POSIX it does nothing.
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
