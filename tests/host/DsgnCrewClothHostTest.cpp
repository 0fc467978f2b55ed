// A host gives a boat its crew and its sails' cloths through the installed headers: it writes a
// figure with the library's own writers (its head drawn, which a manager without a device leaves out),
// builds a boat with a crew group of two and moves them across; one cloth file serves every sail, and a
// mirrored one is refused with a text that names it.
#include "HostBoatFiles.h"

#include "../SimDsgn/Boat/DsgnRoadBoat.h"

#include "korvanel/DsgnBoat.hpp"
#include "korvanel/ModelIO.h"
#include "korvanel/Physics.hpp"
#include "korvanel/Sim.hpp"
#include "korvanel/SimDsgnMesh.hpp"
#include "korvanel/SimObj.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string HostCrewAscii(const StrW* text) { return std::string(text->chars, text->chars + text->length); }

// A figure: the hips, a spine whose foot leans from 0.5 m to port at phase 0 to 0.5 m to starboard at
// phase 1, carrying the chest, neck and head with it, and a head drawn as one triangle. Answers the
// writer's code.
int32_t HostCrewWriteFigure(const std::string& path, bool asText) {
    struct Bone {
        const char* name;
        int parent;
        SDouble3 position;
        bool leans;
    };
    const Bone bones[] = {{"Hips", -1, {0, 0, 0.5}, false},
                          {"BottomSpine", 0, {0, 0, 0.15}, true},
                          {"TopSpine", 1, {0, 0, 0.3}, false},
                          {"Neck", 2, {0, 0, 0.2}, false},
                          {"Head", 3, {0, 0, 0.15}, false}};
    std::vector<ISimFrame*> frames;
    for (const Bone& b : bones) {
        ISimFrame* frame = KvInterfaceOf<ISimFrame>(SimFrameCreate(nullptr, nullptr, 0));
        StrW* name = HostStr(b.name);
        frame->SetName(name);
        StrWDelete(name);
        frame->SetPosition(&b.position);
        if (b.leans) {
            frame->CreateAnimation();
            auto* animation = KvInterfaceOf<ISimAnimation>(frame->GetAnimation());
            const SDouble3 port = {b.position.x, -0.5, b.position.z}, starboard = {b.position.x, 0.5, b.position.z};
            if (!animation->AddPosKey(0, &port) || !animation->AddPosKey(1, &starboard) ||
                animation->AddPosKey(0.5, &port))
                return -1; // the third is out of order and must be refused
        }
        if (b.parent >= 0)
            frames[size_t(b.parent)]->AddChild(frame);
        frames.push_back(frame);
    }
    auto* head = KvInterfaceOf<ISimDsgnMeshVisual>(SimDsgnMeshVisualCreate(nullptr));
    head->AddMaterial();
    SMeshVertex corners[3] = {};
    corners[1].position.x = 0.2f;
    corners[2].position.z = 0.2f;
    const SDsgnMeshFace face = {{0, 1, 2}, 0};
    head->AddLOD()->SetGeometry(corners, 3, &face, 1);
    frames.back()->AddVisual(head);
    StrW* file = HostStr(path);
    int32_t error = -1;
    SimFrameSaveMVOBJ(reinterpret_cast<KvSimFrame*>(frames[0]), file, asText, &error);
    StrWDelete(file);
    ObjectDelete(reinterpret_cast<KvObject*>(frames[0]));
    return error;
}

// A cloth grid as the road's, facing +y by its vertex normals and wound the other way round; mirrored,
// it lies on -y and its normals point to -y.
int32_t HostCrewWriteCloth(const std::string& path, bool mirrored) {
    roadboat::Cloth cloth = roadboat::JibCloth();
    for (SMeshVertex& v : cloth.vertices)
        if (mirrored)
            v.position.y = -v.position.y, v.normal.y = -v.normal.y;
    int32_t error = -1;
    HostWriteMesh(path, cloth.vertices, cloth.indices, &error, true);
    return error;
}

class HostDsgnCrewCloth : public HostStartedTest {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);
        HostStartedTest::SetUp();
        HostWriteSilentWav(temp.root + "/Spray.wav");
        manager = SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        sounds = HostStr(temp.root + "/");
        SRenderSettings render = {};
        render.sprayCapacity = 16;
        SWaveSettings waves = {};
        waves.waterTemperature = 288.15f;
        SWeatherSetting weather = {0, 0.0f};
        SWindSetting wind = {windSpeed, 1.5707964f, {}};
        scene = SimSceneCreate(manager, nullptr, sounds, nullptr, &render, &waves, &weather, &wind);
        StrW* noFlag = HostStr("");
        handle = DsgnBoatCreate(manager, noFlag);
        StrWDelete(noFlag);
        boat = KvInterfaceOf<IDsgnBoat>(handle);
        roadboat::BuildUnderwaterBoat(boat, [this](const char16_t* t) { return texts(t); });
    }
    // Two members of the figure at sailor.mvobj in the group, then the boat saved and built at 52.5 N
    // heading north, the scene started.
    void AddCrewAndBuild(IDsgnCrewMemberGroup* group, int32_t animationType = 0) {
        int32_t error = -1;
        StrW* figure = HostStr(temp.root + "/sailor.mvobj");
        const SFloat3 places[2] = {{-1.5f, 0, 0.4f}, {0.5f, 0, 0.4f}};
        for (const SFloat3& place : places) {
            IDsgnCrewMember* member = group->AddCrewMember(figure, nullptr, &error);
            ASSERT_EQ(error, 0);
            member->SetPos0(&place);
            member->SetExtAnimation(animationType, member->GetTrapezeStartPosYMin(),
                                    member->GetTrapezeStartPosYMax(), 0, 1);
            // The spine carries its share of the mass the metre its keys move it.
            const float travel = member->GetXSimMax() - member->GetXSimMin();
            EXPECT_GT(travel, 0.5f);
            EXPECT_LE(travel, 1.001f);
        }
        StrWDelete(figure);
        StrW* file = HostStr(temp.root + "/crew.sdsg");
        ASSERT_TRUE(boat->SaveAs(file, &error)) << error;
        StrWDelete(file);
        const SDouble2 geo = {0.9163, 0.0742};
        boat->BuildSim(reinterpret_cast<CSimScene*>(scene), &geo, 0.0f, &error);
        ASSERT_EQ(error, 0) << HostCrewAscii(boat->GetErrorText());
        ASSERT_NE(boat->GetSimPhysics(), nullptr);
        frame.dt[0] = 0.04f;
        frame.rate = 25;
        KvInterfaceOf<ISimScene>(scene)->Start(&frame);
    }
    // Seconds of simulation, the crew's side control moved by `change` a frame for the first `moving`;
    // answers the roll then.
    float Run(float seconds, float moving, float change) {
        IPhysBoat* physics = boat->GetSimPhysics();
        for (int i = 0; i < int(seconds / 0.04f); ++i) {
            if (i < int(moving / 0.04f))
                physics->MoveCrewGroup(0, change, 0);
            ++frame.ticks;
            frame.time += 0.04;
            KvInterfaceOf<ISimScene>(scene)->Update(&frame);
        }
        SFloat3 angles;
        physics->GetAngles(&angles);
        return angles.x;
    }
    void TearDown() override {
        if (boat && boat->GetSimPhysics()) {
            KvInterfaceOf<ISimScene>(scene)->Stop();
            boat->DeleteSim();
        }
        ObjectDelete(reinterpret_cast<KvObject*>(handle));
        ObjectDelete(reinterpret_cast<KvObject*>(scene));
        ObjectDelete(reinterpret_cast<KvObject*>(manager));
        StrWDelete(sounds);
    }
    // m/s, moving east: from port for a boat heading north.
    float windSpeed = 1.0f;
    HostTempFolder temp;
    HostTexts texts;
    KvSimManager* manager = nullptr;
    KvSimScene* scene = nullptr;
    StrW* sounds = nullptr;
    KvDsgnBoat* handle = nullptr;
    IDsgnBoat* boat = nullptr;
    SFrameTime frame = {};
};

TEST_F(HostDsgnCrewCloth, AHostWritesAFigureAndMovesItsCrewAcrossTheBoat) {
    ASSERT_EQ(HostCrewWriteFigure(temp.root + "/sailor.mvobj", false), 0);
    // As text the figure is refused, as the header says.
    ASSERT_EQ(HostCrewWriteFigure(temp.root + "/sailor-text.mvobj", true), 0);
    IDsgnCrewMemberGroup* group = boat->GetCrew()->AddGroup();
    int32_t error = -1;
    StrW* textFigure = HostStr(temp.root + "/sailor-text.mvobj");
    group->AddCrewMember(textFigure, nullptr, &error);
    EXPECT_EQ(error, 0x1001F);
    StrWDelete(textFigure);
    group->DeleteCrewMember(0);
    AddCrewAndBuild(group);
    ASSERT_FALSE(HasFatalFailure());
    IPhysBoat* physics = boat->GetSimPhysics();
    ASSERT_EQ(physics->GetCrewGroupCount(), 1);
    const auto run = [this](float seconds, float moving, float change) { return Run(seconds, moving, change); };
    const float upright = run(1.0f, 0, 0);
    EXPECT_NEAR(physics->GetCrewGroupPosition(0), 0.0f, 0.05f) << "the crew starts amidships";
    // A positive change takes the crew to starboard: the boat heels to starboard, a negative roll.
    const float starboard = run(3.0f, 1.0f, 0.04f);
    EXPECT_GT(physics->GetCrewGroupPosition(0), 0.3f);
    // The design's member reads where its running twin is.
    EXPECT_GT(group->GetCrewMember(0)->GetXSim(), 0.15f);
    EXPECT_LT(starboard, upright - 0.004f) << upright;
    const float port = run(3.0f, 2.0f, -0.04f);
    EXPECT_LT(physics->GetCrewGroupPosition(0), -0.3f);
    EXPECT_GT(port, upright + 0.004f) << upright;
}

class HostDsgnCrewWindward : public HostDsgnCrewCloth {
protected:
    HostDsgnCrewWindward() { windSpeed = 7.0f; }
};

// The sails hoisted and held amidships in the wind from port, the boat heels to starboard; the crew
// moved to windward (port, a negative change) heels it less than the crew to leeward.
TEST_F(HostDsgnCrewWindward, TheCrewToWindwardReducesTheHeel) {
    ASSERT_EQ(HostCrewWriteFigure(temp.root + "/sailor.mvobj", false), 0);
    ASSERT_EQ(HostCrewWriteCloth(temp.root + "/cloth.mvmesh", false), 0);
    StrW* cloth = HostStr(temp.root + "/cloth.mvmesh");
    roadboat::BuildRig(boat, [this](const char16_t* t) { return texts(t); }, cloth, cloth);
    StrWDelete(cloth);
    AddCrewAndBuild(boat->GetCrew()->AddGroup());
    ASSERT_FALSE(HasFatalFailure());
    ISimBoat* sails = boat->GetSimPhysics()->GetSimBoat();
    sails->GetMainsail()->SetHoist(1);
    sails->GetJibSail()->SetHoist(1);
    const float leeward = Run(4.0f, 1.0f, 0.04f);
    EXPECT_LT(leeward, -0.01f) << "heeled to starboard";
    const float windward = Run(4.0f, 2.0f, -0.04f);
    EXPECT_GT(windward, leeward + 0.004f) << leeward;
    EXPECT_LT(boat->GetSimPhysics()->GetCrewGroupPosition(0), -0.3f);
}

class HostDsgnCrewCalm : public HostDsgnCrewCloth {
protected:
    HostDsgnCrewCalm() { windSpeed = 0.0f; }
};

// Trapeze members with a new member's start range move as any crew: a push takes them part of the way
// and a later push brings them back. Moving the crew moves weight inside the boat and does not set the
// boat moving.
TEST_F(HostDsgnCrewCalm, ATrapezeCrewWithTheNewMembersRangeMovesAndTheBoatStaysPut) {
    ASSERT_EQ(HostCrewWriteFigure(temp.root + "/sailor.mvobj", false), 0);
    AddCrewAndBuild(boat->GetCrew()->AddGroup(), 2);
    ASSERT_FALSE(HasFatalFailure());
    IPhysBoat* physics = boat->GetSimPhysics();
    Run(1.0f, 0, 0);
    SFloat3 angles, velocity;
    physics->GetAngles(&angles);
    const float heading = angles.z;
    physics->MoveCrewGroup(0, 10, 0);
    Run(1.0f, 0, 0);
    const float pushed = physics->GetCrewGroupPosition(0);
    EXPECT_GT(pushed, 0.1f);
    EXPECT_LT(pushed, 0.45f) << "a push, not a throw to the end";
    Run(2.0f, 1.0f, -0.04f);
    EXPECT_LT(physics->GetCrewGroupPosition(0), pushed - 0.2f) << "a later push moves it back";
    // Half a minute later in calm water the boat has not started to drift or turn.
    Run(30.0f, 0, 0);
    physics->GetVelocity(&velocity);
    physics->GetAngles(&angles);
    EXPECT_LT(std::hypot(velocity.x, velocity.y), 0.01f);
    EXPECT_LT(std::fabs(angles.z - heading), 0.0175f) << "under a degree";
}

// One rule for every sail's cloth: the vertex normals, not the winding, say which way it faces.
TEST_F(HostDsgnCrewCloth, OneClothServesEverySailAndAMirroredOneIsRefusedWithItsText) {
    ASSERT_EQ(HostCrewWriteCloth(temp.root + "/cloth.mvmesh", false), 0);
    ASSERT_EQ(HostCrewWriteCloth(temp.root + "/mirrored.mvmesh", true), 0);
    StrW* cloth = HostStr(temp.root + "/cloth.mvmesh");
    StrW* mirrored = HostStr(temp.root + "/mirrored.mvmesh");
    roadboat::BuildRig(boat, [this](const char16_t* t) { return texts(t); }, cloth, cloth);
    IDsgnMast* mast = boat->GetMast();
    ASSERT_NE(mast, nullptr);
    IDsgnSpinnakerPole* pole = mast->CreateSpinnakerPole(nullptr, nullptr);
    ASSERT_NE(pole, nullptr);
    IDsgnSpinnaker* spinnaker = pole->CreateSpinnaker(nullptr);
    IDsgnGennaker* gennaker = boat->CreateGennaker(nullptr);
    ASSERT_TRUE(spinnaker && gennaker);
    StrW* source = HostStr("cloth.blend");
    IDsgnSailVisual* visuals[] = {mast->GetBoomBracket()->GetMainsail()->GetSailVisual(),
                                  boat->GetJib()->GetSailVisual(), gennaker->GetGennakerVisual(),
                                  spinnaker->GetSpinnakerVisual()};
    for (IDsgnSailVisual* visual : visuals) {
        int32_t error = -1;
        visual->SetFileNames(cloth, source, &error);
        EXPECT_EQ(error, 0);
    }
    StrW* file = HostStr(temp.root + "/sails.sdsg");
    int32_t error = -1;
    ASSERT_TRUE(boat->SaveAs(file, &error)) << error;
    EXPECT_TRUE(boat->Export(&error)) << error << " " << HostCrewAscii(boat->GetErrorText());
    for (IDsgnSailVisual* visual : visuals) {
        visual->SetFileNames(mirrored, source, &error);
        EXPECT_EQ(error, 0xD);
    }
    EXPECT_FALSE(boat->Export(&error));
    EXPECT_EQ(error, 0xD);
    const std::string text = HostCrewAscii(boat->GetErrorText());
    EXPECT_NE(text.find(temp.root + "/mirrored.mvmesh"), std::string::npos) << text;
    EXPECT_NE(text.find("+y"), std::string::npos) << text;
    StrWDelete(file);
    StrWDelete(source);
    StrWDelete(cloth);
    StrWDelete(mirrored);
}

} // namespace
