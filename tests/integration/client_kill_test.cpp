// The promise that the machine's own resolvers come back whatever happens to the client: kills
// at random moments of connect, switch, disconnect, the change of an adapter that appeared while
// connected and start-up's own repair, each followed by a restart; a watchdog that lets a slow
// connect finish; a failed change that puts back only what it changed.
#include <cstdio>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/fs/fs.h"
#include "tests/integration/client_harness.h"
#include "tests/support/net_lab.h"

namespace vx::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

const std::string kUp = answeringLoopback();

// How many kills the kill run makes: VX_KILLS, else a short run fit for every test run.
int killCount() {
  std::string n = getEnv("VX_KILLS");
  return n.empty() ? 50 : std::stoi(n);
}

// VX_KILL_SEED repeats an earlier run's moments; otherwise each run draws its own.
unsigned killSeed() {
  std::string s = getEnv("VX_KILL_SEED");
  return s.empty() ? std::random_device{}() : static_cast<unsigned>(std::stoul(s));
}

// Script files of the runner ("vx-<digits>.ps1") in its folder.
int scriptFiles(const PsSim& sim) {
  int n = 0;
  for (const std::string& name : listPlainFiles(sim.scriptDir(), "vx-")) {
    std::string_view digits = name;
    digits.remove_prefix(3);
    if (!digits.ends_with(".ps1")) continue;
    digits.remove_suffix(4);
    n += !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  }
  return n;
}

// What the kill run found wrong, summed over every restart.
struct Tally {
  int kills = 0;
  int restarts = 0;
  int adaptersWrong = 0;     // adapters whose resolvers differ from the original after repair
  int unreadableStates = 0;  // state files that were not a JSON object after a kill
  int recordedAfterRepair = 0;
  int scriptsLeft = 0;
  int newOnRecordUnchanged = 0;  // kills between a new adapter's record and its change
  int newChanged = 0;            // kills after a new adapter got the servers
};

class KillRun {
 public:
  KillRun() : rng_(seed_) {
    original_ = h_.sim().machine()["adapters"];
    std::printf("kill run seed %u\n", seed_);
    if (!lab_.ok())
      std::printf("new adapters only where PowerShell sees them: %s\n", lab_.why().c_str());
  }

  // Fresh, slow PowerShell for the next client: pauses over whole runs and between adapter
  // lines, so that kills land inside runs and between two adapters.
  void slowPowerShell() {
    SimJson m = h_.sim().machine();
    m["runs"] = SimJson::array();
    runMs_ = pick(40, 200);
    stepMs_ = pick(0, 120);
    m["faults"] = {{"sleepMs", runMs_}, {"stepMs", stepMs_}};
    h_.sim().setMachine(m);
  }

  // A start that is killed somewhere in its first moments, its own repair included.
  void killDuringStart() {
    ASSERT_TRUE(h_.startOnly(h_.client));
    std::this_thread::sleep_for(milliseconds(pick(0, 3 * runMs_ + 4 * stepMs_ + 400)));
    killClient();
  }

  // A full start (the repair is done once the window opens), the check of the machine, then a
  // burst of changes cut short at a random moment.
  void killDuringChanges() {
    ASSERT_TRUE(h_.start()) << h_.logText();
    ASSERT_TRUE(h_.loadPage());
    checkRepaired();
    int ops = pick(1, 4);
    std::vector<int> plan;
    for (int i = 0; i < ops; ++i) plan.push_back(pick(0, 4));
    std::thread work([this, plan] {
      for (int op : plan) {
        if (op >= 3) {
          plugIn(op == 3);
        } else if (op == 2) {
          h_.local("disconnect");
        } else {
          json servers = op == 0 ? json{kUp} : json{kUp, kUp};
          h_.local("connect", json{{"servers", servers}}.dump());
        }
      }
    });
    int perOp = 3 * runMs_ + 2 * stepMs_ + 120;
    std::this_thread::sleep_for(milliseconds(pick(0, ops * perOp)));
    killClient();
    work.join();
  }

  // The last start: repairs the last kill and ends the client in order.
  void finish() {
    ASSERT_TRUE(h_.start()) << h_.logText();
    checkRepaired();
    h_.client.kill();
    EXPECT_TRUE(waitInstanceLockFree(std::chrono::seconds(30)));
  }

  void checkRepaired() {
    ++tally.restarts;
    SimJson m = h_.sim().machine();
    bool wrong = false;
    for (std::size_t i = 0; i < original_.size(); ++i) {
      const SimJson& now = m["adapters"][i];
      if (now.value("nameServer", "<none>") != original_[i].value("nameServer", "<none>")) {
        ++tally.adaptersWrong;
        wrong = true;
        ADD_FAILURE() << "after kill " << tally.kills << ": adapter " << original_[i]["ifIndex"]
                      << " left at " << now.dump();
      }
    }
    for (const Plugged& p : plugged_) {
      std::string now = h_.sim().nameServer(p.idx);
      if (now != p.held) {
        ++tally.adaptersWrong;
        ADD_FAILURE() << "after kill " << tally.kills << ": new adapter " << p.idx << " left at "
                      << now << ", held " << p.held;
      }
    }
    // Each finding counts once: the machine is set right again for the kills that follow, and
    // the new adapters go.
    for (const Plugged& p : plugged_) {
      if (lab_.ok()) lab_.removeAdapter(p.name);
      h_.sim().unplug(p.idx);
    }
    plugged_.clear();
    if (wrong) {
      m = h_.sim().machine();
      m["adapters"] = original_;
      h_.sim().setMachine(m);
    }
    json st = h_.stateJson();
    if (st.is_object() && st.value("connected", false)) ++tally.recordedAfterRepair;
    tally.scriptsLeft += scriptFiles(h_.sim());
  }

  Tally tally;

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  void killClient() {
    h_.client.kill();
    ++tally.kills;
    EXPECT_TRUE(waitInstanceLockFree(std::chrono::seconds(30))) << "after kill " << tally.kills;
    std::string text;
    json st;
    if (readFile(h_.stateFile(), text) && !(st = json::parse(text, nullptr, false)).is_object()) {
      ++tally.unreadableStates;
      ADD_FAILURE() << "after kill " << tally.kills << " state.json reads: " << text;
    }
    countNewAdapters(st);
  }

  // Where the kill found the adapters that appeared: how often it fell between the record and
  // the change, the moment the record exists for.
  void countNewAdapters(const json& st) {
    if (!st.is_object() || !st.contains("prev") || !st["prev"].is_array()) return;
    for (const Plugged& p : plugged_) {
      bool recorded = false;
      for (const json& e : st["prev"]) recorded |= e.value("idx", std::int64_t{-1}) == p.idx;
      if (!recorded) continue;
      if (h_.sim().nameServer(p.idx) == p.held) {
        ++tally.newOnRecordUnchanged;
      } else {
        ++tally.newChanged;
      }
    }
  }

  // An adapter that appears at this moment, while the client may be connected: with its own
  // resolvers or automatic, on both views (on the simulated machine alone without a lab).
  void plugIn(bool handSet) {
    Plugged p;
    p.idx = 100 + static_cast<std::int64_t>(plugged_.size());
    p.held = handSet ? "10.9." + std::to_string(p.idx) + ".53" : "";
    p.name = "vxk" + std::to_string(plugged_.size());
    h_.sim().plugIn(p.idx, p.held, 40 + static_cast<int>(plugged_.size()));
    if (lab_.ok()) lab_.addAdapter(p.name, 40 + static_cast<int>(plugged_.size()));
    plugged_.push_back(p);
  }

  struct Plugged {
    std::int64_t idx = 0;
    std::string held;
    std::string name;
  };

  NetLab lab_;  // first: the client and its tools live in the lab's network
  ClientHarness h_;
  std::vector<Plugged> plugged_;
  unsigned seed_ = killSeed();
  std::mt19937 rng_;
  SimJson original_;
  int runMs_ = 0, stepMs_ = 0;
};

TEST(ClientKill, EveryKillIsRepairedByTheNextStart) {
  KillRun run;  // first: the responder must answer in the run's network
  DnsResponder up(kUp);
  ASSERT_TRUE(up.ok()) << "cannot bind UDP port 53 on " << kUp;
  int target = killCount();
  std::mt19937 which(target);
  while (run.tally.kills < target && !::testing::Test::HasFatalFailure()) {
    run.slowPowerShell();
    if (which() % 4 == 0) {
      run.killDuringStart();
    } else {
      run.killDuringChanges();
    }
  }
  run.finish();
  const Tally& t = run.tally;
  std::printf("kills: %d, restarts checked: %d\n", t.kills, t.restarts);
  std::printf("adapters left wrong: %d\n", t.adaptersWrong);
  std::printf("unreadable state files: %d\n", t.unreadableStates);
  std::printf("changes still recorded after repair: %d, scripts left: %d\n", t.recordedAfterRepair,
              t.scriptsLeft);
  std::printf("new adapters at a kill: %d on record and unchanged, %d changed\n",
              t.newOnRecordUnchanged, t.newChanged);
  EXPECT_EQ(t.kills, target);
  EXPECT_EQ(t.adaptersWrong, 0);
  EXPECT_EQ(t.unreadableStates, 0);
  EXPECT_EQ(t.recordedAfterRepair, 0);
  EXPECT_EQ(t.scriptsLeft, 0);
}

// A PowerShell run cut short by the client's death must not go on and change the machine later,
// after the next start has put it back: the run ends with the client and never reports.
TEST(ClientKill, PowerShellEndsWithTheClient) {
  DnsResponder up(kUp);
  ClientHarness h;
  h.sim().setFaults({{"sleepMs", 2000}});
  ASSERT_TRUE(h.startWithPage());
  std::thread connect([&] { h.local("connect", json{{"servers", {kUp}}}.dump()); });
  // The adapter query has reported; the change script is running now.
  bool queried = eventually([&] { return h.sim().runs().size() == 1; }, std::chrono::seconds(30));
  std::this_thread::sleep_for(milliseconds(500));
  h.client.kill();
  connect.join();
  ASSERT_TRUE(queried);
  EXPECT_TRUE(waitInstanceLockFree(std::chrono::seconds(30)));
  std::this_thread::sleep_for(milliseconds(3000));
  EXPECT_EQ(h.sim().runs().size(), 1u) << h.sim().runs().back()["script"];
  EXPECT_EQ(h.sim().nameServer(12), "");
}

// Slow PowerShell holds stateMu for the whole connect; the heartbeats the page sends meanwhile
// must keep the client alive through it and after it.
TEST(ClientWatchdog, SlowConnectWithHeartbeatsKeepsTheClient) {
  DnsResponder up(kUp);
  ClientHarness h;
  h.sim().setFaults({{"sleepMs", 5000}});
  ASSERT_TRUE(h.startWithPage());  // the harness beats every 4 s from here on, as the page does
  json reply = h.local("connect", json{{"servers", {kUp}}}.dump());
  // Past the watchdog's next checks, still beating.
  std::this_thread::sleep_for(std::chrono::seconds(7));
  EXPECT_EQ(reply, json({{"ok", true}}));
  EXPECT_TRUE(h.client.running());
  EXPECT_EQ(h.logText().find(" shutdown\n"), std::string::npos) << h.logText();
  EXPECT_EQ(h.sim().nameServer(7), kUp);
  EXPECT_EQ(h.local("state")["connected"], true);
}

// The change fails on the second of three adapters: the first is put back, the third was never
// touched and keeps its hand-set servers (here a value that reads as empty).
TEST(ClientRollback, FailureOnTheSecondOfThreeLeavesTheThirdAlone) {
  DnsResponder up(kUp);
  ClientHarness h;
  h.sim().setMachine({{"adapters",
                       {simAdapter(3, "Up", ""), simAdapter(4, "Up", "10.0.0.1"),
                        simAdapter(5, "Up", std::nullopt)}},
                      {"routes", SimJson::array()},
                      {"faults", {{"failInterfaces", {4}}}}});
  ASSERT_TRUE(h.startWithPage());
  json reply = h.local("connect", json{{"servers", {kUp}}}.dump());
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(h.sim().nameServer(3), "");
  EXPECT_EQ(h.sim().nameServer(4), "10.0.0.1");
  EXPECT_EQ(h.sim().nameServer(5), "<none>");
  for (const SimJson& r : h.sim().runs()) {
    EXPECT_EQ(r["script"].get<std::string>().find("-InterfaceIndex 5 -Reset"), std::string::npos)
        << r["script"];
  }
  EXPECT_EQ(h.local("state")["connected"], false);
  EXPECT_FALSE(h.stateJson().value("connected", true));
}

}  // namespace
}  // namespace vx::test
