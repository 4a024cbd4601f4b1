#!/usr/bin/env bash
# regenerate.sh: write tests/demo/expected/<name>.png for every case of cases.txt, from the
# korvalt of a build. Look at each image before committing it: it becomes what the test wants.
#   tests/demo/regenerate.sh [BUILD_DIR]      (default: build, at the top of the checkout)
# The runs are the test's own (demo_e2e_test.cpp): same options, same pass limit.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
korvalt=$build/korvalt
if [ ! -x "$korvalt" ]; then
  echo "regenerate.sh: no $korvalt; build the korvalt target first" >&2
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$here/expected"
while IFS='|' read -r name images speaker keys; do
  case $name in ''|'#'*) continue ;; esac
  if [ "$images" = files ]; then
    source_args=(--rom "$build/demo/Z88.rom" --bank2 "$build/demo/bank2.z88")
  else
    source_args=(--demo)
  fi
  "$korvalt" --headless "${source_args[@]}" --keys "$keys" \
    --screenshot "$here/expected/$name.png" --log "$scratch/$name.log" --max-passes 30000000
  echo "expected/$name.png ($speaker)"
done < "$here/cases.txt"
