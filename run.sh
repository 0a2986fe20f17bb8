#!/usr/bin/env bash
# ./run.sh [Velmorant|CheckVelm|AdminVelm] [arguments…]
# Installs what is missing, builds, and starts the named program.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
prog="Velmorant"
case "${1:-}" in
  Velmorant|CheckVelm|AdminVelm) prog="$1"; shift ;;
esac
"$top/tools/setup.sh"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found. Run it under a virtual X server, for example:" >&2
  echo "  xvfb-run -a -s '-screen 0 1280x1024x24' $top/build/bin/$prog $*" >&2
  exit 1
fi
# WebEngine's sandbox cannot run as root.
[[ $(id -u) -eq 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1
exec "$top/build/bin/$prog" "$@"
