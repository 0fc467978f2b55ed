// Arbitrary bytes as a wave file handed to the sound reader.
#include "foundation/system/Sound.h"
#include "platform/SoundOutput.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of the input's own size: reading past it is an overread the checker sees.
    auto* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!copy)
        return 0;
    if (size)
        std::memcpy(copy, data, size);
    platform::PcmSound sound{};
    if (WaveParse(copy, uint32_t(size), &sound)) {
        const uint8_t* samples = static_cast<const uint8_t*>(sound.samples);
        if (samples < copy || samples + sound.bytes > copy + size)
            std::abort();
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < sound.bytes; ++i)
            sum = uint8_t(sum + samples[i]);
    }
    std::free(copy);
    return 0;
}
