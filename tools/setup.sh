#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine.
# Idempotent: it asks apt only for packages that are missing, installs a
# Node.js of its own (into .tools/node) only when the machine's is older than
# the page's tools accept, and runs `npm ci` only when the page's lock file or
# the Node.js in use changed since the last install.
set -euo pipefail

# One package a line.
apt_packages=(
  build-essential
  cmake
  ninja-build
  ccache
  lld
  pkg-config
  git
  libsqlite3-dev
  nlohmann-json3-dev
  libcpp-httplib-dev
  libmicrohttpd-dev
  libspdlog-dev
  libfmt-dev
  libzip-dev
  zlib1g-dev
  libdeflate-dev
  libssl-dev
  libcrypt-dev
  libbrotli-dev
  libcurl4-openssl-dev
  libcups2-dev
  cups-daemon
  libbluetooth-dev
  libicu-dev
  libglib2.0-dev
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libwebkit2gtk-4.1-dev
  libxtst-dev
  chromium-headless-shell
  fonts-noto-color-emoji
  xvfb
  xauth
  openbox
  x11-utils
  x11-xserver-utils
  xserver-xorg-core
  xserver-xorg-video-dummy
  sqlite3
  zip
  unzip
  python3-cryptography
  tzdata
)

# The long-term Node.js major installed when the machine's is too old. Debian
# 12's own is 18, older than the page's build and test tools accept.
node_major=22

apt_install() {
  local sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@"
}

install_apt_packages() {
  local missing=() p status
  for p in "${apt_packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    apt_install "${missing[@]}"
  fi
}

# "X.Y.Z" as one comparable number.
version_number() {
  local major minor patch
  IFS=. read -r major minor patch <<<"$1"
  echo $((10#${major:-0} * 1000000 + 10#${minor:-0} * 1000 + 10#${patch:-0}))
}

# Whether version X.Y.Z lies in an "engines" range: alternatives joined by
# "||", each one or more of ">=X.Y.Z" and "^X.Y.Z" (X.Y.Z or later, same major).
version_in_range() {
  local v alt c low ok
  v=$(version_number "$1")
  while read -r alt; do
    [[ -n $alt ]] || continue
    ok=1
    for c in $alt; do
      case $c in
        '>='*) low=$(version_number "${c#>=}") && ((v >= low)) || ok=0 ;;
        '^'*) low=$(version_number "${c#^}") && ((v >= low && v / 1000000 == low / 1000000)) || ok=0 ;;
        *)
          echo "setup: cannot read the Node.js range \"$2\" of ui/package.json" >&2
          exit 1
          ;;
      esac
    done
    ((ok)) && return 0
  done <<<"${2//||/$'\n'}"
  return 1
}

# Whether the given node runs and its version lies in the range.
node_fits() {
  local version
  version=$("$1" --version 2>/dev/null) || return 1
  [[ $version =~ ^v([0-9]+\.[0-9]+\.[0-9]+) ]] || return 1
  version_in_range "${BASH_REMATCH[1]}" "$2"
}

# Puts first on PATH a Node.js that the page's tools accept ("engines" of
# ui/package.json): the machine's own when it is recent enough, else one that
# npm installs from the registry's node-linux-<arch> package into
# <root>/.tools/node. The machine's Node.js is never changed.
setup_node() {
  local root=$1 dir="$1/.tools/node" range arch need=()
  case ":$PATH:" in
    *":$dir/bin:"*) ;;
    *) export PATH="$dir/bin:$PATH" ;;
  esac
  range=$(sed -n 's/^ *"node": *"\([^"]*\)".*/\1/p' "$root/ui/package.json" | head -n 1)
  if [[ -z $range ]]; then
    echo "setup: ui/package.json names no Node.js in \"engines\"" >&2
    exit 1
  fi
  if command -v node >/dev/null && node_fits node "$range"; then
    return 0
  fi

  command -v node >/dev/null || need+=(nodejs)
  command -v npm >/dev/null || need+=(npm)
  if ((${#need[@]})); then
    echo "setup: installing ${need[*]}"
    apt_install "${need[@]}"
  fi
  case $(uname -m) in
    x86_64 | amd64) arch=x64 ;;
    aarch64 | arm64) arch=arm64 ;;
    *)
      echo "setup: no Node.js package for this machine ($(uname -m)); install Node.js $range" >&2
      exit 1
      ;;
  esac
  echo "setup: Node.js $(node --version 2>/dev/null || echo '(none)') is older than $range;" \
    "installing Node.js $node_major into .tools/node"
  rm -rf "$dir"
  npm install --global --prefix "$dir" --no-audit --no-fund --loglevel=error "node-linux-$arch@$node_major"
  hash -r
  if ! node_fits "$dir/bin/node" "$range"; then
    echo "setup: the Node.js installed into .tools/node does not run or is not $range" >&2
    exit 1
  fi
}

# npm ci in ui/ when its lock file or the Node.js in use changed.
install_page_modules() {
  local root=$1 stamp="$1/ui/node_modules/.orven-lock-stamp" want
  [[ -f "$root/ui/package-lock.json" ]] || return 0
  want="$(node --version) $(sha256sum <"$root/ui/package-lock.json")"
  if [[ ! -f $stamp || "$(cat "$stamp")" != "$want" ]]; then
    echo "setup: npm ci in ui/ with Node.js $(node --version)"
    (cd "$root/ui" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$want" >"$stamp"
  fi
}

main() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  install_apt_packages
  setup_node "$root"
  install_page_modules "$root"
}

# Sourced (by its test), it only defines the steps.
if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  main "$@"
fi
