#!/usr/bin/env bash
# tools/fuzz.sh [seconds per target] [target…]
# Builds the fuzz targets of fuzz/CMakeLists.txt with clang and libFuzzer into
# build-fuzz/ and runs each one (all by default) for the given time (30 s by
# default) from its seed inputs in fuzz/corpus/<target>/, as many at once as
# there are cores (FUZZ_PARALLEL): each libFuzzer run uses one. Inputs a run finds
# stay in build-fuzz/corpus/. A crash, a hang or an error fails the run; the
# input that caused it is added to fuzz/corpus/<target>/, so it is replayed
# from then on (commit it with the fix).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"
shift || true

# clang and libFuzzer's runtime, from Debian.
missing=()
for pkg in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
build="$top/build-fuzz"
# Line tables are all a sanitizer's report needs.
cmake -S "$top" -B "$build" -G Ninja -DVELM_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELM_LIGHT_DEBUG_INFO=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target fuzz_targets -- -j"${FUZZ_JOBS:-$(nproc)}"

if (($#)); then targets=("$@"); else mapfile -t targets < "$build/fuzz/targets.txt"; fi

export QT_QPA_PLATFORM=offscreen
# Qt keeps caches for the life of the process: leaks are not checked.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
# One target's run: its exit code and number of executions go to
# results/<target>.
fuzz_one() {
  local target=$1
  local seeds="$top/fuzz/corpus/$target" found="$build/corpus/$target" artifacts="$build/artifacts/$target"
  local log="$build/$target.log"
  mkdir -p "$seeds" "$found" "$artifacts"
  rm -f "$artifacts"/*
  echo "== $target: ${seconds} s"
  local rc=0
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$found" "$seeds" >"$log" 2>&1 || rc=$?
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  echo "$rc ${runs:-?}" >"$build/results/$target"
}

rm -rf "$build/results"
mkdir -p "$build/results"
parallel="${FUZZ_PARALLEL:-$(nproc)}"
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= parallel)); do wait -n || true; done
  fuzz_one "$target" &
done
wait

status=0
summary=()
for target in "${targets[@]}"; do
  read -r rc runs <"$build/results/$target" || { rc=1; runs="?"; }
  if ((rc != 0)); then
    status=1
    echo "== $target failed:"
    tail -n 40 "$build/$target.log"
    for crash in "$build/artifacts/$target"/*; do
      [[ -e "$crash" ]] || continue
      cp "$crash" "$top/fuzz/corpus/$target/$(basename "$crash")"
      echo "   added $(basename "$crash") to fuzz/corpus/$target/"
    done
    summary+=("$(printf '%-26s %12s  FAILED (exit %d)' "$target" "$runs" "$rc")")
  else
    summary+=("$(printf '%-26s %12s  ok' "$target" "$runs")")
  fi
done

echo
printf '%-26s %12s\n' "target" "executions"
printf '%s\n' "${summary[@]}"
exit "$status"
