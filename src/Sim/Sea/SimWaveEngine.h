// The sea of a scene: long-crested wave trains with their 1024-entry profile tables and textures,
// the hull wave sources, the current and the sea level, and the water queries of hulls, foils,
// floaters, sprays and cameras.
#pragma once

#include "Sim/Frame/SimLinks.h"
#include "Sim/Sea/SimHullWaveSource.h"
#include "Sim/Sea/SimHydroPoint.h"

#include "foundation/containers/HeapBuffer.h"
#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "korvanel/Sim.h"

#include <cstdint>
#include <memory>

class CQ3DTexture;
struct SWaveFieldSample;
struct SSprayParticle;
class CSimWaveEngineImpl;
struct SceneryGrid;

// Metres: the shortest train; a train made shorter (a calm wind among them) gets this length.
inline constexpr float kSimWaveMinLength = 0.0476837158203125f;
// Metres: beyond this distance from the reference point trains add nothing.
inline constexpr float kSimWaveReach = 500000.0f;
// Seconds a train takes to fade in.
inline constexpr float kSimWaveFadeTime = 3.0f;
// Table entries over one wave period.
inline constexpr int32_t kSimWaveTableSize = 1024;

// What the engine reads of the scenery's height grid: where a point lies on it, and per train one
// exposure byte per cell (factor x 204) from a sweep along the train's direction.
class CSimWaveGrid {
public:
    virtual ~CSimWaveGrid() = default;
    // frameToHor: the point's frame carried into the horizontal frame of the engine's reference point.
    virtual void LocatePoint(const SFloat3* point, const SDouble4x4* frameToHor, SSceneryGridCell* cell) = 0;
    // Resizes the buffer to rows x columns bytes.
    virtual void SweepFactors(CHeapBuffer<uint8_t>& bytes, float direction, float reach, float spread,
                              float height, float seaLevel) = 0;
};

// A scenery's height grid: its own location matrix chained after the frame's, its exposure sweep
// with the train's reach, spread and height.
class CSimSceneryWaveGrid : public CSimWaveGrid {
public:
    explicit CSimSceneryWaveGrid(const SceneryGrid* heightGrid) : grid(heightGrid) {}
    void LocatePoint(const SFloat3* point, const SDouble4x4* frameToHor, SSceneryGridCell* cell) override;
    void SweepFactors(CHeapBuffer<uint8_t>& bytes, float direction, float reach, float spread, float height,
                      float seaLevel) override;
    const SceneryGrid* grid; // not owned
};

// One long-crested periodic wave: a fourth-order profile over one period in tables.
struct SWaveTrain : public CObject {
    // Makes the profile texture on the manager's device (none without a device). Throws
    // "Unsupported texture format" when the device offers none of the three formats.
    SWaveTrain(CSimWaveEngineImpl* engine, CSimManager* manager);
    ~SWaveTrain() override;

    // Direction reduced into -pi..pi and length raised to the minimum; then Build.
    void Setup(float direction, float height, float length, bool nonlinear);
    void Build();
    void ComputeProfile();
    // The four channels of texel i: slope, quadrature, curvature term and elevation, scaled for the
    // texture (before the format's encoding).
    void GetTexelValues(int32_t i, float values[4]) const;
    void WriteTexture();
    void ComputeExposure();
    // Advances the fade and the phase.
    void Step(const SSimStep* step);
    // The phase offset (cycles) and the attenuation for a query frame whose origin is given.
    void GetLocalPhase(const SDouble3& origin, double* offset, float* attenuation) const;
    // The same from the origin's place in the reference horizontal frame (see SimWaveReferencePlace).
    void GetLocalPhaseAt(const SDouble3& place, double* offset, float* attenuation) const;
    // The exposure factor at a located cell (1 outside the grid).
    float GetExposure(const SSceneryGridCell& cell) const;
    // The table index of a point (x, y) of a query frame, given the frame's phase p (cycles).
    int32_t TableIndex(float x, float y, float p) const;

    float amplitude = 0; // m: a + b2 + b3 + b4
    float directionCos = 1;
    float elevation[kSimWaveTableSize] = {}; // m
    CHeapBuffer<uint8_t> exposure;
    bool fadingIn = false;
    float fadeLeft = 0, fadeDuration = 0, weight = 0;
    float height = 0;
    bool nonlinear = true;
    float k = 0, omega = 0;
    float pressure[kSimWaveTableSize] = {}; // m^2/s^2
    float period = 0;
    float phase = 0; // cycles
    float fadeRadius = 0;
    float direction = 0;
    CSimManager* manager; // not owned
    float directionSin = 0;
    CQ3DTexture* texture = nullptr; // owned (released through the device's texture manager)
    float drift[2] = {};
    SFloat3 velocity[kSimWaveTableSize] = {};
    float peakVelocity[2] = {};
    CSimWaveEngineImpl* engine; // not owned
    float length = 1.0f;
    // The profile's parts, kept for the texture and for tests.
    float quadrature[kSimWaveTableSize] = {};
    float curvature[kSimWaveTableSize] = {};
    float slope[kSimWaveTableSize] = {};
};

// A query frame's origin carried to the sea's radius and into the reference horizontal frame: x and
// y there and z their horizontal distance; z is NaN for an origin at the earth's centre.
SDouble3 SimWaveReferencePlace(const SDouble3& origin, double radius, const SDouble4x4& glbToHor);

// From the wind over water of a depth: the train's length, height and period (all 0 for a phase speed
// whose square is at most 1e-6).
void WaveTrainFromWind(float depth, float windFactor, float steepness, float windSpeed, float* length,
                       float* height, float* period);

class CSimWaveEngineImpl : public CSimWaveEngine {
public:
    // manager: its device makes the textures (none when it has no device). grid: the scenery's
    // height grid or null; not owned.
    CSimWaveEngineImpl(CSimManager* manager, CSimWaveGrid* grid);
    ~CSimWaveEngineImpl() override;
    // The scene's engine: over the scenery's height grid (or none), which it reads through an
    // adapter of its own. Null when the library heap is exhausted.
    static CSimWaveEngineImpl* CreateForScenery(CSimManager* manager, const SceneryGrid* heightGrid);

    SWaveSettings* GetSettings() override { return &settings; }
    float GetSeaLevel() override { return seaLevel; }
    void SetConditions(const double* geo, const SWaveSettings* settings, const float* wind, float depth) override;
    void SetSeaLevel(float level) override;

    float GetWaterHeightAt(SSceneryGridCell* cell, const SDouble4x4* frame, const SFloat3* point) override;
    SFloat3 GetFlowAt(const SDouble4x4* frame, const SFloat3* point) override;
    void GetWaterVelocity(const SDouble4x4* horToGlb, const SFloat3* point, SFloat3* velocity) override;
    void FillHydroPoints(const SDouble4x4* frame, SHydroPoint* points, int32_t count, const float* plane) override;
    void FillWaterHeights(const SDouble4x4* frame, SHydroPoint* points, int32_t count) override;
    SFloat3 FillWaterHeightsAndFlow(const SDouble4x4* frame, SHydroPoint* points, int32_t count) override;
    void Start(const SSimStep* step) override;
    int32_t GetTrainCount() override { return trains.count; }
    SWaveTrain* GetTrain(int32_t index) override { return trains[index]; }
    double GetSeaRadius() override { return radius; }
    float GetTotalAmplitude() override { return totalAmplitude; }
    SFloat3 GetWaterCurrent() override { return current; }
    SHullWaveSource* AddHullWaveSource(float waterlineLength, float waterlineWidth) override;
    void UpdateHullWaveSource(SHullWaveSource* source, float lambdaIn, float amplitudeIn, bool astern, float xBow,
                              float xStern, const SSimStep* step, const float* crestHint,
                              CSimFrame* hullFrame) override;
    void RemoveHullWaveSource(SHullWaveSource* source) override;
    int32_t GetHullWaveSourceCount() override { return sources.count; }
    SHullWaveSource* GetHullWaveSource(int32_t index) override { return sources[index]; }

    // Every train whose weight is below 1 and that is not fading starts fading in.
    void FadeInTrains(float duration);
    // Counts every SetConditions: wave fields that keep per-train state compare it.
    uint32_t GetGeneration() const { return generation; }
    CSimWaveGrid* GetGrid() const { return grid; }
    const SDouble4x4& GetGlbToHorMatrix() const { return glbToHor; }
    const SDouble4x4& GetHorToGlbMatrix() const { return horToGlb; }
    float GetShortestTrainLength() const { return shortestLength; }
    float GetLongestTrainLength() const { return longestLength; }
    // Heights, cells, source flags and train factors of a wave field's samples (frame: grid to global).
    void FillFieldSamples(const SDouble4x4* frame, SWaveFieldSample* samples, int32_t count);
    // Base level, wave height, cell and water velocity of every particle of a list (frame: spray to global).
    void FillSprayNodes(const SDouble4x4* frame, SSprayParticle* first);

    float totalAmplitude = 0;
    CPtrList<SHullWaveSource> sources; // owning
    CPtrList<SWaveTrain> trains;       // owning, at most four
    CSimWaveGrid* grid;                // not owned
    double radius = 0;                 // m: earth radius + sea level
    double latitude = 0, longitude = 0;
    SDouble4x4 horToGlb, glbToHor; // the reference point's horizontal frame
    SWaveSettings settings = {};
    SFloat3 current = {0, 0, 0};
    float driftSum[2] = {};
    float orbitalSum[2] = {};
    float seaLevel = 0;
    float shortestLength = 0, longestLength = 0;
    CSimManager* manager; // not owned
    uint32_t generation = 0;
    bool started = false;
    std::unique_ptr<CSimWaveGrid> ownedGrid; // the scenery adapter of CreateForScenery

private:
    void UpdateReference();
    void AddTrain(float direction, float height, float length, bool nonlinear);
    void SumTrains();
    // The frame's matrix carried into the reference horizontal frame (for the grid).
    void FrameToHor(const SDouble4x4& frame, SDouble4x4& out) const;
    // Each point's cell of the scenery's height grid (none without a grid).
    template <class Point>
    void LocateCells(const SDouble4x4& frame, Point* points, int32_t count) const {
        if (!grid) {
            for (int32_t i = 0; i < count; ++i)
                points[i].cell = {0, 0, -1, 0};
            return;
        }
        SDouble4x4 frameToHor;
        FrameToHor(frame, frameToHor);
        for (int32_t i = 0; i < count; ++i)
            grid->LocatePoint(&points[i].position, &frameToHor, &points[i].cell);
    }
    // The base level R - |origin| and the per-train set-up for a frame.
    struct TrainSetup {
        float w;       // weight x attenuation
        float p;       // phase at the frame's origin, cycles
    };
    void SetupTrains(const SDouble4x4& frame, TrainSetup* setups) const;
    // Heights of a wavy sea (sources or trains present) into count > 0 points, with their cells and
    // train slots; setups receives the frame's train set-up.
    void AddWaveHeights(const SDouble4x4& frame, SHydroPoint* points, int32_t count, TrainSetup* setups);
    void ComputeTrainSetups(const SDouble3& origin, TrainSetup* setups) const;
    // After AddWaveHeights: the plane, depth, side, water velocity and pressure correction of points.
    void FinishHydroPoints(SHydroPoint* points, int32_t count, const float* plane, const TrainSetup* setups) const;

    // The last frame's set-up with every value it was made from: a floater's or a hull's queries of
    // one substep share their frame, so only the first of them finds the trains' phases. Values
    // rather than a change count, as trains and the reference are open to their owners.
    struct TrainSetupKey {
        SDouble3 origin;
        double radius;
        SDouble4x4 glbToHor;
        int32_t count;
        struct Train {
            const SWaveTrain* train;
            float weight, phase, fadeRadius, directionCos, directionSin, length;
        } trains[kSimWaveTrainSlots];
    };
    bool TrainSetupKeyMatches(const SDouble3& origin) const;
    mutable TrainSetupKey setupKey = {};
    mutable TrainSetup setupCache[kSimWaveTrainSlots] = {};
    mutable bool setupCached = false;
};
