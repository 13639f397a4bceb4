#include "client/base/log.h"
#include "client/window/window.h"

namespace vx {

// No WebView2 outside Windows: the browser window always serves.
bool runWindow(ClientContext&, const std::string&) {
  logf("webview2 unavailable");
  return false;
}

}  // namespace vx
