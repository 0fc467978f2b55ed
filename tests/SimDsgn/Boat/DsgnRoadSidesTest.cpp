// Port and starboard in the running road boat: its axes are x ahead, y to starboard, z up, so the
// wind from starboard heels it to port (a positive roll) with its boom and jib out to port, where the
// fore sheet trimmer works the port sheet; and a rudder control above a half turns it to port.
#include "SimDsgn/Boat/DsgnRoadRun.h"

#include "phys/Boat/PhysBoatTrim.h"
#include "phys/Boat/PhysRope.h"
#include "SimObj/Rig/SimSpars.h"
#include "SimObj/Sails/SimJib.h"
#include "SimObj/Steering/SimSteering.h"

#include "korvanel/Physics.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace roadrun;

class DsgnRoadSides : public StartedLibrary {
protected:
    TempFolder folder;
};

// A point of a part in the boat's axes.
SFloat3 RoadSidesInBoat(CSimFrame* part, const SFloat3& point, CSimBoat* boat) {
    SDouble3 global;
    SFloat3 local;
    VecTransform_f3_d4x4_d3(point, *part->GetGlobalMatrix(), global);
    VecTransform_d3_d4x4_f3(global, *boat->GetGlobalMatrixInv(), local);
    return local;
}

float RoadSidesTension(const CPhysSheet* sheet) {
    const int32_t hand = sheet->HandPoint();
    return hand >= 0 ? sheet->Links[hand].Tension : 0.0f;
}

// Heading north with the main and fore sheet trimmers on: the lee side is the one the wind blows to.
TEST_F(DsgnRoadSides, TheWindFromStarboardHeelsTheBoatToPortWhereTheTrimmerWorksThePortForeSheet) {
    ROAD_RELEASE_ONLY();
    const struct {
        const char* what;
        float blowsTo; // radians from north towards east
        float lee;     // the lee side's y sign in the boat's axes
    } cases[] = {
        {"wind from the east, starboard: lee to port", float(-kRoadPi / 2), -1},
        {"wind from the west, port: lee to starboard", float(kRoadPi / 2), 1},
    };
    for (const auto& c : cases) {
        RoadRun run(folder, {8.0f, c.blowsTo, {}});
        run.Build(folder);
        run.SetSail(roadboat::kReach);
        CPhysBoat* phys = run.boat->PhysBoat();
        CSimBoat* sim = run.boat->RuntimeSimBoat();
        phys->MainSheetTrim->Active = true;
        phys->ForeSheetTrim->Active = true;
        run.Run(20 * 50);

        // A positive roll lifts the starboard side: heeled to port, the roll is positive.
        EXPECT_GT(-c.lee * sim->angles[0], 0.03f) << c.what << ": roll " << sim->angles[0];
        CSimBoomBracket* bracket = sim->mast->boomBracket;
        const SFloat3 boomEnd = RoadSidesInBoat(bracket, {-roadboat::kBoomLength, 0, 0}, sim);
        EXPECT_GT(c.lee * boomEnd.y, 0.5f) << c.what << ": boom end " << boomEnd.y;
        EXPECT_GT(-c.lee * bracket->rz.current, 0.2f) << c.what << ": a positive boom angle is out to port";
        const SFloat3 clew = RoadSidesInBoat(sim->jib, sim->jib->clew, sim);
        EXPECT_GT(c.lee * clew.y, 0.3f) << c.what << ": jib clew " << clew.y;
        EXPECT_GT(-c.lee * sim->jib->rotation, 0.2f) << c.what << ": a positive jib angle is out to port";

        // The lee sheet is worked and holds the clew; the windward one is released.
        CPhysSheet* port = phys->ForesheetP;
        CPhysSheet* starboard = phys->ForesheetS;
        CPhysSheet* lee = c.lee < 0 ? port : starboard;
        CPhysSheet* windward = c.lee < 0 ? starboard : port;
        EXPECT_NE(lee->HaulMode, 2) << c.what;
        EXPECT_GT(RoadSidesTension(lee), 10.0f) << c.what;
        EXPECT_EQ(windward->HaulMode, 2) << c.what;
        EXPECT_EQ(RoadSidesTension(windward), 0.0f) << c.what;
        // And it leads to the lee side of the deck: the design put the port sheet on the port side.
        const SFloat3 block = RoadSidesInBoat(sim, lee->Sheet->points[lee->Sheet->pulleyIndex].position, sim);
        EXPECT_GT(c.lee * block.y, 0.0f) << c.what;
    }
}

// The rudders turn from their minimum (control 0) to their maximum (1): with the limits -0.5..0.5 rad
// the tiller goes to starboard above a half and the boat turns to port, its heading falling. A set
// control works so on a wheel boat too; only a bound controller's input runs the other way there.
TEST_F(DsgnRoadSides, ARudderControlAboveAHalfTurnsTheBoatToPort) {
    ROAD_RELEASE_ONLY();
    const struct {
        const char* what;
        bool wheel;
        float control, turn; // the heading's sign after 2 s
    } cases[] = {
        {"tiller, 0.8: to port", false, 0.8f, -1},
        {"tiller, 0.2: to starboard", false, 0.2f, 1},
        {"wheel, 0.8: to port", true, 0.8f, -1},
    };
    for (const auto& c : cases) {
        RoadRun run(folder, {0, 0, {}}, nullptr, false);
        IDsgnHull* hull = run.boat->GetHull(0);
        IDsgnRudder* rudder = hull->GetRudder(0);
        rudder->SetRzMin(-0.5f);
        rudder->SetRzMax(0.5f);
        if (c.wheel)
            hull->CreateWheel(nullptr);
        run.Build(folder);
        CPhysBoat* phys = run.boat->PhysBoat();
        CSimBoat* sim = run.boat->RuntimeSimBoat();
        ASSERT_EQ(phys->RudderController->inverted, c.wheel) << c.what;
        phys->Velocity = {3, 0, 0}; // heading north: x ahead
        IPhysBoat* host = run.boat->GetSimPhysics();
        host->SetRudder(c.control);
        EXPECT_NEAR(sim->hulls[0]->rudders[0]->rz.current, c.turn < 0 ? 0.3f : -0.3f, 1e-6f) << c.what;
        run.Run(2 * 50);
        EXPECT_GT(c.turn * sim->angles[2], 0.1f) << c.what << ": heading " << sim->angles[2];
    }
}

} // namespace
