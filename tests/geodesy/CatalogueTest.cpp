// The datum and ellipsoid catalogue: counts, lookups, old names and the rows made on demand.
#include "geodesy/GeodeticTables.h"
#include "geodesy/Geodetics.h"
#include "support/StartedLibrary.h"

#include "foundation/core/Exception.h"
#include "foundation/maths/Matrix.h"
#include "foundation/text/StrW.h"

#include <cmath>
#include <string>

namespace {

// Pins down the datum and ellipsoid catalogue reached through GeodeticsGetGlobals: row counts per
// level, lookups by code and by old name, and rows made on demand from custom or shifted
// parameters. The tests mostly compare returned pointers rather than contents, so they rely on a
// row keeping one address while the library is started. A lookup that fails gives null and an
// error code, and a higher level admits more rows.
class Catalogue : public StartedLibrary {
protected:
    CGeodeticDatums* Datums() { return GeodeticsGetGlobals()->GetDatums(); }
    CGeodeticEllipsoids* Ellipsoids() { return GeodeticsGetGlobals()->GetEllipsoids(); }
    // Drops the error code, so a missing row shows up just as a null pointer. The default level 3
    // sees the whole catalogue.
    SGeodeticDatum* Datum(const char16_t* code, uint8_t level = 3) {
        int32_t error;
        return Datums()->FindByCode(code, level, &error);
    }
};

TEST_F(Catalogue, CountsPerLevel) {
    struct Case {
        uint8_t level;
        int32_t datums, ellipsoids;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 229, 25}, Case{2, 232, 25}, Case{3, 251, 57}}) {
        EXPECT_EQ(Datums()->GetCount(c.level), c.datums) << int(c.level);
        EXPECT_EQ(Ellipsoids()->GetCount(c.level), c.ellipsoids) << int(c.level);
    }
    // Sized for the 251 rows of level 3, although level 2 has 232. Index 231 is therefore the last
    // row that may be read after this call.
    SGeodeticDatum* rows[251];
    Datums()->GetAll(rows, 2);
    EXPECT_EQ(std::u16string(rows[0]->code), u"ADI-A"); // ACC is level 3
    EXPECT_EQ(std::u16string(rows[231]->code), u"ZAN");
}

// The datum part compares addresses: the code of row i must lead to the row i places after the
// first. That holds while the rows in memory form one array in table order and no earlier row
// answers to the same code.
TEST_F(Catalogue, TablesAreInTheOrderTheirBinarySearchesNeed) {
    // Strictly less, so two rows sharing a key fail here as well as two rows in the wrong order.
    for (int32_t i = 1; i < kGeodeticEllipsoidRowCount; ++i)
        EXPECT_LT(GeodeticEllipsoidCodeToKey(kGeodeticEllipsoidRows[i - 1].code),
                  GeodeticEllipsoidCodeToKey(kGeodeticEllipsoidRows[i].code));
    // Every row is found by its own code, and every old name by itself.
    for (int32_t i = 0; i < kGeodeticDatumRowCount; ++i)
        EXPECT_EQ(Datum(kGeodeticDatumRows[i].code), Datum(kGeodeticDatumRows[0].code) + i);
    CGeodeticDatumsOld* old = GeodeticsGetGlobals()->GetDatumsOld();
    for (int32_t i = 0; i < kGeodeticOldNameCount; ++i) {
        int32_t error = -1;
        SGeodeticDatum* d = old->FindByOldName(kGeodeticOldNames[i].oldName, &error);
        // Stops the test on null, because the next line reads through d.
        ASSERT_NE(d, nullptr) << i;
        EXPECT_EQ(std::u16string(d->code), std::u16string(kGeodeticOldNames[i].code));
    }
}

TEST_F(Catalogue, FirstRowsMatchThePublishedTables) {
    // Checks of the copied figures (conventional frame in the table, engine frame in the rows).
    SGeodeticDatum* adi = Datum(u"ADI-A");
    EXPECT_EQ(adi->dX, -165);
    EXPECT_EQ(adi->dY, 11);
    EXPECT_EQ(adi->dZ, 206);
    // The datum points at the catalogue's own ellipsoid row, not at a copy, so pointer comparison
    // is enough.
    EXPECT_EQ(adi->ellipsoid, Ellipsoids()->FindByCode(u"CD", 3, nullptr));
    SGeodeticDatum* rd = Datum(u"RD");
    // 4.84813681109536e-06 is pi / 648000, the radians in one arc second: the rows hold rotations
    // in radians. The scale is held as a factor, so 4.0772 parts per million becomes 1.0000040772.
    EXPECT_DOUBLE_EQ(rd->rX, -0.4094 * 4.84813681109536e-06);
    EXPECT_DOUBLE_EQ(rd->rY, -0.3597 * 4.84813681109536e-06);
    EXPECT_DOUBLE_EQ(rd->scale, 1 + 4.0772e-06);
    SGeodeticEllipsoid* bessel = Ellipsoids()->FindByCode(u"BR", 1, nullptr);
    EXPECT_EQ(bessel->a, 6377397.155);
    // The expected figure has three decimals, hence a tolerance of one millimetre, while a is
    // compared exactly.
    EXPECT_NEAR(bessel->b, 6356078.963, 1e-3);
}

TEST_F(Catalogue, LookupsByCodeAndLevel) {
    struct Case {
        const char16_t* code;
        uint8_t level;
        bool found;
    };
    // PD appears from level 2 and BD72 from level 3, so the same code can fail or succeed by level
    // alone. Datum codes match in either case, as wge and rd-old show.
    for (const Case& c : {Case{u"wge", 1, true}, Case{u"PD", 1, false}, Case{u"PD", 2, true}, Case{u"BD72", 2, false},
                          Case{u"BD72", 3, true}, Case{u"rd-old", 1, true}, Case{u"", 3, false},
                          Case{u"ZZZ", 3, false}, Case{u"INH-A1", 1, true}}) {
        // Starts at -1 so that the 0 expected on success proves the lookup writes the error then
        // too.
        int32_t error = -1;
        SGeodeticDatum* d = Datums()->FindByCode(c.code, c.level, &error);
        EXPECT_EQ(d != nullptr, c.found) << std::string(c.code, c.code + std::char_traits<char16_t>::length(c.code));
        EXPECT_EQ(error, c.found ? 0 : 0x90014);
    }
    EXPECT_EQ(Datum(u"wge", 1), Datum(u"WGE"));
    int32_t error = 0;
    // Ellipsoid codes go through the packed key and are exact.
    EXPECT_EQ(Ellipsoids()->FindByCode(u"we", 3, &error), nullptr);
    // A missing ellipsoid has its own error code, different from the 0x90014 of a missing datum.
    EXPECT_EQ(error, 0x9000a);
    EXPECT_EQ(Ellipsoids()->FindByCode(u"", 3, &error), nullptr);
    EXPECT_EQ(Ellipsoids()->FindByCode(u"AP", 1, &error), nullptr);
    EXPECT_NE(Ellipsoids()->FindByCode(u"AP", 3, &error), nullptr);
}

TEST_F(Catalogue, GlobalsAndIdentityFlags) {
    KvGeodetics* object = nullptr;
    SGeodeticEllipsoid* we = nullptr;
    SGeodeticDatum *wgs84 = nullptr, *rdOld = nullptr;
    GeodeticRef* ref = nullptr;
    GeodeticsGetGlobals(&object, &we, &wgs84, &rdOld, &ref);
    EXPECT_NE(object, nullptr);
    EXPECT_EQ(wgs84, Datum(u"WGE"));
    EXPECT_EQ(rdOld, Datum(u"RD-OLD"));
    EXPECT_EQ(we, wgs84->ellipsoid);
    EXPECT_EQ(ref->kind, kGeodeticKindGeographic);
    EXPECT_EQ(ref->datum, wgs84);
    // The flag can be set on more than one row: KGS carries it as well as WGE. Code that needs the
    // WGE row itself must compare the pointer or the code, not this flag.
    EXPECT_TRUE(wgs84->isWGS84);
    EXPECT_TRUE(Datum(u"KGS")->isWGS84);
    EXPECT_FALSE(Datum(u"NAR-A")->isWGS84); // zero parameters, but the GRS 1980 ellipsoid
    StrW code;
    GeodeticEllipsoidCodeToStr(&code, we->key);
    EXPECT_EQ(std::u16string(code.chars), u"WE");
}

TEST_F(Catalogue, ReservedDatumListsThrow) {
    CGeodetics* g = GeodeticsGetGlobals();
    // These getters throw instead of returning null, so a caller cannot probe for the lists with a
    // null check.
    EXPECT_THROW(g->GetDatumsBSB(), CException);
    EXPECT_THROW(g->GetDatumsNKF(), CException);
    EXPECT_THROW(g->GetDatumsKeldor3(), CException);
}

TEST_F(Catalogue, CustomRowsAreMadeOnceForEqualParameters) {
    SGeodeticEllipsoid* e = Ellipsoids()->GetCustom(6378000.0, 300.0);
    EXPECT_EQ(Ellipsoids()->GetCustom(6378000.0, 300.0), e);
    // nextafter gives the closest larger double, so even the smallest change makes a new row:
    // parameters are matched exactly, without a tolerance.
    EXPECT_NE(Ellipsoids()->GetCustom(std::nextafter(6378000.0, 7e6), 300.0), e);
    EXPECT_EQ(e->key, 0u);
    EXPECT_EQ(e->origin, 1);
    SGeodeticDatum* d = Datums()->GetCustom(e, 1, 2, 3, 0, 0, 1e-6, 1.000001);
    EXPECT_EQ(Datums()->GetCustom(e, 1, 2, 3, 0, 0, 1e-6, 1.000001), d);
    EXPECT_NE(Datums()->GetCustom(e, 1, 2, std::nextafter(3.0, 4.0), 0, 0, 1e-6, 1.000001), d);
    // Origin is numbered separately for each kind of row: 1 on a custom ellipsoid, 2 on a custom
    // datum and 1 on a shifted datum.
    EXPECT_EQ(d->origin, 2);
    EXPECT_EQ(d->level, 0);
    EXPECT_TRUE(Datums()->IsKnown(d));
    EXPECT_TRUE(Datums()->IsKnown(Datum(u"EUR-A")));
    SGeodeticDatum copy = *Datum(u"EUR-A"); // a copy with a built-in code is known too
    EXPECT_TRUE(Datums()->IsKnown(&copy));
    // Known means either a row the catalogue holds or a built-in code. This copy now has neither.
    copy.code = u"";
    EXPECT_FALSE(Datums()->IsKnown(&copy));
}

TEST_F(Catalogue, ShiftedRowsCarryTheOffset) {
    const SDouble2 position{0.9, 0.1};
    const SDouble2 zero{0, 0};
    // A zero offset must give an exact identity, not a nearly zero shift, since dX and the matrix
    // are checked without a tolerance.
    SGeodeticDatum* same = Datums()->GetShifted(&position, &zero);
    EXPECT_TRUE(same->isWGS84);
    EXPECT_TRUE(MatrixIsIdentity_d4x4(same->toWGS84));
    EXPECT_EQ(same->dX, 0.0);
    const SDouble2 offset{1e-5, -2e-5};
    SGeodeticDatum* shifted = Datums()->GetShifted(&position, &offset);
    EXPECT_EQ(Datums()->GetShifted(&position, &offset), shifted);
    EXPECT_EQ(shifted->origin, 1);
    EXPECT_TRUE(Datums()->IsKnown(shifted));
    // The WGS 84 position + offset reads as the position in the shifted datum.
    const SDouble2 moved{position.x + offset.x, position.y + offset.y};
    SDouble3 out;
    GeodeticDatumTransform2(&out, shifted, &moved, Datum(u"WGE"));
    // The input is (0.90001, 0.09998) and must come back as (0.9, 0.1). The tolerance is far below
    // the offset of 1e-5, so a shift that was ignored or had the wrong sign would fail.
    EXPECT_NEAR(out.x, position.x, 1e-10);
    EXPECT_NEAR(out.y, position.y, 1e-10);
}

TEST_F(Catalogue, OldNames) {
    CGeodeticDatumsOld* old = GeodeticsGetGlobals()->GetDatumsOld();
    int32_t error = -1;
    EXPECT_EQ(old->FindByOldName(u"ed50, eur-a", &error), Datum(u"EUR-A"));
    EXPECT_EQ(error, 0);
    // The space is enough to miss: old names are not matched loosely.
    EXPECT_EQ(old->FindByOldName(u"ED 50", &error), nullptr);
    EXPECT_EQ(error, 0x90014);
    struct Case {
        const char16_t* code;
        const char16_t* oldName; // null: none
    };
    // The code inside an old name need not be the row's own: NAS-D has NAS-S in its old name, and
    // SPK-A has SPK. The code therefore cannot be cut out of the text.
    for (const Case& c : {Case{u"NAS-D", u"NAD 1927, NAS-S"}, Case{u"SPK-A", u"s-42, SPK"}, Case{u"WGE", u"WGS 1984"},
                          Case{u"RD", nullptr}, Case{u"BD72", nullptr}}) {
        // Preset to a non-null text so that the null expected below proves the failing call clears
        // the pointer.
        const char16_t* name = u"unset";
        old->GetOldName(Datum(c.code), &name, &error);
        if (c.oldName) {
            EXPECT_EQ(std::u16string(name), c.oldName);
            EXPECT_EQ(error, 0);
        } else {
            EXPECT_EQ(name, nullptr);
            EXPECT_EQ(error, 0x90015);
        }
    }
    // Every level-1 row but RD has an old name.
    SGeodeticDatum* rows[229];
    Datums()->GetAll(rows, 1);
    for (SGeodeticDatum* d : rows) {
        const char16_t* name;
        old->GetOldName(d, &name, &error);
        // Compares two truth values, so it fails both when another row lacks an old name and when
        // RD gains one.
        EXPECT_EQ(error == 0, std::u16string(d->code) != u"RD");
    }
}

} // namespace
