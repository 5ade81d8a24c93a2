#!/usr/bin/env bash
# Fails when a low module (platform, term, db, rules) includes a header of a
# module above it: the low modules must build and test without the session or any
# command folder.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=(
  [platform]="platform"
  [term]="platform term"
  [db]="platform db"
  [rules]="platform term db rules"
)
bad=0
for mod in "${!allowed[@]}"; do
  while IFS= read -r line; do
    file=${line%%:*}
    inc=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$line")
    if [[ " ${allowed[$mod]} " != *" $inc "* ]]; then
      echo "layering: $line" >&2
      bad=1
    fi
  done < <(grep -rnE '^\s*#\s*include "[a-z_]+/' "src/$mod" || true)
done
[ $bad -eq 0 ] || { echo "layering: a low module includes a higher one" >&2; exit 1; }
echo "layering: ok"
