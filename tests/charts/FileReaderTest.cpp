// Whole chart files of every version: what the reader makes of them, every refusal with its code,
// the warnings, and tile reads.
#include "ChartBuilder.h"
#include "support/Datums.h"
#include "support/TempFolder.h"

#include "foundation/io/Checksum.h"
#include "foundation/io/FileStream.h"

#include <functional>

namespace {

using namespace chartbuilder;

GeodeticRef RD() {
    GeodeticRef ref;
    GeodeticRefInitRD(&ref);
    return ref;
}

// A complete tag on RD with two calibration points over a width x height chart.
void FillTag(CRVK2Tag& tag, int32_t width, int32_t height) {
    for (int n = 1; n <= 17; ++n)
        tag.SetText(n, StrW(u"t"));
    tag.SetText(1, StrW(u"Harbour"));
    tag.SetText(2, StrW(u"12"));
    tag.SetGUID(GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
    tag.SetDate(EncodeDate(2009, 3, 2));
    tag.SetCalibration(2, {0, 0}, {double(width), double(height)}, {}, {100000, 500000},
                       {100000 + width * 10.0, 500000 - height * 10.0}, {});
    tag.SetGeodeticRef(RD());
}

struct Loaded {
    int64_t size = 0;
    uint32_t version = 0;
    int32_t index = 0;
    SRVK2InfoBlock info;
    CRVK2MipmapTable mipmaps;
    CRVK2TileTable tiles;
    CRVK2Tag tag;
    CRVK2UpdateTag update;
    CRVK2BoundsTag bounds;
    uint32_t warnings = 0;
    int32_t error = -1;
};

class ChartFile : public FileTest {
protected:
    Built V4(int32_t w = 300, int32_t h = 260, const std::vector<int32_t>& changed = {}) {
        CRVK2Tag tag;
        FillTag(tag, w, h);
        CRVK2BoundsTag bounds;
        CRVK2UpdateTag update;
        update.SetText(StrW(u"NtM 3"));
        return BuildV4(w, h, tag, bounds, update, changed);
    }
    void Read(const std::vector<uint8_t>& bytes, Loaded& out) {
        temp.Write("c.rvk", std::string(bytes.begin(), bytes.end()));
        RVK2FileRead(temp.W("c.rvk"), &out.size, &out.version, &out.index, out.info, out.mipmaps, out.tiles,
                     out.tag, out.update, out.bounds, &out.warnings, &out.error);
    }
    int32_t ErrorOf(const std::vector<uint8_t>& bytes) {
        Loaded l;
        Read(bytes, l);
        return l.error;
    }
    // Every stored tile decodes to the builder's pixels.
    void ExpectTiles(const Loaded& l) {
        int32_t error = 0;
        CFileStream stream(temp.W("c.rvk"), kFileOpenRead, &error);
        ASSERT_EQ(error, 0);
        std::vector<uint32_t> out(256 * 256);
        for (int32_t L = 0; L < l.mipmaps.GetCount(); ++L) {
            const SRVK2MipmapLevel& level = l.mipmaps.GetLevel(L);
            for (int32_t ty = 0; ty < level.tilesY; ++ty)
                for (int32_t tx = 0; tx < level.tilesX; ++tx) {
                    SRVK2TileInfo info;
                    l.tiles.GetTileInfo(int32_t(level.firstTile) + ty * level.tilesX + tx, true, &info);
                    bool transparent, opaque;
                    RVK2FileReadTile(&transparent, &opaque, out.data(), info.width, info.height, 1024, stream,
                                     int64_t(info.position), int32_t(info.size), true, &error);
                    ASSERT_EQ(error, 0) << L << " " << tx << " " << ty;
                    for (int32_t y = 0; y < info.height; y += 7)
                        for (int32_t x = 0; x < info.width; x += 5)
                            ASSERT_EQ(out[size_t(y) * 256 + x], Pixel(tx * 256 + x, ty * 256 + y, L))
                                << L << " " << x << " " << y;
                }
        }
    }
};

TEST_F(ChartFile, EveryVersionReadsWithItsTilesAndRecords) {
    for (int version = 1; version <= 4; ++version) {
        const Built b = version == 4 ? V4() : version == 1 ? BuildV1(300, 260) : BuildV23(version, 300, 260);
        Loaded l;
        Read(b.bytes, l);
        ASSERT_EQ(l.error, 0) << version;
        EXPECT_EQ(l.index, version);
        EXPECT_EQ(l.size, int64_t(b.bytes.size()));
        EXPECT_EQ(l.info.width, 300);
        EXPECT_EQ(l.info.height, 260);
        EXPECT_EQ(l.info.levelCount, version == 4 ? 10 : 5);
        EXPECT_EQ(l.info.level0Count, 4);
        EXPECT_EQ(l.tag.GetCalibrationCount(), 2);
        EXPECT_EQ(l.tag.GetGeodeticRef()->projection, version == 4 || version > 1 ? kProjectionRD : kProjectionRD);
        ExpectTiles(l);
        if (version < 4) {
            EXPECT_EQ(l.info.tagPosition, b.info.tagPosition);
            EXPECT_EQ(l.info.level0TablePosition, -1);
            EXPECT_EQ(*l.tag.GetText(1), StrW(u"Haven"));
        }
        if (version > 1 && version < 4) {
            EXPECT_EQ(*l.tag.GetText(16), StrW(u"sixteen"));
            EXPECT_EQ(*l.tag.GetText(11), StrW(u"eleven"));
            EXPECT_EQ(l.tag.GetDate(), EncodeDate(2009, 3, 2));
            EXPECT_EQ(l.tag.GetDatedValuesDate(), EncodeDate(2010, 1, 15));
            EXPECT_EQ(l.tag.GetNumber16(), 0x1234);
            EXPECT_EQ(l.tag.GetSourceFormat(), 2);
            EXPECT_EQ(*l.update.GetText(), StrW(u"NtM 7"));
            EXPECT_EQ(l.update.GetDate3(), EncodeDate(2008, 7, 1));
            EXPECT_EQ(l.bounds.GetCount(), 4);
            EXPECT_EQ(l.tag.GetLinkCount(), 1);
        }
    }
}

TEST_F(ChartFile, OldVersionReferencesAndDatums) {
    Loaded l;
    Read(BuildV1(300, 260, false).bytes, l);
    ASSERT_EQ(l.error, 0);
    EXPECT_EQ(l.tag.GetGeodeticRef()->projection, kProjectionMercator);
    EXPECT_EQ(l.tag.GetGeodeticRef()->datum, CatalogueDatum(u"EUR-A"));
    EXPECT_EQ(l.tag.GetByte1(), 1);
    EXPECT_EQ(l.warnings, 0x180u); // no identity of its own; the second bounds point repeats the first
    struct Case {
        int32_t version;
        uint8_t ref, datumType;
        int32_t projection;
    };
    for (const Case& c : {Case{2, 0, 0, kProjectionMercator}, Case{3, 0, 0, kProjectionMercator},
                          Case{3, 2, 1, kProjectionTransverseMercator}, Case{3, 0, 2, kProjectionMercator}}) {
        OldTag o;
        o.refCode = c.ref, o.datumType = c.datumType;
        Loaded m;
        Read(BuildV23(c.version, 300, 260, o).bytes, m);
        ASSERT_EQ(m.error, 0) << c.version << int(c.ref) << int(c.datumType);
        EXPECT_EQ(m.tag.GetGeodeticRef()->projection, c.projection);
        const SGeodeticDatum* d = m.tag.GetGeodeticRef()->datum;
        EXPECT_EQ(d->origin, c.datumType);
        if (c.datumType == 0) {
            EXPECT_EQ(d, CatalogueDatum(u"EUR-A"));
        }
        if (c.datumType == 1) {
            EXPECT_DOUBLE_EQ(d->refOffset.y, -2e-5);
        }
    }
}

// Byte patches on built files, each with the code the reader must give.
TEST_F(ChartFile, CurrentVersionRefusals) {
    const Built good = V4();
    const SRVK2InfoBlock& i = good.info;
    using Patch = std::function<void(Bytes&)>;
    auto at = [](Bytes& f, int64_t offset, int64_t value) { f.PutI64(size_t(offset), value); };
    auto u32 = [](Bytes& f, int64_t offset, uint32_t value) { f.PutU32(size_t(offset), value); };
    // The tag section re-sealed with one payload byte changed.
    auto tagPatch = [&](size_t fromEnd, uint8_t value) {
        return Patch([&, fromEnd, value](Bytes& f) {
            std::vector<uint8_t> payload;
            ASSERT_EQ(RVK2SectionOpen(f.b.data() + i.tagPosition, size_t(i.tagSize), payload), 0);
            payload[payload.size() - fromEnd] = value;
            const std::vector<uint8_t> stored = RVK2SectionSeal(payload);
            std::copy(stored.begin(), stored.end(), f.b.begin() + i.tagPosition);
        });
    };
    struct Case {
        const char* what;
        Patch patch;
        int32_t error;
    };
    const Case cases[] = {
        {"short prologue", [](Bytes& f) { f.b.resize(11); }, 0x10006},
        {"magic", [](Bytes& f) { f.b[3] = 'r'; }, 0x10020},
        {"newer version", [&](Bytes& f) { u32(f, 8, 0x02000001); }, 0x10022},
        {"unknown version", [&](Bytes& f) { u32(f, 8, 0x01000003); }, 0x10021},
        {"version 0", [&](Bytes& f) { u32(f, 8, 0); }, 0x10021},
        {"width 0", [&](Bytes& f) { u32(f, 12 + 152, 0), u32(f, 12 + 156, 0); }, 0xb0002},
        {"width past 16-bit tile columns", [&](Bytes& f) { u32(f, 12 + 152, 65536 * 256); }, 0xb0002},
        {"height negative", [&](Bytes& f) { u32(f, 12 + 156, uint32_t(-5)); }, 0xb0003},
        {"height past 16-bit tile rows", [&](Bytes& f) { u32(f, 12 + 156, 65535 * 256 + 1); }, 0xb0003},
        {"levels 34", [&](Bytes& f) { u32(f, 12 + 160, 34); }, 0xb0004},
        {"levels 0", [&](Bytes& f) { u32(f, 12 + 160, 0); }, 0xb0004},
        {"more tiles than the file could list", [&](Bytes& f) { u32(f, 12 + 152, 60000), u32(f, 12 + 156, 60000); },
         0x1001f},
        {"alpha size 0", [&](Bytes& f) { u32(f, i.level0TablePosition + 12, 0); }, 0x1001f},
        {"colour size past the file", [&](Bytes& f) { u32(f, i.level0TablePosition + 8, uint32_t(f.Size() + 1)); },
         0x1001f},
        {"position past the file", [&](Bytes& f) { at(f, i.level0TablePosition, int64_t(f.Size()) + 1); }, 0x1001f},
        {"level-0 count past the file", [&](Bytes& f) { at(f, 12 + 32, 1000000); }, 0x1001f},
        {"counts beyond the tiles", [&](Bytes& f) { at(f, 12 + 96, i.mipmapCount + 1); }, 0x1001f},
        {"negative mipmap count", [&](Bytes& f) { at(f, 12 + 96, -1); }, 0x1001f},
        {"changed tile N0", [&](Bytes& f) {
             const size_t list = f.Size();
             f.U32(uint32_t(i.level0Count)), f.I64(176), f.U32(1), f.U32(1);
             at(f, 12 + 56, int64_t(list)), at(f, 12 + 72, 1);
         }, 0x1001f},
        {"section size 3", [&](Bytes& f) { at(f, 12 + 112, 3); }, 0x1001f},
        {"section past the end", [&](Bytes& f) { at(f, 12 + 128, int64_t(f.Size())); }, 0x10006},
        {"check word", [&](Bytes& f) { f.b[size_t(i.boundsTagPosition + i.boundsTagSize - 1)] ^= 0x10; }, 0x10025},
        {"tag check word", [&](Bytes& f) { f.b.back() ^= 1; }, 0x10025},
        {"bounds count 1", [&](Bytes& f) {
             const std::vector<uint8_t> stored = RVK2SectionSeal({1, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0});
             at(f, 12 + 120, int64_t(f.Size())), at(f, 12 + 128, int64_t(stored.size()));
             f.Append(stored);
         }, 0xb0005},
        {"Number2 48", [&](Bytes& f) {
             std::vector<uint8_t> payload;
             RVK2SectionOpen(f.b.data() + i.tagPosition, size_t(i.tagSize), payload);
             payload[20] = 48;
             const std::vector<uint8_t> stored = RVK2SectionSeal(payload);
             std::copy(stored.begin(), stored.end(), f.b.begin() + i.tagPosition);
         }, 0x1001f},
        // The tail of the tag payload: ... count 2, 4 points, reference code 1, Byte1, source format.
        {"source format 2", tagPatch(1, 2), 0xb0007},
        {"reference code 3", tagPatch(3, 3), 0x9001e},
        {"calibration count 4", tagPatch(3 + 64 + 1, 4), 0x9002b},
        {"payload ends inside a field", [&](Bytes& f) {
             std::vector<uint8_t> payload;
             RVK2SectionOpen(f.b.data() + i.tagPosition, size_t(i.tagSize), payload);
             payload.resize(payload.size() - 1);
             const std::vector<uint8_t> stored = RVK2SectionSeal(payload);
             f.b.resize(size_t(i.tagPosition));
             f.Append(stored);
             at(f, 12 + 144, int64_t(stored.size()));
         }, 0x1001f},
    };
    for (const Case& c : cases) {
        Bytes f{good.bytes};
        c.patch(f);
        EXPECT_EQ(ErrorOf(f.b), c.error) << c.what;
    }
    // A position equal to the file size is still inside it.
    Bytes f{good.bytes};
    at(f, i.level0TablePosition, int64_t(f.Size()));
    EXPECT_EQ(ErrorOf(f.b), 0);
}

// Tag payloads that differ in their link, datum and reference parts, sealed into a built file.
TEST_F(ChartFile, TagSectionRefusals) {
    struct Case {
        const char* what;
        std::function<void(CRVK2Tag&)> change;
        size_t fromEnd; // payload byte to set, counted from the end, after the tag was written
        uint8_t value;
        int32_t error;
    };
    GeodeticRef mercator;
    GeodeticRefInitMercator(&mercator, 0, CatalogueDatum(u"PD"));
    const Case cases[] = {
        // Mercator on PD: ... code 0, type 0, text "PD" (4 + 2), Byte1, format.
        {"datum type 3", [&](CRVK2Tag& t) { t.SetGeodeticRef(mercator); }, 2 + 6 + 1, 3, 0xb0006},
        {"unknown datum code", [&](CRVK2Tag& t) { t.SetGeodeticRef(mercator); }, 2 + 1, 'Q', 0x90014},
        {"link type 2", [&](CRVK2Tag& t) { t.AddLink(1, StrW(u""), StrW(u"")); }, 2 + 1 + 1 + 64 + 8 + 1, 2,
         0xb0008},
    };
    for (const Case& c : cases) {
        CRVK2Tag tag;
        FillTag(tag, 300, 260);
        c.change(tag);
        CRVK2BoundsTag bounds;
        CRVK2UpdateTag update;
        const Built b = BuildV4(300, 260, tag, bounds, update);
        Bytes f{b.bytes};
        std::vector<uint8_t> payload;
        ASSERT_EQ(RVK2SectionOpen(f.b.data() + b.info.tagPosition, size_t(b.info.tagSize), payload), 0);
        payload[payload.size() - c.fromEnd] = c.value;
        const std::vector<uint8_t> stored = RVK2SectionSeal(payload);
        std::copy(stored.begin(), stored.end(), f.b.begin() + b.info.tagPosition);
        EXPECT_EQ(ErrorOf(f.b), c.error) << c.what;
    }
    // A code the catalogue has only at level 3 is not found either.
    CRVK2Tag tag;
    FillTag(tag, 300, 260);
    GeodeticRef ref;
    GeodeticRefInitMercator(&ref, 0, CatalogueDatum(u"PD"));
    tag.SetGeodeticRef(ref);
    CRVK2BoundsTag bounds;
    CRVK2UpdateTag update;
    Built b = BuildV4(300, 260, tag, bounds, update);
    std::vector<uint8_t> payload;
    RVK2SectionOpen(b.bytes.data() + b.info.tagPosition, size_t(b.info.tagSize), payload);
    payload.erase(payload.end() - 4, payload.end() - 2); // "PD" -> "GRX"
    const uint8_t grx[] = {3, 0, 0, 0, 'G', 'R', 'X'};
    payload.erase(payload.end() - 2 - 4, payload.end() - 2);
    payload.insert(payload.end() - 2, grx, grx + 7);
    const std::vector<uint8_t> stored = RVK2SectionSeal(payload);
    b.bytes.resize(size_t(b.info.tagPosition));
    b.bytes.insert(b.bytes.end(), stored.begin(), stored.end());
    Bytes f{b.bytes};
    f.PutI64(12 + 144, int64_t(stored.size()));
    EXPECT_EQ(ErrorOf(f.b), 0x90014);
}

TEST_F(ChartFile, OlderVersionRefusals) {
    using Patch = std::function<void(Bytes&)>;
    const Built v1 = BuildV1(300, 260), v2 = BuildV23(2, 300, 260, {}, {1});
    struct Case {
        const char* what;
        const Built* base;
        Patch patch;
        int32_t error;
    };
    const Case cases[] = {
        {"v1 tile count", &v1, [](Bytes& f) { f.PutU32(100, 30); }, 0x1001f},
        {"v1 position inside its own entry", &v1, [](Bytes& f) { f.PutI64(104, 104 + 7); }, 0x1001f},
        {"v1 position past the file", &v1, [](Bytes& f) { f.PutI64(104, int64_t(f.Size()) + 1); }, 0x1001f},
        {"v1 tag position before the last tile", &v1, [](Bytes& f) { f.PutI64(12, 200); }, 0x1001f},
        {"v1 width 0", &v1, [](Bytes& f) { f.PutU32(20, 0); }, 0xb0002},
        {"v1 calibration count 4", &v1, [&](Bytes& f) {
             f.PutU32(size_t(v1.info.tagPosition) + 61, 4); // after the bounds and six texts
         }, 0x9002b},
        {"v1 projection code 2", &v1, [&](Bytes& f) {
             f.PutU32(size_t(v1.info.tagPosition) + 61 + 4 + 16, 2);
         }, 0x9001e},
        {"v1 file ends inside the tag", &v1, [](Bytes& f) { f.b.resize(f.Size() - 3); }, 0x10006},
        {"v2 T = 31", &v2, [](Bytes& f) { f.PutI64(12, 31); }, 0x1001f},
        {"v2 T past the file", &v2, [](Bytes& f) { f.PutI64(12, int64_t(f.Size()) + 1); }, 0x1001f},
        {"v2 width 0", &v2, [](Bytes& f) { f.PutU32(20, 0); }, 0xb0002},
        {"v2 height 0", &v2, [](Bytes& f) { f.PutU32(24, 0); }, 0xb0003},
        {"v2 width past 16-bit tile columns", &v2, [](Bytes& f) { f.PutU32(20, 65536 * 256); }, 0xb0002},
        {"v2 tile count", &v2, [](Bytes& f) { f.PutU32(28, 7); }, 0x1001f},
        {"v2 tile size 0", &v2, [&](Bytes& f) { f.PutI64(v2.tileEntriesAt + 8, 0); }, 0x1001f},
        {"v2 tile before the entries' end", &v2, [&](Bytes& f) { f.PutI64(v2.tileEntriesAt, 40); }, 0x1001f},
        {"v2 update count above level 0", &v2, [&](Bytes& f) { f.PutU32(v2.updatesAt, 5); }, 0x1001f},
        {"v2 update of tile N0", &v2, [&](Bytes& f) { f.PutU32(v2.updatesAt + 4, 4); }, 0x1001f},
        {"v2 update position inside its entry", &v2, [&](Bytes& f) { f.PutI64(v2.updatesAt + 8, int64_t(v2.updatesAt) + 4 + 11); },
         0x1001f},
        {"v2 tag shorter than its key word", &v2, [&](Bytes& f) { f.b.resize(size_t(v2.info.tagPosition) + 1); },
         0x1001f},
        {"v2 tag body ends inside a field", &v2, [&](Bytes& f) { f.b.resize(size_t(v2.info.tagPosition) + 10), f.U16(0); },
         0x1001f},
    };
    for (const Case& c : cases) {
        Bytes f{c.base->bytes};
        c.patch(f);
        EXPECT_EQ(ErrorOf(f.b), c.error) << c.what;
    }
    struct TagCase {
        const char* what;
        int32_t version;
        OldTag tag;
        int32_t error;
    };
    auto with = [](std::function<void(OldTag&)> f) {
        OldTag o;
        f(o);
        return o;
    };
    const TagCase tags[] = {
        {"v2 link type 1", 2, with([](OldTag& o) { o.linkType = 1; }), 0xb0008},
        {"v3 link type 1", 3, with([](OldTag& o) { o.linkType = 1; }), 0},
        {"v3 link type 2", 3, with([](OldTag& o) { o.linkType = 2; }), 0xb0008},
        {"Number2 48", 3, with([](OldTag& o) { o.number2 = 48; }), 0x1001f},
        {"v2 reference code 2", 2, with([](OldTag& o) { o.refCode = 2; }), 0x9001e},
        {"v3 reference code 3", 3, with([](OldTag& o) { o.refCode = 3; }), 0x9001e},
        {"v3 datum type 3", 3, with([](OldTag& o) { o.refCode = 0, o.datumType = 3; }), 0xb0006},
        {"v3 level-2 code", 3, with([](OldTag& o) { o.refCode = 0, o.datumCode = "PD"; }), 0x90014},
        {"v2 unknown code", 2, with([](OldTag& o) { o.refCode = 0, o.datumCode = "XX"; }), 0x90014},
        {"v3 unsolvable calibration, shifted datum", 3,
         with([](OldTag& o) { o.refCode = 0, o.datumType = 1, o.badCalibration = true; }), -1},
    };
    for (const TagCase& c : tags) {
        const int32_t error = ErrorOf(BuildV23(c.version, 300, 260, c.tag).bytes);
        if (c.error < 0)
            EXPECT_EQ(error >> 16, 9) << c.what; // the calibration's own code
        else
            EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST_F(ChartFile, Warnings) {
    // Current version: every empty text, a zero GUID, a repeated bounds point (set once).
    CRVK2Tag tag;
    FillTag(tag, 300, 260);
    for (int n : {1, 2, 7, 8, 9, 10})
        tag.SetText(n, StrW());
    tag.SetGUID(kGUIDNull);
    CRVK2BoundsTag bounds;
    for (SDouble2 p : {SDouble2{0, 0}, SDouble2{0, 0}, SDouble2{5, 0}, SDouble2{5, 0}, SDouble2{5, 5}})
        bounds.AddPoint(p);
    CRVK2UpdateTag update;
    Loaded l;
    Read(BuildV4(300, 260, tag, bounds, update).bytes, l);
    ASSERT_EQ(l.error, 0);
    EXPECT_EQ(l.warnings, 0x02u | 0x04 | 0x08 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100);
    EXPECT_EQ(l.bounds.GetCount(), 5);
    EXPECT_NE(std::memcmp(l.tag.GetGUID(), &kGUIDNull, sizeof(GUID)), 0);
    // Versions 2 and 3: Text1 always warns, Text7 only in version 2.
    OldTag o;
    o.text1 = "", o.zeroGuid = true, o.dated1 = 7.0f;
    Loaded v2, v3;
    Read(BuildV23(2, 300, 260, o).bytes, v2);
    ASSERT_EQ(v2.error, 0);
    EXPECT_EQ(v2.warnings, 0x102u);
    EXPECT_FALSE(v2.tag.GetDatedValuesPresent()); // 7 is 2 pi or more
    EXPECT_EQ(v2.tag.GetDatedValuesDate(), 0.0);
    Read(BuildV23(3, 300, 260, o).bytes, v3);
    ASSERT_EQ(v3.error, 0);
    EXPECT_EQ(v3.warnings, 0x102u);
    Loaded present;
    Read(BuildV23(3, 300, 260).bytes, present);
    EXPECT_TRUE(present.tag.GetDatedValuesPresent());
    EXPECT_EQ(present.tag.GetDatedValue1(), 1.5);
}

TEST_F(ChartFile, PlacementsOfChangedAndSharedTiles) {
    // Current version: tiles 1 and 2 stored again; a second entry for tile 1 after the first loses.
    Built b = V4(300, 260, {2, 1});
    Bytes f{b.bytes};
    const size_t list = f.Size();
    f.U32(1), f.I64(176), f.U32(3), f.U32(4); // appended: a later duplicate for tile 1
    std::vector<uint8_t> original(f.b.begin() + b.info.changedListPosition,
                                  f.b.begin() + b.info.changedListPosition + 40);
    f.Append(original);
    f.PutI64(12 + 56, int64_t(list)), f.PutI64(12 + 72, 3);
    // Entries now: [tile 1 -> 176], [tile 2 -> copy], [tile 1 -> copy]: the first one wins.
    Loaded l;
    Read(f.b, l);
    ASSERT_EQ(l.error, 0);
    EXPECT_EQ(l.tiles.GetEntry(1).position, 176u);
    EXPECT_EQ(l.tiles.GetEntry(1).colourSize, 3u);
    EXPECT_NE(l.tiles.GetEntry(2).position, l.tiles.GetEntry(2).sourcePosition);
    EXPECT_EQ(l.tiles.GetEntry(0).position, l.tiles.GetEntry(0).sourcePosition);
    // Version 2: two updates of one tile, the later wins.
    Loaded v2;
    Read(BuildV23(2, 300, 260, {}, {3, 3}).bytes, v2);
    ASSERT_EQ(v2.error, 0);
    EXPECT_EQ(v2.info.changedCount, 2);
    EXPECT_GT(v2.tiles.GetEntry(3).position, v2.tiles.GetEntry(3).sourcePosition);
    // Version 1: two tiles at one position (also the largest) both get size 0; the rest keep theirs.
    Built v1 = BuildV1(300, 260);
    Bytes g{v1.bytes};
    const int64_t last = int64_t(g.b[104 + 8 * 5]) | int64_t(g.b[104 + 8 * 5 + 1]) << 8 |
                         int64_t(g.b[104 + 8 * 5 + 2]) << 16;
    g.PutI64(104 + 8 * 4, last);
    Loaded l1;
    Read(g.b, l1);
    ASSERT_EQ(l1.error, 0);
    EXPECT_EQ(l1.tiles.GetEntry(4).colourSize, 0u);
    EXPECT_EQ(l1.tiles.GetEntry(5).colourSize, 0u);
    EXPECT_EQ(l1.tiles.GetEntry(3).colourSize, uint32_t(l1.tiles.GetEntry(4).position - l1.tiles.GetEntry(3).position));
}

TEST_F(ChartFile, TileReadsRefuseSizesBeforeReading) {
    const Built b = V4();
    temp.Write("c.rvk", b.Str());
    int32_t error = 0;
    CFileStream stream(temp.W("c.rvk"), kFileOpenRead, &error);
    ASSERT_EQ(error, 0);
    std::vector<uint32_t> out(256 * 256);
    bool transparent, opaque;
    struct Case {
        int32_t width, height, bytes;
    };
    for (const Case& c : {Case{256, 256, 0}, Case{256, 256, -1},
                          Case{256, 256, int32_t(kRVK2MaxColourBytes + kRVK2MaxAlphaBytes + 1)}, Case{0, 4, 10},
                          Case{257, 4, 10}, Case{4, 300, 10}}) {
        RVK2FileReadTile(&transparent, &opaque, out.data(), c.width, c.height, 1024, stream, 176, c.bytes, true,
                         &error);
        EXPECT_EQ(error, 0x1001f) << c.width << " " << c.height << " " << c.bytes;
    }
    RVK2FileReadTile(&transparent, &opaque, out.data(), 256, 256, 1024, stream, int64_t(b.bytes.size()) - 4, 100,
                     true, &error);
    EXPECT_EQ(error, 0x10006);
}

// ---- hand-computed fixtures ----

// Stored form of a section: payload XOR (0x6B + i), then the XOR of its little-endian words.
std::vector<uint8_t> Seal(std::vector<uint8_t> p) {
    for (size_t i = 0; i < p.size(); ++i)
        p[i] ^= uint8_t(0x6B + i);
    uint8_t check[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < p.size(); ++i)
        check[i % 4] ^= p[i];
    p.insert(p.end(), check, check + 4);
    return p;
}

TEST_F(ChartFile, OnePixelChartByHand) {
    // The tile: one colour 0xFF102030 as the codec stores a 1 x 1 tile (global palette of one colour).
    const Tile t = EncodeTile(5, 5, 1, 1, 0);
    std::vector<uint8_t> f = {'Z', 'q', 'v', ' ', 'R', 'V', 'K', '2', 0x00, 0x00, 0x00, 0x02};
    std::vector<uint8_t> info(164, 0);
    auto put = [&](size_t at, int64_t v) {
        for (int i = 0; i < 8; ++i)
            info[at + i] = uint8_t(uint64_t(v) >> (8 * i));
    };
    const int64_t tile = 176, table = tile + int64_t(t.bytes.size()), update = table + 16;
    const std::vector<uint8_t> updatePayload = {0, 0, 0, 0, 0x6B, 0x07, 12, 31, 0, 0, 0, 0, 0,
                                                0x6B, 0x07, 12, 31, 0, 0, 0, 0, 0, 0x6B, 0x07, 12, 31, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> boundsPayload = {0, 0, 0, 0};
    std::vector<uint8_t> tagPayload(16, 0xAA); // GUID
    for (uint8_t b : {0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}) // Number1 4096, Number2 0
        tagPayload.push_back(b);
    auto zeros = [&](size_t n) { tagPayload.insert(tagPayload.end(), n, 0); };
    zeros(6 * 4 + 2 + 4);                                         // six texts, Number16, Text11
    for (uint8_t b : {0xD9, 0x07, 3, 2}) tagPayload.push_back(b); // 2 March 2009
    zeros(9 * 4 + 1 + 4 + 4);                                     // nine texts, no dated values, Text4, links
    tagPayload.push_back(2);
    const double points[8] = {-0.5, -0.5, 0.5, 0.5, 100000, 500001, 100001, 500000};
    for (double d : points) {
        uint8_t bytes[8];
        std::memcpy(bytes, &d, 8);
        tagPayload.insert(tagPayload.end(), bytes, bytes + 8);
    }
    for (uint8_t b : {1, 1, 0}) tagPayload.push_back(b); // RD, Byte1, source format
    const std::vector<uint8_t> u = Seal(updatePayload), bo = Seal(boundsPayload), ta = Seal(tagPayload);
    put(0, tile), put(8, int64_t(t.bytes.size())), put(16, table), put(24, 16), put(32, 1);
    put(40, update), put(56, update), put(80, update), put(104, update), put(112, int64_t(u.size()));
    put(120, update + int64_t(u.size())), put(128, int64_t(bo.size()));
    put(136, update + int64_t(u.size() + bo.size())), put(144, int64_t(ta.size()));
    info[152] = 1, info[156] = 1, info[160] = 1;
    f.insert(f.end(), info.begin(), info.end());
    f.insert(f.end(), t.bytes.begin(), t.bytes.end());
    for (int i = 0; i < 8; ++i) f.push_back(uint8_t(uint64_t(tile) >> (8 * i)));
    for (uint32_t v : {t.colour, t.alpha})
        for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
    for (const auto* s : {&u, &bo, &ta})
        f.insert(f.end(), s->begin(), s->end());
    Loaded l;
    Read(f, l);
    ASSERT_EQ(l.error, 0);
    EXPECT_EQ(l.warnings, 0x7Eu); // six empty texts
    EXPECT_EQ(l.mipmaps.GetCount(), 1);
    EXPECT_EQ(l.tiles.GetCount(), 1);
    EXPECT_EQ(l.tiles.GetEntry(0).width, 1);
    EXPECT_EQ(l.tag.GetNumber1(), 4096);
    EXPECT_EQ(l.tag.GetDate(), EncodeDate(2009, 3, 2));
    EXPECT_EQ(l.tag.GetGeodeticRef()->projection, kProjectionRD);
    EXPECT_EQ(l.update.GetDate1(), EncodeDate(1899, 12, 31));
    EXPECT_EQ(l.bounds.GetCount(), 0);
    // And the production writers give the same three sections for what was read.
    EXPECT_EQ(Section([](CStream& o, const void* r, int32_t* e) { RVK2WriteUpdateTagSection(o, *(const CRVK2UpdateTag*)r, e); },
                      &l.update),
              u);
    EXPECT_EQ(Section([](CStream& o, const void* r, int32_t* e) { RVK2WriteTagSection(o, *(const CRVK2Tag*)r, e); },
                      &l.tag),
              ta);
    EXPECT_EQ(bo.size(), 8u);
}

TEST_F(ChartFile, OlderVersionScramblingByHand) {
    // The key word is the byte sum of the plain body; the key is its two bytes XORed.
    std::vector<uint8_t> body(0x1234 / 0xFF, 0xFF);
    body.push_back(uint8_t(0x1234 - body.size() * 0xFF));
    const uint16_t word = RVK2BodyKeyWord(body.data(), body.size());
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(RVK2BodyKey(word), 0x26);
    const Built b = BuildV23(3, 300, 260);
    const uint8_t* end = b.bytes.data() + b.bytes.size();
    uint32_t sum = 0;
    std::vector<uint8_t> plain = OldTagBody(3, 300, 260, {});
    for (uint8_t c : plain)
        sum += c;
    EXPECT_EQ(end[-2], uint8_t(sum));
    EXPECT_EQ(end[-1], uint8_t(sum >> 8));
    // A date as eight masked digits.
    RVK2Writer w;
    RVK2ScrambledDateWrite(w, EncodeDate(2009, 3, 2), kRVK2FieldSeeds[4]);
    ASSERT_EQ(w.bytes.size(), 8u);
    std::string digits;
    for (int i = 0; i < 8; ++i)
        digits += char(w.bytes[size_t(i)] ^ uint8_t(kRVK2FieldSeeds[4] + 1 + i));
    EXPECT_EQ(digits, "20090302");
    RVK2Reader r{w.bytes.data(), w.bytes.data() + 8};
    DateTime back;
    ASSERT_TRUE(RVK2ScrambledDateRead(r, kRVK2FieldSeeds[4], back));
    EXPECT_EQ(back, EncodeDate(2009, 3, 2));
    // A version-2 tag section by hand: one masked text as its first text field after the numbers.
    RVK2Writer text;
    RVK2ScrambledTextWrite(text, StrW(u"ab"), 0x10);
    EXPECT_EQ(text.bytes, (std::vector<uint8_t>{2, 0, 0, 0, 'a' ^ 0x11, 'b' ^ 0x12}));
}

} // namespace

namespace {

TEST_F(ChartFile, VersionTwoTagSectionByHand) {
    // A 1 x 1 chart: five one-tile levels sharing one byte of data, no updates, then the tag section.
    std::vector<uint8_t> f = {'Z', 'q', 'v', ' ', 'R', 'V', 'K', '2', 0x01, 0x00, 0x00, 0x01};
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f.push_back(uint8_t(v >> (8 * i)));
    };
    auto i64 = [&](int64_t v) { u32(uint32_t(uint64_t(v))), u32(uint32_t(uint64_t(v) >> 32)); };
    i64(117), u32(1), u32(1), u32(5);
    for (int i = 0; i < 5; ++i)
        i64(116), i64(1);
    u32(0);
    f.push_back(0xEE);
    // The plain body; masked fields are byte i XOR (seed + 1 + i) with the seeds 0x6B, 0x2D, 0xC4, 0x91.
    const std::vector<uint8_t> body = {
        1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, // GUID
        5, 0, 0, 0, 1, 0, 0, 0,                                 // Number1, Number2
        1, 0, 0, 0, 'A' ^ 0x6C,                                 // Text10 "A"
        0, 0, 0, 0,                                             // Text8
        1, 0, 0, 0, 'B' ^ 0xC5,                                 // Text1 "B"
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // Text7, 16, 17, 12, 11
        0x34, 0x12, 0, 0,                                       // Number16
        0, 0, 0, 0,                                             // Text4
        '2' ^ 0x92, '0' ^ 0x93, '0' ^ 0x94, '9' ^ 0x95, '0' ^ 0x96, '3' ^ 0x97, '0' ^ 0x98, '2' ^ 0x99, // Date
        0x00, 0x00, 0xE0, 0x40, 0, 0, 0, 0,                     // DatedValue1 7.0 (absent), DatedValue2
        '2' ^ 0x6C, '0' ^ 0x6D, '1' ^ 0x6E, '0' ^ 0x6F, '0' ^ 0x70, '1' ^ 0x71, '1' ^ 0x72, '5' ^ 0x73, // date
        1, 0,                                                   // RD, two points
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, // pixels (0, 0), (1, 1)
        0, 0, 0, 0, 0, 0x6A, 0xF8, 0x40, 0, 0, 0, 0, 0x80, 0x84, 0x1E, 0x41, // (100000, 500000)
        0, 0, 0, 0, 0xA0, 0x6A, 0xF8, 0x40, 0, 0, 0, 0, 0x58, 0x84, 0x1E, 0x41, // (100010, 499990)
        0, 0, 0, 0,                                             // no bounds points
        0, 1,                                                   // Byte1, source format 1
        '2' ^ 0x92, '0' ^ 0x93, '0' ^ 0x94, '8' ^ 0x95, '0' ^ 0x96, '7' ^ 0x97, '0' ^ 0x98, '1' ^ 0x99, // Date3
        0, 0, 0, 0,                                             // update text
        0, 0, 0, 0,                                             // no links
    };
    uint32_t sum = 0;
    for (uint8_t b : body)
        sum += b;
    const uint8_t k = uint8_t((sum >> 8 & 0xFF) ^ (sum & 0xFF));
    for (size_t i = 0; i < body.size(); ++i)
        f.push_back(uint8_t(body[i] ^ uint8_t(k + i)));
    f.push_back(uint8_t(sum)), f.push_back(uint8_t(sum >> 8));
    Loaded l;
    Read(f, l);
    ASSERT_EQ(l.error, 0);
    EXPECT_EQ(l.warnings, 0x08u); // Text7 empty
    EXPECT_EQ(l.tag.GetNumber1(), 5);
    EXPECT_EQ(*l.tag.GetText(10), StrW(u"A"));
    EXPECT_EQ(*l.tag.GetText(1), StrW(u"B"));
    EXPECT_EQ(l.tag.GetNumber16(), 0x1234);
    EXPECT_EQ(l.tag.GetDate(), EncodeDate(2009, 3, 2));
    EXPECT_FALSE(l.tag.GetDatedValuesPresent());
    EXPECT_EQ(l.tag.GetSourceFormat(), 1);
    EXPECT_EQ(l.update.GetDate3(), EncodeDate(2008, 7, 1));
    EXPECT_EQ(l.tag.GetGeodeticRef()->projection, kProjectionRD);
    EXPECT_EQ(l.tag.GetCalibrationProj(1)->y, 499990.0);
    EXPECT_EQ(l.tiles.GetEntry(4).position, 116u);
    EXPECT_EQ(l.info.tagSize, int64_t(f.size()) - 117);
}

} // namespace

namespace {

TEST_F(ChartFile, OpenChecksForReadingAndWriting) {
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t error, index;
    };
    const std::vector<uint8_t> good = {'Z', 'q', 'v', ' ', 'R', 'V', 'K', '2', 0, 0, 0, 2, 9};
    std::vector<uint8_t> magic(good), newer(good), shortFile(good.begin(), good.begin() + 10);
    magic[0] = 'z';
    newer[11] = 3;
    for (const Case& c : {Case{good, 0, 4}, Case{magic, 0x10020, 0}, Case{newer, 0x10022, 0}, Case{shortFile, 0x10006, 0}}) {
        temp.Write("o.rvk", std::string(c.bytes.begin(), c.bytes.end()));
        for (bool rw : {false, true}) {
            CFileStream stream;
            int64_t size;
            uint32_t version;
            int32_t index, error = 0;
            (rw ? RVK2FileOpenCheckRW : RVK2FileOpenCheck)(stream, temp.W("o.rvk"), &size, &version, &index, &error);
            EXPECT_EQ(error, c.error) << rw;
            EXPECT_EQ(index, c.index) << rw;
            if (!error) {
                EXPECT_EQ(size, 13);
                EXPECT_EQ(stream.GetPosition(), 12);
                EXPECT_EQ(stream.Write("x", 1, &error) == 1, rw); // only the second may write
            }
        }
    }
}

} // namespace
