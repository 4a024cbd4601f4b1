#!/usr/bin/env bash
# run.sh NATIVE_BUILD: the browser stage of ./test. Builds the page into build-web/
# (tools/web.sh --build-only), installs puppeteer-core from the committed lock file when it is
# not installed yet, and runs browser_test.mjs in headless chromium against NATIVE_BUILD's
# korvalt and test images.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
native=$(cd "${1:?usage: tests/web/run.sh NATIVE_BUILD}" && pwd)

"$here/../../tools/web.sh" --build-only

# npm ci installs exactly the lock file; it is run again only when the lock file changed.
stamp="$here/node_modules/.korvalt-lock"
if ! cmp -s "$here/package-lock.json" "$stamp" 2>/dev/null; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$here/package-lock.json" "$stamp"
fi

# Each case has its own timeouts; this bounds the whole stage should the browser hang.
timeout 600 node "$here/browser_test.mjs" --page "$here/../../build-web/page" --native "$native"
