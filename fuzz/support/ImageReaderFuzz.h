// The shared body of the image-file fuzz targets: bytes in a memory stream, the header and the file's
// description through the format's reader, then a load into a destination the last byte chooses.
#pragma once

#include "bitmap/ImageFrame.h"
#include "bitmap/PixelFormat.h"
#include "foundation/core/Exception.h"
#include "foundation/core/LibInit.h"
#include "foundation/core/MemMgr.h"
#include "foundation/io/MemoryStream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// The harness sizes its destination from the header: 64 Ki pixels at most, so that runs stay fast.
constexpr int64_t kDestinationMaxPixels = int64_t(1) << 16;

// `describe(stream, palette, plan, file)` reads the header and fills the file's description, true on
// success; `load(stream, palette, factor, plan, pixels, dst, error)` reads the rows.
template <class Describe, class Load>
int FuzzImageReader(const uint8_t* data, size_t size, Describe describe, Load load) {
    if (size < 1)
        return 0;
    // The last byte picks the destination format, the reduction and (where the format has it) alpha.
    const uint8_t plan = data[size - 1];
    CMemoryStream stream;
    int32_t error = 0;
    stream.Write(data, int32_t(size - 1), &error);
    stream.Seek(0, 0, &error);
    uint32_t palette[256];
    SSurfaceDesc file;
    if (!describe(stream, palette, plan, file))
        return 0;
    const int32_t factor = 1 + (plan >> 1) % 3;
    // A direct-colour format, or the file's own (rows read without conversion).
    const PixelFormat format = (plan & 0x40) ? file.format : pfX1R5G5B5 + (plan >> 3) % 6;
    const int32_t width = std::max(file.width / factor, 1), height = std::max(file.height / factor, 1);
    if (int64_t(width) * height > kDestinationMaxPixels)
        return 0;
    SSurfaceDesc dst = {format, int32_t(CalcRowPitch(uint32_t(width), PixelGetBits(format), 32)), width, height,
                        (plan & 0x80) ? -1 : 1};
    auto* pixels = static_cast<uint8_t*>(MemMgrHeapAllocOrThrow(size_t(dst.pitch) * size_t(height)));
    // A palette destination of a reduced read is refused by the conversion: an exception, no finding.
    try {
        load(stream, palette, factor, plan, pixels, dst, &error);
    } catch (const CException&) {
    }
    MemMgrHeapFree(pixels);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}
