#include "Sim/Sea/SimHullWaveSource.h"

#include "Sim/Sea/SeaFixtures.h"
#include "Sim/Sea/SimSeaTextures.h"

#include "foundation/maths/Matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace seatest;

class SimHullWaveSourceTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        hull = std::make_unique<CSimGlobalFrame>(TestGuid(1), TestGuid(2), nullptr, 0, 0);
        const SDouble3 geo = {0.7, -0.3, 0};
        hull->SetGeoPosition(&geo);
    }
    void TearDown() override {
        hull.reset();
        StartedLibrary::TearDown();
    }
    // The hull turned by an angle about its vertical.
    void Turn(double angle) {
        const SDouble4x4 m = RotationZ(angle);
        hull->SetMatrix(&m);
    }
    void Update(SHullWaveSource& s, float lambdaIn, float amplitudeIn, bool astern, float dt = 0.1f) {
        const float crest = astern ? -4.0f : 4.0f;
        s.Update(lambdaIn, amplitudeIn, astern, -5, 5, dt, &crest, hull.get());
    }
    // Height at a point of the source's own frame.
    static bool HeightAt(const SHullWaveSource& s, float x, float y, float* h) {
        SDouble4x4 identity;
        MatrixIdentity_d4x4(identity);
        const SFloat3 p = {x, y, 0};
        return s.GetHeightAt(&identity, &p, h);
    }
    std::unique_ptr<CSimGlobalFrame> hull;
};

TEST_F(SimHullWaveSourceTest, SizesThePatternCannotTakeAreRefused) {
    struct Case {
        float length, width;
        bool valid;
    } cases[] = {{10, 3, true}, {10, 0, true}, {10, 24.99f, true}, {0, 1, false}, {-5, 1, false},
                 {10, 25, false}, {10, 30, false}, {10, -1, false}, {NAN, 1, false}, {10, NAN, false},
                 {INFINITY, 1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(SimHullWaveSourceSizeValid(c.length, c.width), c.valid) << c.length << " x " << c.width;
    CSimWaveEngineImpl engine(nullptr, nullptr);
    EXPECT_EQ(engine.AddHullWaveSource(10, 25), nullptr);
    EXPECT_EQ(engine.GetHullWaveSourceCount(), 0);
    SHullWaveSource* source = engine.AddHullWaveSource(10, 3);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(engine.GetHullWaveSourceCount(), 1);
    engine.RemoveHullWaveSource(source);
    EXPECT_EQ(engine.GetHullWaveSourceCount(), 0);
}

TEST_F(SimHullWaveSourceTest, TheWavelengthHasASoftFloor) {
    SHullWaveSource s(nullptr, 16, 4); // lambda0 = 2
    struct Case {
        float lambdaIn, lambda, amplitude;
    } cases[] = {
        {0, 2, 0}, {1, 1.75f, 0.6f / 1.75f}, {2, 2, 0.6f},
        {4, 4, 0.6f}, {6, 6, 0.6f},
    };
    for (const Case& c : cases) {
        Update(s, c.lambdaIn, 0.6f, false);
        EXPECT_FLOAT_EQ(s.lambda, c.lambda) << c.lambdaIn;
        // The crest amplitude is a + k a^2 / 2 of the scaled amplitude a.
        const float k = 6.2831855f / c.lambda;
        EXPECT_NEAR(s.crestAmplitude, c.amplitude + 0.5f * k * c.amplitude * c.amplitude, 1e-6f) << c.lambdaIn;
    }
}

TEST_F(SimHullWaveSourceTest, HeightsOverThePattern) {
    SHullWaveSource s(nullptr, 10, 4); // W = 15, Y0 = 2.4, ramp from -20, rear -40
    Update(s, 6, 0.2f, false);
    const float a = 0.2f, k = 6.2831855f / 6, b2 = 0.5f * k * a * a;
    ASSERT_GT(s.frontExtent, 0.0f);
    float h;
    // Just behind the origin on the track: the crest.
    EXPECT_TRUE(HeightAt(s, -1e-4f, 0, &h));
    EXPECT_FLOAT_EQ(h, a + b2);
    // Half a wavelength behind: the trough.
    EXPECT_TRUE(HeightAt(s, -3, 0, &h));
    EXPECT_FLOAT_EQ(h, -a + b2);
    // Ahead of the origin the bow rise falls to zero at the front.
    EXPECT_TRUE(HeightAt(s, s.frontExtent * 0.5f, 0, &h));
    EXPECT_NEAR(h, 0.5f * (a + b2), 1e-6f);
    // Outside: at the half width, behind the rear limit, past the front.
    EXPECT_FALSE(HeightAt(s, -3, 15, &h));
    EXPECT_EQ(h, 0.0f);
    EXPECT_FALSE(HeightAt(s, -40, 0, &h));
    EXPECT_FALSE(HeightAt(s, s.frontExtent, 0, &h));
    // Inside the region but swept past the front by the side shift: true with height 0.
    EXPECT_TRUE(HeightAt(s, s.frontExtent - 0.01f, 10, &h));
    EXPECT_EQ(h, 0.0f);
    // In the ramp the wake fades linearly: 3 wavelengths behind -30 is half way down.
    EXPECT_TRUE(HeightAt(s, -30, 0, &h));
    EXPECT_NEAR(h, 0.5f * (a + b2), 1e-6f);
    // On the side the crests sweep back at 38 degrees and the height narrows to 0 at W.
    const float y = 8.7f, shift = (y - 2.4f) / std::tan(0.6632251143455505f);
    EXPECT_TRUE(HeightAt(s, -6 - shift, y, &h));
    EXPECT_NEAR(h, (a + b2) * (15 - y) / (15 - 2.4f), 2e-3f);
}

TEST_F(SimHullWaveSourceTest, ABatchAddsWhatSingleQueriesGiveAndSkipsOnlyWhatLiesOutside) {
    SHullWaveSource s(nullptr, 10, 4); // half width 15, rear limit -40
    Update(s, 6, 0.2f, false);
    const float front = s.frontExtent;
    struct Case {
        const char* what;
        double angle; // of the query frame in the source's
        std::vector<SFloat3> points; // query frame
    };
    const Case cases[] = {
        {"just behind the rear limit", 0, {{-40.2f, 0, 0}, {-40.0001f, 3, -1}}},
        {"just beyond the half width", 0, {{-3, 15.0001f, 0}, {-8, 15.3f, 0.5f}}},
        {"just past the front", 0, {{front + 1e-4f, 0, 0}, {front + 0.5f, -1, 0}}},
        {"far outside and just inside the rear", 0, {{-300, 0, 0}, {-39.999f, 0, 0}}},
        {"far outside and just inside the side", 0, {{-5, -200, 0}, {-5, -14.999f, 0}}},
        {"turned, inside", 2.0, {{3, 1, 0}, {-2, 4, 1}, {0.5f, -6, -2}}},
        {"turned, straddling the side", -1.2, {{10, 14.9f, 0}, {-30, 40, 0}}},
    };
    for (const Case& c : cases) {
        const SDouble4x4 m = RotationZ(c.angle);
        std::vector<SHydroPoint> batch(c.points.size());
        float bounds[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
        for (size_t i = 0; i < batch.size(); ++i) {
            batch[i].position = c.points[i];
            batch[i].waterHeight = 1.0f;
            for (int k = 0; k < 3; ++k) {
                bounds[k] = std::min(bounds[k], (&c.points[i].x)[k]);
                bounds[3 + k] = std::max(bounds[3 + k], (&c.points[i].x)[k]);
            }
        }
        s.AddHeights(&m, batch.data(), int32_t(batch.size()), bounds);
        for (size_t i = 0; i < batch.size(); ++i) {
            float h;
            s.GetHeightAt(&m, &c.points[i], &h);
            EXPECT_EQ(batch[i].waterHeight, 1.0f + h) << c.what << ", point " << i;
        }
    }
    // The inside points of the mixed batches do lie under the pattern.
    float h;
    EXPECT_TRUE(HeightAt(s, -39.999f, 0, &h));
    EXPECT_NE(h, 0.0f);
}

TEST_F(SimHullWaveSourceTest, TheSourceFollowsTheHullAndTurnsAtOnceWhenGoingAstern) {
    SHullWaveSource s(nullptr, 10, 4);
    Turn(0.5);
    Update(s, 6, 0.2f, false);
    // Going ahead the source looks along the hull's -x axis: heading 0.5 + pi, reduced.
    EXPECT_NEAR(s.heading, 0.5f - float(kPi), 1e-5f);
    EXPECT_EQ(s.motionMode, 2);
    // A turn of the hull is followed smoothly: a fraction dt / 2 of the difference a step.
    Turn(0.7);
    Update(s, 6, 0.2f, false, 0.2f);
    EXPECT_NEAR(s.heading, 0.5f - float(kPi) + 0.1f * 0.2f, 1e-5f);
    // Astern the source looks along +x at once.
    Update(s, 6, 0.2f, true, 0.2f);
    EXPECT_NEAR(s.heading, 0.7f, 1e-5f);
    EXPECT_EQ(s.motionMode, 1);

    // The source's frame: its origin is the hull-frame point (X, 0, 0), its z axis the vertical.
    SDouble4x4 sourceToGlb;
    MatrixInvert_d4x4(s.glbToSource, sourceToGlb);
    SDouble3 expectedOrigin;
    VecTransform_f3_d4x4_d3({s.originX, 0, 0}, *hull->GetGlobalMatrix(), expectedOrigin);
    ExpectNear3({sourceToGlb.m[3][0], sourceToGlb.m[3][1], sourceToGlb.m[3][2]}, expectedOrigin, 1e-6);
    const SDouble4x4& horToGlb = *hull->GetHorToGlbMatrix();
    ExpectNear3({sourceToGlb.m[2][0], sourceToGlb.m[2][1], sourceToGlb.m[2][2]},
                {horToGlb.m[2][0], horToGlb.m[2][1], horToGlb.m[2][2]}, 1e-12);

    // Reset: back to the start state and the fixed matrix.
    s.Reset();
    EXPECT_EQ(s.motionMode, 0);
    EXPECT_EQ(s.lambda, s.lambda0);
    EXPECT_EQ(s.glbToSource.m[3][2], -6371007.181);
    EXPECT_EQ(s.glbToSource.m[1][1], -1.0);
}

TEST_F(SimHullWaveSourceTest, TheWaveOriginMovesTowardsTheCrestHint) {
    SHullWaveSource s(nullptr, 10, 4);
    // Ahead: q = p + 0.3 (xBow - p) = 4 - 2.7 = 1.3, at least xBow + lambda/4 = -3.5.
    Update(s, 6, 0.2f, false, 0.3f);
    EXPECT_NEAR(s.originX, 0.2f * 1.3f, 1e-6f);
    EXPECT_NEAR(s.frontExtent, std::max(s.originX + 5, 0.8f), 1e-6f);
    for (int i = 0; i < 100; ++i)
        Update(s, 6, 0.2f, false, 1.5f);
    EXPECT_NEAR(s.originX, 1.3f, 1e-5f);
    // A hull at rest: flat wake, the smallest front extent.
    SHullWaveSource rest(nullptr, 10, 4);
    const float crest = 5;
    rest.Update(0, 0, true, -5, 5, 0.1f, &crest, hull.get());
    float h;
    EXPECT_TRUE(HeightAt(rest, -1, 0, &h));
    EXPECT_EQ(h, 0.0f);
    EXPECT_GE(rest.frontExtent, 0.001f);
}

class SimHullWaveTextureTest : public SeaDeviceTest {};

TEST_F(SimHullWaveTextureTest, TheTextureIsWrittenOnlyWhenStale) {
    MakeDevice({D3DFMT_A16B16G16R16, D3DFMT_A16B16G16R16F});
    CSimGlobalFrame frame(TestGuid(1), TestGuid(2), nullptr, 0, 0);
    SHullWaveSource s(&manager, 10, 4);
    ASSERT_NE(s.texture, nullptr);
    ASSERT_EQ(s.texture->GetFormat(), D3DFMT_A32B32G32R32F);
    const float crest = 4;
    s.Update(6, 0.2f, false, -5, 5, 0.1f, &crest, &frame);
    ASSERT_TRUE(s.textureStale);
    s.UpdateTexture();
    EXPECT_FALSE(s.textureStale);
    std::vector<float> expected(32 * 4);
    for (int32_t j = 0; j < 32; ++j) {
        float v[4];
        s.GetTexelValues(j, v);
        for (int c = 0; c < 4; ++c)
            expected[size_t(4 * j + c)] = (v[c] + 1) * 0.5f;
    }
    // Texel 0: h = A + b2 scaled by s2, blue 0, alpha s2, each halved before the encoding.
    const float a = 0.2f, k = 6.2831855f / 6;
    EXPECT_NEAR(expected[1], (((a + 0.5f * k * a * a) * s.s2 * 0.5f) + 1) * 0.5f, 1e-6f);
    EXPECT_NEAR(expected[3], ((s.s2 * 0.5f) + 1) * 0.5f, 1e-6f);
    const std::vector<uint8_t> bytes = TopLevel(s.texture, 32 * 16);
    std::vector<float> written(32 * 4);
    std::memcpy(written.data(), bytes.data(), bytes.size());
    EXPECT_EQ(written, expected);
}

} // namespace
