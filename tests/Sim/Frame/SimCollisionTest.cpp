// Collision spheres: bounds, the scene's collision lists, the pair test and the contact forces.
#include "Sim/Frame/SimCollision.h"

#include "Sim/Frame/SimGlobalFrame.h"

#include "Sim/support/SimDoubles.h"

namespace {

// Two trees side by side on the earth: A's sphere of radius 1 at its origin, B's 1.9 m away along
// A's x axis; both start the step where they stand unless a test says otherwise.
class SimCollisionTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        a = new CSimGlobalFrame(TestGuid(1), TestGuid(11), nullptr, 0, 0);
        b = new CSimGlobalFrame(TestGuid(2), TestGuid(12), nullptr, 0, 0);
        PlaceB({1.9, 0, 0});
        a->GetCollision()->AddSphere({0, 0, 0}, 1);
        b->GetCollision()->AddSphere({0, 0, 0}, 1);
        StartStep();
        step.dt = 0.1f;
        step.dtInverse = 10;
    }
    void TearDown() override {
        delete a;
        delete b;
        StartedLibrary::TearDown();
    }
    void PlaceB(const SDouble3& p) { b->SetPosition(&p); }
    void StartStep() {
        a->GetCollision()->previousGlobalMatrix = *a->GetGlobalMatrix();
        b->GetCollision()->previousGlobalMatrix = *b->GetGlobalMatrix();
    }
    bool Collide() {
        for (float& f : force)
            f = 0;
        return a->GetCollision()->Collide(b, vnMin, vnMax, vsMax, step, force);
    }

    CSimGlobalFrame *a = nullptr, *b = nullptr;
    SSimStep step = {};
    float force[6] = {};
    float vnMin = 7, vnMax = 7, vsMax = 7;
};

TEST_F(SimCollisionTest, RestingPenetrationPushesApartWithTheOpeningFactor) {
    ASSERT_TRUE(Collide());
    // k = 1e12 * 1e12 / 2e12 = 5e11; depth 0.1; not closing: factor 0.9. Towards -x (from B to A).
    EXPECT_NEAR(force[0], -4.5e10f, 4.5e10f * 1e-5f);
    EXPECT_EQ(force[1], 0.0f);
    // The contact point lies halfway into the overlap, on the line of centres: no moment.
    EXPECT_NEAR(force[5], 0.0f, 1.0f);
    EXPECT_EQ(vnMin, 0.0f);
    EXPECT_EQ(vnMax, 0.0f);
    EXPECT_EQ(vsMax, 0.0f);
}

TEST_F(SimCollisionTest, ClosingAndSlidingContactAddsDampingFactorAndFriction) {
    // B came 0.05 m closer along x and moved 0.1 m along y during the step.
    PlaceB({1.95, -0.1, 0});
    StartStep();
    PlaceB({1.9, 0, 0});
    a->GetCollision()->damping = 1e9f;
    ASSERT_TRUE(Collide());
    // Relative velocity of B (-0.5, 1, 0) m/s; the normal runs along -x, so B closes at 0.5 m/s.
    EXPECT_NEAR(vnMax, 0.5f, 1e-4f);
    EXPECT_NEAR(vsMax, 1.0f, 1e-4f);
    const float fn = (5e11f * 0.1f + 1e9f * 0.5f) * 1.1f;
    EXPECT_NEAR(force[0], -fn, fn * 1e-4f);
    // Friction 0.5 (material 1 on 1) along the sliding direction.
    EXPECT_NEAR(force[1], 0.5f * fn, fn * 1e-4f);
    // Contact point at x = 1 - 0.05 = 0.95: moment (0.95, 0, 0) x F about z.
    EXPECT_NEAR(force[5], 0.95f * 0.5f * fn, fn * 1e-3f);
}

TEST_F(SimCollisionTest, TouchingIsNotContact) {
    PlaceB({2.0, 0, 0});
    EXPECT_FALSE(Collide()); // rejected by the bounds: outputs untouched
    EXPECT_EQ(vnMin, 7.0f);
    // Bounds overlap (a second, larger sphere) but the pair just touches.
    a->GetCollision()->AddSphere({-5, 0, 0}, 0.5f);
    b->GetCollision()->SetSphere(0, {0, 0, 0}, 1);
    a->GetCollision()->SetSphere(0, {0, 0, 0}, 1);
    PlaceB({2.0 - 1e-3, 0, 0});
    EXPECT_TRUE(Collide());
    PlaceB({2.0, 0, 0});
    a->GetCollision()->AddSphere({0, 3, 0}, 2.5f); // widens A's bounds over B
    EXPECT_FALSE(Collide());
    EXPECT_EQ(vnMin, 0.0f); // bounds overlapped: outputs reset
}

TEST_F(SimCollisionTest, CoincidentCentresCountWithoutForce) {
    PlaceB({0, 0, 0});
    ASSERT_TRUE(Collide());
    for (float f : force)
        EXPECT_EQ(f, 0.0f);
}

TEST_F(SimCollisionTest, ZeroRadiusSpheresStayOutOfTheBounds) {
    CSimCollision* c = a->GetCollision();
    c->AddSphere({10, 0, 0}, 0);
    EXPECT_EQ(c->GetBoundsRadius(), 1.0f);
    const uint32_t flagsBefore = (c->GetBoundsRadius(), c->flags);
    c->SetSphere(0, {0, 0, 0}, 1);
    EXPECT_EQ(c->flags, flagsBefore);
    c->Transform(Translation(0, 2, 0));
    EXPECT_EQ(c->GetSphereCenter(1).y, 2.0f);
    EXPECT_EQ(c->GetSphereRadius(0), 1.0f);
}

TEST_F(SimCollisionTest, SceneListFollowsTheFirstAndLastSphere) {
    FakeScene scene;
    CSimFrame frame(TestGuid(5), nullptr, 0);
    frame.SetSceneTree(&scene);
    EXPECT_TRUE(scene.collisionFrames.empty());
    frame.GetCollision()->AddSphere({0, 0, 0}, 1);
    frame.GetCollision()->AddSphere({1, 0, 0}, 1);
    EXPECT_EQ(scene.collisionFrames.size(), 1u);
    frame.GetCollision()->RemoveSphere(0);
    EXPECT_EQ(scene.collisionFrames.size(), 1u);
    frame.GetCollision()->RemoveSphere(0);
    EXPECT_TRUE(scene.collisionFrames.empty());
    frame.GetCollision()->AddSphere({0, 0, 0}, 1);
    frame.GetCollision()->Clear();
    EXPECT_TRUE(scene.collisionFrames.empty());
    EXPECT_EQ(frame.GetCollision()->flags, 0u);
    frame.SetSceneTree(nullptr);
}

} // namespace
