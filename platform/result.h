#pragma once

#include <string>
#include <utility>

namespace vx {

// A value or the text of the failure that kept it from being made. An empty error means
// success; every failure carries a non-empty message.
template <class T>
struct Result {
  T value{};
  std::string error;

  bool ok() const { return error.empty(); }
  static Result fail(std::string message) {
    Result r;
    r.error = message.empty() ? std::string("unknown error") : std::move(message);
    return r;
  }
};

}  // namespace vx
