#include "client/window/session_win.h"

#include <windows.h>

#include <atomic>
#include <utility>

#include "client/base/log.h"
#include "client/window/session.h"

namespace vx {

namespace {

constexpr wchar_t kClass[] = L"VerdanoxSession";
constexpr UINT kHoldMessage = WM_APP + 1;  // wParam: connected
constexpr wchar_t kReason[] = L"در حال برگرداندن DNS ویندوز به حالت قبل…";

// Set once by watchSessionEnd, before the window that calls it exists.
std::function<void()> endHandler;
std::atomic<HWND> sessionWindow{nullptr};

LRESULT CALLBACK sessionProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  if (handleSessionMessage(msg, wp, result)) return result;
  if (msg == kHoldMessage) {
    // Both calls may fail (an older system, a reason already held or none to destroy): ignored.
    if (wp)
      ShutdownBlockReasonCreate(hwnd, kReason);
    else
      ShutdownBlockReasonDestroy(hwnd);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

bool handleSessionMessage(UINT msg, WPARAM wp, LRESULT& result) {
  if (msg == WM_QUERYENDSESSION) {
    result = TRUE;
    return true;
  }
  if (msg != WM_ENDSESSION) return false;
  result = 0;
  if (wp && endHandler) {
    logf("session ending");
    endHandler();
  }
  return true;
}

void watchSessionEnd(std::function<void()> onEnd) {
  endHandler = std::move(onEnd);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = sessionProc;
  wc.hInstance = instance;
  wc.lpszClassName = kClass;
  RegisterClassExW(&wc);
  // Top-level and never shown: it needs no size, no style beyond the default, and no owner.
  HWND hwnd = CreateWindowExW(0, kClass, L"Verdanox", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                              instance, nullptr);
  if (!hwnd) logf("session window failed: %d", static_cast<int>(GetLastError()));
  sessionWindow = hwnd;
}

void holdSessionEndWhileConnected(bool connected) {
  HWND hwnd = sessionWindow.load();
  if (hwnd) PostMessageW(hwnd, kHoldMessage, connected ? 1 : 0, 0);
}

void runMessageLoop() {
  MSG msg;
  for (;;) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // Nothing of ours ends this loop: a stray WM_QUIT is passed over, and an error (which a
    // null window filter should never give) must not spin.
    if (got == -1) Sleep(100);
    if (got <= 0) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace vx
