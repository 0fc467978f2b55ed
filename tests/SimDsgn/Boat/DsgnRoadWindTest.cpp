// The wind a host sets holds where its boat sails: far from the scenery's origin the road boat, held on
// its heading by the helm with its trimmers working the sheets, sails as fast on every compass heading
// and on either tack at the same true wind angle.
#include "SimDsgn/Boat/DsgnRoadRun.h"

#include "korvanel/Physics.hpp"
#include "korvanel/SimObj.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using namespace roadrun;

class DsgnRoadWind : public StartedLibrary {
protected:
    TempFolder folder;
};

// s: the speed settles within some 15 s; its mean over the last 5 s is compared
constexpr int kRoadWindSeconds = 20;
constexpr int kRoadWindMeanSeconds = 5;
// 45 degrees off the bow: the example's close-hauled course
constexpr double kRoadWindAngle = 45 * kRoadPi / 180;

// The boat built at 52.5 N on the heading (radians) with the wind blowing from the side (+1:
// starboard) at kRoadWindAngle off the bow; sails up, boom free, both trimmers on, the helm held on the
// heading. Its mean speed along the heading over the last seconds.
double RoadWindSpeed(TempFolder& folder, double heading, int side) {
    const double from = heading + side * kRoadWindAngle;
    RoadRun run(folder, {8.0f, float(from + kRoadPi), {}});
    // The road boat's rudder does not turn until its limits are set.
    IDsgnRudder* rudder = run.boat->GetHull(0)->GetRudder(0);
    rudder->SetRzMin(-0.5f);
    rudder->SetRzMax(0.5f);
    int32_t error = -1;
    const StrW path = folder.W("Temp.sdsg");
    run.boat->ExportSim(&path, &error);
    EXPECT_EQ(error, 0);
    run.boat->CreateSim(&path, run.holder.scene, &kRoadGeo, float(heading), &error);
    EXPECT_EQ(error, 0);
    IPhysBoat* physics = run.boat->GetSimPhysics();
    if (!physics)
        return 0;
    ISimBoat* sailing = physics->GetSimBoat();
    sailing->GetMainsail()->SetHoist(1);
    sailing->GetJibSail()->SetHoist(1);
    physics->ReleaseBoom();
    physics->SetSheetTrimFlags(0, true, false);
    physics->SetSheetTrimFlags(1, true, false);
    run.Start();
    double sum = 0;
    const int frames = kRoadWindSeconds * 50, window = kRoadWindMeanSeconds * 50;
    for (int n = 0; n < frames; ++n) {
        run.Run(1);
        SFloat3 pose;
        physics->GetAngles(&pose);
        // A control above a half turns the head to port: held on the heading.
        const float off = std::remainder(pose.z - float(heading), float(2 * kRoadPi));
        physics->SetRudder(std::clamp(0.5f + 3 * off, 0.0f, 1.0f));
        if (n >= frames - window) {
            // The velocity is in the horizontal axes (north, east, up): its part along the heading.
            SFloat3 v;
            physics->GetVelocity(&v);
            sum += v.x * std::cos(heading) + v.y * std::sin(heading);
        }
    }
    return sum / window;
}

// Seen: with the wind fixed in the axes of the scenery's origin (latitude 0, longitude 0) the boat's
// speed followed its compass heading with a period of half a turn and differed between the tacks.
TEST_F(DsgnRoadWind, TheBoatSailsAsFastOnEveryHeadingAndEitherTack) {
    const struct {
        double degrees;
        int side;
    } cases[] = {{0, 1}, {0, -1}, {90, 1}, {90, -1}, {200, 1}, {200, -1}};
    double speeds[std::size(cases)] = {};
    std::string all;
    for (size_t i = 0; i < std::size(cases); ++i) {
        speeds[i] = RoadWindSpeed(folder, cases[i].degrees * kRoadPi / 180, cases[i].side);
        all += " " + std::to_string(speeds[i]);
    }
    const double reference = speeds[0];
    EXPECT_GT(reference, 0.5);
    for (size_t i = 1; i < std::size(cases); ++i)
        EXPECT_NEAR(speeds[i], reference, 0.02 * reference)
            << "heading " << cases[i].degrees << ", wind from " << (cases[i].side > 0 ? "starboard" : "port")
            << "; all speeds (m/s):" << all;
}

} // namespace
