#!/usr/bin/env bash
# ./test.sh [ctest arguments…]
# Installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/tools/setup.sh"
cd "$top/build"
ctest --output-on-failure -j"$(nproc)" --timeout 600 "$@"
