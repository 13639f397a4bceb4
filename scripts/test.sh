#!/usr/bin/env bash
# Fresh Debian machine to every test run: installs what is missing, builds both targets and
# runs every suite (the Windows one under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh all

status=0
echo "=== linux tests"
ctest --preset linux || status=1

echo "=== windows tests (Wine)"
# ctest starts the Wine session of each prefix before its first test and ends it after the
# last (cmake/wine-run.sh). The build prefix's session is started here already: creating a
# new prefix takes a minute or more, longer than ctest gives its first test listing.
cmake/wine-run.sh --start-session "$PWD/build/windows/wineprefix"
ctest --preset windows || status=1

for suite in scripts/test.d/*.sh; do
  [[ -e "$suite" ]] || continue
  echo "=== $(basename "$suite" .sh)"
  bash "$suite" || status=1
done
exit $status
