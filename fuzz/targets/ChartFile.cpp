// Arbitrary bytes as a chart file of any version: the whole-file read, then every tile the tables
// name read and decoded as a chart's user would, and the conversion to a BMP file.
#include "charts/RVK2File.h"
#include "charts/RVK2TileBuilder.h"

#include "foundation/core/LibInit.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string path, bmpPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    const char* base = std::getenv("TMPDIR");
    path = std::string(base && *base ? base : "/tmp") + "/chartfile-fuzz-" + std::to_string(getpid()) + ".rvk";
    bmpPath = path + ".bmp";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const StrW name(path.c_str(), int32_t(path.size()), 65001);
    int32_t error = 0;
    SRVK2FileContents chart;
    RVK2FileRead(name, chart, &error);
    if (error)
        return 0;
    CFileStream stream(name, kFileOpenRead, &error);
    if (error)
        return 0;
    std::vector<uint32_t> pixels(256 * 256);
    for (int32_t i = 0; i < chart.tiles.GetCount(); ++i) {
        SRVK2TileInfo tile;
        chart.tiles.GetTileInfo(i, true, &tile);
        if (tile.size == 0) // never stored, or shared in a version-1 file
            continue;
        bool transparent, opaque;
        RVK2FileReadTile(&transparent, &opaque, pixels.data(), tile.width, tile.height, 1024, stream,
                         int64_t(tile.position), int32_t(tile.size), true, &error);
    }
    stream.Close(&error);
    // The top level always; level 0 while its strip stays small (a tiny file may claim a wide chart
    // whose tiles share their bytes).
    const StrW bmp(bmpPath.c_str(), int32_t(bmpPath.size()), 65001);
    for (int32_t level : {chart.mipmaps.GetCount() - 1, 0}) {
        const SRVK2MipmapLevel& lv = chart.mipmaps.GetLevel(level);
        if (lv.width <= 16384 && uint64_t(lv.width) * lv.height <= (uint64_t(1) << 22))
            RVK2FileConvertToBmp24Impl(name, bmp, level, level != 0, nullptr, &error);
    }
    return 0;
}
