#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "client/window/webview2_win.h"

// A top-level window of the client's own with a WebView2 control filling its client area. Only
// the window host uses it, on the thread that runs the message loop.
namespace vx {

struct WebViewOptions {
  bool debug = false;       // off: no context menu, no developer tools, no browser keys
  std::wstring dataFolder;  // the web view's profile: cookies, storage, cache
  bool autoFocus = true;    // the web view takes the keyboard focus when the window activates
  std::wstring title;
  int width = 0;  // client area
  int height = 0;
  int iconResource = 0;  // icon group of the executable, used as the window-class icon
  bool center = true;    // centred on the primary monitor's work area
};

enum class SizeHint { None, Min };

class WebViewHost {
 public:
  // Creates the window and the web view in it; waits, pumping messages, for the runtime's
  // asynchronous steps. Null when the runtime is missing or any step fails; nothing is left
  // behind then, and failure (when given) names the step and its error code as an HRESULT in
  // hex, e.g. "environment 80070002" or "window 80070578".
  static std::unique_ptr<WebViewHost> create(const WebViewOptions& options,
                                             std::string* failure = nullptr);
  ~WebViewHost();
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  HWND window() const;
  // None: the client area becomes width x height; the outer window grows to fit its frame and
  // keeps its position. Min: the smallest outer size the user can drag the window down to.
  void setSize(int width, int height, SizeHint hint);
  // Throws std::runtime_error when the web view refuses the address.
  void navigate(const std::string& url);
  // The message loop; returns once the window has been destroyed.
  void run();
  // Closes the web view and destroys the window; safe to call twice.
  void destroy();

  struct Impl;

 private:
  explicit WebViewHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Sets the window's large and small icons from the executable's icon group 1 and logs which
// were set. A null window is ignored.
void setIcons(HWND window);

// Starts creating a WebView2 environment with the runtime found on this machine: the loader
// beside the executable, else the installed runtime (webview_runtime_win.cpp). The handler is
// called later, on this thread, from its message loop. A failure HRESULT when neither is usable.
HRESULT startEnvironment(const std::wstring& dataFolder, wv2::EnvironmentCompletedHandler* handler);

// The installed runtime's path, used when no loader sits beside the executable.
HRESULT startEnvironmentFromRuntime(const std::wstring& dataFolder,
                                    wv2::EnvironmentCompletedHandler* handler);

}  // namespace vx
