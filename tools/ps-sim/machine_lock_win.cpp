/*
 * Takes the machine lock by locking one byte of a lock file opened or created beside the machine
 * file; the handle kept in Held holds the lock.
 */
#include <windows.h>

#include "platform/scoped_handle_win.h"
#include "platform/utf16_win.h"
#include "tools/ps-sim/machine_lock.h"

namespace vx::sim {

struct MachineLock::Held {
  ScopedKernelHandle file;
};

MachineLock::MachineLock(const std::string& machinePath) : held_(std::make_unique<Held>()) {
  HANDLE h = CreateFileW(widen(machinePath + ".lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  held_->file.reset(h);
  OVERLAPPED at{};
  // Without LOCKFILE_FAIL_IMMEDIATELY this waits until the byte at offset zero, set by the zeroed
  // OVERLAPPED, is free.
  LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at);
}

// Closing the handle lets go of the lock.
MachineLock::~MachineLock() = default;

}  // namespace vx::sim
