#!/usr/bin/env bash
# tools/include-graph.sh: the include graph of src/ folder by folder, as the sources draw it: one
# line "FROM -> TO (N)" for each folder whose files include N times a header of another folder
# (#include "TO/..."), web/ counted as the folder web. The headers of src/ itself (state.h,
# quoted.h, text.h) and generated ones (version.h) are seen by all and draw no arrow. The order
# that the build holds these arrows to is written once, in CMakeLists.txt ("the include graph").
#
#   tools/include-graph.sh [SOURCE_DIR]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
[ -d "$root/src" ] || { echo "tools/include-graph.sh: no src/ folder in $root" >&2; exit 2; }

folders=()
for dir in "$root"/src/*/; do folders+=("$(basename "$dir")"); done

for from in "${folders[@]}" web; do
  if [ "$from" = web ]; then dir="$root/web"; else dir="$root/src/$from"; fi
  [ -d "$dir" ] || continue
  # Only the files of the folder itself (web/node_modules and the like are not ours).
  find "$dir" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
    xargs -0 -r sed -nE 's@^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z_]+)/[^"]*".*@\1@p' |
    while read -r to; do
      if [ "$to" != "$from" ] && [ -d "$root/src/$to" ]; then echo "$to"; fi
    done | sort | uniq -c | while read -r count to; do
      echo "$from -> $to ($count)"
    done
done
