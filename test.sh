#!/usr/bin/env bash
# ./test.sh [ctest arguments…]
# Installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/tools/setup.sh"
cd "$top/build"
# A test that fails is run once more before it counts: WebEngine and timer
# tests can stumble on a machine loaded by the parallel run. The ones that
# needed the second run are named at the end, so a test that only passes on
# its retry does not go unseen.
mkdir -p Testing
log="Testing/ctest-output.log"
set +e
ctest --output-on-failure -j"$(nproc)" --timeout 600 --repeat until-pass:2 "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
# CTest prints a retry without the "n/total" counter in front of it.
mapfile -t retried < <(sed -nE 's/^ +Test +#[0-9]+: (.*[^ ]) \.+ +Passed .*/\1/p' "$log" | sort -u)
echo
if ((${#retried[@]})); then
  echo "${#retried[@]} test(s) passed only on their second try:"
  printf '  %s\n' "${retried[@]}"
else
  echo "No test needed a second try."
fi
exit "$status"
