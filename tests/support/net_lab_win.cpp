#include <windows.h>

#include <chrono>
#include <filesystem>

#include "platform/fs/fs.h"
#include "platform/net/ifaces.h"
#include "platform/scoped_handle_win.h"
#include "platform/secure_random.h"
#include "platform/utf16_win.h"
#include "tests/support/net_lab.h"
#include "tests/support/test_support.h"

// Under Wine the lab is the network namespace the Wine session runs in (the suite's own,
// loopback-only one): the interfaces and routes that Windows programs see there are the host's.
// The host's ip(8) changes them, started through Wine, which runs a Unix program handed to
// CreateProcess but gives back no handle to wait on; a status file of the script's own tells
// when it is done. On Windows itself there is no ip(8) and the lab is not set up.
namespace vx::test {

namespace {

using namespace std::chrono_literals;

constexpr char kHostShell[] = "Z:\\bin\\sh";
constexpr char kHostIp[] = "Z:\\usr\\sbin\\ip";

// Whether the network the Wine session sees is a loopback-only one: no interface but the lab's
// own (named vx...) has an address off loopback. The lab changes that network with the host's
// ip(8), so it must never be the host's own (the suite then runs outside `unshare -n`).
bool loopbackOnly() {
  std::optional<std::vector<NetInterface>> all = listNetInterfaces();
  if (!all) return false;
  for (const NetInterface& n : *all) {
    if (n.name.starts_with("vx")) continue;
    for (const std::string& a : n.addresses)
      if (!a.starts_with("127.") && a != "::1") return false;
  }
  return true;
}

}  // namespace

// The lab's folder, seen from Windows (Z:) and from the host.
struct NetLab::Home {
  std::string windowsDir;
  std::string hostDir;
  int scripts = 0;
};

bool NetLab::shell(Home& home, const std::string& script) {
  std::string status = "s" + std::to_string(++home.scripts);
  std::string hostStatus = home.hostDir + "/" + status;
  std::string line = "sh -c \"( " + script + " ) >/dev/null 2>&1; echo $? >" + hostStatus +
                     ".tmp; mv " + hostStatus + ".tmp " + hostStatus + "\"";
  std::wstring command = widen(line);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(widen(kHostShell).c_str(), command.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return false;
  ScopedKernelHandle process(pi.hProcess), thread(pi.hThread);
  std::string done = joinPath(home.windowsDir, status), text;
  return eventually([&] { return readFile(done, text); }, 30s) && text.rfind("0", 0) == 0;
}

std::int64_t NetLab::indexOf(const std::string& name) {
  std::int64_t index = 0;
  eventually(
      [&] {
        for (const NetInterface& n : listNetInterfaces().value_or(std::vector<NetInterface>{})) {
          if (n.name == name) index = n.index;
        }
        return index != 0;
      },
      10s);
  return index;
}

NetLab::NetLab() : home_(std::make_unique<Home>()) {
  if (!fileExists(kHostIp) || !fileExists(kHostShell)) {
    why_ = "no ip(8) of a host to add adapters with (not under Wine)";
    return;
  }
  if (!loopbackOnly()) {
    why_ =
        "the Wine session's network is not a loopback-only namespace: run the suite inside "
        "unshare -n";
    return;
  }
  std::uint64_t n = 0;
  secureRandom(&n, sizeof n);
  home_->hostDir = "/tmp/vx-netlab-" + std::to_string(n);
  home_->windowsDir = "Z:\\tmp\\vx-netlab-" + std::to_string(n);
  ok_ = makeDirs(home_->windowsDir);
  if (!ok_) why_ = "cannot make " + home_->windowsDir;
}

NetLab::~NetLab() {
  removeAll();
  if (!home_->windowsDir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(widen(home_->windowsDir)), ec);
  }
}

}  // namespace vx::test
