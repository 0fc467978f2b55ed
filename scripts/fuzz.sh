#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one target, or all of them, for a bounded time.
#   scripts/fuzz.sh [--seconds N] [--runs N] [target ...]
# Without targets every fuzz/targets/*.cpp runs. Findings land in build/fuzz/findings/<target>/;
# the seed corpus in the repository is only read. KORVANEL_JOBS limits the build's parallel jobs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=30
runs=-1
targets=()
while (($#)); do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
"$top/scripts/setup.sh"
build="${KORVANEL_FUZZ_BUILD_DIR:-$top/build/fuzz}"
# KORVANEL_FUZZ_OPTIMIZE=-O0 builds the targets unoptimised: quicker to build, slower to run.
CC=clang CXX=clang++ cmake -S "$top/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANEL_FUZZ_OPTIMIZE="${KORVANEL_FUZZ_OPTIMIZE:--O1}" >/dev/null
cmake --build "$build" -j "${KORVANEL_JOBS:-$(nproc)}"
if ((${#targets[@]} == 0)); then
  for f in "$top"/fuzz/targets/*.cpp; do targets+=("$(basename "${f%.cpp}")"); done
fi
export ASAN_OPTIONS=allow_user_segv_handler=1:detect_leaks=1
# One target a core at a time: libFuzzer runs each on one thread.
run_target() {
  local t=$1 work="$build/findings/$1" seeds="$top/fuzz/corpus/$1"
  mkdir -p "$work/corpus"
  [ -d "$seeds" ] || seeds=""
  "$build/${t}_fuzz" -max_total_time="$seconds" -runs="$runs" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" $seeds >"$work/log" 2>&1 || true
  {
    echo "== $t"
    grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|==[0-9]+==ERROR|SUMMARY|Done)' "$work/log" || true
  } >"$work/summary"
}
jobs="${KORVANEL_FUZZ_JOBS:-$(nproc)}"
running=0
for t in "${targets[@]}"; do
  rm -f "$build/findings/$t"/{crash,leak,timeout,oom}-* 2>/dev/null || true
  run_target "$t" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait
failed=0
for t in "${targets[@]}"; do
  work="$build/findings/$t"
  cat "$work/summary"
  # Any one kind of finding fails the run (a glob that matches nothing expands to nothing).
  shopt -s nullglob
  found=("$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*)
  shopt -u nullglob
  if ((${#found[@]})); then
    echo "finding in $t: ${found[*]}" >&2
    tail -40 "$work/log" >&2
    failed=1
  fi
done
exit $failed
