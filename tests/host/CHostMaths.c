/* A C caller of the angle, geometry and progress exports. */
#include "korvanel/Korvanel.h"

static void CountReports(void* context, SProgressInfo* info) {
    (void)info;
    ++*(int*)context;
}

int CHostMaths(void) {
    SFloat2 x = {1, 0}, y = {0, 1};
    SDouble2 p0 = {0, 0}, p1 = {1, 0}, q0 = {0, -1}, q1 = {0, 1}, crossing;
    SProgress progress;
    int reports = 0;
    int32_t error = -1;
    float angle = 7.0f, removed = 0;
    int ok = Angle_f2_f2(&x, &y) > 1.57f && Angle_f2_f2(&x, &y) < 1.571f;
    ok = ok && ReduceAngleFF(&angle, &removed) && angle < 0.72f;
    ok = ok && IntersectLinesD(&p0, &p1, &q0, &q1, &crossing) && crossing.x == 0 && crossing.y == 0;
    ProgressLoopInit1(&progress, 2, 1, 0, CountReports, &reports, 0);
    ProgressCall(&progress, 0.5f, 0, &error);
    return ok && reports == 1 && error == 0;
}
