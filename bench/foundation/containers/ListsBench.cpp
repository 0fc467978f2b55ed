// Sorted insertion against a bracketed bulk add, sorting adversarial orders, and the checksums.
#include "foundation/io/Checksum.h"
#include "foundation/core/LibInit.h"
#include "foundation/containers/PtrList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Measures CPtrList with int pointers under three loads (one-by-one sorted adds, appends inside
// update brackets, and direct sorts), and then the two memory checksums. The list benchmarks share
// the ordering set by MakeSorted and keep their keys in a vector that outlives the list, because
// the list holds pointers into it. This comparison returns -1, 0 or 1 instead of a difference,
// which could overflow.
int32_t CompareInts(const int* a, const int* b) { return *a < *b ? -1 : (*a > *b ? 1 : 0); }

// Returns each of 0 to n - 1 once in a shuffled order. The seed is fixed, so the runs of one size
// see the same order.
std::vector<int> ShuffledKeys(int64_t n) {
    std::vector<int> keys(static_cast<size_t>(n));
    std::iota(keys.begin(), keys.end(), 0);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    return keys;
}

// Has to run before the first item goes in, since it sets the order the list is to keep.
void MakeSorted(CPtrList<int>& list) {
    list.sorted = true;
    list.compare = CompareInts;
    list.allowDuplicates = false;
}

void BM_SortedAdd(benchmark::State& state) {
    LibStart();
    std::vector<int> keys = ShuffledKeys(state.range(0));
    for (auto _ : state) {
        CPtrList<int> list;
        MakeSorted(list);
        // The loop variable is a reference so that &k is the address of the element in keys. With
        // a copy, every entry would point at the same loop variable.
        for (int& k : keys)
            list.Add(&k);
        benchmark::DoNotOptimize(list.items);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortedAdd)->Arg(1000)->Arg(10000)->Arg(100000);

// Half the keys already in the list, the other half appended in one bracket.
void BM_UpdateBracketBulkAdd(benchmark::State& state) {
    LibStart();
    std::vector<int> keys = ShuffledKeys(state.range(0));
    // For 1000 keys each bracket appends 500.
    size_t half = keys.size() / 2;
    for (auto _ : state) {
        CPtrList<int> list;
        MakeSorted(list);
        list.BeginUpdate();
        for (size_t i = 0; i < half; ++i)
            list.Append(&keys[i]);
        int32_t err = 0;
        list.EndUpdate(&err);
        list.BeginUpdate();
        for (size_t i = half; i < keys.size(); ++i)
            list.Append(&keys[i]);
        list.EndUpdate(&err);
        benchmark::DoNotOptimize(err);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateBracketBulkAdd)->Arg(1000)->Arg(10000)->Arg(100000);

// 0 ascending, 1 organ pipe, 2 shuffled: the middle pivot must stay n log n on all three.
void BM_SortShapes(benchmark::State& state) {
    LibStart();
    const int n = 100000;
    std::vector<int> keys(n);
    std::iota(keys.begin(), keys.end(), 0);
    // The organ pipe climbs to the middle and falls again: with n = 100000, index 49999 gives
    // 49999, 50000 gives 50000 and 50001 gives 49999. Most values therefore occur twice.
    if (state.range(0) == 1)
        for (int i = 0; i < n; ++i)
            keys[size_t(i)] = i < n / 2 ? i : n - i;
    if (state.range(0) == 2)
        keys = ShuffledKeys(n);
    CPtrList<int> list;
    MakeSorted(list);
    // Sizes the list once, so that the loop can write the item slots directly instead of adding.
    list.SetCount(n);
    for (auto _ : state) {
        // The previous iteration left the items sorted, so the starting order is restored each
        // time with the clock stopped.
        state.PauseTiming();
        for (int i = 0; i < n; ++i)
            list.items[i] = &keys[size_t(i)];
        state.ResumeTiming();
        // Both bounds are inclusive.
        list.Sort(0, n - 1);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortShapes)->Arg(0)->Arg(1)->Arg(2);

void BM_Checksum(benchmark::State& state) {
    // The 3 spare bytes leave room for the shifted start: the data covers bytes 1 to 1 << 20 of
    // the block.
    std::vector<unsigned char> block((1 << 20) + 3);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 131);
    const unsigned char* data = block.data() + 1; // unaligned on purpose
    size_t size = 1 << 20;
    for (auto _ : state) {
        // The argument picks the function, 32 or 64; the amount of data is the same for both.
        if (state.range(0) == 32)
            benchmark::DoNotOptimize(MemGetChecksum32(size, data));
        else
            benchmark::DoNotOptimize(MemGetChecksum64(size, data));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_Checksum)->Arg(32)->Arg(64);

} // namespace
