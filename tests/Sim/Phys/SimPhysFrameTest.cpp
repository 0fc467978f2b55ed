// Drive frames and the physics tree: masses and forces summed bottom-up, blocked components, the
// tree walks and deletion.
#include "Sim/Phys/SimPhysFrame.h"

#include "Sim/Frame/SimGlobalFrame.h"

#include "Sim/support/SimDoubles.h"

namespace {

struct CountedPhys : CSimPhysFrame {
    CountedPhys(CSimFrame* driven, CSimPhysFrame* parentFrame, uint32_t mask, int& deathCount)
        : CSimPhysFrame(driven, parentFrame, mask), deaths(deathCount) {}
    ~CountedPhys() override { ++deaths; }
    void OnCollision(CSimFrame*, float, float, float) override { ++collisions; }
    void Start(const SSimStep*) override { ++starts; }
    int& deaths;
    int collisions = 0;
    int starts = 0;
};

// Frames root <- child (at (1, 0, 0), turned 90 degrees about z) <- grandchild (at (0, 2, 0)), each
// driven by a physics frame.
class SimPhysFrameTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        rootFrame = new CSimGlobalFrame(TestGuid(1), TestGuid(2), nullptr, 0, 0);
        childFrame = new CSimFrame(TestGuid(3), nullptr, 0);
        grandFrame = new CSimFrame(TestGuid(4), nullptr, 0);
        rootFrame->AddChild(childFrame);
        childFrame->AddChild(grandFrame);
        const SDouble4x4 mc = RotationZ(std::acos(-1.0) / 2, 1, 0, 0), mg = Translation(0, 2, 0);
        childFrame->SetMatrix(&mc);
        grandFrame->SetMatrix(&mg);
        root = new CountedPhys(rootFrame, nullptr, 0, deaths);
        child = new CountedPhys(childFrame, root, 0, deaths);
        grand = new CountedPhys(grandFrame, child, kBlockMomentZ, deaths);
    }
    void TearDown() override {
        delete root;
        delete rootFrame;
        StartedLibrary::TearDown();
    }
    CSimGlobalFrame* rootFrame = nullptr;
    CSimFrame *childFrame = nullptr, *grandFrame = nullptr;
    CountedPhys *root = nullptr, *child = nullptr, *grand = nullptr;
    int deaths = 0;
};

TEST_F(SimPhysFrameTest, SumForcesPassesAllButTheBlockedComponents) {
    root->BeginSubstepTree();
    SimForceValues& g = grand->forceRecord.Values();
    const float values[6] = {1, 0, 0, 0.5f, 0.25f, 7};
    for (int k = 0; k < 6; ++k)
        g[k] = values[k];
    root->SumForces();
    // The grandchild's force (1, 0, 0) at its origin: in the child (0, 2, 0) it stays (1, 0, 0);
    // in the root it is turned to (0, 1, 0) at (1 - 2, 0, 0) = (-1, 0, 0). Its moment z is blocked.
    const SimForceValues& r = root->forceRecord.Values();
    EXPECT_NEAR(r[0], 0.0f, 1e-6f);
    EXPECT_NEAR(r[1], 1.0f, 1e-6f);
    // Moment: the turned moment (-0.25, 0.5, 0) plus arm terms: child level (0,2,0) x (1,0,0) = (0,0,-2),
    // turned (0,0,-2); root level (1,0,0) x (0,1,0) = (0,0,1).
    EXPECT_NEAR(r[3], -0.25f, 1e-6f);
    EXPECT_NEAR(r[4], 0.5f, 1e-6f);
    EXPECT_NEAR(r[5], -1.0f, 1e-6f);
    // The grandchild keeps all six values.
    EXPECT_EQ(g[5], 7.0f);
}

TEST_F(SimPhysFrameTest, SubtreeMassAndCentre) {
    grand->massRecord.AddPointMass(2, {0, 0, 0});
    root->massRecord.AddPointMass(2, {0, 0, 0});
    root->UpdateMass();
    EXPECT_EQ(root->subtreeMass, 4.0f);
    // The grandchild's origin lies at (1 - 2, 0, 0) in the root.
    EXPECT_NEAR(root->subtreeCentre.x, -0.5f, 1e-6f);
    EXPECT_EQ(child->subtreeMass, 2.0f);
    float own[4];
    child->GetMass(own);
    EXPECT_EQ(own[0], 0.0f);
    // A subtree of at most the smallest mass has no centre.
    CSimFrame lone(TestGuid(9), nullptr, 0);
    CSimPhysFrame tiny(&lone, nullptr, 0);
    tiny.massRecord.AddPointMass(kSimMassMin, {5, 5, 5});
    tiny.UpdateMass();
    EXPECT_EQ(tiny.subtreeCentre.x, 0.0f);
}

TEST_F(SimPhysFrameTest, WeightFindForceCollisionsAndWalks) {
    child->massRecord.AddPointMass(1, {0, 0, 0});
    root->BeginSubstepTree();
    root->AddForcesTree(nullptr);
    EXPECT_NEAR(child->forceRecord.Values()[2], -9.80665f, 1e-4f);
    EXPECT_EQ(root->FindForce(grandFrame), &grand->forceRecord);
    EXPECT_EQ(root->FindForce(nullptr), nullptr);
    SSimStep step = {};
    grand->CollideWithFrame(grandFrame, &step);
    EXPECT_EQ(grand->collisions, 0);
    FakeScene scene;
    root->SetScene(&scene);
    EXPECT_EQ(grand->scene, &scene);
    child->scene = nullptr;
    root->SetScene(&scene); // equal: the children are not visited
    EXPECT_EQ(child->scene, nullptr);
    root->StartTree(&step);
    root->StartTree(&step);
    EXPECT_EQ(grand->starts, 2);
    EXPECT_TRUE(grand->started);
}

TEST_F(SimPhysFrameTest, DeletingTheRootDeletesEveryFrameOnce) {
    delete root;
    root = nullptr;
    EXPECT_EQ(deaths, 3);
}

} // namespace
