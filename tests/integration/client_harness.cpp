/*
 * Runs the real client in a temporary AppData, with a fake browser that logs its arguments, and
 * reaches the client over loopback HTTP. start waits for the fake browser call whose --app URL has
 * the port from this client's newest start line in log.txt, then reads the port and token from it.
 * loadPage swaps the token for the page secret and the vx cookie, and get, post and local send
 * that secret as X-VX. startWithPage adds a heartbeat thread, which stopHeartbeats or the
 * destructor ends.
 */
#include "tests/integration/client_harness.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "client/base/data_dir.h"
#include "platform/fs/fs.h"

namespace vx::test {

namespace {

// Splits at every tab and keeps empty fields, so "a\t\tb" gives "a", "", "b" and a line without
// tabs gives one field. On the last pass tab is npos, so substr takes the rest of the line.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

// The ports of the log's start lines ("... start v<version> port=<n> ..."), oldest first.
std::vector<int> startedPorts(const std::string& log) {
  std::vector<int> ports;
  // ++at moves past each match so the next find goes on to the next start line.
  for (std::size_t at = 0; (at = log.find(" start v", at)) != std::string::npos; ++at) {
    std::size_t end = log.find('\n', at);
    std::size_t p = log.find(" port=", at);
    // The port counts only if " port=" comes before that line's newline. For a final line with no
    // newline, end is npos, so any later match counts. A missing port gives p == npos, which is
    // never below end. The + 6 skips " port=".
    if (p < end) ports.push_back(std::atoi(log.c_str() + p + 6));
  }
  return ports;
}

}  // namespace

// These settings put the client's AppData and the fake browser's log under dir_, so logText,
// browserLog and browserCalls read only this harness's runs.
ClientHarness::ClientHarness(const std::string& api) {
  sim_ = std::make_unique<PsSim>();
  makeDirs(dir_.file("appdata"));
  env_.push_back(std::make_unique<ScopedEnv>("AppData", dir_.file("appdata")));
  env_.push_back(std::make_unique<ScopedEnv>("VX_FAKE_BROWSER_LOG", dir_.file("browser.log")));
  env_.push_back(std::make_unique<ScopedEnv>("VERDANOX_API", api));
  installFakeBrowsers(executable(joinPath(binaryDir(), "tools/standins/fake_browser")), dir_.path(),
                      env_);
  clientExe = executable(joinPath(binaryDir(), "client/Verdanox"));
}

// The page's heartbeat loop: POST /local/hb every 4 s to one client until stopped.
struct ClientHarness::Heartbeats {
  Heartbeats(int port, std::string secret) {
    // The thread starts in the body, when mu, cv and stop already hold their initial values.
    thread = std::thread([this, port, secret = std::move(secret)] {
      Headers h{{"Host", "127.0.0.1:" + std::to_string(port)}, {"X-VX", secret}};
      std::unique_lock lock(mu);
      // The predicate returns true once stop is set, which ends the loop. Otherwise the thread
      // beats every 4 s. The lock is released during the request, so the destructor can set stop
      // meanwhile, but its join still waits for that request to end.
      while (!cv.wait_for(lock, std::chrono::seconds(4), [this] { return stop; })) {
        lock.unlock();
        rawRequest(port, "POST", "/local/hb", h);
        lock.lock();
      }
    });
  }
  ~Heartbeats() {
    {
      std::lock_guard lock(mu);
      // stop is set under mu so the waiting thread cannot check it and then miss the notify.
      stop = true;
    }
    cv.notify_all();
    thread.join();
  }

  std::mutex mu;
  std::condition_variable cv;
  bool stop = false;
  std::thread thread;
};

// The client goes first: a heartbeat request still waiting on it then ends at once.
ClientHarness::~ClientHarness() {
  client.kill();
  heartbeats_.reset();
}

// Destroying Heartbeats stops and joins its thread. Calling this again, or before startWithPage,
// resets an empty pointer and does nothing.
void ClientHarness::stopHeartbeats() { heartbeats_.reset(); }

bool ClientHarness::startOnly(Child& child) { return child.start(clientExe); }

bool ClientHarness::start() {
  std::size_t before = browserCalls().size();
  // Indexes this run's start line: with two earlier starts, this client's port is ports[2].
  std::size_t startsBefore = startedPorts(logText()).size();
  appArgs.clear();  // a client that ends without opening its window must not pass as started
  cookie.clear();   // a new run draws a new one
  if (!startOnly(client)) {
    ADD_FAILURE() << "cannot start " << clientExe;
    return false;
  }
  bool launched = eventually(
      [&] {
        // Only this client's window counts: a client killed just before may have started a
        // browser whose call is recorded only now. This client's port is in its start line.
        std::vector<int> ports = startedPorts(logText());
        // No new start line yet: keep waiting while the client runs. If it exits, the wait ends
        // with appArgs empty, and the check after it fails.
        if (ports.size() <= startsBefore) return !client.running();
        std::string mine = "--app=http://127.0.0.1:" + std::to_string(ports[startsBefore]) + "/";
        auto calls = browserCalls();
        for (std::size_t i = before; i < calls.size(); ++i) {
          if (!calls[i].empty() && calls[i][0].starts_with(mine)) {
            appArgs = calls[i];
            return true;
          }
        }
        return !client.running();
      },
      std::chrono::seconds(60));
  if (!launched || appArgs.empty()) {
    ADD_FAILURE() << "launched " << launched << " browser log: " << browserLog();
    return false;
  }
  address = appArgs[0].substr(6);
  const std::string prefix = "http://127.0.0.1:";
  if (!address.starts_with(prefix)) return false;
  std::size_t slash = address.find('/', prefix.size());
  port = std::stoi(address.substr(prefix.size(), slash - prefix.size()));
  std::size_t k = address.find("/?k=");
  token = k == std::string::npos ? "" : address.substr(k + 4);
  return port > 0 && !token.empty();
}

bool ClientHarness::loadPage() {
  // The first load after start uses the token, because start cleared the cookie.
  Reply page = cookie.empty() ? get("/?k=" + token, {}, false)
                              : get("/", {{"Cookie", "vx=" + cookie}}, false);
  const std::string open = "SECRET=\"";
  std::size_t at = page.body.find(open);
  if (page.status != 200 || at == std::string::npos) return false;
  // Takes the 32 characters after the opening quote as the secret.
  secret = page.body.substr(at + open.size(), 32);
  std::string set = page.header("Set-Cookie");
  // Keeps the text up to the first ';'; with no ';' it keeps the rest. A Set-Cookie header that
  // does not start with "vx=" leaves the earlier cookie in place.
  if (set.starts_with("vx=")) cookie = set.substr(3, set.find(';') - 3);
  return true;
}

bool ClientHarness::startWithPage() {
  if (!start()) {
    std::optional<int> code = client.wait(std::chrono::milliseconds(0));
    ADD_FAILURE() << "the client did not start its browser window; exit code "
                  << (code ? std::to_string(*code) : "none (still running)");
    return false;
  }
  if (!loadPage()) {
    ADD_FAILURE() << "the page did not load with the launch token";
    return false;
  }
  // The first beat is sent here and checked. The thread's own beats follow every 4 s.
  if (local("hb") != nlohmann::json{{"ok", true}}) return false;
  heartbeats_ = std::make_unique<Heartbeats>(port, secret);
  return true;
}

Reply ClientHarness::get(const std::string& target, Headers extra, bool withSecret) {
  Headers h{{"Host", host()}};
  if (withSecret) h.emplace_back("X-VX", secret);
  h.insert(h.end(), extra.begin(), extra.end());
  return rawRequest(port, "GET", target, h);
}

Reply ClientHarness::post(const std::string& target, const std::string& body, Headers extra) {
  Headers h{{"Host", host()}, {"X-VX", secret}, {"Content-Type", "application/json"}};
  h.insert(h.end(), extra.begin(), extra.end());
  return rawRequest(port, "POST", target, h, body);
}

nlohmann::json ClientHarness::local(const std::string& name, const std::string& body) {
  Reply r = post("/local/" + name, body);
  // Parsing with exceptions off means a reply body that is not JSON never throws here.
  return nlohmann::json::parse(r.body, nullptr, false);
}

std::string ClientHarness::appData() const { return dir_.file("appdata"); }

std::string ClientHarness::dataDir() const { return joinPath(appData(), "Verdanox"); }

std::string ClientHarness::stateFile() const { return joinPath(dataDir(), "state.json"); }

nlohmann::json ClientHarness::stateJson() const {
  return nlohmann::json::parse(slurp(stateFile()), nullptr, false);
}

std::string ClientHarness::logText() const { return slurp(joinPath(dataDir(), "log.txt")); }

std::string ClientHarness::browserLog() const { return slurp(dir_.file("browser.log")); }

std::vector<std::vector<std::string>> ClientHarness::browserCalls() const {
  std::string text;
  std::vector<std::vector<std::string>> out;
  if (!readFile(dir_.file("browser.log"), text)) return out;
  std::size_t start = 0;
  // Only whole lines ending in '\n' are split into calls.
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) break;  // a line still being written
    out.push_back(splitTabs(text.substr(start, nl - start)));
    start = nl + 1;
  }
  return out;
}

std::string answeringLoopback() { return responderAddress(9); }

}  // namespace vx::test
