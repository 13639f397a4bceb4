// Keeps the desktop of a Wine session open for as long as the session runs (cmake/wine-run.sh
// starts it right after booting the session, and the session's end kills it).
//
// Wine closes a desktop one second after its last program other than explorer.exe has gone,
// and the next program that needs a window starts a new explorer.exe, which takes that program's
// standard error with it. Between two tests that happens all the time, with two effects:
// - the new explorer.exe holds the test's output pipe until its desktop closes again, so ctest
//   waits on a test that has ended: seconds while other tests keep the desktop in use, and for
//   good when that explorer.exe serves a desktop no other program ever joins;
// - a program that opens the desktop just as it closes is left on a desktop with no desktop
//   window, where every window it creates fails.
// As long as this program runs, the desktop always has a user, so the explorer.exe booted with
// the session (whose handles are /dev/null) stays, and no test ever starts another.
#include <windows.h>

#include <cstdio>

int main() {
  // Joins the desktop and waits for its window, starting explorer.exe if the desktop has none.
  if (!GetDesktopWindow()) {
    std::fprintf(stderr, "desktop_keeper: no desktop window\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) Sleep(INFINITE);
}
