#pragma once

#include <memory>
#include <string>

// The simulated machine has two writers: the simulator's runs and the tests that change the
// machine while a client may be running scripts. Each holds this lock from reading the file
// to writing it back, so that neither loses the other's change.
namespace vx::sim {

// Holds an exclusive lock on "<machine file>.lock" for its lifetime, waiting for it as long as
// another holder keeps it. The system lets go of it when its holder dies. Without the lock
// file (it cannot be created) nothing is held.
class MachineLock {
 public:
  explicit MachineLock(const std::string& machinePath);
  ~MachineLock();
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

}  // namespace vx::sim
