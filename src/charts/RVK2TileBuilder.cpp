// Tile copies, alpha masks by the bounds, and the tile builder of the chart rewrites.
#include "charts/RVK2TileBuilder.h"

#include "charts/RVK2File.h"
#include "charts/RVK2TileCodec.h"
#include "charts/RVK2UpdatePackage.h"

#include "bitmap/Bmp32.h"
#include "foundation/core/Progress.h"
#include "foundation/io/Files.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/io/StreamFunctions.h"
#include "foundation/maths/Numeric.h"

#include <algorithm>
#include <cassert>

namespace {

// Copies stored chart tiles, sets tile alpha from the chart bounds and builds the tiles a rewrite
// lacks. RVK2TileBuilderInit must come first: it marks patched level-0 tiles and counts the work.
// RVK2TileBuilderRun then asks for the top-level tiles, and RVK2TileBuilderGetTile and
// BuildFromChildren call each other downwards, so children are written before their parent. The
// tile table carries the state: kRVK2NoPosition in an entry means still to be made, and a finished
// tile fills it in, so a second request only reads. New tiles go to the stream's current position,
// which reads of older tiles therefore restore.
bool ReadAt(CStream& stream, int64_t position, void* buffer, int64_t count, int32_t* error) {
    if (*error)
        return false;
    stream.Seek(position, 0, error);
    return *error == 0 && StreamReadBuf(&stream, buffer, int32_t(count), error);
}

void FillAlpha(CBmp32* bitmap, bool opaque) {
    for (int32_t j = 0; j < bitmap->GetHeight(); ++j) {
        uint32_t* row = bitmap->GetScanLine(j);
        for (int32_t i = 0; i < bitmap->GetWidth(); ++i)
            row[i] = opaque ? row[i] | 0xFF000000u : row[i] & 0x00FFFFFFu;
    }
}

// Rows from the bottom up, pixels from the right, as the chart format's own tools do; the order does
// not change the result.
template <class Inside>
void SetAlphaWhere(CBmp32* tile, int32_t x, int32_t y, const Inside& inside) {
    for (int32_t j = tile->GetHeight() - 1; j >= 0; --j) {
        uint32_t* row = tile->GetScanLine(j);
        for (int32_t i = tile->GetWidth() - 1; i >= 0; --i)
            row[i] = inside(x + i, y + j) ? row[i] | 0xFF000000u : row[i] & 0x00FFFFFFu;
    }
}

// Counts a tile as done and reports the fraction; a total of 0 reports 1.0 instead of dividing by
// zero.
void Step(SRVK2TileBuilder& b, const SProgress* progress, int32_t* error) {
    ++b.stepsDone;
    if (progress)
        ProgressCall(progress, b.stepsTotal ? float(b.stepsDone) / float(b.stepsTotal) : 1.0f, 0, error);
}

// Encodes the tile and appends it at the stream's position.
void Append(SRVK2TileBuilder& b, CBmp32* tile, uint64_t* position, uint32_t* colour, uint32_t* alpha,
            int32_t* error) {
    // After an earlier error nothing is written and the caller's entry fields stay as they were,
    // so the tile still counts as missing.
    if (*error)
        return;
    // The encoder is given no pitch and reads rows of exactly width pixels, so a gap between rows
    // would shift the picture.
    assert(tile->GetPitch() == tile->GetWidth() * 4 && "a 32-bit bitmap's rows are packed");
    if (b.encoded.empty())
        b.encoded.resize(kRVK2MaxColourBytes + kRVK2MaxAlphaBytes);
    *position = uint64_t(b.stream->GetPosition());
    // The position was taken before this point because the write moves the stream.
    RVK2TileEncodeTile(tile->GetPixels(), tile->GetWidth(), tile->GetHeight(), b.encoded.data(), colour, alpha);
    StreamWriteBuf(b.stream, b.encoded.data(), int32_t(*colour + *alpha), error);
}

// The tile's source version with the package's patch applied.
void LoadReplaced(SRVK2TileBuilder& b, int32_t index, const SRVK2TileEntry& e, CBmp32* out, int32_t* error) {
    if (!b.package || !b.source) {
        *error = kRVK2ErrNoTileUpdate;
        return;
    }
    // The patch holds only changed pixels, so the stored source version has to be decoded first
    // and the patch laid over it.
    CMemoryStream patch;
    RVK2PackageFetchTile(*b.package, *b.source, index, patch, error);
    if (*error)
        return;
    out->SetSize(e.width, e.height);
    const int64_t keep = b.stream->GetPosition();
    // Two 32-bit sizes can add up to more than an int32 holds, so the sum is formed in 64 bits and
    // capped.
    const int32_t bytes = int32_t(std::min<uint64_t>(uint64_t(e.sourceColourSize) + e.sourceAlphaSize, INT32_MAX));
    bool transparent, opaque;
    const uint8_t* data = patch.GetData();
    const size_t size = size_t(patch.GetSize());
    // Data form 1 numbers pixels in rows of 256 even for a narrower tile: in a tile 100 wide,
    // pixel (3, 2) is 2 * 256 + 3 = 515 there, but 2 * 100 + 3 = 203 in the other form. Such a
    // tile is patched in a full-size buffer; for a 256 x 256 tile both numberings agree and the
    // direct path below serves.
    if (b.package->GetTileDataForm() == 1 && (e.width != kRVK2TileSize || e.height != kRVK2TileSize)) {
        std::vector<uint32_t> full(kRVK2TilePixels, 0);
        RVK2FileReadTile(&transparent, &opaque, full.data(), e.width, e.height, kRVK2TileSize * 4, *b.stream,
                         int64_t(e.sourcePosition), bytes, true, error);
        if (!*error)
            b.stream->Seek(keep, 0, error);
        if (!*error)
            *error = RVK2ApplyTilePatch(full.data(), kRVK2TileSize, kRVK2TileSize, kRVK2TileSize, data, size);
        if (*error)
            return;
        // Only the tile's own area is taken over; patch pixels that fell right of it or below it
        // are dropped.
        for (int32_t j = 0; j < e.height; ++j)
            std::copy_n(full.data() + size_t(j) * kRVK2TileSize, e.width, out->GetScanLine(j));
        return;
    }
    RVK2FileReadTile(&transparent, &opaque, out->GetPixels(), e.width, e.height, out->GetPitch(), *b.stream,
                     int64_t(e.sourcePosition), bytes, true, error);
    if (!*error)
        b.stream->Seek(keep, 0, error);
    if (!*error)
        *error = RVK2ApplyTilePatch(out->GetPixels(), e.width, e.height, out->GetPitch() / 4, data, size);
}

// out, already sized, from the four (or fewer) children one level down, each halved.
void BuildFromChildren(SRVK2TileBuilder& b, int32_t level, int32_t x, int32_t y, CBmp32* out,
                       const SProgress* progress, int32_t* error) {
    // Needs level 1 or higher, since the children are looked up one level down.
    const SRVK2MipmapLevel& below = b.mipmaps->GetLevel(level - 1);
    // At the right or lower edge a parent may lack children: with 3 tiles across below, parent x =
    // 1 has child 2 but no child 3.
    const bool right = 2 * x + 1 < below.tilesX, lower = 2 * y + 1 < below.tilesY;
    struct Child {
        int32_t x, y, at_x, at_y;
        bool present;
    };
    const Child children[4] = {{2 * x, 2 * y, 0, 0, true},
                               {2 * x + 1, 2 * y, 128, 0, right},
                               {2 * x, 2 * y + 1, 0, 128, lower},
                               {2 * x + 1, 2 * y + 1, 128, 128, right && lower}};
    // These bitmaps belong to this call, so the recursion below, which makes its own pair, cannot
    // overwrite them.
    CBmp32 child(0, 0, false), half(0, 0, false);
    for (const Child& c : children) {
        if (!c.present)
            continue;
        // This may build and append the child first, so the order of the children here also sets
        // the order of new tiles in the stream.
        RVK2TileBuilderGetTile(b, level - 1, c.x, c.y, &child, progress, error);
        if (*error)
            return;
        child.ScaleDown(&half, 2, true);
        // Clipped to what is left of the parent, so a halved child larger than its remaining
        // quarter cannot write past the row or the last line.
        const int32_t w = std::min(half.GetWidth(), out->GetWidth() - c.at_x);
        const int32_t h = std::min(half.GetHeight(), out->GetHeight() - c.at_y);
        for (int32_t j = 0; j < h; ++j)
            std::copy_n(half.GetScanLine(j), w, out->GetScanLine(c.at_y + j) + c.at_x);
    }
}

} // namespace

// Copies the bytes unchanged and sets the two sizes only on success. For an older version the
// bytes are already in the destination when the decoding that splits them can still fail.
void RVK2TileCopy(CStream* destination, uint32_t* colourBytes, uint32_t* alphaBytes, CStream* source,
                  int32_t versionIndex, const int64_t* position, uint32_t storedColourSize,
                  uint32_t storedAlphaSize, int32_t* error) {
    if (*error)
        return;
    const uint64_t total = uint64_t(storedColourSize) + storedAlphaSize;
    // Sizes come from the file, so an empty tile or one above the codec's largest output is
    // refused before memory is allocated for it.
    if (total == 0 || total > kRVK2MaxColourBytes + kRVK2MaxAlphaBytes) {
        *error = files::kErrFormat;
        return;
    }
    std::vector<uint8_t> bytes(total);
    if (!ReadAt(*source, *position, bytes.data(), int64_t(total), error) ||
        !StreamWriteBuf(destination, bytes.data(), int32_t(total), error))
        return;
    if (versionIndex >= kRVK2CurrentVersionIndex) {
        *colourBytes = storedColourSize, *alphaBytes = storedAlphaSize;
        return;
    }
    // Decoding without alpha stops right after the colour part and reports its length; the rest is
    // alpha. With 5000 bytes in total and 4994 of colour, alpha gets 6.
    std::vector<uint32_t> scratch(kRVK2TilePixels);
    bool transparent, opaque;
    uint32_t colour = 0;
    *error = RVK2TileDecodeTile(scratch.data(), kRVK2TileSize, kRVK2TileSize, kRVK2TileSize * 4, &transparent,
                                &opaque, &colour, bytes.data(), uint32_t(total), false);
    if (*error)
        return;
    *colourBytes = colour, *alphaBytes = uint32_t(total - colour);
}

void RVK2SetAlphaOpaque(CBmp32* bitmap) { FillAlpha(bitmap, true); }

void RVK2SetAlphaTransparent(CBmp32* bitmap) { FillAlpha(bitmap, false); }

void RVK2MaskTileByBounds(CBmp32* tile, CRVK2BoundsTag* bounds, int32_t x, int32_t y) {
    // Held in 64 bits so that x + w and y + h below cannot overflow for tiles far out.
    const int64_t w = tile->GetWidth(), h = tile->GetHeight();
    const SRectD b = *bounds->GetBounds();
    // The bounds run along pixel edges: R holds the pixels whose centres lie inside the rectangle.
    const int64_t x0 = RoundDToI64(b.x0 + 0.5), y0 = RoundDToI64(b.y0 + 0.5);
    // The upper limits are exclusive: bounds from -0.5 to 99.5 give x0 = 0 and x1 = 100, thus
    // pixels 0 to 99.
    const int64_t x1 = RoundDToI64(b.x1 + 0.5), y1 = RoundDToI64(b.y1 + 0.5);
    auto inR = [&](int32_t px, int32_t py) { return px >= x0 && px < x1 && py >= y0 && py < y1; };
    if (bounds->IsRectangle()) {
        // Tiles wholly inside or wholly outside are settled without a test per pixel; only tiles
        // cut by an edge reach the loop.
        if (x >= x0 && x + w <= x1 && y >= y0 && y + h <= y1)
            return RVK2SetAlphaOpaque(tile);
        if (x + w <= x0 || x >= x1 || y + h <= y0 || y >= y1)
            return RVK2SetAlphaTransparent(tile);
        return SetAlphaWhere(tile, x, y, inR);
    }
    // Pixel centres lie on whole numbers, so the tile's outer edges are half a pixel further out:
    // 256 pixels from x = 0 span -0.5 to 255.5.
    switch (bounds->RectRelation({x - 0.5, y - 0.5, x + w - 0.5, y + h - 0.5})) {
    case 0: return RVK2SetAlphaTransparent(tile);
    case 1: return RVK2SetAlphaOpaque(tile);
    default:
        return SetAlphaWhere(tile, x, y, [&](int32_t px, int32_t py) {
            // The cheap rectangle test comes first, so the polygon test runs only for pixels
            // within the bounding rectangle.
            return inR(px, py) && bounds->ContainsPoint({double(px), double(py)});
        });
    }
}

// Each run is a 16-bit first pixel, a 16-bit count less one and three colour bytes per pixel,
// little-endian. The bytes 05 00 01 00 and six more set pixels 5 and 6. Alpha is kept, and an
// empty patch changes nothing.
int32_t RVK2ApplyTilePatch(uint32_t* pixels, int32_t width, int32_t height, int32_t pitchPixels,
                           const uint8_t* patch, size_t bytes) {
    const uint64_t limit = uint64_t(width) * uint64_t(height);
    // The whole patch is checked before a pixel changes: outside data either fits or is refused.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t at = 0; at < bytes;) {
            if (bytes - at < 4)
                return files::kErrFormat;
            const uint32_t first = uint32_t(patch[at]) | uint32_t(patch[at + 1]) << 8;
            const uint32_t count = (uint32_t(patch[at + 2]) | uint32_t(patch[at + 3]) << 8) + 1;
            at += 4;
            // The remaining bytes are divided by 3 rather than the count multiplied, so the
            // comparison cannot overflow.
            if (uint64_t(first) + count > limit || (bytes - at) / 3 < count)
                return files::kErrFormat;
            if (pass == 1) {
                for (uint32_t k = 0; k < count; ++k, at += 3) {
                    const uint32_t i = first + k;
                    // The run number counts pixels of the tile, not of memory, so it is split into
                    // row and column before the pitch applies: 203 in a tile 100 wide is row 2,
                    // column 3.
                    uint32_t& p = pixels[size_t(i / uint32_t(width)) * size_t(pitchPixels) + i % uint32_t(width)];
                    p = (p & 0xFF000000u) | uint32_t(patch[at]) | uint32_t(patch[at + 1]) << 8 |
                        uint32_t(patch[at + 2]) << 16;
                }
            } else {
                at += size_t(count) * 3;
            }
        }
    }
    return 0;
}

void RVK2TileBuilderInit(SRVK2TileBuilder& builder, const CRVK2MipmapTable& mipmaps, CStream& stream,
                         CRVK2TileTable& tiles, IRVK2UpdatePackage* package, IRVK2UpdateSource* source) {
    // Only pointers are kept, so all of these objects must outlive the builder's use.
    builder.mipmaps = &mipmaps, builder.stream = &stream, builder.tiles = &tiles;
    builder.package = package, builder.source = source;
    builder.stepsTotal = builder.stepsDone = 0;
    const int32_t n0 = int32_t(mipmaps.GetTileCount(0));
    if (package) {
        const int32_t records = package->GetTileRecordCount();
        builder.stepsTotal = uint32_t(std::max(records, 0));
        // Only position is cleared. sourcePosition must survive, because LoadReplaced reads the
        // old tile there to patch it.
        for (int32_t i = records - 1; i >= 0; --i) {
            const int32_t index = package->GetTileRecord(i).tileIndex;
            // The rewrites refuse records outside level 0 before they start; never write outside the table.
            if (index >= 0 && index < n0)
                tiles.GetEntry(index).position = kRVK2NoPosition;
        }
    }
    // Level 0 fills the first n0 entries of the table; the entries from n0 up are mipmap tiles.
    for (int32_t i = tiles.GetCount() - 1; i >= n0; --i)
        if (tiles.GetEntry(i).sourcePosition == kRVK2NoPosition)
            ++builder.stepsTotal;
}

void RVK2TileBuilderRun(SRVK2TileBuilder& builder, const SProgress* progress, int32_t* error) {
    if (*error)
        return;
    SProgress stage;
    const SProgress* sub = nullptr;
    if (progress) {
        ProgressStageInit(&stage, progress, 1.0f, 3);
        sub = &stage;
        ProgressCall(sub, 0, 0, error);
        if (*error)
            return;
    }
    CBmp32 scratch(0, 0, false);
    const int32_t top = builder.mipmaps->GetCount() - 1;
    const SRVK2MipmapLevel& level = builder.mipmaps->GetLevel(top);
    // The descent goes only through mipmap tiles without a sourcePosition. A stored top tile is
    // just read, and nothing below it is visited.
    for (int32_t y = level.tilesY - 1; y >= 0; --y)
        for (int32_t x = level.tilesX - 1; x >= 0; --x) {
            RVK2TileBuilderGetTile(builder, top, x, y, &scratch, sub, error);
            if (*error)
                return;
        }
}

void RVK2TileBuilderGetTile(SRVK2TileBuilder& builder, int32_t level, int32_t x, int32_t y, CBmp32* out,
                            const SProgress* progress, int32_t* error) {
    if (*error)
        return;
    const SRVK2MipmapLevel& lv = builder.mipmaps->GetLevel(level);
    const int32_t index = int32_t(lv.firstTile) + y * lv.tilesX + x;
    // This reference stays in use across the recursion, so the table must not move its entries
    // during a run.
    SRVK2TileEntry& e = builder.tiles->GetEntry(index);
    // Must be tested before the missing case: a replaced tile gets its new place in position,
    // while its source fields keep describing the old version.
    if (level == 0 && e.position == kRVK2NoPosition) {
        LoadReplaced(builder, index, e, out, error);
        Append(builder, out, &e.position, &e.colourSize, &e.alphaSize, error);
        if (!*error)
            Step(builder, progress, error);
        return;
    }
    if (e.sourcePosition == kRVK2NoPosition) {
        if (level == 0) { // a level-0 tile has no children to be built from
            *error = files::kErrFormat;
            return;
        }
        out->SetSize(e.width, e.height);
        BuildFromChildren(builder, level, x, y, out, progress, error);
        Append(builder, out, &e.sourcePosition, &e.sourceColourSize, &e.sourceAlphaSize, error);
        if (*error)
            return;
        // A newly built mipmap tile serves as both versions, so the current placement is set equal
        // to the source one.
        e.position = e.sourcePosition, e.colourSize = e.sourceColourSize, e.alphaSize = e.sourceAlphaSize;
        Step(builder, progress, error);
        return;
    }
    // Reads position, not sourcePosition, so a parent built after a patch is made from the patched
    // child.
    const int64_t keep = builder.stream->GetPosition();
    out->SetSize(e.width, e.height);
    bool transparent, opaque;
    const uint64_t bytes = uint64_t(e.colourSize) + e.alphaSize;
    RVK2FileReadTile(&transparent, &opaque, out->GetPixels(), e.width, e.height, out->GetPitch(), *builder.stream,
                     int64_t(e.position), int32_t(std::min<uint64_t>(bytes, INT32_MAX)), true, error);
    if (!*error)
        builder.stream->Seek(keep, 0, error);
}
