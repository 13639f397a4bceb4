#include "client/window/webview_host_win.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "client/window/session_win.h"
#include "platform/utf16_win.h"

namespace vx {

namespace {

constexpr wchar_t kWindowClass[] = L"VerdanoxWindow";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;  // caption, thick frame, maximise box

// A completion handler that keeps what the runtime hands back: the result, and the object
// (one reference of ours) on success. The runtime calls it from this thread's message loop.
template <class Iface, class Result, const IID& kIid>
class Completion final : public Iface {
 public:
  bool done = false;
  HRESULT result = E_PENDING;
  Result* value = nullptr;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIid)) {
      *out = static_cast<Iface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) {
      if (value) value->Release();
      delete this;
    }
    return n;
  }
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT r, Result* v) override {
    if (done) return S_OK;
    result = r;
    if (SUCCEEDED(r) && v) {
      v->AddRef();
      value = v;
    }
    done = true;
    return S_OK;
  }

  // Takes the object out, with its reference; null when creation failed.
  Result* take() {
    Result* v = value;
    value = nullptr;
    return v;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

using EnvironmentCompletion = Completion<wv2::EnvironmentCompletedHandler, wv2::Environment,
                                         wv2::kIidEnvironmentCompletedHandler>;
using ControllerCompletion = Completion<wv2::ControllerCompletedHandler, wv2::Controller,
                                        wv2::kIidControllerCompletedHandler>;

// Runs the message loop until flag is set. A failure code when the loop ended first: a quit
// message (posted again for the loop that owns it) gives ERROR_CANCELLED.
HRESULT pumpUntil(const bool& flag) {
  MSG msg;
  while (!flag) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return HRESULT_FROM_WIN32(ERROR_CANCELLED);
    }
    if (got < 0) return HRESULT_FROM_WIN32(GetLastError());
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return S_OK;
}

HRESULT lastError() { return HRESULT_FROM_WIN32(GetLastError()); }

template <class T>
void release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

std::string hresultText(const char* what, HRESULT hr) {
  char buf[96];
  std::snprintf(buf, sizeof(buf), "%s failed with %08lx", what, static_cast<unsigned long>(hr));
  return buf;
}

std::string stepText(const char* step, HRESULT hr) {
  char buf[96];
  std::snprintf(buf, sizeof(buf), "%s %08lx", step, static_cast<unsigned long>(hr));
  return buf;
}

}  // namespace

struct WebViewHost::Impl {
  WebViewOptions options;
  HWND hwnd = nullptr;
  bool comInitialised = false;
  bool running = false;  // the message loop runs: destroying the window ends it
  SIZE minTrack{0, 0};
  wv2::Environment* environment = nullptr;
  wv2::Controller* controller = nullptr;
  wv2::WebView* webView = nullptr;
  std::string failure;  // the step that failed and its error code

  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  bool fail(const char* step, HRESULT hr) {
    failure = stepText(step, hr);
    return false;
  }
  bool createWindow();
  bool createWebView();
  void fitWebView();
  void setClientSize(int width, int height);
  void centre();
  void destroy();
};

LRESULT CALLBACK WebViewHost::Impl::windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  // The session's end is heard by every window of the client alike.
  LRESULT sessionResult = 0;
  if (handleSessionMessage(msg, wp, sessionResult)) return sessionResult;
  auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self) {
    switch (msg) {
      case WM_SIZE:
        self->fitWebView();
        break;
      case WM_MOVE:
        if (self->controller) self->controller->NotifyParentWindowPositionChanged();
        break;
      case WM_ACTIVATE:
        if (self->options.autoFocus && LOWORD(wp) != WA_INACTIVE && self->controller)
          self->controller->MoveFocus(wv2::kMoveFocusProgrammatic);
        break;
      case WM_GETMINMAXINFO:
        if (self->minTrack.cx > 0 || self->minTrack.cy > 0) {
          auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
          mmi->ptMinTrackSize = {self->minTrack.cx, self->minTrack.cy};
          return 0;
        }
        break;
      case WM_DESTROY:
        self->hwnd = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (self->running) PostQuitMessage(0);
        return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

bool WebViewHost::Impl::createWindow() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(options.iconResource));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(options.iconResource),
                                             IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), 0));
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return fail("window-class", lastError());
  RECT r{0, 0, options.width, options.height};
  AdjustWindowRectEx(&r, kWindowStyle, FALSE, 0);
  hwnd = CreateWindowExW(0, kWindowClass, options.title.c_str(), kWindowStyle, CW_USEDEFAULT,
                         CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                         instance, this);
  if (!hwnd) return fail("window", lastError());
  setClientSize(options.width, options.height);
  if (options.center) centre();
  return true;
}

// Resizes the outer window so that its client area is width x height, measuring the frame the
// window really has rather than trusting the metrics; the top-left corner stays.
void WebViewHost::Impl::setClientSize(int width, int height) {
  if (!hwnd) return;
  RECT outer, client;
  GetWindowRect(hwnd, &outer);
  GetClientRect(hwnd, &client);
  int frameX = (outer.right - outer.left) - client.right;
  int frameY = (outer.bottom - outer.top) - client.bottom;
  SetWindowPos(hwnd, nullptr, 0, 0, width + frameX, height + frameY,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Centres the window on the work area of its monitor, keeping the title bar on screen when the
// window is taller than the work area.
void WebViewHost::Impl::centre() {
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (!GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &mi)) return;
  RECT outer;
  GetWindowRect(hwnd, &outer);
  const RECT& work = mi.rcWork;
  int w = outer.right - outer.left, h = outer.bottom - outer.top;
  int x = work.left + ((work.right - work.left) - w) / 2;
  int y = work.top + ((work.bottom - work.top) - h) / 2;
  if (y < work.top) y = work.top;
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WebViewHost::Impl::fitWebView() {
  if (!controller || !hwnd) return;
  RECT client;
  GetClientRect(hwnd, &client);
  controller->put_Bounds(client);
}

// Every way out that returns false names the failed step and its code in failure. A runtime
// that reports success without handing over its object counts as E_POINTER.
bool WebViewHost::Impl::createWebView() {
  auto* envDone = new EnvironmentCompletion;
  HRESULT hr = startEnvironment(options.dataFolder, envDone);
  if (FAILED(hr)) {
    envDone->Release();
    return fail("environment-start", hr);
  }
  hr = pumpUntil(envDone->done);
  HRESULT result = envDone->result;
  environment = envDone->take();
  envDone->Release();
  if (FAILED(hr)) return fail("environment-wait", hr);
  if (!environment) return fail("environment", FAILED(result) ? result : E_POINTER);

  if (!createWindow()) return false;
  auto* ctlDone = new ControllerCompletion;
  hr = environment->CreateCoreWebView2Controller(hwnd, ctlDone);
  if (FAILED(hr)) {
    ctlDone->Release();
    return fail("controller-start", hr);
  }
  hr = pumpUntil(ctlDone->done);
  result = ctlDone->result;
  controller = ctlDone->take();
  ctlDone->Release();
  if (FAILED(hr)) return fail("controller-wait", hr);
  if (!controller) return fail("controller", FAILED(result) ? result : E_POINTER);

  hr = controller->get_CoreWebView2(&webView);
  if (FAILED(hr) || !webView) return fail("webview", FAILED(hr) ? hr : E_POINTER);
  wv2::Settings* settings = nullptr;
  hr = webView->get_Settings(&settings);
  if (FAILED(hr) || !settings) return fail("settings", FAILED(hr) ? hr : E_POINTER);
  if (!options.debug) {
    hr = settings->put_AreDevToolsEnabled(FALSE);
    if (SUCCEEDED(hr)) hr = settings->put_AreDefaultContextMenusEnabled(FALSE);
    // Without the third settings interface (an old runtime) the browser keys stay as they are.
    wv2::Settings3* settings3 = nullptr;
    if (SUCCEEDED(hr) &&
        SUCCEEDED(
            settings->QueryInterface(wv2::kIidSettings3, reinterpret_cast<void**>(&settings3))) &&
        settings3) {
      hr = settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
      settings3->Release();
    }
  }
  settings->Release();
  if (FAILED(hr)) return fail("settings", hr);

  controller->put_IsVisible(TRUE);
  fitWebView();
  ShowWindow(hwnd, SW_SHOWNORMAL);
  UpdateWindow(hwnd);
  return true;
}

void WebViewHost::Impl::destroy() {
  if (controller) controller->Close();
  release(webView);
  release(controller);
  release(environment);
  running = false;
  if (hwnd) DestroyWindow(hwnd);  // WM_DESTROY clears hwnd
  hwnd = nullptr;
  if (comInitialised) CoUninitialize();
  comInitialised = false;
}

WebViewHost::WebViewHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebViewHost::~WebViewHost() { destroy(); }

std::unique_ptr<WebViewHost> WebViewHost::create(const WebViewOptions& options,
                                                 std::string* failure) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  Impl* raw = impl.get();
  // From here the host owns everything created, so an exception from the runtime also cleans up.
  std::unique_ptr<WebViewHost> host(new WebViewHost(std::move(impl)));
  HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  raw->comInitialised = SUCCEEDED(co);
  if (!raw->createWebView()) {
    if (failure) *failure = raw->failure;
    return nullptr;
  }
  return host;
}

HWND WebViewHost::window() const { return impl_->hwnd; }

void WebViewHost::setSize(int width, int height, SizeHint hint) {
  if (hint == SizeHint::Min) {
    impl_->minTrack = {width, height};
    // Applies the new minimum to a window that is smaller already.
    if (impl_->hwnd) {
      RECT r;
      GetWindowRect(impl_->hwnd, &r);
      SetWindowPos(impl_->hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return;
  }
  impl_->setClientSize(width, height);
}

void WebViewHost::navigate(const std::string& url) {
  if (!impl_->webView) throw std::runtime_error("navigate without a web view");
  HRESULT hr = impl_->webView->Navigate(widen(url).c_str());
  if (FAILED(hr)) throw std::runtime_error(hresultText("navigate", hr));
}

void WebViewHost::run() {
  if (!impl_->hwnd) return;
  impl_->running = true;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  impl_->running = false;
}

void WebViewHost::destroy() {
  if (impl_) impl_->destroy();
}

HRESULT startEnvironment(const std::wstring& dataFolder,
                         wv2::EnvironmentCompletedHandler* handler) {
  wchar_t exe[MAX_PATH * 2];
  DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH * 2);
  if (n == 0 || n >= MAX_PATH * 2) return E_FAIL;
  std::wstring loader(exe, n);
  loader = loader.substr(0, loader.find_last_of(L"\\/") + 1) + L"WebView2Loader.dll";
  if (GetFileAttributesW(loader.c_str()) == INVALID_FILE_ATTRIBUTES)
    return startEnvironmentFromRuntime(dataFolder, handler);
  // Loaded by its full path, so that only the file beside the executable is ever used.
  HMODULE module = LoadLibraryExW(loader.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return HRESULT_FROM_WIN32(GetLastError());
  auto create = reinterpret_cast<wv2::CreateEnvironmentWithOptionsFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!create) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  return create(nullptr, dataFolder.c_str(), nullptr, handler);
}

}  // namespace vx
