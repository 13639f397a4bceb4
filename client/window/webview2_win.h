#pragma once

// The few WebView2 COM interfaces the window host calls, declared here from their published
// identifiers and vtable layout: no header of the runtime is used. Each interface derives from
// IUnknown (slots 0-2); the methods follow in vtable order, and the slots this client never calls
// are held by placeholders, so that every declared method sits at its runtime slot. The slot
// numbers are checked by webview2_win_test.cpp. All methods are stdcall and return HRESULT.
//
// No virtual destructor and no data members: either would move the slots.

#include <windows.h>

#include <unknwn.h>

namespace vx::wv2 {

#define VX_WV2_SLOT(n) virtual HRESULT STDMETHODCALLTYPE slot##n() = 0

struct Environment;
struct Controller;
struct WebView;
struct Settings;

// Completion handler of the loader's CreateCoreWebView2EnvironmentWithOptions.
struct EnvironmentCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, Environment* env) = 0;  // 3
};

// Completion handler of Environment::CreateCoreWebView2Controller.
struct ControllerCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, Controller* controller) = 0;  // 3
};

struct Environment : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND parent, ControllerCompletedHandler* handler) = 0;  // 3
};

enum MoveFocusReason : int { kMoveFocusProgrammatic = 0 };

struct Controller : IUnknown {
  VX_WV2_SLOT(3);                                                     // get_IsVisible
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;  // 4
  VX_WV2_SLOT(5);                                                     // get_Bounds
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;      // 6
  VX_WV2_SLOT(7);
  VX_WV2_SLOT(8);
  VX_WV2_SLOT(9);
  VX_WV2_SLOT(10);
  VX_WV2_SLOT(11);
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) = 0;  // 12
  VX_WV2_SLOT(13);
  VX_WV2_SLOT(14);
  VX_WV2_SLOT(15);
  VX_WV2_SLOT(16);
  VX_WV2_SLOT(17);
  VX_WV2_SLOT(18);
  VX_WV2_SLOT(19);
  VX_WV2_SLOT(20);
  VX_WV2_SLOT(21);
  VX_WV2_SLOT(22);
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;  // 23
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;                              // 24
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(WebView** webView) = 0;  // 25
};

struct WebView : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Settings(Settings** settings) = 0;  // 3
  VX_WV2_SLOT(4);                                                           // get_Source
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;              // 5
};

struct Settings : IUnknown {
  VX_WV2_SLOT(3);
  VX_WV2_SLOT(4);
  VX_WV2_SLOT(5);
  VX_WV2_SLOT(6);
  VX_WV2_SLOT(7);
  VX_WV2_SLOT(8);
  VX_WV2_SLOT(9);
  VX_WV2_SLOT(10);  // put_IsStatusBarEnabled
  VX_WV2_SLOT(11);
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) = 0;  // 12
  VX_WV2_SLOT(13);
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;  // 14
};

// The third settings interface extends the first two; only its accelerator-key switch is used.
// It is reached through QueryInterface on Settings.
struct Settings3 : Settings {
  VX_WV2_SLOT(15);
  VX_WV2_SLOT(16);
  VX_WV2_SLOT(17);
  VX_WV2_SLOT(18);  // put_IsZoomControlEnabled
  VX_WV2_SLOT(19);
  VX_WV2_SLOT(20);
  VX_WV2_SLOT(21);  // second interface: get_UserAgent
  VX_WV2_SLOT(22);  // put_UserAgent
  VX_WV2_SLOT(23);  // get_AreBrowserAcceleratorKeysEnabled
  virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL enabled) = 0;  // 24
};

#undef VX_WV2_SLOT

inline constexpr IID kIidEnvironmentCompletedHandler = {
    0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
inline constexpr IID kIidControllerCompletedHandler = {
    0x6C4819F3, 0xC9B7, 0x4260, {0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C}};
inline constexpr IID kIidEnvironment = {
    0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};
inline constexpr IID kIidController = {
    0x4D00C0D1, 0x9434, 0x4EB6, {0x80, 0x78, 0x86, 0x97, 0xA5, 0x60, 0x33, 0x4F}};
inline constexpr IID kIidWebView = {
    0x76ECEACB, 0x0462, 0x4D94, {0xAC, 0x83, 0x42, 0x3A, 0x67, 0x93, 0x77, 0x5E}};
inline constexpr IID kIidSettings = {
    0xE562E4F0, 0xD7FA, 0x43AC, {0x8D, 0x71, 0xC0, 0x51, 0x50, 0x49, 0x9F, 0x00}};
inline constexpr IID kIidSettings3 = {
    0xFDB5AB74, 0xAF33, 0x4854, {0x84, 0xF0, 0x0A, 0x63, 0x1D, 0xEB, 0x5E, 0xBA}};

// The loader's export, and the runtime DLL's internal one (see webview_runtime_win.cpp).
using CreateEnvironmentWithOptionsFn =
    HRESULT(STDAPICALLTYPE*)(PCWSTR browserFolder, PCWSTR userDataFolder, IUnknown* options,
                             EnvironmentCompletedHandler* handler);

}  // namespace vx::wv2
