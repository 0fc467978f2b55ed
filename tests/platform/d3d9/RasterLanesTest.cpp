// The lookups of two pixel quads at once: each of their eight lanes gives the bits of the four-lane
// lookups of its quad, and so of the one-point lookup, with AVX2 and with SSE2.
#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/SoftRaster.h"

#include "platform/d3d9/D3D9TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace d3d9test;

namespace {

// Called once per draw by the probe program with the context of its pixels.
std::function<void(const d3d9::PixelContext&)> gProbe;

void RunProbe(const d3d9::PixelContext& context) {
    if (gProbe) {
        gProbe(context);
        gProbe = nullptr;
    }
}

void LanesProbePixel(const float[d3d9::kVaryingCount][4], const d3d9::PixelContext& context, float c[4]) {
    RunProbe(context);
    c[0] = c[1] = c[2] = c[3] = 0;
}

void LanesProbeQuad(const float[d3d9::kVaryingCount][4][4], const d3d9::PixelContext& context, uint32_t&,
               float c[4][4]) {
    RunProbe(context);
    std::memset(c, 0, sizeof(float[4][4]));
}

// The stages the probe samples: a texture and a map of the same shape, a texture of another shape,
// and stages the fast lookups cannot take.
enum Stage : uint32_t {
    kDiffuse,  // 64 x 32, A8R8G8B8, all levels
    kNormal,   // the same shape, other texels
    kOther,    // 32 x 32
    kUnpacked, // 64 x 32, X8R8G8B8
    kCube,     // a cube map
    kMissing,  // no texture
    kOddSize,  // 48 x 24: wrapped, not a power of two
    kStageCount
};

const char* const kStageNames[] = {"diffuse", "normal",  "other shape", "X8R8G8B8",
                                   "cube",    "missing", "48 x 24"};

// Two quads' points and derivatives; `mask` the pixels wanted.
struct Footprints {
    const char* name;
    float u[8], v[8];
    float ddx[2][2], ddy[2][2];
    uint32_t mask = 0xFF;
};

// A quad whose pixels step by (dx, dy) texels of the 64 x 32 top level in x and (-dy, dx) in y
// (rotated footprints), from (u, v).
void PlaceQuad(Footprints& f, int q, float u, float v, float dx, float dy) {
    const float ux = dx / 64, vx = dy / 32, uy = -dy / 64, vy = dx / 32;
    for (int p = 0; p < 4; ++p) {
        f.u[4 * q + p] = u + float(p & 1) * ux + float(p >> 1) * uy;
        f.v[4 * q + p] = v + float(p & 1) * vx + float(p >> 1) * vy;
    }
    f.ddx[q][0] = ux;
    f.ddx[q][1] = vx;
    f.ddy[q][0] = uy;
    f.ddy[q][1] = vy;
}

Footprints TwoQuads(const char* name, float u0, float v0, float size0, float u1, float v1, float size1,
                    uint32_t mask = 0xFF) {
    Footprints f{name, {}, {}, {}, {}, mask};
    PlaceQuad(f, 0, u0, v0, size0, 0.3f * size0);
    PlaceQuad(f, 1, u1, v1, size1, -0.2f * size1);
    return f;
}

std::vector<Footprints> FootprintCases() {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN(),
                    kInf = std::numeric_limits<float>::infinity();
    std::vector<Footprints> cases = {
        TwoQuads("both magnified", 0.31f, 0.47f, 0.25f, 0.36f, 0.52f, 0.6f),
        TwoQuads("magnified and minified", 0.12f, 0.83f, 0.4f, 0.57f, 0.21f, 5.3f),
        TwoQuads("levels one and three apart", -0.7f, 1.35f, 2.4f, 2.6f, -0.45f, 9.7f),
        TwoQuads("one level, other fractions", 0.05f, 0.95f, 3.1f, 0.66f, 0.07f, 3.7f),
        TwoQuads("beyond the last level", 1.9f, -3.2f, 700.0f, 0.5f, 0.5f, 1.5f),
        TwoQuads("edges and corners", 0.0f, 0.0f, 1.7f, 0.999f, 0.999f, 2.2f),
        TwoQuads("far outside", -123.4f, 77.7f, 2.0f, 1e6f, -1e6f, 3.0f),
        TwoQuads("second quad empty", 0.3f, 0.6f, 2.5f, kNan, kInf, kNan, 0x0F),
        TwoQuads("first quad empty", kNan, -kInf, kInf, 0.7f, 0.2f, 1.3f, 0xA0),
        TwoQuads("some pixels of each", 0.2f, 0.7f, 1.9f, 0.45f, 0.15f, 12.0f, 0x94),
    };
    // Footprints of no size, of far less than a texel (squares below the normal numbers), and of
    // derivatives that are not numbers or beyond any texture.
    Footprints tiny = TwoQuads("no footprint and a subnormal one", 0.3f, 0.3f, 0, 0.6f, 0.6f, 1e-21f);
    Footprints wild = TwoQuads("derivatives not numbers or huge", 0.3f, 0.3f, 1, 0.6f, 0.6f, 1);
    wild.ddx[0][0] = kNan; // reads as 0: the other side decides
    wild.ddy[1][1] = kInf;
    wild.ddx[1][0] = -3e13f;
    // Level 2 exactly (no second level) beside 2.58.
    Footprints whole{"whole level beside a fraction", {}, {}, {}, {}};
    PlaceQuad(whole, 0, 0.4f, 0.4f, 4, 0);
    PlaceQuad(whole, 1, 0.8f, 0.1f, 6, 0);
    cases.push_back(tiny);
    cases.push_back(wild);
    cases.push_back(whole);
    // Random quads across the levels.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> place(-1.5f, 2.5f), level(-2, 8);
    for (int i = 0; i < 24; ++i)
        cases.push_back(TwoQuads("random", place(random), place(random), std::exp2(level(random)),
                                 place(random), place(random), std::exp2(level(random)),
                                 i % 5 ? 0xFF : 0x7E));
    return cases;
}

struct SamplerCase {
    const char* name;
    uint32_t minFilter, magFilter, mipFilter, addressU, addressV;
    uint32_t maxLevel = 0;
    float bias = 0;
};

class RasterLanes : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        static const bool registered = d3d9::RegisterProgram(
            d3d9::BuiltinProgram{"lanes_probe", false, nullptr, LanesProbePixel, 1, false, LanesProbeQuad});
        ASSERT_TRUE(registered);
        ASSERT_EQ(device->CreateVertexDeclaration(kElements, &declaration), D3D_OK);
        device->SetVertexDeclaration(declaration);
        float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        device->SetVertexShaderConstantF(0, identity, 4);
        ASSERT_EQ(device->CreateVertexShaderByName("vs_transform", &vs), D3D_OK);
        ASSERT_EQ(device->CreatePixelShaderByName("lanes_probe", &ps), D3D_OK);
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, 0);
        std::mt19937 random(11);
        MakeTexture(kDiffuse, 64, 32, D3DFMT_A8R8G8B8, random);
        MakeTexture(kNormal, 64, 32, D3DFMT_A8R8G8B8, random);
        MakeTexture(kOther, 32, 32, D3DFMT_A8R8G8B8, random);
        MakeTexture(kUnpacked, 64, 32, D3DFMT_X8R8G8B8, random);
        MakeTexture(kOddSize, 48, 24, D3DFMT_A8R8G8B8, random);
        ASSERT_EQ(device->CreateCubeTexture(16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr),
                  D3D_OK);
        device->SetTexture(kCube, cube);
    }
    void TearDown() override {
        d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
        for (uint32_t stage = 0; stage < kStageCount; ++stage)
            device->SetTexture(stage, nullptr);
        for (IDirect3DTexture9*& t : textures)
            D3DRelease(t);
        D3DRelease(cube);
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetVertexDeclaration(nullptr);
        D3DRelease(vs);
        D3DRelease(ps);
        D3DRelease(declaration);
        DeviceFixture::TearDown();
    }
    void MakeTexture(Stage stage, uint32_t width, uint32_t height, D3DFORMAT format, std::mt19937& random) {
        IDirect3DTexture9*& t = textures[stage];
        ASSERT_EQ(device->CreateTexture(width, height, 0, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        for (uint32_t level = 0; level < t->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc;
            D3DLOCKED_RECT locked;
            t->GetLevelDesc(level, &desc);
            ASSERT_EQ(t->LockRect(level, &locked, nullptr, 0), D3D_OK);
            for (uint32_t y = 0; y < desc.Height; ++y)
                for (uint32_t x = 0; x < desc.Width; ++x)
                    static_cast<uint32_t*>(locked.pBits)[y * uint32_t(locked.Pitch / 4) + x] =
                        uint32_t(random());
            t->UnlockRect(level);
        }
        device->SetTexture(stage, t);
    }
    void UseSampler(const SamplerCase& s) {
        for (uint32_t stage = 0; stage < kStageCount; ++stage) {
            device->SetSamplerState(stage, D3DSAMP_MINFILTER, s.minFilter);
            device->SetSamplerState(stage, D3DSAMP_MAGFILTER, s.magFilter);
            device->SetSamplerState(stage, D3DSAMP_MIPFILTER, s.mipFilter);
            device->SetSamplerState(stage, D3DSAMP_ADDRESSU, s.addressU);
            device->SetSamplerState(stage, D3DSAMP_ADDRESSV, s.addressV);
            device->SetSamplerState(stage, D3DSAMP_MAXMIPLEVEL, s.maxLevel);
            uint32_t bias;
            std::memcpy(&bias, &s.bias, 4);
            device->SetSamplerState(stage, D3DSAMP_MIPMAPLODBIAS, bias);
        }
    }
    // Draws a few pixels with the probe program, which runs `probe` once with their context.
    void Probe(const std::function<void(const d3d9::PixelContext&)>& probe) {
        bool ran = false;
        gProbe = [&](const d3d9::PixelContext& context) {
            probe(context);
            ran = true;
        };
        const std::vector<Vertex> quad = {{-1, 1, 0, 1, ~0u, 0, 0},
                                          {-0.75f, 1, 0, 1, ~0u, 1, 0},
                                          {-1, 0.75f, 0, 1, ~0u, 0, 1},
                                          {-0.75f, 0.75f, 0, 1, ~0u, 1, 1}};
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(Vertex)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        gProbe = nullptr;
        ASSERT_TRUE(ran) << "the probe program did not run";
    }

    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    IDirect3DTexture9* textures[kStageCount] = {};
    IDirect3DCubeTexture9* cube = nullptr;
};

// Differences between two lookups of one lane, with what they were; the first few are kept.
struct Differences {
    int count = 0;
    int compared = 0;
    std::string first;

    void Check(float expected, float got, const std::string& what) {
        ++compared;
        if (std::memcmp(&expected, &got, sizeof got) == 0)
            return;
        if (count++ < 8)
            first += what + ": expected " + std::to_string(expected) + ", got " + std::to_string(got) + "\n";
    }
};

std::string Where(const Footprints& f, const char* stages, int lane, int channel) {
    return std::string(f.name) + ", " + stages + ", lane " + std::to_string(lane) + ", channel " +
           std::to_string(channel);
}

// Each lane of the two-quad lookups of a stage (alone and paired with each other stage) against the
// four-lane lookups of its quad, and those against the one-point lookup of the lane.
void CompareLanes(const d3d9::PixelContext& context, const std::vector<Footprints>& cases, Differences& out) {
    constexpr float kUnset = -1234.5f;
    for (const Footprints& f : cases) {
        for (uint32_t a = 0; a < kStageCount; ++a) {
            float eight[4][8];
            std::fill(&eight[0][0], &eight[0][0] + 32, kUnset);
            d3d9::SampleTextureGradLanes8(context, a, f.u, f.v, f.ddx, f.ddy, f.mask, eight);
            for (int q = 0; q < 2; ++q) {
                const uint32_t mask = f.mask >> (4 * q) & 15;
                if (!mask)
                    continue;
                float four[4][4];
                d3d9::SampleTextureGradLanes(context, a, f.u + 4 * q, f.v + 4 * q, f.ddx[q], f.ddy[q], mask,
                                             four);
                for (int p = 0; p < 4; ++p) {
                    if (!(mask >> p & 1))
                        continue;
                    float one[4];
                    d3d9::SampleTextureGrad(context, a, f.u[4 * q + p], f.v[4 * q + p], f.ddx[q], f.ddy[q],
                                            one);
                    for (int i = 0; i < 4; ++i) {
                        out.Check(four[i][p], eight[i][4 * q + p], Where(f, kStageNames[a], 4 * q + p, i));
                        out.Check(one[i], four[i][p],
                                  Where(f, kStageNames[a], 4 * q + p, i) + " (one point)");
                    }
                }
            }
            for (uint32_t b = 0; b < kStageCount; ++b) {
                float eightA[4][8], eightB[4][8];
                std::fill(&eightA[0][0], &eightA[0][0] + 32, kUnset);
                std::fill(&eightB[0][0], &eightB[0][0] + 32, kUnset);
                d3d9::SampleTexturePairLanes8(context, a, b, f.u, f.v, f.ddx, f.ddy, f.mask, eightA, eightB);
                const std::string stages = std::string(kStageNames[a]) + " with " + kStageNames[b];
                for (int q = 0; q < 2; ++q) {
                    const uint32_t mask = f.mask >> (4 * q) & 15;
                    if (!mask)
                        continue;
                    float fourA[4][4], fourB[4][4];
                    d3d9::SampleTexturePairLanes(context, a, b, f.u + 4 * q, f.v + 4 * q, f.ddx[q], f.ddy[q],
                                                 mask, fourA, fourB);
                    for (int p = 0; p < 4; ++p)
                        if (mask >> p & 1)
                            for (int i = 0; i < 4; ++i) {
                                out.Check(fourA[i][p], eightA[i][4 * q + p],
                                          Where(f, stages.c_str(), 4 * q + p, i));
                                out.Check(fourB[i][p], eightB[i][4 * q + p],
                                          Where(f, stages.c_str(), 4 * q + p, i) + " (second)");
                            }
                }
            }
        }
    }
}

// The four-quad lookups (where the processor has them and takes the quads) against the two-quad ones of
// each half, for consecutive cases taken two at a time; returns how many lanes were compared.
int CompareFourQuads(const d3d9::PixelContext& context, const std::vector<Footprints>& cases, Differences& out) {
    int lanes = 0;
    for (uint32_t a = 0; a < kStageCount; ++a)
        for (uint32_t b = 0; b < kStageCount; ++b) {
            const d3d9::PairLanes8Sampler pair = d3d9::PairLanes8SamplerOf(context, a, b);
            if (!pair.sample16)
                continue;
            for (size_t c = 0; c + 1 < cases.size(); c += 2) {
                const Footprints* halves[2] = {&cases[c], &cases[c + 1]};
                float u[16], v[16], ddx[4][2], ddy[4][2];
                uint32_t quads = 0;
                for (int h = 0; h < 2; ++h) {
                    std::copy(halves[h]->u, halves[h]->u + 8, u + 8 * h);
                    std::copy(halves[h]->v, halves[h]->v + 8, v + 8 * h);
                    for (int q = 0; q < 2; ++q) {
                        std::copy(halves[h]->ddx[q], halves[h]->ddx[q] + 2, ddx[2 * h + q]);
                        std::copy(halves[h]->ddy[q], halves[h]->ddy[q] + 2, ddy[2 * h + q]);
                        quads |= uint32_t((halves[h]->mask >> (4 * q) & 15) != 0) << (2 * h + q);
                    }
                }
                float sixteenA[2][4][8], sixteenB[2][4][8];
                if (!pair.sample16(*pair.a, *pair.b, u, v, ddx, ddy, quads, sixteenA, sixteenB))
                    continue;
                const std::string stages = std::string(kStageNames[a]) + " with " + kStageNames[b] + ", four quads";
                for (int h = 0; h < 2; ++h) {
                    const Footprints& f = *halves[h];
                    float eightA[4][8], eightB[4][8];
                    d3d9::SampleTexturePairLanes8(context, a, b, f.u, f.v, f.ddx, f.ddy, 0xFF, eightA, eightB);
                    for (int lane = 0; lane < 8; ++lane)
                        for (int i = 0; i < 4; ++i) {
                            out.Check(eightA[i][lane], sixteenA[h][i][lane], Where(f, stages.c_str(), lane, i));
                            out.Check(eightB[i][lane], sixteenB[h][i][lane],
                                      Where(f, stages.c_str(), lane, i) + " (second)");
                        }
                    lanes += 8;
                }
            }
        }
    return lanes;
}

} // namespace

// Filters, addressing, the largest level used and the bias, on both pixel paths: two quads at
// different levels, magnified beside minified, a whole level beside a fraction, clamped beyond the
// last level, wrap and clamp, footprints of no size and subnormal ones, derivatives not numbers, and
// masks with a quad empty. The pairs include stages of one shape, of different shapes, and stages
// the fast lookups cannot take (X8R8G8B8, a cube map, none, wrap at 48 x 24).
TEST_F(RasterLanes, EachLaneGivesTheFourLaneLookupsBits) {
    const SamplerCase samplers[] = {
        {"trilinear, wrap", D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTADDRESS_WRAP,
         D3DTADDRESS_WRAP},
        {"trilinear, clamp and wrap, level 1 up, bias", D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR,
         D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, 1, 0.75f},
        {"trilinear, clamp, negative bias", D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP,
         D3DTADDRESS_CLAMP, 0, -1.5f},
        {"bilinear, nearest level", D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, D3DTADDRESS_WRAP,
         D3DTADDRESS_CLAMP},
        {"point, wrap and clamp", D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT, D3DTADDRESS_WRAP,
         D3DTADDRESS_CLAMP},
        {"point magnified, linear minified", D3DTEXF_LINEAR, D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTADDRESS_WRAP,
         D3DTADDRESS_WRAP},
        {"linear magnified, point minified", D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP,
         D3DTADDRESS_WRAP},
        {"top level only", D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP},
        {"point, top level only", D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE, D3DTADDRESS_CLAMP,
         D3DTADDRESS_WRAP},
        {"largest level used beyond the last", D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTADDRESS_WRAP,
         D3DTADDRESS_CLAMP, 9},
        {"top level only, point magnified", D3DTEXF_LINEAR, D3DTEXF_POINT, D3DTEXF_NONE, D3DTADDRESS_WRAP,
         D3DTADDRESS_WRAP},
    };
    const std::vector<Footprints> cases = FootprintCases();
    int fourQuadLanes = 0; // lanes of four-quad lookups compared (AVX-512 only)
    for (const SamplerCase& s : samplers)
        for (d3d9::RasterPixelPath path : {d3d9::RasterPixelPath::kBest, d3d9::RasterPixelPath::kSse2}) {
            SCOPED_TRACE(std::string(s.name) + (path == d3d9::RasterPixelPath::kSse2 ? ", SSE2" : ", best"));
            UseSampler(s);
            d3d9::SetRasterPixelPath(path);
            Differences differences;
            Probe([&](const d3d9::PixelContext& context) {
                CompareLanes(context, cases, differences);
                fourQuadLanes += CompareFourQuads(context, cases, differences);
            });
            EXPECT_EQ(differences.count, 0) << differences.first;
            EXPECT_GT(differences.compared, 10000);
        }
    if (__builtin_cpu_supports("avx512f")) {
        EXPECT_GT(fourQuadLanes, 1000) << "the four-quad lookups were hardly taken";
    }
}
