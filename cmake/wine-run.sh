#!/usr/bin/env bash
# Runs a Windows executable under Wine with the build's private prefix.
# The prefix lives beside the build's CMakeCache.txt, found from the executable's folder.
set -euo pipefail
exe=$1
dir=$(cd "$(dirname "$exe")" && pwd)
while [[ "$dir" != / && ! -f "$dir/CMakeCache.txt" ]]; do dir=$(dirname "$dir"); done
[[ -f "$dir/CMakeCache.txt" ]] || dir=$(pwd)
export WINEPREFIX=${VX_WINEPREFIX:-$dir/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  wineboot -i >/dev/null 2>&1 || true
fi
exec wine "$@"
