#!/usr/bin/env bash
# Runs the fuzz targets of an already built fuzz preset, each for SECONDS over a scratch copy of
# its seed corpus (the tree is never written), and prints a row per target: executions, their
# rate, the corpus grown, the outcome. A crash, a leak, a broken property or an input that runs
# longer than 10 s fails the target; its input is kept in build/fuzz/artifacts/<target>/, and
#   build/fuzz/fuzz/fuzz_<target> build/fuzz/artifacts/<target>/<file>
# replays it. Called by scripts/test.d/fuzz.sh and bench/fuzz.sh, inside a loopback-only
# network namespace (the targets open no socket; the namespace makes sure of it).
#   fuzz/run.sh SECONDS [TARGET...]        (default: every target)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
targets=("$@")
((${#targets[@]})) || targets=(http_head local_body state_file relay_reply adapter_list)

bin=build/fuzz/fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-14s %12s %10s %14s  %s\n' target executions "exec/s" "corpus (seed)" result
status=0
for t in "${targets[@]}"; do
  [[ -x "$bin/fuzz_$t" ]] || { echo "$t: $bin/fuzz_$t is not built" >&2; status=1; continue; }
  corpus=$work/$t
  cp -r "fuzz/corpus/$t" "$corpus"
  seeds=$(find "$corpus" -type f | wc -l)
  dict=fuzz/json.dict
  [[ "$t" == http_head ]] && dict=fuzz/http.dict
  artifacts=build/fuzz/artifacts/$t
  mkdir -p "$artifacts"
  log=$work/$t.log
  result=ok
  # One process, no forks: the machine's cores are shared with the builds and other suites.
  "$bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -dict="$dict" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || result=FAILED
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  grown=$(find "$corpus" -type f | wc -l)
  printf '%-14s %12s %10s %14s  %s\n' "$t" "${runs:-?}" "${rate:-?}" "$grown ($seeds)" "$result"
  if [[ "$result" != ok ]]; then
    status=1
    grep -E 'ERROR|property broken|runtime error|SUMMARY|^ *#[0-9]+ 0x.* in vx::' "$log" | head -20 >&2
    grep -E '^artifact_prefix|Test unit written' "$log" >&2 || true
  fi
done
exit $status
