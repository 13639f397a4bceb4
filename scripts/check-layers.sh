#!/usr/bin/env bash
# Fails when a C++ file includes a header of a layer it may not use, and when the table allows
# an edge that no file uses, so that the table is exactly the code's layering. The layers run
# one way: platform <- base <- context <- server, dns, window <- service, app <- local <- main
# (service and app over server; local over app, dns and server), so a lower layer never reaches
# up, dns knows nothing of HTTP, and dns and service stay apart. Includes are written from the
# repository root ("client/base/log.h"); a name found beside the including file counts as that
# folder's.
#
# Rule table: a file belongs to the first row whose folder (or file) its path starts with, and
# may include its own layer and those listed; "*" is any layer. "tests" holds what starts real
# programs (the client's integration tests, the setup program's test under Wine) and the shared
# fixtures; "tools" the simulators and stand-in programs. fuzz and bench drive the client's
# pieces directly.
#   folder               layer      may also include
rules='
platform/              platform   -
client/base/           base       platform
client/context/        context    base platform
client/server/         server     context base platform
client/dns/            dns        context base platform
client/service/        service    server context base platform
client/window/         window     context base platform
client/app/            app        server context base platform
client/local/          local      app dns server context base platform
client/main.cpp        main       local app dns service window server context platform
setup/                 setup      dns context base platform
tests/                 tests      *
tools/                 tools      window platform
fuzz/                  fuzz       local dns service server context base platform
bench/                 bench      service platform
resources/             resources  platform
'
# A layer's own tests (files named *_test.cpp or *test_support*, or in a testing/ folder) keep
# to its rules but may also use the shared fixtures of these layers:
test_extra='tests'
set -euo pipefail
cd "$(dirname "$0")/.."

declare -a prefixes=() layers=()
declare -A allowed=()
while read -r prefix layer may; do
  [[ -n "$prefix" ]] || continue
  prefixes+=("$prefix")
  layers+=("$layer")
  allowed[$layer]="$layer ${may//-/}"
done <<<"$rules"

# Prints the layer of a repository path, or nothing when no row covers it.
layerOf() {
  local i
  for i in "${!prefixes[@]}"; do
    if [[ "$1" == "${prefixes[$i]}"* ]]; then
      echo "${layers[$i]}"
      return
    fi
  done
}

isTestCode() {
  local name=${1##*/}
  [[ "$name" == *_test.cpp || "$name" == *test_support* || "/$1" == */testing/* ]]
}

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if ((${#files[@]} == 0)); then
  echo "check-layers: no C++ files listed by git" >&2
  exit 2
fi

problems=0
declare -A used=()
for file in "${files[@]}"; do
  layer=$(layerOf "$file")
  if [[ -z "$layer" ]]; then
    echo "$file: in no layer; add its folder to the table in scripts/check-layers.sh"
    problems=$((problems + 1))
    continue
  fi
  uses=" ${allowed[$layer]} "
  isTestCode "$file" && uses+="$test_extra "
  while IFS=: read -r line target; do
    [[ -f "${file%/*}/$target" && "$file" == */* ]] && target="${file%/*}/$target"
    to=$(layerOf "$target")
    if [[ -z "$to" ]]; then
      echo "$file:$line: includes \"$target\", which is in no layer"
      problems=$((problems + 1))
    elif [[ "$uses" != *" * "* && "$uses" != *" $to "* ]]; then
      echo "$file:$line: includes \"$target\": $layer may not use $to"
      problems=$((problems + 1))
    else
      used["$layer $to"]=1
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed -E 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1:\2/')
done

# The table holds exactly the edges the code has: an allowed use that no file makes is an error
# too, so that the table (and the layer line in the README) never claims more than is there.
for layer in "${!allowed[@]}"; do
  read -r -a may <<<"${allowed[$layer]}"
  for to in "${may[@]}"; do
    [[ "$to" == "$layer" || "$to" == "*" || -n "${used["$layer $to"]:-}" ]] && continue
    echo "$layer may use $to, but no file of $layer includes one of $to: drop it from the table"
    problems=$((problems + 1))
  done
done

if ((problems)); then
  echo "check-layers: $problems problem(s) with the layering (rules at the top of scripts/check-layers.sh)" >&2
  exit 1
fi
