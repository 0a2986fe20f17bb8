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
# A program folder without its database gets one from the checker first: the
# browser does not start without its tables.
home="${VELMORANT_HOME:-$top/build/bin}"
if [[ "$prog" == "Velmorant" && ! -d "$home/data" ]]; then
  echo "No database in $home/data yet: CheckVelm creates it first."
  "$top/build/bin/CheckVelm" -auto || true
fi
exec "$top/build/bin/$prog" "$@"
