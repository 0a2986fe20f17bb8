#!/usr/bin/env bash
# ./test.sh [ctest arguments…]
# Installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/tools/setup.sh"
cd "$top/build"
# A test that fails is run once more before it counts: WebEngine and timer
# tests can stumble on a machine loaded by the parallel run.
ctest --output-on-failure -j"$(nproc)" --timeout 600 --repeat until-pass:2 "$@"
