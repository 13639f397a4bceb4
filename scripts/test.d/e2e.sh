#!/usr/bin/env bash
# Browser tests of the real Linux client (tests/browser/), with Playwright driving Debian's chromium.
# They run inside a network namespace that has only loopback: the page's built-in server list
# holds public resolvers, and nothing may leave the machine. One file at a time: every test
# starts a client, and a client takes the machine-wide single-instance lock.
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -x build/linux/client/Verdanox && -x build/linux/tools/standins/fake_browser ]] ||
  cmake --build --preset linux --target Verdanox ps_sim fake_browser -j2
exec unshare -n bash -c 'ip link set lo up && exec xvfb-run -a -s "-screen 0 1280x1024x24" node --test --test-concurrency=1 --test-reporter=spec tests/browser/'
