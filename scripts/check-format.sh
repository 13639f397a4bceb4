#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what the repository's .clang-format makes of it, and
# lists those files. Debian's clang-format 14 (scripts/deps.sh installs it) is required, since
# other versions lay out some constructs differently and would flag files that are in order.
#   scripts/check-format.sh          check only
#   scripts/check-format.sh --fix    rewrite the files that differ in place
set -euo pipefail
cd "$(dirname "$0")/.."

tool=${CLANG_FORMAT:-clang-format}
version=$("$tool" --version 2>/dev/null || true)
if [[ ! "$version" =~ version\ 14\. ]]; then
  echo "check-format: needs clang-format 14 (scripts/deps.sh installs it), found: ${version:-none}" >&2
  exit 2
fi

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if ((${#files[@]} == 0)); then
  echo "check-format: no C++ files listed by git" >&2
  exit 2
fi

if [[ "${1:-}" == --fix ]]; then
  "$tool" -i --style=file "${files[@]}"
  exit 0
fi

# --dry-run --Werror reports every difference as "<file>:<line>:<col>: error: ..." and exits
# non-zero; the file names are collected from those lines.
if output=$("$tool" --dry-run --Werror --style=file "${files[@]}" 2>&1); then
  exit 0
fi
mapfile -t bad < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' <<<"$output" | sort -u)
if ((${#bad[@]} == 0)); then
  echo "$output" >&2  # clang-format failed for another reason: show it as it is
else
  echo "check-format: these files differ from .clang-format (scripts/check-format.sh --fix):" >&2
  printf '  %s\n' "${bad[@]}" >&2
fi
exit 1
