#!/usr/bin/env bash
# web.sh: build the browser page into build-web/ and serve it on this machine.
#   tools/web.sh [--build-only] [--port N]
# Needs Debian's emscripten (tools/packages.sh installs it). The page is build-web/page/; it is
# served on 127.0.0.1 only, by python3's http.server, until Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=0
port=8088
while [ $# -gt 0 ]; do
  case "$1" in
    --build-only) build_only=1 ;;
    --port)
      [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] && [ "$2" -ge 1 ] && [ "$2" -le 65535 ] ||
        { echo "web.sh: --port needs a port number from 1 to 65535" >&2; exit 2; }
      port=$2
      shift ;;
    -h|--help) sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown option '$1'" >&2
       echo "usage: tools/web.sh [--build-only] [--port N]" >&2
       exit 2 ;;
  esac
  shift
done

# Debian's emscripten finds its JavaScript parser (acorn) through node's module path.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
command -v emcmake >/dev/null || { echo "web.sh: emcmake not found: install Debian's emscripten" >&2; exit 1; }
jobs=$(nproc 2>/dev/null || echo 2)
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web -j"$jobs"
[ "$build_only" -eq 1 ] && exit 0

# The address is announced once the port is bound; a port in use is one line and status 1.
exec python3 - "$port" build-web/page <<'EOF'
import functools, http.server, sys
port, folder = int(sys.argv[1]), sys.argv[2]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
except OSError as error:
    sys.exit(f"web.sh: cannot serve on 127.0.0.1:{port}: {error.strerror}")
print(f"Korvalt in the browser: http://127.0.0.1:{port}/ (Ctrl+C stops the server)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
EOF
