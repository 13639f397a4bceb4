#!/usr/bin/env bash
# Runs the whole Windows suite under Wine again and again on the current build, to show that it
# passes every time and that no test ever stalls: scripts/windows-soak.sh [runs, default 20]
# It stops at the first failing run. Each run's JUnit report goes to build/windows/soak/, and
# the summary lists, per test, its fastest and slowest time; a test that is fast in some run
# (under 1 s) and over 10 s in another counts as a stall and fails the soak.
# Build first (scripts/build.sh windows). Runs inside a network namespace with only loopback,
# as every test run here does.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20}
if [[ "${VX_SOAK_NS:-}" != 1 ]]; then
  exec unshare -n env VX_SOAK_NS=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$runs"
fi
source scripts/lib/windows-suite.sh
out=build/windows/soak
rm -rf "$out" && mkdir -p "$out"
for i in $(seq "$runs"); do
  # Each run ends the build prefix's session; the next one starts with it booted, as
  # scripts/test.sh's run does.
  cmake/wine-run.sh --start-session "$PWD/build/windows/wineprefix"
  start=$(date +%s)
  if ! ctest --preset windows --output-junit "$PWD/$out/run-$i.xml" >"$out/run-$i.log" 2>&1; then
    echo "run $i failed; see $out/run-$i.log"
    grep -E "Failed|Timeout|Not Run|Exception" "$out/run-$i.log" | head -20 || true
    python3 scripts/lib/soak_summary.py "$out"/run-*.xml || true
    exit 1
  fi
  echo "run $i passed in $(($(date +%s) - start)) s (load $(cut -d' ' -f1-3 /proc/loadavg))"
done
python3 scripts/lib/soak_summary.py "$out"/run-*.xml
