#!/usr/bin/env bash
# Shows that .ci/layers.sh catches each way a folder can include one above it:
# a small tree of two floors, made clean, then broken once per way.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

make_tree() {
  rm -rf "$tmp/src"
  mkdir -p "$tmp/src/low" "$tmp/src/high"
  printf 'low | the lower floor\nhigh | the upper floor\n' >"$tmp/src/ladder.txt"
  printf '#pragma once\ninline int low_one() { return 1; }\n' >"$tmp/src/low/low.h"
  printf '#pragma once\n#include "low/low.h"\ninline int high_two() { return 2 * low_one(); }\n' >"$tmp/src/high/high.h"
  printf '#include "low/low.h"\nint low_f() { return low_one(); }\n' >"$tmp/src/low/low.cpp"
  printf '#include "high/high.h"\nint high_f() { return high_two(); }\n' >"$tmp/src/high/high.cpp"
}

fails=0
expect() {  # expect pass|fail "what" : runs the check on the tree as it stands
  local want=$1 what=$2 got=pass
  bash .ci/layers.sh "$tmp/src" >/dev/null 2>&1 || got=fail
  if [ "$got" != "$want" ]; then
    echo "layers_test: $what: expected $want, got $got" >&2
    fails=1
  fi
}

make_tree
expect pass "a clean tree"

make_tree
printf '#include <high/high.h>\n' >>"$tmp/src/low/low.cpp"
expect fail "an include in angle brackets"

make_tree
printf '#include "../high/high.h"\n' >>"$tmp/src/low/low.cpp"
expect fail "an include through the parent folder"

make_tree
printf '#include /* the upper floor */ "high/high.h"\n' >>"$tmp/src/low/low.cpp"
expect fail "an include with a comment inside"

make_tree
printf '#pragma once\n#include "high/high.h"\n' >"$tmp/src/low/only_header.h"
expect fail "a header that no source file includes"

make_tree
printf '#include "low/missing.h"\n' >>"$tmp/src/high/high.cpp"
printf '#include "high/missing.h"\n' >>"$tmp/src/low/low.cpp"
expect fail "an include of a header that does not exist"

make_tree
mkdir -p "$tmp/src/stray"
printf 'int stray_f() { return 0; }\n' >"$tmp/src/stray/stray.cpp"
expect fail "a folder on no floor"

make_tree
printf 'low high | one floor\n' >"$tmp/src/ladder.txt"
printf '#include "high/high.h"\n' >>"$tmp/src/low/low.cpp"
expect fail "an include of a folder on the same floor"

[ $fails -eq 0 ] || exit 1
echo "layers_test: ok"
