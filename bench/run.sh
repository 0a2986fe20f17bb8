#!/usr/bin/env bash
# bench/run.sh [group…]
# Builds the programs and benchmarks (tools/setup.sh), runs the benchmarks of
# every group (or of the groups named) and prints one table: group, case,
# ours, baseline, ratio, goal and "ok"/"over".
#
# Adding a benchmark takes a folder and a line:
#   1. bench/<group>/CMakeLists.txt builds the program with velm_bench(…);
#      each comparison is a pair registered with velm::bench::Pair("<case>",
#      ours, baseline) and the program's main returns velm::bench::Main()
#      (bench/support/BenchPair.h: alternating rounds, medians, failures).
#   2. bench/goals.txt gets "<group> <case> <goal ratio>" ("-" for a pair
#      that is reported only).
#   A group that needs outside data (a Debian package, a tool) installs it in
#   bench/<group>/setup.sh, which runs before the group's programs.
#
# The run fails (exit 1) when a side fails, a program ends badly, a case has
# no goal line, a goal line has no result, or a ratio is over its goal.
# VELM_BENCH_ONLY=ours (or baseline) runs one side of every pair: the table
# shows that side's time without a ratio, and every line with a goal fails.
# Each program's full output is kept in build/bench-results/<group>/ (or in
# the folder VELM_BENCH_RESULTS names).
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
goals="$top/bench/goals.txt"
out="${VELM_BENCH_RESULTS:-$top/build/bench-results}"

"$top/tools/setup.sh" || { echo "bench/run.sh: the build failed" >&2; exit 1; }

# WebEngine's sandbox cannot run as root; no benchmark needs a screen.
[[ $(id -u) -eq 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

if (($#)); then groups=("$@")
else
  groups=()
  for d in "$top"/build/bench/*/; do groups+=("$(basename "$d")"); done
fi

echo "load before: $(uptime)"
results="$(mktemp)"
trap 'rm -f "$results"' EXIT
for group in "${groups[@]}"; do
  dir="$top/build/bench/$group"
  mkdir -p "$out/$group"
  if [[ ! -d "$dir" ]]; then
    printf 'FAILED\t%s\t(programs)\tno benchmark programs were built for this group\n' "$group" >>"$results"
    continue
  fi
  if [[ -x "$top/bench/$group/setup.sh" ]] && ! "$top/bench/$group/setup.sh" >"$out/$group/setup.out" 2>&1; then
    printf 'FAILED\t%s\t(set-up)\tbench/%s/setup.sh failed (see %s)\n' "$group" "$group" "$out/$group/setup.out" >>"$results"
    continue
  fi
  for prog in "$dir"/*; do
    [[ -f "$prog" && -x "$prog" ]] || continue
    name="$(basename "$prog")"
    echo "running $group/$name …" >&2
    "$prog" >"$out/$group/$name.out" 2>"$out/$group/$name.err"
    rc=$?
    awk -F'\t' -v g="$group" '
      $1 == "VELM_PAIR" { printf "PAIR\t%s\t%s\t%s\t%s\t%s\n", g, $2, $3, $4, $5 }
      $1 == "VELM_PAIR_ONE_SIDE" { printf "ONESIDE\t%s\t%s\t%s\t%s\t%s\n", g, $2, $3, $4, $5 }
      $1 == "VELM_PAIR_FAILED" { printf "FAILED\t%s\t%s\t%s\n", g, $2, $3 }' "$out/$group/$name.out" >>"$results"
    if ((rc != 0)) && ! grep -q '^VELM_PAIR_FAILED' "$out/$group/$name.out"; then
      printf 'FAILED\t%s\t%s\tprogram ended with %d (see %s)\n' "$group" "$name" "$rc" "$out/$group/$name.err" >>"$results"
    fi
  done
done
echo "load after:  $(uptime)"
echo

selected=" ${groups[*]} "
awk -v selected="$selected" '
  # goals.txt: "<group> <case> <goal>", # comments
  FNR == NR {
    if ($0 ~ /^[[:space:]]*(#|$)/) next
    goal[$1 SUBSEP $2] = $3
    if (index(selected, " " $1 " ")) { order[++n] = $1 SUBSEP $2 }
    next
  }
  {
    split($0, f, "\t")
    key = f[2] SUBSEP f[3]
    if (f[1] == "PAIR") { ours[key] = f[4]; base[key] = f[5]; unit[key] = f[6] }
    else if (f[1] == "ONESIDE") { ran[key] = f[4]; value[key] = f[5]; unit[key] = f[6] }
    else { failed[key] = f[4] }
    if (!(key in goal) && !(key in listed)) { extra[++m] = key; listed[key] = 1 }
  }
  function row(key,   g, c, parts, r, status) {
    split(key, parts, SUBSEP); g = parts[1]; c = parts[2]
    if (key in failed) {
      printf "%-12s %-40s %12s %12s %7s %5s  FAILED: %s\n", g, c, "-", "-", "-", (key in goal) ? goal[key] : "-", failed[key]
      bad++; return
    }
    if (key in ran) {
      # VELM_BENCH_ONLY left a side out: no ratio, and a goal cannot be met.
      if (!(key in goal)) { status = "NO GOAL (add a line to bench/goals.txt)"; bad++ }
      else if (goal[key] == "-") status = "reported (only " ran[key] " ran)"
      else { status = "FAILED: only " ran[key] " ran (VELM_BENCH_ONLY), no ratio"; bad++ }
      printf "%-12s %-40s %9s %-2s %9s %-2s %7s %5s  %s\n", g, c,
             (ran[key] == "ours") ? num(value[key]) : "-", (ran[key] == "ours") ? unit[key] : "",
             (ran[key] == "ours") ? "-" : num(value[key]), (ran[key] == "ours") ? "" : unit[key],
             "-", (key in goal) ? goal[key] : "-", status
      return
    }
    if (!(key in ours)) {
      printf "%-12s %-40s %12s %12s %7s %5s  FAILED: no result\n", g, c, "-", "-", "-", goal[key]
      bad++; return
    }
    r = ours[key] / base[key]
    if (!(key in goal)) { status = "NO GOAL (add a line to bench/goals.txt)"; bad++ }
    else if (goal[key] == "-") status = "reported"
    else if (r <= goal[key] + 0) status = "ok"
    else { status = "over"; bad++ }
    printf "%-12s %-40s %9s %-2s %9s %-2s %7.2f %5s  %s\n", g, c, num(ours[key]), unit[key], num(base[key]), unit[key], r, (key in goal) ? goal[key] : "-", status
  }
  function num(v) { return v >= 100 ? sprintf("%.0f", v) : sprintf("%.3g", v) }
  END {
    printf "%-12s %-40s %12s %12s %7s %5s  %s\n", "group", "case", "ours", "baseline", "ratio", "goal", ""
    for (i = 1; i <= n; ++i) row(order[i])
    for (i = 1; i <= m; ++i) row(extra[i])
    exit bad ? 1 : 0
  }' "$goals" "$results"
