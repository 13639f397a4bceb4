#include "client/window/webview2_win.h"

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

namespace vx::wv2 {
namespace {

// The vtable slot a pointer to a virtual member function names. GCC (here and under mingw)
// keeps it as 1 + the slot's byte offset in the vtable, with a zero this-adjustment.
template <class M>
std::ptrdiff_t slotOf(M method) {
  struct Rep {
    std::ptrdiff_t ptr;
    std::ptrdiff_t adj;
  } rep;
  static_assert(sizeof(M) == sizeof(Rep));
  std::memcpy(&rep, &method, sizeof(rep));
  EXPECT_EQ(rep.ptr % static_cast<std::ptrdiff_t>(sizeof(void*)), 1) << "not a virtual method";
  EXPECT_EQ(rep.adj, 0);
  return (rep.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// Every method the window host calls, with the slot the runtime has it in (IUnknown's three
// methods are slots 0 to 2).
TEST(WebView2Abi, EveryCalledMethodSitsInItsRuntimeSlot) {
  struct Row {
    const char* name;
    std::ptrdiff_t declared;
    std::ptrdiff_t runtime;
  };
  const Row rows[] = {
      {"EnvironmentCompletedHandler::Invoke", slotOf(&EnvironmentCompletedHandler::Invoke), 3},
      {"ControllerCompletedHandler::Invoke", slotOf(&ControllerCompletedHandler::Invoke), 3},
      {"Environment::CreateCoreWebView2Controller",
       slotOf(&Environment::CreateCoreWebView2Controller), 3},
      {"Controller::put_IsVisible", slotOf(&Controller::put_IsVisible), 4},
      {"Controller::put_Bounds", slotOf(&Controller::put_Bounds), 6},
      {"Controller::MoveFocus", slotOf(&Controller::MoveFocus), 12},
      {"Controller::NotifyParentWindowPositionChanged",
       slotOf(&Controller::NotifyParentWindowPositionChanged), 23},
      {"Controller::Close", slotOf(&Controller::Close), 24},
      {"Controller::get_CoreWebView2", slotOf(&Controller::get_CoreWebView2), 25},
      {"WebView::get_Settings", slotOf(&WebView::get_Settings), 3},
      {"WebView::Navigate", slotOf(&WebView::Navigate), 5},
      {"Settings::put_AreDevToolsEnabled", slotOf(&Settings::put_AreDevToolsEnabled), 12},
      {"Settings::put_AreDefaultContextMenusEnabled",
       slotOf(&Settings::put_AreDefaultContextMenusEnabled), 14},
      {"Settings3::put_AreBrowserAcceleratorKeysEnabled",
       slotOf(&Settings3::put_AreBrowserAcceleratorKeysEnabled), 24},
      {"IUnknown::Release", slotOf(&IUnknown::Release), 2},
  };
  for (const Row& r : rows) EXPECT_EQ(r.declared, r.runtime) << r.name;
}

// The runtime passes RECT by value and the handlers' objects by plain pointer; a change of any
// parameter type would still compile against our own stand-in, so the types are pinned here.
TEST(WebView2Abi, ParameterTypesAreTheRuntimes) {
  static_assert(std::is_same_v<decltype(&Controller::put_Bounds),
                               HRESULT (STDMETHODCALLTYPE Controller::*)(RECT)>);
  static_assert(std::is_same_v<decltype(&Controller::put_IsVisible),
                               HRESULT (STDMETHODCALLTYPE Controller::*)(BOOL)>);
  static_assert(std::is_same_v<decltype(&WebView::Navigate),
                               HRESULT (STDMETHODCALLTYPE WebView::*)(LPCWSTR)>);
  static_assert(sizeof(MoveFocusReason) == sizeof(int));
  static_assert(sizeof(RECT) == 16);
  // Interfaces carry nothing but their vtable pointer.
  EXPECT_EQ(sizeof(Controller), sizeof(void*));
  EXPECT_EQ(sizeof(Settings3), sizeof(void*));
}

TEST(WebView2Abi, InterfaceIdsAreTheRuntimes) {
  struct Row {
    const char* name;
    const IID& declared;
    const wchar_t* runtime;
  };
  const Row rows[] = {
      {"EnvironmentCompletedHandler", kIidEnvironmentCompletedHandler,
       L"{4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}"},
      {"ControllerCompletedHandler", kIidControllerCompletedHandler,
       L"{6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}"},
      {"Environment", kIidEnvironment, L"{B96D755E-0319-4E92-A296-23436F46A1FC}"},
      {"Controller", kIidController, L"{4D00C0D1-9434-4EB6-8078-8697A560334F}"},
      {"WebView", kIidWebView, L"{76ECEACB-0462-4D94-AC83-423A6793775E}"},
      {"Settings", kIidSettings, L"{E562E4F0-D7FA-43AC-8D71-C05150499F00}"},
      {"Settings3", kIidSettings3, L"{FDB5AB74-AF33-4854-84F0-0A631DEB5EBA}"},
  };
  for (const Row& r : rows) {
    IID parsed{};
    ASSERT_EQ(IIDFromString(r.runtime, &parsed), S_OK) << r.name;
    EXPECT_TRUE(IsEqualIID(parsed, r.declared)) << r.name;
  }
}

}  // namespace
}  // namespace vx::wv2
