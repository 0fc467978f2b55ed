// Wave data shared between sounds, and the reader that fills it from a RIFF WAVE file.
#pragma once

#include "foundation/core/MemMgr.h"
#include "foundation/text/StrW.h"
#include "platform/dsound/DSoundTypes.h"

#include <cstdint>

struct SWaveData {
    static void* operator new(size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }
    SWaveData() = default;
    SWaveData(const SWaveData&) = delete;
    SWaveData& operator=(const SWaveData&) = delete;
    ~SWaveData();

    int32_t refCount = 0;
    StrW key; // the file's stamp: name, size and write time
    uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    dsound::WAVEFORMATEX* format = nullptr; // 18 + cbSize bytes
};

// Reads the format and the data chunk of `fileName` into `wave`; 0 or the library's error code.
// Chunk sizes are checked against the file before anything is allocated for them.
int32_t WaveRead(const StrW& fileName, SWaveData* wave);
