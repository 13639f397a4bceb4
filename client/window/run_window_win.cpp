#include <windows.h>

#include <exception>
#include <memory>

#include "client/base/data_dir.h"
#include "client/base/log.h"
#include "client/context/context.h"
#include "client/window/webview_host_win.h"
#include "client/window/window.h"
#include "platform/utf16_win.h"

namespace vx {

namespace {

constexpr int kIconResource = 1;

// The fixed options of the client's window.
WebViewOptions windowOptions() {
  WebViewOptions o;
  o.debug = false;
  // The data folder with "\webview" appended as text, as the profile has always been kept.
  o.dataFolder = widen(dataDir() + "\\webview");
  o.autoFocus = true;
  o.title = L"verdanox";
  o.width = 500;
  o.height = 900;
  o.iconResource = kIconResource;
  o.center = true;
  return o;
}

bool showInWebView(ClientContext& ctx, const std::string& address) {
  std::string failure;
  std::unique_ptr<WebViewHost> view = WebViewHost::create(windowOptions(), &failure);
  if (!view) {
    // Which step failed and its code: a passing fault is then told apart from a missing runtime.
    logf("webview2 unavailable: %v", failure);
    return false;
  }
  // From here the host's destructor destroys the web view on every way out, and the window, not
  // the heartbeats, keeps the client: a minimised or covered web view is throttled.
  EmbeddedWindowOpen open(ctx);
  setIcons(view->window());
  view->setSize(500, 900, SizeHint::None);
  view->setSize(380, 640, SizeHint::Min);
  view->navigate(address);
  view->run();
  view->destroy();
  return true;
}

HICON loadIcon(HINSTANCE module, int size) {
  return static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, size, size, 0));
}

}  // namespace

void setIcons(HWND window) {
  if (!window) return;
  HINSTANCE module = GetModuleHandleW(nullptr);
  HICON big = loadIcon(module, 32);
  HICON smallIcon = loadIcon(module, 16);
  if (!big) big = loadIcon(module, 48);
  if (big) SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  if (smallIcon) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
  logf("icons set big=%v small=%v", big != nullptr, smallIcon != nullptr);
}

bool runWindow(ClientContext& ctx, const std::string& address) {
  // Nothing that goes wrong in the web view may end the client: it falls back to a browser.
  try {
    return showInWebView(ctx, address);
  } catch (const std::exception& e) {
    logf("webview panic: %v", e.what());
  } catch (...) {
    logf("webview panic: %v", "unknown exception");
  }
  return false;
}

}  // namespace vx
