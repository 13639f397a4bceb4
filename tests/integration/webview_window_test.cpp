// The client's own window around a stand-in WebView2 runtime (tools/standins/webview_standin.cpp),
// placed as WebView2Loader.dll beside a copy of the client. Windows only; the window needs a
// display (Xvfb under Wine, see scripts/test.sh).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "client/base/data_dir.h"
#include "platform/fs/fs.h"
#include "tests/integration/client_harness.h"

namespace vx::test {
namespace {

using nlohmann::json;

const std::string kUp = answeringLoopback();
constexpr char kOriginal7[] = "192.168.1.1,8.8.4.4";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

RECT windowRect(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

// Writes the screen area of r as a 24-bit BMP, for a person to look at.
void screenshot(const RECT& r, const std::string& path) {
  int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  SelectObject(mem, old);
  BITMAPINFOHEADER bi{};
  bi.biSize = sizeof(bi);
  bi.biWidth = w;
  bi.biHeight = h;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  int stride = (w * 3 + 3) & ~3;
  std::string pixels(static_cast<std::size_t>(stride) * h, '\0');
  GetDIBits(mem, bmp, 0, h, pixels.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof(fh) + sizeof(bi);
  fh.bfSize = fh.bfOffBits + static_cast<DWORD>(pixels.size());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&fh), sizeof(fh));
  out.write(reinterpret_cast<const char*>(&bi), sizeof(bi));
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
}

class WebViewWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "no display: run under Xvfb (scripts/test.sh starts one)";
  }

  // A copy of the client with the stand-in runtime beside it, which behaves as mode says.
  void install(const std::string& mode) { install(mode, h); }
  void install(const std::string& mode, ClientHarness& target) {
    std::string folder = dir_.file("app");
    makeDirs(folder);
    target.clientExe = joinPath(folder, "Verdanox.exe");
    ASSERT_TRUE(
        copyExecutable(executable(joinPath(binaryDir(), "client/Verdanox")), target.clientExe));
    ASSERT_TRUE(copyExecutable(joinPath(binaryDir(), "tools/standins/webview/WebView2Loader.dll"),
                               joinPath(folder, "WebView2Loader.dll")));
    env_.clear();
    env_.push_back(std::make_unique<ScopedEnv>("VX_STANDIN_MODE", mode));
    env_.push_back(std::make_unique<ScopedEnv>("VX_STANDIN_LOG", standinLogPath()));
  }

  std::string standinLogPath() const { return dir_.file("standin.log"); }
  std::string standinLog() const { return slurp(standinLogPath()); }

  // Starts the client and waits for its window to show the page; the launch address is taken
  // from the stand-in's navigation, and the page is loaded with it as the web view would.
  HWND startInWindow() {
    if (!h.startOnly(h.client)) return nullptr;
    HWND w = nullptr;
    bool shown = eventually(
        [&] {
          w = FindWindowW(L"VerdanoxWindow", L"verdanox");
          return (w && IsWindowVisible(w) && contains(standinLog(), "navigate=")) ||
                 !h.client.running();
        },
        std::chrono::seconds(60));
    if (!shown || !w) return nullptr;
    for (const std::string& line : lines(standinLog()))
      if (line.starts_with("navigate=")) h.address = line.substr(9);
    std::size_t colon = h.address.find(':', 7), k = h.address.find("/?k=");
    if (colon == std::string::npos || k == std::string::npos) return nullptr;
    h.port = std::stoi(h.address.substr(colon + 1, k - colon - 1));
    h.token = h.address.substr(k + 4);
    return w;
  }

  // The last bounds the stand-in was given.
  std::string lastBounds() const {
    std::string last;
    for (const std::string& line : lines(standinLog()))
      if (line.starts_with("bounds=")) last = line;
    return last;
  }

  ClientHarness h;
  TempDir dir_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

TEST_F(WebViewWindow, OpensCentredWithItsSizeIconsAndSettingsThenClosesInOrder) {
  install("ok");
  HWND w = startInWindow();
  ASSERT_TRUE(w) << h.logText() << standinLog();

  // The page itself: the address the web view was sent to is the launch address.
  EXPECT_EQ(h.address, "http://127.0.0.1:" + std::to_string(h.port) + "/?k=" + h.token);
  ASSERT_TRUE(h.loadPage());
  EXPECT_TRUE(h.browserCalls().empty());

  wchar_t title[32] = L"";
  GetWindowTextW(w, title, 32);
  EXPECT_EQ(std::wstring(title), L"verdanox");
  LONG style = GetWindowLongW(w, GWL_STYLE);
  for (LONG bit : {WS_CAPTION, WS_THICKFRAME, WS_MAXIMIZEBOX, WS_SYSMENU})
    EXPECT_EQ(style & bit, bit) << std::hex << bit;
  EXPECT_FALSE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);

  RECT client{};
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 500);
  EXPECT_EQ(client.bottom, 900);
  RECT outer = windowRect(w);
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTOPRIMARY), &mi));
  EXPECT_LE(std::abs((outer.left + outer.right) - (mi.rcWork.left + mi.rcWork.right)), 1);
  EXPECT_LE(std::abs((outer.top + outer.bottom) - (mi.rcWork.top + mi.rcWork.bottom)), 1);
  EXPECT_EQ(lastBounds(), "bounds=0,0,500,900");
  screenshot(outer, joinPath(binaryDir(), "tests/integration/webview_window.bmp"));

  std::string log = h.logText();
  EXPECT_TRUE(contains(log, "icons set big=true small=true")) << log;
  EXPECT_FALSE(contains(log, "webview2 unavailable"));
  std::string rec = standinLog();
  // The stand-in looks at its parent window from inside the client: the class icon is there
  // before the web view is made, and both window icons by the time the page is navigated to.
  for (const char* expected :
       {"devtools=0", "contextmenus=0", "accelerators=0", "visible=1",
        "controller parent=verdanox class-icon=1", "window-icons big=1 small=1\nnavigate="})
    EXPECT_TRUE(contains(rec, expected)) << expected << "\n" << rec;
  EXPECT_TRUE(contains(rec, "folder=" + h.dataDir() + "\\webview\n")) << rec;

  // Dragged smaller than the minimum, the window stops at 380 x 640, and the web view follows.
  SetWindowPos(w, nullptr, 0, 0, 200, 300, SWP_NOMOVE | SWP_NOZORDER);
  outer = windowRect(w);
  EXPECT_EQ(outer.right - outer.left, 380);
  EXPECT_EQ(outer.bottom - outer.top, 640);
  GetClientRect(w, &client);
  EXPECT_EQ(lastBounds(),
            "bounds=0,0," + std::to_string(client.right) + "," + std::to_string(client.bottom));
  SetWindowPos(w, nullptr, 0, 0, 700, 800, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(w, &client);
  EXPECT_GT(client.right, 600);
  EXPECT_EQ(lastBounds(),
            "bounds=0,0," + std::to_string(client.right) + "," + std::to_string(client.bottom));

  // Activated, the window hands the keyboard focus to the web view.
  std::size_t focusBefore = lines(standinLog()).size();
  SendMessageW(w, WM_ACTIVATE, WA_ACTIVE, 0);
  auto after = lines(standinLog());
  EXPECT_NE(std::find(after.begin() + focusBefore, after.end(), "focus=0"), after.end());

  PostMessageW(w, WM_CLOSE, 0, 0);
  std::optional<int> code = h.client.wait(std::chrono::seconds(30));
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(contains(h.logText(), " shutdown\n"));
  EXPECT_TRUE(contains(standinLog(), "close\n"));
  EXPECT_TRUE(h.browserCalls().empty());
}

// Closing the window while a connect is still applying the resolvers: the shutdown waits for
// the connect and then puts the adapters back.
TEST_F(WebViewWindow, ClosingDuringAConnectEndsInOrderAndRestoresTheAdapters) {
  DnsResponder up(kUp);
  ASSERT_TRUE(up.ok());
  install("ok");
  HWND w = startInWindow();
  ASSERT_TRUE(w) << h.logText() << standinLog();
  ASSERT_TRUE(h.loadPage());
  h.sim().setFaults(json{{"sleepMs", 1500}});
  std::thread connect([&] { h.local("connect", json{{"servers", {kUp}}}.dump()); });
  // The window is closed whatever happens, so that the connect thread always comes back.
  bool running = eventually([&] { return h.sim().runs().size() >= 1; }, std::chrono::seconds(20));
  PostMessageW(w, WM_CLOSE, 0, 0);
  std::optional<int> code = h.client.wait(std::chrono::seconds(60));
  if (!code) h.client.kill();
  connect.join();
  ASSERT_TRUE(running) << "the connect never reached PowerShell\n" << h.logText();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  std::string log = h.logText();
  EXPECT_TRUE(contains(log, "connected (1 servers)")) << log;
  EXPECT_TRUE(contains(log, " shutdown\n")) << log;
  EXPECT_EQ(h.sim().nameServer(12), "");
  EXPECT_EQ(h.sim().nameServer(7), kOriginal7);
  json st = h.stateJson();
  EXPECT_FALSE(st.value("connected", true));
}

// A minimised or covered web view may be throttled until its heartbeats come a minute apart:
// while the window is open, silence from the page does not end the client; closing it does.
TEST_F(WebViewWindow, OpenWindowKeepsASilentPageConnectedUntilItCloses) {
  DnsResponder up(kUp);
  ASSERT_TRUE(up.ok());
  install("ok");
  HWND w = startInWindow();
  ASSERT_TRUE(w) << h.logText() << standinLog();
  ASSERT_TRUE(h.loadPage());
  ASSERT_EQ(h.local("hb"), json({{"ok", true}}));
  ASSERT_EQ(h.local("connect", json{{"servers", {kUp}}}.dump()), json({{"ok", true}}));
  // Past the 12 s a silent page is allowed, in real time, with nothing sent.
  std::optional<int> early = h.client.wait(std::chrono::seconds(20));
  if (early) {
    ADD_FAILURE() << "the client ended with its window open: " << *early << "\n" << h.logText();
    return;
  }
  EXPECT_EQ(h.sim().nameServer(12), kUp);
  EXPECT_EQ(h.sim().nameServer(7), kUp);
  PostMessageW(w, WM_CLOSE, 0, 0);
  std::optional<int> code = h.client.wait(std::chrono::seconds(30));
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(contains(h.logText(), " shutdown\n"));
  EXPECT_EQ(h.sim().nameServer(12), "");
  EXPECT_EQ(h.sim().nameServer(7), kOriginal7);
  EXPECT_FALSE(h.stateJson().value("connected", true));
}

// Runtimes that fail: each ends in the app-mode browser, with the line that says why (the step
// and the code the runtime gave), and no window of the client's own is left.
TEST_F(WebViewWindow, FailingRuntimeFallsBackToTheBrowserWindow) {
  struct Case {
    const char* mode;
    const char* logLine;
    const char* standinLast;  // what the stand-in was asked last
    bool iconsSet;            // the window existed long enough to get its icons
  };
  for (const Case& c :
       {Case{"environment-fails", "webview2 unavailable: environment 80070002\n", "folder=", false},
        Case{"controller-fails", "webview2 unavailable: controller 80004005\n",
             "controller parent=verdanox", false},
        Case{"navigate-throws", "webview panic: stand-in navigate threw", "close", true}}) {
    SCOPED_TRACE(c.mode);
    ClientHarness fresh;
    install(c.mode, fresh);
    std::remove(standinLogPath().c_str());
    ASSERT_TRUE(fresh.start()) << fresh.logText();
    std::string log = fresh.logText();
    EXPECT_TRUE(contains(log, c.logLine)) << log;
    EXPECT_EQ(contains(log, "icons set big=true small=true"), c.iconsSet) << log;
    auto rec = lines(standinLog());
    ASSERT_FALSE(rec.empty()) << "the stand-in was not used";
    EXPECT_TRUE(rec.back().starts_with(c.standinLast)) << standinLog();
    EXPECT_FALSE(FindWindowW(L"VerdanoxWindow", nullptr));
    EXPECT_EQ(fresh.appArgs.size(), 7u);
    fresh.client.kill();
  }
}

}  // namespace
}  // namespace vx::test
