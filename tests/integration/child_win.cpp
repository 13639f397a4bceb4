#include <windows.h>

#include "platform/scoped_handle_win.h"
#include "platform/utf16_win.h"
#include "tests/integration/child.h"

namespace vx::test {

namespace {

// The job every child of this test process runs in. Its handle is left to the system, which
// closes it when the test process ends, however it ends (a time-out's kill included), and then
// ends every process still in the job: a client left running would otherwise hold the
// single-instance lock and the test's output pipe for the tests that come after. Null when the
// job cannot be made; children then run outside it.
HANDLE testJob() {
  static HANDLE job = [] {
    ScopedKernelHandle j(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (j.valid() && !SetInformationJobObject(j.get(), JobObjectExtendedLimitInformation, &limits,
                                              sizeof limits))
      j.reset();
    return j.release();
  }();
  return job;
}

}  // namespace

struct Child::Impl {
  ScopedKernelHandle process;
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
  ScopedKernelHandle process(pi.hProcess), thread(pi.hThread);
  if (job && !AssignProcessToJobObject(job, process.get())) {
    // Never left running outside the job: a child that cannot join is not started at all.
    TerminateProcess(process.get(), 1);
    return false;
  }
  if (job) ResumeThread(thread.get());
  impl_->process = std::move(process);
  return true;
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  if (!impl_->process.valid()) return std::nullopt;
  if (WaitForSingleObject(impl_->process.get(), static_cast<DWORD>(timeout.count())) !=
      WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(impl_->process.get(), &code);
  return static_cast<int>(code);
}

void Child::kill() {
  if (!running()) return;
  TerminateProcess(impl_->process.get(), 137);
  WaitForSingleObject(impl_->process.get(), INFINITE);
}

bool Child::running() {
  return impl_->process.valid() && WaitForSingleObject(impl_->process.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace vx::test

#include "platform/fs/fs.h"

namespace vx::test {

std::string executable(const std::string& base) { return base + ".exe"; }

bool copyExecutable(const std::string& from, const std::string& to) {
  std::string image;
  return readFile(from, image) && writeFile(to, image);
}

}  // namespace vx::test
