#pragma once

#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "tests/support/ps_sim_fixture.h"
#include "tests/support/test_support.h"

// Shared set-up of the DNS tests: a private data folder (for log.txt and state.json) and the
// PowerShell simulator.
namespace vx::test {

// The scripts the simulator ran, without their prefix line.
inline std::vector<std::string> scriptsRun(const PsSim& sim) {
  std::vector<std::string> out;
  for (const SimJson& r : sim.runs()) {
    std::string s = r["script"];
    out.push_back(s.substr(s.find('\n') + 1));
  }
  return out;
}

class DnsEnv {
 public:
  explicit DnsEnv(const SimJson& machine = twoAdapterMachine())
      : appData_("AppData", data_.path()), sim(machine) {}

  // Everything logged so far.
  std::string log() const {
    std::string text;
    readFile(joinPath(joinPath(data_.path(), "Verdanox"), "log.txt"), text);
    return text;
  }
  std::string stateFile() const {
    return slurp(joinPath(joinPath(data_.path(), "Verdanox"), "state.json"));
  }

 private:
  TempDir data_;
  ScopedEnv appData_;

 public:
  PsSim sim;
};

}  // namespace vx::test
