#!/usr/bin/env bash
# readme-screenshots.sh [BUILD_DIR]: make the README's pictures of the demo system again, from
# headless runs with scripted keys (the same keys give the same pictures, every time).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
korvalt="$build/korvalt"
[ -x "$korvalt" ] || { echo "readme-screenshots: $korvalt not built (run ./run or ./test)" >&2; exit 1; }
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

"$korvalt" --demo --headless --log "$log" --screenshot "$root/docs/demo.png" \
    --keys 'Hello from the Z88!{Enter}This screen is drawn by a system image written in Z80 assembly for Korvalt.{Enter}{F3}'
"$korvalt" --demo --headless --log "$log" --screenshot "$root/docs/help.png" --keys '{F5}'
# The web page (tools/web.sh --build-only and tests/web's npm packages first).
node "$root/tests/web/page_picture.mjs" "$root/docs/web.png" "$root/build-web/page"
echo "wrote docs/demo.png, docs/help.png and docs/web.png"
