// The spray: capacity and buffers, the texture atlas draw, emission on an empty pool, the particle
// lists through flight, landing and end of life, the fading alpha and the sound's targets.
#include "Sim/Sea/SimSpray.h"

#include "Sim/Sea/SeaFixtures.h"

#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

const float kCorners[3][2] = {{0.1f, 0}, {-0.05f, 0.08f}, {-0.05f, -0.08f}};

// A spray on the sphere at latitude 0.9, longitude 0.1, on a flat sea.
struct SprayOnSea {
    explicit SprayOnSea(uint32_t seed = 1) : engine(nullptr, nullptr), spray(nullptr, &engine, seed) {
        spray.sprayToGlobal = seatest::HorizontalFrame(0.9, 0.1);
        MatrixInvert_d4x4(spray.sprayToGlobal, spray.globalToSpray);
        spray.ResetPosition();
    }
    CSimWaveEngineImpl engine;
    CSimSprayImpl spray;
};

int32_t ListLength(const SSprayList& list) {
    int32_t n = 0;
    for (const SSprayParticle* p = list.head; p; p = p->next)
        ++n;
    return n;
}

TEST(SimSpray, CapacityIsCutAndSizesTheBuffers) {
    SprayOnSea s;
    EXPECT_EQ(s.spray.capacity, 1000);
    struct Case {
        int32_t request, capacity;
    };
    for (const Case c : {Case{20000, 16000}, Case{0, 0}, Case{5, 5}, Case{-4, 0}}) {
        s.spray.SetCapacity(c.request);
        EXPECT_EQ(s.spray.capacity, c.capacity);
        EXPECT_EQ(s.spray.vertices.count, 4 * c.capacity);
        EXPECT_EQ(s.spray.indices.count, 9 * c.capacity);
        EXPECT_EQ(s.spray.freeList.count, c.capacity);
        EXPECT_EQ(ListLength(s.spray.freeList), c.capacity);
    }
    s.spray.SetCapacity(20000);
    EXPECT_EQ(s.spray.vertices.count, 64000);
    EXPECT_EQ(s.spray.indices.count, 144000);
    // the free list holds the particles in index order; the last particle's pyramid is indexed last
    EXPECT_EQ(s.spray.freeList.head, &s.spray.particles[0]);
    const uint16_t last[9] = {63996, 63997, 63999, 63997, 63998, 63999, 63998, 63996, 63999};
    for (int32_t k = 0; k < 9; ++k)
        EXPECT_EQ(s.spray.indices[143991 + k], last[k]);
}

TEST(SimSpray, SeededAtlasTilesAreHalfTilesOfTheTwoByTwoAtlas) {
    SprayOnSea a(1234), b(1234), c(99);
    std::set<std::pair<float, float>> tips;
    bool differs = false;
    for (int32_t i = 0; i < a.spray.capacity; ++i) {
        const SSprayParticle& p = a.spray.particles[i];
        for (int32_t v = 0; v < 4; ++v) {
            EXPECT_EQ(p.texCoords[v][0], b.spray.particles[i].texCoords[v][0]);
            differs |= p.texCoords[v][0] != c.spray.particles[i].texCoords[v][0];
        }
        // corners 1 and 2 lie on the tile's anti-diagonal; the tip lies between vertex 0 and the centre
        EXPECT_FLOAT_EQ(p.texCoords[1][0] - p.texCoords[2][0], 0.5f);
        EXPECT_FLOAT_EQ(p.texCoords[2][1] - p.texCoords[1][1], 0.5f);
        tips.insert({p.texCoords[3][0], p.texCoords[3][1]});
    }
    EXPECT_TRUE(differs);
    // 4 tiles x 2 halves
    EXPECT_EQ(tips.size(), 8u);
    // the generator's first draw from state 0
    CSimSprayImpl fresh(nullptr, nullptr, 0);
    fresh.randomState = 0;
    EXPECT_EQ(fresh.NextRandom(), 2531011u);
}

TEST(SimSpray, EmitOnAnEmptyPoolDoesNothing) {
    SprayOnSea s;
    s.spray.SetCapacity(2);
    const SFloat3 at = {0, 0, 1}, tip = {0, 0, 0.2f}, up = {0, 0, 3};
    for (int i = 0; i < 3; ++i)
        s.spray.EmitParticle(at, tip, 5, up, 0.2f, kCorners, true);
    EXPECT_EQ(s.spray.flyingList.count, 2);
    EXPECT_EQ(s.spray.freeList.count, 0);
    s.spray.EmitParticle(at, tip, 5, up, 0.2f, kCorners, false);
    EXPECT_EQ(s.spray.flyingList.count, 2);
}

TEST(SimSpray, ParticlesFlyLandFloatAndReturnToThePool) {
    SprayOnSea s;
    s.spray.SetCapacity(3);
    const SFloat3 tip = {0, 0, 0.2f};
    // one that lands, one that dies in the air
    s.spray.EmitParticle({0, 0, 2}, tip, 6, {1, 0, 2}, 0.2f, kCorners, true);
    s.spray.EmitParticle({0, 0, 50}, tip, 0.5f, {0, 0, 0}, 0.2f, kCorners, true);
    SSimStep step = seatest::StepAt(0, 0.01f);
    float landed = -1;
    for (int i = 0; i < 300; ++i) {
        s.spray.Step(&step);
        ASSERT_EQ(s.spray.freeList.count + s.spray.flyingList.count + s.spray.floatingList.count, 3);
        if (landed < 0 && s.spray.floatingList.count == 1)
            landed = s.spray.floatingList.head->landingAge;
    }
    EXPECT_GT(landed, 0.5f);
    EXPECT_EQ(s.spray.flyingList.count, 0);
    // after six seconds of life the floater is free again
    s.spray.Step(&step);
    for (int i = 0; i < 400; ++i)
        s.spray.Step(&step);
    EXPECT_EQ(s.spray.freeList.count, 3);
}

TEST(SimSpray, FloatersRideFiveCentimetresAboveTheSurface) {
    SprayOnSea s;
    const SFloat3 tip = {0, 0, 0.2f};
    s.spray.EmitParticle({3, 4, 0.5f}, tip, 20, {0, 0, -5}, 0.2f, kCorners, true);
    SSimStep step = seatest::StepAt(0, 0.01f);
    for (int i = 0; i < 50; ++i)
        s.spray.Step(&step);
    ASSERT_EQ(s.spray.floatingList.count, 1);
    const SSprayParticle* p = s.spray.floatingList.head;
    const double drop = (3.0 * 3 + 4 * 4) / (2 * 6371007.181);
    EXPECT_NEAR(p->position.z, 0.05 - drop, 1e-5);
    EXPECT_FLOAT_EQ(p->tip.z, 0.02f);
}

TEST(SimSpray, FloatersRideTheWavesAndDriftWithTheWater) {
    SprayOnSea s;
    const double geo[2] = {0.9, 0.1};
    const float calm[2] = {0, 0};
    const SWaveSettings one = seatest::Manual({{1.0f, 20, 0.4f, true}});
    s.engine.SetConditions(geo, &one, calm, 25);
    s.engine.GetTrain(0)->weight = 1;
    s.engine.GetTrain(0)->fadingIn = false;
    s.spray.EmitParticle({2, -1, 3}, {0, 0, 0.2f}, 20, {0, 0, -8}, 0.2f, kCorners, true);
    SSimStep step = seatest::StepAt(0, 0.01f);
    for (int i = 0; i < 60 && s.spray.floatingList.count == 0; ++i)
        s.spray.Step(&step);
    ASSERT_EQ(s.spray.floatingList.count, 1);
    for (int i = 0; i < 30; ++i)
        s.spray.Step(&step);
    const SSprayParticle* p = s.spray.floatingList.head;
    // the single query of the same point: the water height includes the curvature drop as well
    const SFloat3 at = {p->position.x, p->position.y, 0};
    const float water = s.engine.GetWaterHeightAt(nullptr, &s.spray.sprayToGlobal, &at);
    EXPECT_NEAR(p->position.z, water + 0.05f, 1e-4f);
    EXPECT_GT(std::fabs(water), 1e-3f);
    // it moves with the surface's orbital velocity, which runs along the train's direction
    const SFloat3 v = p->waterVelocity;
    EXPECT_GT(std::hypot(v.x, v.y), 0.01f);
    EXPECT_NEAR(v.x * std::sin(0.4f) - v.y * std::cos(0.4f), 0.0f, 1e-5f);
    EXPECT_TRUE(p->position.x != 2.0f || p->position.y != -1.0f);
}

TEST(SimSpray, AlphaFadesAtTheEndOfLifeAndAfterLanding) {
    SprayOnSea s;
    s.spray.SetCapacity(2);
    s.spray.EmitParticle({0, 0, 5}, {0, 0, 0.2f}, 3, {0, 0, 0}, 0.2f, kCorners, true);
    SSprayParticle* p = s.spray.flyingList.head;
    struct Case {
        float age, alpha;
    };
    // life 3 s: 0.75 at age 0, linear to 0 at the end
    for (const Case c : {Case{0, 0.75f}, Case{1, 0.5f}, Case{2.5f, 0.125f}, Case{3, 0}}) {
        p->age = c.age;
        ASSERT_EQ(s.spray.FillVertices(), 1);
        for (int v = 0; v < 4; ++v)
            EXPECT_FLOAT_EQ(s.spray.vertices[v].alpha, c.alpha) << c.age;
    }
    // floating one second after landing: 0.5, not less, times the end-of-life fade
    s.spray.flyingList = {};
    s.spray.floatingList.Push(p);
    p->life = 10;
    p->landingAge = 1;
    for (const Case c : {Case{1, 1}, Case{1.25f, 0.75f}, Case{2, 0.5f}, Case{5, 0.5f}, Case{8, 0.25f}}) {
        p->age = c.age;
        s.spray.FillVertices();
        EXPECT_FLOAT_EQ(s.spray.vertices[0].alpha, c.alpha) << c.age;
    }
    // the pyramid grows during the first half second
    p->age = 0;
    s.spray.FillVertices();
    EXPECT_FLOAT_EQ(s.spray.vertices[0].x, p->position.x + 0.5f * kCorners[0][0]);
    EXPECT_FLOAT_EQ(s.spray.vertices[1].y, p->position.y + 0.25f * kCorners[1][1]);
    EXPECT_FLOAT_EQ(s.spray.vertices[3].z, p->position.z + 0.5f * p->tip.z);
}

TEST(SimSpray, SoundTargets) {
    SprayOnSea s;
    s.spray.waterlineLength = 5;
    // dt large enough that f = 0.9: after many updates the values sit on their targets
    for (int i = 0; i < 40; ++i)
        s.spray.UpdateSound(0, 1);
    EXPECT_EQ(s.spray.appliedVolume, -5000);
    EXPECT_EQ(s.spray.appliedFrequency, 8800);
    // one update from the start moves 0.9 of the way
    SprayOnSea t;
    t.spray.waterlineLength = 5;
    t.spray.UpdateSound(0.5f, 1);
    EXPECT_EQ(t.spray.appliedVolume, -5500);
    EXPECT_EQ(t.spray.appliedFrequency, 7920);
    // no waterline length yet: finite values within their ranges
    SprayOnSea u;
    u.spray.UpdateSound(3, 0.1f);
    EXPECT_TRUE(std::isfinite(u.spray.volume));
    EXPECT_GE(u.spray.appliedFrequency, 100);
}

TEST(SimSpray, SizeFactor) {
    SprayOnSea s;
    struct Case {
        float length;
        int32_t capacity;
        float factor;
    };
    for (const Case c : {Case{0, 1000, 0.25f}, Case{5, 1000, 0.375f}, Case{20, 1000, 1}, Case{20, 10000, 0.5f}}) {
        s.spray.SetCapacity(c.capacity);
        s.spray.waterlineLength = c.length;
        s.spray.UpdateSizeFactor();
        EXPECT_FLOAT_EQ(s.spray.sizeFactor, c.factor) << c.length << " " << c.capacity;
    }
}

// A low wave (H = 0.1 m, L = 20 m, ka = 0.016) is linear: at the surface the horizontal orbital
// velocity along the train is omega times the elevation there, the vertical one omega times the
// quadrature. The spray's batch query and the hydrodynamic query of the same surface point agree with it;
// under the surface only the hydrodynamic query decays, as exp(-k depth).
// The depth decay reads the library's tables: the library must be started.
class SimSprayInLibrary : public StartedLibrary {};

TEST_F(SimSprayInLibrary, WaterVelocityAtTheSurfaceIsTheOrbitalVelocity) {
    SprayOnSea s;
    const double geo[2] = {0.9, 0.1};
    const float calm[2] = {0, 0};
    const float direction = 0.4f;
    const SWaveSettings one = seatest::Manual({{0.1f, 20, direction, true}}, false);
    s.engine.SetConditions(geo, &one, calm, 25);
    SWaveTrain* train = s.engine.GetTrain(0);
    train->weight = 1;
    train->fadingIn = false;
    const SFloat3 current = s.engine.GetWaterCurrent();
    const float omega = train->omega;
    ASSERT_NEAR(omega, std::sqrt(9.80665 * 2 * seatest::kPi / 20), 1e-3);
    for (int i = 0; i < 12; ++i) {
        SSprayParticle p = {};
        p.position = {1.7f * float(i), -0.9f * float(i), 0};
        s.engine.FillSprayNodes(&s.spray.sprayToGlobal, &p);
        const float eta = p.waveHeight;
        const SFloat3 spray = {p.waterVelocity.x - current.x, p.waterVelocity.y - current.y, p.waterVelocity.z};
        const float along = spray.x * std::cos(direction) + spray.y * std::sin(direction);
        // 1% of the peak: the table's 1/1024-cycle steps and the neglected second order
        const float tolerance = 0.01f * omega * 0.05f;
        EXPECT_NEAR(along, omega * eta, tolerance) << i;
        // the hydrodynamic query a millimetre under the same surface point
        const SFloat3 under = {p.position.x, p.position.y, p.baseLevel + eta - 0.001f};
        SFloat3 hydro;
        s.engine.GetWaterVelocity(&s.spray.sprayToGlobal, &under, &hydro);
        EXPECT_NEAR(hydro.x, p.waterVelocity.x, tolerance) << i;
        EXPECT_NEAR(hydro.y, p.waterVelocity.y, tolerance) << i;
        EXPECT_NEAR(hydro.z, p.waterVelocity.z, tolerance) << i;
        // two wavenumbers' depth under it the orbit has shrunk by e^-2 (1 / 7.39), which the spray's
        // query (no depth decay) does not apply; 0.5%: the decay table's index step
        const float k = float(2 * seatest::kPi / 20);
        const SFloat3 deep = {p.position.x, p.position.y, p.baseLevel + eta - 2 / k};
        s.engine.GetWaterVelocity(&s.spray.sprayToGlobal, &deep, &hydro);
        const float deepAlong = (hydro.x - current.x) * std::cos(direction) + (hydro.y - current.y) * std::sin(direction);
        EXPECT_NEAR(deepAlong, along * std::exp(-2.0f), 0.005f * std::fabs(along) + 1e-5f) << i;
    }
}

} // namespace
