// Bounds rewrites, tag replacement and the chart object's three rewriting operations with their reload
// and callbacks.
#include "UpdateFixtures.h"
#include "charts/RVK2Rewrite.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using namespace fixtures;

class ChartRewrite : public FileTest {
protected:
    StrW Put(const std::string& bytes, const std::string& name = "sea.rvk") {
        temp.Write(name, bytes);
        return temp.W(name);
    }
};

// Crossing-number test at the point, the test's own: a point exactly on an edge never occurs below.
bool InsidePolygon(const std::vector<SDouble2>& poly, double x, double y) {
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const SDouble2 a = poly[i], b = poly[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// A rhombus of slopes +-1/2 on pixel edges: no pixel centre lies on it.
const std::vector<SDouble2> kRhombus = {{299.5, 9.5}, {579.5, 149.5}, {299.5, 289.5}, {19.5, 149.5}};

TEST_F(ChartRewrite, BoundsCutEveryPixelAndDropReplacements) {
    const StrW path = Put(PictureChartV4(600, 300, {1, 4}));
    CRVK2BoundsTag bounds;
    for (const SDouble2& p : kRhombus)
        bounds.AddPoint(p);
    int32_t error = -1;
    RVK2FileRewriteBounds(path, bounds, nullptr, &error);
    ASSERT_EQ(error, 0);
    Chart chart(path);
    ASSERT_EQ(chart.error, 0);
    EXPECT_EQ(chart.info.changedCount, 0);
    EXPECT_EQ(chart.info.changedListSize, 0);
    EXPECT_TRUE(chart.bounds.IsEqual(bounds));
    const std::vector<uint32_t> level0 = chart.Level(0);
    int64_t inside = 0;
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 600; ++x) {
            const uint32_t p = level0[size_t(y) * 600 + x];
            const bool expected = InsidePolygon(kRhombus, x, y);
            inside += expected;
            ASSERT_EQ(p >> 24, expected ? 0xFFu : 0u) << x << ", " << y;
            ASSERT_EQ(p & 0xFFFFFF, Picture(x, y, 0) & 0xFFFFFF) << x << ", " << y;
        }
    EXPECT_GT(inside, 30000);
    // The mipmaps follow the new level 0.
    int32_t w, h;
    EXPECT_EQ(FirstDifference(chart.Level(1), Halve(level0, 600, 300, &w, &h)), -1);
}

TEST_F(ChartRewrite, RectangularBoundsAndRefusals) {
    const std::string original = PictureChartV4(600, 300);
    const StrW path = Put(original);
    CRVK2BoundsTag rect;
    for (SDouble2 p : {SDouble2{255.5, -0.5}, SDouble2{599.5, -0.5}, SDouble2{599.5, 99.5}, SDouble2{255.5, 99.5}})
        rect.AddPoint(p);
    int32_t error = -1;
    RVK2FileRewriteBounds(path, rect, nullptr, &error);
    ASSERT_EQ(error, 0);
    Chart chart(path);
    const std::vector<uint32_t> level0 = chart.Level(0);
    for (int32_t y = 0; y < 300; y += 7)
        for (int32_t x = 0; x < 600; x += 5)
            ASSERT_EQ(level0[size_t(y) * 600 + x] >> 24, (x >= 256 && y < 100) ? 0xFFu : 0u) << x << ", " << y;

    // No points: the whole chart, as the chart object reads such bounds back (the rectangle of the
    // stored points used to be all zero, which made every pixel transparent).
    CRVK2BoundsTag none;
    RVK2FileRewriteBounds(path, none, nullptr, &error);
    ASSERT_EQ(error, 0);
    Chart whole(path);
    EXPECT_EQ(whole.bounds.GetCount(), 0);
    for (uint32_t p : whole.Level(0))
        ASSERT_EQ(p >> 24, 0xFFu);

    // Two points cannot be stored: refused before any file is made.
    const std::string now = temp.Read("sea.rvk");
    CRVK2BoundsTag two;
    two.AddPoint({0, 0}), two.AddPoint({5, 5});
    RVK2FileRewriteBounds(path, two, nullptr, &error);
    EXPECT_EQ(error, 0xb0005);
    EXPECT_EQ(temp.Read("sea.rvk"), now);
    // Older versions: not supported, untouched.
    const std::string v3 = BuildV23(3, 300, 200).Str();
    const StrW old = Put(v3, "old.rvk");
    RVK2FileRewriteBounds(old, rect, nullptr, &error);
    EXPECT_EQ(error, 0xb0000);
    CRVK2Tag tag;
    RDTag(tag, 300, 200);
    RVK2FileReplaceTag(old, tag, &error);
    EXPECT_EQ(error, 0xb0000);
    EXPECT_EQ(temp.Read("old.rvk"), v3);
    EXPECT_EQ(FolderNames(temp), (std::set<std::string>{"old.rvk", "sea.rvk"}));
}

TEST_F(ChartRewrite, TagReplacementRewritesOnlyTheTagSection) {
    CRVK2Tag tag;
    RDTag(tag, 600, 300);
    tag.SetText(3, StrW(u"a long text that the new tag does not have"));
    CRVK2BoundsTag bounds;
    CRVK2UpdateTag update;
    const std::string original = BuildV4(300, 200, tag, bounds, update, {}, Picture).Str();
    const StrW path = Put(original);
    Chart before(path);
    ASSERT_EQ(before.error, 0);
    CRVK2Tag shorter;
    RDTag(shorter, 600, 300);
    shorter.SetText(1, StrW(u"Renamed"));
    int32_t error = -1;
    RVK2FileReplaceTag(path, shorter, &error);
    ASSERT_EQ(error, 0);
    const std::string now = temp.Read("sea.rvk");
    EXPECT_EQ(now.size(), original.size() - 42 + 2); // the text's 42 bytes less, "Renamed" for "Haven"
    const size_t tagAt = size_t(before.info.tagPosition);
    EXPECT_EQ(now.substr(176, tagAt - 176), original.substr(176, tagAt - 176));
    Chart after(path);
    ASSERT_EQ(after.error, 0);
    EXPECT_TRUE(after.tag.IsEqual(shorter));
    EXPECT_EQ(after.info.tagPosition, before.info.tagPosition);

    // A tag the section cannot hold, and a failing write: the chart stays as it was.
    CRVK2Tag polar;
    RDTag(polar, 600, 300);
    GeodeticRef ref;
    GeodeticRefInitPolarStereographic(&ref, 0.994, 1, 0, GeodeticsWGS84Datum());
    polar.SetGeodeticRef(ref);
    RVK2FileReplaceTag(path, polar, &error);
    EXPECT_EQ(error, 0x9001e);
    platform::FileFailWritesAfter(1000, ENOSPC);
    RVK2FileReplaceTag(path, tag, &error);
    platform::FileFailWritesAfter(-1, 0);
    EXPECT_NE(error, 0);
    EXPECT_EQ(temp.Read("sea.rvk"), now);
    EXPECT_EQ(FolderNames(temp), std::set<std::string>{"sea.rvk"});

    // A tag section that is not the file's last region: every byte stays, the new section follows.
    const std::string longer = now + std::string(10, 'x');
    Put(longer);
    RVK2FileReplaceTag(path, tag, &error);
    ASSERT_EQ(error, 0);
    const std::string appended = temp.Read("sea.rvk");
    EXPECT_EQ(appended.substr(176, longer.size() - 176), longer.substr(176));
    Chart again(path);
    ASSERT_EQ(again.error, 0);
    EXPECT_TRUE(again.tag.IsEqual(tag));
    EXPECT_EQ(again.info.tagPosition, int64_t(longer.size()));
}

// ---- the chart object ----

struct Heard {
    IRVK2Chart* chart = nullptr;
    std::vector<int32_t> codes;
    std::vector<std::u16string> titles; // the chart's title when the callback came
    std::vector<int32_t> boundsCounts;
    static void Callback(void* context, int32_t code, int32_t* error) {
        auto* h = static_cast<Heard*>(context);
        h->codes.push_back(code);
        StrW title;
        h->chart->GetTitle(title);
        h->titles.emplace_back(title.chars ? title.chars : u"", size_t(title.length));
        h->boundsCounts.push_back(h->chart->GetBounds()->GetCount());
        *error = 0;
    }
};

TEST_F(ChartRewrite, ChartOperationsReloadBeforeTheirCallbacks) {
    const StrW path = Put(PictureChartV4(600, 300));
    uint32_t warnings = 0;
    int32_t error = -1;
    IRVK2Chart* chart = KvInterfaceOf<IRVK2Chart>(RVK2ChartCreate(&path, &warnings, &error));
    ASSERT_EQ(error, 0);
    Heard heard;
    heard.chart = chart;
    chart->SetCallback(Heard::Callback, &heard);

    // Equal bounds: no rewrite, no reload, no callback.
    CRVK2BoundsTag same;
    same.Assign(*chart->GetBounds());
    const std::string before = temp.Read("sea.rvk");
    chart->SetBounds(&same, nullptr, &warnings, &error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(heard.codes.empty());
    EXPECT_EQ(temp.Read("sea.rvk"), before);

    CRVK2BoundsTag rhombus;
    for (const SDouble2& p : kRhombus)
        rhombus.AddPoint(p);
    chart->SetBounds(&rhombus, nullptr, &warnings, &error);
    ASSERT_EQ(error, 0);
    CRVK2Tag tag;
    RDTag(tag, 600, 300);
    tag.SetText(1, StrW(u"Renamed"));
    chart->SetTag(&tag, 0, &warnings, &error);
    ASSERT_EQ(error, 0);
    Package package;
    Source source;
    package.SetName(source, "Notice 3");
    chart->ApplyUpdate(package, source, nullptr, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(heard.codes, (std::vector<int32_t>{2, 4, 9}));
    EXPECT_EQ(heard.boundsCounts[0], 4);
    EXPECT_EQ(heard.titles[0], u"Haven");
    EXPECT_EQ(heard.titles[1], u"Renamed");
    EXPECT_EQ(*chart->GetUpdateTag()->GetText(), StrW(u"Notice 3"));
    EXPECT_TRUE(chart->IsLoaded());

    // A failed rewrite: no callback, the chart as it was.
    Package bad;
    Patch p;
    p.runs = {{0, {1}}};
    bad.AddTile(source, 99, p);
    chart->ApplyUpdate(bad, source, nullptr, &error);
    EXPECT_EQ(error, 0x1001f);
    EXPECT_EQ(heard.codes.size(), 3u);
    EXPECT_TRUE(chart->IsLoaded());
    ObjectDestroy(chart);
}

} // namespace
