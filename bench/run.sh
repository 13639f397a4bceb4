#!/usr/bin/env bash
# Prints the client's performance table, every figure measured in this one run:
#   - proof-of-work counters hashed per second on each hashing path of this processor, and an
#     OpenSSL one-shot SHA256() loop over the same messages, with the ratios;
#   - executable sizes of both targets, stripped and as shipped;
#   - idle resident, private and anonymous memory of the Linux release client (median of 3
#     runs), before any service call and after the calls its page makes as it opens (to the
#     service simulator);
#   - start to the first byte of the page;
#   - ping wall time for 40 servers, all answering and with 5 silent ones, with the plain ping
#     and with ten probes of each (the list's latency test);
#   - /local/state requests per second and p99 latency under wrk at 1, 16 and 64 connections;
#   - /local/state latency while 500 hostile connections (idle and trickling) are kept open,
#     failing the run when the client ends or p99 reaches 200 ms;
#   - the time from a new adapter's default route to its resolvers pointing at the connected
#     servers, with ps-sim as is and with every PowerShell run taking 700 ms as a cold start of
#     the real one does (median and worst of 10), failing the run past 10 s.
# Builds the release preset (Linux) and the windows preset's two executables first. Everything
# that touches the network runs in a loopback-only namespace, against loopback only.
#   bench/run.sh            (VX_BENCH_WINDOWS=0 skips the Windows build and its sizes)
# VX_BENCH_ONLY picks sections by name (pow sizes startup ping throughput hostile adapters), e.g.
# VX_BENCH_ONLY="throughput ping"; VX_BENCH_RUNS=N runs each wrk measure N times and prints the
# median beside every run's figure and the load average.
set -euo pipefail
cd "$(dirname "$0")/.."

want() { [[ -z "${VX_BENCH_ONLY:-}" || " $VX_BENCH_ONLY " == *" $1 "* ]]; }

if [[ -z "${VX_BENCH_INSIDE:-}" ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j2 >/dev/null
  if [[ "${VX_BENCH_WINDOWS:-1}" == 1 ]] && want sizes; then
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j2 --target Verdanox VerdanoxSetup >/dev/null
  fi
  exec unshare -n env VX_BENCH_INSIDE=1 bash "$0" "$@"
fi
ip link set lo up

rel=$PWD/build/release
work=$(mktemp -d)
client_pid=""
responders_pid=""
sim_pid=""
beat_pid=""
cleanup() {
  [[ -n "$beat_pid" ]] && kill "$beat_pid" 2>/dev/null || true
  [[ -n "$client_pid" ]] && kill "$client_pid" 2>/dev/null || true
  [[ -n "$responders_pid" ]] && kill "$responders_pid" 2>/dev/null || true
  [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

row() { printf '%-46s %s\n' "$1" "$2"; }

# --- Proof of work -------------------------------------------------------------------------
if want pow; then
echo "== Proof of work (counters hashed per second, one thread)"
"$rel/bench/vx_pow_bench" --benchmark_format=csv 2>/dev/null >"$work/pow.csv"
# CSV columns: name,iterations,real_time,cpu_time,time_unit,bytes_per_second,items_per_second,...
openssl=$(awk -F, '$1 ~ /openssl/ {print $7}' "$work/pow.csv")
while IFS=, read -r name _ _ _ _ _ items _; do
  name=${name//\"/}
  [[ "$name" == pow/* ]] || continue
  row "$name" "$(awk -v h="$items" -v o="$openssl" 'BEGIN {printf "%7.2f MH/s  %6.2fx OpenSSL", h / 1e6, h / o}')"
done <"$work/pow.csv"
fi

# --- Sizes ---------------------------------------------------------------------------------
if want sizes; then
echo "== Executable sizes (bytes: shipped / stripped)"
size_row() {
  local file=$1 strip=$2
  [[ -f "$file" ]] || { row "${file#"$PWD"/}" "not built"; return; }
  "$strip" -o "$work/stripped" "$file"
  row "${file#"$PWD"/}" "$(stat -c %s "$file") / $(stat -c %s "$work/stripped")"
}
size_row "$PWD/build/windows/client/Verdanox.exe" x86_64-w64-mingw32-strip
size_row "$PWD/build/windows/setup/VerdanoxSetup.exe" x86_64-w64-mingw32-strip
size_row "$rel/client/Verdanox" strip
size_row "$rel/setup/VerdanoxSetup" strip
fi

# --- The running client --------------------------------------------------------------------
# The fake browser records the launch address, as an app-mode browser would receive it.
mkdir -p "$work/bin" "$work/appdata"
for name in microsoft-edge google-chrome chromium; do ln -sf "$rel/tools/standins/fake_browser" "$work/bin/$name"; done
export PATH=$work/bin:$PATH BROWSER=$work/bin/chromium AppData=$work/appdata
export VX_FAKE_BROWSER_LOG=$work/browser.log
now_ns() { date +%s%N; }

# The service simulator stands in for the service the client relays the page's calls to.
node tools/service-sim/main.js --port 0 >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q "listening on" "$work/sim.out" 2>/dev/null && break; sleep 0.1; done
VERDANOX_API=$(sed -n 's/^service-sim listening on //p' "$work/sim.out")
[[ -n "$VERDANOX_API" ]] || { echo "the service simulator did not start" >&2; exit 1; }
export VERDANOX_API

# Starts the client; sets client_pid, url, port, and started_ns: nanoseconds from start to the
# first byte of the page. (Not run in a subshell, so that client_pid reaches stop_client.)
start_client() {
  : >"$VX_FAKE_BROWSER_LOG"
  local t0 t1 waited=0
  t0=$(now_ns)
  "$rel/client/Verdanox" >/dev/null 2>&1 &
  client_pid=$!
  until [[ -s "$VX_FAKE_BROWSER_LOG" ]]; do
    ((++waited < 5000)) || { echo "the client did not open its window" >&2; exit 1; }
    sleep 0.001
  done
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/?k=[0-9a-f]*' "$VX_FAKE_BROWSER_LOG" | head -n1)
  curl -s -o "$work/page.html" --max-time 5 "$url"
  t1=$(now_ns)
  port=${url#http://127.0.0.1:}
  port=${port%%/*}
  started_ns=$((t1 - t0))
}
stop_client() {
  kill "$client_pid" 2>/dev/null || true
  wait "$client_pid" 2>/dev/null || true
  client_pid=""
}

take_secret() { secret=$(grep -o 'SECRET="[0-9a-f]*"' "$work/page.html" | head -n1 | cut -d'"' -f2); }
local_call() { curl -s --max-time 30 -H "X-VX: $secret" -H 'Content-Type: application/json' "$@"; }

if want startup; then
echo "== Start-up and memory (Linux release client)"
starts=()
for _ in 1 2 3 4 5; do
  start_client
  starts+=("$started_ns")
  stop_client
done
median=$(printf '%s\n' "${starts[@]}" | sort -n | sed -n 3p)
row "start to first page byte (median of 5)" "$(awk -v n="$median" 'BEGIN {printf "%.1f ms", n / 1e6}')"

# Appends the client's resident, private and anonymous KiB to the arrays <prefix>_rss,
# <prefix>_private and <prefix>_anon. Private memory also counts the pages of a shared library
# that no other process has mapped at that moment, so it moves with what else runs on the
# machine; anonymous memory (heap, stacks, library data the process wrote) does not.
take_memory() {
  local -n rss_out=$1_rss private_out=$1_private anon_out=$1_anon
  rss_out+=("$(awk '/^VmRSS/ {print $2}' "/proc/$client_pid/status")")
  private_out+=("$(awk '/^Private_(Clean|Dirty)/ {s += $2} END {print s}' "/proc/$client_pid/smaps_rollup")")
  anon_out+=("$(awk '/^Anonymous/ {s += $2} END {print s}' "/proc/$client_pid/smaps_rollup")")
}
median3() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
memory_row() {
  local -n r=$2_rss p=$2_private a=$2_anon
  row "$1" "$(printf 'RSS %6d KiB   private %6d KiB   anonymous %6d KiB' \
    "$(median3 "${r[@]}")" "$(median3 "${p[@]}")" "$(median3 "${a[@]}")")"
}
quiet_rss=() quiet_private=() quiet_anon=() opened_rss=() opened_private=() opened_anon=()
for _ in 1 2 3; do
  start_client
  take_secret
  # Page served, one heartbeat, nothing asked of the service yet.
  local_call -X POST -d '{}' "http://127.0.0.1:$port/local/hb" >/dev/null
  sleep 2
  take_memory quiet
  # What the page asks for as it opens: its state, a heartbeat and the app configuration, which
  # the client relays to the service.
  local_call "http://127.0.0.1:$port/local/state" >/dev/null
  local_call -X POST -d '{}' "http://127.0.0.1:$port/local/hb" >/dev/null
  local_call "http://127.0.0.1:$port/api/app/config" >/dev/null
  sleep 2
  take_memory opened
  stop_client
done
memory_row "idle, no service call yet (median of 3)" quiet
memory_row "idle, page opened (median of 3)" opened
fi

start_client
take_secret

# --- Ping ----------------------------------------------------------------------------------
if want ping; then
echo "== Ping of 40 servers (wall time of one /local/ping)"
"$rel/bench/vx_udp_responders" 35 5 60 >"$work/responders.out" &
responders_pid=$!
for _ in $(seq 100); do grep -q ready "$work/responders.out" 2>/dev/null && break; sleep 0.05; done
ips() {
  local from=$1 count=$2 out=""
  for ((i = from; i < from + count; i++)); do out+="\"127.0.0.$((10 + i))\","; done
  echo "{\"ips\":[${out%,}]}"
}
ping_row() {
  local label=$1 body=$2 t0 t1
  t0=$(now_ns)
  local_call -X POST -d "$body" "http://127.0.0.1:$port/local/ping" >"$work/ping.json"
  t1=$(now_ns)
  row "$label" "$(awk -v n=$((t1 - t0)) 'BEGIN {printf "%.1f ms", n / 1e6}')"
}
# 35 answering servers and 5 more answering ones (the first five again) make 40 that answer.
answering="$(ips 0 35 | sed 's/]}$//'),$(ips 0 5 | sed 's/^{"ips":\[//')"
ping_row "40 answering" "$answering"
ping_row "35 answering, 5 silent" "$(ips 0 40)"
# The list's latency test: ten probes of each, 100 ms apart (goals: 1.6 s and 2.6 s).
with_n() { sed 's/}$/,"n":10}/'; }
ping_row "40 answering, 10 probes each" "$(echo "$answering" | with_n)"
ping_row "35 answering, 5 silent, 10 probes each" "$(ips 0 40 | with_n)"
kill "$responders_pid" 2>/dev/null || true
responders_pid=""
fi

# --- Throughput ----------------------------------------------------------------------------
if want throughput; then
runs=${VX_BENCH_RUNS:-1}
echo "== /local/state under wrk (5 s each$( ((runs > 1)) && echo ", median of $runs runs"))"
to_ms() {
  awk -v v="$1" 'BEGIN {
    n = v + 0; u = v; sub(/^[0-9.]+/, "", u)
    if (u == "us") n /= 1000; else if (u == "s") n *= 1000
    printf "%.2f", n }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
for c in 1 16 64; do
  all_rps=() all_p99=() each=""
  for ((run = 0; run < runs; run++)); do
    local_call -X POST -d '{}' "http://127.0.0.1:$port/local/hb" >/dev/null
    threads=$((c < 2 ? 1 : 2))
    load=$(cut -d' ' -f1 /proc/loadavg)
    wrk -t"$threads" -c"$c" -d5s --latency -H "X-VX: $secret" "http://127.0.0.1:$port/local/state" >"$work/wrk.out"
    rps=$(awk '/^Requests\/sec/ {printf "%.0f", $2}' "$work/wrk.out")
    p99=$(to_ms "$(awk '$1 == "99%" {print $2}' "$work/wrk.out")")
    all_rps+=("$rps") all_p99+=("$p99")
    each+=" $rps (load $load)"
  done
  row "$c connections" "$(printf '%10.0f req/s   p99 %s ms' "$(median "${all_rps[@]}")" "$(median "${all_p99[@]}")")"
  if ((runs > 1)); then row "" "runs:$each"; fi
done
fi

# --- Hostile connections -------------------------------------------------------------------
# 250 idle and 250 trickling connections (a head one byte every 2 s), each opened again when the
# client closes it, while the page's requests are timed. The client must stay up and answer
# /local/state with p99 under 200 ms; the run fails otherwise.
load_status=0
want hostile && for reconnect in 1000 0; do
  echo "== /local/state beside 500 hostile connections, each reopened ${reconnect} ms after it is closed"
  "$rel/bench/vx_hold_load" "$port" "$secret" 250 250 20 "$reconnect" | sed 's/^/  /' ||
    load_status=1
  kill -0 "$client_pid" 2>/dev/null || { echo "  the client ended"; load_status=1; break; }
done
stop_client

# --- New adapters while connected ----------------------------------------------------------
# A connected client over ps-sim's two-adapter machine; each trial adds an adapter to the
# simulated machine (its settings exist first), then gives it a default route in this namespace
# (a veth pair) and times until the simulated machine shows the connected servers on it.
adapter_status=0
if want adapters; then
echo "== New adapter while connected: default route to connected servers (10 each)"
machine=$work/machine.json
cat >"$machine" <<'JSON'
{"adapters": [
  {"ifIndex": 12, "name": "Ethernet", "guid": "{0-12}", "status": "Up", "nameServer": ""},
  {"ifIndex": 7, "name": "Wi-Fi", "guid": "{0-7}", "status": "Up", "nameServer": "192.168.1.1"}],
 "routes": [{"ifIndex": 12, "metric": 25}, {"ifIndex": 7, "metric": 35}],
 "faults": {}, "flushes": 0, "runs": []}
JSON
# Changes the machine between two runs of the simulator, under its lock.
sim_edit() { flock "$machine.lock" bash -c 'jq "$1" "$2" >"$2.bench" && mv "$2.bench" "$2"' _ "$1" "$machine"; }
name_server() { jq -r --argjson i "$1" '.adapters[] | select(.ifIndex == $i) | .nameServer' "$machine"; }
runs_now() { jq '.runs | length' "$machine"; }
veth() { ip link add "$1" type veth peer name "$1p" && ip link set "$1p" up && ip link set "$1" up; }
veth vxeth && ip addr add 10.77.1.2/24 dev vxeth && ip route add default via 10.77.1.1 dev vxeth metric 25
veth vxwifi && ip addr add 10.77.2.2/24 dev vxwifi && ip route add default via 10.77.2.1 dev vxwifi metric 35
"$rel/bench/vx_udp_responders" 1 0 600 >"$work/responders.out" &
responders_pid=$!
for _ in $(seq 100); do grep -q ready "$work/responders.out" 2>/dev/null && break; sleep 0.05; done
# The client's script folder is made under TMPDIR: one of this run's own.
mkdir -p "$work/tmp"
export VX_PS_SIM_STATE=$machine PATH=$rel/tools/ps-sim:$PATH TMPDIR=$work/tmp
start_client
take_secret
heartbeats() { while sleep 3; do local_call -X POST -d '{}' "http://127.0.0.1:$port/local/hb" >/dev/null; done; }
heartbeats &
beat_pid=$!
reply=$(local_call -X POST -d '{"servers":["127.0.0.10"]}' "http://127.0.0.1:$port/local/connect")
[[ "$reply" == *'"ok":true'* ]] || { echo "  connect failed: $reply"; adapter_status=1; }
idx=100
for slow in 0 700; do
  sim_edit ".faults = {\"sleepMs\": $slow}"
  times=()
  for trial in $(seq 10); do
    idx=$((idx + 1))
    veth "vxn$idx" && ip addr add "10.78.$trial.2/24" dev "vxn$idx"
    sim_edit ".adapters += [{\"ifIndex\": $idx, \"name\": \"USB $idx\", \"guid\": \"{0-$idx}\", \"status\": \"Up\", \"nameServer\": \"10.0.0.53\"}] | .routes += [{\"ifIndex\": $idx, \"metric\": 15}]"
    t0=$(now_ns)
    ip route add default via "10.78.$trial.1" dev "vxn$idx" metric 15
    until [[ "$(name_server "$idx")" == 127.0.0.10 ]]; do
      (($(now_ns) - t0 < 20000000000)) || break
      sleep 0.01
    done
    times+=($(($(now_ns) - t0)))
    # Unplugged again before the next trial, and the query that this starts let finish.
    before=$(runs_now)
    ip link del "vxn$idx"
    sim_edit "del(.adapters[] | select(.ifIndex == $idx)) | del(.routes[] | select(.ifIndex == $idx))"
    for _ in $(seq 1000); do (($(runs_now) > before)) && break; sleep 0.01; done
  done
  sorted=($(printf '%s\n' "${times[@]}" | sort -n))
  label=$([[ $slow == 0 ]] && echo "ps-sim as is" || echo "PowerShell runs of ${slow} ms")
  row "  $label" "$(awk -v m="${sorted[5]}" -v w="${sorted[9]}" 'BEGIN {printf "median %7.1f ms   worst %7.1f ms", m / 1e6, w / 1e6}')"
  ((sorted[9] < 10000000000)) || adapter_status=1
done
kill "$beat_pid" 2>/dev/null || true
beat_pid=""
local_call -X POST -d '{}' "http://127.0.0.1:$port/local/disconnect" >/dev/null
stop_client
fi

((load_status == 0 && adapter_status == 0))
