// The wind shadow behind a boat and the vortex of its sails.
#include "Sim/Phys/SimWindShadow.h"

#include "Sim/Frame/SimGlobalFrame.h"

#include "Sim/support/SimDoubles.h"

namespace {

constexpr double kSimWindShadowPi = 3.14159265358979323846;

// A boat standing at latitude 0, longitude 0; the trail runs north from it, 5 m above the sea.
// Horizontal (north, east, up) maps to global (R + up, -east, north).
class SimWindShadowTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        boat = new CSimGlobalFrame(TestGuid(1), TestGuid(2), nullptr, 0, 0);
        shadow = new CSimWindShadow(boat, 100, 1);
        step.dt = 0.1f;
    }
    void TearDown() override {
        delete shadow;
        delete boat;
        StartedLibrary::TearDown();
    }
    static SDouble3 At(double north, double east = 0, double up = 5) { return {kSimEarthRadius + up, -east, north}; }
    // Oldest first, so that the last one added is the newest.
    void Trail(std::initializer_list<double> norths) {
        for (double n : norths)
            shadow->AddSample(At(n), {0, 0, 0}, 10, 10, 1);
        shadow->Update(&step);
    }
    float Factor(const SDouble3& p) {
        float factor;
        SFloat3 velocity;
        shadow->GetWindEffect(p, factor, velocity);
        return factor;
    }

    CSimGlobalFrame* boat = nullptr;
    CSimWindShadow* shadow = nullptr;
    SSimStep step = {};
};

TEST_F(SimWindShadowTest, OneSampleCastsNoShadow) {
    Trail({0});
    EXPECT_EQ(Factor(At(0)), 1.0f);
}

TEST_F(SimWindShadowTest, CentreLineRecoversAlongTheTrail) {
    Trail({40, 20, 0});
    // At trail distance 30 on the centre line, at the centre height: D / L.
    EXPECT_NEAR(Factor(At(30)), 0.3f, 1e-4f);
    // Sideways by half the half width (10 after growing): the cosine falls to cos(pi / 4).
    EXPECT_NEAR(Factor(At(30, 5)), 1 - 0.7f * std::cos(kSimWindShadowPi / 4), 1e-4f);
    // Below the centre no height fall-off; above it a squared cosine.
    EXPECT_NEAR(Factor(At(30, 0, 0)), 0.3f, 1e-4f);
    EXPECT_NEAR(Factor(At(30, 0, 10)), 1 - 0.7f * 0.5f, 1e-4f);
    // The newest sample's own cross-section is not shadowed.
    EXPECT_EQ(Factor(At(0, 2)), 1.0f);
    // Outside the trail's reach.
    EXPECT_EQ(Factor(At(-50)), 1.0f);
}

TEST_F(SimWindShadowTest, AnExcludedShadowLeavesTheWindAlone) {
    Trail({40, 20, 0});
    shadow->excluded = true;
    EXPECT_EQ(Factor(At(30)), 1.0f);
    shadow->excluded = false;
    EXPECT_NEAR(Factor(At(30)), 0.3f, 1e-4f);
}

TEST_F(SimWindShadowTest, TrailLosesOneOldSamplePerUpdate) {
    Trail({180, 120, 60, 0});
    EXPECT_EQ(shadow->GetSampleCount(), 3);
    shadow->Update(&step);
    EXPECT_EQ(shadow->GetSampleCount(), 3);
}

TEST_F(SimWindShadowTest, VortexSpeedFallsAsOneOverTwoPiR) {
    shadow->vortexCentre = *boat->GetGlobalPosition();
    shadow->vortexCirculation = 10;
    shadow->vortexReachSquared = 400;
    struct Case {
        double east;
        float speed;
    };
    const Case cases[] = {
        {5, float(10 / (2 * kSimWindShadowPi * 5))},
        {2, float(10 / (2 * kSimWindShadowPi * 2))},
        {0.5, float((0.5 - 0.001) / (1 - 0.001) * 10 / (2 * kSimWindShadowPi * 0.5))}, // inside the core
        {0.0005, 0},                                                                   // on the axis
        {25, 0},                                                                       // beyond the reach
    };
    for (const Case& c : cases) {
        float factor;
        SFloat3 v;
        shadow->GetWindEffect(At(0, c.east, 0) , factor, v);
        const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        EXPECT_NEAR(speed, c.speed, c.speed * 1e-4f + 1e-7f) << c.east;
        EXPECT_EQ(factor, 1.0f);
    }
}

} // namespace
