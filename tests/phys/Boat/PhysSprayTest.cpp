// The hull's spray: weights and rate of the waterline pieces, the free-particle limit, a rate below
// one particle per step, the same particles for the same seed, and more recorded pieces than the
// buffer holds.
#include "phys/Boat/PhysSpray.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Scene/SimSceneLinks.h"
#include "Sim/Sea/SimHydro.h"
#include "foundation/core/MemMgr.h"
#include "support/ReferenceBoat.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The tests feed CPhysSpray with waterline pieces written by hand into a box hull's hydro, and a
// recording CSimSpray keeps what comes out. Pieces sets the input, Make constructs and prepares
// the physics, Run repeats its Update, and the particles and sound level are then read from
// CountingSpray. The pieces may be rewritten between runs of the same physics. The last test uses
// the reference boat instead, where the hull itself creates the physics and feeds it.
struct SprayParticleSeen {
    SFloat3 position, tip, velocity;
    float life, size, corners[3][2];
    bool splash;
};

class CountingSpray : public CSimSpray {
public:
    void Step(const SSimStep*) override {}
    void SetCapacity(int32_t c) override { capacity = c; }
    void ResetPosition() override {}
    void EmitParticle(const SFloat3& position, const SFloat3& tipOffset, float life, const SFloat3& velocity,
                      float size, const float corners[3][2], bool emit) override {
        SprayParticleSeen p;
        // Zeroes the padding after the bool as well, because the runs are later compared with
        // memcmp over whole structs; stray padding bytes would make equal particles differ.
        std::memset(&p, 0, sizeof p);
        p.position = position;
        p.tip = tipOffset;
        p.velocity = velocity;
        p.life = life;
        p.size = size;
        std::memcpy(p.corners, corners, sizeof p.corners);
        p.splash = emit;
        // Recording happens even at a free count of zero, so particles emitted beyond the limit
        // would show up in the size of seen.
        seen.push_back(p);
        if (freeCount > 0)
            --freeCount;
    }
    void UpdateSound(float level, float) override { intensity = level; }
    int32_t GetCapacity() override { return capacity; }
    int32_t GetFreeCount() override { return freeCount; }
    float GetBaseSize() override { return 0.1f; }

    int32_t capacity = 1000, freeCount = 1000;
    // Starts below zero, so a level of 0 that was reported differs from no report at all.
    float intensity = -1;
    std::vector<SprayParticleSeen> seen;
};

// A constant in place of a varying seed, so that the random sequence repeats from run to run.
uint32_t SprayFixedSeed() { return 12345u; }

class PhysSprayTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        hull = std::make_unique<CSimGlobalFrame>(GUID{}, GUID{}, nullptr, 0, 0);
        const SDouble3 geo = {0.9, 0.07, 0};
        hull->SetGeoPosition(&geo);
        hydro = std::make_unique<CSimHydro>();
        const refboat::Mesh box = refboat::BoxMesh({-2, -0.5f, 0}, {2, 0.5f, 0.5f}); // 12 triangles
        hydro->SetMesh(box.vertices.data(), int32_t(box.vertices.size()), box.indices.data(),
                       int32_t(box.indices.size()));
        step = {};
        step.dt = 0.02f;
        // Must stay the reciprocal of dt: 1 / 0.02 = 50.
        step.dtInverse = 50;
    }
    // The hydro and the frame are released before the library they were created under is shut
    // down.
    void TearDown() override {
        hydro.reset();
        hull.reset();
        StartedLibrary::TearDown();
    }
    // Pieces along the bow, flow values `value` at both ends.
    void Pieces(int32_t count, float value) {
        // Keeps the writes below inside the allocation, which has one slot per triangle. A failed
        // ASSERT returns from this helper only; the calling test goes on.
        ASSERT_LE(count, hydro->triangleCount);
        if (!hydro->waterlines) // made on the hydrostatics' first recording
            hydro->waterlines = static_cast<SHydroWaterline*>(
                MemMgrHeapAllocOrThrow(sizeof(SHydroWaterline) * size_t(hydro->triangleCount)));
        hydro->waterlineCount = count;
        // Each piece runs from x 1.5 to 1.9 and is shifted 0.05 in y from the one before: piece 5
        // goes from y -0.15 to 0.25. The last pair of vectors belongs to the two ends.
        for (int32_t i = 0; i < count; ++i)
            hydro->waterlines[i] = {{{1.5f, -0.4f + 0.05f * float(i), 0.2f}, {1.9f, 0.05f * float(i), 0.2f}},
                                    {value, value},
                                    {{1, -1, 0}, {1, 1, 0}}};
    }
    // The physics keeps using the spray passed in, so the spray has to outlive the returned
    // object; the tests declare it first. Prepare receives the frame's matrices before the first
    // Update.
    std::unique_ptr<CPhysSpray> Make(CountingSpray& spray, PhysSpraySeedSource seed = &SprayFixedSeed) {
        auto s = std::make_unique<CPhysSpray>(&spray, hull.get(), hydro.get(), seed);
        s->Prepare(*hull->GetHorToGlbMatrix(), *hull->GetGlbToHorMatrix());
        return s;
    }
    void Run(CPhysSpray& s, int steps) {
        for (int i = 0; i < steps; ++i)
            s.Update(&step, *hull->GetHorToGlbMatrix(), *hull->GetGlbToHorMatrix());
    }

    std::unique_ptr<CSimGlobalFrame> hull;
    std::unique_ptr<CSimHydro> hydro;
    SSimStep step;
};

TEST_F(PhysSprayTest, SameSeedGivesTheSameParticlesAndTheyRise) {
    std::vector<SprayParticleSeen> runs[2];
    for (auto& run : runs) {
        // Both the recorder and the physics are made anew in each pass, so the second run starts
        // from the seed again and not from where the first one stopped.
        CountingSpray spray;
        Pieces(6, -2.0f);
        auto s = Make(spray);
        Run(*s, 50);
        run = spray.seen;
    }
    ASSERT_FALSE(runs[0].empty());
    ASSERT_EQ(runs[0].size(), runs[1].size());
    EXPECT_EQ(std::memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(SprayParticleSeen)), 0);
    for (const SprayParticleSeen& p : runs[0]) {
        EXPECT_TRUE(p.splash);
        EXPECT_GT(p.velocity.z, 0.0f) << "the spray always rises";
        EXPECT_GE(p.life, 5.0f);
        EXPECT_LT(p.life, 7.0f);
    }
}

TEST_F(PhysSprayTest, NeverMoreThanTheFreeParticles) {
    CountingSpray spray;
    spray.capacity = 6000;
    spray.freeCount = 7;
    Pieces(6, -50.0f);
    auto s = Make(spray);
    Run(*s, 1);
    // Shows that the rate asks for more than 7 particles in this one step, so the count below is
    // set by the free particles and not by the rate.
    EXPECT_GT(s->LastRate * step.dt, 7.0f);
    EXPECT_EQ(spray.seen.size(), 7u);
}

TEST_F(PhysSprayTest, NoSprayWithoutPiecesOrWithOnlyPositiveFlow) {
    CountingSpray spray;
    Pieces(0, 0);
    auto s = Make(spray);
    Run(*s, 20);
    EXPECT_EQ(s->LastRate, 0.0f);
    EXPECT_TRUE(spray.seen.empty());
    // The same physics goes on with new pieces, so a rate of zero here has to come from the sign
    // of the flow.
    Pieces(4, 1.0f);
    Run(*s, 20);
    EXPECT_EQ(s->LastRate, 0.0f);
    EXPECT_GT(spray.intensity, 0.0f) << "positive flow still sounds";
    EXPECT_TRUE(spray.seen.empty());
}

TEST_F(PhysSprayTest, SlowRateEmitsSingleParticlesBinomially) {
    CountingSpray spray;
    spray.capacity = 6;
    // Far more than 10000 steps can use up at this rate, so the free count does not distort the
    // statistics.
    spray.freeCount = 1 << 30;
    Pieces(1, -0.5f); // D / L = 0.5: n = 0.5 per second
    auto s = Make(spray);
    const int steps = 10000;
    Run(*s, steps);
    const double p = step.dt * s->LastRate;
    ASSERT_GT(p, 0.0);
    ASSERT_LT(p, 0.5);
    const double mean = steps * p, sigma = std::sqrt(steps * p * (1 - p));
    // With 0.5 per second, p is 0.02 * 0.5 = 0.01: the mean is 100 and sigma about 9.95, so
    // roughly 60 to 140 particles pass. The seed is fixed, so the result does not vary between
    // runs.
    EXPECT_NEAR(double(spray.seen.size()), mean, 4 * sigma);
}

TEST_F(PhysSprayTest, MoreRecordedPiecesThanTheBufferHoldsAreLeftOut) {
    CountingSpray spray;
    Pieces(hydro->triangleCount, -1.0f);
    auto s = Make(spray);
    // Only the count is raised, after the physics was made; the array still has 12 filled slots.
    // Update must therefore limit itself by its own capacity and not by this count.
    hydro->waterlineCount = hydro->triangleCount + 1000; // past the hydro's own slots
    EXPECT_NO_FATAL_FAILURE(Run(*s, 5));
    EXPECT_LE(s->SegmentCount, hydro->triangleCount);
}

TEST_F(PhysSprayTest, TheHullMakesItsSprayPhysicsAtTheStartAndFeedsItAfterEachFrame) {
    refboat::ReferenceBoat boat({false, false, {16, 4, 4}});
    auto* spray = new CountingSpray; // the hull deletes it with itself
    // Attached before Place, because the spray physics is expected to exist once Place has
    // returned.
    boat.simHull->spray = spray;
    boat.Place(-0.1978f);
    CPhysSpray* physics = boat.hull->Spray;
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(physics->Spray, spray);
    EXPECT_EQ(physics->Hydro, &boat.hull->Hydro);
    EXPECT_EQ(physics->SegmentCapacity, boat.hull->Hydro.triangleCount);
    // Driven ahead through the water, the bow makes spray.
    for (int i = 0; i < 50; ++i) {
        // Set again before every frame, so that the water's resistance cannot slow the boat over
        // the run.
        boat.phys->Velocity = {4, 0, 0};
        boat.Frame();
    }
    EXPECT_GT(spray->intensity, 0.0f);
    EXPECT_FALSE(spray->seen.empty());
    boat.phys->StopTree();
    EXPECT_EQ(boat.hull->Spray, nullptr);
}

} // namespace
