#!/usr/bin/env bash
# The fuzz targets (fuzz/, libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer,
# built with clang in build/fuzz), each for 30 s (VX_FUZZ_SECONDS) over a copy of its seed
# corpus. Fails when a target crashes, leaks, hangs or breaks one of its properties.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Quiet unless the build fails.
build=$( (cmake --preset fuzz && cmake --build --preset fuzz -j2) 2>&1) || { echo "$build" | tail -40; exit 1; }
exec unshare -n bash -c 'ip link set lo up && exec fuzz/run.sh "$@"' bash "${VX_FUZZ_SECONDS:-30}"
