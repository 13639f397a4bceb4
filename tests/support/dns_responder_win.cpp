#include <windows.h>

#include "platform/scoped_handle_win.h"
#include "tests/support/dns_responder.h"

namespace vx::test {

std::string responderAddress(int) { return "127.0.0.1"; }

ResponderLock::ResponderLock() : handle_(CreateMutexW(nullptr, FALSE, L"Local\\vx-dns-responder")) {
  // An abandoned mutex (a crashed test) is owned all the same.
  if (handle_) WaitForSingleObject(handle_, INFINITE);
}

ResponderLock::~ResponderLock() {
  ScopedKernelHandle mutex(handle_);
  if (mutex.valid()) ReleaseMutex(mutex.get());
}

}  // namespace vx::test
