// CSimWindShadow: one boat's disturbance of the wind: a trail of samples behind its sails that
// weakens the wind (the wind shadow) and a vortex about a vertical axis that turns it.
#pragma once

#include "Sim/Scene/SimStep.h"

#include "foundation/core/MemMgr.h"
#include "korvanel/foundation/Vectors.h"

#include <cstddef>
#include <cstdint>

class CSimFrame;

struct SWindSample {
    SDouble3 position;       // global
    SFloat3 horizontal;      // in the object's horizontal coordinates; cached
    SFloat3 drift;           // m/s, global axes
    float width, height;     // m, as added
    float currentWidth, currentHeight; // m, grown along the trail
    float blocking;          // 1 blocks the wind fully at the trail's centre
    float trailDistance;     // m from the newest sample
    bool horizontalValid;
};

// Not a CObject: the scene owns it in its list of wind objects.
class CSimWindShadow {
public:
    CSimWindShadow(CSimFrame* boat, float trailLength, float vortexCoreRadius);
    ~CSimWindShadow();
    CSimWindShadow(const CSimWindShadow&) = delete;
    CSimWindShadow& operator=(const CSimWindShadow&) = delete;

    void AddSample(const SDouble3& position, const SFloat3& drift, float width, float height, float blocking);
    void Update(const SSimStep* step);
    // factor: 1 for undisturbed wind; velocity: the vortex's added wind (global axes).
    void GetWindEffect(const SDouble3& point, float& factor, SFloat3& velocity);
    const SDouble4x4* GetHorToGlbMatrix();
    void Clear();

    int32_t GetSampleCount() const { return ringCount; }
    // 0 is the newest sample.
    SWindSample& Sample(int32_t i) const { return ring[(ringStart + i) % ringCapacity]; }

    static void* operator new(size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }

    CSimFrame* frame;
    SDouble4x4 glbToHor;
    SDouble4x4 horToGlb;
    bool matricesValid = false;
    float trailLength;       // m
    SDouble3 reference;      // global: the middle of the trail
    float radius = 0;        // m: the trail has no effect outside it
    float vortexCoreRadius;  // m
    float vortexReachSquared = 0; // m^2
    int32_t ringCapacity = 0;
    int32_t ringCount = 0;
    int32_t ringStart = 0;   // index of the newest record
    SWindSample* ring = nullptr;
    SFloat3 newestPoint = {0, 0, 0}; // frame coordinates
    SDouble3 vortexCentre = {0, 0, 0};
    float vortexCirculation = 0; // m^2/s
    // Set while the boat that owns the shadow asks for the wind: a boat does not sail in its own wake.
    bool excluded = false;

private:
    void RefreshMatrices();
    const SFloat3& Horizontal(SWindSample& sample);
};
