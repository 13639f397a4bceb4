#!/usr/bin/env bash
# The long fuzz run: every target of fuzz/ for SECONDS each (default 600), one after another,
# printing the executions per second of each. Builds the fuzz preset first; runs in a
# loopback-only network namespace. Inputs that fail are kept in build/fuzz/artifacts/.
#   bench/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: $0 [SECONDS] [TARGET...]" >&2; exit 2; }
shift || true
# Quiet unless the build fails.
build=$( (cmake --preset fuzz && cmake --build --preset fuzz -j2) 2>&1) || { echo "$build" | tail -40; exit 1; }
exec unshare -n bash -c 'ip link set lo up && exec fuzz/run.sh "$@"' bash "$seconds" "$@"
