#!/usr/bin/env bash
# The demo's browser, put first on PATH by scripts/run.sh under the names the client looks for
# (microsoft-edge, google-chrome, chromium) and named in $BROWSER as the default browser.
# It starts the machine's own browser with the client's arguments, adding --no-sandbox when
# run as root (Chromium refuses to start as root without it). Without a display it prints the
# address to open instead.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

address=""
for a in "$@"; do
  case $a in
    --app=*) address=${a#--app=} ;;
    -*) ;;
    *) address=$a ;;
  esac
done

real=""
for name in microsoft-edge google-chrome chromium chromium-browser; do
  while IFS= read -r p; do
    [[ "$(dirname "$p")" == "$here" ]] && continue
    real=$p
    break 2
  done < <(type -ap "$name" 2>/dev/null || true)
done

if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" || -z "$real" ]]; then
  why="no display"
  [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] && why="no browser found"
  echo "verdanox ($why): open $address in a browser on this machine" >&2
  exit 0
fi

args=()
# As root Chromium needs --no-sandbox; --test-type keeps it from warning about that flag.
[[ $(id -u) == 0 ]] && args+=(--no-sandbox --test-type)
# The browser's own chatter goes beside the demo's other files, not into the terminal.
exec "$real" "${args[@]}" "$@" >>"$here/../browser.log" 2>&1
