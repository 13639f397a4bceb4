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
source scripts/lib/windows-suite.sh
ctest --preset windows || status=1

for suite in scripts/test.d/*.sh; do
  [[ -e "$suite" ]] || continue
  echo "=== $(basename "$suite" .sh)"
  bash "$suite" || status=1
done
exit $status
