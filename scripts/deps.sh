#!/usr/bin/env bash
# Installs every Debian and npm package the project needs. Safe to run again: it installs only
# what is missing. chromium drives the page's browser tests and shows the demo (the emoji font
# lets it draw the page's emoji, as Windows does); iproute2 and util-linux give the tests their
# loopback-only network namespace; xvfb gives the Wine tests of the client's own window a
# display; clang with its sanitizer and libFuzzer runtimes builds the fuzz targets; clang-format
# (Debian's, version 14) and git serve the tree's format and layering checks; lld links the Linux
# release build; curl fetches the page and calls the client in bench/run.sh. wine64-preloader
# reserves the address ranges Windows programs need before anything else is mapped: without it,
# now and then a Wine program dies as it starts ("failed to map the shared user data") because
# the host placed a library where Windows keeps that page.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build ccache g++ make pkg-config
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  wine wine64 wine64-preloader
  libboost-dev nlohmann-json3-dev libssl-dev googletest
  libbenchmark-dev wrk curl
  clang-14 libclang-rt-14-dev llvm-14 clang-format git lld
  ca-certificates
  chromium fonts-noto-color-emoji iproute2 util-linux
  xvfb xauth xdotool
)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [[ -f package.json ]]; then
  # The stamp holds the hash of the lock file that the last complete install followed, so an
  # interrupted install is redone and a checkout that only touched the file is not; a package
  # that has gone missing since is put back too.
  stamp=node_modules/.vx-installed
  want=$(sha256sum package-lock.json | cut -d' ' -f1)
  present=$(node -e 'const d = require("./package.json").dependencies || {};
    const fs = require("fs");
    process.stdout.write(Object.keys(d).every((n) => fs.existsSync(`node_modules/${n}/package.json`)) ? "yes" : "no")')
  if [[ "$(cat "$stamp" 2>/dev/null)" != "$want" || "$present" != yes ]]; then
    npm ci --no-audit --no-fund
    echo "$want" >"$stamp"
  fi
fi
