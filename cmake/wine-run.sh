#!/usr/bin/env bash
# Runs a Windows executable under Wine with the build's private prefix:
#   wine-run.sh <program.exe> [arguments ...]
# The prefix lives beside the build's CMakeCache.txt, found from the executable's folder;
# VX_WINEPREFIX names another. Two more forms open and end a prefix's Wine session around a
# whole test run (ctest does so through fixtures):
#   wine-run.sh --start-session <prefix>
#   wine-run.sh --end-session <prefix>
#
# Wine runs all programs of a prefix in one session, kept by the prefix's wineserver. Started
# the usual way (Debian's wrapper passes -p0), that server ends the session the moment no
# program is left: it tells the session's own processes (services.exe, explorer.exe,
# winedevice.exe) to quit, closes its socket 4 s later and kills whatever still runs 2 s after
# that. A program that starts inside that window joins a dying session: it is killed without a
# word, waits on services that are going away, or finds no server to talk to and has to wait
# for the old one to go before it can start a new one, which then boots the prefix again.
# Between two tests, with ctest starting processes side by side, that window opens all the
# time. So every program here runs in a session whose server was started persistent (-p) and
# stays until --end-session, and that session is booted with its standard handles on
# /dev/null: the session's processes keep the handles of whoever booted it, and a test's
# output pipe held open that way would keep ctest waiting for the test to end.
#
# The desktop is the one part of the session that the persistent server does not keep: Wine
# closes it (explorer.exe quits) one second after its last other program has gone, and the next
# program with a window starts explorer.exe again, handing it its own standard error. That
# explorer.exe then holds the test's output pipe, and a program that opens the desktop just as
# it closes gets no desktop window at all. So a booted session also runs the build's
# desktop_keeper.exe (tools/standins/desktop_keeper.cpp), which stays on the desktop until the
# session ends.
set -euo pipefail

export WINEDEBUG=-all
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# Makes sure a persistent server runs for the prefix and its session is booted. The lock
# keeps two starts from booting the same prefix at once; the server and the session's
# processes must not inherit it (9>&-), or it would stay held as long as they run.
# <prefix>.session records the network namespace and the X display the session was booted
# with: the session's own processes (winedevice.exe answers the network interface queries,
# explorer.exe owns the desktop window) keep them, so a session left running by an earlier run
# in another namespace or on another display is ended and booted anew.
# The build folder that holds a path: the nearest folder above it with a CMakeCache.txt.
build_dir_of() {
  local dir=$1
  while [[ "$dir" != / && ! -f "$dir/CMakeCache.txt" ]]; do dir=$(dirname "$dir"); done
  [[ -f "$dir/CMakeCache.txt" ]] && echo "$dir"
}

# Starts the build's desktop keeper in the session and waits until it is on the desktop. Its
# standard handles are /dev/null and a file of the prefix's, never a test's pipe.
start_keeper() {
  local prefix=$1 build keeper
  build=$(build_dir_of "$prefix") || true
  keeper=${build:+$build/tools/standins/desktop_keeper.exe}
  if [[ -z "$keeper" || ! -f "$keeper" ]]; then
    echo "wine-run.sh: no desktop_keeper.exe for $prefix; the desktop may close between tests" >&2
    return 0
  fi
  rm -f "$prefix.keeper"
  WINEPREFIX=$prefix setsid wine "$keeper" </dev/null >"$prefix.keeper" 2>&1 9>&- &
  for _ in $(seq 300); do
    grep -q ready "$prefix.keeper" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "wine-run.sh: desktop_keeper.exe did not start: $(cat "$prefix.keeper" 2>/dev/null)" >&2
}

start_session() {
  local prefix=$1 here status=0
  here="$(readlink /proc/self/ns/net || echo unknown) display=${DISPLAY:-}"
  mkdir -p "$prefix"
  (
    flock 9
    export WINEPREFIX=$prefix
    wineserver -p </dev/null >/dev/null 2>&1 9>&- || status=$?
    if ((status == 2)) && [[ "$(cat "$prefix.session" 2>/dev/null)" != "$here" ]]; then
      wineserver -k </dev/null >/dev/null 2>&1 9>&- || true
      status=0
      wineserver -p </dev/null >/dev/null 2>&1 9>&- || status=$?
    fi
    case $status in
      0) # A new session: boot it.
        echo "$here" >"$prefix.session"
        wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
        start_keeper "$prefix"
        ;;
      2) # The session runs already; one booted before the keeper existed gets it now.
        [[ -f "$prefix.keeper" ]] || start_keeper "$prefix"
        ;;
      *) echo "wine-run.sh: wineserver -p failed with status $status" >&2 ;;
    esac
  ) 9>"$prefix.lock"
}

end_session() {
  local prefix=$1
  [[ -d "$prefix" ]] || return 0
  (
    flock 9
    WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1 9>&- || true
    rm -f "$prefix.session" "$prefix.keeper"
  ) 9>"$prefix.lock"
}

case ${1:-} in
  --start-session)
    start_session "$2"
    exit 0
    ;;
  --end-session)
    end_session "$2"
    exit 0
    ;;
esac

exe=$1
dir=$(build_dir_of "$(cd "$(dirname "$exe")" && pwd)") || dir=$(pwd)
export WINEPREFIX=${VX_WINEPREFIX:-$dir/wineprefix}
start_session "$WINEPREFIX"
# Every Wine process keeps the Unix standard error of the process that started it, whatever its
# Windows handles say (Wine keeps it for its own messages), and passes it on to its children.
# A process that a test's client started and that outlives the test (a browser stand-in, the
# default browser's helper, a console host) would then hold ctest's output pipe, and ctest
# would wait for it until the test's time-out, after the test itself had passed. So the
# program's standard error goes to a file, which is copied to ours once the program has ended.
# Started in the background so that a TERM from ctest reaches it through the trap; <&0 keeps our
# standard input, which a background job would otherwise have swapped for /dev/null.
err=$(mktemp)
wine "$@" 2>"$err" <&0 &
pid=$!
trap 'kill "$pid" 2>/dev/null' TERM INT
status=0
wait "$pid" || status=$?
cat "$err" >&2
rm -f "$err"
exit "$status"
