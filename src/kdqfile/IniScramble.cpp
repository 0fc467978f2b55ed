// The INI scramble mask and its start-value setting.
#include "kdqfile/IniScramble.h"

#include <atomic>
#include <cstdlib>

namespace {

// Minus one means unset; a stored value is between 0 and 255.
std::atomic<int32_t> startOverride{-1};

int32_t StartFromEnvironment() {
    const char* text = std::getenv("KORVANEL_INI_SCRAMBLE_START");
    if (!text || !*text)
        return -1;
    char* end = nullptr;
    long value = std::strtol(text, &end, 0);
    // The whole text has to be a number: "90" and "0x5A" both give 90, while "90x" leaves end at
    // the x and counts as unset.
    if (*end != 0 || value < 0 || value > 255)
        return -1;
    return int32_t(value);
}

} // namespace

uint8_t IniScrambleStart() {
    int32_t start = startOverride.load();
    if (start < 0)
        start = StartFromEnvironment();
    return start < 0 ? kIniScrambleDefaultStart : uint8_t(start);
}

// Only the low byte is kept: 300 is stored as 44.
void IniScrambleSetStart(int32_t start) { startOverride.store(start < 0 ? -1 : (start & 0xFF)); }

void IniScrambleBytes(uint8_t* bytes, size_t count) {
    uint8_t counter = IniScrambleStart();
    for (size_t i = 0; i < count; ++i)
        bytes[i] ^= counter++;
}
