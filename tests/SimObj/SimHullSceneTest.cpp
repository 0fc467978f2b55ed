// The hull in a scene: its spray made on attaching (unless the boat carries none), told the
// waterline length at the start and deleted on detaching or with the scene; the clip mesh that cannot
// be read leaves none.
#include "SimObj/SimBoat.h"

#include "Sim/Scene/SceneSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct NotedSpray : CSimSpray {
    explicit NotedSpray(int& deathCount) : deaths(deathCount) {}
    ~NotedSpray() override { ++deaths; }
    void Step(const SSimStep*) override {}
    void SetCapacity(int32_t) override {}
    void ResetPosition() override {}
    void SetHullLength(float length) override { hullLength = length; }
    int& deaths;
    float hullLength = 0;
};

int hullSprayDeaths = 0;
std::vector<CSimFrame*> hullSprayOwners;

CSimSpray* MakeNotedSpray(CSimManager*, CSimScene*, CSimFrame* hull, const StrW*, const StrW*) {
    hullSprayOwners.push_back(hull);
    return new NotedSpray(hullSprayDeaths);
}

class SimHullSceneTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        saved = SimSceneMakers();
        SimSceneMakers().spray = MakeNotedSpray;
        hullSprayDeaths = 0;
        hullSprayOwners.clear();
    }
    void TearDown() override {
        SimSceneMakers() = saved;
        StartedLibrary::TearDown();
    }
    SSceneMakers saved;
};

TEST_F(SimHullSceneTest, TheSprayLivesWhileTheHullIsInAScene) {
    SceneHolder holder;
    auto* boat = new CSimBoat(nullptr, StrW(), StrW(), nullptr, RECT{});
    CSimHull* hull = boat->CreateHull(GUID{});
    hull->SetWaterline(-3, 3, -1, 1);
    holder.scene->AddFrame(static_cast<ISimFrame*>(boat));
    ASSERT_NE(hull->spray, nullptr);
    ASSERT_EQ(hullSprayOwners.size(), 1u);
    EXPECT_EQ(hullSprayOwners[0], hull);
    EXPECT_EQ(holder.scene->GetSprays().count, 1);
    hull->Start(holder.scene->GetStepRecord());
    EXPECT_EQ(static_cast<NotedSpray*>(hull->spray)->hullLength, 6.0f);
    holder.scene->RemoveFrame(static_cast<ISimFrame*>(boat));
    EXPECT_EQ(hull->spray, nullptr);
    EXPECT_EQ(hullSprayDeaths, 1);
    EXPECT_EQ(holder.scene->GetSprays().count, 0);
    // A boat the design tools build carries no spray.
    boat->noSpray = true;
    holder.scene->AddFrame(static_cast<ISimFrame*>(boat));
    EXPECT_EQ(hull->spray, nullptr);
    hull->Start(holder.scene->GetStepRecord());
    boat->noSpray = false;
    holder.scene->RemoveFrame(static_cast<ISimFrame*>(boat));
    // In the scene when the scene dies: the hull's destructor takes its spray along.
    holder.scene->AddFrame(static_cast<ISimFrame*>(boat));
    EXPECT_EQ(holder.scene->GetSprays().count, 1);
}

TEST_F(SimHullSceneTest, AClipMeshThatCannotBeReadLeavesNone) {
    CSimHull hull(nullptr, nullptr, GUID{});
    int32_t error = 0;
    hull.SetWaveFieldClipMesh(StrW(u"/no/such/folder/clip.mvmsh"), &error);
    EXPECT_NE(error, 0);
    EXPECT_EQ(hull.clipMesh, nullptr);
    hull.RemoveRudder(hull.CreateRudder(GUID{}));
    EXPECT_EQ(hull.rudders.count, 0);
    EXPECT_EQ(hull.GetChildCount(), 1) << "the design deletes the part itself";
}

} // namespace
