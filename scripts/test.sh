#!/usr/bin/env bash
# Fresh Debian machine to every test run: installs what is missing, builds both targets and
# runs every suite (the Windows one under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

status=0
# The tree's own checks first, as they take a second: layout as .clang-format gives it, and
# includes that keep to the layering. A failure is reported at the end; the suites still run.
echo "=== format"
scripts/check-format.sh || status=1
echo "=== layers"
scripts/check-layers.sh || status=1

scripts/build.sh all
echo "=== linux tests"
ctest --preset linux || status=1

echo "=== windows tests (Wine)"
# The client's own window needs a display: a virtual one, large enough for the 500 x 900 window
# and its frame, unless the caller has one. -displayfd picks a free display number.
xvfb_pid=""
if [[ -z "${DISPLAY:-}" ]]; then
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s "$display_file" ]] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$display_file")"
  rm -f "$display_file"
  trap '[[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true' EXIT
fi
# ctest starts the Wine session of each prefix before its first test and ends it after the
# last (cmake/wine-run.sh). The build prefix's session is started here already: creating a
# new prefix takes a minute or more, longer than ctest gives its first test listing.
cmake/wine-run.sh --start-session "$PWD/build/windows/wineprefix"
# Xvfb has no window manager, so Wine draws the window frames itself; the window tests'
# screenshot (build/windows/tests/webview_window.bmp) then shows the title bar and icon.
WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all \
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1 || true
ctest --preset windows || status=1

for suite in scripts/test.d/*.sh; do
  [[ -e "$suite" ]] || continue
  echo "=== $(basename "$suite" .sh)"
  bash "$suite" || status=1
done
exit $status
