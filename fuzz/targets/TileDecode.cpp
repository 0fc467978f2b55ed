// Arbitrary bytes through the chart tile decoder, as a damaged chart file would present a tile.
#include "charts/RVK2TileCodec.h"

#include "foundation/core/LibInit.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // Byte 0: alpha flag and the destination's shape; byte 1: its width and height when partial.
    const bool hasAlpha = data[0] & 1;
    const bool whole = data[0] & 2;
    const int32_t width = whole ? 256 : 1 + data[1] % 256;
    const int32_t height = whole ? 256 : 1 + (data[1] * 7) % 256;
    const int32_t pitch = width * 4 + ((data[0] >> 2) & 3) * 4;
    // Exactly the destination's size and left uninitialised (as a caller's bitmap may be).
    std::unique_ptr<uint32_t[]> destination(new uint32_t[size_t(pitch / 4) * size_t(height)]);
    // The tile's bytes in a block of their own, so that any overread reaches the sanitizer.
    std::vector<uint8_t> tile(data + 2, data + size);
    bool transparent, opaque;
    uint32_t colourBytes;
    RVK2TileDecodeTile(destination.get(), width, height, pitch, &transparent, &opaque, &colourBytes, tile.data(),
                       uint32_t(tile.size()), hasAlpha);
    return 0;
}
