#include "platform/process/end_request.h"

namespace vx {

// The session's end comes as WM_QUERYENDSESSION and WM_ENDSESSION to a top-level window.
void watchEndRequests(std::function<void()>) {}

}  // namespace vx
