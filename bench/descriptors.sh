#!/usr/bin/env bash
# The release client short of file descriptors (bench/descriptors.js), in a loopback-only
# network namespace. Builds the release preset first.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target Verdanox ps_sim fake_browser >/dev/null
exec unshare -n bash -c 'ip link set lo up && exec node bench/descriptors.js'
