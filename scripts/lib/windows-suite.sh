# Sourced from the project root: readies a run of the Windows suite under Wine.
#
# The client's own window needs a display: a virtual one, large enough for the 500 x 900 window
# and its frame, unless the caller has one. -displayfd picks a free display number. The virtual
# display ends with the calling script.
if [[ -z "${DISPLAY:-}" ]]; then
  vx_display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$vx_display_file" >/dev/null 2>&1 &
  vx_xvfb_pid=$!
  for _ in $(seq 100); do [[ -s "$vx_display_file" ]] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$vx_display_file")"
  rm -f "$vx_display_file"
  trap 'kill "$vx_xvfb_pid" 2>/dev/null || true' EXIT
fi
# ctest starts the Wine session of each prefix before its first test and ends it after the
# last (cmake/wine-run.sh). The build prefix's session is started here already: creating a
# new prefix takes a minute or more, longer than ctest gives its first test listing.
cmake/wine-run.sh --start-session "$PWD/build/windows/wineprefix"
# Xvfb has no window manager, so Wine draws the window frames itself; the window tests'
# screenshot (build/windows/tests/integration/webview_window.bmp) then shows the title bar and
# icon.
WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all \
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1 || true
