// A design document whose simulation runs in a scene that the host deletes first: the scene ends the
// simulation before it deletes anything, the document then has none running, deletes safely, and
// builds again into another scene. A document that moved on to another scene keeps running there.
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnRoadBoat.h"
#include "SimDsgn/Floater/DsgnFloater.h"
#include "SimDsgn/Floater/FloaterFixtures.h"
#include "SimDsgn/WindTurbine/DsgnWindTurbine.h"

#include "Sim/Scene/SceneSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// What design simulations add to a scene's lists.
struct DsgnSceneFirstCounts {
    int32_t roots, physics, drives, floaters;
    bool operator==(const DsgnSceneFirstCounts&) const = default;
};

DsgnSceneFirstCounts DsgnSceneFirstCountsOf(const CSimSceneImpl& scene) {
    return {scene.GetRootFrames().count, scene.GetPhysFrameCount(), scene.GetDrvFrameCount(),
            scene.GetFloaterCount()};
}

void PrintTo(const DsgnSceneFirstCounts& c, std::ostream* os) {
    *os << "roots " << c.roots << ", physics " << c.physics << ", drives " << c.drives << ", floaters "
        << c.floaters;
}

// A started scene on the holder's manager, stepped a few frames: a running scene stops what it takes out.
std::unique_ptr<CSimSceneImpl> DsgnSceneFirstRunningScene(CSimManager* manager) {
    const SRenderSettings render = DefaultRenderSettings();
    const SWaveSettings waves = StillWater();
    const SWeatherSetting weather = {0, 0.0f};
    const SWindSetting wind = {5.0f, 0.0f, {}};
    auto scene =
        std::make_unique<CSimSceneImpl>(manager, nullptr, nullptr, nullptr, &render, &waves, &weather, &wind);
    SFrameTime frame = FrameOf(0.02f);
    scene->Start(&frame);
    return scene;
}

void DsgnSceneFirstStep(CSimSceneImpl& scene, int frames) {
    SFrameTime frame = FrameOf(0.02f);
    for (int i = 0; i < frames; ++i) {
        frame.ticks += 1;
        scene.Update(&frame);
    }
}

struct DsgnSceneFirstCase {
    const char* name;
    const char* simFile;
    std::function<std::unique_ptr<CDsgnRootFrame>(CSimManager*)> make;
    // Whether the document holds a running simulation.
    std::function<bool(CDsgnRootFrame&)> running;
};

void PrintTo(const DsgnSceneFirstCase& c, std::ostream* os) {
    *os << c.name;
}

const DsgnSceneFirstCase kDsgnSceneFirstCases[] = {
    {"Boat", "Temp.sdsg",
     [](CSimManager* manager) -> std::unique_ptr<CDsgnRootFrame> {
         auto boat = std::make_unique<CDsgnBoat>(manager, StrW());
         roadboat::Texts texts;
         roadboat::BuildUnderwaterBoat(static_cast<IDsgnBoat*>(boat.get()), std::ref(texts));
         return boat;
     },
     [](CDsgnRootFrame& d) {
         auto& boat = static_cast<CDsgnBoat&>(d);
         const bool any = boat.GetSimPhysics() || boat.RuntimeSimBoat() || boat.PhysBoat();
         EXPECT_EQ(any, boat.GetSimPhysics() && boat.RuntimeSimBoat()) << "half a simulation";
         return any;
     }},
    {"Floater", "Temp.fdsg",
     [](CSimManager* manager) -> std::unique_ptr<CDsgnRootFrame> {
         auto floater = std::make_unique<CDsgnFloater>(manager);
         FloaterBox().SetOn(*floater);
         const SFloat3 cg = {0, 0, 0}, inertia = {1024 * 2.0f / 12, 1024 * 5.0f / 12, 1024 * 5.0f / 12};
         floater->SetMassCGInertia(1024, &cg, &inertia);
         return floater;
     },
     [](CDsgnRootFrame& d) {
         auto& floater = static_cast<CDsgnFloater&>(d);
         EXPECT_EQ(floater.SimFloater() == nullptr, floater.PhysFloater() == nullptr) << "half a simulation";
         return floater.SimFloater() != nullptr;
     }},
    {"WindTurbine", "Temp.wdsg",
     [](CSimManager* manager) -> std::unique_ptr<CDsgnRootFrame> {
         auto turbine = std::make_unique<CDsgnWindTurbine>(manager);
         CDsgnNacelle* nacelle = turbine->CreateNacelle(nullptr);
         const SFloat2 rotor[2] = {{0, 0}, {20, 2}};
         nacelle->AddLookupVRotor(&rotor[0]);
         nacelle->AddLookupVRotor(&rotor[1]);
         nacelle->CreateHub(nullptr);
         return turbine;
     },
     [](CDsgnRootFrame& d) {
         auto& turbine = static_cast<CDsgnWindTurbine&>(d);
         EXPECT_EQ(turbine.SimTurbine() == nullptr, turbine.PhysTurbine() == nullptr) << "half a simulation";
         return turbine.SimTurbine() != nullptr;
     }},
};

class DsgnSceneGoesFirst : public StartedLibrary, public testing::WithParamInterface<DsgnSceneFirstCase> {
protected:
    TempFolder folder;
};

// Under the sanitizers the scene's deleting the simulation's frames and the document's deleting them
// again was a heap use-after-free.
TEST_P(DsgnSceneGoesFirst, TheSceneEndsTheSimulationBeforeItDeletesAnything) {
    const DsgnSceneFirstCase& c = GetParam();
    SceneHolder holder;
    std::unique_ptr<CDsgnRootFrame> document = c.make(holder.manager);
    const StrW path = folder.W(c.simFile);
    int32_t error = -1;
    document->ExportSim(&path, &error);
    ASSERT_EQ(error, 0);
    const SDouble2 geo = {0.9, 0.1};

    // Built into one scene, then moved to another: the first scene's end does not reach it.
    auto first = DsgnSceneFirstRunningScene(holder.manager);
    document->CreateSim(&path, first.get(), &geo, 0.5f, &error);
    ASSERT_EQ(error, 0);
    DsgnSceneFirstStep(*first, 3);
    auto second = DsgnSceneFirstRunningScene(holder.manager);
    const DsgnSceneFirstCounts empty = DsgnSceneFirstCountsOf(*second);
    document->CreateSim(&path, second.get(), &geo, 0.5f, &error);
    ASSERT_EQ(error, 0);
    const DsgnSceneFirstCounts built = DsgnSceneFirstCountsOf(*second);
    EXPECT_NE(built, empty);
    first.reset();
    EXPECT_TRUE(c.running(*document)) << "the scene it left ended it";
    DsgnSceneFirstStep(*second, 3);
    EXPECT_EQ(DsgnSceneFirstCountsOf(*second), built);

    // The scene it runs in goes first.
    second.reset();
    EXPECT_FALSE(c.running(*document));
    document->DeleteSim();

    // It builds again into another scene, which also goes first; then the document goes.
    auto third = DsgnSceneFirstRunningScene(holder.manager);
    document->CreateSim(&path, third.get(), &geo, 0.5f, &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(c.running(*document));
    EXPECT_EQ(DsgnSceneFirstCountsOf(*third), built);
    DsgnSceneFirstStep(*third, 3);
    third.reset();
    EXPECT_FALSE(c.running(*document));
    document.reset();
}

INSTANTIATE_TEST_SUITE_P(Documents, DsgnSceneGoesFirst, testing::ValuesIn(kDsgnSceneFirstCases),
                         [](const testing::TestParamInfo<DsgnSceneFirstCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
