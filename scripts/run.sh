#!/usr/bin/env bash
# Fresh Debian machine to a running client: installs what is missing, builds the Linux client
# and runs it against the service simulator, with ps-sim standing in for PowerShell over a demo
# machine of two adapters. The page opens in an app-mode window of the machine's browser
# (microsoft-edge, google-chrome or chromium), through scripts/demo-browser.sh, which adds
# --no-sandbox as root; without a display the address to open is printed instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target Verdanox ps_sim -j "$(nproc)"

build=$PWD/build/linux
demo=$build/demo
mkdir -p "$demo/appdata"

# The simulated machine: Ethernet (automatic resolvers) and Wi-Fi (hand-set), both up.
if [[ ! -f "$demo/machine.json" ]]; then
  cat >"$demo/machine.json" <<'JSON'
{
  "adapters": [
    {"ifIndex": 12, "name": "Ethernet", "guid": "{00000000-0000-0000-0000-100000000012}",
     "status": "Up", "nameServer": ""},
    {"ifIndex": 7, "name": "Wi-Fi", "guid": "{00000000-0000-0000-0000-100000000007}",
     "status": "Up", "nameServer": "192.168.1.1,8.8.4.4"}
  ],
  "routes": [{"ifIndex": 12, "metric": 25}, {"ifIndex": 7, "metric": 35}],
  "faults": {},
  "flushes": 0,
  "runs": []
}
JSON
fi

# The service simulator on a free loopback port; it goes when the client does.
sim_out=$demo/service-sim.out
: >"$sim_out"
node tools/service-sim/main.js --fixed-codes >"$sim_out" 2>&1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
api=""
for _ in $(seq 1 100); do
  api=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$sim_out" | head -n1 || true)
  [[ -n "$api" ]] && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$sim_out"; exit 1; }
  sleep 0.1
done
[[ -n "$api" ]] || { echo "service-sim did not start"; cat "$sim_out"; exit 1; }

# The demo's browser first on PATH, under every name the client looks for, and as $BROWSER.
mkdir -p "$demo/bin"
for name in microsoft-edge google-chrome chromium; do
  ln -sf "$PWD/scripts/demo-browser.sh" "$demo/bin/$name"
done

export VERDANOX_API=$api
export VX_PS_SIM_STATE=$demo/machine.json
export PATH=$demo/bin:$build/tools/ps-sim:$PATH
export BROWSER=$demo/bin/chromium
export AppData=$demo/appdata
echo "service simulator: $api (codes: e-mail 123456, text 12345)"
echo "simulated machine: $VX_PS_SIM_STATE"
echo "client log:        $AppData/Verdanox/log.txt"
echo "The client ends when its page stops reporting (or 2 minutes after start without a page)."
"$build/client/Verdanox"
