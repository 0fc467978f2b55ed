// The high-resolution counter, called every frame and around timed work, beside the standard
// library's monotonic clock that a program would otherwise read.
#include "foundation/core/LibInit.h"
#include "foundation/system/Timer.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// The first thread starts and ends the library; the others wait at the loop's start and end.
void BM_PerfCounterGet(benchmark::State& state) {
    if (state.thread_index() == 0)
        LibStart();
    int64_t value = 0;
    for (auto _ : state) {
        PerfCounterGet(&value);
        benchmark::DoNotOptimize(value);
    }
    if (state.thread_index() == 0)
        LibEnd();
}
BENCHMARK(BM_PerfCounterGet)->ThreadRange(1, 8);

void BM_SteadyClockNow(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(std::chrono::steady_clock::now());
}
BENCHMARK(BM_SteadyClockNow)->ThreadRange(1, 8);

} // namespace
