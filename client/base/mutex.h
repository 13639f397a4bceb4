#pragma once

#include <mutex>

// A mutex whose rules the compiler checks. Under Clang, data marked VX_GUARDED_BY(mu) may only be
// touched, and functions marked VX_REQUIRES(mu) only called, while mu is held; scripts/
// check-locks.sh runs that analysis (-Wthread-safety) over the tree. Other compilers see plain
// std::mutex code.
#if defined(__clang__)
#define VX_THREAD_ATTR(x) __attribute__((x))
#else
#define VX_THREAD_ATTR(x)
#endif

#define VX_CAPABILITY(x) VX_THREAD_ATTR(capability(x))
#define VX_SCOPED_CAPABILITY VX_THREAD_ATTR(scoped_lockable)
#define VX_GUARDED_BY(x) VX_THREAD_ATTR(guarded_by(x))
#define VX_REQUIRES(...) VX_THREAD_ATTR(requires_capability(__VA_ARGS__))
#define VX_EXCLUDES(...) VX_THREAD_ATTR(locks_excluded(__VA_ARGS__))
#define VX_ACQUIRE(...) VX_THREAD_ATTR(acquire_capability(__VA_ARGS__))
#define VX_RELEASE(...) VX_THREAD_ATTR(release_capability(__VA_ARGS__))
#define VX_TRY_ACQUIRE(...) VX_THREAD_ATTR(try_acquire_capability(__VA_ARGS__))
#define VX_ASSERT_CAPABILITY(x) VX_THREAD_ATTR(assert_capability(x))
#define VX_NO_THREAD_SAFETY_ANALYSIS VX_THREAD_ATTR(no_thread_safety_analysis)

namespace vx {

// std::mutex with the capability annotations.
class VX_CAPABILITY("mutex") Mutex {
 public:
  void lock() VX_ACQUIRE() { mu_.lock(); }
  void unlock() VX_RELEASE() { mu_.unlock(); }
  // True when the lock was free and is now held.
  bool tryLock() VX_TRY_ACQUIRE(true) { return mu_.try_lock(); }
  // Tells the checker that the caller holds the lock (a test fixture that holds it for the whole
  // test); checks nothing at run time.
  void assertHeld() const VX_ASSERT_CAPABILITY(this) {}

 private:
  std::mutex mu_;
};

// Holds a Mutex for its lifetime.
class VX_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mu) VX_ACQUIRE(mu) : mu_(mu) { mu_.lock(); }
  // Takes over a lock the caller already holds (after Mutex::tryLock).
  MutexLock(Mutex& mu, std::adopt_lock_t) VX_REQUIRES(mu) : mu_(mu) {}
  ~MutexLock() VX_RELEASE() { mu_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mu_;
};

}  // namespace vx
