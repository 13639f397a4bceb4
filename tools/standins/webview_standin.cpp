// A stand-in WebView2 runtime for the window tests, built as WebView2Loader.dll and placed
// beside a copy of the client. It implements the few interfaces the client calls, through the
// client's own declarations, and writes what it is asked to do to the file named by
// VX_STANDIN_LOG, one line per call. The "web view" is a static child window that shows the
// address it was sent to.
//
// VX_STANDIN_MODE picks a behaviour: "ok" (default); "environment-fails" and
// "controller-fails" report a failure to the completion handler later, from the message loop,
// as the runtime does; "navigate-throws" throws a C++ exception out of Navigate.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>

#include "client/window/webview2_win.h"

namespace {

using namespace vx::wv2;

std::string mode() {
  const char* m = std::getenv("VX_STANDIN_MODE");
  return m && *m ? m : "ok";
}

std::string utf8(const wchar_t* w) {
  if (!w) return "<null>";
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

void record(const std::string& line) {
  const char* path = std::getenv("VX_STANDIN_LOG");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

// Work for later: run from a thread timer, that is from the caller's message loop.
std::deque<std::function<void()>>& pending() {
  static std::deque<std::function<void()>> q;
  return q;
}

void CALLBACK runPending(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  while (!pending().empty()) {
    auto work = std::move(pending().front());
    pending().pop_front();
    work();
  }
}

void later(std::function<void()> work) {
  pending().push_back(std::move(work));
  SetTimer(nullptr, 0, 30, runPending);
}

// IUnknown for objects that live as long as the process; the test runs one of each.
template <class Iface>
struct Object : Iface {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || answers(iid)) {
      *out = this;
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  virtual bool answers(REFIID) { return false; }
};

// A slot the client never calls; the static_assert only lets the use end in a semicolon.
#define VX_UNUSED(n)                                                 \
  HRESULT STDMETHODCALLTYPE slot##n() override { return E_NOTIMPL; } \
  static_assert(true)

std::string onOff(BOOL b) { return b ? "1" : "0"; }

struct StandinSettings final : Object<Settings3> {
  bool answers(REFIID iid) override {
    return IsEqualIID(iid, kIidSettings) || IsEqualIID(iid, kIidSettings3);
  }
  VX_UNUSED(3);
  VX_UNUSED(4);
  VX_UNUSED(5);
  VX_UNUSED(6);
  VX_UNUSED(7);
  VX_UNUSED(8);
  VX_UNUSED(9);
  VX_UNUSED(10);
  VX_UNUSED(11);
  VX_UNUSED(13);
  VX_UNUSED(15);
  VX_UNUSED(16);
  VX_UNUSED(17);
  VX_UNUSED(18);
  VX_UNUSED(19);
  VX_UNUSED(20);
  VX_UNUSED(21);
  VX_UNUSED(22);
  VX_UNUSED(23);
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL b) override {
    record("devtools=" + onOff(b));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL b) override {
    record("contextmenus=" + onOff(b));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL b) override {
    record("accelerators=" + onOff(b));
    return S_OK;
  }
};

struct StandinWebView final : Object<WebView> {
  StandinSettings settings;
  HWND view = nullptr;
  bool answers(REFIID iid) override { return IsEqualIID(iid, kIidWebView); }
  VX_UNUSED(4);
  HRESULT STDMETHODCALLTYPE get_Settings(Settings** out) override {
    *out = &settings;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    HWND top = GetParent(view);
    record("window-icons big=" + onOff(SendMessageW(top, WM_GETICON, ICON_BIG, 0) != 0) +
           " small=" + onOff(SendMessageW(top, WM_GETICON, ICON_SMALL, 0) != 0));
    record("navigate=" + utf8(uri));
    if (mode() == "navigate-throws") throw std::runtime_error("stand-in navigate threw");
    std::wstring text = L"stand-in web view\n";
    SetWindowTextW(view, (text + uri).c_str());
    return S_OK;
  }
};

struct StandinController final : Object<Controller> {
  StandinWebView webView;
  HWND view = nullptr;
  bool answers(REFIID iid) override { return IsEqualIID(iid, kIidController); }
  VX_UNUSED(3);
  VX_UNUSED(5);
  VX_UNUSED(7);
  VX_UNUSED(8);
  VX_UNUSED(9);
  VX_UNUSED(10);
  VX_UNUSED(11);
  VX_UNUSED(13);
  VX_UNUSED(14);
  VX_UNUSED(15);
  VX_UNUSED(16);
  VX_UNUSED(17);
  VX_UNUSED(18);
  VX_UNUSED(19);
  VX_UNUSED(20);
  VX_UNUSED(21);
  VX_UNUSED(22);
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL b) override {
    record("visible=" + onOff(b));
    ShowWindow(view, b ? SW_SHOW : SW_HIDE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    char buf[96];
    std::snprintf(buf, sizeof(buf), "bounds=%ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom);
    record(buf);
    MoveWindow(view, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) override {
    record("focus=" + std::to_string(static_cast<int>(reason)));
    SetFocus(view);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    record("close");
    DestroyWindow(view);
    view = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(WebView** out) override {
    *out = &webView;
    return S_OK;
  }
};

struct StandinEnvironment final : Object<Environment> {
  StandinController controller;
  bool answers(REFIID iid) override { return IsEqualIID(iid, kIidEnvironment); }
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND parent, ControllerCompletedHandler* handler) override {
    wchar_t title[64] = L"";
    GetWindowTextW(parent, title, 64);
    record("controller parent=" + utf8(title) +
           " class-icon=" + onOff(GetClassLongPtrW(parent, GCLP_HICON) != 0));
    later([this, parent, handler] {
      if (mode() == "controller-fails") {
        handler->Invoke(E_FAIL, nullptr);
        return;
      }
      HWND view =
          CreateWindowExW(0, L"STATIC", L"stand-in web view", WS_CHILD | SS_CENTER | SS_SUNKEN, 0,
                          0, 10, 10, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
      controller.view = view;
      controller.webView.view = view;
      handler->Invoke(S_OK, &controller);
    });
    return S_OK;
  }
};

StandinEnvironment environment;

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browserFolder, PCWSTR userDataFolder,
                                             IUnknown* options,
                                             EnvironmentCompletedHandler* handler) {
  record("environment browser=" + utf8(browserFolder) + " options=" + (options ? "set" : "none"));
  record("folder=" + utf8(userDataFolder));
  later([handler] {
    if (mode() == "environment-fails") {
      handler->Invoke(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr);
      return;
    }
    handler->Invoke(S_OK, &environment);
  });
  return S_OK;
}
