// Section writers of the current version: round trips through the section readers, the byte counts
// of the format, and the refusals that leave the output untouched.
#include "charts/RVK2File.h"
#include "charts/RVK2Sections.h"
#include "geodesy/Geodetics.h"
#include "support/Datums.h"
#include "support/StartedLibrary.h"

#include "foundation/text/DateTime.h"

#include <functional>

namespace {

// Passes tag, update and bounds records to the section writers, which fill a memory stream and
// report through an error variable. What lands in the stream is then judged by reading it back, by
// its length or by its raw bytes. Minimal supplies a tag the writer accepts, and the tag tests
// start from it and change just the part they examine, so a failure points at that part. Reference
// datums come from the global geodetics tables or from the catalogue, so written and returned tags
// can refer to the same rows.
class ChartSectionWriters : public StartedLibrary {
protected:
    static void Minimal(CRVK2Tag& tag, int32_t count = 2) {
        GeodeticRef ref;
        GeodeticRefInitRD(&ref);
        tag.SetGeodeticRef(ref);
        tag.SetCalibration(count, {0, 0}, {100, 0}, {0, 100}, {1, 2}, {3, 4}, {5, 6});
        // The reader derives a GUID from the payload when the stored one is null, so a tag without
        // one would come back with a value the original lacks.
        tag.SetGUID(GUID{7, 0, 0, {1}});
    }
};

TEST_F(ChartSectionWriters, TagsReadBackEqualForEveryDatumKind) {
    CGeodetics* g = GeodeticsGetGlobals();
    const SDouble2 position{0.9, 0.1}, offset{1e-5, 2e-5};
    SGeodeticDatum* custom =
        g->GetDatums()->GetCustom(g->GetEllipsoids()->GetCustom(6378100.0, 299.0), 1, 2, 3, 1e-6, 0, 0, 1.000002);
    struct Case {
        const char* what;
        std::function<void(GeodeticRef*)> init;
    };
    const Case cases[] = {
        {"Mercator", [](GeodeticRef* r) { GeodeticRefInitMercator(r, 0, CatalogueDatum(u"PD")); }},
        {"transverse Mercator", [](GeodeticRef* r) { GeodeticRefInitTransverseMercator(r, 0.9996, 0, 0.05, CatalogueDatum(u"EUR-A")); }},
        {"RD", [](GeodeticRef* r) { GeodeticRefInitRD(r); }},
        {"shifted", [&](GeodeticRef* r) { GeodeticRefInitMercator(r, 0, g->GetDatums()->GetShifted(&position, &offset)); }},
        {"custom", [&](GeodeticRef* r) { GeodeticRefInitTransverseMercator(r, 1.0, 0, -0.2, custom); }},
    };
    for (const Case& c : cases) {
        CRVK2Tag tag, back;
        // Three calibration points here, so the round trip also covers the longer calibration; the
        // reference set by Minimal is replaced below.
        Minimal(tag, 3);
        GeodeticRef ref;
        c.init(&ref);
        tag.SetGeodeticRef(ref);
        tag.AddLink(1, StrW(u"n"), StrW(u"t"));
        tag.SetSourceFormat(2);
        CMemoryStream out;
        int32_t error = 0;
        // Goes through the table instead of calling the writer by name, which also proves that
        // entry 4 is filled.
        kRVK2SectionWriterTables.tag[4](out, tag, &error);
        ASSERT_EQ(error, 0) << c.what;
        uint32_t warnings = 0;
        RVK2ReadTagSection(out, 0, out.GetSize(), back, &warnings, &error);
        ASSERT_EQ(error, 0) << c.what;
        EXPECT_TRUE(back.IsEqual(tag)) << c.what;
        // The last four bytes are the check word, so size - 5 is the last payload byte, the source
        // format code. The envelope XORs a byte with the seed plus its position, cut to 8 bits;
        // undoing that gives 3, the stored code for source format 2.
        EXPECT_EQ(out.GetData()[out.GetSize() - 5] ^ uint8_t(kRVK2EnvelopeSeed + out.GetSize() - 5), 3) << c.what;
    }
    // A built-in row above level 2 travels as its parameters and returns as a custom row.
    SGeodeticDatum* grx = CatalogueDatum(u"GRX");
    // Guards the premise: at level 2 or below the row would not take the path tested here.
    ASSERT_EQ(grx->level, 3);
    CRVK2Tag tag, back;
    Minimal(tag);
    GeodeticRef ref;
    GeodeticRefInitMercator(&ref, 0, grx);
    tag.SetGeodeticRef(ref);
    CMemoryStream out;
    int32_t error = 0;
    RVK2WriteTagSection(out, tag, &error);
    uint32_t warnings;
    RVK2ReadTagSection(out, 0, out.GetSize(), back, &warnings, &error);
    ASSERT_EQ(error, 0);
    const SGeodeticDatum* d = back.GetGeodeticRef()->datum;
    EXPECT_EQ(d->origin, 2);
    // Exact equality is intended: the seven parameters must come back without any rounding.
    for (auto field : {&SGeodeticDatum::dX, &SGeodeticDatum::dY, &SGeodeticDatum::dZ, &SGeodeticDatum::rX,
                       &SGeodeticDatum::rY, &SGeodeticDatum::rZ, &SGeodeticDatum::scale})
        EXPECT_EQ(d->*field, grx->*field);
    EXPECT_EQ(d->ellipsoid->a, grx->ellipsoid->a);
    EXPECT_EQ(d->ellipsoid->invF, grx->ellipsoid->invF);
}

TEST_F(ChartSectionWriters, ByteCounts) {
    int32_t error = 0;
    CMemoryStream two, three;
    CRVK2Tag tag2, tag3;
    Minimal(tag2, 2), Minimal(tag3, 3);
    RVK2WriteTagSection(two, tag2, &error);
    RVK2WriteTagSection(three, tag3, &error);
    ASSERT_EQ(error, 0);
    // 103 bytes before the calibration, its 65 or 97, then code, Byte1, format; and the check word.
    EXPECT_EQ(two.GetSize(), 103 + 65 + 3 + 4);
    // Both calibration sizes are 1 + 32 bytes per point: 1 + 2 * 32 = 65 and 1 + 3 * 32 = 97. The
    // totals are therefore 175 and 207.
    EXPECT_EQ(three.GetSize(), 103 + 97 + 3 + 4);
    CMemoryStream update, bounds;
    CRVK2UpdateTag u;
    RVK2WriteUpdateTagSection(update, u, &error);
    CRVK2BoundsTag b;
    RVK2WriteBoundsTagSection(bounds, b, &error);
    EXPECT_EQ(update.GetSize(), 31 + 4);
    // A bounds record without points is valid: a four-byte count of 0 and the four-byte check
    // word.
    EXPECT_EQ(bounds.GetSize(), 8);
    // Corners in whole pixels, halves up.
    CRVK2BoundsTag corners, back;
    // A coordinate is stored as itself plus 0.5, rounded with halves up. So 9.5 gives 10, 10.0
    // gives 10.5 and then 11, and -1.5 gives -1, which appears below as four 0xFF bytes.
    for (SDouble2 p : {SDouble2{9.5, 19.5}, SDouble2{10.0, 20.0}, SDouble2{-1.5, -0.5}})
        corners.AddPoint(p);
    CMemoryStream stored;
    RVK2WriteBoundsTagSection(stored, corners, &error);
    ASSERT_EQ(error, 0);
    std::vector<uint8_t> payload;
    ASSERT_EQ(RVK2SectionOpen(stored.GetData(), size_t(stored.GetSize()), payload), 0);
    EXPECT_EQ(payload, (std::vector<uint8_t>{3, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 11, 0, 0, 0, 21, 0, 0, 0,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    uint32_t warnings = 0;
    RVK2ReadBoundsTagSection(stored, 0, stored.GetSize(), back, &warnings, &error);
    ASSERT_EQ(error, 0);
    // Reading subtracts 0.5 again. Coordinates ending in .5 survive unchanged, while 10.0 was
    // stored as 11 and returns as 10.5.
    EXPECT_EQ(back.GetPoint(0)->x, 9.5);
    EXPECT_EQ(back.GetPoint(1)->x, 10.5);
    EXPECT_EQ(back.GetPoint(1)->y, 20.5);
    EXPECT_EQ(back.GetPoint(2)->x, -1.5);
}

TEST_F(ChartSectionWriters, RefusalsWriteNothing) {
    struct Case {
        const char* what;
        std::function<void(CRVK2Tag&)> change;
        int32_t error;
    };
    GeodeticRef polar;
    GeodeticRefInitPolarStereographic(&polar, 1, 1, 0, CatalogueDatum(u"WGE"));
    // The numeric cases sit one step outside the accepted range: 0xFFFFF and 47 are still valid.
    // Calibration counts 1 and 4 enclose the valid 2 and 3.
    const Case cases[] = {
        {"Number1", [](CRVK2Tag& t) { t.SetNumber1(0x100000); }, 0x1001f},
        {"Number2", [](CRVK2Tag& t) { t.SetNumber2(48); }, 0x1001f},
        {"negative Number2", [](CRVK2Tag& t) { t.SetNumber2(-1); }, 0x1001f},
        {"link key 2", [](CRVK2Tag& t) { t.AddLink(2, StrW(), StrW()); }, 0xb0008},
        {"calibration count 4", [](CRVK2Tag& t) { t.SetCalibration(4, {}, {}, {}, {}, {}, {}); }, 0x9002b},
        {"calibration count 1", [](CRVK2Tag& t) { t.SetCalibration(1, {}, {}, {}, {}, {}, {}); }, 0x9002b},
        {"polar stereographic", [&](CRVK2Tag& t) { t.SetGeodeticRef(polar); }, 0x9001e},
        {"source format 3", [](CRVK2Tag& t) { t.SetSourceFormat(3); }, 0xb0007},
    };
    for (const Case& c : cases) {
        CRVK2Tag tag;
        Minimal(tag);
        c.change(tag);
        CMemoryStream out;
        int32_t error = 0;
        RVK2WriteTagSection(out, tag, &error);
        EXPECT_EQ(error, c.error) << c.what;
        // The error code alone would not show this: a refused tag must not leave a partial section
        // in the stream.
        EXPECT_EQ(out.GetSize(), 0) << c.what;
    }
    // One or two points enclose no area and are refused, whereas zero points are accepted.
    for (int32_t count : {1, 2}) {
        CRVK2BoundsTag bounds;
        for (int32_t i = 0; i < count; ++i)
            bounds.AddPoint({double(i), 0});
        CMemoryStream out;
        int32_t error = 0;
        RVK2WriteBoundsTagSection(out, bounds, &error);
        EXPECT_EQ(error, 0xb0005);
        EXPECT_EQ(out.GetSize(), 0);
    }
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(kRVK2SectionWriterTables.tag[v], nullptr);
}

} // namespace
