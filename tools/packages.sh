# packages.sh: the Debian packages the project builds, tests and runs with; sourced by ./run
# and ./test. Installs only what is missing, with sudo when not root, never asking.
KORVALT_PACKAGES=(
  cmake g++ make pkg-config
  libgtest-dev
  libsdl2-dev libpng-dev
  libedit-dev tmux
  nlohmann-json3-dev
  console-setup-linux
  z80asm
  libz80ex-dev
  xvfb imagemagick xdotool
  clang libclang-rt-dev
  help2man dpkg-dev lintian desktop-file-utils
  emscripten chromium
)
# The browser tests install puppeteer-core with npm, which some nodejs packages bring along;
# Debian's npm only when there is none.
command -v npm >/dev/null 2>&1 || KORVALT_PACKAGES+=(npm)

korvalt_install_packages() {
  local missing=()
  local p
  for p in "${KORVALT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo -n)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq </dev/null || true
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}
