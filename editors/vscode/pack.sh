#!/usr/bin/env bash
# pack.sh OUT_DIR: packs the VS Code extension into OUT_DIR/korvalt-VERSION.vsix with
# @vscode/vsce, installed from the committed lock file (package-lock.json) when it is not
# installed yet. VERSION is the project's own (project() in CMakeLists.txt), each part as a
# number (0.01 is 0.1.0), as a .vsix must carry. Nothing is published and no login or
# publisher token is needed. Exits 77 when npm cannot reach its registry to install vsce.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 1 ] || { echo "usage: editors/vscode/pack.sh OUT_DIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)

# npm ci installs exactly the lock file; it is run again only when the lock file changed.
stamp="$here/node_modules/.korvalt-lock"
if ! cmp -s "$here/package-lock.json" "$stamp" 2>/dev/null; then
  if ! (cd "$here" && npm ci --no-audit --no-fund --loglevel=error); then
    if ! (cd "$here" && timeout 60 npm ping --loglevel=error) >/dev/null 2>&1; then
      echo "pack.sh: npm cannot reach its registry ($(npm config get registry)):" \
           "@vscode/vsce is not installed, the extension is not packed" >&2
      exit 77
    fi
    echo "pack.sh: npm ci failed in $here" >&2
    exit 1
  fi
  cp "$here/package-lock.json" "$stamp"
fi

line=$(grep -m1 -E '^project\(korvalt VERSION [0-9.]+' "$here/../../CMakeLists.txt") || {
  echo "pack.sh: no project(korvalt VERSION ...) in CMakeLists.txt" >&2; exit 1; }
IFS=. read -r major minor patch _ <<<"$(sed -E 's/.*VERSION ([0-9.]+).*/\1/' <<<"$line")"
version="$((10#${major:-0})).$((10#${minor:-0})).$((10#${patch:-0}))"

# The package is made from a copy holding only the extension's own files, with the version set,
# so the source folder is never written and node_modules (vsce's own) cannot slip in.
stage=$(mktemp -d "$out/stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cp -L "$here/package.json" "$here/extension.js" "$here/README.md" "$here/LICENSE" \
      "$here/.vscodeignore" "$stage/"
node -e '
  const fs = require("fs");
  const file = process.argv[1];
  const manifest = JSON.parse(fs.readFileSync(file, "utf8"));
  manifest.version = process.argv[2];
  delete manifest.devDependencies;
  fs.writeFileSync(file, JSON.stringify(manifest, null, 2) + "\n");
' "$stage/package.json" "$version"

vsix="$out/korvalt-$version.vsix"
rm -f "$vsix"
# No repository is named: the project has no public address to give, and the README has no
# relative links that one would be needed for. No dependencies: the extension has none.
(cd "$stage" && node "$here/node_modules/@vscode/vsce/vsce" package \
   --no-dependencies --allow-missing-repository --out "$vsix" </dev/null)
echo "$vsix"
