// The render list's order and its split into the opaque-first, opaque-late and blended draw lists by
// the visuals' render flags and the 511/512 and 1/512 opacity bounds.
#include "Sim/View/SimViewRenderList.h"

#include "Sim/support/SimDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

class SimViewRenderListTest : public StartedLibrary {};

struct Entry {
    const char* name;
    uint32_t flags;
    float opacity;
    float depth;
};

std::string Names(const CPtrList<SDrawRecord>& list, const std::vector<std::unique_ptr<PointsVisual>>& visuals,
                  const Entry* entries) {
    std::string out;
    for (int32_t i = 0; i < list.count; ++i)
        for (size_t k = 0; k < visuals.size(); ++k)
            if (list[i]->visual == visuals[k].get())
                out += std::string(out.empty() ? "" : " ") + entries[k].name;
    return out;
}

TEST_F(SimViewRenderListTest, SortedAndSplitByFlagsAndOpacity) {
    const Entry entries[] = {
        {"opaque", 0x1, 1.0f, 5},
        {"half", 0x1, 0.5f, 2},
        {"faint", 0x1, 0.001f, 1},               // at most 1/512: nowhere
        {"lateEdge", 0x2, 511.0f / 512, 3},      // not above 511/512: blended
        {"blendedOnly", 0x4, 1.0f, 4},           // flag 0x4 is blended whatever its opacity
        {"both", 0x3, 1.0f, 6},                  // once per bit
        {"lateInvisible", 0x2, 1.0f / 512, 0.5f}, // exactly 1/512: nowhere
        {"lateOpaque", 0x2, 0.999f, 7},
        {"all", 0x7, 0.3f, 8},                   // blended three times
        {"none", 0x0, 1.0f, 0.1f},
    };
    std::vector<std::unique_ptr<PointsVisual>> visuals;
    CDrawList list;
    for (const Entry& e : entries) {
        visuals.push_back(std::make_unique<PointsVisual>());
        visuals.back()->renderFlags = e.flags;
        list.Add({0, e.opacity, 10, e.depth, visuals.back().get()});
    }
    SortRenderList(list);
    for (int32_t i = 1; i < list.count; ++i)
        EXPECT_LE(list[i - 1].depth, list[i].depth);
    SViewDrawLists lists;
    SplitRenderList(list, lists.opaqueFirst, lists.opaqueLate, lists.blended);
    EXPECT_EQ(Names(lists.opaqueFirst, visuals, entries), "opaque both");
    EXPECT_EQ(Names(lists.opaqueLate, visuals, entries), "both lateOpaque");
    EXPECT_EQ(Names(lists.blended, visuals, entries), "half lateEdge blendedOnly all all all");

    // A second split starts from empty lists.
    SplitRenderList(list, lists.opaqueFirst, lists.opaqueLate, lists.blended);
    EXPECT_EQ(lists.opaqueFirst.count, 2);
    EXPECT_EQ(lists.blended.count, 6);
}

// A NaN depth (a degenerate bound) must not upset the sort: it goes last and the rest stay ordered.
TEST_F(SimViewRenderListTest, NanDepthSortsLast) {
    PointsVisual visual;
    CDrawList list;
    const float depths[] = {4, std::nanf(""), 1, 9, std::nanf(""), 2, 7, 3, 8, 6, 5, 0, 11, 10, 12, 13, 14, 15, 16, 17};
    for (float d : depths)
        list.Add({0, 1, 1, d, &visual});
    SortRenderList(list);
    for (int32_t i = 0; i < 18; ++i)
        EXPECT_EQ(list[i].depth, float(i));
    EXPECT_TRUE(std::isnan(list[18].depth) && std::isnan(list[19].depth));
}

} // namespace
