// What the scene's step asks of the objects that later parts of the engine build (floaters, views,
// sprays, the scene's effects and its sea), and the seams through which those parts plug in.
#pragma once

#include "Sim/Frame/SimCollision.h"
#include "Sim/Frame/SimLinks.h"
#include "Sim/Scene/SimStep.h"
#include "Sim/Sea/SimWaveField.h"

#include "foundation/core/MemMgr.h"
#include "foundation/core/Object.h"
#include "korvanel/Sim.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CFXWaveField;
class CQ3DTexture;
class CQ3DWindow;
class CSimBaseScenery;
class CSimFrame;
struct SCloudLayerSettings;
struct SMeshBuffers;

// A floating object with its own simple physics: the scene steps it beside the physics roots.
class CPhysFloater {
public:
    virtual ~CPhysFloater() = default;
    // The motion starts afresh: the fresh-state flag is set.
    virtual void ResetMotion() = 0;
    // The current state becomes the previous one.
    virtual void PrepareStep() = 0;
    virtual void BeginStep(const SSimStep* step) = 0;
    virtual void AddForces(const SSimStep* step) = 0;
    virtual void Integrate(const SSimStep* step) = 0;
    virtual void CollideWithFrame(CSimFrame* other, const SSimStep* step) = 0;
    // The frame whose collision spheres the floater collides with; null when none.
    virtual CSimFrame* GetFrame() = 0;

    static void* operator new(size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }

    SimForceValues forces = {0, 0, 0, 0, 0, 0}; // force x, y, z, moment x, y, z
    bool fresh = false;
};

// A view of the scene as its step and settings reach it.
class CSimView : public ISimView {
public:
    virtual void Start() = 0;
    virtual void Update(const SSimStep* step) = 0;
    // Stops the view's wind sound.
    virtual void StopWindSound() = 0;
    // The view distance (m) as far distance, and the two cloud layers.
    virtual void ApplyWeather(float viewDistance, const SCloudLayerSettings* layers) = 0;
    virtual void ForgetVisual(CSimVisual* visual) = 0;

    // The host's operations; the engine's view (Sim/View/SimView.h) answers them, a view that only
    // follows the scene's calls ignores them.
    void AddCamera(ISimCamera*) override {}
    ISimCamera* GetCamera() override { return nullptr; }
    uint32_t GetClearColor() override { return 0; }
    float GetSpecularFactor() override { return 0; }
    bool IsTerrainVisible() override { return false; }
    bool IsSkyVisible() override { return false; }
    bool AreTreesVisible() override { return false; }
    bool IsWaterVisible() override { return false; }
    CSimWaveField* GetWaveField() override { return nullptr; }
    void Pick(int32_t, int32_t, uint32_t, CQ3DPickedFaceArray*, bool) override {}
    void SetCamera(ISimCamera*) override {}
    void SetClearColor(uint32_t) override {}
    void SetSpecularFactor(float) override {}
    void SetRenderCallback(void (*)(void*), void*) override {}
    void SetTerrainVisible(bool) override {}
    void SetSkyVisible(bool) override {}
    void SetTreesVisible(bool) override {}
    void SetWaterVisible(bool) override {}
};

// A hull's spray, stepped by the scene.
class CSimSpray : public CObject {
public:
    virtual void Step(const SSimStep* step) = 0;
    // Particles of the spray.
    virtual void SetCapacity(int32_t capacity) = 0;
    // The previous position becomes the current one, so that the first step sees no motion.
    virtual void ResetPosition() = 0;
    // m: the hull's waterline length, from which the emission is scaled.
    virtual void SetHullLength(float length) { (void)length; }
    // The view's main pass.
    virtual void Render(const SViewDrawContext* context) { (void)context; }

    // What the hull's spray physics feeds: a new particle (corners: the three 2-D shape vectors,
    // tipOffset the third-dimension one; emit false: none), the sound's intensity, the particle
    // counts, the base particle size and the two matrices of the spray's frame.
    virtual void EmitParticle(const SFloat3& position, const SFloat3& tipOffset, float life, const SFloat3& velocity,
                              float size, const float corners[3][2], bool emit) {
        (void)position, (void)tipOffset, (void)life, (void)velocity, (void)size, (void)corners, (void)emit;
    }
    virtual void UpdateSound(float intensity, float dt) { (void)intensity, (void)dt; }
    virtual int32_t GetCapacity() { return 0; }
    virtual int32_t GetFreeCount() { return 0; }
    virtual float GetBaseSize() { return 0; }
    virtual void SetMatrices(const SDouble4x4& sprayToGlobal, const SDouble4x4& globalToSpray) {
        (void)sprayToGlobal, (void)globalToSpray;
    }
};

// The sea surface of one view as the view drives it: detail, step, wave parameters, the frame's
// window, its drawing and picking.
class CSimWaveField : public CObject {
public:
    // The grid-to-global matrix.
    virtual const SDouble4x4* GetGridMatrix() = 0;
    virtual void SetDetail(int32_t level) = 0;
    // mode, skirtMode: the water states of the camera's near and far planes.
    virtual void Prepare(const SViewDrawContext* context, int32_t mode, int32_t skirtMode,
                         SWaveFieldWindow* window) = 0;
    virtual void Step(const SSimStep* step, const SDouble3& cameraPosition) = 0;
    // From the scene's wind and the current of this moment.
    virtual void SetWaveParams() = 0;
    // The main pass; maps may be null.
    virtual void Render(const SViewDrawContext* context, CQ3DTexture* skyStrip, CQ3DTexture* reflectionMap,
                        CQ3DTexture* refractionMap, CQ3DTexture* waterDistanceMap, const SViewFog* aboveWater,
                        const SViewFog* underWater, float targetWidth, float targetHeight,
                        const SWaveFieldWindow* window) = 0;
    virtual void RenderSurfaceOnly(const SViewDrawContext* context, const SWaveFieldWindow* window) = 0;
    virtual void DrawClipMesh(SMeshBuffers* mesh, const SViewDrawContext* context) = 0;
    // Hits of kind 0x4.
    virtual void Pick(const SSimPickRay* ray, CQ3DPickedFaceArray* faces) = 0;
    // The last prepared window was not empty.
    virtual bool IsVisible() = 0;
    // The water effect the view hands its frame values; null without a device.
    virtual CFXWaveField* GetEffect() { return nullptr; }
};

// How the scene makes the objects of parts built apart from it. A null maker makes nothing: the scene
// then goes on without that object (no views, no sprays).
struct SSceneMakers {
    CSimView* (*view)(CSimScene* scene, int32_t width, int32_t height, CSimManager* manager,
                      CQ3DWindow* window, const StrW* soundsFolder, const StrW* dataFolder);
    CSimSpray* (*spray)(CSimManager* manager, CSimScene* scene, CSimFrame* hull, const StrW* texturePath,
                        const StrW* soundPath);
    // The water surface of a view.
    CSimWaveField* (*waveField)(CSimScene* scene, CSimManager* manager, const StrW* dataFolder);
};
SSceneMakers& SimSceneMakers();
// The engine's view (Sim/View/SimView.cpp), the scene's view maker.
CSimView* SimViewMake(CSimScene* scene, int32_t width, int32_t height, CSimManager* manager, CQ3DWindow* window,
                      const StrW* soundsFolder, const StrW* dataFolder);
