// Arbitrary bytes through the chart section readers (update record, bounds, tag), as a damaged
// chart file would present a section, with and without its envelope.
#include "charts/RVK2Format.h"
#include "charts/RVK2Sections.h"

#include "foundation/core/LibInit.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // Byte 0: which reader (low two bits) and whether the bytes are a sealed section (bit 2).
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (data[0] & 4) {
        std::vector<uint8_t> payload;
        if (RVK2SectionOpen(bytes.data(), bytes.size(), payload) != 0)
            return 0;
        bytes.swap(payload);
    }
    switch (data[0] & 3) {
    case 0: {
        CRVK2UpdateTag tag;
        RVK2UpdatePayloadRead(bytes.data(), bytes.size(), tag);
        break;
    }
    case 1: {
        CRVK2BoundsTag bounds;
        RVK2BoundsPayloadRead(bytes.data(), bytes.size(), bounds);
        bounds.GetShape();
        break;
    }
    default: {
        CRVK2Tag tag;
        uint32_t warnings;
        RVK2TagPayloadRead(bytes.data(), bytes.size(), tag, &warnings);
    }
    }
    return 0;
}
