#!/usr/bin/env bash
# The service simulator's own tests, with node's test runner. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/../../tools/service-sim"
exec node --test --test-reporter=spec
