#!/usr/bin/env bash
# The Windows client's whole path under Wine (tests/wine/): the real setup program and client
# in a Wine prefix of their own, on a virtual display, with the page in Debian's chromium. It
# runs inside a network namespace that has only loopback, like the other browser tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -x build/linux/client/Verdanox && -x build/linux/tools/standins/fake_browser ]] ||
  cmake --build --preset linux --target Verdanox ps_sim fake_browser -j2
win=build/windows
[[ -f $win/setup/VerdanoxSetup.exe && -f $win/tools/standins/fake_browser.exe &&
  -f $win/tools/ps-sim/powershell.exe && -f $win/tools/standins/webview/WebView2Loader.dll ]] ||
  cmake --build --preset windows --target VerdanoxSetup Verdanox ps_sim fake_browser webview_standin -j2
exec unshare -n bash -c 'ip link set lo up && exec node --test --test-concurrency=1 --test-reporter=spec tests/wine/user_path.test.js tests/wine/session_end.test.js'
