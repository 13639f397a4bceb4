#!/usr/bin/env bash
# Fresh Debian machine to a running client: installs what is missing and builds the client.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh linux
echo "client built: $PWD/build/linux/client/Verdanox"
echo "Windows executables: scripts/build.sh windows (build/windows/client/Verdanox.exe)"
