// Tile-level work of the rewrites: tile patches, alpha masks by the bounds, tile copies and the
// builder's step count.
#include "UpdateFixtures.h"
#include "charts/RVK2TileBuilder.h"
#include "charts/RVK2TileCodec.h"

#include "bitmap/Bmp32.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/io/StreamFunctions.h"

#include <gtest/gtest.h>

namespace {

using namespace fixtures;

// Feeds small hand-made pixels, bounds and tables to the tile functions and compares single
// results worked out beforehand. Patches and masks change a pixel buffer in place, copying moves
// encoded bytes between streams, and the builder's setup marks table entries that need new tiles.
// The tests share no state, but within the mask and copy tests the calls run on the same tile or
// stream, so the order of their steps matters.
TEST(TilePatch, RunsSetColoursKeepAlphaAndRefuseWhatPassesTheTile) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t width, height, error;
    };
    Patch ok;
    // A run is a start index, counted over the tile's width without padding, and its colours.
    ok.runs = {{0, {0x0A0B0C}}, {5, {0x111111, 0x222222}}, {11, {0x333333}}}; // 5, 6 cross a row end at width 6
    std::vector<uint8_t> truncatedColour = ok.Bytes();
    truncatedColour.pop_back();
    std::vector<uint8_t> truncatedHead = ok.Bytes();
    // Three bytes are too few for a run header, though the runs before them are complete.
    truncatedHead.insert(truncatedHead.end(), {1, 0, 0});
    Patch past;
    // The first run is valid by itself, so unchanged pixels afterwards show that the whole patch
    // is checked before the first write.
    past.runs = {{0, {1}}, {11, {2, 3}}}; // 11 + 2 passes 12 pixels
    const std::vector<Case> cases = {
        {"valid", ok.Bytes(), 6, 2, 0},
        {"empty", {}, 6, 2, 0},
        {"colour bytes end early", truncatedColour, 6, 2, 0x1001f},
        {"a run header ends early", truncatedHead, 6, 2, 0x1001f},
        {"a run passes the tile", past.Bytes(), 6, 2, 0x1001f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> pixels(8 * 2, 0x80FFFFFF); // pitch 8
        // Padding of row 0, given a different alpha: treating run index 6 as buffer index 6 would
        // overwrite it.
        pixels[6] = 0x00FFFFFF;
        const std::vector<uint32_t> before = pixels;
        EXPECT_EQ(RVK2ApplyTilePatch(pixels.data(), c.width, c.height, 8, c.bytes.data(), c.bytes.size()), c.error);
        if (c.error || c.bytes.empty()) {
            EXPECT_EQ(pixels, before); // nothing written before the refusal
            continue;
        }
        // Colours replace the low 24 bits while the old alpha 0x80 stays.
        EXPECT_EQ(pixels[0], 0x800A0B0Cu);
        EXPECT_EQ(pixels[5], 0x80111111u);
        EXPECT_EQ(pixels[8], 0x80222222u); // index 6: row 1, column 0 at pitch 8
        // Index 11 at width 6 is row 1, column 5, hence 8 + 5 in the buffer.
        EXPECT_EQ(pixels[8 + 5], 0x80333333u);
        EXPECT_EQ(pixels[6], 0x00FFFFFFu); // between the rows: untouched
    }
}

TEST(TileMask, RectanglesTakeTheirShortcutsAndPolygonsTestPixelCentres) {
    CBmp32 tile(256, 256, false);
    CRVK2BoundsTag rect;
    // Edges lie halfway between pixel centres, which have whole coordinates: column 100 is the
    // first inside, 899 the last.
    for (SDouble2 p : {SDouble2{99.5, 199.5}, SDouble2{899.5, 199.5}, SDouble2{899.5, 999.5}, SDouble2{99.5, 999.5}})
        rect.AddPoint(p);
    auto alphaAt = [&](int32_t i, int32_t j) { return tile.GetScanLine(j)[i] >> 24; };
    tile.Fill(0x00123456);
    // The last two arguments are the tile's origin in the image. This tile covers 256 to 511 both
    // ways, inside 100 to 899 and 200 to 999.
    RVK2MaskTileByBounds(&tile, &rect, 256, 256); // wholly inside
    EXPECT_EQ(alphaAt(0, 0), 0xFFu);
    EXPECT_EQ(alphaAt(255, 255), 0xFFu);
    EXPECT_EQ(tile.GetScanLine(3)[3] & 0xFFFFFF, 0x123456u);
    // The rows overlap the rectangle in part, but columns from 1024 lie beyond its right edge,
    // which is enough.
    RVK2MaskTileByBounds(&tile, &rect, 1024, 0); // wholly outside
    EXPECT_EQ(alphaAt(10, 10), 0u);
    RVK2MaskTileByBounds(&tile, &rect, 0, 0); // straddling: x from 100, y from 200
    EXPECT_EQ(alphaAt(99, 200), 0u);
    EXPECT_EQ(alphaAt(100, 200), 0xFFu);
    EXPECT_EQ(alphaAt(100, 199), 0u);
    EXPECT_EQ(alphaAt(255, 255), 0xFFu);

    // A triangle: the pixel centres inside it, nothing outside its rectangle.
    CRVK2BoundsTag triangle;
    // At row 50 the slanted edge is at x = 10.5 + 190 * 50.5 / 90, about 117, so column 150 is
    // outside. At row 40 it is at about 138, so column 100 is inside.
    for (SDouble2 p : {SDouble2{10.5, 10.5}, SDouble2{200.5, 10.5}, SDouble2{10.5, 100.5}})
        triangle.AddPoint(p);
    RVK2MaskTileByBounds(&tile, &triangle, 0, 0);
    EXPECT_EQ(alphaAt(11, 11), 0xFFu);
    EXPECT_EQ(alphaAt(10, 50), 0u);
    EXPECT_EQ(alphaAt(150, 50), 0u); // beyond the hypotenuse
    EXPECT_EQ(alphaAt(100, 40), 0xFFu);
    EXPECT_EQ(alphaAt(5, 5), 0u);
    RVK2SetAlphaOpaque(&tile);
    EXPECT_EQ(alphaAt(5, 5), 0xFFu);
    RVK2SetAlphaTransparent(&tile);
    EXPECT_EQ(alphaAt(11, 11), 0u);
}

TEST(TileCopy, ReportsStoredSizesOrFindsTheColourPartOfOlderTiles) {
    const Tile t = EncodeTile(0, 0, 256, 256, 0, Picture);
    CMemoryStream source, destination;
    int32_t error = 0;
    // Three filler bytes move the tile off position 0, so a copy that ignored the given position
    // would fail.
    StreamWriteBuf(&source, "xyz", 3, &error);
    StreamWriteBuf(&source, t.bytes.data(), int32_t(t.bytes.size()), &error);
    const int64_t at = 3;
    uint32_t colour = 0, alpha = 0;
    RVK2TileCopy(&destination, &colour, &alpha, &source, 4, &at, t.colour, t.alpha, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(colour, t.colour);
    EXPECT_EQ(alpha, t.alpha);
    // An older version stores one size: the colour part is found by decoding.
    RVK2TileCopy(&destination, &colour, &alpha, &source, 3, &at, t.colour + t.alpha, 0, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(colour, t.colour);
    EXPECT_EQ(alpha, t.alpha);
    // Copies are appended, so the second one starts after the first and is the one compared below.
    ASSERT_EQ(destination.GetSize(), 2 * int64_t(t.bytes.size()));
    EXPECT_TRUE(std::equal(t.bytes.begin(), t.bytes.end(), destination.GetData() + t.bytes.size()));
    // Sizes no tile can have are refused before anything is read.
    RVK2TileCopy(&destination, &colour, &alpha, &source, 4, &at, 0, 0, &error);
    EXPECT_EQ(error, 0x1001f);
}

TEST(TileBuilder, CountsEveryRecordAndEveryMissingMipmapTile) {
    CRVK2MipmapTable mipmaps;
    int32_t total = 0;
    // Tiles are 256 pixels wide and high, so 600 by 300 needs 3 columns and 2 rows.
    mipmaps.Create(-1, 600, 300, &total); // 6 level-0 tiles
    CRVK2TileTable tiles;
    tiles.Create(total, mipmaps);
    for (int32_t i = 0; i < total; ++i)
        tiles.SetSource(i, 100, 1, 1), tiles.SetCurrent(i, 100, 1, 1);
    // Mipmap tiles start at index 6, and each second one loses its source tile. With a total of 9,
    // for example, 6 and 8 are missing, and (9 - 6 + 1) / 2 gives 2.
    for (int32_t i = 6; i < total; i += 2)
        tiles.GetEntry(i).sourcePosition = kRVK2NoPosition;
    Package package;
    Source source;
    Patch p;
    p.runs = {{0, {1}}};
    package.AddTile(source, 3, p);
    package.AddTile(source, 3, p); // named twice: counted twice, built once
    CMemoryStream out;
    SRVK2TileBuilder builder;
    RVK2TileBuilderInit(builder, mipmaps, out, tiles, &package, &source);
    // The 2 stands for the two package records, although both name tile 3.
    EXPECT_EQ(builder.stepsTotal, uint32_t(2 + (total - 6 + 1) / 2));
    // Setup clears the position of a tile that has a patch, while tile 2, which has none, keeps
    // its current position.
    EXPECT_EQ(tiles.GetEntry(3).position, kRVK2NoPosition);
    EXPECT_EQ(tiles.GetEntry(2).position, 100u);
}

} // namespace
