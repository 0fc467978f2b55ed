// Arbitrary bytes as a BMP file: header, colour table and rows through every driver, then the same
// file through the strip loader a few rows per call.
#include "support/ImageReaderFuzz.h"

#include "bitmap/BmpFile.h"
#include "foundation/text/StrW.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace {

// One scratch file name per process, so that parallel fuzzing jobs do not share it.
const std::string& ScratchPath() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("kvfuzz-bmp-" + std::to_string(std::random_device()()) + ".bmp"))
            .string();
    return path;
}

void LoadInStrips(const uint8_t* bytes, size_t size, const SBmpHeader& header, const uint32_t* palette,
                  int32_t factor, uint8_t plan, uint8_t* pixels, const SSurfaceDesc& dst) {
    const std::string& path = ScratchPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fwrite(bytes, 1, size, file);
    std::fclose(file);
    int32_t error = 0;
    // Owned here: a refused conversion throws out of Read.
    std::unique_ptr<CBmpLoader> loader(
        CBmpLoader::Create(StrW(path.c_str(), int32_t(path.size()), 65001), header, palette, dst, factor, &error));
    // The loader holds the file open: the name goes at once (libFuzzer ends without running atexit).
    std::remove(path.c_str());
    if (!loader)
        return;
    const int32_t strip = 1 + (plan >> 4) % 3;
    for (int32_t done = 0; done < dst.height && error == 0; done += strip)
        loader->Read(pixels + int64_t(done) * dst.pitch, std::min(strip, dst.height - done), nullptr, &error);
}

} // namespace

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
        LoadInStrips(data, size - 1, header, palette, factor, plan, pixels, dst);
    };
    return FuzzImageReader(data, size, describe, load);
}
