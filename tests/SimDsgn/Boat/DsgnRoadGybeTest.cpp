// Gybes of the road boat: it bears away from 150 degrees off the wind until its stern has passed
// through it, with its main alone, with a gennaker, a poled spinnaker or its jib, its trimmers working
// or its main sheet held by hand; and a tack for comparison. The wind is set at the boat's own place.
#include "SimDsgn/Boat/DsgnRoadRun.h"

#include "korvanel/Controllers.hpp"
#include "korvanel/Physics.hpp"
#include "korvanel/SimObj.hpp"

#include "foundation/maths/Angles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using namespace roadrun;

class DsgnRoadGybe : public StartedLibrary {
protected:
    TempFolder folder;
};

// A gennaker flying from a tack ahead of the bow to 6.8 m up the mast, its sheets led from the clew to
// blocks on the quarters, the port one on the port side (-y).
void GybeAddGennaker(IDsgnBoat* boat, TempFolder& folder) {
    const StrW cloth = folder.W("gennaker.mvmesh");
    ASSERT_TRUE(roadboat::WriteCloth(cloth, roadboat::ClothGrid(3.5f, 7.2f, 0.5f)));
    roadboat::Texts text;
    IDsgnGennaker* gennaker = boat->CreateGennaker(nullptr);
    const SFloat3 tack = {3.2f, 0, roadboat::kDepth}, head = {0, 0, 6.8f}, reef = {2.8f, 0, roadboat::kDepth};
    gennaker->SetBoatOrigin0(&tack);
    gennaker->SetMastPos(&head);
    gennaker->SetBoatReefPos(&reef);
    gennaker->SetMass(1.5f);
    gennaker->SetCd0(0.02f);
    gennaker->SetCl90(1.2f);
    gennaker->SetARCorrection(1);
    gennaker->SetInertiaAddZ(10);
    int32_t error = -1;
    gennaker->GetGennakerVisual()->SetFileNames(&cloth, text(u"gennaker.blend"), &error);
    ASSERT_EQ(error, 0);
    const SFloat3 clew = {-3.5f, 0, 0};
    IDsgnSheet* sheets[2] = {boat->CreateGennakerSheetP(nullptr), boat->CreateGennakerSheetS(nullptr)};
    for (int side = 0; side < 2; ++side) {
        const float y = side ? 0.9f : -0.9f;
        roadboat::LeadSheet(sheets[side], gennaker, clew, boat, {-2.8f, y, roadboat::kDepth},
                            {-2.4f, y, roadboat::kDepth});
        sheets[side]->SetRopeLen(12);
    }
}

// A spinnaker on a 2.2 m pole 1 m up the mast, hoisted to 6.8 m, its sheets led as the gennaker's.
void GybeAddSpinnaker(IDsgnBoat* boat, TempFolder& folder) {
    const StrW cloth = folder.W("spinnaker.mvmesh");
    ASSERT_TRUE(roadboat::WriteCloth(cloth, roadboat::ClothGrid(3.0f, 6.5f, 0.6f)));
    roadboat::Texts text;
    IDsgnSpinnakerPole* pole = boat->GetMast()->CreateSpinnakerPole(nullptr, nullptr);
    const SFloat3 hinge = {0.1f, 0, 1.0f};
    pole->SetPos0(&hinge);
    pole->SetParams(2.2f, 0.03f, 0.03f, 0.025f, 0.025f, 2, 1);
    pole->SetRzMin(-1.4f);
    pole->SetRzMax(1.4f);
    pole->SetInertiaAddZ(5);
    IDsgnSpinnaker* spinnaker = pole->CreateSpinnaker(nullptr);
    const SFloat3 head = {0, 0, 6.8f}, reef = {1.5f, 0, roadboat::kDepth};
    spinnaker->SetMastPos(&head);
    spinnaker->SetBoatReefPos(&reef);
    spinnaker->SetMass(1.5f);
    spinnaker->SetCd0(0.02f);
    spinnaker->SetCl90(1.2f);
    spinnaker->SetARCorrection(1);
    spinnaker->SetInertiaAddZ(10);
    int32_t error = -1;
    spinnaker->GetSpinnakerVisual()->SetFileNames(&cloth, text(u"spinnaker.blend"), &error);
    ASSERT_EQ(error, 0);
    const SFloat3 clew = {-3.0f, 0, 0};
    IDsgnSheet* sheets[2] = {boat->CreateSpinnakerSheetP(nullptr), boat->CreateSpinnakerSheetS(nullptr)};
    for (int side = 0; side < 2; ++side) {
        const float y = side ? 0.9f : -0.9f;
        roadboat::LeadSheet(sheets[side], spinnaker, clew, boat, {-2.8f, y, roadboat::kDepth},
                            {-2.4f, y, roadboat::kDepth});
        sheets[side]->SetRopeLen(12);
    }
}

// The side (+1 starboard, -1 port) a sail's clew stands on, seen from its tack in the boat's axes.
float GybeClewSide(const SailPlanPoints& p, float heading) {
    const float dx = p.Clew.x - p.Tack.x, dy = p.Clew.y - p.Tack.y;
    return -std::sin(heading) * dx + std::cos(heading) * dy > 0 ? 1.0f : -1.0f;
}

enum class EGybeFore { kNone, kJib, kGennaker, kSpinnaker };

struct GybeCase {
    const char* what;
    float from; // the wind's side: +1 starboard, -1 port
    float twa;  // true wind angle sailed before the turn, degrees
    float turn; // degrees of the turn away from the wind (negative: towards it, a tack)
    EGybeFore fore;
    bool byHand; // the main sheet held at a downwind trim rather than trimmed
    float wind = 8; // m/s
    bool easeAfter = false; // 30 s after the turn the main sheet is eased 3 m by hand
};

struct GybeSeen {
    float crossing = -1;              // s from the turn to the apparent wind crossing the centre line
    float boomAcross = -1;            // s from that crossing to the boom's
    float clewAcross = -1;            // the same for the foresail's clew
    float boomSide = 0, clewSide = 0; // 10 s after the wind crossed
    float speedBefore = 0, speedAfter = 0;
    int32_t poleSide = -1; // the spinnaker pole's side at the end
    int32_t poleSideHoisted = -1; // and as the hoist has ended
    float clewSideBefore = 0;     // the downwind sail's clew as the turn starts
    float boomEased = 0;          // the main's clew (radians off the aft line, + to port) 10 s after easing
    float foreHoist = 0;          // the downwind sail's hoisted fraction at the end
};

constexpr int kGybeSettle = 12 * 50; // frames on the first course
constexpr int kGybeAfter = 30 * 50;  // frames from the turn

GybeSeen GybeSail(TempFolder& folder, const GybeCase& c) {
    RoadRun run(folder, {0, 0, {}}, nullptr);
    IDsgnBoat* design = run.boat.get();
    IDsgnRudder* rudder = design->GetHull(0)->GetRudder(0);
    rudder->SetRzMin(-0.6f);
    rudder->SetRzMax(0.6f);
    if (c.fore == EGybeFore::kGennaker)
        GybeAddGennaker(design, folder);
    if (c.fore == EGybeFore::kSpinnaker)
        GybeAddSpinnaker(design, folder);
    GybeSeen seen;
    run.Build(folder);
    if (!run.boat->PhysBoat())
        return seen;
    IPhysBoat* boat = design->GetSimPhysics();
    ISimBoat* sim = boat->GetSimBoat();
    // Heading north: the wind from twa degrees on the side, 8 m/s where the boat is.
    const double towards = c.from * (c.twa - 180) * kRoadPi / 180;
    const SWindSetting wind = {c.wind, float(towards < 0 ? towards + 2 * kRoadPi : towards), {}};
    run.holder.scene->SetWind(run.boat->RuntimeSimBoat()->GetGlobalPosition(), &wind);
    run.boat->PhysBoat()->Velocity = {2, 0, 0}; // under way, so that the helm holds the course
    sim->GetMainsail()->SetHoist(1);
    boat->ReleaseBoom();
    boat->SetSheetTrimFlags(0, true, false);
    if (c.fore == EGybeFore::kJib) {
        sim->GetJibSail()->SetHoist(1);
        boat->SetSheetTrimFlags(1, true, false);
    } else if (c.fore != EGybeFore::kNone) {
        const bool gennaker = c.fore == EGybeFore::kGennaker;
        IController* hoist =
            boat->GetControl(gennaker ? kPhysControlGennakerHoist : kPhysControlSpinnakerHoist, 0);
        hoist->SetInput(-1);
        hoist->Update(1, false);
        boat->SetSheetTrimFlags(gennaker ? 2 : 3, true, false);
    }
    float target = 0;
    const int eased = c.easeAfter ? 10 * 50 : 0;
    for (int n = 0; n < kGybeSettle + kGybeAfter + eased; ++n) {
        SFloat3 pose, v;
        boat->GetAngles(&pose);
        if (n == 110 && sim->GetSpinnakerPole())
            seen.poleSideHoisted = sim->GetSpinnakerPole()->GetSide();
        if (n == kGybeSettle + kGybeAfter) {
            boat->GetVelocity(&v);
            seen.speedAfter = std::hypot(v.x, v.y);
            // The main's trimmer paused, its sheet eased 3 m.
            boat->SetSheetTrimFlags(0, true, true);
            boat->SetSheetHaulMode(kPhysControlMainSheet, 1);
            IController* sheet = boat->GetControl(kPhysControlMainSheet, 0);
            sheet->SetInput(3);
            sheet->Update(1, false);
        }
        if (n == kGybeSettle && sim->GetSpinnakerPole()) {
            SailPlanPoints p;
            sim->GetSpinnakerPole()->GetSpinnaker()->GetPlanPoints(&p);
            seen.clewSideBefore = GybeClewSide(p, pose.z);
        }
        if (n == kGybeSettle) {
            boat->GetVelocity(&v);
            seen.speedBefore = std::hypot(v.x, v.y);
            // Away from the wind: to port with the wind from starboard.
            target = float(-c.from * c.turn * kRoadPi / 180);
            if (c.byHand) {
                // The sheet eased out by the trimmer to the boom's limit, brought in to a running trim.
                boat->SetSheetTrimFlags(0, true, true);
                boat->SetSheetHaulMode(kPhysControlMainSheet, 1);
                IController* sheet = boat->GetControl(kPhysControlMainSheet, 0);
                sheet->SetInput(-0.4f);
                sheet->Update(1, false);
            }
        }
        boat->SetRudder(std::clamp(0.5f + 1.5f * ReduceAngleF(pose.z - target), 0.0f, 1.0f));
        run.Run(1);
        if (n < kGybeSettle)
            continue;
        const float t = float(n + 1 - kGybeSettle) * kRoadDt;
        boat->GetAngles(&pose);
        SailPlanPoints main, fore;
        const bool foresail = c.fore != EGybeFore::kNone;
        sim->GetMainsail()->GetPlanPoints(&main);
        // The wind blows from the new side: towards the old one.
        if (seen.crossing < 0 && c.from * boat->GetWindSensor()->windY > 0)
            seen.crossing = t;
        if (seen.crossing >= 0 && seen.boomAcross < 0 && GybeClewSide(main, pose.z) == c.from)
            seen.boomAcross = t - seen.crossing;
        if (foresail) {
            if (c.fore == EGybeFore::kGennaker)
                sim->GetGennakerSail()->GetPlanPoints(&fore);
            else if (c.fore == EGybeFore::kSpinnaker)
                sim->GetSpinnakerPole()->GetSpinnaker()->GetPlanPoints(&fore);
            else
                sim->GetJibSail()->GetPlanPoints(&fore);
            if (seen.crossing >= 0 && seen.clewAcross < 0 && GybeClewSide(fore, pose.z) == c.from)
                seen.clewAcross = t - seen.crossing;
        }
        if (seen.crossing >= 0 && std::fabs(t - seen.crossing - 10) < kRoadDt / 2) {
            seen.boomSide = GybeClewSide(main, pose.z);
            seen.clewSide = foresail ? GybeClewSide(fore, pose.z) : 0.0f;
        }
    }
    if (!c.easeAfter) {
        SFloat3 v;
        boat->GetVelocity(&v);
        seen.speedAfter = std::hypot(v.x, v.y);
    }
    {
        // The main's clew out from the line aft of its tack, in the boat's axes; + to port.
        SailPlanPoints main;
        sim->GetMainsail()->GetPlanPoints(&main);
        SFloat3 pose;
        boat->GetAngles(&pose);
        const float dx = main.Clew.x - main.Tack.x, dy = main.Clew.y - main.Tack.y;
        const float ahead = std::cos(pose.z) * dx + std::sin(pose.z) * dy;
        const float starboard = -std::sin(pose.z) * dx + std::cos(pose.z) * dy;
        seen.boomEased = std::atan2(-starboard, -ahead);
    }
    if (ISimSpinnakerPole* pole = sim->GetSpinnakerPole()) {
        seen.poleSide = pole->GetSide();
        seen.foreHoist = pole->GetSpinnaker()->GetHoist();
    }
    return seen;
}

// Bearing away through the wind, the trimmers bring the main and the gennaker (or the jib) in as the
// wind comes from behind them and let the wind take them across, and the spinnaker's pole gybes; each
// sail stands on the new lee side within a few seconds and the boat sails on as fast as before.
// Broke: the trimmers kept the main and the gennaker on the old side, now to windward, where the wind
// from behind held them out for good; the spinnaker's pole never gybed, and when made to, it only
// changed sides in name.
TEST_F(DsgnRoadGybe, BearingAwayThroughTheWindTheSailsCrossToTheNewLeeSide) {
    ROAD_RELEASE_ONLY();
    const GybeCase cases[] = {
        {"main, wind from starboard, 60 degrees away", 1, 150, 60, EGybeFore::kNone, false},
        {"main, wind from port, 60 degrees away", -1, 150, 60, EGybeFore::kNone, false},
        {"main and gennaker, wind from starboard, 60 degrees away", 1, 150, 60, EGybeFore::kGennaker, false},
        {"main and gennaker, wind from port, 60 degrees away", -1, 150, 60, EGybeFore::kGennaker, false},
        {"main and gennaker, wind from starboard, 90 degrees away", 1, 150, 90, EGybeFore::kGennaker, false},
        {"main and poled spinnaker, wind from starboard, 60 degrees away", 1, 150, 60, EGybeFore::kSpinnaker,
         false},
        {"main and poled spinnaker, wind from port, 60 degrees away", -1, 150, 60, EGybeFore::kSpinnaker,
         false},
        {"main and jib, wind from port, 60 degrees away", -1, 150, 60, EGybeFore::kJib, false},
        {"main sheet held by hand at a running trim, wind from starboard, 90 degrees away", 1, 150, 90,
         EGybeFore::kNone, true},
        {"a tack: main, wind from starboard, 110 degrees up through it", 1, 55, -110, EGybeFore::kNone,
         false},
    };
    for (const GybeCase& c : cases) {
        const GybeSeen seen = GybeSail(folder, c);
        ASSERT_GE(seen.crossing, 0) << c.what << ": the wind never came from the new side";
        // The new lee side is the old windward one: the side the wind came from.
        EXPECT_EQ(seen.boomSide, c.from) << c.what << ": the boom 10 s after the wind crossed";
        EXPECT_GE(seen.boomAcross, 0) << c.what;
        EXPECT_LT(seen.boomAcross, 8) << c.what << ": s from the wind crossing to the boom's";
        if (c.fore != EGybeFore::kNone) {
            EXPECT_EQ(seen.clewSide, c.from) << c.what << ": the foresail's clew 10 s after the crossing";
            EXPECT_GE(seen.clewAcross, 0) << c.what;
            EXPECT_LT(seen.clewAcross, 8) << c.what;
        }
        // The pole gybed with the sail: side 0 is set for the wind from port.
        if (c.fore == EGybeFore::kSpinnaker) {
            EXPECT_EQ(seen.poleSide, c.from > 0 ? 0 : 1) << c.what;
        }
        if (c.turn > 0) { // the tack ends close-hauled, slower by its course
            EXPECT_GT(seen.speedAfter, 0.9f * seen.speedBefore)
                << c.what << ": speed " << seen.speedAfter << " m/s after 30 s, " << seen.speedBefore
                << " before";
        }
        RecordProperty(c.what, std::to_string(seen.boomAcross) + " s boom, " +
                                   std::to_string(seen.clewAcross) + " s clew, " +
                                   std::to_string(seen.speedBefore) + " -> " +
                                   std::to_string(seen.speedAfter) + " m/s");
    }
}

// With the spinnaker set, bearing away 60 or 90 degrees through the wind in light and fresh wind: the
// pole gybes, the spinnaker's clew comes across about two seconds before the boom, and the boom then
// swings out on the new lee side as the sheet allows; eased 3 m, the main goes out to the boom's limit
// (1.3 rad) with the spinnaker still flying to leeward. Broke: the boom was held 0.4 to 3.9 degrees
// past the centre line for good, whatever the sheet, until the spinnaker was doused. The hoist sets
// the pole to windward on either gybe: it used to start on the side for the wind from port.
TEST_F(DsgnRoadGybe, WithTheSpinnakerSetTheBoomSwingsOutOnTheNewLeeSide) {
    ROAD_RELEASE_ONLY();
    const GybeCase cases[] = {
        {"5 m/s, wind from starboard, 60 degrees away", 1, 150, 60, EGybeFore::kSpinnaker, false, 5, true},
        {"5 m/s, wind from starboard, 90 degrees away", 1, 150, 90, EGybeFore::kSpinnaker, false, 5, true},
        {"10 m/s, wind from starboard, 60 degrees away", 1, 150, 60, EGybeFore::kSpinnaker, false, 10, true},
        {"10 m/s, wind from port, 90 degrees away", -1, 150, 90, EGybeFore::kSpinnaker, false, 10, true},
    };
    for (const GybeCase& c : cases) {
        const GybeSeen seen = GybeSail(folder, c);
        ASSERT_GE(seen.crossing, 0) << c.what << ": the wind never came from the new side";
        // Side 0 is set for the wind from port: to windward as the hoist ends, before the gybe.
        EXPECT_EQ(seen.poleSideHoisted, c.from > 0 ? 1 : 0) << c.what << ": the pole as the hoist ended";
        EXPECT_EQ(seen.clewSideBefore, -c.from) << c.what << ": the spinnaker's clew to leeward before the turn";
        EXPECT_EQ(seen.poleSide, c.from > 0 ? 0 : 1) << c.what << ": the pole after the gybe";
        EXPECT_EQ(seen.boomSide, c.from) << c.what << ": the boom 10 s after the wind crossed";
        EXPECT_EQ(seen.clewSide, c.from) << c.what << ": the spinnaker's clew 10 s after the crossing";
        EXPECT_LT(seen.boomAcross, 8) << c.what;
        // Out to starboard (the new lee side when the wind came from starboard) is a negative angle.
        EXPECT_GT(-c.from * seen.boomEased, 1.2f) << c.what << ": the eased boom, radians";
        EXPECT_EQ(seen.foreHoist, 1.0f) << c.what << ": the spinnaker still set";
        EXPECT_GT(seen.speedAfter, 0.8f * seen.speedBefore)
            << c.what << ": speed " << seen.speedAfter << " m/s after the gybe, " << seen.speedBefore << " before";
        RecordProperty(c.what, std::to_string(seen.boomAcross) + " s boom, " + std::to_string(seen.clewAcross) +
                                   " s clew, eased boom " + std::to_string(seen.boomEased) + " rad");
    }
}

} // namespace
