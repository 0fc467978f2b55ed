// The light of a view's frame: sun or moon as the light source with the ambient and diffuse
// intensities their heights give, the draw context built from them, the active fog, and the sky
// colours of the horizon fog and the 16-texel sky strip from the sky's scattering model.
#pragma once

#include "korvanel/Sim.hpp"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CSimCamera;
class CSimSkyDome;

// Ambient and diffuse intensity of the frame and whether the moon lights it instead of the sun.
struct SFrameLightChoice {
    float ambient;
    float diffuse;
    bool moon;
};
// Zenith angles in radians. The sun fades over 15 degrees (ambient) and 4 degrees (diffuse) below
// the horizon, the moon over 5 and 2; the moon takes over only where its diffuse light beats the
// sun's ambient, and then lights with the difference.
SFrameLightChoice ChooseFrameLight(float sunZenith, float moonZenith);

struct SViewLightInput {
    CSimCamera* camera;
    SDouble3 sunPosition;  // global
    SDouble3 moonPosition; // global
    SDouble4x4 cameraFrame;        // horizontal to global at the camera
    SDouble4x4 cameraFrameInverse; // global to horizontal
    float specularFactor;
    SFloat3 waterColour; // the scenery's
    float farDistance;   // metres
};

struct SViewFrameLight {
    SViewDrawContext context;
    SFloat3 sunLight;       // global: the direction in which the sunlight travels
    SFloat3 moonLight;      // global: the direction in which the moonlight travels
    SFloat3 litWaterColour; // brightness x the water colour: the under-water fog's colour
    float brightness;       // ambient plus the diffuse light at the light's elevation
};

void ComputeViewFrameLight(const SViewLightInput& in, SViewFrameLight& out);

// The under-water fog is active when the near plane lies wholly below the wave band, or crosses it
// with the camera under the surface (h < 0, metres above the water).
bool IsUnderWaterFogActive(int32_t nearPlaneState, float h);

// The camera's forward axis in its horizontal frame with the vertical part dropped, normalized. A
// camera looking straight up or down has none: the frame's x axis stands in for it.
SFloat3 ViewHorizontalForward(const SDouble4x4& cameraMatrix, const SDouble4x4& cameraFrameInverse);

// The displayed sky colour towards a point of the camera's horizontal frame (the frame's origin is
// the camera); directions from the earth's centre towards the moon and the sun.
SFloat3 ViewSkyColor(const CSimSkyDome& sky, const SDouble4x4& cameraFrame, const SFloat3& point,
                     const SFloat3& moonDirection, const SFloat3& sunDirection);

inline constexpr int32_t kSkyStripWidth = 16;
// A8R8G8B8 with alpha 255, each channel the colour x 255 rounded half up (clamped to 0..255).
uint32_t SkyStripTexel(const SFloat3& colour);
// Texel i is the sky at elevation i x 89.9 / 16 degrees in the viewing direction; the light
// directions are those the light travels (towards the earth).
void ComputeSkyStrip(const CSimSkyDome& sky, const SDouble4x4& cameraFrame, const SFloat3& forward,
                     const SFloat3& moonLight, const SFloat3& sunLight, uint32_t texels[kSkyStripWidth]);
