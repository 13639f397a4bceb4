#include <windows.h>

#include <memory>
#include <thread>

#include "platform/process/process.h"
#include "platform/scoped_handle_win.h"
#include "platform/utf16_win.h"

namespace vx {
namespace {

// A pipe whose write end the child inherits; the read end stays private to this process.
bool makePipe(ScopedKernelHandle& readEnd, ScopedKernelHandle& writeEnd) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  if (!CreatePipe(readEnd.put(), writeEnd.put(), &sa, 0)) return false;
  return SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0) != 0;
}

// The inherited environment block with extra "NAME=value" entries added or replacing theirs
// (names compare without case, as Windows does).
std::wstring environmentBlock(const std::vector<std::string>& extra) {
  std::vector<std::wstring> vars;
  if (wchar_t* env = GetEnvironmentStringsW()) {
    for (const wchar_t* p = env; *p; p += wcslen(p) + 1) vars.emplace_back(p);
    FreeEnvironmentStringsW(env);
  }
  for (const std::string& kv : extra) {
    std::wstring w = widen(kv);
    std::wstring name = w.substr(0, w.find(L'=') + 1);
    bool replaced = false;
    for (std::wstring& cur : vars) {
      if (cur.size() >= name.size() &&
          CompareStringOrdinal(cur.c_str(), static_cast<int>(name.size()), name.c_str(),
                               static_cast<int>(name.size()), TRUE) == CSTR_EQUAL) {
        cur = w;
        replaced = true;
      }
    }
    if (!replaced) vars.push_back(w);
  }
  std::wstring block;
  for (const std::wstring& v : vars) block += v + L'\0';
  block += L'\0';
  return block;
}

void readAll(HANDLE h, std::string& sink) {
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) sink.append(buf, n);
}

// The attribute list of a child: inheritance limited to the given handles, so that a child
// started concurrently from another thread does not keep this child's pipes open, and, where
// the system can, membership of a job from the child's creation on.
struct Attributes {
  std::unique_ptr<char[]> storage;
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
  HANDLE handles[3];
  HANDLE jobs[1];
  bool jobSet = false;  // the job is in the list
  ~Attributes() {
    if (list) DeleteProcThreadAttributeList(list);
  }
  bool init(HANDLE in, HANDLE out, HANDLE err, HANDLE job) {
    std::size_t count = 0;
    for (HANDLE h : {in, out, err}) {
      bool seen = false;
      for (std::size_t i = 0; i < count; ++i) seen = seen || handles[i] == h;
      if (!seen) handles[count++] = h;
    }
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 2, 0, &size);
    storage.reset(new char[size]);
    auto* l = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.get());
    if (!InitializeProcThreadAttributeList(l, 2, 0, &size)) return false;
    list = l;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   count * sizeof(HANDLE), nullptr, nullptr))
      return false;
    // Systems before Windows 10 do not know the job list; the caller then adds the child
    // while it is still suspended.
    jobs[0] = job;
    jobSet = job && UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, jobs,
                                              sizeof jobs, nullptr, nullptr);
    return true;
  }
};

// The job that holds this process's waited-for children. Its handle is never closed, so the
// system closes it when the process ends, however it ends, and then ends every process still
// in it: a killed caller leaves no child behind that goes on changing the machine. Null when
// the job cannot be made; children then run outside it.
HANDLE childJob() {
  static HANDLE job = [] {
    ScopedKernelHandle j(CreateJobObjectW(nullptr, nullptr));
    if (!j.valid()) return HANDLE(nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(j.get(), JobObjectExtendedLimitInformation, &info, sizeof info))
      return HANDLE(nullptr);
    return j.release();  // kept for the process's life, as said above
  }();
  return job;
}

// Starts the child hidden; fills pi or returns the error text. A tied child is in childJob
// before it runs any code: created in it where the system can, so that no moment exists in
// which our death would leave it outside; otherwise created suspended and added before it
// resumes.
std::string create(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, HANDLE in, HANDLE out, HANDLE err,
                   PROCESS_INFORMATION& pi, bool tied = false) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::wstring cmd = widen(windowsCommandLine(argv));
  // A bare name is searched by CreateProcessW; a path is used as it is.
  bool isPath = program.find_first_of("\\/:") != std::string::npos;
  std::wstring app = widen(program);
  std::wstring block = environmentBlock(env);

  HANDLE job = tied ? childJob() : nullptr;
  Attributes attrs;
  if (!attrs.init(in, out, err, job)) return winErrorText(GetLastError());
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = err;
  si.lpAttributeList = attrs.list;
  DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  if (job) flags |= CREATE_SUSPENDED;
  if (!CreateProcessW(isPath ? app.c_str() : nullptr, cmd.data(), nullptr, nullptr, TRUE, flags,
                      block.data(), nullptr, &si.StartupInfo, &pi)) {
    return "exec: \"" + program + "\": " + winErrorText(GetLastError());
  }
  if (job) {
    // A system may take the job list and still not apply it; the membership is checked.
    BOOL in = FALSE;
    if (!attrs.jobSet || !IsProcessInJob(pi.hProcess, job, &in) || !in)
      AssignProcessToJobObject(job, pi.hProcess);  // on failure it simply runs outside the job
    ResumeThread(pi.hThread);
  }
  return "";
}

ScopedKernelHandle openNul() {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return ScopedKernelHandle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                                        nullptr));
}

}  // namespace

ChildResult runHidden(const std::string& program, const std::vector<std::string>& args,
                      ChildOutput output, const std::vector<std::string>& env) {
  ChildResult r;
  ScopedKernelHandle nul = openNul();
  ScopedKernelHandle outRead, outWrite, errRead, errWrite;
  bool capture = output == ChildOutput::Capture;
  if (!nul.valid() || (capture && (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite)))) {
    r.startError = winErrorText(GetLastError());
    return r;
  }
  PROCESS_INFORMATION pi{};
  HANDLE out = capture ? outWrite.get() : nul.get();
  HANDLE err = capture ? errWrite.get() : nul.get();
  r.startError = create(program, args, env, nul.get(), out, err, pi, /*tied=*/true);
  // Our copies of the write ends must go, or the reads below never see end of file.
  outWrite.reset();
  errWrite.reset();
  if (!r.startError.empty()) return r;
  r.started = true;
  ScopedKernelHandle process(pi.hProcess), thread(pi.hThread);
  if (capture) {
    std::thread errReader(readAll, errRead.get(), std::ref(r.err));
    readAll(outRead.get(), r.out);
    errReader.join();
  }
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  r.exitCode = static_cast<int>(code);
  return r;
}

bool startDetached(const std::string& program, const std::vector<std::string>& args) {
  ScopedKernelHandle nul = openNul();
  if (!nul.valid()) return false;
  PROCESS_INFORMATION pi{};
  if (!create(program, args, {}, nul.get(), nul.get(), nul.get(), pi).empty()) return false;
  // The child is not waited for; only our handles to it go.
  ScopedKernelHandle process(pi.hProcess), thread(pi.hThread);
  return true;
}

}  // namespace vx
