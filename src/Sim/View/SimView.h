// The view: one scene drawn into one render window through one current camera. It owns its cameras,
// sky, clouds, water surface, render targets, sky-colour strip, wind sound and the render and draw
// lists the passes fill. Object, cameras, settings and picking in SimView.cpp; the frame update and
// wind sound in SimViewUpdate.cpp; the render passes in SimViewPasses.cpp.
#pragma once

#include "Sim/Frame/SimLinks.h"
#include "Sim/Mesh/SimMesh.h"
#include "Sim/Scene/SimSceneLinks.h"
#include "Sim/Sea/SimWaveField.h"
#include "Sim/View/SimViewTargets.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "foundation/text/StrW.h"
#include "korvanel/Sim.hpp"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CDSSound;
class CQ3DPickedFaceArray;
class CQ3DSurface;
class CQ3DTexture;
class CQ3DWindow;
class CSimClouds;
class CSimSceneImpl;
class CSimSceneryMap;
class CSimSkyDome;
class CSimWindow;
class IQ3DWindow;
struct SCloudLayerSettings;
struct SMeshBuffers;

// Water state of a camera plane against the wave band.
enum : int32_t { kWaterAbove = 0, kWaterCrossing = 1, kWaterBelow = 2 };

// Pick kinds of CSimView::Pick.
enum : uint32_t { kPickObjects = 0x1, kPickTerrain = 0x2, kPickWater = 0x4, kPickTrees = 0x8 };

// The view's hooks: plain functions with a context pointer handed first.
struct SViewCameraAddedHook {
    void (*function)(void* context, CSimView* view, CSimCamera* camera);
    void* context;
};
struct SViewCamerasHook {
    void (*function)(void* context, CSimView* view, const SSimStep* step);
    void* context;
};
struct SViewCameraChangedHook {
    void (*function)(void* context, CSimView* view);
    void* context;
};
struct SViewRenderHook {
    void (*function)(void* context);
    void* context;
};

class CSimViewImpl final : public CSimView {
public:
    // Throws the engine exception of the wind sound's load; what was made before is undone.
    CSimViewImpl(CSimScene* scene, int32_t width, int32_t height, CSimManager* manager, CQ3DWindow* window,
                 const StrW* soundsFolder, const StrW* dataFolder);
    ~CSimViewImpl() override;

    // Host operations in their slot order.
    void AddCamera(ISimCamera* camera) override;
    ISimCamera* GetCamera() override { return camera; }
    uint32_t GetClearColor() override { return clearColour; }
    float GetSpecularFactor() override { return specularFactor; }
    bool IsTerrainVisible() override { return drawTerrain; }
    bool IsSkyVisible() override { return drawSky; }
    bool AreTreesVisible() override { return drawTrees; }
    bool IsWaterVisible() override { return drawWater; }
    CSimWaveField* GetWaveField() override { return waveField; }
    void Pick(int32_t x, int32_t y, uint32_t kinds, CQ3DPickedFaceArray* faces, bool nearestOnly) override;
    // Throws the refusal between the camera update of a frame and the end of its rendering.
    void SetCamera(ISimCamera* camera) override;
    void SetClearColor(uint32_t argb) override { defaultClearColour = argb; }
    void SetSpecularFactor(float factor) override { specularFactor = factor; }
    void SetRenderCallback(void (*function)(void* context), void* context) override;
    void SetTerrainVisible(bool on) override { drawTerrain = on; }
    void SetSkyVisible(bool on) override { drawSky = on; }
    void SetTreesVisible(bool on) override { drawTrees = on; }
    void SetWaterVisible(bool on) override { drawWater = on; }

    // What the scene asks (SimSceneLinks.h).
    void Start() override;
    void Update(const SSimStep* step) override;
    void StopWindSound() override;
    void ApplyWeather(float viewDistance, const SCloudLayerSettings* layers) override;
    void ForgetVisual(CSimVisual* visual) override;

    // The window's client area was restored or maximized; the targets keep their size until the
    // window's device callbacks run again.
    void SetSize(int32_t newWidth, int32_t newHeight);

    // Frame update (SimViewUpdate.cpp).
    void UpdateCameras(const SSimStep* step);
    int32_t ClassifyNearPlane();
    int32_t ClassifyFarPlane();
    void UpdateClearColor();
    void UpdateWindSound(const SSimStep* step);
    // The wind sound's generator; tests pin it.
    void SetRandomState(uint32_t state) { randomState = state; }

    // Render passes (SimViewPasses.cpp). Render requires a current camera; without one it draws nothing.
    void Render();
    // Builds the draw context, the moon colour and the fogs; returns h, the camera's height above the
    // water surface (m, positive above).
    float ComputeFrameLight(SViewDrawContext& context, SFloat3& moonColour);
    // point: in the camera's horizontal frame; directions towards the moon and the sun (global).
    SFloat3 GetSkyColor(const SDouble3& point, const SFloat3& moonDirection, const SFloat3& sunDirection);
    // Light directions (global): the way the light of the moon and the sun travels.
    void UpdateSkyStrip(const SFloat3& moonLight, const SFloat3& sunLight);
    void CollectRenderList(const SViewDrawContext& context, CItemArray<SDrawRecord>& list,
                           CPtrList<SDrawRecord>& opaqueFirst, CPtrList<SDrawRecord>& opaqueLate,
                           CPtrList<SDrawRecord>& blended);
    void SetFullViewport(int32_t targetWidth, int32_t targetHeight);
    // pass: 0 water distance, 1 reflection, 2 refraction, 3 main picture (the effects' technique).
    void SetEffectPasses(int32_t pass, float targetWidth, float targetHeight, float clipSign, float clipOffset);
    void DrawList(const SViewDrawContext& context, int32_t pass, CPtrList<SDrawRecord>& list);
    void DrawBlendedList(const SViewDrawContext& context, int32_t pass, CPtrList<SDrawRecord>& list);
    void RenderReflectionPass(const SViewDrawContext& context, float h, const SFloat3& moonColour);
    void RenderWaterDistPass(const SViewDrawContext& context);
    void RenderWaterSurfaceDistPass(const SViewDrawContext& context, const SWaveFieldWindow& window);
    void RenderRefractionPass(const SViewDrawContext& context, float h);
    void RenderMainPass(const SViewDrawContext& context, const SFloat3& moonColour, const SWaveFieldWindow& window);
    // Planes in clip space (a, b, c, d).
    void CalcReflectionClipPlane(float h, float plane[4]);
    void CalcRefractionClipPlane(float h, float plane[4]);
    // False (and a zero plane) when no horizon plane applies.
    bool CalcHorizonClipPlane(float plane[4]);

    // Render targets (the window's device callbacks; the targets themselves in SimViewTargets).
    static void OnDeviceReady(void* context, IQ3DWindow* window);
    static void OnDeviceLost(void* context, IQ3DWindow* window);
    void CreateRenderTargets();
    // Safe to call again: a second call finds nothing left.
    void ReleaseRenderTargets();
    void DescribeRenderTargets(bool created);
    void PresentToBackBuffer(CQ3DSurface* backBuffer);

    // The scene was deleted before the window that holds this view: the view draws and steps nothing
    // from now on.
    void DetachScene() { scene = nullptr; }
    CSimScene* GetScene() const { return scene; }
    CQ3DWindow* GetWindow() const { return window; }
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }

    // Fields in their order. The host sets the hooks, the cameras-hook flag, the listener flag and the
    // draw-objects flag directly.
    bool camerasHookEnabled = false;
    int32_t pickedVisualCount = 0;
    CSimCamera* camera = nullptr;
    CPtrList<CSimCamera> cameras; // owning (deleted by the view)
    bool renderingFinished = true;
    uint32_t clearColour = 0xFF7F7F7Fu;
    uint32_t defaultClearColour = 0xFF7F7F7Fu;
    bool clearTarget = false;
    CSimClouds* clouds = nullptr; // owned
    CPtrList<SDrawRecord> opaqueLateList, reflectionOpaqueLateList;
    SViewFog aboveWaterFog = {{0, 0, 0}, 0};
    SViewFog underWaterFog = {{0, 0, 0}, 0};
    SViewFog* activeFog = nullptr;
    int32_t height;
    float specularFactor = 1.0f;
    SDouble4x4 cameraFrame;
    SDouble4x4 cameraFrameInverse;
    CSimViewTargets targets; // the render targets and their descriptions
    SViewCameraAddedHook cameraAddedHook = {nullptr, nullptr};
    SViewCamerasHook camerasHook = {nullptr, nullptr};
    SViewCameraChangedHook cameraChangedHook = {nullptr, nullptr};
    SViewRenderHook renderHook = {nullptr, nullptr};
    CPtrList<SDrawRecord> opaqueFirstList, reflectionOpaqueFirstList;
    SDouble3 previousCameraPosition = {0, 0, 0};
    uint32_t randomState;
    CPtrList<CSimMeshDrawQueue> meshQueues; // not owning
    bool drawObjects = true, drawTerrain = true, drawSky = true, drawWater = true;
    bool drawTrees;
    CQ3DWindow* window;
    CSimScene* scene; // null once the scene was deleted first
    CSimSceneryMap* sceneryMap = nullptr; // owned; nothing in the engine attaches one
    CSimManager* manager;
    CSimSkyDome* skyDome = nullptr; // owned
    CDSSound* windSound = nullptr;  // owned; null without a sound manager
    bool listenerView = false;
    CQ3DTexture* skyStrip = nullptr; // 16 x 1 A8R8G8B8, released through the texture manager
    CPtrList<SDrawRecord> blendedList, reflectionBlendedList;
    float frameFarDistance = 0; // m
    CItemArray<SDrawRecord> renderList, reflectionRenderList;
    CSimWaveField* waveField = nullptr; // owned; null without a wave-field maker
    int32_t nearWaterState = kWaterAbove, farWaterState = kWaterCrossing;
    int32_t width;
    float windFrequency = 0, windTargetFrequency = 0; // Hz
    float gustTimer = 0;                              // s

    // The frame's draw context, moon colour and water window (the passes read them).
    SViewDrawContext drawContext = {};
    SFloat3 moonColour = {1.0f, 1.0f, 0.95f};
    SWaveFieldWindow waterWindow = {};
    // The simulation window holding the view, told when the scene deletes the view first.
    CSimWindow* ownerWindow = nullptr;

private:
    // Loads the wind sound from the sounds folder; throws the load error.
    void CreateWindSound(const StrW& soundsFolder);
    // The destructor's work after the window's callbacks are gone; also undoes a failed construction.
    void Destroy();
};
