// The sea surface of one view on the processor's side: a polar grid of samples on the sea around the
// point under the camera, fine near it and coarse towards the horizon, its window cut from the view
// frustum, the ring radii and weights, the samples' heights from the wave engine and the vertices.
#pragma once

#include "foundation/containers/HeapBuffer.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "korvanel/Sim.h"

#include <cstdint>

class CQ3DDevice;
class CQ3DIndexBuffer;
class CQ3DVertexBuffer;
class CSimWaveEngineImpl;

// Above it the grid's N x M + M vertices pass the 16-bit indices.
inline constexpr int32_t kWaveFieldMaxDetail = 21;
inline constexpr int32_t kWaveFieldSlots = 4;

struct SWaveFieldRing {
    float radius;
    float sourceWeight[kWaveFieldSlots];
    float trainWeight[kWaveFieldSlots];
};

struct SWaveFieldSample {
    SFloat3 position; // grid frame, z = 0
    SSceneryGridCell cell;
    float height; // m
    float sourceWeight[kWaveFieldSlots];
    float trainWeight[kWaveFieldSlots];
    float sourceFlag[kWaveFieldSlots];
    float trainFactor[kWaveFieldSlots];
};

struct SWaveFieldVertex {
    float x, y, height;
    float sourceFlag[kWaveFieldSlots];
    float trainFactor[kWaveFieldSlots];
};
static_assert(sizeof(SWaveFieldVertex) == 44);

struct SWaveFieldWindow {
    float a0, a1; // radians
    float r0, r1; // m
    bool fullCircle;
    bool visible;
    float skirtDepth;   // m
    float cameraHeight; // m above the sea sphere
};

// What the window needs of the camera, in global coordinates.
struct SWaveFieldCamera {
    SDouble3 position;
    SDouble3 farCorners[4]; // in order around the far plane
    SDouble3 nearCorners[4];
    SDouble3 xAxis;         // the camera's x axis (a direction)
    float viewportFactor;   // the camera's pixel-size factor
    float farDistance;      // m
};

// A tiled detail texture that drifts with the water: offsets in tiles, kept within -1..1.
struct SWaveFieldLayer {
    float reciprocalTileSize; // 1/m
    float offset[2];
    float tileSize; // m
};

// The remainder of x divided by 1, with the sign of x (-1.25 gives -0.25).
inline float WaveFieldFrac(double x) { return float(x - double(int64_t(x))); }

class CSimWaveFieldGrid {
public:
    explicit CSimWaveFieldGrid(CSimWaveEngineImpl* engine);
    ~CSimWaveFieldGrid();
    CSimWaveFieldGrid(const CSimWaveFieldGrid&) = delete;
    CSimWaveFieldGrid& operator=(const CSimWaveFieldGrid&) = delete;

    // The device's buffers: the indices once per detail level, the vertices rewritten by every
    // visible Prepare.
    void AttachDevice(CQ3DDevice* device);

    // Levels outside 0 .. 21 are clamped; nothing changes for the stored level.
    void SetDetail(int32_t level);
    // The grid frame: the horizontal frame at the point of the sea sphere under the camera.
    void Step(const SDouble3& cameraPosition);
    // The layers drift with the current, the wind over water and the waves' orbital motion for dt
    // seconds, the grid frame follows the camera, and the offsets make up for its move so that the
    // textures stay fixed to the water.
    void StepLayers(float dt, const SDouble3& cameraPosition);
    // The wind over water from the scene's wind (speed m/s, direction radians), and the water effect's
    // wave parameters in their order: bump cosine, sine, height factor and reciprocal tile size; foam
    // cosine, sine, reciprocal tile size and factor; breakers cosine, sine and reciprocal tile size;
    // the breaking condition and the specular value.
    void SetWaveParams(float windSpeed, float windDirection, float values[13]);
    // The layers' flow directions (radians): bump, foam, breakers.
    void FlowDirections(float directions[3]) const;
    // The window alone (mode: the water state of the camera's near plane, 0 above the wave band).
    void ComputeWindow(const SWaveFieldCamera& camera, int32_t mode, SWaveFieldWindow* window) const;
    // Window, then, when it is visible, rings, samples, heights and vertices.
    void Prepare(const SWaveFieldCamera& camera, int32_t mode, int32_t skirtMode, SWaveFieldWindow* window);

    int32_t VertexCount() const { return sampleCount + angles; }
    // The engine's trains changed since the effect last took them (their textures may be gone).
    bool TrainsChanged() const;
    void MarkTrainsBound();

    CSimWaveEngineImpl* engine; // not owned
    SDouble4x4 globalToGrid, gridToGlobal;
    CHeapBuffer<SWaveFieldSample> samples;
    CHeapBuffer<uint16_t> indices;
    CHeapBuffer<SWaveFieldVertex> vertices;
    CHeapBuffer<SWaveFieldRing> rings;
    int32_t triangleCount = 0;
    int32_t sampleCount = 0, angles = 0, ringCount = 0;
    int32_t detail = -1;
    bool visible = false;
    int32_t mode = 0;
    uint32_t boundGeneration = 0;
    SWaveFieldLayer breakers = {1.0f / 16, {0, 0}, 16};
    SWaveFieldLayer bump = {1.0f / 32, {0, 0}, 32};
    SWaveFieldLayer foam = {1.0f / 32, {0, 0}, 32};
    CQ3DDevice* device = nullptr;             // not owned
    CQ3DIndexBuffer* indexBuffer = nullptr;   // 16-bit
    CQ3DVertexBuffer* vertexBuffer = nullptr; // dynamic, 44-byte vertices
    float bumpPhase = 0;           // 0..1
    float windOverWater[2] = {};   // m/s: the scene's wind minus the current

private:
    void BuildRings(const SWaveFieldWindow& window);
    void ReleaseBuffers();
    void MakeBuffers();
};
