// The chart file format's shared pieces: versions, info block, section envelope, tile geometry
// and tile tables with their writers.
#include "charts/RVK2Format.h"
#include "support/StartedLibrary.h"

#include "foundation/io/Checksum.h"
#include "foundation/io/MemoryStream.h"

#include <cstring>

namespace {

using ChartFormat = StartedLibrary;

// Matching is exact: 0x02000001 lies just above the highest word listed and still gives 0, as do
// zero and all ones. Index 0 therefore means unknown, and the four known words take 1 to 4 in
// ascending order.
TEST_F(ChartFormat, VersionLookup) {
    struct Case {
        uint32_t word;
        int32_t index;
    };
    for (const Case& c : {Case{0x02000000, 4}, Case{0x01000002, 3}, Case{0x01000001, 2}, Case{0x01000000, 1},
                          Case{0x00000000, 0}, Case{0x02000001, 0}, Case{0xFFFFFFFF, 0}})
        EXPECT_EQ(RVK2VersionIndex(c.word), c.index) << std::hex << c.word;
}

TEST_F(ChartFormat, InfoBlockIs164BytesInItsOrder) {
    SRVK2InfoBlock block;
    block.level0DataPosition = 176;
    block.tagSize = 0x0102030405060708;
    block.width = 1000, block.height = 300, block.levelCount = 11;
    uint8_t bytes[kRVK2InfoBlockBytes];
    RVK2InfoBlockToBytes(block, bytes);
    EXPECT_EQ(bytes[0], 176);
    EXPECT_EQ(bytes[144], 0x08); // tag size at 144, little-endian
    EXPECT_EQ(bytes[151], 0x01);
    // 1000 is 0x03E8, so this passes only if both bytes are right: 0xE8 at 152 and 0x03 at 153.
    EXPECT_EQ(bytes[152] | bytes[153] << 8, 1000);
    EXPECT_EQ(bytes[160], 11);
    SRVK2InfoBlock back;
    RVK2InfoBlockFromBytes(bytes, back);
    EXPECT_EQ(back.tagSize, block.tagSize);
    EXPECT_EQ(back.levelCount, 11);
}

TEST_F(ChartFormat, SectionEnvelope) {
    const std::vector<uint8_t> payload = {1, 2, 3, 4, 5, 6, 7};
    std::vector<uint8_t> stored = RVK2SectionSeal(payload);
    ASSERT_EQ(stored.size(), payload.size() + 4);
    // Each checked byte is XORed with the seed plus its own index, cut to eight bits: index 0 uses
    // the seed itself, index 6 the seed plus 6. The four extra bytes hold the check word.
    EXPECT_EQ(stored[0], uint8_t(1 ^ kRVK2EnvelopeSeed));
    EXPECT_EQ(stored[6], uint8_t(7 ^ uint8_t(kRVK2EnvelopeSeed + 6)));
    std::vector<uint8_t> opened;
    ASSERT_EQ(RVK2SectionOpen(stored.data(), stored.size(), opened), 0);
    EXPECT_EQ(opened, payload);
    stored[3] ^= 0x40; // the check word is over the stored bytes
    EXPECT_EQ(RVK2SectionOpen(stored.data(), stored.size(), opened), 0x10025);
    // The vector still held the payload from the successful call above, so this shows that a
    // failed open empties its output and leaves no stale data.
    EXPECT_TRUE(opened.empty());
    // Three bytes cannot even hold the four-byte check word, which has its own error code,
    // distinct from a mismatch.
    EXPECT_EQ(RVK2SectionOpen(stored.data(), 3, opened), 0x1001f);
    const std::vector<uint8_t> empty = RVK2SectionSeal({});
    EXPECT_EQ(RVK2SectionOpen(empty.data(), empty.size(), opened), 0);
}

TEST_F(ChartFormat, ReaderStopsAtTheEnd) {
    const uint8_t bytes[] = {1, 2, 3};
    RVK2Reader r{bytes, bytes + 3};
    EXPECT_EQ(r.U16(), 0x0201u);
    // U16 took two bytes, low byte first, so one of the four needed here is left. The read yields
    // 0 and records the error instead of running past the end.
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.error, 0x10006);
    // Byte 3 was never consumed, yet 0 comes back: the first error blocks later reads, so a caller
    // can check it once after a series.
    EXPECT_EQ(r.U8(), 0u); // nothing more after an error
}

TEST_F(ChartFormat, MipmapGeometry) {
    CRVK2MipmapTable mipmaps;
    int32_t tiles = 0;
    mipmaps.Create(-1, 1000, 300, &tiles);
    // Halving rounds up: 1000, 500, 250, 125, 63, 32, 16, 8, 4, 2, 1 makes 11 levels. Rounding
    // down would give 10.
    ASSERT_EQ(mipmaps.GetCount(), 11);
    EXPECT_EQ(mipmaps.GetLevel(0).tilesX, 4);
    EXPECT_EQ(mipmaps.GetLevel(0).tilesY, 2);
    EXPECT_EQ(mipmaps.GetLevel(1).width, 500u);
    EXPECT_EQ(mipmaps.GetLevel(1).height, 150u);
    EXPECT_EQ(mipmaps.GetLevel(1).tilesX, 2);
    EXPECT_EQ(mipmaps.GetLevel(1).tilesY, 1);
    // Tiles are numbered through the levels, so level 1 starts after the 4 * 2 tiles of level 0.
    EXPECT_EQ(mipmaps.GetLevel(1).firstTile, 8u);
    CRVK2TileTable table;
    table.Create(tiles, mipmaps);
    // Edge tiles hold only what remains of 256 pixels: 1000 - 3 * 256 = 232 across and 300 - 256 =
    // 44 down. Numbering runs along rows, so tile 4 starts the second row and tile 7 is the corner
    // with both cuts.
    EXPECT_EQ(table.GetEntry(3).width, 232); // last column of level 0
    EXPECT_EQ(table.GetEntry(4).height, 44); // last row of level 0
    EXPECT_EQ(table.GetEntry(0).width, 256);
    EXPECT_EQ(table.GetEntry(7).width, 232);
    EXPECT_EQ(table.GetEntry(7).height, 44);
    struct Case {
        int32_t side, levels, tiles;
    };
    // Side 257 is the first to need a second tile per axis: 4 tiles at level 0, then one for each
    // of the 9 smaller levels, 13 in all.
    for (const Case& c : {Case{1, 1, 1}, Case{256, 9, 9}, Case{257, 10, 13}, Case{2, 2, 2}}) {
        mipmaps.Create(-1, c.side, c.side, &tiles);
        EXPECT_EQ(mipmaps.GetCount(), c.levels) << c.side;
        EXPECT_EQ(tiles, c.tiles) << c.side;
    }
    // Both tables are reused, so Create must replace the old contents; entry 0 was 256 wide
    // before.
    mipmaps.Create(-1, 1, 1, &tiles);
    table.Create(tiles, mipmaps);
    EXPECT_EQ(table.GetEntry(0).width, 1);
}

TEST_F(ChartFormat, CompactTableKeepsTheCurrentPlacement) {
    CRVK2MipmapTable mipmaps;
    int32_t tiles;
    mipmaps.Create(1, 300, 300, &tiles);
    CRVK2TileTable table;
    table.Create(tiles, mipmaps);
    table.SetSource(3, 176, 10, 6);
    // The position needs more than 32 bits, so a compact entry that cut it to 32 would fail below.
    table.SetCurrent(3, (uint64_t(0x7F) << 32) | 0x12345678, 100, 20);
    CRVK2TileTableC compact;
    compact.BuildFrom(table);
    SRVK2TileInfo info;
    compact.GetTileInfo(3, &info);
    EXPECT_EQ(info.position, (uint64_t(0x7F) << 32) | 0x12345678);
    EXPECT_EQ(info.size, 120u);
    EXPECT_EQ(info.width, 44);
    EXPECT_EQ(info.index, 3);
    // Passing false selects the source placement, 10 + 6 = 16 bytes at 176, whereas the compact
    // table returned the current one, 100 + 20 = 120.
    table.GetTileInfo(3, false, &info);
    EXPECT_EQ(info.position, 176u);
    EXPECT_EQ(info.size, 16u);
    CRVK2TileTable copy;
    copy.CopySizes(table);
    EXPECT_EQ(copy.GetEntry(3).sourcePosition, 0u);
    EXPECT_EQ(copy.GetEntry(3).height, 44);
}

TEST_F(ChartFormat, RegionWriters) {
    CRVK2MipmapTable mipmaps;
    int32_t tiles;
    mipmaps.Create(2, 300, 300, &tiles); // level 0: 4 tiles; level 1: 1 tile
    CRVK2TileTable table;
    table.Create(tiles, mipmaps);
    // Source and current placements start out identical, so no tile counts as changed until tile 2
    // is moved below.
    for (int32_t i = 0; i < tiles; ++i) {
        table.SetSource(i, 176 + 100 * i, 60, 40);
        table.SetCurrent(i, 176 + 100 * i, 60, 40);
    }
    table.SetCurrent(2, 5000, 70, 30);
    CMemoryStream stream;
    int32_t error = 0;
    SRVK2InfoBlock block;
    // The writers append to one stream, so the order of these calls fixes the offsets checked
    // below: 12 header bytes, 64 for level 0, 16 for the mipmap tile, then 20 for the single
    // changed tile.
    RVK2WriteHeader(&stream, 4, &error);
    RVK2WriteLevel0TileTable(table, &stream, block, mipmaps, &error);
    RVK2WriteMipmapTileTable(&stream, block, mipmaps, table, &error);
    RVK2WriteChangedTileList(mipmaps, &stream, block, table, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(block.level0Count, 4);
    EXPECT_EQ(block.mipmapTableSize, 16);
    EXPECT_EQ(block.changedListSize, 20);
    const uint8_t* data = stream.GetData();
    ASSERT_EQ(stream.GetSize(), 12 + 4 * 16 + 16 + 20);
    // The version word for index 4, 0x02000000, is stored low byte first. Its zero bytes rule out
    // a string comparison.
    EXPECT_EQ(std::memcmp(data, "Zqv RVK2\0\0\0\2", 12), 0);
    EXPECT_EQ(data[12 + 16] | data[12 + 17] << 8, 276); // tile 1's source position
    const uint8_t* changed = data + 12 + 80;
    EXPECT_EQ(changed[0], 2);                                   // tile index
    EXPECT_EQ(changed[4] | changed[5] << 8, 5000);              // position
    EXPECT_EQ(changed[12], 70);                                 // colour part
    EXPECT_EQ(changed[16], 30);                                 // alpha part
}

} // namespace
