// The anchor line: its softening with the frame rate, the pull of a stretched line and the lines that
// pull nothing.
#include "phys/Boat/PhysAnchor.h"

#include "support/ReferenceBoat.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using namespace refboat;

class PhysAnchorTest : public StartedLibrary {};

TEST_F(PhysAnchorTest, TheLineSoftensAtLowFrameRates) {
    struct Case {
        float fps, stiffness;
    };
    const Case cases[] = {{5, 0.1f}, {10, 0.1f}, {30, 0.55f}, {50, 1.0f}, {60, 1.0f}};
    ReferenceBoat boat(Options{false, false, {0, 0, 0}, [](CSimBoat* sim) { sim->CreateAnchor(GUID{}); }});
    CPhysAnchor* anchor = boat.phys->Anchor;
    ASSERT_NE(anchor, nullptr);
    for (const Case& c : cases) {
        boat.SetDt(1.0f / c.fps);
        boat.step.dtInverse = c.fps;
        anchor->BeginStep(&boat.step);
        EXPECT_NEAR(anchor->StepStiffness, c.stiffness, 1e-6f) << c.fps;
    }
}

// A boat whose anchor lies on the bottom 20 m ahead and 15 m below its attachment point.
struct AnchoredBoat {
    AnchoredBoat()
        : boat(Options{false, false, {0, 0, 0}, [](CSimBoat* sim) { sim->CreateAnchor(GUID{}); }}) {
        sim = boat.sim->anchor;
        anchor = boat.phys->Anchor;
        sim->SetPosBoat({1.5f, 0, 0.4f});
        SDouble3 q;
        VecTransform_f3_d4x4_d3(sim->posBoat, *boat.sim->GetGlobalMatrix(), q);
        SFloat3 ahead;
        VecRotate_f3_d4x4({20, 0, -15}, *boat.sim->GetGlobalMatrix(), ahead);
        sim->SetBottomPosition({q.x + ahead.x, q.y + ahead.y, q.z + ahead.z});
        sim->SetState(kSimAnchorOnBottom);
        sim->rope->radius = 0.012f;
    }
    // The line paid out and the force and moment it adds to the boat.
    std::array<float, 6> Pull(float paidOut) {
        sim->rope->points[1].len = paidOut;
        boat.phys->forceRecord.Zero();
        anchor->AddForces(&boat.step);
        std::array<float, 6> v;
        for (int k = 0; k < 6; ++k)
            v[k] = boat.phys->forceRecord.values[k];
        return v;
    }
    ReferenceBoat boat;
    CSimAnchor* sim;
    CPhysAnchor* anchor;
};

TEST_F(PhysAnchorTest, AStretchedLinePullsTheBoatTowardsTheAnchor) {
    AnchoredBoat a;
    const float L = 25.0f; // the straight distance to the anchor
    const std::array<float, 6> v = a.Pull(L / 1.01f);
    const float strain = 0.01f;
    // Below the turn at 0.024 the stiffness grows from 0.35 E: s = e (E0 + (E - E0) e / (2 ec)).
    const float E = 3.9e8f, E0 = 0.35f * E, ec = 0.024f;
    const float stress = strain * (E0 + (E - E0) * 0.5f * strain / ec);
    const float force = 3.14159265f * 0.012f * 0.012f * stress;
    EXPECT_NEAR(v[0], force * 20 / L, 2e-3f * force);
    EXPECT_NEAR(v[1], 0, 1e-3f * force);
    EXPECT_NEAR(v[2], force * -15 / L, 2e-3f * force);
    // At the attachment point (1.5, 0, 0.4): moment = point x force.
    EXPECT_NEAR(v[4], 0.4f * v[0] - 1.5f * v[2], 2e-3f * force);
}

TEST_F(PhysAnchorTest, ALineThatIsNotStretchedOrNotHeldPullsNothing) {
    AnchoredBoat a;
    EXPECT_EQ(a.Pull(25.00001f)[0], 0.0f) << "just at its length";
    EXPECT_EQ(a.Pull(30.0f)[0], 0.0f) << "slack";
    a.sim->rope->radius = 0;
    EXPECT_EQ(a.Pull(20.0f)[0], 0.0f) << "no section";
    a.sim->rope->radius = 0.012f;
    a.sim->SetState(0);
    EXPECT_EQ(a.Pull(20.0f)[0], 0.0f) << "stowed";
}

TEST_F(PhysAnchorTest, TheAnchorAddsNoWeight) {
    AnchoredBoat a;
    a.sim->SetState(0);
    a.anchor->massRecord.AddPointMass(15.0f, {0, 0, 0});
    EXPECT_EQ(a.Pull(20.0f)[2], 0.0f);
}

} // namespace
