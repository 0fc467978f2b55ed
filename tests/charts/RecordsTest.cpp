// The chart tag, bounds and update records.
#include "charts/RVK2Records.h"
#include "geodesy/Geodetics.h"
#include "support/StartedLibrary.h"

namespace {

using ChartRecords = StartedLibrary;

TEST_F(ChartRecords, NewAndClearedTags) {
    CRVK2Tag tag;
    // A new tag is not all zeros, so Clear has to restore these defaults rather than just wipe the
    // fields.
    EXPECT_EQ(tag.GetNumber1(), 4096);
    EXPECT_EQ(tag.GetByte1(), 1);
    EXPECT_EQ(tag.GetLinkCount(), 0);
    EXPECT_EQ(tag.GetText(17)->length, 0);
    CRVK2Tag changed;
    changed.SetNumber1(7);
    // Zero differs from the default of 1, so a Clear that only zeroed this field would fail the
    // comparison below.
    changed.SetByte1(0);
    changed.SetText(5, StrW(u"text"));
    changed.AddLink(1, StrW(u"n"), StrW(u"v"));
    GeodeticRef ref;
    GeodeticRefInitRD(&ref);
    changed.SetGeodeticRef(ref);
    EXPECT_FALSE(changed.IsEqual(tag));
    changed.Clear();
    EXPECT_TRUE(changed.IsEqual(tag));
    // Equal memory sizes show that the added text and link no longer count after Clear.
    EXPECT_EQ(changed.GetMemSize(false), tag.GetMemSize(false));
}

TEST_F(ChartRecords, DatedValuesAndCalibrationPoints) {
    CRVK2Tag tag;
    tag.SetDatedValues(false, 1.5, 2.5, 3.0);
    // With the flag false the three values passed in are dropped and zeros are stored.
    EXPECT_EQ(tag.GetDatedValue1(), 0);
    EXPECT_EQ(tag.GetDatedValue2(), 0);
    EXPECT_EQ(tag.GetDatedValuesDate(), 0);
    tag.SetDatedValues(true, 1.5, 2.5, 3.0);
    EXPECT_EQ(tag.GetDatedValue2(), 2.5);
    const SDouble2 a{1, 2}, b{3, 4}, c{5, 6};
    tag.SetCalibration(2, a, b, c, c, b, a);
    // Only the first two point pairs count here, so index 2 reads zero although c and a were
    // passed for it. With a count of 3 the same arguments are kept.
    EXPECT_EQ(tag.GetCalibrationPixel(2)->x, 0);
    EXPECT_EQ(tag.GetCalibrationProj(2)->y, 0);
    tag.SetCalibration(3, a, b, c, c, b, a);
    EXPECT_EQ(tag.GetCalibrationPixel(2)->x, 5);
}

TEST_F(ChartRecords, LinksCompareInOrderAndCountInMemory) {
    CRVK2Tag a, b;
    a.AddLink(0, StrW(u"first"), StrW(u"x"));
    a.AddLink(1, StrW(u"second"), StrW(u"y"));
    b.AddLink(1, StrW(u"second"), StrW(u"y"));
    b.AddLink(0, StrW(u"first"), StrW(u"x"));
    // Both tags hold the same two links, but in opposite order, which is enough to make them
    // unequal.
    EXPECT_FALSE(a.IsEqual(b));
    int32_t key;
    StrW name, value;
    a.GetLink(1, &key, &name, &value);
    EXPECT_EQ(key, 1);
    EXPECT_TRUE(name == u"second");
    // Subtracting an empty tag's size cancels the fixed part and leaves what the links add; their
    // texts take 17 * 2 = 34 bytes, terminators included.
    CRVK2Tag empty;
    // Two records, two slots and their texts: "first"/"x" and "second"/"y" as (length + 1) * 2 bytes.
    EXPECT_EQ(a.GetMemSize(false) - empty.GetMemSize(false),
              2 * (sizeof(SKeyedText) + sizeof(SKeyedText*)) + (6 + 2 + 7 + 2) * 2);
}

TEST_F(ChartRecords, BoundsShapes) {
    struct Case {
        std::vector<SDouble2> points;
        int32_t shape;
        bool rectangle;
    };
    // In these cases 0 is a usable polygon, 1 a rectangle or no points at all, 2 too few points, 3
    // equal neighbouring points, and 4 an outline that crosses itself or doubles back. An empty
    // list has shape 1 yet is not a rectangle, so the two calls are not interchangeable.
    const Case cases[] = {
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1, true},
        {{{0, 0}, {10, 0}, {10, 10}, {5, 10}, {0, 10}}, 0, false},
        {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 4, false},
        {{{0, 0}, {0, 0}, {10, 0}, {10, 10}}, 3, false},
        {{{0, 0}, {10, 0}, {0, 0}, {10, 10}}, 4, false},
        {{}, 1, false},
        {{{1, 1}, {2, 2}}, 2, false},
    };
    for (const Case& c : cases) {
        CRVK2BoundsTag bounds;
        for (const SDouble2& p : c.points)
            bounds.AddPoint(p);
        EXPECT_EQ(bounds.GetShape(), c.shape) << c.points.size();
        EXPECT_EQ(bounds.IsRectangle(), c.rectangle) << c.points.size();
    }
}

TEST_F(ChartRecords, BoundsGeometryAndEditing) {
    CRVK2BoundsTag bounds;
    EXPECT_EQ(bounds.GetBounds()->x1, 0);
    for (SDouble2 p : {SDouble2{0, 0}, SDouble2{10, 0}, SDouble2{10, 10}, SDouble2{0, 10}})
        bounds.AddPoint(p);
    EXPECT_EQ(bounds.GetBounds()->x1, 10);
    // Asking before Translate matters: the same point is tested again afterwards, which would
    // expose edges kept from the old position.
    EXPECT_TRUE(bounds.ContainsPoint({5, 5}));
    EXPECT_FALSE(bounds.ContainsPoint({15, 5}));
    EXPECT_EQ(bounds.RectRelation({2, 2, 4, 4}), 1); // the rectangle inside the polygon
    bounds.Translate(10, 0);
    EXPECT_FALSE(bounds.ContainsPoint({5, 5})); // edges rebuilt after the change
    EXPECT_EQ(bounds.GetBounds()->x0, 10);
    // Scaling is about the origin, not the polygon's centre: x from 10 to 20 becomes 5 to 10.
    bounds.Scale(0.5);
    EXPECT_EQ(bounds.GetBounds()->x1, 10);
    // Inserting puts the new point at index 1 and moves the old one, x = 10, up to index 2; the
    // delete below brings it back.
    bounds.InsertPoint(1, {7, -1});
    EXPECT_EQ(bounds.GetCount(), 5);
    EXPECT_EQ(bounds.GetPoint(1)->x, 7);
    bounds.DeletePoint(1);
    EXPECT_EQ(bounds.GetPoint(1)->x, 10);
    // Indices outside the list change nothing.
    bounds.DeletePoint(9);
    bounds.SetPoint(-1, {1, 1});
    bounds.InsertPoint(6, {1, 1});
    EXPECT_EQ(bounds.GetCount(), 4);
    // Index 4 is one past the last of four points and gives null, so callers must check the result
    // for indices they have not verified.
    EXPECT_EQ(bounds.GetPoint(4), nullptr);
    CRVK2BoundsTag copy;
    copy.Assign(bounds);
    EXPECT_TRUE(copy.IsEqual(bounds));
    // After the edits the polygon spans 5 to 10 in x and 0 to 5 in y, so the copy must answer from
    // the edited points.
    EXPECT_TRUE(copy.ContainsPoint({7, 2}));
    bounds.Clear();
    EXPECT_EQ(bounds.GetBounds()->x1, 0);
}

TEST_F(ChartRecords, UpdateTag) {
    CRVK2UpdateTag a, b;
    a.SetText(StrW(u"update"));
    a.SetDate2(5);
    EXPECT_FALSE(a.IsEqual(b));
    // Six characters and a terminator at two bytes each make 14; the date adds nothing.
    EXPECT_EQ(a.GetMemSize(false), 14u);
    a.Clear();
    EXPECT_TRUE(a.IsEqual(b));
}

} // namespace
