#!/usr/bin/env bash
# The hidden-page measure (bench/hidden_page.js) on the Linux build: in a loopback-only network
# namespace, on a virtual display, with Chromium at its default settings.
#   bench/hidden_page.sh [hidden-seconds] [--page-timer]
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -x build/linux/client/Verdanox && -x build/linux/tools/standins/fake_browser ]] ||
  cmake --build --preset linux --target Verdanox ps_sim fake_browser -j2
exec unshare -n bash -c 'ip link set lo up && exec xvfb-run -a -s "-screen 0 1280x1024x24" node bench/hidden_page.js "$@"' bash "$@"
