// Arbitrary bytes as the input device attribute texts: capability bitmaps, ids and names.
#include "platform/dinput/SysfsText.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    std::vector<uint64_t> bits;
    if (dinput::ParseBitmap(text, size, &bits)) {
        if (bits.empty() || bits.size() > 64)
            std::abort();
        // Being volatile, it keeps the compiler from dropping the lookups, whose result nothing
        // else uses.
        volatile bool any = false;
        // Bits 0 to 767 span twelve 64-bit words, so a shorter bitmap with no bit set is also
        // queried past its end.
        for (uint32_t b = 0; b < 0x300; ++b)
            any = any || dinput::BitSet(bits, b);
    }
    uint32_t value = 0;
    dinput::ParseHex(text, size, &value);
    const char* start = nullptr;
    size_t used = 0;
    if (dinput::ParseLine(text, size, &start, &used) && (start != text || used > size))
        std::abort();
    return 0;
}
