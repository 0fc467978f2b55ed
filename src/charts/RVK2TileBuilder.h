// Tile-level work of the chart rewrites: copying stored tiles, masking a tile's alpha by the chart
// bounds, and the builder that makes the tiles a rewrite lacks (patched level-0 tiles, mipmap tiles
// from their children); and the conversion of one chart level into a 24-bit BMP file.
#pragma once

#include "charts/RVK2Format.h"
#include "charts/RVK2Records.h"

#include "korvanel/Charts.hpp"
#include "korvanel/foundation/Progress.h"

#include "foundation/io/Stream.h"

#include <cstdint>
#include <vector>

class CBmp32;

// Copies colour + alpha bytes at `position` of source to destination's position. Version 4 and above
// report the stored sizes; older tiles carry one size, so the colour part is found by decoding.
void RVK2TileCopy(CStream* destination, uint32_t* colourBytes, uint32_t* alphaBytes, CStream* source,
                  int32_t versionIndex, const int64_t* position, uint32_t storedColourSize,
                  uint32_t storedAlphaSize, int32_t* error);

// Alpha 255 for the pixels of the tile whose centres lie inside the bounds, 0 for the others; (x, y)
// is the tile's top-left pixel at level 0. The bounds cache their edges, hence not const.
void RVK2MaskTileByBounds(CBmp32* tile, CRVK2BoundsTag* bounds, int32_t x, int32_t y);
void RVK2SetAlphaOpaque(CBmp32* bitmap);
void RVK2SetAlphaTransparent(CBmp32* bitmap);

// A patch run is refused (0x1001f) before any pixel is set when it ends inside a field or passes the
// tile: the 256 x 256 layout for data form 1, the tile's own width x height otherwise.
int32_t RVK2ApplyTilePatch(uint32_t* pixels, int32_t width, int32_t height, int32_t pitchPixels,
                           const uint8_t* patch, size_t bytes);

struct SRVK2TileBuilder {
    const CRVK2MipmapTable* mipmaps = nullptr;
    CStream* stream = nullptr;      // new tiles are appended at its position and read back from it
    uint32_t stepsTotal = 0;        // tiles the run will build
    uint32_t stepsDone = 0;
    CRVK2TileTable* tiles = nullptr;
    IRVK2UpdatePackage* package = nullptr; // null for a run without update
    IRVK2UpdateSource* source = nullptr;
    // One encode buffer for the whole run instead of one per tile: the codec's worst case, 340 KiB.
    std::vector<uint8_t> encoded;
};

// Marks the package's tiles as to be replaced and counts the missing mipmap tiles.
void RVK2TileBuilderInit(SRVK2TileBuilder& builder, const CRVK2MipmapTable& mipmaps, CStream& stream,
                         CRVK2TileTable& tiles, IRVK2UpdatePackage* package, IRVK2UpdateSource* source);
// Builds every missing or replaced tile, reporting in a sub-stage (id 3) of progress (may be null).
void RVK2TileBuilderRun(SRVK2TileBuilder& builder, const SProgress* progress, int32_t* error);
// The tile at (level, x, y) into out, built and written first when it is missing or replaced.
void RVK2TileBuilderGetTile(SRVK2TileBuilder& builder, int32_t level, int32_t x, int32_t y, CBmp32* out,
                            const SProgress* progress, int32_t* error);

// Level `level` of a chart file as a 24-bit BMP file, from the current placements or the source
// ones. 0x1001f for a level the chart lacks; 0x8000b for a picture the format's sizes cannot hold.
void RVK2FileConvertToBmp24Impl(const StrW& chartFile, const StrW& bmpFile, int32_t level, bool current,
                                const SProgress* progress, int32_t* error);
