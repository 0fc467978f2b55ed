// Loading INI files of many values whose names arrive in ascending, descending or shuffled order, and
// of many sections in descending order: the load must cost about the same whatever the order.
#include "foundation/core/LibInit.h"
#include "kdqfile/MervaleIniFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// Generates INI files in the temporary folder and times loading them through one shared routine.
// The text is built as plain ASCII in the wanted name order, widened to UTF-16 and written to disk
// before timing starts. The shared routine then loads and deletes the file object in each
// iteration, reports the rates and removes the file. Each benchmark holds the library guard as its
// first local, so the library is running for the whole of that work.
struct Started {
    Started() { LibStart(); }
    ~Started() { LibEnd(); }
};

// Stays below 10,000,000, since a name with more than seven digits would break the match between
// numeric order and name order.
constexpr int kValues = 320000;
constexpr int kSections = 100000;

// The numeric value travels as the benchmark argument and also becomes part of the file name.
enum class Order { kAscending, kDescending, kShuffled };

std::string TempName(const std::string& leaf) {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/" + leaf;
}

// Starts from 0 to count - 1 and then rearranges: a count of 4 in descending order gives 3, 2, 1,
// 0.
std::vector<int> Indexes(int count, Order order) {
    std::vector<int> indexes(size_t(count), 0);
    std::iota(indexes.begin(), indexes.end(), 0);
    if (order == Order::kDescending)
        std::reverse(indexes.begin(), indexes.end());
    // The fixed seed makes each repeat load the same shuffled file.
    if (order == Order::kShuffled)
        std::shuffle(indexes.begin(), indexes.end(), std::mt19937(11));
    return indexes;
}

// Zero-padded numbers, so that numeric order is name order.
std::string Padded(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "%07d", i);
    return text;
}

// The lines as a file of the engine's own form: UTF-16 little-endian with a mark.
std::string WriteUtf16(const std::string& leaf, const std::string& text) {
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + 2 * text.size());
    // A zero high byte after each character is correct UTF-16 for ASCII text only, which is all
    // the callers build.
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    const std::string name = TempName(leaf);
    FILE* f = std::fopen(name.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return name;
}

// Index 3 becomes the line "v0000003 = 21".
std::string ValuesFile(Order order) {
    std::string text = "[Values]\r\n";
    for (int i : Indexes(kValues, order)) {
        text += 'v';
        text += Padded(i);
        text += " = ";
        text += std::to_string(i * 7);
        text += "\r\n";
    }
    return WriteUtf16("kvbench-ini-values-" + std::to_string(int(order)) + ".ini", text);
}

// The first section is [s0099999], and each section holds a single value named v.
std::string SectionsFile() {
    std::string text;
    for (int i : Indexes(kSections, Order::kDescending)) {
        text += "[s";
        text += Padded(i);
        text += "]\r\nv = ";
        text += std::to_string(i);
        text += "\r\n\r\n";
    }
    return WriteUtf16("kvbench-ini-sections.ini", text);
}

void LoadFile(benchmark::State& state, const std::string& name, int64_t entries) {
    StrW path(name.c_str(), int32_t(name.size()), 65001);
    for (auto _ : state) {
        // The caller owns the returned object, so both the load and the delete fall inside the
        // timing.
        CMervaleIniFile* file = MervaleIniFileLoad(path, true);
        if (!file || file->GetLoadError() != 0)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(file);
        delete file;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(name)));
    state.counters["entries/s"] =
        benchmark::Counter(double(state.iterations()) * double(entries), benchmark::Counter::kIsRate);
    // The removal comes last because the byte rate above still needs the size of the file.
    std::filesystem::remove(name);
}

void BM_IniLoadValues(benchmark::State& state) {
    Started library;
    LoadFile(state, ValuesFile(Order(state.range(0))), kValues);
}
BENCHMARK(BM_IniLoadValues)
    ->ArgName("order")
    ->Arg(int(Order::kAscending))
    ->Arg(int(Order::kDescending))
    ->Arg(int(Order::kShuffled))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_IniLoadSectionsDescending(benchmark::State& state) {
    Started library;
    LoadFile(state, SectionsFile(), kSections);
}
BENCHMARK(BM_IniLoadSectionsDescending)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
