// CSound: a whole wave file in memory, played in the background on request.
#pragma once

#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"

#include "korvanel/foundation/Sounds.hpp"

#include <cstdint>

namespace platform {
struct PcmSound;
}

// The PCM samples of a RIFF WAVE block (format 1, or extensible with PCM samples; 8 or 16 bits; one
// or two channels). False for anything else or a damaged block; a data chunk that claims more than
// the block holds is cut to what is there.
bool WaveParse(const uint8_t* data, uint32_t size, platform::PcmSound* sound);

// One sound of the process plays at a time: a new Play replaces whatever plays.
class CSound : public ISound {
public:
    CSound();
    // Stops its own playing sound before the data goes.
    ~CSound() override;

    bool IsEnabled() override;
    // Replaces the data with the file's contents; the file's format is not checked here.
    void LoadFromFile(const StrW& path, int32_t* error) override;
    // Starts playing and returns at once; nothing when there is no data, when disabled, when the data
    // is no playable wave or there is no sound device.
    void Play() override;
    // A sound that plays is not stopped.
    void SetEnabled(bool enabled) override;

    const uint8_t* Data() const { return data; }
    uint32_t DataSize() const { return dataSize; }

private:
    void ReleaseData();

    uint8_t* data = nullptr; // the whole file, RIFF header included; library heap
    uint32_t dataSize = 0;
    bool enabled = true;
};

namespace sys {
CSound* SoundCreate();
// Null when the file cannot be read completely (the error says why) or memory cannot be had.
CSound* SoundCreate1(const StrW& path, int32_t* error);
} // namespace sys
