#pragma once

#include <windows.h>

// The session-end messages for any window of the client: the hidden session window and the
// embedded window answer them the same way.
namespace vx {

// Handles WM_QUERYENDSESSION (allowed at once) and WM_ENDSESSION (with wParam TRUE, whatever
// lParam says: the orderly shutdown given to watchSessionEnd, which does not return). True when
// msg was one of them, with result set to what the procedure returns.
bool handleSessionMessage(UINT msg, WPARAM wp, LRESULT& result);

}  // namespace vx
