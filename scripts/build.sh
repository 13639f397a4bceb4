#!/usr/bin/env bash
# Configures and builds one preset or both: scripts/build.sh [linux|windows|all]
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:-all}
jobs=$(nproc)
for preset in linux windows; do
  [[ "$which" == all || "$which" == "$preset" ]] || continue
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
