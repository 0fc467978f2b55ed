// Stream throughput: small values through the buffered file stream, and RC4 over a memory stream.
#include "foundation/io/BufferedFileStream.h"
#include "foundation/io/CryptStream.h"
#include "foundation/core/LibInit.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/io/StreamFunctions.h"
#include "foundation/text/StrW.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The library runs started for each benchmark; files go to the temporary folder.
struct Started {
    // A benchmark declares its Started object first, so it is destroyed last, and the strings and
    // streams declared after it are gone when LibEnd runs.
    Started() { LibStart(); }
    ~Started() { LibEnd(); }
};

// An unset or empty TMPDIR falls back to /tmp. The name is fixed, so successive buffer sizes write
// to the same file.
std::string BenchFile() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/kvbench-streams.bin";
}

// Writes 1 MiB as 4-byte values, the way the structured data writer stores numbers.
void BM_BufferedWriteSmallValues(benchmark::State& state) {
    Started library;
    std::string name = BenchFile();
    // 65001 is the Windows code page number for UTF-8.
    StrW path(name.c_str(), int32_t(name.size()), 65001);
    const int32_t bufferSize = int32_t(state.range(0));
    for (auto _ : state) {
        int32_t error = 0;
        // The stream is opened and closed inside the loop, so the cost of creating the file and of
        // writing out what is left counts towards the rate.
        CBufferedFileStream stream(path, kFileOpenCreate, bufferSize, &error);
        // 262144 values of 4 bytes make up the 1 MiB reported below.
        for (int32_t i = 0; i < (1 << 20) / 4; ++i)
            StreamWriteInt32(&stream, i, &error);
        stream.Close(false, &error);
        benchmark::DoNotOptimize(error);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (1 << 20));
    std::remove(name.c_str());
}
BENCHMARK(BM_BufferedWriteSmallValues)->Arg(1024)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_Rc4Write(benchmark::State& state) {
    Started library;
    std::vector<uint8_t> data(size_t(state.range(0)), 0x5A);
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (auto _ : state) {
        CMemoryStream inner(int64_t(data.size()));
        int32_t error = 0;
        inner.Seek(0, 0, &error);
        // A new cipher stream per iteration starts from the key again. Its set-up is timed too and
        // weighs more at 4096 bytes than at 1 MiB. It points at inner, so it is declared after it
        // and destroyed before it.
        CCryptStream crypt(&inner, key, 16);
        crypt.Write(data.data(), int32_t(data.size()), &error);
        benchmark::DoNotOptimize(inner.GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Rc4Write)->Arg(4096)->Arg(1 << 20);

void BM_Rc4Read(benchmark::State& state) {
    Started library;
    const int64_t size = state.range(0);
    const uint8_t key[16] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    // Allocated once outside the loop, so the read benchmark does not time this allocation.
    std::vector<uint8_t> out(size_t(size), 0);
    for (auto _ : state) {
        CMemoryStream inner(size);
        int32_t error = 0;
        CCryptStream crypt(&inner, key, 16);
        crypt.Read(out.data(), int32_t(size), &error);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_Rc4Read)->Arg(1 << 20);

} // namespace
