#include <cstdio>
#include <string>

#include "platform/desktop/message_box.h"

namespace vx {
namespace {

// MessageBoxW's button sets (the low four bits of the style) and answers.
constexpr unsigned kOkCancel = 1, kAbortRetryIgnore = 2, kYesNoCancel = 3, kYesNo = 4,
                   kRetryCancel = 5, kCancelTryContinue = 6;
constexpr int kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdNo = 7;

}  // namespace

int messageBox(const std::string& text, const std::string& caption, unsigned style) {
  const bool showable = text.find('\0') == std::string::npos;
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), showable ? text.c_str() : "");
  std::fflush(stderr);
  // Nobody can answer, so the answer is the one that does nothing.
  switch (style & 0xF) {
    case kYesNo:
    case kYesNoCancel:
      return kIdNo;
    case kOkCancel:
    case kRetryCancel:
    case kCancelTryContinue:
      return kIdCancel;
    case kAbortRetryIgnore:
      return kIdAbort;
    default:
      return kIdOk;
  }
}

}  // namespace vx
