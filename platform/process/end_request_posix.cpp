/*
 * Blocks SIGTERM, SIGINT and SIGHUP in the calling thread, so threads started later inherit the
 * block, then waits for them with sigwait on a detached thread and calls handler once for each
 * signal received.
 */
#include <pthread.h>
#include <signal.h>

#include "platform/detached_thread.h"
#include "platform/process/end_request.h"
#include "platform/process/spawn_attr_posix.h"

namespace vx {

void watchEndRequests(std::function<void()> handler) {
  sigset_t set = endSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  startDetached([set, handler = std::move(handler)] {
    for (;;) {
      int sig = 0;
      if (::sigwait(&set, &sig) == 0) handler();
    }
  });
}

}  // namespace vx
