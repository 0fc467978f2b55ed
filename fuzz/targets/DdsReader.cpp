// Arbitrary bytes as a DDS file: the reader and the conversion of what it accepts.
#include "platform/d3d9/DdsFile.h"
#include "platform/d3d9/PixelCodec.h"

#include <cstddef>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    d3d9::DdsImage image;
    if (d3d9::DdsRead(data, size, image) != d3d9::DdsError::None)
        return 0;
    // The smallest level of the first face through the pixel conversion, and the file written again.
    uint32_t level = image.levels - 1;
    uint32_t w = image.LevelWidth(level), h = image.LevelHeight(level);
    std::vector<uint32_t> argb(size_t(w) * h);
    d3d9::ConvertPixels(image.format, image.surfaces[level].data(), int32_t(d3d9::RowPitch(image.format, w)),
                        D3DFMT_A8R8G8B8, reinterpret_cast<uint8_t*>(argb.data()), int32_t(w * 4), w, h);
    d3d9::DdsWrite(image);
    return 0;
}
