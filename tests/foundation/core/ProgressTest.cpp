// Progress records: positions of nested stages and loops, and cancellation.
#include "foundation/core/Progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks how a progress record turns a fraction of its own step into a position in the whole,
// which is start + fraction * step. The tests set up stages or loops, call ProgressCall through
// PositionAt, and read what the Record callback stored in a Reports. Child records take their
// start and step from the parent's current step, so a parent has to be advanced before its child
// is set up.
struct Reports {
    std::vector<SProgressInfo> seen;
    bool cancel = false;
};

void Record(void* context, SProgressInfo* info) {
    auto* reports = static_cast<Reports*>(context);
    // The copy is taken before cancel is set, so seen keeps the value that ProgressCall handed
    // over.
    reports->seen.push_back(*info);
    if (reports->cancel) info->cancel = 1;
}

// Reports `fraction` and returns the position the callback saw.
float PositionAt(const SProgress& progress, Reports& reports, float fraction) {
    // Starts at -1 so that the check for 0 proves ProgressCall wrote the error.
    int32_t error = -1;
    ProgressCall(&progress, fraction, 0, &error);
    EXPECT_EQ(error, 0);
    return reports.seen.empty() ? -1 : reports.seen.back().position;
}

TEST(Progress, WithoutCallbackNothingIsReported) {
    SProgress progress;
    ProgressStageInit1(&progress, 0.5f, 1, nullptr, nullptr, 0);
    int32_t error = -1;
    ProgressCall(&progress, 0.5f, 3, &error);
    EXPECT_EQ(error, 0);
}

TEST(Progress, StagesMapIntoTheWhole) {
    Reports reports;
    SProgress progress;
    ProgressStageInit1(&progress, 0.25f, 7, Record, &reports, 99);
    EXPECT_EQ(PositionAt(progress, reports, 0.5f), 0.125f);
    // The next stage starts where the first ended, at 0.25, and its share of 0.75 takes it to 1.
    ProgressStageNext(&progress, 0.75f, 8);
    EXPECT_EQ(PositionAt(progress, reports, 0), 0.25f);
    EXPECT_EQ(PositionAt(progress, reports, 1), 1.0f);
    const SProgressInfo& last = reports.seen.back();
    EXPECT_EQ(last.stage, 8);
    EXPECT_EQ(last.user, 99);
    EXPECT_EQ(last.fraction, 1.0f);
}

TEST(Progress, LoopsAdvanceByTheirIterationShare) {
    Reports reports;
    SProgress progress;
    // Four iterations share the full range, so each call of ProgressLoopNext moves the start by
    // 0.25.
    ProgressLoopInit1(&progress, 4, 1, 0, Record, &reports, 0);
    for (float expected : {0.0f, 0.25f, 0.5f, 0.75f}) {
        EXPECT_EQ(PositionAt(progress, reports, 0), expected);
        ProgressLoopNext(&progress);
    }
    SProgress empty;
    ProgressLoopInit1(&empty, 0, 0.5f, 0, Record, &reports, 0);
    EXPECT_EQ(PositionAt(empty, reports, 0), 0.5f) << "an empty loop counts as done";
}

TEST(Progress, ChildrenWorkInsideTheirParentsStep) {
    Reports reports;
    SProgress parent, loop, stages;
    ProgressStageInit1(&parent, 0.5f, 1, Record, &reports, 42);
    ProgressStageNext(&parent, 0.5f, 2); // start 0.5, step 0.5
    // Ten iterations divide the parent's step of 0.5, which gives 0.05 each.
    ProgressLoopInit(&loop, &parent, 10, 1, 3);
    EXPECT_FLOAT_EQ(loop.step, 0.05f);
    EXPECT_EQ(loop.start, 0.5f);
    EXPECT_EQ(loop.range, 0.5f);
    EXPECT_EQ(loop.user, 42);
    ProgressLoopNext(&loop);
    // One finished iteration puts the start at 0.55, and half of the next adds 0.025.
    EXPECT_FLOAT_EQ(PositionAt(loop, reports, 0.5f), 0.575f);
    SProgress emptyLoop;
    ProgressLoopInit(&emptyLoop, &parent, 0, 0.5f, 4);
    EXPECT_EQ(emptyLoop.start, 0.5f) << "an empty child loop does not move start";
    EXPECT_EQ(emptyLoop.step, 0.25f);
    // The stages split the loop's second iteration, 0.55 to 0.6, into halves of 0.025; the end of
    // the second half is therefore 0.6.
    ProgressStageInit(&stages, &loop, 0.5f, 5);
    EXPECT_FLOAT_EQ(stages.step, 0.025f);
    ProgressStageNext(&stages, 0.5f, 6);
    EXPECT_FLOAT_EQ(PositionAt(stages, reports, 1), 0.6f);
    EXPECT_EQ(reports.seen.back().stage, 6);
}

TEST(Progress, CancelYieldsErrorTwoAfterReporting) {
    Reports reports;
    reports.cancel = true;
    SProgress progress;
    ProgressStageInit1(&progress, 1, 0, Record, &reports, 0);
    int32_t error = 0;
    ProgressCall(&progress, 0.3f, 17, &error);
    EXPECT_EQ(error, 2);
    ASSERT_EQ(reports.seen.size(), 1u);
    EXPECT_FLOAT_EQ(reports.seen[0].position, 0.3f);
    EXPECT_EQ(reports.seen[0].detail, 17);
    EXPECT_EQ(reports.seen[0].cancel, 0) << "handed over as 0";
}

} // namespace
