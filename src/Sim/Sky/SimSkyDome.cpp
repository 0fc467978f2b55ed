// The sky dome: its screen grid on the device, its draw, and the scattering model on the CPU.
#include "Sim/Sky/SimSkyDome.h"

#include "Sim/Scene/SimScene.h"
#include "Sim/Sky/SimMoon.h"

#include "Q3D/CameraMath.h"
#include "Q3D/Q3DBuffers.h"
#include "Q3D/Q3DDevice.h"
#include "fx/FXSky.h"

#include <algorithm>
#include <cmath>

namespace {

float SimSkyDomeDot(const SFloat3& a, const SFloat3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float SimSkyDomeLength(const SFloat3& a) {
    return std::sqrt(SimSkyDomeDot(a, a));
}

// A direction from the earth's centre, as floats.
SFloat3 DirectionOf(const SDouble3& p) {
    const SFloat3 f = {float(p.x), float(p.y), float(p.z)};
    const float l = SimSkyDomeLength(f);
    // A zero vector stays zero instead of becoming NaN; Render relies on this when the scene has
    // no moon.
    return l > 0 ? SFloat3{f.x / l, f.y / l, f.z / l} : SFloat3{0, 0, 0};
}

} // namespace

// The buffers are stored in the caller's pointers as soon as they are created, so if a later step
// throws, the caller can still release what exists. Both are locked together because fill writes
// vertices and indices in one call, and it must stay within the two counts.
void SkyGridUpload(CQ3DDevice* device, int32_t vertexCount, int32_t indexCount, void (*fill)(float*, uint16_t*),
                   CQ3DVertexBuffer*& vertexBuffer, CQ3DIndexBuffer*& indexBuffer) {
    CQ3DBufferManager* buffers = device->bufferManager;
    vertexBuffer = buffers->CreateVertexBuffer(uint32_t(vertexCount), 2 * sizeof(float), false);
    indexBuffer = buffers->CreateIndexBuffer(uint32_t(indexCount), D3DFMT_INDEX16, false);
    auto* vertices = static_cast<float*>(vertexBuffer->buffer->Lock(0, 0, 0));
    auto* indices = static_cast<uint16_t*>(indexBuffer->buffer->Lock(0, 0, 0));
    fill(vertices, indices);
    indexBuffer->buffer->Unlock();
    vertexBuffer->buffer->Unlock();
}

void SkyGridRelease(CQ3DDevice* device, CQ3DVertexBuffer*& vertexBuffer, CQ3DIndexBuffer*& indexBuffer) {
    if (indexBuffer)
        device->bufferManager->ReleaseBuffer(indexBuffer);
    if (vertexBuffer)
        device->bufferManager->ReleaseBuffer(vertexBuffer);
    indexBuffer = nullptr;
    vertexBuffer = nullptr;
}

CSimSkyDome::CSimSkyDome(CSimManager* manager, CSimScene* scene) : scene(scene), manager(manager) {
    CQ3DDevice* device = manager ? manager->GetDevice() : nullptr;
    if (!device)
        return;
    effect = new CFXSkyDome(device);
    try {
        SkyGridUpload(device, vertexCount, indexCount, BuildGrid, vertexBuffer, indexBuffer);
    } catch (...) {
        // The destructor does not run after a throwing constructor, so the effect and a
        // half-finished grid are released here.
        ReleaseDevice();
        throw;
    }
}

CSimSkyDome::~CSimSkyDome() {
    ReleaseDevice();
}

// Buffers are only created after the effect, so without one there is no grid and the manager,
// which may be null, is not touched.
void CSimSkyDome::ReleaseDevice() {
    if (effect)
        SkyGridRelease(manager->GetDevice(), vertexBuffer, indexBuffer);
    delete effect;
    effect = nullptr;
}

void CSimSkyDome::Render(const SViewDrawContext* context) {
    if (!effect || !scene)
        return;
    CQ3DDevice* device = manager->GetDevice();
    device->SetIndices(indexBuffer);
    device->SetStreamSource(vertexBuffer, 0);
    CSimSceneImpl* world = SimSceneImplOf(scene);
    const SFloat3 toMoon = DirectionOf(world->GetMoon() ? world->GetMoon()->position : SDouble3{0, 0, 0});
    const SFloat3 toSun = DirectionOf(world->GetSunPosition());
    CSimCamera* camera = context->camera;
    const SDouble4x4& m = *camera->GetMatrix();
    // Near 6.4 million a float steps by 0.5 m, which changes the model's density term by only
    // about 1.3e-5 of its value.
    const SFloat3 c = {float(m.m[3][0]), float(m.m[3][1]), float(m.m[3][2])};
    effect->Render(m, camera->GetDeviceCamera()->projectionInv, c, SimSkyDomeLength(c), toMoon, toSun,
                   moonIntensity, sunIntensity, moonRayleigh, sunRayleigh, moonMie, sunMie, moonAsymmetry,
                   sunAsymmetry, exposure, vertexCount, indexCount / 3);
}

float ScatteringScale(float cosine) {
    const float x = 1.0f - cosine;
    return 0.25f * std::exp(-0.00287f + x * (0.459f + x * (3.83f + x * (-6.80f + x * 5.25f))));
}

// Solves |s + t d| = radius for t, which needs d to have unit length. From 3 units out, heading
// outwards, with radiusSquared 25: b = -3, disc = 9 - (9 - 25) = 25, and the result is -3 + 5 = 2.
float RayOuterSphereDistance(const SFloat3& s, const SFloat3& d, float radiusSquared) {
    const float b = -SimSkyDomeDot(d, s);
    // A ray that misses the sphere has a negative discriminant; clamped to 0 it yields the closest
    // approach b instead of NaN.
    const float disc = std::max(b * b - (SimSkyDomeDot(s, s) - radiusSquared), 0.0f);
    const float root = std::sqrt(disc);
    return std::max(b - root, b + root);
}

// Splits the ray up to the outer sphere into two equal segments and sums the light scattered at
// the middle of each, per light and colour channel. The target only gives the direction, its
// distance does not count; it must differ from the camera's position, or dl is 0.
void CSimSkyDome::ComputeScattering(const SDouble3& cameraD, const SDouble3& targetD, const SFloat3& moonDir,
                                    const SFloat3& sunDir, SFloat3& viewDirection, SFloat3& moonColour,
                                    SFloat3& sunColour) const {
    const SFloat3 c = {float(cameraD.x), float(cameraD.y), float(cameraD.z)};
    const SFloat3 p = {float(targetD.x), float(targetD.y), float(targetD.z)};
    SFloat3 d = {p.x - c.x, p.y - c.y, p.z - c.z};
    const float dl = SimSkyDomeLength(d);
    d = {d.x / dl, d.y / dl, d.z / dl};
    viewDirection = d;
    const float far = RayOuterSphereDistance(c, d, kOuterRadiusSquared);
    const float cl = SimSkyDomeLength(c);
    // Relative air density at the camera: 1 at the inner radius, exp(-0.251) = 0.78 at 10 km above
    // it.
    const float e0 = std::exp((kInnerRadius - cl) * kScaleOverScaleDepth);
    const float offset = e0 * ScatteringScale(SimSkyDomeDot(d, c) / cl);
    const float l = far / 2;
    const float scaled = l * kScale;
    // With far = 80000 m, l is 40000 and the samples lie 20000 m and 60000 m along the ray.
    SFloat3 q = {c.x + d.x * l / 2, c.y + d.y * l / 2, c.z + d.z * l / 2};
    const SFloat3* lights[2] = {&moonDir, &sunDir};
    const float kr[2] = {moonRayleigh, sunRayleigh}, km[2] = {moonMie, sunMie};
    float front[2][3] = {};
    for (int sample = 0; sample < 2; ++sample) {
        const float h = SimSkyDomeLength(q);
        const float e = std::exp((kInnerRadius - h) * kScaleOverScaleDepth);
        const float viewScale = ScatteringScale(SimSkyDomeDot(d, q) / h);
        for (int k = 0; k < 2; ++k) {
            // Offset less e * viewScale is the depth between camera and sample; the light's term
            // adds the depth from the sample out towards the light.
            const float scatter =
                offset + e * (ScatteringScale(SimSkyDomeDot(*lights[k], q) / h) - viewScale);
            for (int ch = 0; ch < 3; ++ch) {
                // The Rayleigh part differs by channel through kInvWavelength4, the Mie part dims
                // all three alike.
                const float attenuation =
                    std::exp(-scatter * (kInvWavelength4[ch] * kr[k] * kFourPi + km[k] * kFourPi));
                front[k][ch] += attenuation * e * scaled;
            }
        }
        q = {q.x + d.x * l, q.y + d.y * l, q.z + d.z * l};
    }
    // These factors are constant along the ray, so they are applied once after the sum. Mie
    // scattering enters through the attenuation only.
    moonColour = {front[0][0] * kInvWavelength4[0] * (moonRayleigh * moonIntensity),
                  front[0][1] * kInvWavelength4[1] * (moonRayleigh * moonIntensity),
                  front[0][2] * kInvWavelength4[2] * (moonRayleigh * moonIntensity)};
    sunColour = {front[1][0] * kInvWavelength4[0] * (sunRayleigh * sunIntensity),
                 front[1][1] * kInvWavelength4[1] * (sunRayleigh * sunIntensity),
                 front[1][2] * kInvWavelength4[2] * (sunRayleigh * sunIntensity)};
}

void CSimSkyDome::ComputeColor(const SFloat3&, const SFloat3&, const SFloat3&, const SFloat3& moonColour,
                               const SFloat3& sunColour, SFloat3& colour) const {
    // Maps any non-negative sum below 1: at the default exposure of 4 a sum of 0.25 gives 1 -
    // exp(-1) = 0.63, and 0 stays black.
    colour = {1.0f - std::exp(-exposure * (moonColour.x + sunColour.x)),
              1.0f - std::exp(-exposure * (moonColour.y + sunColour.y)),
              1.0f - std::exp(-exposure * (moonColour.z + sunColour.z))};
}

void CSimSkyDome::BuildGrid(float* vertices, uint16_t* indices) {
    const float a = 51.0f / 50.0f, b = 34.0f / 33.0f;
    int32_t n = 0;
    for (int32_t j = 0; j <= kRows; ++j)
        for (int32_t i = 0; i <= kColumns; ++i) {
            // Columns run from -1.02 to 1.02 in steps of 0.0408, so the outermost ones lie just
            // off the screen.
            vertices[n++] = float(i) * 2 * a / float(kColumns) - a;
            vertices[n++] = -(float(j) * 2 * b / float(kRows) - b);
        }
    n = 0;
    for (int32_t j = 0; j < kRows; ++j)
        for (int32_t i = 0; i < kColumns; ++i) {
            // 51 is the number of vertices in a row, kColumns + 1, and has to change with it. Cell
            // j = 1, i = 2 gives v = 53 and the triangles 53, 54, 104 and 104, 54, 105. The
            // largest index is 1733, the last vertex, well within 16 bits.
            const auto v = uint16_t(51 * j + i);
            const uint16_t quad[6] = {v, uint16_t(v + 1), uint16_t(v + 51), uint16_t(v + 51), uint16_t(v + 1),
                                      uint16_t(v + 52)};
            std::copy(quad, quad + 6, indices + n);
            n += 6;
        }
}
