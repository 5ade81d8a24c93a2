#!/usr/bin/env bash
# Checks the ladder of src/ (src/ladder.txt) against the headers the compiler
# itself reads: every source and header file under src/ is run through the
# preprocessor (g++ -MM), and each header it reaches, however it was spelled
# (<dir/x.h>, "../dir/x.h", a comment inside the directive, a macro), must be in
# the file's own folder or in a folder on a lower floor. Every folder under src/
# must stand on the ladder. Usage: layers.sh [source-root] (default: src).
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-src}
ladder="$root/ladder.txt"
[ -f "$ladder" ] || { echo "layering: $ladder is missing" >&2; exit 1; }
cxx=${CXX:-g++}

declare -A floor=()
n=0
while IFS= read -r line; do
  line=${line%%|*}
  line=${line%%#*}
  read -ra dirs <<<"$line"
  [ ${#dirs[@]} -gt 0 ] || continue
  for d in "${dirs[@]}"; do
    [ -z "${floor[$d]:-}" ] || { echo "layering: $d stands twice on the ladder" >&2; exit 1; }
    floor[$d]=$n
  done
  n=$((n + 1))
done <"$ladder"

bad=0
for dir in "$root"/*/; do
  d=$(basename "$dir")
  [ -n "${floor[$d]:-}" ] || { echo "layering: src/$d stands on no floor of $ladder" >&2; bad=1; }
done
for d in "${!floor[@]}"; do
  [ -d "$root/$d" ] || { echo "layering: $ladder names $d, which is not a folder" >&2; bad=1; }
done

mapfile -t files < <(find "$root" -mindepth 2 -name '*.cpp' -o -mindepth 2 -name '*.h' | sort)
# -MG: a header missing here (the Windows system headers, a misspelt one) is
# listed as written instead of failing the run. One preprocessor run for all.
deps=$("$cxx" -std=c++20 -I "$root" -MM -MG -x c++ "${files[@]}" 2>&1) || {
  echo "$deps" >&2
  echo "layering: the preprocessor failed" >&2
  exit 1
}
# One rule per file ("x.o: the/file.cpp dep dep ..."), continuation lines joined;
# each path made relative to the source root, "dir/../" folded away.
floors=$(for d in "${!floor[@]}"; do echo "$d ${floor[$d]}"; done)
sed -e ':a' -e '/\\$/N; s/\\\n//; ta' <<<"$deps" | awk -v root="$root" -v floors="$floors" '
  function norm(p,    n, i, k, part, out) {
    if (index(p, root "/") == 1) p = substr(p, length(root) + 2)
    else if (p ~ /^\//) return ""            # a system or library header
    n = split(p, part, "/"); k = 0
    for (i = 1; i <= n; i++) {
      if (part[i] == "." || part[i] == "") continue
      if (part[i] == "..") { if (k > 0) k--; else return ""; continue }
      out[++k] = part[i]
    }
    if (k < 2) return ""                      # a bare name such as windows.h
    return out[1]
  }
  BEGIN { n = split(floors, f, "\n"); for (i = 1; i <= n; i++) { split(f[i], kv, " "); fl[kv[1]] = kv[2] } }
  {
    sub(/^[^:]*:[ \t]*/, "")
    m = split($0, w, /[ \t]+/)
    from = norm(w[1])
    for (i = 2; i <= m; i++) {
      to = norm(w[i])
      if (to == "" || !(to in fl) || to == from) continue
      if (!(from in fl) || fl[to] + 0 >= fl[from] + 0) {
        printf "layering: %s reads %s (%s may not include %s)\n", w[1], w[i], from, to > "/dev/stderr"
        bad = 1
      }
    }
  }
  END { exit bad }' || bad=1
[ $bad -eq 0 ] || { echo "layering: a folder includes one on its own floor or above (see $ladder)" >&2; exit 1; }
echo "layering: ok"
