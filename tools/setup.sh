#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine.
# Idempotent: it asks apt only for packages that are missing, and runs
# `npm ci` only when the page's lock file changed since the last install.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

apt_packages=(
  build-essential cmake ninja-build pkg-config git
  libsqlite3-dev nlohmann-json3-dev libcpp-httplib-dev libspdlog-dev libfmt-dev
  libmicrohttpd-dev
  libzip-dev libssl-dev libcrypt-dev libbrotli-dev libcurl4-openssl-dev libcups2-dev
  libicu-dev libgtest-dev libgmock-dev libbenchmark-dev
  libwebkit2gtk-4.1-dev
  chromium xvfb xauth sqlite3 zip unzip
)

missing=()
for p in "${apt_packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "setup: Node.js and npm are required for the page build" >&2
  exit 1
fi

if [[ -f "$here/ui/package-lock.json" ]]; then
  stamp="$here/ui/node_modules/.orven-lock-stamp"
  if [[ ! -f "$stamp" ]] || ! cmp -s "$stamp" "$here/ui/package-lock.json"; then
    echo "setup: npm ci in ui/"
    (cd "$here/ui" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$here/ui/package-lock.json" "$stamp"
  fi
fi
