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

class CFXWaveField;
class CQ3DBaseTexture;
class CQ3DPickedFaceArray;
class CQ3DTexture;
class CSimManager;
class CSimScene;
class CSimWaveFieldEffect;
struct SMeshBuffers;
struct SSimPickRay;
struct SSimStep;
struct SViewDrawContext;
struct SViewFog;

// The sea of one view: the grid above with its device buffers, the water effect, the Fresnel table
// and the three detail layers' textures. Without a device it steps, prepares and picks but draws
// nothing.
class CSimWaveField : public CObject {
public:
    // dataFolder ends with its separator: the textures' names are appended to it.
    CSimWaveField(CSimScene* scene, CSimManager* manager, const StrW& dataFolder);
    ~CSimWaveField() override;
    // The grid-to-global matrix.
    virtual SDouble4x4* GetGridMatrix() { return &grid.gridToGlobal; }

    void SetDetail(int32_t level) { grid.SetDetail(level); }
    // The window into `window` (the frame's, which the later passes read); when it is visible also the
    // samples and the vertex buffer. mode, skirtMode: the water states of the camera's near and far
    // planes (0 above the wave band, 1 crossing, 2 below).
    void Prepare(const SViewDrawContext* context, int32_t mode, int32_t skirtMode, SWaveFieldWindow* window);
    void Step(const SSimStep* step, const SDouble3& cameraPosition);
    // The layers' directions and strengths from the scene's wind and the current of this moment.
    void SetWaveParams();
    // The main pass. The maps may be null; the effect then draws without reflection and refraction.
    void Render(const SViewDrawContext* context, CQ3DBaseTexture* skyStrip, CQ3DBaseTexture* reflectionMap,
                CQ3DBaseTexture* refractionMap, CQ3DBaseTexture* waterDistanceMap, const SViewFog* aboveWaterFog,
                const SViewFog* underWaterFog, const SFloat2& targetSize, const SWaveFieldWindow* window);
    // The surface alone, for the view's water-surface distance map.
    void RenderSurfaceOnly(const SViewDrawContext* context, const SWaveFieldWindow* window);
    // The grid triangles under a global ray, kind 4, with this surface as the object; the skirt is not
    // picked. The surface is drawn from both sides, so both sides of a triangle are hit.
    void Pick(const SSimPickRay* ray, CQ3DPickedFaceArray* faces);
    // Marks the mesh drawn and draws it with the scene's clip-mesh effect.
    void DrawClipMesh(SMeshBuffers* mesh, const SViewDrawContext* context);

    void SetBreakersTexture(const StrW& fileName, float tileSize);
    void SetBumpTexture(const StrW& fileName, float tileSize);
    void SetFoamTexture(const StrW& fileName, float tileSize);

    // The water effect with the engine's current trains bound; null without a device. The view sets
    // its frame parameters through it.
    CFXWaveField* GetEffect();
    bool IsVisible() const { return grid.visible; }

    CSimWaveFieldGrid grid;
    CSimWaveFieldEffect* effect = nullptr; // owned; null without a device
    CQ3DTexture* fresnelTexture = nullptr;
    CQ3DTexture* breakersTexture = nullptr;
    CQ3DTexture* bumpTexture = nullptr;
    CQ3DTexture* foamTexture = nullptr;
    StrW breakersFile, bumpFile, foamFile;
    CSimScene* scene;     // not owned
    CSimManager* manager; // not owned
    CQ3DDevice* device = nullptr;
    float waveParams[13] = {};
    bool waveParamsSet = false;

private:
    void SetLayerTexture(SWaveFieldLayer& layer, CQ3DTexture*& texture, StrW& name, const StrW& fileName,
                         float tileSize);
    // After the effect was made anew: the Fresnel table, the layers and the wave parameters again.
    void BindEffect();
    CFXWaveField* effectBound = nullptr;
    StrW dataFolder;
};
