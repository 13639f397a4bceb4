#!/usr/bin/env bash
# Unit tests of the page's modules and of its build step, with node's test runner.
set -euo pipefail
cd "$(dirname "$0")/../../client/ui"
exec node --test --test-reporter=spec test/
