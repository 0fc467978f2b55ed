// What the scene's step asks of the objects that later parts of the engine build (floaters, views,
// sprays, the scene's effects and its sea), and the seams through which those parts plug in.
#pragma once

#include "Sim/Frame/SimCollision.h"
#include "Sim/Frame/SimLinks.h"
#include "Sim/Scene/SimStep.h"

#include "foundation/core/MemMgr.h"
#include "foundation/core/Object.h"
#include "korvanel/Sim.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CQ3DWindow;
class CSimBaseScenery;
class CSimFrame;
struct SCloudLayerSettings;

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
class CSimView : public CObject {
public:
    virtual void Start() = 0;
    virtual void Update(const SSimStep* step) = 0;
    // Stops the view's wind sound.
    virtual void StopWindSound() = 0;
    // The view distance (m) as far distance, and the two cloud layers.
    virtual void ApplyWeather(float viewDistance, const SCloudLayerSettings* layers) = 0;
    virtual void ForgetVisual(CSimVisual* visual) = 0;
};

// A hull's spray, stepped by the scene.
class CSimSpray : public CObject {
public:
    virtual void Step(const SSimStep* step) = 0;
    // Particles of the spray.
    virtual void SetCapacity(int32_t capacity) = 0;
    // The previous position becomes the current one, so that the first step sees no motion.
    virtual void ResetPosition() = 0;
};

// How the scene makes the objects of parts built apart from it. A null maker makes nothing: the scene
// then goes on without that object (no views, no sprays).
struct SSceneMakers {
    CSimView* (*view)(CSimScene* scene, int32_t width, int32_t height, CSimManager* manager,
                      CQ3DWindow* window, const StrW* soundsFolder, const StrW* dataFolder);
    CSimSpray* (*spray)(CSimManager* manager, CSimScene* scene, CSimFrame* hull, const StrW* texturePath,
                        const StrW* soundPath);
};
SSceneMakers& SimSceneMakers();
