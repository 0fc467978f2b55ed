#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one target, or all of them, for a bounded time.
#   scripts/fuzz.sh [--seconds N] [--runs N] [target ...]
# Without targets every fuzz/targets/*.cpp runs. Findings land in build/fuzz/findings/<target>/;
# the seed corpus in the repository is only read.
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
CC=clang CXX=clang++ cmake -S "$top/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
if ((${#targets[@]} == 0)); then
  for f in "$top"/fuzz/targets/*.cpp; do targets+=("$(basename "${f%.cpp}")"); done
fi
export ASAN_OPTIONS=allow_user_segv_handler=1:detect_leaks=1
for t in "${targets[@]}"; do
  work="$build/findings/$t"
  mkdir -p "$work/corpus"
  seeds="$top/fuzz/corpus/$t"
  [ -d "$seeds" ] || seeds=""
  echo "== $t: ${seconds}s"
  "$build/${t}_fuzz" -max_total_time="$seconds" -runs="$runs" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" $seeds 2>&1 |
    grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|==[0-9]+==ERROR|SUMMARY|Done)' || true
  if ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* >/dev/null 2>&1; then
    echo "finding in $t: $(ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* 2>/dev/null)" >&2
    exit 1
  fi
done
