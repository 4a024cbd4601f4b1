#!/usr/bin/env bash
# run.sh KORVALT DEMO_FOLDER: korvalt --dap against DebugClient (client_test.mjs), on the demo
# with its labels and listing. Installs @vscode/debugadapter-testsupport from the committed lock
# file when it is not installed yet; exits 77 (skipped) when npm cannot reach its registry.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 2 ] || { echo "usage: tests/dap/run.sh KORVALT DEMO_FOLDER" >&2; exit 2; }

# npm ci installs exactly the lock file; it is run again only when the lock file changed.
stamp="$here/node_modules/.korvalt-lock"
if ! cmp -s "$here/package-lock.json" "$stamp" 2>/dev/null; then
  if ! (cd "$here" && npm ci --no-audit --no-fund --loglevel=error); then
    if ! (cd "$here" && timeout 60 npm ping --loglevel=error) >/dev/null 2>&1; then
      echo "run.sh: npm cannot reach its registry ($(npm config get registry)):" \
           "@vscode/debugadapter-testsupport is not installed, the adapter's client test is skipped" >&2
      exit 77
    fi
    echo "run.sh: npm ci failed in $here" >&2
    exit 1
  fi
  cp "$here/package-lock.json" "$stamp"
fi

# Each request has its own timeout (10 s); this bounds the whole run should the adapter hang.
exec timeout 300 node "$here/client_test.mjs" --korvalt "$1" \
  --symbols "$2/demo.sym" --listing "$2/demo.lst" --source "$here/../../roms/demo/main.asm"
