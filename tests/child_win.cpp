#include <windows.h>

#include "platform/utf16_win.h"
#include "tests/child.h"

namespace vx::test {

struct Child::Impl {
  HANDLE process = nullptr;
  ~Impl() {
    if (process) CloseHandle(process);
  }
};

Child::Child() : impl_(std::make_unique<Impl>()) {}

Child::~Child() { kill(); }

bool Child::start(const std::string& program) {
  std::wstring app = widen(program);
  std::wstring cmd = L"\"" + app + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    return false;
  CloseHandle(pi.hThread);
  if (impl_->process) CloseHandle(impl_->process);
  impl_->process = pi.hProcess;
  return true;
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  if (!impl_->process) return std::nullopt;
  if (WaitForSingleObject(impl_->process, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(impl_->process, &code);
  return static_cast<int>(code);
}

void Child::kill() {
  if (!running()) return;
  TerminateProcess(impl_->process, 137);
  WaitForSingleObject(impl_->process, INFINITE);
}

bool Child::running() {
  return impl_->process && WaitForSingleObject(impl_->process, 0) == WAIT_TIMEOUT;
}

}  // namespace vx::test

#include "platform/fs.h"

namespace vx::test {

std::string executable(const std::string& base) { return base + ".exe"; }

bool copyExecutable(const std::string& from, const std::string& to) {
  std::string image;
  return readFile(from, image) && writeFile(to, image);
}

}  // namespace vx::test
