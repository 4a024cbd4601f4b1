#!/usr/bin/env bash
# tools/make-icon.sh: draws the desktop icons in packaging/ from the machine's own screen: the
# top-left 64 x 64 pixels of the demo system's screen at its first key wait (the inverse
# KORVALT banner and the first lines under it), as they are (64 x 64) and doubled with sharp
# pixels (128 x 128). Run after a change of the demo's screen; needs ImageMagick.
#
#   tools/make-icon.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ -x "$build/korvalt" ] || { echo "tools/make-icon.sh: $build/korvalt not built" >&2; exit 2; }
command -v convert >/dev/null || { echo "tools/make-icon.sh: ImageMagick's convert not found" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/korvalt" --headless --demo --log "$work/z88.log" --screenshot "$work/boot.png"
# The machine's screen starts at pixel row 32.
convert "$work/boot.png" -crop 64x64+0+32 +repage -strip "$root/packaging/korvalt-64.png"
convert "$work/boot.png" -crop 64x64+0+32 +repage -filter point -resize 200% -strip \
  "$root/packaging/korvalt-128.png"
echo "wrote packaging/korvalt-64.png and packaging/korvalt-128.png"
