#!/usr/bin/env bash
# ./run.sh [Velmorant|CheckVelm|AdminVelm] [arguments…]
# Installs what is missing, builds, prepares the database, and starts the
# named program.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
prog="Velmorant"
case "${1:-}" in
  Velmorant|CheckVelm|AdminVelm) prog="$1"; shift ;;
esac
"$top/tools/setup.sh"
# Installation step: a program folder without its tables gets them, and the
# administration row, from the checker's run without a window (no display
# needed). The checker's window itself is for checks by hand.
home="${VELMORANT_HOME:-$top/build/bin}"
if [[ "$prog" != "CheckVelm" && ! -f "$home/data/Admin.adt" ]]; then
  "$top/build/bin/CheckVelm" -prepare
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found. Run it under a virtual X server, for example:" >&2
  echo "  xvfb-run -a -s '-screen 0 1280x1024x24' $top/build/bin/$prog $*" >&2
  exit 1
fi
exec "$top/build/bin/$prog" "$@"
