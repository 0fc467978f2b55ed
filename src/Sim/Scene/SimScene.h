// The scene: the simulated world a host builds and steps. It owns the sea, the moon, the clock, the
// scenery, the shared effects, the views and the simulated objects, keeps the weather and the wind,
// and walks its lists in the step (SimSceneStep.cpp).
#pragma once

#include "Sim/Frame/SimLinks.h"
#include "Sim/Scene/SimSceneLinks.h"
#include "Sim/Scene/SimSceneParts.h"
#include "Sim/Scene/SimSceneWatcher.h"
#include "Sim/Scene/SimStep.h"
#include "Sim/Scenery/SceneryGrid.h"
#include "Sim/Sea/SimClipMesh.h"

#include "foundation/containers/PtrList.h"
#include "foundation/text/StrW.h"
#include "korvanel/Sim.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CSimBaseScenery;
class CSimClock;
class CSimWaveGrid;
class CSimDrvFrame;
class CSimMoon;
class CSimPhysFrame;
class CSimWindShadow;

// One cloud layer of the weather: colours, cover (0 to 1; a layer exists above 0), height (m above
// sea level), sharpness and the texture file in the data folder.
struct SCloudLayerSettings {
    SFloat3 white;
    SFloat3 grey;
    float cover;
    float height;
    float sharpness;
    const char16_t* texture;
};

// The weather as interpolated from a preset's two rows.
struct SWeatherState {
    float pressureFactor;
    float temperatureFactor;
    float viewDistance; // m
    float fourth;       // not read by the engine
    SCloudLayerSettings layers[2];
};

// The wind at height h (m) relative to the wind at 10 m, for a base speed (m/s) and a profile
// exponent: linear in light winds, the power law from 3.5 m/s, constant above 250 m.
float SimWindProfileFactor(float h, float speed, float exponent);

// The shelter of a located point at height h above the water: the factor f on the free wind and the
// profile exponent e. Neighbours beyond the grid's last row or column count as the cell itself (their
// weight is 0 there).
void SimShelterAt(const SSceneryShelterCell* cells, int32_t cellCount, const SSceneryGridCell& where, float h,
                  float& factor, float& exponent);

// The process's sound scene: the one scene whose sounds play. Null at start.
CSimScene* SimSoundScene();

class CSimSceneImpl final : public CSimScene {
public:
    // Takes ownership of the scenery (may be null: open sea).
    CSimSceneImpl(CSimManager* manager, CSimBaseScenery* scenery, const StrW* soundsFolder, const StrW* dataFolder,
                  const SRenderSettings* renderSettings, const SWaveSettings* waveSettings,
                  const SWeatherSetting* weather, const SWindSetting* wind);
    ~CSimSceneImpl() override;

    // Host operations in their slot order.
    void AddFrame(ISimFrame* root) override;
    bool IsSkyFixed() override { return skyFixed; }
    SFixedSky* GetFixedSky() override { return &fixedSky; }
    ISimClock* GetClock() override;
    CSimView* GetView(int32_t index) override { return views[index]; }
    int32_t GetViewCount() override { return views.count; }
    CSimWaveEngine* GetWaveEngine() override { return waveEngine; }
    void Update(const SFrameTime* frame) override;
    void RemoveFrame(ISimFrame* root) override;
    void AddCollisionFrame(CSimFrame* frame) override;
    void SetSkyFixed(bool on) override { skyFixed = on; }
    void SetFixedSky(const SFixedSky* sky) override {
        if (sky)
            fixedSky = *sky;
    }
    void SetWeather(const SWeatherSetting* setting) override;
    void SetWind(const SDouble3* referencePoint, const SWindSetting* setting) override;
    void Start(const SFrameTime* frame) override;
    void Stop() override;
    void RemoveCollisionFrame(CSimFrame* frame) override;

    const SSimStep* GetStepRecord() const override { return &step; }
    void SetStepCallback(SimStepCallback function, void* data) override;
    void SetListener(CSimCamera* camera) override;
    void GetWindAt(SFloat3* wind, float* heightAboveWater, const SFloat3* baseWind, const SDouble4x4* horToGlb,
                   const SFloat3* point, bool withDisturbance) override;
    void GetHorizontalWindAt(const SDouble3* point, SFloat3* wind) override;
    // GetWindAt for a point whose water height and grid cell the caller already has from a batch of
    // water heights in the same frame.
    void GetWindAboveWater(SFloat3* wind, float* heightAboveWater, const SFloat3* baseWind, const SDouble4x4* horToGlb,
                           const SFloat3* point, bool withDisturbance, float water, const SSceneryGridCell& cell);
    void GetAirProperties(const SDouble3* point, float* density, float* viscosity) override;
    void GetWaterProperties(const SDouble3* point, float* density, float* viscosity) override;

    // What frames ask.
    void AddSound(CSimSound* sound) override { sounds.Append(sound); }
    void RemoveSound(CSimSound* sound) override { sounds.Remove(sound); }
    void ForgetVisual(CSimVisual* visual) override;
    CFXMesh* GetMeshEffect() override;
    CFXMeshBlended* GetMeshBlendedEffect() override;
    CFXRope* GetRopeEffect() override { return effects.rope; }
    CFXMast* GetMastEffect() override { return effects.mast; }
    CFXMainsail* GetMainsailEffect() override { return effects.mainsail; }
    CFXJib* GetJibEffect() override { return effects.jib; }
    CFXGennaker* GetGennakerEffect() override { return effects.gennaker; }
    CFXSpinnaker* GetSpinnakerEffect() override { return effects.spinnaker; }
    void GetGroundHeights(SHydroPoint* points, int32_t count, const SDouble3* reference) override;
    // What a scenery asks: the anisotropy its terrain effect takes (the effect value), the trees effect,
    // and its placed objects as root frames.
    int32_t GetTerrainAnisotropy() override { return int32_t(renderSettings.effectValue); }
    CFXTrees* GetTreesEffect() override;
    void AddFrame(CSimFrame* frame) override;
    void RemoveFrame(CSimFrame* frame) override;

    // Drive frames, physics roots and floaters join the scene through these; the scene deletes those
    // still on its lists when it dies.
    void AddDrvFrame(CSimDrvFrame* frame);
    void AddPhysFrame(CSimPhysFrame* frame);
    void AddFloater(CPhysFloater* floater);
    void RemoveDrvFrame(CSimDrvFrame* frame);
    void RemovePhysFrame(CSimPhysFrame* frame);
    void RemoveFloater(CPhysFloater* floater);
    // Owners told at the start of the destructor (SimSceneWatcher.h); a second add is ignored.
    void AddWatcher(ISimSceneWatcher* watcher);
    void RemoveWatcher(ISimSceneWatcher* watcher);
    // A view for a render window, appended to the views; null without a view maker.
    CSimView* CreateView(int32_t width, int32_t height, CQ3DWindow* window);
    // Off the view list, not deleted (the window deletes it).
    void RemoveView(CSimView* view) { views.Remove(view); }
    CSimSpray* CreateSpray(CSimFrame* hull, const StrW* textureFile);
    void RemoveSpray(CSimSpray* spray) { sprays.Remove(spray); }
    CSimWindShadow* AddWindShadow(CSimFrame* frame, float trailLength, float coreRadius) override;
    void RemoveWindShadow(CSimWindShadow* shadow) override;
    void CollidePhysFrame(CSimPhysFrame* frame, const SSimStep* stepRecord);
    void CollideFloater(CPhysFloater* floater, const SSimStep* stepRecord);
    // Moves a global camera position radially out to the ground height around it plus the camera's
    // near distance.
    void KeepCameraAboveGround(CSimCamera* camera, SDouble3* position) override;
    CFXSpray* GetSprayEffect() override { return effects.spray; }
    CFXWaveFieldClipMesh* GetWaveFieldClipMeshEffect() override { return effects.waveFieldClipMesh; }

    // The step's two halves and its first stage (SimSceneStep.cpp).
    void PrepareStep();
    void Step();
    void PlaceSunAndMoon();

    int32_t GetSubstepIndex() const { return substepIndex; }
    bool IsRunning() const { return running; }
    CSimCamera* GetListener() const { return listener; }
    const SWeatherState& GetWeatherState() const { return weatherState; }
    const SRenderSettings& GetRenderSettings() const { return renderSettings; }
    const SWindSetting& GetWindSetting() const { return windSetting; }
    const SDouble3& GetSunPosition() const { return sunPosition; }
    CSimMoon* GetMoon() const { return moon; }
    CSimManager* GetManager() const { return manager; }
    CSimBaseScenery* GetScenery() const { return scenery; }
    // The sea's surface radius (m from the earth's centre).
    double GetSeaLevelRadius() const;
    // The shelter grid a scenery's height grid gave; empty without one.
    void SetShelterGrid(const SSceneryShelterCell* cells, int32_t count);
    // What the views' passes draw: the root frames, the sprays, the shared effects and the water clip
    // meshes of the hulls (the hulls add and remove theirs; the list does not own them).
    const CPtrList<CSimFrame>& GetRootFrames() const { return rootFrames; }
    int32_t GetFloaterCount() const { return floaters.count; }
    int32_t GetDrvFrameCount() const { return drvFrames.count; }
    int32_t GetPhysFrameCount() const { return physFrames.count; }
    int32_t GetSoundCount() const { return sounds.count; }
    const CPtrList<CSimSpray>& GetSprays() const { return sprays; }
    const SSceneEffects& GetEffects() const { return effects; }
    CPtrList<SMeshBuffers>& GetClipMeshes() { return clipMeshes; }

private:
    void RefreshSounds();
    void StartFrame(CSimFrame* root);
    // SetWind without the check, for the constructor, which must not throw with its parts made.
    void ApplyWind(const SWindSetting* setting);

    bool skyFixed = false;
    SFixedSky fixedSky = {};
    CSimClock* clock = nullptr;
    CPtrList<CSimFrame> collisionFramesA;
    CPtrList<CSimFrame> collisionFramesB;
    CPtrList<CSimDrvFrame> drvFrames;
    SSceneEffects effects = {};
    CPtrList<CSimFrame> rootFrames;
    int32_t substepIndex = -1;
    CSimCamera* listener = nullptr;
    CSimMoon* moon = nullptr;
    SimStepCallback stepCallback = nullptr;
    void* callbackData = nullptr;
    SRenderSettings renderSettings;
    CPtrList<CPhysFloater> floaters;
    CPtrList<CSimPhysFrame> physFrames;
    CSimBaseScenery* scenery;
    CSimManager* manager;
    bool running = false;
    CPtrList<CSimFrame> simulatedFrames;
    SSimStep step = {};
    CPtrList<CSimView> views;
    StrW soundsFolder;
    CPtrList<CSimSound> sounds;
    CPtrList<CSimSpray> sprays;
    SDouble3 sunPosition = {0, 0, 0};
    StrW dataFolder;
    CSimWaveEngine* waveEngine = nullptr;
    CSimWaveGrid* waveGrid = nullptr; // owned; the engine reads it
    SWeatherState weatherState = {};
    SWeatherSetting weatherSetting;
    SSceneryShelterCell* shelterGrid = nullptr; // library heap
    int32_t shelterCount = 0;
    SWindSetting windSetting;
    // The setting's north and east parts (m/s), the same in every place's horizontal frame. One global
    // vector, fixed at one place, turned away from the setting with the distance from that place: at
    // 52.5 N a boat felt 13 degrees of it and 10 % less speed.
    SFloat2 windHorizontal = {0, 0};
    CPtrList<CSimWindShadow> windShadows; // owning
    SWaveSettings waveSettings;           // the record given, for a scene whose sea could not be made
    CPtrList<SMeshBuffers> clipMeshes;    // not owning
    CPtrList<ISimSceneWatcher> watchers;  // not owning
};

inline CSimSceneImpl* SimSceneImplOf(ISimScene* scene) {
    return static_cast<CSimSceneImpl*>(scene);
}
