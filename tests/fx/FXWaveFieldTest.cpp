// The water surface effects: every name resolves, the values the setters store (specular power,
// bow-wave flags, clamped counts), the technique and map choice, the compiled-in train count in the
// cache record, calm and one-train water against the model worked out in doubles, the distance
// pass, the clip mesh, and a full picture against llvmpipe running the model as GLSL.
#include "fx/FXWaveField.h"

#include "Q3D/OverlayFixture.h"

#include "Q3D/Q3DEffects.h"
#include "Q3D/Q3DTextures.h"
#include "foundation/core/MemMgr.h"
#include "foundation/registry/RegistryApp.h"
#include "fx/FXEffectSources.h"
#include "platform/d3d9/D3D9Control.h"
#include "support/GlReference.h"
#include "support/RegistryFolder.h"
#include "support/TempFolder.h"

#include "WaterReference.h"
#include "support/EffectScene.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The picture is square, so the view can use an aspect ratio of 1, and every pixel lookup below
// indexes row * 256 + column. WaterPoint and DeviceProjection derive their pixel sizes from this
// value, so it can change only together with the rows and columns picked in the tests.
constexpr int kFXWaveFieldSize = 256;
constexpr double kPi = 3.14159265358979323846;

using FXWaveFieldVec3 = std::array<double, 3>;

// The vector must not have length zero, since it is divided by its length without a check. The
// vectors passed here are view, light, half-way and tilted normal directions.
FXWaveFieldVec3 Norm(const FXWaveFieldVec3& v) {
    const double s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / s, v[1] / s, v[2] / s};
}
double Dot(const FXWaveFieldVec3& a, const FXWaveFieldVec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The view: a camera 3 m above the water, looking along the grid's x axis and pitched down;
// vertical field of view 0.8 rad, depth from 1 m to 1000 m.
constexpr double kCameraHeight = 3, kPitch = 0.25, kHalfFov = 0.4, kNear = 1, kFar = 1000;
// Three unit vectors at right angles to each other, in grid coordinates where z points up. The
// grid is right-handed with y to the left, so right is -y, and right, up and forward form the
// left-handed camera frame that PerspectiveLH expects.
const FXWaveFieldVec3 kRight = {0, -1, 0}, kUp = {std::sin(kPitch), 0, std::cos(kPitch)},
                      kForward = {std::cos(kPitch), 0, -std::sin(kPitch)};

// Points are row vectors here: the camera axes fill the columns, and row 3 holds the translation,
// minus the camera position projected on each axis. The camera stands at (0, 0, 3), so only the z
// part of an axis counts. The grid origin, for instance, lands at about (0, -2.91, 0.74) in camera
// space: below the view axis and a little in front.
SDouble4x4 GridToCamera() {
    SDouble4x4 m = Identity();
    const FXWaveFieldVec3 axes[3] = {kRight, kUp, kForward};
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r)
            m.m[r][c] = axes[c][size_t(r)];
        m.m[3][c] = -kCameraHeight * axes[c][2];
    }
    return m;
}

SDouble4x4 FXWaveFieldProjection() {
    return PerspectiveLH(1.0 / std::tan(kHalfFov), 1, kNear, kFar);
}

// The device's pixel centres lie half a pixel from llvmpipe's: the device draws with this one.
SDouble4x4 DeviceProjection() {
    // A pixel is 2/256 wide in normalised coordinates, so 1/256 is half a pixel: the shift goes
    // left in x and up in y. Being in the translation row it is multiplied by w, and therefore
    // stays a constant half pixel after the perspective divide, whatever the depth.
    SDouble4x4 half = Identity();
    half.m[3][0] = -1.0 / kFXWaveFieldSize;
    half.m[3][1] = 1.0 / kFXWaveFieldSize;
    return Times(FXWaveFieldProjection(), half);
}

// Where the ray through the centre of pixel (px, py) meets the water (z = 0), in the grid frame.
FXWaveFieldVec3 WaterPoint(int px, int py) {
    // Undoes the projection for one pixel. Row 240 at column 128 gives ny = -0.879, a ray that
    // falls 0.607 for each metre of depth, so it meets the water at depth 4.94, about 4.33 m ahead
    // of the camera.
    const double f = 1.0 / std::tan(kHalfFov);
    const double nx = (px + 0.5) / kFXWaveFieldSize * 2 - 1, ny = 1 - (py + 0.5) / kFXWaveFieldSize * 2;
    FXWaveFieldVec3 d;
    for (size_t k = 0; k < 3; ++k)
        d[k] = nx / f * kRight[k] + ny / f * kUp[k] + kForward[k];
    // The ray has to point downwards. With this pitch the horizon lies between rows 50 and 51; for
    // row 50 and above, d[2] is positive, t turns negative and the point would lie behind the
    // camera. The tests ask for row 60 at the highest.
    const double t = -kCameraHeight / d[2];
    return {t * d[0], t * d[1], 0};
}

// The scene's lights and water, shared by the tests and the GLSL.
using Water = waterref::Lights;

std::array<double, 3> Rgb(uint32_t argb) {
    return {double((argb >> 16) & 255) / 255, double((argb >> 8) & 255) / 255, double(argb & 255) / 255};
}

// The Fresnel ramp's texels: red falls from 1 at N.V = 0 to 0 at 1.
constexpr int kRampWidth = 64;
// Evaluated at texel centres and rounded to 8 bits, so the ends do not reach the full range: texel
// 0 is 253 and texel 63 is 2.
uint8_t RampTexel(int i) { return uint8_t(std::lround(255.0 * (1.0 - (i + 0.5) / kRampWidth))); }

// Linear filtering across texel centres, clamped at the ends, of the ramp's quantised texels.
double RampAt(double u) {
    // Subtracting 0.5 moves from texture coordinates to texel centres. For u = 0.5, t is 31.5,
    // halfway between texels 31 (129) and 32 (126), which gives 127.5 / 255 = 0.5. Working from
    // the rounded texels rather than from 1 - u keeps the ramp's own rounding out of the tolerance
    // of the tests.
    const double t = std::clamp(u * kRampWidth - 0.5, 0.0, double(kRampWidth - 1));
    // Capped at 62 so that texel i + 1 exists. At the upper end t = 63 gives i = 62 and f = 1,
    // which is exactly the last texel.
    const int i = std::min(int(t), kRampWidth - 2);
    const double f = t - i;
    return (RampTexel(i) * (1 - f) + RampTexel(i + 1) * f) / 255;
}

// A train profile as the wave engine stores it (A16B16G16R16, red = (slope / 2 + 1) / 2): the
// slope table is kSlope sin(2 pi j / width).
constexpr int kProfileWidth = 1024;
constexpr double kSlope = 0.45;
// The encoding covers slopes from -2 to 2. The crest at j = 256 has slope 0.45 and is stored as
// 40140; slope 0 falls on 32767.5 and is stored as 32768 under the default rounding, so it decodes
// to about 0.00003 rather than exactly zero.
uint16_t ProfileRed(int j) {
    const double slope = kSlope * std::sin(2 * kPi * j / kProfileWidth);
    return uint16_t(std::nearbyint((slope * 0.5 + 1) * 0.5 * 65535));
}

// Linear filtering of the stored slopes at a phase in cycles (texel j holds phase j / width).
double SlopeAt(double phase) {
    // Unlike RampAt there is no half-texel shift, because texel j holds the slope at phase j /
    // width itself. Subtracting the floor brings negative phases into range too: -0.3 becomes 0.7.
    const double t = (phase - std::floor(phase)) * kProfileWidth;
    // The remainder matters when the phase is a tiny negative number whose fraction rounds up to
    // 1: t is then 1024 and has to wrap to texel 0. The neighbour i + 1 wraps in the same way, as
    // the profile is periodic.
    const int i = int(t) % kProfileWidth;
    const double f = t - std::floor(t);
    const double red = (ProfileRed(i) * (1 - f) + ProfileRed((i + 1) % kProfileWidth) * f) / 65535;
    // The inverse of ProfileRed: red = (slope / 2 + 1) / 2 solved for the slope.
    return 4 * red - 2;
}

// One train of the tests.
constexpr double kTrainAngle = 0.5, kTrainLength = 8, kTrainBase = 0.3;
constexpr float kTrainFactor = 0.8f;

// The worked-out colour of the model at a point with normal n, without maps: the sky texture as
// reflection, the lit water colour as refraction, specular, fog.
std::array<double, 3> CalmColour(const Water& w, const FXWaveFieldVec3& p, const FXWaveFieldVec3& n,
                                 bool specular) {
    // Everything is in the grid frame, with the camera straight above the origin. GridToCamera and
    // the camera position passed by Draw place it at the same point; if one of them moves, all
    // three must.
    const FXWaveFieldVec3 camera = {0, 0, kCameraHeight};
    const FXWaveFieldVec3 toCamera = {camera[0] - p[0], camera[1] - p[1], camera[2] - p[2]};
    const double distance = std::sqrt(Dot(toCamera, toCamera));
    const FXWaveFieldVec3 v = Norm(toCamera);
    // The light is given as the direction in which it travels, so it is negated to point from the
    // water towards the light before it meets the normal and the half-way vector.
    const FXWaveFieldVec3 l = Norm({-w.fromLight.x, -w.fromLight.y, -w.fromLight.z});
    const FXWaveFieldVec3 h = Norm({l[0] + v[0], l[1] + v[1], l[2] + v[2]});
    const double nv = Dot(n, v), nl = std::max(Dot(n, l), 0.0);
    const double f = RampAt(std::max(nv, 0.0));
    // The same rule that SmoothnessGivesTheSpecularPower checks on the effect: a smoothness of 0.5
    // gives a power of 26.
    const double power = 100.0 * w.smoothness * w.smoothness + 1;
    const double spec = specular ? std::pow(std::max(Dot(n, h), 0.0), power) : 0;
    // Fog grows linearly with the distance and is complete from fogMax on, so at half of fogMax
    // the colour is midway to the fog colour.
    const double fog = std::min(1.0, distance / w.fogMax);
    const auto sky = Rgb(w.sky);
    const double water[3] = {w.water.x, w.water.y, w.water.z}, amb[3] = {w.ambient.x, w.ambient.y, w.ambient.z};
    const double dif[3] = {w.diffuse.x, w.diffuse.y, w.diffuse.z}, sp[3] = {w.specular.x, w.specular.y, w.specular.z};
    const double fc[3] = {w.fog.x, w.fog.y, w.fog.z};
    std::array<double, 3> out{};
    for (size_t i = 0; i < 3; ++i) {
        const double refraction = water[i] * (amb[i] + dif[i] * nl);
        // The Fresnel value blends from the lit water colour to the sky, then the highlight is
        // added on top. Fog is applied after that, so it fades the highlight as well, and the
        // clamp comes last: clamping before the fog would change pixels where the highlight
        // exceeds 1.
        const double rgb = refraction + (sky[i] - refraction) * f + sp[i] * spec;
        out[i] = std::clamp(rgb + (fc[i] - rgb) * fog, 0.0, 1.0);
    }
    return out;
}

class FXWaveFieldTest : public OverlayFixture {
protected:
    // The base set-up has to run before Make creates the device with its square picture.
    void SetUp() override {
        OverlayFixture::SetUp();
        Make(kFXWaveFieldSize, kFXWaveFieldSize);
    }
    // Textures go back through the device's own manager and the buffers belong to the device, so
    // this has to happen while the device still exists. Emptying the list and nulling the pointers
    // means a second call finds nothing to release, and MakeGrid can fill them again on a new
    // device.
    void BeforeDeviceEnd() override {
        for (CQ3DTexture* t : textures)
            device->GetTextureManager()->ReleaseTexture(t);
        textures.clear();
        if (vertexBuffer)
            vertexBuffer->Release();
        if (indexBuffer)
            indexBuffer->Release();
        vertexBuffer = nullptr;
        indexBuffer = nullptr;
    }

    // A one-level texture filled texel by texel (0xAARRGGBB), released with the device.
    CQ3DTexture* Texture(int width, int height, const std::function<uint32_t(int, int)>& texel) {
        // The fixture keeps the texture: callers use the pointer but must not release it. A
        // failure is reported with EXPECT and a null return, as gtest's ASSERT macros cannot be
        // used in a function that returns a value.
        CQ3DTexture* t = device->GetTextureManager()->CreateTexture(uint32_t(width), uint32_t(height),
                                                                   D3DFMT_A8R8G8B8, 0, kQ3DTextureStatic);
        EXPECT_NE(t, nullptr);
        if (!t)
            return nullptr;
        int32_t pitch = 0;
        auto* bits = static_cast<uint8_t*>(t->LockRect(nullptr, &pitch));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t v = texel(x, y);
                // Rows are stepped by the pitch the lock reports, which may be larger than width *
                // 4. The 32-bit value can be copied as it is, since A8R8G8B8 names the bits of
                // such a word from the top down.
                std::memcpy(bits + y * pitch + x * 4, &v, 4);
            }
        t->UnlockRect();
        textures.push_back(t);
        return t;
    }

    CQ3DTexture* Ramp() {
        // Only red carries the ramp; green and blue stay 0 and alpha is opaque.
        return Texture(kRampWidth, 1, [](int x, int) { return 0xFF000000u | uint32_t(RampTexel(x)) << 16; });
    }

    // The profile of the slope table in the wave engine's first format.
    CQ3DTexture* Profile() {
        // Stands apart from Texture because its texels are four 16-bit values, written red first.
        // It is one row high, so the pitch is not needed for stepping.
        CQ3DTexture* t = device->GetTextureManager()->CreateTexture(kProfileWidth, 1, D3DFMT_A16B16G16R16, 0,
                                                                   kQ3DTextureStatic);
        EXPECT_NE(t, nullptr);
        if (!t)
            return nullptr;
        int32_t pitch = 0;
        auto* bits = static_cast<uint16_t*>(t->LockRect(nullptr, &pitch));
        for (int j = 0; j < kProfileWidth; ++j) {
            bits[4 * j] = ProfileRed(j);
            // 32768 is what ProfileRed gives for a slope of zero, so the channels other than red
            // hold a flat profile.
            bits[4 * j + 1] = bits[4 * j + 2] = bits[4 * j + 3] = 32768;
        }
        t->UnlockRect();
        textures.push_back(t);
        return t;
    }

    // The water as a flat grid of 16 x 16 quads from (1, -100) to (201, 100), every vertex with the
    // given train factors and source flags.
    void MakeGrid(const std::array<float, 4>& factors, const std::array<float, 4>& flags) {
        // 17 x 17 = 289 vertices and 512 triangles. The flat area is large enough to fill the view
        // below the horizon: the bottom row of the picture sees the water at about 4 m, past the
        // near edge at x = 1, and the sides stay inside y = -100 to 100 up to the far edge.
        constexpr int n = 16;
        vertices.clear();
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                // Value-initialised, so the height stays 0 and the water flat unless a field is
                // set below.
                SFXWaterVertex v{};
                v.x = 1 + 200.0f * float(i) / n;
                v.y = -100 + 200.0f * float(j) / n;
                std::memcpy(v.sourceFlags, flags.data(), 16);
                std::memcpy(v.trainFactors, factors.data(), 16);
                vertices.push_back(v);
            }
        indices.clear();
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // The corners of one quad: the first has a = 0, b = 1, c = 17 and d = 18, which
                // gives the triangles 0-1-18 and 0-18-17 with a common diagonal a-d. The largest
                // index is 288, well inside 16 bits.
                const uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                               d = uint16_t(c + 1);
                indices.insert(indices.end(), {a, b, d, a, d, c});
            }
        IDirect3DDevice9* dev = device->Direct3DDevice();
        const uint32_t vb = uint32_t(vertices.size() * sizeof(SFXWaterVertex)), ib = uint32_t(indices.size() * 2);
        // Both pointers must be null on entry, because they are overwritten here without a
        // release; a test calls this once for its device. The managed pool lets the buffers
        // survive a device reset, which the tests that lose the device depend on. A failing ASSERT
        // leaves only this method, not the test that called it.
        ASSERT_EQ(dev->CreateVertexBuffer(vb, 0, 0, D3DPOOL_MANAGED, &vertexBuffer, nullptr), D3D_OK);
        ASSERT_EQ(dev->CreateIndexBuffer(ib, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indexBuffer, nullptr), D3D_OK);
        void* p = nullptr;
        vertexBuffer->Lock(0, vb, &p, 0);
        std::memcpy(p, vertices.data(), vb);
        vertexBuffer->Unlock();
        indexBuffer->Lock(0, ib, &p, 0);
        std::memcpy(p, indices.data(), ib);
        indexBuffer->Unlock();
    }

    // Has to run inside the frame, before the draw. It clears the depth to the far value as well
    // as binding the buffers, so a second call in the same frame would wipe depth written in
    // between. Culling is off so that the grid shows from either side, including from below.
    void BindGrid() {
        IDirect3DDevice9* dev = device->Direct3DDevice();
        dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        dev->SetStreamSource(0, vertexBuffer, 0, sizeof(SFXWaterVertex));
        dev->SetIndices(indexBuffer);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }

    int32_t Triangles() const { return int32_t(indices.size() / 3); }

    // Frame values, one train (or none), calm layers without foam or bumps, no bow waves.
    void Setup(CFXWaveField& fx, const Water& w, CQ3DTexture* profile) {
        // Passing no profile means no trains at all. The effect takes the wavelength as its
        // inverse, 1/8 here. In SetWaveParams the third and eighth values are the bump height and
        // the foam factor; both are 0, which leaves the normal to the trains alone, as the model
        // in CalmColour assumes.
        fx.SetFrameParams(DeviceProjection(), w.diffuse, w.ambient, w.specular, w.water, w.transparency);
        const float sines[1] = {float(std::sin(kTrainAngle))}, cosines[1] = {float(std::cos(kTrainAngle))};
        const float inverse[1] = {float(1 / kTrainLength)};
        CQ3DBaseTexture* profiles[1] = {profile};
        fx.InitWaveTrains(profile ? 1 : 0, sines, cosines, inverse, profiles);
        fx.SetWaveParams(1, 0, 0, 1.0f / 32, 1, 0, 1.0f / 32, 0, 1, 0, 1.0f / 16, 0.5f, w.smoothness);
        fx.SetBowWaves(0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    void Draw(CFXWaveField& fx, const Water& w, CQ3DBaseTexture* reflection, CQ3DBaseTexture* sky,
              CQ3DBaseTexture* refraction, CQ3DBaseTexture* distance) {
        // All the phase slots are filled with the same base, whatever number of trains the effect
        // was built for.
        const float phases[kFXWaveTrains] = {float(kTrainBase), float(kTrainBase), float(kTrainBase), float(kTrainBase)};
        CQ3DBaseTexture* none[kFXBowWaves] = {};
        // The null arrays are the values of each bow wave and go with a bow-wave count of 0, as
        // set by Setup. The camera position is given in the grid frame and must agree with the
        // matrix from GridToCamera.
        fx.Render(reflection, GridToCamera(), sky, refraction, distance, w.fogMax, w.fog, 0, phases, nullptr,
                  nullptr, nullptr, nullptr, nullptr, none, {0, 0}, {0, 0}, {0, 0}, w.fromLight,
                  {0, 0, float(kCameraHeight)}, int32_t(vertices.size()), Triangles(),
                  {float(kFXWaveFieldSize), float(kFXWaveFieldSize)});
    }

    static void SaveIfAsked(const char* name, const std::vector<uint32_t>& pixels) {
        // Pictures are written only when the environment variable names a folder, so an ordinary
        // run leaves no files.
        if (const char* folder = std::getenv("KORVANEL_Q3D_IMAGES"))
            SavePng(std::string(folder) + "/" + name + ".png", pixels, kFXWaveFieldSize, kFXWaveFieldSize);
    }

    // The texture bound to a stage of the device after a draw.
    IDirect3DBaseTexture9* StageTexture(uint32_t stage) {
        // GetTexture adds a reference for the caller, which is given back at once. The returned
        // pointer is therefore good for comparing only and must not be released or kept.
        IDirect3DBaseTexture9* t = nullptr;
        device->Direct3DDevice()->GetTexture(stage, &t);
        if (t)
            t->Release();
        return t;
    }

    std::vector<CQ3DTexture*> textures;
    std::vector<SFXWaterVertex> vertices;
    std::vector<uint16_t> indices;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
};

// GetValue copies the parameter's raw bytes without converting them, so the handle must belong to
// a single float; an integer parameter would come back as a meaningless number.
float FXWaveFieldFloatOf(CFX& fx, D3DXHANDLE h) {
    float value = -1;
    fx.Effect()->GetValue(h, &value, 4);
    return value;
}

TEST_F(FXWaveFieldTest, EveryNameResolvesToAHandle) {
    // Built with bow-wave lighting and the full four trains. A name that the compiled effect does
    // not know would leave its handle null.
    CFXWaveField water(device, true, 8, 4);
    CFXWaveFieldClipMesh clip(device);
    const D3DXHANDLE handles[] = {
        water.breakingCondition, water.breakersCosRz, water.breakersSinRz, water.breakersdTextureSize,
        water.breakersTextureOffset, water.bumpCosRz, water.bumpSinRz, water.bumpdTextureSize,
        water.bumpHeightFactor, water.bumpMorphOffset, water.bumpTextureOffset, water.bwActive, water.bwCosAlpha,
        water.bwSinAlpha, water.bwTanAlphaInv, water.bwXv, water.bwXw, water.bwYv, water.bwYw, water.bwLen,
        water.bwAmplitudeTotal, water.bwXFront, water.bwMatrixObjToBowWave, water.bwMatrixBowWaveToObj,
        water.cameraPos, water.dirFromLight, water.dwCosRz, water.dwSinRz, water.dwdWaveLen, water.dwPhaseBase1,
        water.foamCosRz, water.foamSinRz, water.foamdTextureSize, water.foamFactor, water.foamTextureOffset,
        water.fogColor, water.fogMaxDistance, water.lightAmbientColor, water.lightDiffuseColor,
        water.lightSpecularColor, water.matrixObjToPrj, water.rtSize, water.reflection, water.refraction,
        water.textureObjDistanceMap, water.textureReflectionMap, water.textureRefractionMap, water.textureSky,
        water.waterColor, water.waterSpecularPower, water.waterTransparencyDepth, water.textureBump,
        water.textureFoam, water.textureBreakers, water.textureFresnelMap, water.render, water.renderReflRefr,
        water.renderWaterDist, clip.matrixObjToPrj, clip.renderWaveFieldClipMesh};
    for (size_t i = 0; i < std::size(handles); ++i)
        EXPECT_NE(handles[i], nullptr) << "handle " << i;
    for (int i = 0; i < kFXBowWaves; ++i) {
        EXPECT_NE(water.bwFadeFactor[i], nullptr);
        EXPECT_NE(water.textureBWProperties[i], nullptr);
        EXPECT_NE(water.textureDWProperties[i], nullptr);
    }
    // The first and last elements must have handles of their own; if every slot had been given
    // element 0, the null checks above would still pass.
    EXPECT_NE(water.bwFadeFactor[0], water.bwFadeFactor[3]);
    EXPECT_NE(water.textureDWProperties[0], water.textureDWProperties[3]);
    // The literals are compiled in as parameters of their own.
    for (const char* literal : {"lBWLighting", "lBWRenderGrad", "lDWCount"})
        EXPECT_NE(water.Effect()->GetParameterByName(nullptr, literal), nullptr) << literal;
}

// The level reaches the source as decimal text: a negative one still compiles.
TEST_F(FXWaveFieldTest, AnyAnisotropyLevelCompiles) {
    for (int32_t level : {16, 0, -3}) {
        CFXWaveField water(device, false, level, 0);
        int32_t stored = 0;
        water.Effect()->GetValue("gMaxAnisotropy", &stored, 4);
        EXPECT_EQ(stored, level);
    }
}

TEST_F(FXWaveFieldTest, SmoothnessGivesTheSpecularPower) {
    CFXWaveField water(device, false, 0, 0);
    // Power is 100 s * s + 1: 1.1 gives 100 * 1.21 + 1 = 122. The square drops the sign, so -2 is
    // not clamped but gives 401.
    const std::pair<float, float> cases[] = {{1.1f, 122.0f}, {0.0f, 1.0f}, {0.5f, 26.0f}, {-2.0f, 401.0f}};
    for (const auto& [smoothness, power] : cases) {
        // Within each layer the cosine and sine differ, (0.6, 0.8), (-1, 0) and (0, 1), so
        // swapping the two in the setter would show in the checks below.
        water.SetWaveParams(0.6f, 0.8f, 0.25f, 0.03f, -1, 0, 0.04f, 0.5f, 0, 1, 0.07f, 0.5f, smoothness);
        EXPECT_FLOAT_EQ(FXWaveFieldFloatOf(water, water.waterSpecularPower), power) << smoothness;
    }
    // The twelve layer values land in their own parameters.
    const std::pair<D3DXHANDLE, float> values[] = {
        {water.bumpCosRz, 0.6f}, {water.bumpSinRz, 0.8f}, {water.bumpHeightFactor, 0.25f},
        {water.bumpdTextureSize, 0.03f}, {water.foamCosRz, -1}, {water.foamSinRz, 0},
        {water.foamdTextureSize, 0.04f}, {water.foamFactor, 0.5f}, {water.breakersCosRz, 0},
        {water.breakersSinRz, 1}, {water.breakersdTextureSize, 0.07f}, {water.breakingCondition, 0.5f}};
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_FLOAT_EQ(FXWaveFieldFloatOf(water, values[i].first), values[i].second) << "value " << i;
}

TEST_F(FXWaveFieldTest, BowWavesSetTheirFlagsAndAreClampedToFour) {
    CFXWaveField water(device, false, 0, 0);
    // Six entries stand behind each array, so the count of 6 is backed by real data and only the
    // clamp decides how many are stored.
    const SFloat2 fades[6] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}};
    const float xv[6] = {1, 2, 3, 4, 5, 6};
    struct Case {
        int32_t count, stored;
    };
    // The order of the counts matters. Going from 2 to 0, and from 6 to -1, shows that each call
    // rewrites all four flags and turns old waves off. The last case stores four waves again, so
    // that the element checks after the loop read the fourth entry.
    for (const Case c : {Case{2, 2}, Case{0, 0}, Case{6, 4}, Case{-1, 0}, Case{4, 4}}) {
        water.SetBowWaves(c.count, 0.6f, 0.8f, 1.33f, fades, xv, xv, xv, xv);
        EXPECT_EQ(water.bowWaveCount, c.stored) << c.count;
        // Starts at -1, a value no flag takes, so an element that GetValue did not fill fails the
        // comparison.
        int32_t active[4] = {-1, -1, -1, -1};
        water.Effect()->GetValue(water.bwActive, active, sizeof active);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(active[i], i < c.stored ? 1 : 0) << c.count << " element " << i;
    }
    // Index 3 is the last wave kept, so it must hold the fourth entry, (7, 8), and not one of the
    // two that were cut off.
    float fade[2] = {};
    water.Effect()->GetValue(water.bwFadeFactor[3], fade, 8);
    EXPECT_EQ(fade[0], 7);
    EXPECT_EQ(fade[1], 8);
    float xs[4] = {};
    water.Effect()->GetValue(water.bwXv, xs, sizeof xs);
    EXPECT_EQ(xs[3], 4);
    EXPECT_FLOAT_EQ(FXWaveFieldFloatOf(water, water.bwTanAlphaInv), 1.33f);
}

// The train count is compiled in: the cache record keeps it among the literals, and only the
// first m profile textures are bound. More than four trains are cut to four.
class FXWaveFieldCache : public FXWaveFieldTest {
protected:
    RegistryFolder registryFolder;
    TempFolder folder;
};

TEST_F(FXWaveFieldCache, TheTrainCountIsCompiledInAndBindsOnlyItsTextures) {
    // The device from SetUp was made without the cache folder, so it is replaced. The registry is
    // opened before the new device is made, and the grid and the profile come after it, as they
    // belong to that device.
    DeleteDevice();
    CRegistryApp* registry = RegistryAppCreate(StrW(u"KorvanelTests\\Water"));
    ASSERT_NE(registry, nullptr);
    Make(kFXWaveFieldSize, kFXWaveFieldSize, folder.W("cache"));
    MakeGrid({1, 1, 1, 1}, {0, 0, 0, 0});
    CQ3DTexture* profile = Profile();
    // One texture serves for all trains: the check only asks whether a stage holds a profile, not
    // which one. Six entries cover the request for six trains.
    CQ3DBaseTexture* profiles[6] = {profile, profile, profile, profile, profile, profile};
    const float zero[6] = {}, one[6] = {1, 1, 1, 1, 1, 1};
    const Water w;
    struct Case {
        int32_t count, compiled;
    };
    // Both passes use the same record key, which depends on the effect's id alone, so the second
    // pass expects the stored count to have been rewritten from 2 to 4.
    for (const Case c : {Case{2, 2}, Case{6, 4}}) {
        CFXWaveField water(device, true, 0, c.count);
        EXPECT_EQ(water.waveTrainCount, c.compiled);
        // Given the requested count on purpose, not the compiled one, so that a request for six
        // trains is also seen by this call.
        water.InitWaveTrains(c.count, zero, one, one, profiles);
        const StrW literals = Q3DEffectRecordKey(kFXWaveFieldId) + u"\\Literals";
        uint32_t stored = 0;
        int32_t error = 0;
        EXPECT_TRUE(registry->ReadBinary(kRegKindUserProgram, literals, StrW(u"lDWCount"), &stored, 4, &error));
        EXPECT_EQ(stored, uint32_t(c.compiled));
        uint8_t lighting = 0;
        EXPECT_TRUE(registry->ReadBinary(kRegKindUserProgram, literals, StrW(u"lBWLighting"), &lighting, 1, &error));
        EXPECT_EQ(lighting, 1);
        OverlayFixture::Frame(0xFF000000, [&] {
            BindGrid();
            Draw(water, w, nullptr, nullptr, nullptr, nullptr);
        });
        // The profiles occupy stages 8 to 11. With two trains compiled in, 8 and 9 hold the
        // profile and 10 and 11 must be empty.
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(StageTexture(8 + uint32_t(i)), i < c.compiled ? profile->GetBaseTexture() : nullptr)
                << "count " << c.count << " train " << i;
    }
}

// "RenderReflRefr" only with both maps; a missing map binds none; gReflection and gRefraction are
// set again by every draw.
TEST_F(FXWaveFieldTest, TheTechniqueFollowsTheMapsGiven) {
    MakeGrid({0, 0, 0, 0}, {0, 0, 0, 0});
    CFXWaveField water(device, false, 0, 0);
    const Water w;
    Setup(water, w, nullptr);
    CQ3DTexture* map = Texture(4, 4, [](int, int) { return 0xFF336699u; });
    // A second texture, distinct from the first, so that maps bound to each other's stage would be
    // noticed.
    CQ3DTexture* other = Texture(4, 4, [](int, int) { return 0xFF996633u; });
    struct Case {
        CQ3DTexture *reflection, *refraction;
        const char* technique;
    };
    // The case with both maps is followed by ones that lack the reflection and then both, so a map
    // left over from an earlier draw would show on stage 4 or 5.
    for (const Case c : {Case{map, nullptr, "Render"}, Case{map, other, "RenderReflRefr"},
                         Case{nullptr, other, "Render"}, Case{nullptr, nullptr, "Render"}}) {
        // Both flags are cleared before every draw; without that, a value of 1 read afterwards
        // could come from the previous case.
        water.Effect()->SetBool(water.reflection, 0);
        water.Effect()->SetBool(water.refraction, 0);
        OverlayFixture::Frame(0xFF000000, [&] {
            BindGrid();
            Draw(water, w, c.reflection, nullptr, c.refraction, nullptr);
        });
        EXPECT_EQ(water.Effect()->GetCurrentTechnique(), water.Effect()->GetTechniqueByName(c.technique))
            << c.technique;
        EXPECT_EQ(StageTexture(4), c.reflection ? c.reflection->GetBaseTexture() : nullptr);
        EXPECT_EQ(StageTexture(5), c.refraction ? c.refraction->GetBaseTexture() : nullptr);
        int32_t flags[2] = {};
        water.Effect()->GetValue(water.reflection, &flags[0], 4);
        water.Effect()->GetValue(water.refraction, &flags[1], 4);
        EXPECT_EQ(flags[0], 1);
        EXPECT_EQ(flags[1], 1);
    }
}

// Calm water without reflection or refraction maps, with a linear Fresnel ramp: three rows at
// different view angles against the model in doubles.
TEST_F(FXWaveFieldTest, CalmWaterHasTheWorkedOutColourAtThreeRows) {
    MakeGrid({0, 0, 0, 0}, {0, 0, 0, 0});
    CFXWaveField water(device, false, 0, 0);
    const Water w;
    CQ3DTexture* ramp = Ramp();
    // A single texel returns the same sky colour wherever it is sampled, so the model needs no
    // texture coordinates.
    CQ3DTexture* sky = Texture(1, 1, [&](int, int) { return w.sky; });
    // The ramp is a lasting input of the effect, set by its handle; Draw has no argument for it.
    Q3DEffectSetTexture(ramp, water.textureFresnelMap, water.entry);
    const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF000000, [&] {
        Setup(water, w, nullptr);
        BindGrid();
        Draw(water, w, nullptr, sky, nullptr, nullptr);
    });
    SaveIfAsked("fx_water_calm", pixels);
    // In the middle column these rows see the water about 98 m, 13 m and 4.3 m ahead, where N.V is
    // about 0.03, 0.22 and 0.57. They therefore read widely separated parts of the Fresnel ramp
    // and have different amounts of fog.
    for (int row : {60, 120, 240})
        for (int column : {40, 128, 200}) {
            const auto expected = CalmColour(w, WaterPoint(column, row), {0, 0, 1}, true);
            const auto got = Rgb(pixels[size_t(row) * kFXWaveFieldSize + size_t(column)]);
            for (size_t i = 0; i < 3; ++i)
                EXPECT_NEAR(got[i] * 255, expected[i] * 255, 1.5) << "row " << row << " column " << column << " channel " << i;
        }
    EXPECT_EQ(pixels[size_t(10) * kFXWaveFieldSize + 128], 0xFF000000u)
        << "the sky above the horizon stays clear";
}

// One train with a known slope table tilts the normal by -f slope (cos, sin): the colour follows
// through the Fresnel ramp and the diffuse light.
TEST_F(FXWaveFieldTest, OneTrainTiltsTheNormalAsPredicted) {
    MakeGrid({kTrainFactor, 0, 0, 0}, {0, 0, 0, 0});
    CFXWaveField water(device, false, 0, 1);
    Water w;
    CQ3DTexture* ramp = Ramp();
    CQ3DTexture* sky = Texture(1, 1, [&](int, int) { return w.sky; });
    CQ3DTexture* profile = Profile();
    Q3DEffectSetTexture(ramp, water.textureFresnelMap, water.entry);
    const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF000000, [&] {
        Setup(water, w, profile);
        // Comes after Setup, which sets the scene's own specular colour, and replaces it with
        // black. Without the highlight the colour depends on the normal through the ramp and the
        // diffuse light only, which is why CalmColour is called with specular off.
        water.SetFrameParams(DeviceProjection(), w.diffuse, w.ambient, {0, 0, 0}, w.water, w.transparency);
        BindGrid();
        Draw(water, w, nullptr, sky, nullptr, nullptr);
    });
    SaveIfAsked("fx_water_one_train", pixels);
    const double c = std::cos(kTrainAngle), s = std::sin(kTrainAngle);
    double spread = 0;
    for (int row : {150, 190, 240})
        for (int column : {30, 90, 128, 170, 230}) {
            const FXWaveFieldVec3 p = WaterPoint(column, row);
            // The point's position along the train's direction, in wavelengths, less the base
            // phase. Row 240 at column 128 is 3.80 m along it, so the phase is 3.80 / 8 - 0.3 =
            // 0.175, the slope 0.40 and, with the factor 0.8, g = 0.32.
            const double phase = (p[0] * c + p[1] * s) / kTrainLength - kTrainBase;
            const double g = kTrainFactor * SlopeAt(phase);
            const FXWaveFieldVec3 n = Norm({-g * c, -g * s, 1});
            // Remembers the strongest tilt met. If the chosen pixels all saw nearly flat water the
            // colours could match without the train doing anything; the check after the loop asks
            // for at least one slope above about 0.14.
            spread = std::max(spread, 1 - n[2]);
            const auto expected = CalmColour(w, p, n, false);
            const auto got = Rgb(pixels[size_t(row) * kFXWaveFieldSize + size_t(column)]);
            for (size_t i = 0; i < 3; ++i)
                EXPECT_NEAR(got[i] * 255, expected[i] * 255, 1.5) << "row " << row << " column " << column << " channel " << i;
        }
    EXPECT_GT(spread, 0.01) << "the chosen pixels see a tilted normal";
}

// A set-up that fails throws out of the constructors and leaves nothing behind.
TEST_F(FXWaveFieldTest, AFailedSetUpThrowsAndLeavesNothing) {
    // C++ runs no destructor for an object whose constructor throws, so whatever the constructor
    // body had taken must be given back before the exception leaves it. Comparing the live bytes
    // before and after shows anything that was kept.
    const int64_t live = MemMgrLiveBytes();
    d3d9::FaultSet("D3DXCreateEffectCompiler", D3DERR_INVALIDCALL, 2);
    EXPECT_ANY_THROW(CFXWaveField(device, true, 0, 2));
    EXPECT_ANY_THROW(CFXWaveFieldClipMesh{device});
    d3d9::FaultClear();
    EXPECT_EQ(MemMgrLiveBytes(), live);
}

// After the device is lost and reset the effect draws the same picture without being rebuilt.
TEST_F(FXWaveFieldTest, TheSameWaterAfterADeviceReset) {
    MakeGrid({kTrainFactor, 0, 0, 0}, {0, 0, 0, 0});
    CFXWaveField water(device, false, 0, 1);
    const Water w;
    CQ3DTexture* ramp = Ramp();
    CQ3DTexture* sky = Texture(1, 1, [&](int, int) { return w.sky; });
    CQ3DTexture* profile = Profile();
    Q3DEffectSetTexture(ramp, water.textureFresnelMap, water.entry);
    // Called once only, before the first frame. The picture after the reset can match only if the
    // effect still has these parameters and the ramp set above.
    Setup(water, w, profile);
    auto draw = [&] {
        BindGrid();
        Draw(water, w, nullptr, sky, nullptr, nullptr);
    };
    const std::vector<uint32_t> before = OverlayFixture::Frame(0xFF000000, draw);
    // Recovery takes two frames: the first finds the loss and the next one resets the device. Only
    // the frame after those is compared with the picture from before.
    d3d9::SetDeviceLost(device->Direct3DDevice(), true);
    OverlayFixture::Frame(0xFF000000, draw); // finds the device lost
    EXPECT_TRUE(device->IsLost());
    OverlayFixture::Frame(0xFF000000, draw); // resets it
    ASSERT_FALSE(device->IsLost());
    const std::vector<uint32_t> after = OverlayFixture::Frame(0xFF000000, draw);
    EXPECT_TRUE(before == after);
    // Guards the comparison: two pictures that were both blank would be equal too, so a pixel well
    // below the horizon must show water.
    EXPECT_NE(before[size_t(200) * kFXWaveFieldSize + 128], 0xFF000000u);
}

// The view's maps are render targets and its sky strip a dynamic texture, all in the default pool:
// the effect lets go of them after its draw, so that a lost device can be reset (it stayed lost while
// the effect's texture parameters held them).
TEST_F(FXWaveFieldTest, TheDrawLetsGoOfItsMapsAndTheDeviceResets) {
    MakeGrid({0, 0, 0, 0}, {0, 0, 0, 0});
    CFXWaveField water(device, false, 0, 0);
    const Water w;
    Setup(water, w, nullptr);
    CQ3DTextureManager* manager = device->GetTextureManager();
    CQ3DTexture* held[4];
    for (int i = 0; i < 4; ++i) {
        // Elements 0 to 2 are the render targets and 3 is the sky strip; Draw below takes them in
        // the order reflection, sky, refraction, distance, hence the indices 0, 3, 1, 2. They join
        // the fixture's list so that BeforeDeviceEnd gives them back.
        held[i] = i < 3 ? manager->CreateTexture(16, 16, D3DFMT_A8R8G8B8, 0, kQ3DTextureRenderTarget)
                        : manager->CreateTexture(16, 1, D3DFMT_A8R8G8B8, 0, kQ3DTextureDynamic);
        ASSERT_NE(held[i], nullptr);
        textures.push_back(held[i]);
    }
    const auto draw = [&] {
        BindGrid();
        Draw(water, w, held[0], held[3], held[1], held[2]);
    };
    OverlayFixture::Frame(0xFF000000, draw);
    // The device itself holds a reference to each bound texture. Emptying the stages first means
    // that any reference beyond the manager's must come from the effect.
    for (uint32_t stage = 0; stage < 16; ++stage)
        device->SetTexture(stage, nullptr);
    for (CQ3DTexture* t : held) {
        IDirect3DBaseTexture9* base = t->GetBaseTexture();
        // COM offers no call to read a reference count, so one is added and taken away again:
        // Release returns what remains. Direct3D 9 refuses a reset while default-pool resources
        // are still held, which is what the second half of the test tries out.
        base->AddRef();
        EXPECT_EQ(base->Release(), 1u) << "only the texture manager holds it";
    }
    d3d9::SetDeviceLost(device->Direct3DDevice(), true);
    OverlayFixture::Frame(0xFF000000, draw); // finds the device lost
    EXPECT_TRUE(device->IsLost());
    OverlayFixture::Frame(0xFF000000, draw); // resets it
    EXPECT_FALSE(device->IsLost());
}

// The distance pass writes the distance from the camera (here about half a metre, as the 8-bit
// target keeps at most 1).
TEST_F(FXWaveFieldTest, TheDistancePassWritesTheDistance) {
    MakeGrid({0, 0, 0, 0}, {0, 0, 0, 0});
    CFXWaveField water(device, false, 0, 0);
    const Water w;
    Setup(water, w, nullptr);
    // The camera position handed to the pass is moved to 0.5 m above the point seen by this pixel,
    // while the matrix stays the same. The picture thus keeps its layout and the pixel must read
    // 0.5 * 255 = 127.5.
    const FXWaveFieldVec3 p = WaterPoint(128, 240);
    const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF000000, [&] {
        BindGrid();
        water.RenderSurfaceOnly(GridToCamera(), {float(p[0]), float(p[1]), 0.5f}, int32_t(vertices.size()),
                                Triangles());
    });
    EXPECT_EQ(water.Effect()->GetCurrentTechnique(), water.renderWaterDist);
    const uint32_t centre = pixels[size_t(240) * kFXWaveFieldSize + 128];
    EXPECT_NEAR(double(centre & 255), 127.5, 1.0);
    EXPECT_EQ((centre >> 16) & 255, centre & 255);
    // Row 100 sees water about 19 m ahead, some 14 m from the moved camera position, so the stored
    // value saturates.
    EXPECT_GT(pixels[size_t(100) * kFXWaveFieldSize + 128] & 255, 250u) << "farther water";
    EXPECT_EQ(pixels[size_t(10) * kFXWaveFieldSize + 128], 0xFF000000u);
}

// The clip mesh writes depth only, so that the water behind it is not drawn, and gives colour
// writes back.
TEST_F(FXWaveFieldTest, TheClipMeshHidesTheWaterBehindIt) {
    MakeGrid({0, 0, 0, 0}, {0, 0, 0, 0});
    CFXWaveField water(device, false, 0, 0);
    CFXWaveFieldClipMesh clip(device);
    const Water w;
    Setup(water, w, nullptr);
    // A quad across the lower half of the view, 1.5 m in front of the camera (camera space is the
    // clip mesh's object space here).
    const float quad[4][3] = {{-1, -1, 1.5f}, {1, -1, 1.5f}, {1, 0, 1.5f}, {-1, 0, 1.5f}};
    const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
    IDirect3DDevice9* dev = device->Direct3DDevice();
    IDirect3DVertexBuffer9* quadVertices = nullptr;
    IDirect3DIndexBuffer9* quadIndexBuffer = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(sizeof quad, 0, 0, D3DPOOL_MANAGED, &quadVertices, nullptr), D3D_OK);
    ASSERT_EQ(dev->CreateIndexBuffer(sizeof quadIndices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &quadIndexBuffer,
                                     nullptr),
              D3D_OK);
    void* bytes = nullptr;
    quadVertices->Lock(0, sizeof quad, &bytes, 0);
    std::memcpy(bytes, quad, sizeof quad);
    quadVertices->Unlock();
    quadIndexBuffer->Lock(0, sizeof quadIndices, &bytes, 0);
    std::memcpy(bytes, quadIndices, sizeof quadIndices);
    quadIndexBuffer->Unlock();
    CQ3DTexture* sky = Texture(1, 1, [&](int, int) { return w.sky; });
    // The frames draw without a depth buffer unless given one.
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(dev->CreateDepthStencilSurface(kFXWaveFieldSize, kFXWaveFieldSize, D3DFMT_D24S8,
                                             D3DMULTISAMPLE_NONE, 0, true, &depth, nullptr),
              D3D_OK);
    const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF000000, [&] {
        // Must come before BindGrid, whose clear is what sets this surface to the far depth.
        dev->SetDepthStencilSurface(depth);
        BindGrid();
        clip.SetFrameParams(DeviceProjection());
        dev->SetStreamSource(0, quadVertices, 0, 12);
        dev->SetIndices(quadIndexBuffer);
        // The identity matrix takes the quad's corners as camera coordinates. Four vertices of
        // three floats, the stride of 12 above, form two triangles.
        clip.Render(Identity(), 4, 2);
        // Checked between the two draws: if the clip mesh left colour writes off, the water would
        // be missing everywhere and not only behind the quad.
        EXPECT_EQ(device->renderStates[D3DRS_COLORWRITEENABLE], 0xFu);
        // The clip mesh replaced the vertex and index buffers, so the grid's are bound again by
        // hand. Calling BindGrid would also clear the depth that the clip mesh has just written,
        // and the water would show through.
        dev->SetStreamSource(0, vertexBuffer, 0, sizeof(SFXWaterVertex));
        dev->SetIndices(indexBuffer);
        Draw(water, w, nullptr, sky, nullptr, nullptr);
    });
    // Detached from the device before the test gives up its own reference.
    dev->SetDepthStencilSurface(nullptr);
    depth->Release();
    quadVertices->Release();
    quadIndexBuffer->Release();
    EXPECT_EQ(clip.Effect()->GetCurrentTechnique(), clip.renderWaveFieldClipMesh);
    // At 1.5 m the quad's projection covers the whole width from the middle of the picture down.
    // The water at row 240 lies at a depth of 4.94 m and fails the depth test, while row 100 is
    // above the quad's upper edge.
    EXPECT_EQ(pixels[size_t(240) * kFXWaveFieldSize + 128], 0xFF000000u) << "hidden by the clip mesh";
    EXPECT_NE(pixels[size_t(100) * kFXWaveFieldSize + 128], 0xFF000000u) << "water above the clip mesh";
}

} // namespace

namespace {

// The vertex's wave height, train factors and source flags, from its grid position.
float HeightAt(float x, float y) { return 0.3f * std::sin(x / 5) * std::cos(y / 7); }
// The first train weakens with distance, from about 1 at the near edge to 0.5 at the far one; the
// second runs from 0.25 to 0.75 across the grid. The last two stay 0, as the scene has two trains.
std::array<float, 4> FactorsAt(float x, float y) { return {1 - x / 400, 0.5f + y / 400, 0, 0}; }
std::array<float, 4> FlagsAt(float x, float) { return {x < 60 ? 1.0f : 0.0f, 0, 0, 0}; }

// How the full water's inputs are stored: as llvmpipe reads them (8-bit profiles, float object
// distances, one level each), or in the formats, chains and heights that take the device's other ways.
struct FullWaterStores {
    bool wideProfiles = false;  // 16-bit profiles, sampled texel by texel
    bool byteDistances = false; // object distances in an A8R8G8B8 map's red
    bool mipChains = false;     // bump, foam, breakers and profiles with their mip chains
    bool underWater = false;    // a near corner of the grid above the camera, seen from below
};

class FXWaterScene : public FXWaveFieldTest {
protected:
    // Two trains, bump, foam, breakers, a bow wave, both maps with the object distances.
    static waterref::Scene FullScene() {
        waterref::Scene s;
        // Each train lists angle, length, base and slope. The first repeats the constants of the
        // single-train tests, and its slope must stay equal to kSlope, because DrawFullWater can
        // swap its texture for the one from Profile, which is built from that constant.
        s.trains = {{0.5, 8, 0.3, 0.45}, {-0.9, 13, 0.72, 0.3}};
        s.bowWaves = {{0.3, 20, 5, 2, 10, 0.8f, {-0.5f, 1.0f}}};
        s.exactProfiles = true;
        s.distanceByRow = true;
        return s;
    }

    // The grid with heights, factors and flags that vary over it.
    void MakeFullGrid(bool underWater) {
        constexpr int n = 24;
        vertices.clear();
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                SFXWaterVertex v{};
                v.x = 1 + 200.0f * float(i) / n;
                v.y = -100 + 200.0f * float(j) / n;
                // The waves stay within 0.3 of the mean level, so the extra 4 m lifts this corner
                // to at least 3.7 m, above the camera at 3 m.
                v.height = HeightAt(v.x, v.y) + (underWater && v.x < 40 && v.y > 0 ? 4.0f : 0.0f);
                const auto flags = FlagsAt(v.x, v.y), factors = FactorsAt(v.x, v.y);
                std::memcpy(v.sourceFlags, flags.data(), 16);
                std::memcpy(v.trainFactors, factors.data(), 16);
                vertices.push_back(v);
            }
        indices.clear();
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                               d = uint16_t(c + 1);
                indices.insert(indices.end(), {a, b, d, a, d, c});
            }
        // May run more than once in a test, so the earlier pair of buffers is released first;
        // MakeGrid does not do this.
        if (vertexBuffer)
            vertexBuffer->Release();
        if (indexBuffer)
            indexBuffer->Release();
        IDirect3DDevice9* dev = device->Direct3DDevice();
        const uint32_t vb = uint32_t(vertices.size() * sizeof(SFXWaterVertex)), ib = uint32_t(indices.size() * 2);
        ASSERT_EQ(dev->CreateVertexBuffer(vb, 0, 0, D3DPOOL_MANAGED, &vertexBuffer, nullptr), D3D_OK);
        ASSERT_EQ(dev->CreateIndexBuffer(ib, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indexBuffer, nullptr), D3D_OK);
        void* bytes = nullptr;
        vertexBuffer->Lock(0, vb, &bytes, 0);
        std::memcpy(bytes, vertices.data(), vb);
        vertexBuffer->Unlock();
        indexBuffer->Lock(0, ib, &bytes, 0);
        std::memcpy(bytes, indices.data(), ib);
        indexBuffer->Unlock();
    }

    // Draws the full scene on the grid made last; `gl` receives each stage's texels as llvmpipe
    // reads them.
    std::vector<uint32_t> DrawFullWater(const waterref::Scene& s, const FullWaterStores& stores,
                                        std::vector<glref::Scene::SamplerTexture>& gl) {
        const Water& w = s.w;
        IDirect3DDevice9* dev = device->Direct3DDevice();
        // Sixteen empty entries, indexed by the same stage numbers as the device, so a texture
        // ends up in the same slot on both sides.
        gl.assign(16, {});
        // Gives one set of RGBA bytes to both renderers, so that their inputs cannot drift apart.
        // The list for llvmpipe gets a single level even when the device's texture has a chain.
        auto fromBytes = [&](int stage, int width, int height, const std::vector<uint8_t>& rgba, bool clamp,
                             bool chain = false) {
            gl[size_t(stage)] = {width, height, rgba, clamp ? 0x812Fu : 0x2901u, clamp ? 0x812Fu : 0x2901u};
            CQ3DTexture* t = device->GetTextureManager()->CreateTexture(
                uint32_t(width), uint32_t(height), D3DFMT_A8R8G8B8, chain ? uint32_t(kQ3DTextureMipChain) : 0u, kQ3DTextureStatic);
            EXPECT_NE(t, nullptr);
            if (!t)
                return t;
            textures.push_back(t);
            int32_t pitch = 0;
            auto* bits = static_cast<uint8_t*>(t->LockRect(nullptr, &pitch));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const uint8_t* p = &rgba[size_t(y * width + x) * 4];
                    // Reorders the bytes from R, G, B, A to the device's ARGB word: 10, 20, 30, 40
                    // become 0x280A141E.
                    const uint32_t v = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                    std::memcpy(bits + y * pitch + x * 4, &v, 4);
                }
            t->UnlockRect();
            // The smaller levels are made from the top one, so they can follow only once it is
            // filled and unlocked.
            if (chain)
                t->GenerateMipmaps();
            return t;
        };
        std::vector<uint8_t> ramp(size_t(kRampWidth) * 4, 255);
        for (int i = 0; i < kRampWidth; ++i)
            ramp[size_t(i) * 4] = RampTexel(i);
        const bool chains = stores.mipChains;
        CQ3DTexture* fresnel = fromBytes(0, kRampWidth, 1, ramp, true);
        CQ3DTexture* bump = fromBytes(1, 64, 64, waterref::Periodic(0), false, chains);
        CQ3DTexture* foam = fromBytes(2, 64, 64, waterref::Periodic(1), false, chains);
        CQ3DTexture* breakers = fromBytes(3, 64, 64, waterref::Periodic(2), false, chains);
        CQ3DTexture* reflection = fromBytes(4, kFXWaveFieldSize, kFXWaveFieldSize,
                                            waterref::Gradient(kFXWaveFieldSize, kFXWaveFieldSize, 1), true);
        CQ3DTexture* refraction = fromBytes(5, kFXWaveFieldSize, kFXWaveFieldSize,
                                            waterref::Gradient(kFXWaveFieldSize, kFXWaveFieldSize, 2), true);
        // Profile fills a device texture only and leaves gl[8] without texels, so wide profiles
        // suit comparisons between two device pictures, not the one with llvmpipe.
        CQ3DTexture* train0 = stores.wideProfiles
                                  ? Profile()
                                  : fromBytes(8, kProfileWidth, 1, waterref::ProfileBytes(s.trains[0].slope), false, chains);
        CQ3DTexture* train1 = fromBytes(9, kProfileWidth, 1, waterref::ProfileBytes(s.trains[1].slope), false, chains);
        // The profiles repeat along their length but are one texel high, so the second direction
        // is clamped on the llvmpipe side.
        gl[8].wrapT = gl[9].wrapT = 0x812F;
        gl[8].filter = gl[9].filter = 0x2600;
        CQ3DTexture* bowWave = fromBytes(12, 64, 64, waterref::Periodic(3), true);
        CQ3DTexture* sky = Texture(1, 1, [&](int, int) { return w.sky; });
        // The object distances in metres, one per pixel.
        CQ3DTexture* distance = nullptr;
        if (stores.byteDistances) {
            distance = fromBytes(6, kFXWaveFieldSize, kFXWaveFieldSize,
                                 waterref::Gradient(kFXWaveFieldSize, kFXWaveFieldSize, 3), true);
        } else {
            distance = device->GetTextureManager()->CreateTexture(kFXWaveFieldSize, kFXWaveFieldSize,
                                                                  D3DFMT_A32B32G32R32F, 0, kQ3DTextureStatic);
            EXPECT_NE(distance, nullptr);
            if (!distance)
                return {};
            textures.push_back(distance);
            int32_t pitch = 0;
            auto* texels = static_cast<uint8_t*>(distance->LockRect(nullptr, &pitch));
            for (int y = 0; y < kFXWaveFieldSize; ++y)
                for (int x = 0; x < kFXWaveFieldSize; ++x) {
                    // The distance grows with the row, from 5 m at the top to 45 m at the bottom,
                    // and is the same across a row. Floats hold the metres directly, without the 0
                    // to 1 range of the 8-bit map.
                    const float value[4] = {float(5 + 40.0 * y / 255), 0, 0, 1};
                    std::memcpy(texels + y * pitch + x * 16, value, 16);
                }
            distance->UnlockRect();
        }

        CFXWaveField water(device, s.bowLighting, 4, 2);
        // These four are lasting inputs set by handle; the maps, the sky and the bow-wave textures
        // are passed to Render with each draw.
        for (auto [handle, texture] :
             {std::pair{water.textureFresnelMap, fresnel}, std::pair{water.textureBump, bump},
              std::pair{water.textureFoam, foam}, std::pair{water.textureBreakers, breakers}})
            Q3DEffectSetTexture(texture, handle, water.entry);
        IDirect3DSurface9* depth = nullptr;
        EXPECT_EQ(dev->CreateDepthStencilSurface(kFXWaveFieldSize, kFXWaveFieldSize, D3DFMT_D24S8,
                                                 D3DMULTISAMPLE_NONE, 0, true, &depth, nullptr),
                  D3D_OK);
        if (!depth)
            return {};
        const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF000000, [&] {
            dev->SetDepthStencilSurface(depth);
            water.SetFrameParams(DeviceProjection(), w.diffuse, w.ambient, w.specular, w.water, w.transparency);
            // Room for four trains, of which only those in the scene are filled. The calls below
            // name two trains outright, so a scene with another number needs them changed as well.
            float sines[4], cosines[4], inverse[4], phases[4];
            for (size_t i = 0; i < s.trains.size(); ++i) {
                sines[i] = float(std::sin(s.trains[i].angle));
                cosines[i] = float(std::cos(s.trains[i].angle));
                inverse[i] = float(1 / s.trains[i].length);
                phases[i] = float(s.trains[i].base);
            }
            CQ3DBaseTexture* profiles[2] = {train0, train1};
            water.InitWaveTrains(2, sines, cosines, inverse, profiles);
            water.SetWaveParams(std::cos(s.bumpAngle), std::sin(s.bumpAngle), s.bumpHeight, s.bumpScale,
                                std::cos(s.foamAngle), std::sin(s.foamAngle), s.foamScale, s.foamFactor,
                                std::cos(s.breakersAngle), std::sin(s.breakersAngle), s.breakersScale, s.condition,
                                w.smoothness);
            const waterref::BowWave& bw = s.bowWaves[0];
            // One element is enough because SetBowWaves is called with a count of 1; a scene with
            // more bow waves needs longer arrays throughout this call and Render.
            const float zero[1] = {0};
            water.SetBowWaves(1, 0.6f, 0.8f, 1.3f, &bw.fade, zero, zero, zero, zero);
            BindGrid();
            const SDouble4x4 toBowWave = bw.ObjToBowWave(), fromBowWave = Identity();
            CQ3DBaseTexture* bowWaves[kFXBowWaves] = {bowWave, nullptr, nullptr, nullptr};
            water.Render(reflection, GridToCamera(), sky, refraction, distance, w.fogMax, w.fog, s.morph,
                         phases, &bw.length, &bw.amplitude, &toBowWave, &fromBowWave, &bw.front, bowWaves,
                         s.bumpOffset, s.foamOffset, s.breakersOffset, w.fromLight,
                         {0, 0, float(kCameraHeight)}, int32_t(vertices.size()), Triangles(),
                         {float(kFXWaveFieldSize), float(kFXWaveFieldSize)});
            dev->SetDepthStencilSurface(nullptr);
        });
        depth->Release();
        return pixels;
    }
};

// The run program (the quad program over a run's quads) draws the bytes of the pixel program: the
// full scene with its inputs stored every way, drawn both ways (the runs with the widest
// instructions and with SSE2 only), at one thread and at four.
TEST_F(FXWaterScene, TheRunProgramDrawsThePixelProgramsBytes) {
    const waterref::Scene s = FullScene();
    const FullWaterStores cases[] = {{}, {true, true, true, true}};
    std::vector<glref::Scene::SamplerTexture> gl;
    // Path and thread count are settings of the whole rasteriser, not of this device, so the
    // thread count is kept here and put back after the runs.
    const uint32_t threads = d3d9::RasterThreadCount();
    for (const FullWaterStores& stores : cases) {
        MakeFullGrid(stores.underWater);
        std::vector<uint32_t> frames[4];
        // Run 0, the general path on one thread, is the reference; the others are compared with
        // it, and the last differs from run 1 in its thread count only.
        const std::pair<d3d9::RasterPixelPath, uint32_t> runs[4] = {{d3d9::RasterPixelPath::kGeneral, 1},
                                                                    {d3d9::RasterPixelPath::kBest, 1},
                                                                    {d3d9::RasterPixelPath::kSse2, 1},
                                                                    {d3d9::RasterPixelPath::kBest, 4}};
        for (int i = 0; i < 4; ++i) {
            d3d9::SetRasterPixelPath(runs[i].first);
            d3d9::SetRasterThreadCount(runs[i].second);
            frames[i] = DrawFullWater(s, stores, gl);
        }
        // Restored before the first ASSERT below, which could otherwise leave the test early and
        // hand the changed settings to the tests that follow.
        d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
        d3d9::SetRasterThreadCount(threads);
        SaveIfAsked(stores.underWater ? "fx_water_quads_other_stores" : "fx_water_quads", frames[1]);
        ASSERT_EQ(frames[0].size(), size_t(kFXWaveFieldSize) * kFXWaveFieldSize);
        // Counts pixels that are not black, ignoring alpha. Equal frames prove little if the water
        // is missing, so more than half the picture has to be drawn.
        int drawn = 0;
        for (uint32_t p : frames[0])
            drawn += (p & 0xFFFFFF) != 0;
        EXPECT_GT(drawn, kFXWaveFieldSize * kFXWaveFieldSize / 2);
        for (int i = 1; i < 4; ++i) {
            ASSERT_EQ(frames[i].size(), frames[0].size());
            int differing = 0;
            // No tolerance here: a single differing byte, alpha included, counts as a difference.
            for (size_t k = 0; k < frames[0].size(); ++k)
                differing += frames[0][k] != frames[i][k];
            EXPECT_EQ(differing, 0) << "run " << i << (stores.underWater ? " with the other stores" : "");
        }
    }
}

class FXWaterOracle : public FXWaterScene {};

// The full scene: the device and llvmpipe within 2 units on all but 0.5 % of the pixels.
TEST_F(FXWaterOracle, FullWaterMatchesLlvmpipe) {
    const waterref::Scene s = FullScene();
    MakeFullGrid(false);
    std::vector<glref::Scene::SamplerTexture> gl;
    const std::vector<uint32_t> pixels = DrawFullWater(s, {}, gl);
    // DrawFullWater returns an empty picture when a needed surface or texture could not be
    // created.
    ASSERT_FALSE(pixels.empty());

    glref::Scene scene;
    scene.width = scene.height = kFXWaveFieldSize;
    // Uses the plain projection, without the half-pixel shift of DeviceProjection, since that
    // shift only makes up for the device's own pixel centres.
    scene.vertexSource = waterref::VertexSource(Times(GridToCamera(), FXWaveFieldProjection()));
    scene.fragmentSource = waterref::FragmentSource(s);
    scene.samplers = 16;
    scene.samplerTextures = gl;
    scene.textureSize = 1;
    scene.levels = {std::vector<uint8_t>(4, 255)};
    glref::Batch batch;
    // The batch takes plain triangles without indices, so each vertex is repeated for every
    // triangle that uses it: 24 x 24 quads give 3456 entries.
    for (uint16_t index : indices) {
        const SFXWaterVertex& v = vertices[index];
        // Packs a vertex into the three attributes given here: the train factors, then the
        // position with the first source flag in its fourth place, then the next two flags. The
        // order has to match what the vertex source reads.
        batch.vertices.push_back({{v.trainFactors[0], v.trainFactors[1], v.trainFactors[2], v.trainFactors[3]},
                                  {v.x, v.y, v.height, v.sourceFlags[0]},
                                  {v.sourceFlags[1], v.sourceFlags[2]}});
    }
    scene.batches.push_back(batch);
    std::vector<uint32_t> reference;
    std::string error;
    ASSERT_TRUE(glref::RenderSceneInChild(scene, reference, error)) << error;
    SaveIfAsked("fx_water_full", pixels);
    SaveIfAsked("fx_water_full_llvmpipe", reference);
    const glref::PictureDifference difference = glref::ComparePictures(pixels, reference);
    EXPECT_GT(difference.lit, kFXWaveFieldSize * kFXWaveFieldSize / 2);
    // Integer division allows 327 of the 65536 pixels to differ.
    EXPECT_LE(difference.differing, int(pixels.size() / 200)) << "worst difference " << difference.worst;
}

} // namespace
