#!/usr/bin/env bash
# Sets up the machine, builds everything with the sanitizers and runs every test, including each fuzz
# target's seed corpus replayed by the sanitized build (tests fuzz_replay.*), then builds the engine,
# the program, the tests and the benchmarks again in Release and runs every test there too, and last
# runs each fuzz target under libFuzzer for a short bounded time (KORVANEL_FUZZ_SECONDS, default 5, 0
# on CI; 0 skips it): a smoke run that the seeds and the sanitizers make worth having; longer runs go
# through scripts/fuzz.sh. KORVANEL_JOBS limits the builds' parallel jobs.
# The Release half catches what only optimised code shows (uninitialised values, undefined
# behaviour the sanitized build happens to hide, compiler faults at -O3). It lives apart from
# scripts/bench.sh's build folder so that neither reconfigures the other. On CI (CI=true), which may
# have only two cores, the benchmarks are built unoptimised, only to show that they still build, and
# the libFuzzer runs are left to scripts/fuzz.sh: building the library a third time with clang took
# six of CI's thirty minutes, and the seed replay above already runs every target's seeds.
# The sanitized build keeps line tables only: enough for the sanitizers' reports, and far less to
# compile and link than full debugging information. It is optimised lightly (-O1), as the sanitizers
# advise: unoptimised, their checks made the tests run four times as long, and the instrumented code
# took longer to compile, not less. The test programs' own files are the exception
# (tests/CMakeLists.txt): they compile unoptimised in less than half the time, and the tests spend
# their time in the engine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
debug="${KORVANEL_TEST_BUILD_DIR:-$top/build/test}"
release="${KORVANEL_TEST_RELEASE_BUILD_DIR:-$top/build/test-release}"
jobs="${KORVANEL_JOBS:-$(nproc)}"

# A test that hangs fails after ten minutes instead of holding the run for ctest's default 25.
run_tests() {
  (cd "$1" && ctest --output-on-failure -j "$(nproc)" --stop-on-failure --timeout 600)
}

cmake -S "$top" -B "$debug" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANEL_SANITIZE=ON \
  -DKORVANEL_BUILD_BENCHMARKS=OFF "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1"
cmake --build "$debug" -j "$jobs"
run_tests "$debug"

bench_optimize=""
fuzz_seconds=5
if [[ "${CI:-}" == true ]]; then
  bench_optimize=-O0
  fuzz_seconds=0
  # A short run asked for on CI needs no optimised build; building it is most of the fuzz step's time.
  export KORVANEL_FUZZ_OPTIMIZE="${KORVANEL_FUZZ_OPTIMIZE:--O0}"
fi
cmake -S "$top" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANEL_BUILD_BENCHMARKS=ON \
  -DKORVANEL_BENCH_OPTIMIZE="$bench_optimize"
cmake --build "$release" -j "$jobs"
# A Release folder without timings of its own takes the sanitized run's: ctest starts the longest
# entries first, rather than meeting one last with the other cores idle.
costs=Testing/Temporary/CTestCostData.txt
if [[ ! -f "$release/$costs" && -f "$debug/$costs" ]]; then
  mkdir -p "$release/Testing/Temporary"
  cp "$debug/$costs" "$release/$costs"
fi
run_tests "$release"

seconds="${KORVANEL_FUZZ_SECONDS:-$fuzz_seconds}"
if ((seconds > 0)); then
  "$top/scripts/fuzz.sh" --seconds "$seconds"
fi
