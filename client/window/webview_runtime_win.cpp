// The installed WebView2 runtime, reached without its loader DLL.
//
// The loader (WebView2Loader.dll) is the documented way in, but it is not part of Windows: the
// client would have to ship it beside the executable. Without it, this file does what the
// loader does internally: the runtime's installer records its folder in the registry, and the
// runtime's own DLL exports the function that the loader's CreateCoreWebView2EnvironmentWithOptions
// forwards to. None of this is documented, so it can change with a runtime update; every
// failure here only sends the client to its browser window instead.
//
//   1. The string value "EBWebView" of
//      SOFTWARE\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}
//      (the runtime's product code), in the 32-bit registry view where the updater writes it;
//      the machine-wide install (HKLM) first, then the per-user one (HKCU).
//   2. <that folder>\EBWebView\x64\EmbeddedBrowserWebView.dll, loaded by its full path.
//   3. Its export CreateWebViewEnvironmentWithOptionsInternal(checkRuntime, runtimeType,
//      userDataFolder, options, handler), with the installed runtime (type 0) and no options.
#include <windows.h>

#include <string>

#include "client/window/webview_host_win.h"

namespace vx {

namespace {

constexpr wchar_t kClientStateKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

using InternalCreateFn = HRESULT(STDAPICALLTYPE*)(BOOL checkRuntime, int runtimeType,
                                                  PCWSTR userDataFolder, IUnknown* options,
                                                  wv2::EnvironmentCompletedHandler* handler);

std::wstring runtimeFolder() {
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    wchar_t buf[MAX_PATH * 2];
    DWORD size = sizeof(buf);
    if (RegGetValueW(root, kClientStateKey, L"EBWebView", RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY,
                     nullptr, buf, &size) == ERROR_SUCCESS &&
        buf[0] != 0)
      return buf;
  }
  return {};
}

}  // namespace

HRESULT startEnvironmentFromRuntime(const std::wstring& dataFolder,
                                    wv2::EnvironmentCompletedHandler* handler) {
  std::wstring folder = runtimeFolder();
  if (folder.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::wstring dll = folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
  // The runtime DLL stays loaded for the rest of the process, as the loader leaves it.
  HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return HRESULT_FROM_WIN32(GetLastError());
  auto create = reinterpret_cast<InternalCreateFn>(reinterpret_cast<void*>(
      GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal")));
  if (!create) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  return create(TRUE, 0, dataFolder.c_str(), nullptr, handler);
}

}  // namespace vx
