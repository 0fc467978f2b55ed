// Arbitrary bytes as a wave file read through the file layer's buffered chunk reader.
#include "dxwrap/DSWave.h"

#include "foundation/core/LibInit.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::string path;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    const char* base = std::getenv("TMPDIR");
    // The process id keeps fuzzer processes running side by side from overwriting each other's
    // file; an unset or empty TMPDIR falls back to /tmp.
    path = std::string(base && *base ? base : "/tmp") + "/korvanel-wavefuzz-" + std::to_string(getpid()) +
           ".wav";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Mode "wb" truncates, so a shorter input keeps no tail of the previous one.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    // Closing flushes the buffered bytes before WaveRead opens the file by name.
    std::fclose(file);
    StrW name(path.c_str(), int32_t(path.size()), 65001);
    SWaveData wave;
    if (WaveRead(name, &wave) == 0) {
        // Volatile keeps the summing reads from being optimised away.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < wave.dataSize; ++i)
            sum = uint8_t(sum + wave.data[i]);
        if (18u + wave.format->cbSize > 18u + 0xFFFFu)
            std::abort();
    }
    return 0;
}
