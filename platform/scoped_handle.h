#pragma once

#include <utility>

namespace vx {

// Owns one system handle and closes it when it goes out of scope. Traits give the handle type
// (Handle), the value that holds nothing (none()), which values are open (valid()) and how to
// close one (close()). The per-target aliases are in scoped_handle_win.h and
// scoped_fd_posix.h.
template <class Traits>
class ScopedHandle {
 public:
  using Handle = typename Traits::Handle;

  explicit ScopedHandle(Handle h = Traits::none()) : h_(h) {}
  ~ScopedHandle() { reset(); }
  ScopedHandle(ScopedHandle&& other) noexcept : h_(other.release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  bool valid() const { return Traits::valid(h_); }
  Handle get() const { return h_; }
  // Closes what is held and gives the slot to a function that fills it in.
  Handle* put() {
    reset();
    return &h_;
  }
  // Closes what is held and takes h instead.
  void reset(Handle h = Traits::none()) {
    if (Traits::valid(h_)) Traits::close(h_);
    h_ = h;
  }
  // Lets go of the handle without closing it.
  Handle release() { return std::exchange(h_, Traits::none()); }

 private:
  Handle h_;
};

}  // namespace vx
