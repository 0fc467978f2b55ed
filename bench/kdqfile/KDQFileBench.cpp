// Structured data files: large number arrays and a million small objects, written and read, beside
// memcpy of the same bytes (the ceiling for reading arrays).
#include "foundation/core/LibInit.h"
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Keeps the library running for one benchmark call. It is declared before the StrW objects there,
// so it is destroyed after them.
struct Started {
    Started() { LibStart(); }
    ~Started() { LibEnd(); }
};

// Uses /tmp when TMPDIR is unset or empty. 65001 marks the text as UTF-8.
StrW BenchPath(const char* name) {
    const char* base = std::getenv("TMPDIR");
    std::string text = std::string(base && *base ? base : "/tmp") + "/" + name;
    return StrW(text.c_str(), int32_t(text.size()), 65001);
}

// 100 MB: 25 arrays of 1 Mi elements, floats and int32 in turn.
constexpr int kArrays = 25;
constexpr int32_t kElements = 1 << 20;
// 25 x 1,048,576 x 4 = 104,857,600 bytes. The type is 64 bits wide because multiplying by the
// iterations would pass the int32 range at 21.
constexpr int64_t kArrayBytes = int64_t(kArrays) * kElements * 4;

// Even places hold floats and odd ones int32, so 13 and 12 arrays. The reading loop must repeat
// these names, types and order. The same two source arrays serve throughout, which keeps their
// creation out of the timing.
void WriteArrays(const StrW& path, const std::vector<float>& floats, const std::vector<int32_t>& ints) {
    int32_t e = 0;
    CKDQFileWriter w(&path, kKDQModeBinary, nullptr, 0, &e);
    for (int i = 0; i < kArrays; ++i) {
        if (i % 2)
            w.WriteInt32Array(u"I", kElements, ints.data(), &e);
        else
            w.WriteFloatArray(u"F", kElements, floats.data(), &e);
    }
    w.Finish(&e);
}

void BM_WriteLargeArrays(benchmark::State& state) {
    Started library;
    StrW path = BenchPath("kvbench-arrays.kdq");
    std::vector<float> floats(kElements, 1.5f);
    std::vector<int32_t> ints(kElements, 7);
    // Each pass writes the same path again, so the file does not grow with the iterations.
    for (auto _ : state)
        WriteArrays(path, floats, ints);
    state.SetBytesProcessed(int64_t(state.iterations()) * kArrayBytes);
}
BENCHMARK(BM_WriteLargeArrays)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadLargeArrays(benchmark::State& state) {
    Started library;
    StrW path = BenchPath("kvbench-arrays.kdq");
    std::vector<float> floats(kElements, 1.5f);
    std::vector<int32_t> ints(kElements, 7);
    // Writes its own input before the timing, so this benchmark can run without the writing one.
    WriteArrays(path, floats, ints);
    for (auto _ : state) {
        // e runs through the constructor and all 25 reads and is tested once at the end; n
        // receives each array's length.
        int32_t e = 0, n = 0;
        CKDQFileReader r(&path, false, nullptr, 0, &e);
        // The reader points these at the elements it has read; nothing is allocated or freed for
        // them here.
        float* f;
        int32_t* i32;
        for (int i = 0; i < kArrays; ++i) {
            // The same parity test as in WriteArrays, so each call meets the type that was
            // written.
            if (i % 2)
                r.ReadInt32Array(u"I", &n, &i32, &e);
            else
                r.ReadFloatArray(u"F", &n, &f, &e);
        }
        if (e)
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kArrayBytes);
}
BENCHMARK(BM_ReadLargeArrays)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes copied array by array into one buffer, as the reader's element buffer receives them.
void BM_MemcpyLargeArrays(benchmark::State& state) {
    // Filling with a nonzero byte touches all the source memory before the timing starts.
    std::vector<uint8_t> source(size_t(kArrayBytes), 3);
    // One array's size, 4 MB, overwritten by each of the 25 copies.
    std::vector<uint8_t> target(size_t(kElements) * 4);
    for (auto _ : state) {
        for (int i = 0; i < kArrays; ++i)
            std::memcpy(target.data(), source.data() + size_t(i) * target.size(), target.size());
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kArrayBytes);
}
BENCHMARK(BM_MemcpyLargeArrays)->Unit(benchmark::kMillisecond)->UseRealTime();

// A million objects, each with an int32, a double and a reference to the object before it.
constexpr int kObjects = 1000000;

// The addresses of the elements stand for the objects; the ints in them are not written. The
// vector must therefore hold at least kObjects elements and must not reallocate while writing.
int64_t WriteObjects(const StrW& path, std::vector<int>& objects) {
    int32_t e = 0;
    StrW cls(u"CNode");
    CKDQFileWriter w(&path, kKDQModeBinary, nullptr, 0, &e);
    for (int i = 0; i < kObjects; ++i) {
        w.WriteObjectBegin(&objects[size_t(i)], &cls, &e);
        w.WriteInt32(u"Index", i, &e);
        w.WriteDouble(u"Value", i * 0.5, &e);
        // The first object has no predecessor and writes a null reference. Later ones refer to an
        // object already written, so no reference points forward.
        w.WriteObjRef(u"Previous", i ? &objects[size_t(i - 1)] : nullptr, &e);
        w.WriteObjectEnd(&e);
    }
    // Ends the file, which the callers then measure or read back.
    w.Finish(&e);
    return e;
}

// Each character of the path is narrowed to one char, which keeps an ASCII path intact. file_size
// throws if the file does not exist, so call this after writing.
int64_t FileSize(const StrW& path) {
    return int64_t(std::filesystem::file_size(std::string(path.chars, path.chars + path.length)));
}

void BM_WriteSmallObjects(benchmark::State& state) {
    Started library;
    StrW path = BenchPath("kvbench-objects.kdq");
    std::vector<int> objects(kObjects);
    for (auto _ : state)
        WriteObjects(path, objects);
    // The size is taken after the loop, when the file exists. Every pass writes the same content,
    // so one size times the iterations gives the total.
    state.SetBytesProcessed(int64_t(state.iterations()) * FileSize(path));
}
BENCHMARK(BM_WriteSmallObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadSmallObjects(benchmark::State& state) {
    Started library;
    StrW path = BenchPath("kvbench-objects.kdq");
    std::vector<int> objects(kObjects);
    WriteObjects(path, objects);
    // A separate array, so that the objects read get addresses of their own, in the order in which
    // they were written.
    std::vector<int> read(kObjects);
    for (auto _ : state) {
        int32_t e = 0;
        CKDQFileReader r(&path, false, nullptr, 0, &e);
        int32_t index;
        double value;
        void* previous;
        // Stops at the first error instead of running through the remaining objects.
        for (int i = 0; i < kObjects && !e; ++i) {
            r.ReadObjectBegin(u"CNode", &e);
            // Ties the object just begun to its address, which the Previous of the next object
            // refers to. The member reads follow in the order WriteObjects used.
            r.RegisterObject(&read[size_t(i)], &e);
            r.ReadInt32(u"Index", &index, &e);
            r.ReadDouble(u"Value", &value, &e);
            r.ReadObjRef(u"Previous", &previous, &e);
            r.ReadObjectEnd(&e);
        }
        if (e)
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * FileSize(path));
}
BENCHMARK(BM_ReadSmallObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
