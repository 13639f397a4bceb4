#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "client/base/data_dir.h"
#include "tests/integration/child.h"
#include "tests/support/dns_responder.h"
#include "tests/support/ps_sim_fixture.h"
#include "tests/support/raw_http.h"
#include "tests/support/test_support.h"

namespace vx::test {

// The real client executable, run the way a user's machine would run it: a temporary AppData,
// ps-sim as PowerShell, and a fake app-mode browser that records its arguments, so the test
// learns the launch address as a browser would. VERDANOX_API points at a loopback address.
class ClientHarness {
 public:
  explicit ClientHarness(const std::string& api = "http://127.0.0.1:9");
  ~ClientHarness();

  // Starts the client and waits for the app-mode browser to be started with the launch address.
  // False when the client did not get that far.
  bool start();
  // Starts another client process without waiting for anything.
  bool startOnly(Child& child);

  // Loads the page as the browser does: with the launch token the first time, then with the
  // cookie that load set (the token opens the page only until the page first reports). Keeps
  // the page's secret and the cookie's value.
  bool loadPage();
  // start + loadPage + a first heartbeat, after which heartbeats go on every 4 s as the page
  // sends them, so that the client's watchdog leaves it running however long a test takes.
  bool startWithPage();
  // Stops the page's heartbeats, as a closed page would.
  void stopHeartbeats();

  // A request with the right Host; with X-VX when withSecret.
  Reply get(const std::string& target, Headers extra = {}, bool withSecret = true);
  Reply post(const std::string& target, const std::string& body, Headers extra = {});
  // POST /local/<name> with the secret; the reply's JSON (null when it is not JSON).
  nlohmann::json local(const std::string& name, const std::string& body = "");

  std::string host() const { return "127.0.0.1:" + std::to_string(port); }
  // The AppData folder the client and its tools see; the data folder is "Verdanox" in it.
  std::string appData() const;
  std::string dataDir() const;
  std::string stateFile() const;
  nlohmann::json stateJson() const;
  std::string logText() const;
  // Every browser start so far, each as its argument list.
  std::vector<std::vector<std::string>> browserCalls() const;
  std::string browserLog() const;

  PsSim& sim() { return *sim_; }
  // The client executable that start runs: the build's, unless a test installed another copy.
  std::string clientExe;
  Child client;
  int port = 0;
  std::string token;
  std::string address;
  std::vector<std::string> appArgs;
  std::string secret;
  std::string cookie;  // the vx cookie's value, once the page has been loaded

 private:
  struct Heartbeats;

  TempDir dir_;
  std::unique_ptr<PsSim> sim_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::unique_ptr<Heartbeats> heartbeats_;
};

// Puts the fake browser where this target's client looks for an app-mode browser and for the
// default browser, through environment settings kept in env.
void installFakeBrowsers(const std::string& fake, const std::string& root,
                         std::vector<std::unique_ptr<ScopedEnv>>& env);

// Whether the fake browser also stands in for the default browser on this target, so that its
// starts can be checked (POSIX: $BROWSER; Windows keeps the system's handler, switched off).
bool defaultBrowserRecorded();

// The loopback address of the integration tests' DnsResponder (responderAddress(9)).
std::string answeringLoopback();

// Waits up to limit for the client's single-instance lock to be free: a client that was just
// killed may leave it held for a moment (POSIX: by a child forked just then, until it is gone).
bool waitInstanceLockFree(std::chrono::milliseconds limit);

}  // namespace vx::test
