#!/usr/bin/env bash
# web.sh [BUILD_DIR] [SIEVES]: the web page's figures (bench/web_bench.mjs) in headless
# chromium: the sieve's passes per second against the native program, start-up to the first
# screen, the download size. Builds the page (tools/web.sh --build-only) and BUILD_DIR's
# korvalt (default build/) first; puppeteer-core comes from tests/web (tests/web/run.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
"$here/../tools/web.sh" --build-only >/dev/null
cmake --build "$build" --target korvalt >/dev/null
[ -d "$here/../tests/web/node_modules/puppeteer-core" ] ||
  (cd "$here/../tests/web" && npm ci --no-audit --no-fund --loglevel=error)
timeout 900 node "$here/web_bench.mjs" --page "$here/../build-web/page" --native "$build" \
  --sieves "${2:-400}"
