// Free-flight walks and side steps against geodesics on the sphere of the camera's radius, solved
// by GeodSolve (geographiclib-tools).
#include "Sim/View/ViewSupport.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kSimGlobalTrackerOraclePi = 3.141592653589793;
constexpr double kSimGlobalTrackerOracleDegree = kSimGlobalTrackerOraclePi / 180;
// GeodSolve runs on one sphere; distances scale with the radius, azimuths do not.
constexpr double kOracleRadius = 6371000.0;

// One fired controller: the global positions and yaw targets around it, and the signed length i in
// metres.
struct Walk {
    SDouble3 from, to;
    float i;
    bool side;
    float yawBefore, yawAfter;
};

// Latitude is the plain angle at the centre, which fits a sphere without flattening. Longitude
// negates y because it grows from x towards minus y.
void LatLon(const SDouble3& p, double& lat, double& lon) {
    lat = std::atan2(p.z, std::hypot(p.x, p.y)) / kSimGlobalTrackerOracleDegree;
    lon = std::atan2(-p.y, p.x) / kSimGlobalTrackerOracleDegree;
}

// Takes the short way round: 3.1 and -3.1 differ by 6.2, which the remainder turns into a gap of
// about 0.083.
double AngleGap(double a, double b) {
    return std::fabs(std::remainder(a - b, 2 * kSimGlobalTrackerOraclePi));
}

TEST(SimGlobalTrackerWalkOracle, WalksFollowGeodesicsOfTheSphere) {
    CControllerManager manager;
    CSimGlobalTracker tracker(&manager);
    // The fixed seed gives the same walks on every run.
    std::mt19937 random(38);
    std::uniform_real_distribution<double> uniform(0, 1);
    std::vector<Walk> walks;
    for (int k = 0; k < 400; ++k) {
        // Latitude stays within 1.3 radians, so even a walk of 100 km keeps clear of the poles,
        // where azimuths lose their meaning.
        const SDouble3 geo = {(uniform(random) - 0.5) * 2.6,
                              (uniform(random) - 0.5) * 2 * kSimGlobalTrackerOraclePi,
                              uniform(random) * 3000};
        SDouble3 free;
        SimGeoToGlobal3(&free, &geo);
        const float yaw = float((uniform(random) - 0.5) * 2 * kSimGlobalTrackerOraclePi);
        const float pitch = float((uniform(random) - 0.5) * 2.0);
        tracker.Set(4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, &free, 50, pitch, yaw,
                    false);
        Walk w;
        w.from = free;
        w.side = k % 2 == 1;
        // k modulo 4 runs through forward, side, backward and backward side steps.
        w.i = float(1 + uniform(random) * 99999) * (k % 4 >= 2 ? -1.0f : 1.0f);
        // Read after Set and before the callback, which turns the yaw along with the track.
        w.yawBefore = tracker.yawTarget;
        CControllerRel* c = w.side ? tracker.GetSideController() : tracker.GetMoveController();
        c->valueCallback.function(c->valueCallback.context, c, w.i);
        w.to = tracker.freePosition;
        w.yawAfter = tracker.yawTarget;
        walks.push_back(w);
    }

    char inputName[] = "/tmp/geodsolve-walks-XXXXXX";
    const int fd = mkstemp(inputName);
    ASSERT_GE(fd, 0);
    // Only the name is needed from here on; the stream opens the file again.
    close(fd);
    {
        std::ofstream input(inputName);
        // 17 digits carry a double through text without loss.
        input.precision(17);
        for (const Walk& w : walks) {
            double lat1, lon1, lat2, lon2;
            LatLon(w.from, lat1, lon1);
            LatLon(w.to, lat2, lon2);
            input << lat1 << ' ' << lon1 << ' ' << lat2 << ' ' << lon2 << '\n';
        }
    }
    // -i solves the inverse problem: two points in, the azimuths at both ends and the distance
    // out. The ellipsoid given has flattening 0.
    const std::string command = "GeodSolve -i -e 6371000 0 -p 9 < " + std::string(inputName);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    size_t n;
    // Reads to the end before pclose, so the child can write all its output.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    // Removed before the assertion, which would otherwise leave the file behind on failure.
    std::remove(inputName);
    ASSERT_EQ(status, 0) << "GeodSolve (geographiclib-tools) is needed";

    std::istringstream lines(output);
    for (const Walk& w : walks) {
        double azi1, azi2, s12;
        ASSERT_TRUE(lines >> azi1 >> azi2 >> s12) << "GeodSolve gave too few lines";
        const double r = Length(w.from);
        EXPECT_NEAR(Length(w.to), r, 1e-6 * r);
        // The arc is measured on the oracle's sphere and scaled to the walk's own radius.
        EXPECT_NEAR(s12 * r / kOracleRadius, std::fabs(w.i), 1e-3) << w.i;
        // Azimuths from north towards east: the yaw of the horizontal frames. Walks leave along the
        // viewing direction (side steps along the left, 90 degrees more) and face along the track.
        const double offset = w.side ? kSimGlobalTrackerOraclePi / 2 : 0;
        // A backward walk leaves opposite to the view, so its track differs from the yaw by half a
        // turn at both ends.
        const double back = w.i < 0 ? kSimGlobalTrackerOraclePi : 0;
        EXPECT_LT(AngleGap(azi1 * kSimGlobalTrackerOracleDegree, w.yawBefore + offset + back), 1e-6)
            << w.i << (w.side ? " side" : "");
        EXPECT_LT(AngleGap(azi2 * kSimGlobalTrackerOracleDegree + back, w.yawAfter + offset), 1e-6)
            << w.i << (w.side ? " side" : "");
    }
}

} // namespace
