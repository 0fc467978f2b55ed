// Section payloads: round trips through the writers and readers, and the readers' refusals.
#include "charts/RVK2Sections.h"
#include "geodesy/Geodetics.h"
#include "support/Datums.h"
#include "support/StartedLibrary.h"

#include "foundation/io/Files.h"
#include "foundation/text/DateTime.h"

namespace {

// Works on bare payloads, without the envelope and check word, so a test can damage a single byte
// and see which error the reader gives for it. Fill sets up a rich tag whose numbers sit at their
// upper limits; it serves both the round trips and the damage cases. Writers return an error code
// or the bytes themselves, and readers take a pointer and a length, which lets the tests pass
// shortened data. Offsets in the damage cases depend on what Fill stores, so changing its values
// can move them.
class ChartSections : public StartedLibrary {
protected:
    // A tag with every field set.
    void Fill(CRVK2Tag& tag, const GeodeticRef& ref) {
        // Texts 4, 8, 12 and 16 get a single letter, the others a string with non-ASCII letters,
        // so that both short and encoded texts are covered.
        for (int n = 1; n <= 17; ++n)
            tag.SetText(n, StrW(n % 4 ? u"Kaart Ærø" : u"x"));
        // 1048575 is 0xFFFFF, the largest Number1 accepted; 47 below is likewise the largest
        // Number2.
        tag.SetNumber1(1048575);
        tag.SetNumber2(47);
        tag.SetNumber16(0xBEEF);
        tag.SetDate(EncodeDate(2009, 2, 28));
        tag.SetByte1(0);
        tag.SetGUID(GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
        tag.SetDatedValues(true, 6.5, -0.25, EncodeDate(2010, 1, 1));
        tag.AddLink(1, StrW(u"web"), StrW(u"https://example.org"));
        // Covers the other valid link key together with an empty first string.
        tag.AddLink(0, StrW(u""), StrW(u"other.chart"));
        tag.SetCalibration(3, {0.5, 1}, {999.5, 2}, {400, 799.5}, {1000, 5000}, {2000, 5000}, {1500, 4000});
        tag.SetGeodeticRef(ref);
        tag.SetSourceFormat(2);
    }
};

TEST_F(ChartSections, TagRoundTripsWithEveryKindOfReference) {
    const SDouble2 position{0.9, 0.1}, offset{1e-5, 2e-5};
    SGeodeticDatum* custom = GeodeticsGetGlobals()->GetDatums()->GetCustom(
        GeodeticsGetGlobals()->GetEllipsoids()->GetCustom(6378100.0, 299.0), 1, 2, 3, 1e-6, 0, 0, 1.000002);
    GeodeticRef refs[4];
    GeodeticRefInitMercator(&refs[0], 0, CatalogueDatum(u"PD"));
    GeodeticRefInitRD(&refs[1]);
    GeodeticRefInitTransverseMercator(&refs[2], 0.9996, 0, 0.05, GeodeticsGetGlobals()->GetDatums()->GetShifted(&position, &offset));
    GeodeticRefInitTransverseMercator(&refs[3], 1.0, 0, -0.2, custom);
    for (const GeodeticRef& ref : refs) {
        CRVK2Tag tag, back;
        Fill(tag, ref);
        std::vector<uint8_t> payload;
        ASSERT_EQ(RVK2TagPayloadWrite(tag, payload), 0);
        // Starts at a nonzero value, so the check for 0 below proves that the reader sets it.
        uint32_t warnings = 99;
        ASSERT_EQ(RVK2TagPayloadRead(payload.data(), payload.size(), back, &warnings), 0);
        EXPECT_EQ(warnings, 0u);
        EXPECT_TRUE(back.IsEqual(tag)) << ref.projection; // the same datum rows come back
    }
}

TEST_F(ChartSections, TagWarningsAndDerivedGuid) {
    CRVK2Tag tag, back;
    GeodeticRef ref;
    GeodeticRefInitRD(&ref);
    tag.SetCalibration(2, {0, 0}, {1, 1}, {}, {0, 0}, {1, 1}, {});
    tag.SetGeodeticRef(ref);
    std::vector<uint8_t> payload;
    ASSERT_EQ(RVK2TagPayloadWrite(tag, payload), 0);
    uint32_t warnings = 0;
    ASSERT_EQ(RVK2TagPayloadRead(payload.data(), payload.size(), back, &warnings), 0);
    // Seven bits are set: six in 0x7E and one in 0x100. No text was set on this tag, yet just six
    // of the 17 raise a warning.
    EXPECT_EQ(warnings, 0x17Eu); // six empty texts and no GUID
    GUID derived;
    files::GUIDFromDataXor(payload.data(), &derived, int32_t(payload.size()));
    EXPECT_TRUE(GUIDEquals(*back.GetGUID(), derived));
    // Rules out an empty success, where two null GUIDs would compare equal.
    EXPECT_FALSE(GUIDEquals(derived, kGUIDNull));
}

TEST_F(ChartSections, TagRefusals) {
    CRVK2Tag tag;
    GeodeticRef ref;
    GeodeticRefInitMercator(&ref, 0, CatalogueDatum(u"WGE"));
    Fill(tag, ref);
    std::vector<uint8_t> good;
    ASSERT_EQ(RVK2TagPayloadWrite(tag, good), 0);
    CRVK2Tag back;
    uint32_t warnings;
    // Every truncation is refused.
    for (size_t n = 0; n < good.size(); ++n) {
        // An exact-size copy for each length, so that a memory checker can notice a read past the
        // cut.
        std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
        EXPECT_NE(RVK2TagPayloadRead(cut.data(), cut.size(), back, &warnings), 0) << n;
    }
    struct Case {
        size_t offset;
        uint8_t value;
        int32_t error;
    };
    const size_t tail = good.size();
    // The payload ends with the reference code, the datum type, the datum code "WGE" (4 + 3 bytes),
    // Byte1 and the source format code.
    for (const Case& c : {Case{18, 0x10, 0x1001f} /* Number1 > 0xFFFFF */, Case{20, 48, 0x1001f} /* Number2 */,
                          Case{tail - 1, 2, 0xb0007}, Case{tail - 10, 3, 0xb0006} /* datum type */,
                          Case{tail - 11, 7, 0x9001e} /* reference code */, Case{tail - 3, 'X', 0x90014}}) {
        // A fresh copy per case keeps the damage to one byte, so the error belongs to that byte.
        std::vector<uint8_t> bad(good);
        bad[c.offset] = c.value;
        EXPECT_EQ(RVK2TagPayloadRead(bad.data(), bad.size(), back, &warnings), c.error) << c.offset;
    }
    // A reference the format cannot hold is not written.
    GeodeticRef polar;
    GeodeticRefInitPolarStereographic(&polar, 1, 1, 0, CatalogueDatum(u"WGE"));
    tag.SetGeodeticRef(polar);
    std::vector<uint8_t> payload;
    EXPECT_EQ(RVK2TagPayloadWrite(tag, payload), 0x9001e);
}

TEST_F(ChartSections, BoundsAndUpdateRecords) {
    CRVK2BoundsTag bounds, back;
    for (SDouble2 p : {SDouble2{-0.5, -0.5}, SDouble2{999.5, -0.5}, SDouble2{999.5, 499.5}})
        bounds.AddPoint(p);
    std::vector<uint8_t> payload;
    ASSERT_EQ(RVK2BoundsPayloadWrite(bounds, payload), 0);
    EXPECT_EQ(payload.size(), 4u + 3 * 8);
    EXPECT_EQ(payload[4], 0); // (-0.5 + 0.5) = 0
    ASSERT_EQ(RVK2BoundsPayloadRead(payload.data(), payload.size(), back), 0);
    EXPECT_TRUE(back.IsEqual(bounds));
    // The count is laid out low byte first. No coordinates follow, yet the error is the one for a
    // bad count, not the one for missing data.
    for (int32_t count : {1, 2, -1}) {
        const uint8_t bad[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
        EXPECT_EQ(RVK2BoundsPayloadRead(bad, 4, back), 0xb0005) << count;
    }
    // 0x7FFFFFFF passes the minimum of three points, but the payload has no room for the
    // coordinates, so the general data error is expected.
    const uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_EQ(RVK2BoundsPayloadRead(huge, 4, back), 0x1001f);
    const uint8_t none[4] = {0, 0, 0, 0};
    EXPECT_EQ(RVK2BoundsPayloadRead(none, 4, back), 0);
    // Also shows that none of the three points read into the same object earlier remain.
    EXPECT_EQ(back.GetCount(), 0);

    CRVK2UpdateTag update, again;
    update.SetText(StrW(u"Notices to mariners 12/2010"));
    // The fraction adds a time of day, 0.75 being 18:00, to the date.
    update.SetDate1(EncodeDate(2010, 3, 1) + 0.75);
    update.SetDate3(EncodeDate(2010, 2, 15));
    const std::vector<uint8_t> bytes = RVK2UpdatePayloadWrite(update);
    ASSERT_EQ(RVK2UpdatePayloadRead(bytes.data(), bytes.size(), again), 0);
    EXPECT_TRUE(again.IsEqual(update));
    std::vector<uint8_t> badMonth(bytes);
    // The text takes a four-byte length and 27 one-byte characters, then the first date starts
    // with a two-byte year; index 33 is its month.
    badMonth[4 + 27 + 2] = 13;
    EXPECT_EQ(RVK2UpdatePayloadRead(badMonth.data(), badMonth.size(), again), 0x1001f);
}

} // namespace
