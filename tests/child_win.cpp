#include <windows.h>

#include "platform/utf16_win.h"
#include "tests/child.h"

namespace vx::test {

namespace {

// The job every child of this test process runs in. Its handle is left to the system, which
// closes it when the test process ends, however it ends (a time-out's kill included), and then
// ends every process still in the job: a client left running would otherwise hold the
// single-instance lock and the test's output pipe for the tests that come after. Null when the
// job cannot be made; children then run outside it.
HANDLE testJob() {
  static HANDLE job = [] {
    HANDLE j = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (j &&
        !SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(j);
      j = nullptr;
    }
    return j;
  }();
  return job;
}

}  // namespace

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
  // Created suspended and put into the job before it runs, so that nothing it starts escapes
  // the job either.
  HANDLE job = testJob();
  if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, job ? CREATE_SUSPENDED : 0,
                      nullptr, nullptr, &si, &pi))
    return false;
  if (job && !AssignProcessToJobObject(job, pi.hProcess)) {
    // Never left running outside the job: a child that cannot join is not started at all.
    TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return false;
  }
  if (job) ResumeThread(pi.hThread);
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
