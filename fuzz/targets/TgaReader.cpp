// Arbitrary bytes as a TGA file: header, palette and rows through every driver.
#include "support/ImageReaderFuzz.h"

#include "bitmap/TgaFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Shared by both lambdas through their reference captures: describe fills it and load passes
    // it on, so describe has to succeed before load runs.
    STgaHeader header;
    auto describe = [&](CMemoryStream& stream, uint32_t* palette, uint8_t, SSurfaceDesc& file) {
        int32_t error = 0;
        int32_t encoding = 0;
        int64_t offset = 0;
        TgaReadHeader(&stream, header, palette, &error);
        // The && keeps a header that failed to read from being described; a nonzero result from
        // either step rejects the input.
        return error == 0 && TgaFileDescription(header, file, encoding, offset) == 0;
    };
    auto load = [&](CMemoryStream& stream, uint32_t* palette, int32_t factor, uint8_t, uint8_t* pixels,
                    const SSurfaceDesc& dst, int32_t* error) {
        TgaLoadFromStream(&stream, header, palette, factor, pixels, dst, nullptr, error);
    };
    return FuzzImageReader(data, size, describe, load);
}
