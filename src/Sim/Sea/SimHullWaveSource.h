// The wave pattern a moving hull drags along: a rise ahead of the first crest, transverse crests
// behind it and a wedge to both sides whose crests sweep back at 38 degrees to the track.
#pragma once

#include "Sim/Sea/SimHydroPoint.h"

#include "foundation/core/Object.h"
#include "korvanel/Sim.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CQ3DTexture;
class CSimFrame;
class CSimManager;

// Radians: the angle at which the side crests sweep back.
inline constexpr float kHullWaveAngle = 0.6632251143455505f;

// A positive waterline length and a width from 0 up to (not including) 2.5 lengths: beyond that the
// side ramp would widen outwards (its factor infinite or negative).
bool SimHullWaveSourceSizeValid(float waterlineLength, float waterlineWidth);

struct SHullWaveSource : public CObject {
    // Throws "Unsupported texture format" when the manager's device offers none of the three formats;
    // without a device the source has no texture. The engine refuses the sizes the pattern cannot take
    // before it constructs a source (SimHullWaveSourceSizeValid).
    SHullWaveSource(CSimManager* manager, float waterlineLength, float waterlineWidth);
    ~SHullWaveSource() override;

    // Back to the state of a new source (the simulation starts).
    void Reset();
    void Update(float lambdaIn, float amplitudeIn, bool astern, float xBow, float xStern, float dt,
                const float* crestHint, CSimFrame* hullFrame);
    // False (height 0) outside the pattern's region; true inside, also where the height is 0.
    bool GetHeightAt(const SDouble4x4* localToSource, const SFloat3* point, float* height) const;
    // GetHeightAt for a batch: adds the height at each point's position (a query frame's, which
    // localToSource carries into the source's) to its water height. bounds: the positions' box (min
    // x, y, z, max x, y, z), by which a batch wholly outside the region is passed over.
    void AddHeights(const SDouble4x4* localToSource, SHydroPoint* points, int32_t count, const float bounds[6]) const;
    // The four channels of texel j before the texture's encoding.
    void GetTexelValues(int32_t j, float values[4]) const;
    // Only when stale.
    void UpdateTexture();

    float amplitudeIn = 0;
    float crestAmplitude = 0;
    float cos38;
    float cosTable[1024];
    float cos2Table[1024];
    float bowTable[1024];
    float wakeTable[1024] = {};
    float s1, s2;
    int32_t motionMode = 0; // 0 before the first update, 1 astern or stopped, 2 ahead
    SDouble4x4 glbToSource;
    float originX = 0;
    float heading = 0;
    float sinPhi[32], sin2Phi[32], cosPhi[32], cos2Phi[32];
    CSimManager* manager; // not owned
    float sin38;
    float halfSinPhi[32], rampPhi[32];
    bool excluded = false;
    float cot38;
    CQ3DTexture* texture = nullptr; // owned
    bool textureStale = true;
    float waterlineLength;
    float lambdaIn = 0;
    float lambda0;
    float lambda;
    float frontExtent = 0;
    float rampStart, rearLimit, halfWidth, coreHalfWidth;
};
