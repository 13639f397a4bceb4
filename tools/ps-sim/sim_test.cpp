// The simulator's own rules: what it accepts, PowerShell's error semantics, faults and records.
#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "tests/support/ps_sim_fixture.h"

namespace vx::test {
namespace {

// Tests run the simulator as a child process on a script file in a temporary directory, then check
// its exit code, its output and the machine state through the PsSim fixture. Each test makes its
// own PsSim and TempDir, and runSim rewrites the same script.ps1 on each call, so the runs within
// one test share one machine. The cases cover rejected input, parsing before running, Stop and try
// semantics, unknown interfaces, injected faults with the run record, and the flush counter.
const char kStop[] = "$ErrorActionPreference='Stop'\r\n";
// These are the exact arguments main.cpp demands ahead of the script path, which runSim appends as
// the sixth.
const std::vector<std::string> kArgs = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                                        "Bypass", "-File"};

// Runs the simulator on a script file holding exactly content.
ChildResult runSim(const PsSim& sim, const TempDir& dir, const std::string& content,
                   std::vector<std::string> args = kArgs) {
  std::string path = dir.file("script.ps1");
  writeFile(path, content);
  args.push_back(path);
  return runHidden(sim.program(), args, ChildOutput::Capture);
}

// The near miss uses double quotes, which the set pattern refuses because it takes only
// single-quoted items, so the whole line is reported.
TEST(PsSim, RejectsWhatTheClientNeverSends) {
  PsSim sim;
  TempDir dir;
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> args;
    int exit;
    const char* err;
  } cases[] = {
      {"unknown line", std::string(kStop) + "Get-Process\r\n", kArgs, 64, "line 2: Get-Process"},
      {"no prefix line", "Write-Output 'x'\r\n", kArgs, 64, "'Stop' preference line"},
      {"bare LF", std::string(kStop) + "Write-Output 'x'\n", kArgs, 64, "LF alone"},
      {"missing -NoProfile",
       std::string(kStop),
       {"-NonInteractive", "-ExecutionPolicy", "Bypass", "-File"},
       65,
       "unexpected arguments"},
      {"near miss of a client line",
       std::string(kStop) + "Set-DnsClientServerAddress -InterfaceIndex 12 -ServerAddresses "
                            "@(\"1.1.1.1\")\r\n",
       kArgs, 64, "line 2: Set-DnsClientServerAddress"},
  };
  // Exit codes follow main.cpp: 64 for a script that the prefix check or the parser rejects, and
  // 65 for wrong arguments; each case also looks for part of the stderr text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildResult r = runSim(sim, dir, c.content, c.args);
    ASSERT_TRUE(r.started) << r.startError;
    EXPECT_EQ(r.exitCode, c.exit);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

TEST(PsSim, UnrecognisedScriptChangesNothing) {
  PsSim sim;
  TempDir dir;
  // PowerShell parses the whole file before running any of it.
  ChildResult r = runSim(sim, dir,
                         std::string(kStop) +
                             "Set-DnsClientServerAddress -InterfaceIndex 12 -ServerAddresses "
                             "@('9.9.9.9')\r\nRemove-Item C:\\\r\n");
  // Exit 64 with interface 12 still empty shows that the valid second line was not applied,
  // because parsing fails on Remove-Item before any statement runs.
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_EQ(sim.nameServer(12), "");
}

TEST(PsSim, StopEndsAtTheFailingLineAndTryCatchSwallows) {
  PsSim sim;
  TempDir dir;
  sim.setFaults({{"failInterfaces", {12}}});
  std::string stop =
      std::string(kStop) +
      "Set-DnsClientServerAddress -InterfaceIndex 7 -ServerAddresses @('1.1.1.1')\r\n"
      "Set-DnsClientServerAddress -InterfaceIndex 12 -ServerAddresses @('1.1.1.1')\r\n"
      "Write-Output 'after'\r\n";
  ChildResult r = runSim(sim, dir, stop);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Set-DnsClientServerAddress : "), std::string::npos) << r.err;
  // The reported line number counts the prefix line as 1.
  EXPECT_NE(r.err.find("script.ps1:3 char:1"), std::string::npos) << r.err;
  EXPECT_EQ(sim.nameServer(7), "1.1.1.1");

  std::string guarded = std::string(kStop) +
                        "try { Set-DnsClientServerAddress -InterfaceIndex 12 -ResetServerAddresses "
                        "} catch {}\r\n"
                        "try { Set-DnsClientServerAddress -InterfaceIndex 7 -ServerAddresses "
                        "@('8.8.8.8','8.8.4.4') } catch {}\r\n";
  // Inside try the failing reset on 12 is swallowed, so the exit stays 0 with empty stderr and the
  // next line still replaces 7's servers.
  r = runSim(sim, dir, guarded);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(sim.nameServer(7), "8.8.8.8,8.8.4.4");
}

TEST(PsSim, UnknownInterfaceFailsLikeTheCmdlet) {
  PsSim sim;
  TempDir dir;
  ChildResult r =
      runSim(sim, dir,
             std::string(kStop) +
                 "Set-DnsClientServerAddress -InterfaceIndex 99 -ResetServerAddresses\r\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("No MSFT_NetAdapter objects found with property 'InterfaceIndex' equal "
                       "to '99'"),
            std::string::npos)
      << r.err;
}

TEST(PsSim, FaultsAndRecord) {
  PsSim sim;
  TempDir dir;
  sim.setFaults({{"stderr", "WARNING: noise"}, {"exitCode", 3}});
  ChildResult r = runSim(sim, dir, std::string(kStop) + "Write-Output 'hello'\r\n");
  // The forced exit code 3 overrides the script's 0, and the noise is prepended to stderr with CR
  // LF.
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "hello\r\n");
  EXPECT_EQ(r.err, "WARNING: noise\r\n");

  SimJson runs = sim.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["script"], std::string(kStop) + "Write-Output 'hello'\r\n");
  EXPECT_EQ(runs[0]["exit"], 3);
  // args[5] is the script path, after the five fixed arguments.
  EXPECT_EQ(runs[0]["args"][5], dir.file("script.ps1"));
}

TEST(PsSim, FlushIsCounted) {
  PsSim sim;
  TempDir dir;
  ChildResult r = runSim(
      sim, dir, std::string(kStop) + "Clear-DnsClientCache; ipconfig /flushdns | Out-Null\r\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(sim.flushes(), 1);
}

}  // namespace
}  // namespace vx::test
