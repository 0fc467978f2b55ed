// CPhysSpray: the hull's spray. Each step it weights the waterline pieces the hydrostatics just
// recorded by how hard the water meets them, sets the spray's sound and emits particles at random
// points along them into the hull's spray, in the horizontal frame of the boat's place.
#pragma once

#include "foundation/core/Object.h"

#include "Sim/Scene/SimStep.h"

#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CSimFrame;
class CSimHydro;
class CSimSpray;

struct SPhysSpraySegment {
    float cumulative; // normalised weights of the records before it
    float weight;     // normalised after the pass
    SFloat3 first;    // hull coordinates
    SFloat3 edge;
    SFloat3 second;
    float length;
    SFloat3 firstVector, secondVector;
    float firstValue, secondValue; // spray rises only where these are negative
};

// The generator's start: by default the high-resolution counter's low 32 bits; tests set their own.
using PhysSpraySeedSource = uint32_t (*)();
uint32_t PhysSprayCounterSeed();

class CPhysSpray : public CObject {
public:
    CPhysSpray(CSimSpray* spray, CSimFrame* simHull, CSimHydro* hydro,
               PhysSpraySeedSource seedSource = &PhysSprayCounterSeed);
    ~CPhysSpray() override;

    // Sizes the segment buffer to one record per hydro triangle, once. A: horizontal to global,
    // B: global to horizontal.
    void Prepare(const SDouble4x4& horToGlb, const SDouble4x4& glbToHor);
    void Update(const SSimStep* step, const SDouble4x4& horToGlb, const SDouble4x4& glbToHor);

    // Uniform in [0, 1).
    float NextUniform() {
        Seed = Seed * 214013u + 2531011u;
        return float(double(Seed) * (1.0 / 4294967296.0));
    }

    CSimFrame* SimHull;
    CSimHydro* Hydro;
    SDouble3 PreviousHullPosition{};
    uint32_t Seed;
    CSimSpray* Spray;
    float EmissionFactor = 1.0f;
    SFloat3 HullVelocity = {0, 0, 0}; // horizontal-frame axes
    int32_t SegmentCount = 0;
    int32_t SegmentCapacity = 0;
    SPhysSpraySegment* Segments = nullptr; // library heap
    float LastRate = 0;                    // particles per second of the last update

private:
    void EmitOne(const SDouble4x4& hullToHor, float dt);
};
