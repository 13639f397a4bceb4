#pragma once

#include <windows.h>
#include <winsock2.h>

#include "platform/scoped_handle.h"

// The scoped handles of the Win32 objects this program opens.
namespace vx {

// A kernel object's HANDLE (file, pipe, process, thread, mutex). The API returns either null or
// INVALID_HANDLE_VALUE for none, by function; both count as nothing held.
struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle none() { return nullptr; }
  static bool valid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void close(Handle h) { CloseHandle(h); }
};
using ScopedKernelHandle = ScopedHandle<KernelHandleTraits>;

// An open registry key.
struct RegistryKeyTraits {
  using Handle = HKEY;
  static Handle none() { return nullptr; }
  static bool valid(Handle h) { return h != nullptr; }
  static void close(Handle h) { RegCloseKey(h); }
};
using ScopedRegistryKey = ScopedHandle<RegistryKeyTraits>;

// A search handle of FindFirstFileExW.
struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle none() { return INVALID_HANDLE_VALUE; }
  static bool valid(Handle h) { return h != INVALID_HANDLE_VALUE; }
  static void close(Handle h) { FindClose(h); }
};
using ScopedFindHandle = ScopedHandle<FindHandleTraits>;

// A Winsock socket.
struct SocketTraits {
  using Handle = SOCKET;
  static Handle none() { return INVALID_SOCKET; }
  static bool valid(Handle s) { return s != INVALID_SOCKET; }
  static void close(Handle s) { closesocket(s); }
};
using ScopedSocket = ScopedHandle<SocketTraits>;

}  // namespace vx
