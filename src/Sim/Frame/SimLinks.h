// What the frame tree asks of the scene, the simulation manager, the positional sounds and the
// camera. Those objects belong to later parts of the simulation core; their full classes derive
// these and supply the operations.
#pragma once

#include "Sim/Phys/SimControllers.h"
#include "Sim/Scene/SimStep.h"
#include "Sim/Sea/SimHydroPoint.h"

#include "Q3D/Q3DDevice.h"
#include "dxwrap/DSWrappers.h"

#include "foundation/core/Object.h"
#include "korvanel/Sim.hpp"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CFXMesh;
class CFXTrees;
class CFXSpray;
class CFXWaveFieldClipMesh;
class CFXMeshBlended;
class CFXMainsail;
class CFXJib;
class CFXGennaker;
class CFXSpinnaker;
class CFXMast;
class CFXRope;
class CQ3DCamera;
class CSimCamera;
class CSimFrame;
class CSimMeshManager;
class CSimScene;
class CSimWindShadow;
class CSimVisual;

struct SHullWaveSource;
struct SWaveTrain;

// The sea's wave engine (the real one is CSimWaveEngineImpl in Sim/Sea/).
class CSimWaveEngine : public ISimWaveEngine {
public:
    // The water's velocity at a point of a horizontal frame (given by its horizontal-to-global
    // matrix), in horizontal axes; zero above the surface.
    virtual void GetWaterVelocity(const SDouble4x4* horToGlb, const SFloat3* point, SFloat3* velocity) = 0;

    // Fills every point's water height, depth, side, water velocity and pressure correction (and its
    // cell and train slots when the sea has waves). plane: a, b, c, d added as a x + b y + d, or null.
    virtual void FillHydroPoints(const SDouble4x4* frame, SHydroPoint* points, int32_t count, const float* plane) = 0;
    // Fills every point's water height as FillHydroPoints does without a plane; the rest of each record
    // may be left as it was. For samplers that need the surface only.
    virtual void FillWaterHeights(const SDouble4x4* frame, SHydroPoint* points, int32_t count) {
        FillHydroPoints(frame, points, count, nullptr);
    }
    // The simulation starts: hull wave sources reset, trains stepped once and faded in.
    virtual void Start(const SSimStep* step) = 0;
    // The scene steps every train, last to first, at the start of each step (SWaveTrain::Step).
    virtual int32_t GetTrainCount() = 0;
    virtual SWaveTrain* GetTrain(int32_t index) = 0;
    // Metres: the sea-level radius, and the wave band's half height (sum of the trains' amplitudes).
    virtual double GetSeaRadius() = 0;
    virtual float GetTotalAmplitude() = 0;
    // m/s, horizontal axes: the current plus the trains' drift.
    virtual SFloat3 GetWaterCurrent() = 0;
    // The engine owns its sources; removal deletes the source.
    virtual SHullWaveSource* AddHullWaveSource(float waterlineLength, float waterlineWidth) = 0;
    virtual void UpdateHullWaveSource(SHullWaveSource* source, float lambdaIn, float amplitudeIn, bool astern,
                                      float xBow, float xStern, const SSimStep* step, const float* crestHint,
                                      CSimFrame* hullFrame) = 0;
    virtual void RemoveHullWaveSource(SHullWaveSource* source) = 0;
    virtual int32_t GetHullWaveSourceCount() = 0;
    virtual SHullWaveSource* GetHullWaveSource(int32_t index) = 0;
    // FillWaterHeights over every point (count > 0) and, of the last one, the water's velocity as
    // GetWaterVelocity gives it in the same frame: a body's surface samples and its flow in one query.
    virtual SFloat3 FillWaterHeightsAndFlow(const SDouble4x4* frame, SHydroPoint* points, int32_t count) {
        FillWaterHeights(frame, points, count - 1);
        SFloat3 velocity;
        GetWaterVelocity(frame, &points[count - 1].position, &velocity);
        FillWaterHeights(frame, points + count - 1, 1);
        return velocity;
    }
};

// A positional sound of a frame: a sound of the sound layer whose 3D position follows the frame. The
// sound knows its sound manager.
class CSimSound : public CDSSound {
public:
    explicit CSimSound(CDSManager* soundManager = nullptr) : CDSSound(soundManager) {}
    // Hide the sound layer's plain setters: frames reach them through these.
    virtual void SetLooped(bool looped) = 0;
    virtual void SetBufferCount(int32_t count) = 0;
    // Null: the sound leaves its scene.
    virtual void SetScene(CSimScene* scene) = 0;
    // Asks the sound again whether it can play and, when the answer changed, starts or releases it.
    virtual void RefreshPlayState() = 0;
    // Off the sound manager's list of sounds, before the sound is deleted.
    virtual void RemoveFromSoundManager() = 0;
    // Once per step of the sound scene: the sound follows its frame as the listener camera sees it.
    virtual void Update(CSimCamera* listener, const SSimStep* step) = 0;
    // d metres: the reference distance of the sound's fall-off.
    virtual void SetMinDistance(float d) { (void)d; }
    // Where the sound sits on its frame (frame coordinates).
    virtual void SetLocalPosition(const SFloat3& p) { (void)p; }
};

class CSimManager : public ISimManager {
public:
    // The engine's own list, which its parts make their controllers on.
    CControllerManager* GetControllerManager() override = 0;
    // The setting is the render flags.
    int32_t GetSetting() override { return int32_t(GetRenderFlags()); }
    void SetSetting(int32_t value) override { SetRenderFlags(uint32_t(value)); }
    // A new sound of the frame, made with the manager's sound manager and registered in its sound
    // list; null when none can be made.
    virtual CSimSound* CreateSound(CSimFrame* frame) = 0;
    // The rendering device the manager was made for; its texture and buffer managers hold the meshes.
    CQ3DDevice* GetDevice() override = 0;
    // Bits the host chose: 1 diffuse textures, 2 bump maps, 4 light maps.
    virtual uint32_t GetRenderFlags() = 0;
    virtual void SetRenderFlags(uint32_t flags) = 0;
    // The cache of run-time meshes on the manager's device; the manager owns it.
    virtual CSimMeshManager* GetMeshManager() = 0;
    // The manager's sound manager; null when none could be made.
    virtual CDSManager* GetSoundManager() const { return nullptr; }
};

class CSimScene : public ISimScene {
public:
    // The engine's own sea, for the frames' queries.
    CSimWaveEngine* GetWaveEngine() override = 0;
    // The scene's sound list.
    virtual void AddSound(CSimSound* sound) = 0;
    virtual void RemoveSound(CSimSound* sound) = 0;
    // Every view of the scene forgets the visual.
    virtual void ForgetVisual(CSimVisual* visual) = 0;
    // The ground under hydrodynamic points (their global positions): height, depth below the ground
    // and side; reference: the global origin of the points' horizontal frame. A scene without
    // scenery has no ground anywhere: -1e12 and side -1.
    virtual void GetGroundHeights(SHydroPoint* points, int32_t count, const SDouble3* reference) {
        (void)reference;
        for (int32_t i = 0; i < count; ++i) {
            points[i].waterHeight = -1e12f;
            points[i].depth = -1e12f;
            points[i].side = -1;
        }
    }
    // The scene's effects that mesh visuals draw with; the scene owns them.
    virtual CFXMesh* GetMeshEffect() = 0;
    virtual CFXMeshBlended* GetMeshBlendedEffect() = 0;
    // The boat's rope and mast effects; null where the scene has none.
    virtual CFXRope* GetRopeEffect() { return nullptr; }
    virtual CFXMast* GetMastEffect() { return nullptr; }
    virtual CFXMainsail* GetMainsailEffect() { return nullptr; }
    virtual CFXJib* GetJibEffect() { return nullptr; }
    virtual CFXGennaker* GetGennakerEffect() { return nullptr; }
    virtual CFXSpinnaker* GetSpinnakerEffect() { return nullptr; }
    // What a scenery asks of its scene: the terrain's anisotropy level, the trees effect (the scene
    // owns it), and its root frames, which placed scenery objects join and leave.
    virtual int32_t GetTerrainAnisotropy() = 0;
    virtual CFXTrees* GetTreesEffect() = 0;
    virtual void AddFrame(CSimFrame* frame) = 0;
    virtual void RemoveFrame(CSimFrame* frame) = 0;
    // Lifts a global point above the ground around it plus the camera's near clearance; a scene
    // without ground leaves it.
    virtual void KeepCameraAboveGround(CSimCamera* camera, SDouble3* position) {
        (void)camera;
        (void)position;
    }
    // The spray and water clip-mesh effects the scene owns; null without them.
    virtual CFXSpray* GetSprayEffect() { return nullptr; }
    virtual CFXWaveFieldClipMesh* GetWaveFieldClipMeshEffect() { return nullptr; }
    // A boat's disturbance of the wind, owned by the scene's list until RemoveWindShadow deletes it;
    // a scene without wind objects makes none.
    virtual CSimWindShadow* AddWindShadow(CSimFrame* frame, float trailLength, float coreRadius) {
        (void)frame;
        (void)trailLength;
        (void)coreRadius;
        return nullptr;
    }
    virtual void RemoveWindShadow(CSimWindShadow* shadow) { (void)shadow; }
};

// The viewpoint of a view. Matrices in the row-vector convention: the camera looks along its x axis,
// y to the left, z up.
class CSimCamera : public ISimCamera {
public:
    // Camera to global; its translation row is the camera's global position.
    const SDouble4x4* GetMatrix() override = 0;
    // Global to camera.
    const SDouble4x4* GetInverseMatrix() override = 0;
    virtual CQ3DCamera* GetDeviceCamera() = 0;
    // A camera that only stands somewhere (the engine's own is CSimCameraImpl in Sim/View/) ignores
    // the view's calls.
    void SetMatrix(const SDouble4x4&) override {}
    void SetFieldOfView(float) override {}
    void Activate() override {}
    void Deactivate() override {}
    void BeginMirror(double) override {}
    void EndMirror() override {}
};
