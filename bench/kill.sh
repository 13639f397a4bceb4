#!/usr/bin/env bash
# The long kill run: kills the client at random moments of connect, switch, disconnect, the
# change of an adapter that appeared while connected (between its record and its change script
# included) and its own start-up repair, restarts it each time, and counts what the restarts
# failed to put back.
#
#   bench/kill.sh [KILLS] [linux|windows]     (defaults: 1000 linux)
#
# VX_KILL_SEED=N repeats an earlier run's moments (each run prints its seed). The run happens
# in a loopback-only network namespace; it prints the adapters left wrong and the unreadable
# state files, and exits non-zero unless both are 0.
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-1000}
target=${2:-linux}
[[ "$kills" =~ ^[0-9]+$ ]] || { echo "usage: $0 [KILLS] [linux|windows]" >&2; exit 2; }

cmake --preset "$target" >/dev/null
cmake --build --preset "$target" -j2 --target client_it Verdanox ps_sim fake_browser >/dev/null
if [[ "$target" == windows ]]; then
  run=(cmake/wine-run.sh build/windows/tests/integration/client_it.exe)
else
  run=(build/linux/tests/integration/client_it)
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
start=$(date +%s)
set +e
VX_KILLS=$kills unshare -n bash -c 'ip link set lo up && exec "$@"' bash "${run[@]}" \
  --gtest_filter='ClientKill.*' >"$log" 2>&1
status=$?
set -e
took=$(($(date +%s) - start))

grep -E '^(kill run seed|kills:|adapters left wrong:|unreadable state files:|changes still|new adapters)' "$log" || true
grep -E '^(after kill| +left at|.*state.json reads)' "$log" | head -20 || true
wrong=$(sed -n 's/^adapters left wrong: //p' "$log")
unreadable=$(sed -n 's/^unreadable state files: //p' "$log")
echo "target $target, $kills kills in ${took} s"
if [[ $status -ne 0 || "$wrong" != 0 || "$unreadable" != 0 ]]; then
  tail -40 "$log"
  exit 1
fi
