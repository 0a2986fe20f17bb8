#!/usr/bin/env bash
# Installs the Debian packages of tools/packages.txt that are missing, then
# configures and builds into build/. Sourced by run.sh and test.sh.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < "$top/tools/packages.txt"

if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  if [[ $(id -u) -eq 0 ]]; then sudo=""
  elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then sudo="sudo"
  else
    echo "error: these Debian packages are missing and installing them needs root:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 2
  fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# One cache for every checkout: paths are taken relative to the checkout and
# the working folder is not hashed, so a fresh clone elsewhere hits the cache.
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
# CI keeps line tables only (backtraces still name file and line); local
# builds keep full debug information.
if [[ "${CI:-}" == true ]]; then light_debug=ON; else light_debug=OFF; fi
# Configure every time: folders are picked up when they appear.
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE="${VELM_BUILD_TYPE:-RelWithDebInfo}" \
  -DVELM_LIGHT_DEBUG_INFO="$light_debug" >/dev/null
cmake --build "$top/build" -- -j"$(nproc)"
