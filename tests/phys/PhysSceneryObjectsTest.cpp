// The scenery's floating and wind-turbine objects load through the loaders the library start sets,
// join the scene with their physics, and leave it when the scenery goes.
#include "phys/Floaters/PhysFloaterFile.h"
#include "phys/WindTurbines/PhysWindTurbineFile.h"

#include "SimObj/Floaters/FloaterDesign.h"
#include "SimObj/WindTurbines/TurbineDesign.h"

#include "SimDsgn/Scenery/DsgnScenery.h"

#include "Sim/Scene/SceneSupport.h"
#include "Sim/Scenery/SimScenery.h"
#include "Sim/Scenery/SimSceneryObject.h"
#include "support/KDQTextForm.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The least a floater needs here: mass, inertia, and vertical stiffness and damping. Everything
// else is zeroed first, so no field reaches the file uninitialised.
class BuoyPhysics : public IFloaterPhysDesignSource {
public:
    void GetPhysValues(SFloaterPhysValues* v) override {
        *v = {};
        v->Mass = 300;
        v->Inertia = {50, 50, 50};
        v->HydroKz = 20000;
        v->HydroDz = 5000;
    }
    SFloat3 GetR0() override { return {0, 0, 0}; }
    SFloat3 GetPos0() override { return {0, 0, 0.2f}; }
};

// Answers every table request with the same two pairs, since these tests look at loading and scene
// membership and not at table contents. The pointer leads into the object itself, which must
// outlive the save.
class MillPhysics : public IWindTurbinePhysDesignSource {
public:
    bool HasNacelle() override { return true; }
    bool HasHub() override { return true; }
    void GetLookup(EPhysTurbineTable, int32_t* count, const SFloat2** pairs) override {
        *count = 2;
        *pairs = table;
    }
    int32_t GetDirection() override { return 1; }
    SFloat2 table[2] = {{3, 0.5f}, {20, 2}};
};

// Writes a buoy and a mill, each as a frame file and a physics file, then builds a scene around an
// empty scenery. The tests add the objects themselves.
class PhysSceneryObjectsTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        int32_t error = -1;
        {
            FloaterDesign buoy;
            buoy.frame.collision.Clear();
            SimFloaterSave(folder.W("buoy.mvflt"), &buoy, &error);
            ASSERT_EQ(error, 0);
            BuoyPhysics buoyPhysics;
            // The scenery objects are given only the frame file's path, so the physics file must
            // carry the same name with "phys" added to the extension.
            PhysFloaterSave(folder.W("buoy.mvfltphys"), &buoyPhysics, &error);
            ASSERT_EQ(error, 0);
            TurbineDesign mill;
            // Emptied along with the tip sounds, so the saved mill has a nacelle and a hub but no
            // blades.
            mill.nacelle->hub->blades.clear();
            mill.nacelle->hub->tipSounds.clear();
            SimWindTurbineSave(folder.W("mill.mvwnd"), &mill, &error);
            ASSERT_EQ(error, 0);
            MillPhysics millPhysics;
            PhysWindTurbineSave(folder.W("mill.mvwndphys"), &millPhysics, &error);
            ASSERT_EQ(error, 0);
        }
        // Makes the next DirectSoundCreate8 call fail as if there were no sound driver, so the
        // manager is built without depending on the machine's audio. The fault is cleared straight
        // afterwards so that it can't reach later calls.
        d3d9::FaultSet("DirectSoundCreate8", dsound::DSERR_NODRIVER, 1);
        manager = new CSimManagerImpl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        d3d9::FaultClear();
        SRenderSettings render = DefaultRenderSettings();
        SWaveSettings waves = StillWater();
        SWeatherSetting weather = {0, 0};
        SWindSetting wind = {6, 0, {}};
        scenery = new CSimScenery(manager);
        scene = new CSimSceneImpl(manager, scenery, nullptr, nullptr, &render, &waves, &weather, &wind);
    }
    void TearDown() override {
        // The scene was built on the manager, so it goes first.
        delete scene;
        delete manager;
        StartedLibrary::TearDown();
    }
    TempFolder folder;
    // Null until SetUp reaches them. A failed ASSERT in SetUp skips the test body but still runs
    // TearDown, where deleting a null pointer does nothing.
    CSimManagerImpl* manager = nullptr;
    CSimScenery* scenery = nullptr;
    CSimSceneImpl* scene = nullptr;
};

TEST_F(PhysSceneryObjectsTest, FloatingAndWindTurbineObjectsLoadIntoTheSceneAndLeaveWithTheScenery) {
    auto* buoy = new CSimSceneryObjectFloating(scenery, folder.W("buoy.mvflt"), GUID{}, 0, 2.0f, {0, 0});
    // The first two numbers are angles in radians; 0.001 puts the mill roughly 6.4 km from the
    // buoy.
    auto* mill = new CSimSceneryObjectWindTurbine(scenery, folder.W("mill.mvwnd"), GUID{}, {0.001, 0, 0});
    scenery->objects.Append(buoy);
    scenery->objects.Append(mill);
    int32_t error = -1;
    buoy->Load(&error);
    ASSERT_EQ(error, 0);
    mill->Load(&error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(scene->GetFloaterCount(), 1);
    // Only the mill counts as a driven frame, while both objects stand among the root frames,
    // hence 1 here and 2 below.
    EXPECT_EQ(scene->GetDrvFrameCount(), 1);
    EXPECT_EQ(scene->GetRootFrames().count, 2);
    EXPECT_NE(buoy->floater, nullptr);

    SFrameTime frame = FrameOf(0.05f);
    scene->Start(&frame);
    for (int i = 0; i < 20; ++i) {
        frame.ticks += 1;
        scene->Update(&frame);
    }
    // Detaches the scenery from a scene that has already run. The objects themselves stay alive,
    // so the checks below can read that they have let go of their physics and frame.
    scenery->SetScene(nullptr);
    EXPECT_EQ(scene->GetFloaterCount(), 0);
    EXPECT_EQ(scene->GetDrvFrameCount(), 0);
    EXPECT_EQ(scene->GetRootFrames().count, 0);
    EXPECT_EQ(buoy->physics, nullptr);
    EXPECT_EQ(mill->loadedFrame, nullptr);
}

TEST_F(PhysSceneryObjectsTest, TheTextFormIsRefusedOnTheSceneryPath) {
    KDQWriteTextForm(folder, "text.mvflt", KDQTextFormLines(folder, "buoy.mvflt"));
    // The physics file is copied unchanged in its binary form, so the refusal can only come from
    // the frame file's text form.
    std::filesystem::copy_file(folder.Path("buoy.mvfltphys"), folder.Path("text.mvfltphys"));
    auto* buoy = new CSimSceneryObjectFloating(scenery, folder.W("text.mvflt"), GUID{}, 0, 2.0f, {0, 0});
    scenery->objects.Append(buoy);
    int32_t error = -1;
    buoy->Load(&error);
    EXPECT_EQ(error, 0x1001F);
    // A refused load must leave nothing half joined: neither a floater nor a root frame.
    EXPECT_EQ(scene->GetFloaterCount(), 0);
    EXPECT_EQ(scene->GetRootFrames().count, 0);
}

// A scenery design in the same scene: its floater moved stands on the water at the new place, and its
// turbine stays among the root frames once whichever way its physics is switched, and leaves with the
// design.
TEST_F(PhysSceneryObjectsTest, ADesignsFloaterMovesOntoTheWaterAndItsTurbineStaysInTheSceneOnce) {
    // A blank 320 by 32 sheet at four bytes a pixel, so one row is 1280 bytes, the stride passed
    // below. stbi_write_png returns 0 on failure.
    std::vector<uint8_t> sheet(320 * 32 * 4, 255);
    ASSERT_NE(stbi_write_png(folder.Path("icons.png").c_str(), 320, 32, 4, sheet.data(), 320 * 4), 0);
    // A local object, so it is destroyed before TearDown deletes the scene and manager it uses.
    CDsgnScenery design(manager, StrW(), folder.W("icons.png"), StrW());
    design.SetScene(scene);
    const StrW buoyFile = folder.W("buoy.mvflt"), millFile = folder.W("mill.mvwnd");
    const SDouble2 buoyAt = {0, 0};
    const SDouble3 millAt = {0.001, 0, 0};
    int32_t error = -1;
    auto* buoy = dynamic_cast<IDsgnSceneryObjectFloating*>(
        design.AddObjectFloating(&buoyAt, &buoyFile, nullptr, 0, &error));
    ASSERT_EQ(error, 0);
    auto* mill = dynamic_cast<IDsgnSceneryObjectWindTurbine*>(
        design.AddObjectWindTurbine(&millAt, &millFile, nullptr, &error));
    ASSERT_EQ(error, 0);
    ASSERT_NE(buoy->GetSimFrame(), nullptr);
    CSimFrame* turbine = static_cast<CSimFrame*>(mill->GetSimFrame());
    ASSERT_NE(turbine, nullptr);

    // About 640 m and 1270 m from the starting point, so a floater that had stayed put would miss
    // the 1 cm tolerance by far.
    const SDouble2 moved = {0.0001, 0.0002};
    buoy->SetOrigin(moved);
    SDouble3 expected;
    // Passes the address of the first coordinate; the function reads the pair from there.
    SimGeoToGlobal2(&expected, &moved.x);
    const SDouble3 p = *buoy->GetSimFrame()->GetGlobalPosition();
    const double length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    // Dividing each position by its own length leaves only its direction, so the horizontal check
    // is not disturbed by the floater's height above the sea, which is checked separately.
    const double expectedLength = std::sqrt(expected.x * expected.x + expected.y * expected.y + expected.z * expected.z);
    // Straight above the new place (within 1 cm), within a few metres of the still sea.
    EXPECT_NEAR(p.x / length * kSceneryEarthRadius, expected.x / expectedLength * kSceneryEarthRadius, 0.01);
    EXPECT_NEAR(p.y / length * kSceneryEarthRadius, expected.y / expectedLength * kSceneryEarthRadius, 0.01);
    EXPECT_NEAR(p.z / length * kSceneryEarthRadius, expected.z / expectedLength * kSceneryEarthRadius, 0.01);
    EXPECT_NEAR(length, kSceneryEarthRadius, 5);

    // Counts how often the frame occurs, not just whether it does, so a turbine added twice is
    // caught.
    auto rootsHolding = [&](CSimFrame* frame) {
        const CPtrList<CSimFrame>& roots = scene->GetRootFrames();
        return std::count(roots.items, roots.items + roots.count, frame);
    };
    EXPECT_EQ(rootsHolding(turbine), 1);
    EXPECT_EQ(scene->GetDrvFrameCount(), 1);
    // Called twice on purpose: the second call must change nothing. Without physics the turbine is
    // no longer a driven frame but remains a root frame.
    mill->DisablePhysics();
    mill->DisablePhysics();
    EXPECT_EQ(rootsHolding(turbine), 1);
    EXPECT_EQ(scene->GetDrvFrameCount(), 0);
    // Also repeated, since a second enable must not add the turbine again to either list.
    mill->EnablePhysics();
    mill->EnablePhysics();
    EXPECT_EQ(rootsHolding(turbine), 1);
    EXPECT_EQ(scene->GetDrvFrameCount(), 1);
    // Leaves the physics off for the detach below, so the design must also remove a turbine that
    // is in the scene as a plain root frame.
    mill->DisablePhysics();
    design.SetScene(nullptr);
    EXPECT_EQ(scene->GetRootFrames().count, 0);
    EXPECT_EQ(scene->GetFloaterCount(), 0);
    EXPECT_EQ(scene->GetDrvFrameCount(), 0);
}

} // namespace
