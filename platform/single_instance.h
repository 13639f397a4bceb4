#pragma once

#include <string>

namespace vx {

// Takes the computer-wide lock called name and keeps it until the process ends (it is never
// released). True when this process may go on: it now holds the lock, or the lock could not be
// made at all. False when another process (or an earlier call) holds it.
// Windows: a named mutex (CreateMutexW, not owned, ERROR_ALREADY_EXISTS means taken).
// POSIX stand-in: a socket bound to the name in the abstract namespace, closed on exec so that
// child processes do not keep it.
bool takeInstanceLock(const std::string& name);

}  // namespace vx
