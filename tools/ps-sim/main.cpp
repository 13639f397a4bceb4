// powershell.exe stand-in for tests and the demo. Usage is exactly what the client's runner
// passes: -NoProfile -NonInteractive -ExecutionPolicy Bypass -File <script>. The machine lives
// in the JSON file named by VX_PS_SIM_STATE; every run is appended to its "runs" list.
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include "platform/env.h"
#include "platform/fs/fs.h"
#include "platform/secure_random.h"
#include "tools/ps-sim/machine_lock.h"
#include "tools/ps-sim/sim.h"

namespace {

using vx::sim::Json;
using vx::sim::Outcome;

const char kPrefix[] = "$ErrorActionPreference='Stop'\r\n";

int fail(const std::string& why, int code) {
  std::fprintf(stderr, "ps-sim: %s\n", why.c_str());
  return code;
}

// The script body with CR LF made LF; false when a line ends in a bare LF, which the client's
// runner never writes.
bool unixLines(const std::string& text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    out += text[i];
  }
  return true;
}

// Replaces the machine file in one step, through a file name of this run's own, so that a
// simulator killed midway (or another one running beside it) never leaves a half-written file.
bool saveMachine(const std::string& statePath, const Json& machine) {
  std::uint64_t n = 0;
  vx::secureRandom(&n, sizeof n);
  std::string tmp = statePath + "." + std::to_string(n) + ".tmp";
  std::string text = machine.dump(2, ' ', false, Json::error_handler_t::replace);
  if (vx::writeFile(tmp, text) && vx::replaceFile(tmp, statePath)) return true;
  vx::removeFile(tmp);
  return false;
}

Outcome runScript(const std::string& content, Json& machine, const std::string& path,
                  const std::function<void(const Json&)>& afterChange) {
  Outcome o;
  std::string body;
  if (content.rfind(kPrefix, 0) != 0) {
    o.err = "ps-sim: the script does not start with the 'Stop' preference line\r\n";
    o.exitCode = 64;
    return o;
  }
  if (!unixLines(content.substr(sizeof kPrefix - 1), body)) {
    o.err = "ps-sim: the script has a line ended by LF alone\r\n";
    o.exitCode = 64;
    return o;
  }
  if (body == vx::sim::kAdapterQuery) return vx::sim::answerAdapterQuery(machine);
  std::vector<vx::sim::Stmt> stmts;
  std::string bad = vx::sim::parseScript(body, stmts);
  if (!bad.empty()) {
    o.err = "ps-sim: unrecognised script " + bad + "\r\n";
    o.exitCode = 64;
    return o;
  }
  return vx::sim::runStatements(stmts, machine, path, afterChange);
}

void applyFaults(const Json& faults, Outcome& o) {
  int sleepMs = faults.value("sleepMs", 0);
  if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
  std::string noise = faults.value("stderr", std::string());
  if (!noise.empty()) o.err = noise + "\r\n" + o.err;
  int forced = faults.value("exitCode", 0);
  if (forced != 0) o.exitCode = forced;
}

}  // namespace

int main(int argc, char** argv) {
  vx::sim::binaryStdio();
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::vector<std::string> expected = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                                             "Bypass", "-File"};
  if (args.size() != expected.size() + 1 ||
      !std::equal(expected.begin(), expected.end(), args.begin())) {
    std::string all;
    for (const std::string& a : args) all += " [" + a + "]";
    return fail("unexpected arguments:" + all, 65);
  }
  std::string statePath = vx::getEnv("VX_PS_SIM_STATE");
  // Held from reading the machine to writing it back, so that a test changing the machine
  // meanwhile neither loses its change nor has it overwritten.
  std::optional<vx::sim::MachineLock> lock;
  if (!statePath.empty()) lock.emplace(statePath);
  std::string stateText;
  if (statePath.empty() || !vx::readFile(statePath, stateText)) {
    return fail("no machine file (VX_PS_SIM_STATE=" + statePath + ")", 66);
  }
  Json machine = Json::parse(stateText, nullptr, false);
  if (!machine.is_object()) return fail("the machine file is not a JSON object", 66);
  std::string script;
  if (!vx::readFile(args.back(), script)) return fail("cannot read " + args.back(), 66);

  // What the file named by VX_PS_SIM_WATCH held when the script started (tests check what the
  // client had saved before a change ran).
  Json watched = nullptr;
  std::string watchPath = vx::getEnv("VX_PS_SIM_WATCH"), watchText;
  if (!watchPath.empty() && vx::readFile(watchPath, watchText)) watched = watchText;

  // stepMs: every DNS change takes effect on its own and is followed by a pause, so a run that
  // is cut short leaves the earlier lines applied, as PowerShell would.
  int stepMs = machine.value("faults", Json::object()).value("stepMs", 0);
  std::function<void(const Json&)> afterChange;
  if (stepMs > 0) {
    afterChange = [&](const Json& m) {
      saveMachine(statePath, m);
      std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    };
  }
  Outcome o = runScript(script, machine, args.back(), afterChange);
  applyFaults(machine.value("faults", Json::object()), o);

  Json run = {{"args", args},     {"psModulePath", vx::getEnv("PSModulePath")},
              {"script", script}, {"exit", o.exitCode},
              {"stdout", o.out},  {"stderr", o.err}};
  if (!watchPath.empty()) run["watched"] = watched;
  machine["runs"].push_back(run);
  if (!saveMachine(statePath, machine)) {
    return fail("cannot write the machine file", 67);
  }
  std::fwrite(o.out.data(), 1, o.out.size(), stdout);
  std::fwrite(o.err.data(), 1, o.err.size(), stderr);
  std::fflush(stdout);
  std::fflush(stderr);
  return o.exitCode;
}
