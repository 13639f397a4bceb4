#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include "platform/detached_thread.h"
#include "platform/process/process.h"
#include "platform/process/spawn_attr_posix.h"
#include "platform/scoped_fd_posix.h"

extern char** environ;

namespace vx {
namespace {

bool makePipe(ScopedFd& readEnd, ScopedFd& writeEnd) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return false;
  readEnd.reset(p[0]);
  writeEnd.reset(p[1]);
  return true;
}

// The inherited environment with each "NAME=value" of extra added or replacing its name.
std::vector<std::string> mergedEnv(const std::vector<std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  for (const std::string& kv : extra) {
    std::string name = kv.substr(0, kv.find('=') + 1);
    bool replaced = false;
    for (std::string& cur : out) {
      if (cur.compare(0, name.size(), name) == 0) {
        cur = kv;
        replaced = true;
      }
    }
    if (!replaced) out.push_back(kv);
  }
  return out;
}

std::string startErrorText(const std::string& program, int err) {
  if (err == ENOENT && program.find('/') == std::string::npos) {
    return "exec: \"" + program + "\": executable file not found in $PATH";
  }
  return "fork/exec " + program + ": " + std::strerror(err);
}

// Reads both pipes until each reaches end of file, so neither can fill up and block the child.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

// argv and envp of a child, kept alive for the exec.
struct ExecArgs {
  std::vector<std::string> argStore, envStore;
  std::vector<char*> argv, envp;
  ExecArgs(const std::string& program, const std::vector<std::string>& args,
           const std::vector<std::string>& env)
      : envStore(mergedEnv(env)) {
    argStore.push_back(program);
    argStore.insert(argStore.end(), args.begin(), args.end());
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

// Spawns the child with stdin from /dev/null and stdout/stderr on the given descriptors.
int spawn(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& env, int outFd, int errFd, pid_t& pid) {
  ScopedFd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!devNull.valid()) return errno;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, devNull.get(), 0);
  posix_spawn_file_actions_adddup2(&fa, outFd < 0 ? devNull.get() : outFd, 1);
  posix_spawn_file_actions_adddup2(&fa, errFd < 0 ? devNull.get() : errFd, 2);
  // Nothing else crosses over: a socket or pipe of another thread must not stay open in the
  // child (a listener would stay bound, a pipe would never see end of file).
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  ExecArgs ea(program, args, env);
  DefaultSignalsAttr attr;
  int rc = posix_spawnp(&pid, program.c_str(), &fa, attr.get(), ea.argv.data(), ea.envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc;
}

// As spawn, but the child is killed when this process ends, however it ends: a waited-for child
// must not go on working for a caller that was killed. Between fork and exec only
// async-signal-safe calls are made.
int spawnTied(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& env, int outFd, int errFd, pid_t& pid) {
  ScopedFd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!devNull.valid()) return errno;
  ScopedFd failRead, failWrite;  // carries exec's errno back; closed by a successful exec
  {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return errno;
    failRead.reset(p[0]);
    failWrite.reset(p[1]);
  }
  ExecArgs ea(program, args, env);
  pid_t parent = ::getpid();
  int in = devNull.get(), out = outFd < 0 ? devNull.get() : outFd;
  int err = errFd < 0 ? devNull.get() : errFd, fail = failWrite.get();
  pid_t child = ::fork();
  if (child < 0) return errno;
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the parent died before the line above
    unblockAllSignals();
    // The failure pipe moves above the descriptors being set up, so no dup2 clobbers it.
    int f = ::fcntl(fail, F_DUPFD_CLOEXEC, 10);
    if (f < 0) ::_exit(127);
    int e = 0;
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) e = errno;
    if (e == 0) {
      ::syscall(SYS_close_range, 3u, static_cast<unsigned>(f - 1), 0u);
      ::syscall(SYS_close_range, static_cast<unsigned>(f + 1), ~0u, 0u);
      ::execvpe(program.c_str(), ea.argv.data(), ea.envp.data());
      e = errno;
    }
    ssize_t ignored = ::write(f, &e, sizeof e);
    (void)ignored;
    ::_exit(127);
  }
  failWrite.reset();
  int childErr = 0;
  ssize_t n;
  do {
    n = ::read(failRead.get(), &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof childErr)) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return childErr;
  }
  pid = child;
  return 0;
}

void waitChild(pid_t pid, ChildResult& r) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return;
  }
  if (WIFEXITED(status)) {
    r.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.signal = WTERMSIG(status);
  }
}

}  // namespace

ChildResult runHidden(const std::string& program, const std::vector<std::string>& args,
                      ChildOutput output, const std::vector<std::string>& env) {
  ChildResult r;
  ScopedFd outRead, outWrite, errRead, errWrite;
  bool capture = output == ChildOutput::Capture;
  if (capture && (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite))) {
    r.startError = std::string("pipe: ") + std::strerror(errno);
    return r;
  }
  pid_t pid = 0;
  int rc = spawnTied(program, args, env, outWrite.get(), errWrite.get(), pid);
  outWrite.reset();
  errWrite.reset();
  if (rc != 0) {
    r.startError = startErrorText(program, rc);
    return r;
  }
  r.started = true;
  if (capture) drain(outRead.get(), errRead.get(), r.out, r.err);
  waitChild(pid, r);
  return r;
}

bool startDetached(const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = 0;
  if (spawn(program, args, {}, -1, -1, pid) != 0) return false;
  // Reap the child when it ends so it does not linger as a zombie.
  startDetached([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  });
  return true;
}

}  // namespace vx
