#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A private network for one test, in which it can add and remove internet adapters (an
// interface with a default route) that the client's in-process view of the machine sees.
namespace vx::test {

class NetLab {
 public:
  // POSIX: moves the calling thread, and every thread and process it starts from then on, into
  // a fresh network namespace with only loopback up (needs root). Elsewhere ok() is false.
  NetLab();
  // Removes the adapters still present and goes back to the old namespace.
  ~NetLab();
  NetLab(const NetLab&) = delete;
  NetLab& operator=(const NetLab&) = delete;

  // Whether the lab is set up; otherwise why() says what failed (tests skip).
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

  // Adds an adapter named name (at most 12 characters) that is up and has an IPv4 default
  // route of metric, through a private gateway that leads nowhere. Its interface index, or 0.
  std::int64_t addAdapter(const std::string& name, int metric);
  // Adds an interface that is up but has no address and no route: no internet adapter. Its
  // interface index, or 0.
  std::int64_t addLink(const std::string& name);
  // Takes the adapter away with its route. False when that failed.
  bool removeAdapter(const std::string& name);

 private:
  struct Home;  // where the lab was entered from, and what its commands need; per target

  // Runs a script of ip(8) commands (no double quotes in it) in the lab; true when it ended
  // with status 0.
  static bool shell(Home& home, const std::string& script);
  // The interface index of the named interface once it shows, or 0.
  static std::int64_t indexOf(const std::string& name);
  // Removes every adapter still present (the destructor's first step).
  void removeAll();

  std::unique_ptr<Home> home_;
  bool ok_ = false;
  std::string why_;
  int subnets_ = 0;
  std::vector<std::string> adapters_;
};

}  // namespace vx::test
