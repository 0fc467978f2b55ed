// One level of a chart file as a 24-bit BMP file, written in strips of one tile row.
#include "charts/RVK2TileBuilder.h"

#include "charts/RVK2File.h"
#include "charts/RVK2TileCodec.h"

#include "bitmap/Bmp32.h"
#include "bitmap/ImageFrame.h"
#include "bitmap/PixelFormat.h"
#include "foundation/core/Progress.h"
#include "foundation/io/Files.h"

#include <algorithm>
#include <cassert>
#include <memory>

void RVK2FileConvertToBmp24Impl(const StrW& chartFile, const StrW& bmpFile, int32_t level, bool current,
                                const SProgress* progress, int32_t* error) {
    *error = 0;
    SRVK2FileContents chart;
    RVK2FileRead(chartFile, chart, error);
    if (*error)
        return;
    if (level < 0 || level >= chart.mipmaps.GetCount()) {
        *error = files::kErrFormat;
        return;
    }
    const SRVK2MipmapLevel lv = chart.mipmaps.GetLevel(level);
    // The file's size fields are 32-bit: a picture they cannot describe is refused, not written broken.
    const uint64_t pitch = (uint64_t(lv.width) * 3 + 3) & ~uint64_t(3);
    if (54 + pitch * lv.height > UINT32_MAX) {
        *error = kErrorImageSizeTooLarge;
        return;
    }
    SProgress stage;
    const SProgress* sub = nullptr;
    const uint32_t total = uint32_t(lv.tilesX) * lv.tilesY;
    if (progress) {
        ProgressStageInit(&stage, progress, 1.0f, 7);
        sub = &stage;
        ProgressCall(sub, 0, 0, error);
        if (*error)
            return;
    }
    CFileStream in(chartFile, kFileOpenRead, error);
    if (*error)
        return;
    // The saver checks the picture's size first: the strip is allocated only for a picture a BMP file
    // can hold.
    const SSurfaceDesc desc = {pfA8R8G8B8, int32_t(lv.width) * 4, int32_t(lv.width), kRVK2TileSize, 1};
    std::unique_ptr<CBmpSaver> saver(
        CBmpSaver::Create(bmpFile, desc, int32_t(lv.height), pfR8G8B8, nullptr, slBmpRGB, error));
    if (!saver) {
        if (!*error)
            *error = kErrorOutOfMemory;
        return;
    }
    // Tiles decode straight into the strip at their column: the same pixels as a tile bitmap copied
    // in, without the copy.
    CBmp32 strip(int32_t(lv.width), kRVK2TileSize, false);
    assert(strip.GetPitch() == desc.pitch && "a 32-bit bitmap's rows are packed");
    uint32_t done = 0;
    // BMP rows run from the bottom up: the last tile row first.
    for (int32_t r = lv.tilesY - 1; r >= 0; --r) {
        const int32_t stripHeight = std::min<int32_t>(kRVK2TileSize, int32_t(lv.height) - kRVK2TileSize * r);
        for (int32_t c = 0; c < lv.tilesX; ++c) {
            const int32_t tileWidth = std::min<int32_t>(kRVK2TileSize, int32_t(lv.width) - kRVK2TileSize * c);
            SRVK2TileInfo tile;
            chart.tiles.GetTileInfo(int32_t(lv.firstTile) + r * lv.tilesX + c, current, &tile);
            if (tile.width != tileWidth || tile.height != stripHeight) {
                *error = files::kErrFormat;
                return;
            }
            bool transparent, opaque;
            RVK2FileReadTile(&transparent, &opaque, strip.GetScanLine(0) + kRVK2TileSize * c, tile.width,
                             tile.height, strip.GetPitch(), in, int64_t(tile.position),
                             int32_t(std::min<uint32_t>(tile.size, INT32_MAX)), false, error);
            if (!*error && sub)
                ProgressCall(sub, float(++done) / float(total), 0, error);
            if (*error)
                return;
        }
        saver->Write(strip.GetBits(), stripHeight, nullptr, error);
        if (*error)
            return;
    }
    saver->Finish(error);
}
