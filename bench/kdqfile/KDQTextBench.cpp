// Parsing a text body of mixed objects and number arrays, beside nlohmann-json parsing a JSON file of
// the same values, in the same run.
#include "foundation/core/LibInit.h"
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes one set of generated values as a KDQ text file and as a JSON file, then times how fast
// each is parsed back. Both writers draw on the same cached sample, so the two parsers meet equal
// numbers. Each benchmark writes its file before the timed loop, and inside the loop it opens and
// reads that file again from the start. The library guard is the first local of the KDQ benchmark,
// so it is destroyed last, after the strings and paths that depend on the library.
struct Started {
    Started() { LibStart(); }
    ~Started() { LibEnd(); }
};

// An empty TMPDIR counts as unset, and both cases fall back to /tmp.
std::string TempName(const char* name) {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/" + name;
}

// Objects of the class CItem: an index, a double, a name and 48 doubles; about 50 MB of UTF-16.
constexpr int kItems = 21500;
constexpr int kValues = 48;

struct Sample {
    std::vector<double> values; // kItems x kValues
    std::vector<double> scalars;
};

// The static local is filled on the first call and shared afterwards. The fixed seed gives both
// writers, and every run, the same numbers.
const Sample& MakeSample() {
    static Sample sample = [] {
        Sample s;
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> uniform(-1000, 1000);
        // The values lie in one flat array, item after item: item 2 owns slots 96 to 143.
        for (int i = 0; i < kItems * kValues; ++i)
            s.values.push_back(uniform(random));
        for (int i = 0; i < kItems; ++i)
            s.scalars.push_back(uniform(random));
        return s;
    }();
    return sample;
}

std::string WriteKdq() {
    const std::string name = TempName("kvbench-text.kdq");
    const Sample& s = MakeSample();
    StrW path(name.c_str(), int32_t(name.size()), 65001);
    int32_t e = 0;
    CKDQFileWriter w(&path, kKDQModeText, nullptr, 0, &e);
    StrW cls(u"CItem");
    StrW label(u"item label");
    for (int i = 0; i < kItems; ++i) {
        // The address of the item's first value stands for the object, which gives each item a
        // distinct pointer.
        w.WriteObjectBegin(&s.values[size_t(i) * kValues], &cls, &e);
        w.WriteInt32(u"Index", i, &e);
        w.WriteDouble(u"Scale", s.scalars[size_t(i)], &e);
        w.WriteStr(u"Name", &label, &e);
        w.WriteDoubleArray(u"Values", kValues, &s.values[size_t(i) * kValues], &e);
        w.WriteObjectEnd(&e);
    }
    w.Finish(&e);
    return name;
}

std::string WriteJson() {
    const std::string name = TempName("kvbench-text.json");
    const Sample& s = MakeSample();
    FILE* f = std::fopen(name.c_str(), "wb");
    std::fputs("[", f);
    char number[40];
    for (int i = 0; i < kItems; ++i) {
        // Seventeen significant digits are enough for a double to survive the trip through text
        // unchanged.
        std::snprintf(number, sizeof number, "%.17g", s.scalars[size_t(i)]);
        std::fprintf(f, "%s{\"Index\":%d,\"Scale\":%s,\"Name\":\"item label\",\"Values\":[", i ? "," : "", i, number);
        for (int k = 0; k < kValues; ++k) {
            std::snprintf(number, sizeof number, "%.17g", s.values[size_t(i) * kValues + size_t(k)]);
            std::fprintf(f, "%s%s", k ? "," : "", number);
        }
        std::fputs("]}", f);
    }
    std::fputs("]", f);
    std::fclose(f);
    return name;
}

void BM_KdqTextParse(benchmark::State& state) {
    Started library;
    const std::string name = WriteKdq();
    StrW path(name.c_str(), int32_t(name.size()), 65001);
    // These ints hold no data; they only supply a distinct address to register for each item.
    std::vector<int> objects(kItems);
    double sum = 0;
    for (auto _ : state) {
        int32_t e = 0, index, n;
        double scale, *values;
        StrW label;
        CKDQFileReader r(&path, false, nullptr, 0, &e);
        for (int i = 0; i < kItems && !e; ++i) {
            // The reads name the same items in the same order as WriteKdq wrote them.
            r.ReadObjectBegin(u"CItem", &e);
            r.RegisterObject(&objects[size_t(i)], &e);
            r.ReadInt32(u"Index", &index, &e);
            r.ReadDouble(u"Scale", &scale, &e);
            r.ReadStr(u"Name", &label, &e);
            r.ReadDoubleArray(u"Values", &n, &values, &e);
            sum += values[0];
            r.ReadObjectEnd(&e);
        }
        if (e)
            state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(name)));
    // Each item counts 48 array values plus Index and Scale, so an iteration counts 1,075,000
    // values. This rate compares the two parsers better than bytes per second, since the KDQ file
    // is UTF-16 and the JSON file has one byte per character.
    state.counters["values/s"] = benchmark::Counter(double(state.iterations()) * kItems * (kValues + 2),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KdqTextParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NlohmannJsonParse(benchmark::State& state) {
    const std::string name = WriteJson();
    double sum = 0;
    for (auto _ : state) {
        std::ifstream in(name, std::ios::binary);
        // Reading the file into memory is timed too, as the KDQ reader also opens its file inside
        // the loop.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        nlohmann::json doc = nlohmann::json::parse(text);
        sum += doc[0]["Values"][0].get<double>();
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(name)));
    state.counters["values/s"] = benchmark::Counter(double(state.iterations()) * kItems * (kValues + 2),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NlohmannJsonParse)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
