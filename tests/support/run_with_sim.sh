#!/usr/bin/env bash
# Runs a test executable against a freshly started service simulator:
#   run_with_sim.sh <test executable> [emulator ...]
# The simulator takes a free loopback port; VERDANOX_API points the client at it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$1
shift
log=$(mktemp)
node "$here/../../tools/service-sim/main.js" --port 0 --bits 6 >"$log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 1 100); do
  grep -q "listening on" "$log" && break
  sleep 0.1
done
base=$(sed -n 's/^service-sim listening on //p' "$log")
[[ -n "$base" ]] || { echo "service-sim did not start:"; cat "$log"; exit 1; }
export VERDANOX_API="$base" VX_SERVICE_SIM="$base"
"$@" "$exe"
