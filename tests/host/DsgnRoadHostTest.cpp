// The engine road as a host program drives it over libKorvanel.so: a boat with its rig designed through
// the interfaces is saved, exported and built into a scene, sails for 100 frames in the wind and talks
// NMEA into the host's own sink.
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

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The host's sink: every sentence as text.
class HostRoadSink : public CNMEASink {
public:
    void Write(const uint8_t* bytes, int32_t count, int32_t, int32_t* result) override {
        text.append(reinterpret_cast<const char*>(bytes), size_t(count));
        *result = 0;
    }
    std::string text;
};

// Writes a sail cloth as a mesh file through the design mesh interfaces.
void HostRoadWriteCloth(const std::string& path, const roadboat::Cloth& cloth, int32_t* error) {
    HostWriteMesh(path, cloth.vertices, cloth.indices, error);
}

class HostDsgnRoad : public HostStartedTest {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);
        HostStartedTest::SetUp();
    }
    HostTempFolder temp;
};

// A manager without a device and a scene on open sea with 8 m/s of wind moving east; the sounds folder
// is the temporary folder, with a short silent Spray.wav for the hulls' spray. The caller deletes the
// scene, the manager and the sounds text; a part that could not be made is null.
struct HostRoadWorld {
    KvSimManager* manager;
    KvSimScene* scene;
    StrW* sounds;
};

HostRoadWorld HostRoadMakeWorld(HostTempFolder& temp) {
    HostRoadWorld world{SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr,
                        HostStr(temp.root + "/")};
    SRenderSettings render = {};
    render.sprayCapacity = 16;
    SWaveSettings waves = {};
    waves.waterTemperature = 288.15f;
    SWeatherSetting weather = {0, 0.0f};
    SWindSetting wind = {8.0f, 1.5707964f, {}};
    HostWriteSilentWav(temp.root + "/Spray.wav");
    if (world.manager)
        world.scene = SimSceneCreate(world.manager, nullptr, world.sounds, nullptr, &render, &waves, &weather, &wind);
    return world;
}

void HostRoadRun(HostTempFolder& temp) {
    const HostRoadWorld world = HostRoadMakeWorld(temp);
    KvSimManager* manager = world.manager;
    KvSimScene* sceneHandle = world.scene;
    StrW* sounds = world.sounds;
    ASSERT_NE(sceneHandle, nullptr);
    ISimScene* scene = KvInterfaceOf<ISimScene>(sceneHandle);

    StrW* noFlag = HostStr("");
    KvDsgnBoat* handle = DsgnBoatCreate(manager, noFlag);
    ASSERT_NE(handle, nullptr);
    IDsgnBoat* boat = KvInterfaceOf<IDsgnBoat>(handle);
    {
        int32_t clothError = -1;
        HostRoadWriteCloth(temp.root + "/mainsail.mvmesh", roadboat::MainsailCloth(), &clothError);
        ASSERT_EQ(clothError, 0);
        HostRoadWriteCloth(temp.root + "/jib.mvmesh", roadboat::JibCloth(), &clothError);
        ASSERT_EQ(clothError, 0);
        HostTexts texts;
        const auto text = [&texts](const char16_t* t) { return texts(t); };
        roadboat::BuildUnderwaterBoat(boat, text);
        StrW* mainCloth = HostStr(temp.root + "/mainsail.mvmesh");
        StrW* jibCloth = HostStr(temp.root + "/jib.mvmesh");
        roadboat::BuildRig(boat, text, mainCloth, jibCloth);
        StrWDelete(mainCloth);
        StrWDelete(jibCloth);
    }
    StrW* file = HostStr(temp.root + "/road.sdsg");
    int32_t error = -1;
    ASSERT_TRUE(boat->SaveAs(file, &error)) << error;
    EXPECT_EQ(boat->GetSimPhysics(), nullptr);
    const SDouble2 geo = {52.5 * 3.14159265358979 / 180, 4.25 * 3.14159265358979 / 180};
    // The scene handle is the engine's scene object, which the design operations take.
    boat->BuildSim(reinterpret_cast<CSimScene*>(sceneHandle), &geo, 0.0f, &error);
    ASSERT_EQ(error, 0);
    IPhysBoat* physics = boat->GetSimPhysics();
    ASSERT_NE(physics, nullptr);
    const float rig = roadboat::kMastMass + roadboat::kBoomMass + roadboat::kMainsailMass + roadboat::kJibMass;
    EXPECT_NEAR(physics->GetTotalMass(), roadboat::kMass + rig, 1e-2);
    // The running boat starts with its sails down: the host hoists them.
    ISimBoat* simBoat = physics->GetSimBoat();
    ASSERT_TRUE(simBoat->GetMainsail() && simBoat->GetJibSail());
    simBoat->GetMainsail()->SetHoist(1);
    simBoat->GetJibSail()->SetHoist(1);

    HostRoadSink sink;
    CNMEASink* sinkRef = &sink;
    physics->GetCompass()->nmeaSink = physics->GetEchoSounder()->nmeaSink = physics->GetGPS()->nmeaSink = &sinkRef;
    physics->GetLog()->nmeaSink = physics->GetWindSensor()->nmeaSink = &sinkRef;
    SFrameTime frame = {};
    frame.dt[0] = 0.02f;
    frame.rate = 50;
    scene->Start(&frame);
    for (int i = 0; i < 100; ++i) {
        ++frame.ticks;
        frame.time += 0.02;
        scene->Update(&frame);
    }
    for (const char* kind : {"HDG,", "DBT,", "RMC,", "VHW,", "MWV,"})
        EXPECT_NE(sink.text.find(kind), std::string::npos) << kind << " in\n" << sink.text;
    // The hoisted sails, held centred in the wind abeam, heel the boat.
    SFloat3 angles;
    physics->GetAngles(&angles);
    EXPECT_GT(std::fabs(angles.x), 0.02f) << angles.x;
    // The host's hoist stayed: the mainsail trim the physics applies has it, and the head stands high.
    EXPECT_EQ(simBoat->GetMainsailTuner()->GetHoist(), 1.0f);
    SailPlanPoints plan;
    simBoat->GetMainsail()->GetPlanPoints(&plan);
    EXPECT_GT(plan.Head.z - plan.Tack.z, 5.0f);

    // The controls: the mainsail's hoist control reefs it (inverted: a positive input lowers), and the
    // freed boom swings off the centre line as the main sheet is eased through its control.
    IController* hoist = physics->GetControl(kPhysControlMainsailHoist, 0);
    ASSERT_NE(hoist, nullptr);
    EXPECT_TRUE(hoist->IsInverted());
    hoist->SetInput(1);
    hoist->Update(0.5f, false);
    EXPECT_EQ(simBoat->GetMainsailTuner()->GetHoist(), 0.5f);
    hoist->SetInput(-1);
    hoist->Update(0.5f, false);
    physics->ReleaseBoom();
    physics->SetSheetHaulMode(kPhysControlMainSheet, 1);
    IController* sheet = physics->GetControl(kPhysControlMainSheet, 0);
    ASSERT_NE(sheet, nullptr);
    sheet->SetInput(1);
    sheet->Update(1.0f, false); // a metre of rope out
    for (int i = 0; i < 250; ++i) {
        ++frame.ticks;
        scene->Update(&frame);
    }
    EXPECT_EQ(simBoat->GetMainsailTuner()->GetHoist(), 1.0f);
    simBoat->GetMainsail()->GetPlanPoints(&plan);
    SFloat3 heading;
    physics->GetAngles(&heading);
    const float foot = std::atan2(plan.Clew.y - plan.Tack.y, plan.Clew.x - plan.Tack.x) - heading.z;
    EXPECT_GT(std::fabs(std::sin(foot)), 0.3f) << "the boom stands out";
    SDouble3 at;
    physics->GetGlobalPosition(&at);
    const double height = std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z) - 6371007.181;
    EXPECT_LT(height, 0.0) << "the bottom of the box is under water";
    EXPECT_GT(height, -0.4);
    scene->Stop();

    boat->DeleteSim();
    EXPECT_EQ(boat->GetSimPhysics(), nullptr);
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
    ObjectDelete(reinterpret_cast<KvObject*>(sceneHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(manager));
    StrWDelete(file);
    StrWDelete(noFlag);
    StrWDelete(sounds);
}

// A host's own controller on the manager's list: it reports rate x dt while active, and leaves the
// list when the host deletes it.
TEST_F(HostDsgnRoad, AHostsControllerLivesOnTheManagersList) {
    KvSimManager* manager = SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(manager, nullptr);
    IControllerManager* list = KvInterfaceOf<ISimManager>(manager)->GetControllerManager();
    ASSERT_NE(list, nullptr);
    const int32_t before = list->GetCount();
    std::vector<float> seen;
    const SControllerCallback onValue = {
        [](void* context, IController*, float v) { static_cast<std::vector<float>*>(context)->push_back(v); }, &seen};
    IController* zoom = list->CreateControllerRel(4.0f, &onValue, true);
    ASSERT_NE(zoom, nullptr);
    EXPECT_FALSE(zoom->IsAbsolute());
    EXPECT_EQ(list->GetCount(), before + 1);
    EXPECT_EQ(list->GetController(before), zoom);
    zoom->Update(0.05f, false);
    zoom->Update(0.05f, true);
    EXPECT_EQ(seen, (std::vector<float>{0.2f, 0.4f}));
    zoom->SetBinding(7);
    int32_t index = -2;
    EXPECT_TRUE(list->FindActiveByBinding(7, &index));
    EXPECT_EQ(index, before);
    StrW* name = HostStr("zoom");
    zoom->SetName(name);
    StrWDelete(name);
    EXPECT_EQ(std::u16string(zoom->GetName()->chars), u"zoom");
    ObjectDelete(reinterpret_cast<KvObject*>(zoom));
    EXPECT_EQ(list->GetCount(), before);
    EXPECT_EQ(list->GetController(before), nullptr);
    ObjectDelete(reinterpret_cast<KvObject*>(manager));
}

TEST_F(HostDsgnRoad, ADesignedBoatIsBuiltIntoASceneSailsAndSendsItsSentences) {
    try {
        HostRoadRun(temp);
    } catch (const CException& e) {
        const std::u16string text(e.GetMessage());
        ADD_FAILURE() << "library exception: " << std::string(text.begin(), text.end());
    }
}

// A rebuild that fails leaves the host no running boat to read, not even the one built before: what
// runs is never an older design than the host asked for.
TEST_F(HostDsgnRoad, ARebuildThatFailsLeavesNoRunningBoat) {
    const HostRoadWorld world = HostRoadMakeWorld(temp);
    KvSimManager* manager = world.manager;
    KvSimScene* sceneHandle = world.scene;
    StrW* sounds = world.sounds;
    ASSERT_NE(sceneHandle, nullptr);
    StrW* noFlag = HostStr("");
    KvDsgnBoat* handle = DsgnBoatCreate(manager, noFlag);
    IDsgnBoat* boat = KvInterfaceOf<IDsgnBoat>(handle);
    HostTexts texts;
    roadboat::BuildUnderwaterBoat(boat, [&texts](const char16_t* t) { return texts(t); });
    StrW* file = HostStr(temp.root + "/road.sdsg");
    int32_t error = -1;
    ASSERT_TRUE(boat->SaveAs(file, &error)) << error;
    const SDouble2 geo = {0.9163, 0.0742};
    CSimScene* scene = reinterpret_cast<CSimScene*>(sceneHandle);
    boat->BuildSim(scene, &geo, 0.0f, &error);
    ASSERT_EQ(error, 0);
    ASSERT_NE(boat->GetSimPhysics(), nullptr);

    // A folder where the physics file goes: the export cannot put it in place.
    std::filesystem::remove(temp.root + "/Temp.mvshpphys");
    std::filesystem::create_directory(temp.root + "/Temp.mvshpphys");
    boat->BuildSim(scene, &geo, 0.0f, &error);
    EXPECT_NE(error, 0);
    EXPECT_EQ(boat->GetSimPhysics(), nullptr);
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
    ObjectDelete(reinterpret_cast<KvObject*>(sceneHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(manager));
    StrWDelete(file);
    StrWDelete(noFlag);
    StrWDelete(sounds);
}

} // namespace
