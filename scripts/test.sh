#!/usr/bin/env bash
# Fresh Debian machine to every test run: installs what is missing, builds both targets and
# runs every suite (the Windows one under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

status=0
# The tree's own checks first, as they take seconds: layout as .clang-format gives it,
# includes that keep to the layering, and ESLint over the JavaScript. A failure is reported at the end; the suites still run.
echo "=== format"
scripts/check-format.sh || status=1
echo "=== layers"
scripts/check-layers.sh || status=1
# The JavaScript: the page (where no text may become markup), its browser tests, the simulator.
echo "=== eslint"
npx --no-install eslint . || status=1

scripts/build.sh all
# Clang's thread-safety analysis over the client, the setup program and their tests: a
# syntax-only pass over the Linux build's compile commands.
echo "=== locks"
scripts/check-locks.sh || status=1
echo "=== linux tests"
ctest --preset linux || status=1

echo "=== windows tests (Wine)"
# In a loopback-only network namespace, as every run that can probe or change the network: the
# adapter tests add and remove interfaces in the network the Wine session sees.
unshare -n bash -c 'ip link set lo up && source scripts/lib/windows-suite.sh &&
  ctest --preset windows' || status=1

for suite in scripts/test.d/*.sh; do
  [[ -e "$suite" ]] || continue
  echo "=== $(basename "$suite" .sh)"
  bash "$suite" || status=1
done
exit $status
