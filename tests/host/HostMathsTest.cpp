// Angles, geometry and progress through libKorvanel.so, as a host calls them.
#include "korvanel/Korvanel.h"

#include <gtest/gtest.h>

#include <cmath>

extern "C" int CHostMaths(void);

namespace {

TEST(HostMaths, CallerWrittenInC) {
    EXPECT_TRUE(CHostMaths());
}

TEST(HostMaths, AnglesAndGeometryNeedNoStartedLibrary) {
    EXPECT_NEAR(ReduceAngleD(3 * M_PI), -M_PI, 1e-15);
    EXPECT_NEAR(ReduceAngle0F(-0.5f), 5.7831855f, 1e-6);
    SDouble2 a = {0, 0}, b = {2, 0}, p = {1, 3};
    double t = -1;
    EXPECT_EQ(DistToLineSegment_d(&a, &b, &p, &t), 3.0);
    EXPECT_EQ(t, 0.5);
    SFloat3 l0 = {0, 0, 2}, l1 = {0, 0, 1}, pa = {1, 0, 0}, pb = {0, 1, 0}, pc = {0, 0, 0}, out;
    EXPECT_TRUE(IntersectLineAndPlaneF(&l1, &l0, &pa, &pb, &pc, &out));
    EXPECT_EQ(out.z, 0.0f);
    SFloat3 u = {0, 0, 1}, v = {0, 0, -1};
    EXPECT_FLOAT_EQ(AngleAbsNormalized_f3_f3(&u, &v), float(M_PI));
}

void Cancel(void*, SProgressInfo* info) {
    info->cancel = 1;
}

TEST(HostMaths, ProgressCancelComesBackAsErrorTwo) {
    SProgress parent, child;
    ProgressStageInit1(&parent, 1, 0, Cancel, nullptr, 0);
    ProgressStageInit(&child, &parent, 0.5f, 1);
    ProgressStageNext(&child, 0.5f, 2);
    ProgressLoopInit(&child, &parent, 3, 1, 3);
    ProgressLoopNext(&child);
    int32_t error = 0;
    ProgressCall(&child, 1, 0, &error);
    EXPECT_EQ(error, 2);
}

} // namespace
