// What a host reads back on a running boat over libKorvanel.so: the boom's swing, each moving foil's
// position, the mast's bend under the backstay and the sails' areas, as the simulated parts hold them.
#include "HostBoatFiles.h"

#include "../SimDsgn/Boat/DsgnRoadBoat.h"

#include "korvanel/Controllers.hpp"
#include "korvanel/DsgnBoat.hpp"
#include "korvanel/Exception.hpp"
#include "korvanel/Physics.hpp"
#include "korvanel/Sim.hpp"
#include "korvanel/SimDsgnMesh.hpp"
#include "korvanel/SimObj.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

void HostPartsWriteCloth(const std::string& path, const roadboat::Cloth& cloth, int32_t* error) {
    HostWriteMesh(path, cloth.vertices, cloth.indices, error);
}

// The mast's mesh: a square tube as tall as the mast, which gives the bend curve its height.
void HostPartsWriteMast(const std::string& path, int32_t* error) {
    const roadboat::Mesh box =
        roadboat::GridBox({-0.04f, -0.04f, 0}, {0.04f, 0.04f, roadboat::kMastLength}, {1, 1, 7});
    std::vector<SMeshVertex> vertices;
    for (const SFloat3& p : box.vertices) {
        SMeshVertex v{};
        v.position = p;
        v.normal = {p.x > 0 ? 1.0f : -1.0f, 0, 0};
        vertices.push_back(v);
    }
    HostWriteMesh(path, vertices, box.indices, error);
}

// The mast's bend per unit of backstay and the head camber it takes away per unit of bend.
constexpr float kPartsBackstayBend = 0.04f, kPartsBendCamber = 5.0f;

// The road boat with its rig, and besides: a mast mesh with a bend shape proportional to the height,
// the design's mainsail trim coupling the backstay to the mast and the bend to the mainsail's head, a
// single backstay from the stern to the masthead, and one foil of each moving kind on the hull, each
// with room to move.
void HostPartsDesign(IDsgnBoat* boat, HostTexts& text, const std::string& folder) {
    const auto name = [&text](const char16_t* t) { return text(t); };
    roadboat::BuildUnderwaterBoat(boat, name);
    int32_t error = -1;
    HostPartsWriteCloth(folder + "/mainsail.mvmesh", roadboat::MainsailCloth(), &error);
    ASSERT_EQ(error, 0);
    HostPartsWriteCloth(folder + "/jib.mvmesh", roadboat::JibCloth(), &error);
    ASSERT_EQ(error, 0);
    roadboat::BuildRig(boat, name, text(folder + "/mainsail.mvmesh"), text(folder + "/jib.mvmesh"));
    HostPartsWriteMast(folder + "/mast.mvmesh", &error);
    ASSERT_EQ(error, 0);
    IDsgnMast* mast = boat->GetMast();
    mast->GetMastVisual()->SetFileNames(text(folder + "/mast.mvmesh"), text(u"mast.blend"), &error);
    ASSERT_EQ(error, 0);
    const SFloat3 straightLean = {0, 0, 1}; // the axis moves aft by Bending x z
    mast->SetBendParams0(&straightLean);
    ISimMainsailTuner* trim = boat->GetMainsailTuner();
    ASSERT_NE(trim, nullptr);
    trim->SetF_Backstay_MastBending(kPartsBackstayBend);
    trim->SetF_MastBending_CurvatureTop(kPartsBendCamber);

    uint32_t n = 100;
    KvGUID g = roadboat::RoadGuid(++n);
    IDsgnRope* backstay = boat->CreateBackstay(&g);
    ASSERT_NE(backstay, nullptr);
    const SFloat3 stern = {-roadboat::kLength / 2, 0, roadboat::kDepth};
    const SFloat3 masthead = {roadboat::kMastFoot.x, 0, roadboat::kMastFoot.z + roadboat::kMastLength};
    backstay->AddPoint(boat, &stern, 8);
    backstay->AddPointFixed(boat, &masthead, 8, std::hypot(masthead.x - stern.x, masthead.z - stern.z));
    backstay->SetRadius(0.004f);

    IDsgnHull* hull = boat->GetHull(0);
    const roadboat::Mesh board = roadboat::GridBox({-0.15f, -0.02f, -0.6f}, {0.15f, 0.02f, 0}, {2, 1, 3});
    const auto shape = [&](IDsgnHydroFoil* foil, float x) {
        ASSERT_NE(foil, nullptr);
        foil->SetHydroMesh(text(u"board.hydro"), board.vertices.data(), int32_t(board.vertices.size()),
                           board.indices.data(), int32_t(board.indices.size()));
        const SFloat3 at = {x, 0, 0};
        foil->SetPos0(&at);
    };
    g = roadboat::RoadGuid(++n);
    IDsgnDaggerboard* dagger = hull->CreateDaggerboard(&g);
    shape(dagger, 1.5f);
    const SFloat3 down = {0, 0, -0.5f};
    dagger->SetPosDelta(&down);
    g = roadboat::RoadGuid(++n);
    IDsgnLeeboard* lee = hull->CreateLeeboard(&g);
    shape(lee, 1.0f);
    lee->SetRyMin(-0.5f);
    lee->SetRyMax(0.5f);
    g = roadboat::RoadGuid(++n);
    IDsgnSwingKeel* swing = hull->CreateSwingKeel(&g);
    shape(swing, -1.0f);
    swing->SetRyMin(-1.0f);
    swing->SetRyMax(0.2f);
    g = roadboat::RoadGuid(++n);
    IDsgnCantingKeel* cant = hull->CreateCantingKeel(&g);
    shape(cant, -1.5f);
    cant->SetRxMin(-0.6f);
    cant->SetRxMax(0.6f);
    // The road boat's rudder blade kicks up by as much as a radian.
    IDsgnRudder* rudder = hull->GetRudder(0);
    ASSERT_NE(rudder, nullptr);
    rudder->GetRudderFoil()->SetRyMax(1.0f);
}

class HostBoatParts : public HostStartedTest {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);
        HostStartedTest::SetUp();
        manager = SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(manager, nullptr);
        sounds = HostStr(temp.root + "/");
        HostWriteSilentWav(temp.root + "/Spray.wav");
        SRenderSettings render = {};
        render.sprayCapacity = 16;
        SWaveSettings waves = {};
        waves.waterTemperature = 288.15f;
        SWeatherSetting weather = {0, 0.0f};
        SWindSetting wind = {6.0f, 1.5707964f, {}}; // moving east: abeam from port at heading 0
        sceneHandle = SimSceneCreate(manager, nullptr, sounds, nullptr, &render, &waves, &weather, &wind);
        ASSERT_NE(sceneHandle, nullptr);
        scene = KvInterfaceOf<ISimScene>(sceneHandle);
        StrW* noFlag = HostStr("");
        boatHandle = DsgnBoatCreate(manager, noFlag);
        StrWDelete(noFlag);
        boat = KvInterfaceOf<IDsgnBoat>(boatHandle);
        HostPartsDesign(boat, text, temp.root);
        int32_t error = -1;
        ASSERT_TRUE(boat->SaveAs(text(temp.root + "/parts.sdsg"), &error)) << error;
        const SDouble2 geo = {0.9163, 0.0742};
        boat->BuildSim(reinterpret_cast<CSimScene*>(sceneHandle), &geo, 0.0f, &error);
        ASSERT_EQ(error, 0);
        physics = boat->GetSimPhysics();
        ASSERT_NE(physics, nullptr);
        simBoat = physics->GetSimBoat();
        frame.dt[0] = 0.02f;
        frame.rate = 50;
        scene->Start(&frame);
    }
    void TearDown() override {
        if (scene)
            scene->Stop();
        if (boat)
            boat->DeleteSim();
        ObjectDelete(reinterpret_cast<KvObject*>(boatHandle));
        ObjectDelete(reinterpret_cast<KvObject*>(sceneHandle));
        ObjectDelete(reinterpret_cast<KvObject*>(manager));
        StrWDelete(sounds);
        HostStartedTest::TearDown();
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            frame.ticks += 20000000;
            scene->Update(&frame);
        }
    }

    HostTempFolder temp;
    HostTexts text;
    KvSimManager* manager = nullptr;
    KvSimScene* sceneHandle = nullptr;
    ISimScene* scene = nullptr;
    StrW* sounds = nullptr;
    KvDsgnBoat* boatHandle = nullptr;
    IDsgnBoat* boat = nullptr;
    IPhysBoat* physics = nullptr;
    ISimBoat* simBoat = nullptr;
    SFrameTime frame = {};
};

} // namespace

// A sail's area is that of its cloth as it stands: none while down, the cloth's when hoisted (the
// mainsail's trapezoid 5.8 x (2.5 + 1.25) / 2, the jib's 5.5 x (2 + 1) / 2), less when reefed.
TEST_F(HostBoatParts, ASailsAreaIsItsClothAsItStands) {
    ISimSail* main = simBoat->GetMainsail();
    ISimSail* jib = simBoat->GetJibSail();
    ASSERT_TRUE(main && jib);
    Run(2);
    EXPECT_EQ(main->GetArea(), 0.0f);
    EXPECT_EQ(jib->GetArea(), 0.0f);
    main->SetHoist(1);
    jib->SetHoist(1);
    Run(10);
    const float mainArea = roadboat::kMainLuff * 0.75f * roadboat::kMainChord;
    const float jibArea = roadboat::kJibLuff * 0.75f * roadboat::kJibChord;
    EXPECT_NEAR(main->GetArea(), mainArea, 0.01f * mainArea);
    EXPECT_NEAR(jib->GetArea(), jibArea, 0.01f * jibArea);
    main->SetHoist(0.5f);
    Run(2);
    EXPECT_LT(main->GetArea(), 0.7f * mainArea);
    EXPECT_GT(main->GetArea(), 0.3f * mainArea);
}

// The boom's swing is the bracket's: freed and eased in the wind from port it swings to starboard, a
// negative angle, and the mainsail's foot (tack to clew, boat axes) lies along it.
TEST_F(HostBoatParts, TheBoomsAngleIsTheBracketsSwing) {
    EXPECT_EQ(simBoat->GetBoomAngle(), 0.0f) << "held amidships";
    simBoat->GetMainsail()->SetHoist(1);
    physics->ReleaseBoom();
    physics->SetSheetHaulMode(kPhysControlMainSheet, 1);
    IController* sheet = physics->GetControl(kPhysControlMainSheet, 0);
    ASSERT_NE(sheet, nullptr);
    sheet->SetInput(1);
    sheet->Update(1.0f, false);
    Run(150);
    const float boom = simBoat->GetBoomAngle();
    EXPECT_LT(boom, -0.2f);
    SailPlanPoints plan;
    simBoat->GetMainsail()->GetPlanPoints(&plan);
    SFloat3 angles;
    physics->GetAngles(&angles);
    // The foot runs aft from the tack: its direction is the boom's swing turned by half a turn.
    const float foot = std::atan2(plan.Clew.y - plan.Tack.y, plan.Clew.x - plan.Tack.x) - angles.z;
    EXPECT_NEAR(std::remainder(foot + 3.14159265f - boom, 2 * 3.14159265f), 0.0f, 0.1f)
        << foot << " " << boom;
}

// Each moving foil's control moves its part by rate x dt within its limits, and the position reads
// back as the part holds it; a foil the boat lacks, or another kind, answers NaN.
TEST_F(HostBoatParts, EachMovingFoilsPositionFollowsItsControl) {
    const struct {
        EPhysBoatControl kind;
        float input, dt, lo, hi;
    } cases[] = {
        {kPhysControlDaggerboard, 1.0f, 0.4f, 0.0f, 1.0f},
        {kPhysControlDaggerboard, 1.0f, 2.0f, 0.0f, 1.0f},
        {kPhysControlLeeboard, 1.0f, 0.3f, 0.0f, 1.0f},
        {kPhysControlLeeboardSwing, 1.0f, 0.2f, -0.5f, 0.5f},
        {kPhysControlLeeboardSwing, -1.0f, 2.0f, -0.5f, 0.5f},
        {kPhysControlSwingKeel, -1.0f, 0.5f, -1.0f, 0.2f},
        {kPhysControlCantingKeel, 1.0f, 0.25f, -0.6f, 0.6f},
        {kPhysControlCantingKeel, -1.0f, 3.0f, -0.6f, 0.6f},
        {kPhysControlRudderBlade, 1.0f, 0.5f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        IController* control = physics->GetControl(c.kind, 0);
        ASSERT_NE(control, nullptr) << c.kind;
        const float before = physics->GetFoilPosition(c.kind, 0);
        ASSERT_TRUE(std::isfinite(before)) << c.kind;
        control->SetInput(c.input);
        const float expected = std::clamp(before + control->GetRate() * c.dt, c.lo, c.hi);
        EXPECT_NE(expected, before) << "kind " << c.kind << ": every case moves its foil";
        control->Update(c.dt, false);
        EXPECT_NEAR(physics->GetFoilPosition(c.kind, 0), expected, 1e-5f)
            << "kind " << c.kind << " input " << c.input << " dt " << c.dt << " from " << before;
    }
    Run(5);
    EXPECT_NEAR(physics->GetFoilPosition(kPhysControlDaggerboard, 0), 1.0f, 1e-6f) << "held by the part";
    EXPECT_TRUE(std::isnan(physics->GetFoilPosition(kPhysControlDaggerboard, 1)));
    EXPECT_TRUE(std::isnan(physics->GetFoilPosition(kPhysControlRudderBlade, -1)));
    EXPECT_TRUE(std::isnan(physics->GetFoilPosition(kPhysControlBoom, 0)));
    EXPECT_TRUE(std::isnan(physics->GetFoilPosition(1000, 0)));
}

// The backstay bends the mast by its tension times the design's coupling factor, which the running
// trim takes from the design; the bent mast carries the mainsail's head aft by about Bending x its
// height. With the factor 0 the backstay moves nothing.
TEST_F(HostBoatParts, TheBackstayBendsTheMastAndMovesTheMainsailsHead) {
    ISimMainsailTuner* trim = simBoat->GetMainsailTuner();
    ASSERT_NE(trim, nullptr);
    EXPECT_EQ(trim->GetF_Backstay_MastBending(), kPartsBackstayBend);
    EXPECT_EQ(trim->GetF_MastBending_CurvatureTop(), kPartsBendCamber);
    simBoat->GetMainsail()->SetHoist(1);
    Run(20);
    EXPECT_EQ(simBoat->GetMastBending(), 0.0f);
    SailPlanPoints slack;
    simBoat->GetMainsail()->GetPlanPoints(&slack);

    physics->SetBackstay(1);
    Run(5);
    EXPECT_EQ(physics->GetBackstay(), 1.0f);
    EXPECT_NEAR(simBoat->GetMastBending(), kPartsBackstayBend, 1e-6f);
    SailPlanPoints tight;
    simBoat->GetMainsail()->GetPlanPoints(&tight);
    const float height = tight.Head.z - (roadboat::kMastFoot.z - roadboat::kDepth);
    const float aft = slack.Head.x - tight.Head.x; // heading 0: x is the boat's x
    EXPECT_GT(aft, 0.7f * kPartsBackstayBend * height) << aft;
    EXPECT_LT(aft, 1.3f * kPartsBackstayBend * height) << aft;

    // Half the tension, half the bend; the control eases it (inverted: a positive input loosens).
    IController* control = physics->GetControl(kPhysControlBackstay, 0);
    ASSERT_NE(control, nullptr);
    control->SetInput(0.5f);
    control->Update(1.0f, false);
    EXPECT_NEAR(physics->GetBackstay(), 0.5f, 1e-6f);
    Run(1);
    EXPECT_NEAR(simBoat->GetMastBending(), 0.5f * kPartsBackstayBend, 1e-6f);

    trim->SetF_Backstay_MastBending(0);
    physics->SetBackstay(1);
    Run(1);
    EXPECT_EQ(simBoat->GetMastBending(), 0.0f);
}
