/*
 * Turns the positions of the sun and moon into the light of one frame and samples the sky's
 * scattering model for colours. ComputeViewFrameLight finds both light directions, lets
 * ChooseFrameLight pick the source and its intensities from their zenith angles, and fills the
 * draw context from that choice. ComputeSkyStrip steps up the sky in the viewing direction and
 * sends each point through ViewSkyColor and SkyStripTexel. The functions share no state; results
 * go back through return values and output parameters.
 */
#include "Sim/View/SimViewLight.h"

#include "Sim/Sky/SimSkyDome.h"

#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kDiffuseFadeStart = 1.553343f; // radians: 89 degrees
constexpr float kAmbientFloor = 0.075f;

SFloat3 Scaled(const SFloat3& v, float k) { return {v.x * k, v.y * k, v.z * k}; }
SFloat3 Negated(const SFloat3& v) { return {-v.x, -v.y, -v.z}; }

// The zenith angle of a light travelling along the horizontal direction l.
float ZenithOf(const SFloat3& l) { return std::acos(std::clamp(-l.z, -1.0f, 1.0f)); }

// A zero vector stays zero: a body at the earth's centre (never placed) lights along no direction.
SFloat3 UnitOrZero(const SFloat3& v) {
    SFloat3 out;
    return VecNormalizeTry_f3(v, out) ? out : SFloat3{0, 0, 0};
}

} // namespace

SFrameLightChoice ChooseFrameLight(float zs, float zm) {
    float sunAmbient = 0.5f, sunDiffuse = 0.5f, moonAmbient = 0.125f, moonDiffuse = 0.125f;
    if (zs > kHalfPi)
        sunAmbient = 0.5f * std::max(0.0f, 1 - (zs - kHalfPi) / 0.2617994f);
    // 0.06981317 is 4 degrees, counted from 89, so the sun's diffuse light is gone at 93 degrees.
    if (zs > kDiffuseFadeStart)
        sunDiffuse = 0.5f * std::max(0.0f, 1 - (zs - kDiffuseFadeStart) / 0.06981317f);
    if (zm > kHalfPi)
        moonAmbient = 0.125f * std::max(0.0f, 1 - (zm - kHalfPi) / 0.08726647f);
    if (zm > kDiffuseFadeStart)
        moonDiffuse = 0.125f * std::max(0.0f, 1 - (zm - kDiffuseFadeStart) / 0.034906585f);
    const float ambient = std::max(std::max(sunAmbient, moonAmbient), kAmbientFloor);
    // With the sun at 102 degrees its ambient is 0.5 x (1 - 12/15) = 0.1, so a high moon lights
    // with 0.125 - 0.1 = 0.025. Taking the difference makes the moonlight start from zero at the
    // switch, by when the sun's diffuse light has already faded out.
    if (moonDiffuse <= sunAmbient)
        return {ambient, sunDiffuse, false};
    return {ambient, moonDiffuse - sunAmbient, true};
}

void ComputeViewFrameLight(const SViewLightInput& in, SViewFrameLight& out) {
    const SFloat3 sunLight = UnitOrZero({float(-in.sunPosition.x), float(-in.sunPosition.y), float(-in.sunPosition.z)});
    SFloat3 moonHor;
    // The moon is near enough for the camera's place on the earth to matter, so its direction is
    // taken from the camera; the sun's is taken from the earth's centre.
    VecTransform_d3_d4x4_f3(in.moonPosition, in.cameraFrameInverse, moonHor);
    const SFloat3 moonLightHor = UnitOrZero(Negated(moonHor));
    SFloat3 moonLight;
    VecRotate_f3_d4x4(moonLightHor, in.cameraFrame, moonLight);

    SFloat3 sunHor, moonBack;
    VecRotate_f3_d4x4(sunLight, in.cameraFrameInverse, sunHor);
    VecRotate_f3_d4x4(moonLight, in.cameraFrameInverse, moonBack);
    const SFrameLightChoice choice = ChooseFrameLight(ZenithOf(sunHor), ZenithOf(moonBack));

    const SFloat3& lightHor = choice.moon ? moonBack : sunHor;
    const float a = choice.ambient, d = choice.diffuse;
    // Sine of the light's elevation, 0 below the horizon. The fifth root lifts low light: at 30
    // degrees 0.5 becomes 0.87, so a = d = 0.5 gives a brightness of 0.94.
    const float e = std::max(0.0f, -lightHor.z);
    const float brightness = a + d * std::pow(e, 0.2f);

    SViewDrawContext& c = out.context;
    c.camera = in.camera;
    c.diffuseColour = {d, d, d};
    c.lightDirection = choice.moon ? moonLight : sunLight;
    c.skyLightColour = {0.9f * a, 0.9f * a, a};
    const float k = in.specularFactor * d;
    c.specularColour = {k, k, k};
    const SFloat3& w = in.waterColour;
    c.groundLightColour = {0.5f * (a * brightness * w.x + c.skyLightColour.x),
                           0.5f * (a * brightness * w.y + c.skyLightColour.y),
                           0.5f * (a * brightness * w.z + c.skyLightColour.z)};
    c.farDistance = in.farDistance;
    out.sunLight = sunLight;
    out.moonLight = moonLight;
    out.litWaterColour = Scaled(w, brightness);
    out.brightness = brightness;
}

bool IsUnderWaterFogActive(int32_t nearPlaneState, float h) {
    return nearPlaneState == 2 || (nearPlaneState == 1 && h < 0);
}

SFloat3 ViewHorizontalForward(const SDouble4x4& cameraMatrix, const SDouble4x4& cameraFrameInverse) {
    const SFloat3 forward = {float(cameraMatrix.m[0][0]), float(cameraMatrix.m[0][1]), float(cameraMatrix.m[0][2])};
    SFloat3 hor;
    VecRotate_f3_d4x4(forward, cameraFrameInverse, hor);
    hor.z = 0;
    SFloat3 unit;
    return VecNormalizeTry_f3(hor, unit) ? unit : SFloat3{1, 0, 0};
}

SFloat3 ViewSkyColor(const CSimSkyDome& sky, const SDouble4x4& cameraFrame, const SFloat3& point,
                     const SFloat3& moonDirection, const SFloat3& sunDirection) {
    SDouble3 target;
    // Global coordinates run to millions of metres, where a float steps by about half a metre, so
    // the target and the camera are kept as doubles.
    VecTransform_f3_d4x4_d3(point, cameraFrame, target);
    const SDouble3 camera = {cameraFrame.m[3][0], cameraFrame.m[3][1], cameraFrame.m[3][2]};
    SFloat3 view, moonColour, sunColour, colour;
    sky.ComputeScattering(camera, target, moonDirection, sunDirection, view, moonColour, sunColour);
    sky.ComputeColor(view, moonDirection, sunDirection, moonColour, sunColour, colour);
    return colour;
}

uint32_t SkyStripTexel(const SFloat3& colour) {
    auto channel = [](float v) {
        const float scaled = std::floor(v * 255.0f + 0.5f);
        if (!(scaled > 0)) // NaN too
            return 0u;
        // The clamp comes before the cast, since converting a float that the integer cannot hold
        // is undefined.
        return scaled > 255 ? 255u : uint32_t(scaled);
    };
    return 0xFF000000u | channel(colour.x) << 16 | channel(colour.y) << 8 | channel(colour.z);
}

void ComputeSkyStrip(const CSimSkyDome& sky, const SDouble4x4& cameraFrame, const SFloat3& forward,
                     const SFloat3& moonLight, const SFloat3& sunLight, uint32_t texels[kSkyStripWidth]) {
    const SFloat3 towardsMoon = Negated(moonLight), towardsSun = Negated(sunLight);
    for (int32_t i = 0; i < kSkyStripWidth; ++i) {
        // Angle from the vertical: 90 degrees for texel 0 and 5.7 for texel 15, whose point is 10
        // km out and about 100 km up. It stays clear of 0, where dividing by the tangent would
        // fail.
        const double degrees = 90.0 - double(i) * 89.9 / kSkyStripWidth;
        const float t = float(degrees * 0.017453292519943295);
        const SFloat3 point = {10000 * forward.x, 10000 * forward.y, 10000 / std::tan(t)};
        texels[i] = SkyStripTexel(ViewSkyColor(sky, cameraFrame, point, towardsMoon, towardsSun));
    }
}
