// Arbitrary bytes as a BMP file: header, colour table and rows through every driver.
#include "support/ImageReaderFuzz.h"

#include "bitmap/BmpFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SBmpHeader header;
    auto describe = [&](CMemoryStream& stream, uint32_t* palette, uint8_t plan, SSurfaceDesc& file) {
        int32_t error = 0;
        BmpReadHeader(&stream, header, palette, &error);
        return error == 0 && BmpFileDescription(header, plan & 1, file) == 0;
    };
    auto load = [&](CMemoryStream& stream, uint32_t* palette, int32_t factor, uint8_t plan, uint8_t* pixels,
                    const SSurfaceDesc& dst, int32_t* error) {
        BmpLoadFromStream(&stream, header, palette, factor, plan & 1, pixels, dst, nullptr, nullptr, error);
    };
    return FuzzImageReader(data, size, describe, load);
}
