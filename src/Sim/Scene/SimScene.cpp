// The scene's construction and teardown, its lists, weather, wind and listener.
#include "Sim/Scene/SimScene.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Phys/SimClocks.h"
#include "Sim/Phys/SimPhysFrame.h"
#include "Sim/Phys/SimWindShadow.h"
#include "Sim/Scenery/SimScenery.h"
#include "Sim/Sky/SimMoon.h"

#include "Q3D/CameraMath.h"
#include "foundation/core/ArgumentChecks.h"
#include "foundation/core/MemMgr.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <cmath>
#include <cstring>

namespace {

// Sets up and tears down a simulation scene and keeps its lists of frames, floaters, views, sprays
// and wind shadows. Adding a frame tree lists it, gives it the scene and, if the scene is running,
// starts it; removal stops it before the scene is taken away. Weather and wind settings are turned
// into derived state here, which goes on to the views and to the scenery's shelter calculation.
// The scene owns its views, frames and floaters, so the destructor deletes those still listed, in
// an order that follows who points at whom.
CSimScene* soundScene = nullptr;

// One row of a weather preset: the four values and the two cloud layers.
struct SWeatherRow {
    float pressure, temperature, viewDistance, fourth;
    SCloudLayerSettings layers[2];
};

constexpr SFloat3 kWhite = {1, 1, 1};
constexpr SFloat3 kGrey65 = {0.65f, 0.65f, 0.7f};
constexpr SFloat3 kGrey85 = {0.85f, 0.85f, 0.9f};
constexpr SFloat3 kGrey90 = {0.9f, 0.9f, 0.95f};
constexpr const char16_t* kCloud = u"Cloud.dds";
// A preset uses this in the same slot of both its rows, so blending leaves cover and height at 0
// instead of sliding a real layer towards the ground.
constexpr SCloudLayerSettings kNoLayer = {kWhite, kGrey65, 0, 0, 0.98f, kCloud};

// Rows A and B of the six presets.
constexpr SWeatherRow kWeather[6][2] = {
    {{1.02f, 1, 50000, 0, {kNoLayer, kNoLayer}}, {1.07f, 1, 100000, 0, {kNoLayer, kNoLayer}}},
    {{0.99f, 1, 10000, 0,
      {{kWhite, kGrey85, 0.5f, 2200, 0.99f, kCloud}, {kWhite, kGrey85, 0.7f, 7500, 0.99f, kCloud}}},
     {1.03f, 1, 50000, 0,
      {{kWhite, kGrey90, 0.25f, 2500, 0.995f, kCloud}, {kWhite, kGrey90, 0.5f, 10000, 0.995f, kCloud}}}},
    {{1.02f, 1, 10000, 0, {{kWhite, kGrey85, 0.9f, 1800, 0.99f, kCloud}, kNoLayer}},
     {0.95f, 1, 2000, 0, {{kWhite, kGrey65, 1, 1500, 0.98f, kCloud}, kNoLayer}}},
    {{1.05f, 1, 2000, 0, {{kWhite, kGrey90, 0.5f, 750, 0.99f, kCloud}, kNoLayer}},
     {1.00f, 1, 100, 0, {{kWhite, kGrey90, 0.75f, 500, 0.99f, kCloud}, kNoLayer}}},
    {{0.95f, 1, 5000, 0.1f, {{kWhite, kGrey65, 1, 1800, 0.98f, kCloud}, kNoLayer}},
     {0.86f, 1, 2000, 1, {{kWhite, kGrey65, 1, 1500, 0.98f, kCloud}, kNoLayer}}},
    {{1.00f, 1, 10000, 0.1f,
      {{kWhite, kGrey65, 0.5f, 5000, 0.96f, kCloud}, {kWhite, kGrey65, 0.25f, 1800, 0.96f, kCloud}}},
     {0.90f, 1, 5000, 0.75f,
      {{kWhite, kGrey65, 0, 3000, 0.96f, kCloud}, {kWhite, kGrey65, 0.9f, 1500, 0.96f, kCloud}}}},
};

// The weight is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate.
float Mix(float a, float b, float t) {
    return a + (b - a) * t;
}

SFloat3 Mix3(const SFloat3& a, const SFloat3& b, float t) {
    return {Mix(a.x, b.x, t), Mix(a.y, b.y, t), Mix(a.z, b.z, t)};
}

// A root that is its own global frame is a CSimGlobalFrame, which is what makes the cast valid;
// other roots count as having no flags.
uint32_t KindFlagsOf(CSimFrame* root) {
    return root->globalFrame == root ? static_cast<CSimGlobalFrame*>(root)->kindFlags : 0;
}

} // namespace

// Null until some scene is given a listener. That scene then keeps the role until it is destroyed,
// even if its listener is cleared.
CSimScene* SimSoundScene() {
    return soundScene;
}

// Filled with the engine's makers on the first call and returned by reference, so an entry can be
// replaced. An entry may be null: CreateView and CreateSpray then return null.
SSceneMakers& SimSceneMakers() {
    static SSceneMakers makers = [] {
        SSceneMakers engine = {};
        engine.view = SimViewMake;
        engine.spray = SceneSprayCreate;
        engine.waveField = SceneWaveFieldCreate;
        return engine;
    }();
    return makers;
}

// The render, wave, weather and wind settings are copied and must not be null, while either folder
// may be. The scene takes over the scenery and deletes it in the destructor.
CSimSceneImpl::CSimSceneImpl(CSimManager* manager, CSimBaseScenery* scenery, const StrW* sounds,
                             const StrW* data, const SRenderSettings* render, const SWaveSettings* waves,
                             const SWeatherSetting* weather, const SWindSetting* wind)
    : renderSettings(*render), scenery(scenery), manager(manager), weatherSetting(*weather),
      windSetting(*wind), waveSettings(*waves) {
    windShadows.ownsItems = true;
    if (sounds)
        soundsFolder = *sounds;
    if (data)
        dataFolder = *data;
    SceneEffectsCreate(manager, renderSettings.effectValue, effects);
    clock = ObjectCreate<CSimClock>();
    moon = ObjectCreate<CSimMoon>(manager, this, &dataFolder);
    waveGrid = SceneWaveGridCreate(scenery);
    // The sea is built on the grid, and ApplyWind below hands the sea to the shelter calculation,
    // so this order has to stay.
    waveEngine = SceneSeaCreate(manager, waveGrid);
    SceneSeaSetConditions(waveEngine, scenery, &waveSettings, &windSetting);
    // No views exist yet, so this only fills weatherState.
    SetWeather(&weatherSetting);
    ApplyWind(&windSetting);
    ScenerySetScene(scenery, this);
}

CSimSceneImpl::~CSimSceneImpl() {
    // Owners outside take their objects out first: those objects are on the lists deleted below, and
    // the owners would otherwise delete them a second time. Each is off the list before it hears.
    while (watchers.count > 0) {
        ISimSceneWatcher* watcher = watchers[watchers.count - 1];
        watchers.Remove(watcher);
        watcher->SceneEnding();
    }
    ScenerySetScene(scenery, nullptr);
    if (soundScene == this)
        soundScene = nullptr;
    // Counting down keeps the remaining indexes right should an item take itself off the list
    // while it is being deleted.
    for (int32_t i = views.count - 1; i >= 0; --i)
        delete views[i];
    for (int32_t i = physFrames.count - 1; i >= 0; --i)
        delete physFrames[i];
    for (int32_t i = floaters.count - 1; i >= 0; --i)
        delete floaters[i];
    for (int32_t i = drvFrames.count - 1; i >= 0; --i)
        delete drvFrames[i];
    // Scene-graph frames go after the physics and drive frames, which hold pointers to the frames
    // they drive.
    for (int32_t i = rootFrames.count - 1; i >= 0; --i)
        delete rootFrames[i];
    SceneryDelete(scenery);
    // The sea was created on the grid, so it goes first.
    delete waveEngine;
    SceneWaveGridDelete(waveGrid);
    delete moon;
    delete clock;
    SceneEffectsDelete(effects);
    // The list owns its shadows. They still point at boats' frames that may be gone by now, which
    // does no harm because their destructor only frees the sample ring.
    windShadows.Clear();
    MemMgrHeapFree(shelterGrid);
}

ISimClock* CSimSceneImpl::GetClock() {
    return clock;
}

CFXMesh* CSimSceneImpl::GetMeshEffect() {
    return effects.mesh;
}

CFXMeshBlended* CSimSceneImpl::GetMeshBlendedEffect() {
    return effects.meshBlended;
}

// --- frames ---

void CSimSceneImpl::GetGroundHeights(SHydroPoint* points, int32_t count, const SDouble3* reference) {
    if (!scenery) {
        CSimScene::GetGroundHeights(points, count, reference);
        return;
    }
    SSceneryGroundPoint record;
    for (int32_t i = 0; i < count; ++i) {
        // Cleared for each point so that nothing from the previous answer carries over.
        record = {};
        record.point = points[i].globalPosition;
        record.height = points[i].position.z;
        SceneryGetGroundHeights(scenery, &record, 1, reference);
        // In this query waterHeight carries the height of the ground.
        points[i].waterHeight = record.ground;
        points[i].depth = record.depth;
        points[i].side = record.side;
    }
}

CFXTrees* CSimSceneImpl::GetTreesEffect() {
    return effects.trees;
}

void CSimSceneImpl::AddFrame(CSimFrame* frame) {
    AddFrame(static_cast<ISimFrame*>(frame));
}

void CSimSceneImpl::RemoveFrame(CSimFrame* frame) {
    RemoveFrame(static_cast<ISimFrame*>(frame));
}

void CSimSceneImpl::AddFrame(ISimFrame* frame) {
    if (!frame)
        return;
    CSimFrame* root = SimFrameOf(frame);
    if (!root)
        return;
    // A frame must be added only once, since the destructor deletes whatever each entry points at.
    rootFrames.Append(root);
    // The tree needs its scene before StartTree runs; RemoveFrame keeps the mirror order and stops
    // the tree while the scene is still set.
    root->SetSceneTree(this);
    if (KindFlagsOf(root) & kGlobalFrameSimulated) {
        simulatedFrames.Append(root);
        if (running)
            root->StartTree(&step);
    }
}

void CSimSceneImpl::RemoveFrame(ISimFrame* frame) {
    if (!frame)
        return;
    CSimFrame* root = SimFrameOf(frame);
    if (!root)
        return;
    if (KindFlagsOf(root) & kGlobalFrameSimulated) {
        if (running)
            root->StopTree();
        simulatedFrames.Remove(root);
    }
    root->SetSceneTree(nullptr);
    rootFrames.Remove(root);
}

// The frame's listFlag picks the list here and again in RemoveCollisionFrame, so it must not
// change while the frame is listed, or the removal would search the wrong list.
void CSimSceneImpl::AddCollisionFrame(CSimFrame* given) {
    CSimFrame* frame = HandleObjectOf<CSimFrame>(given);
    if (!frame)
        return;
    (frame->GetCollision()->listFlag ? collisionFramesA : collisionFramesB).Append(frame);
}

void CSimSceneImpl::RemoveCollisionFrame(CSimFrame* given) {
    CSimFrame* frame = HandleObjectOf<CSimFrame>(given);
    if (!frame)
        return;
    (frame->GetCollision()->listFlag ? collisionFramesA : collisionFramesB).Remove(frame);
}

// The scene owns the frame from here until RemoveDrvFrame, which takes it off the list without
// deleting it.
void CSimSceneImpl::AddDrvFrame(CSimDrvFrame* frame) {
    drvFrames.Append(frame);
    frame->SetScene(this);
    if (running)
        frame->StartTree(&step);
}

void CSimSceneImpl::AddPhysFrame(CSimPhysFrame* frame) {
    physFrames.Append(frame);
    frame->SetScene(this);
    if (running)
        frame->StartTree(&step);
}

void CSimSceneImpl::AddFloater(CPhysFloater* floater) {
    floaters.Append(floater);
    // A floater joining a running scene starts from reset motion.
    if (running)
        floater->ResetMotion();
}

namespace {

// Stops the tree first, while its frames can still reach the scene, and only then clears the scene
// pointer.
void TakeOutOfScene(CSimDrvFrame* frame, bool running) {
    if (running)
        frame->StopTree();
    if (frame->scene)
        frame->SetScene(nullptr);
}

} // namespace

void CSimSceneImpl::RemoveDrvFrame(CSimDrvFrame* frame) {
    TakeOutOfScene(frame, running);
    drvFrames.Remove(frame);
}

void CSimSceneImpl::RemovePhysFrame(CSimPhysFrame* frame) {
    TakeOutOfScene(frame, running);
    physFrames.Remove(frame);
}

void CSimSceneImpl::RemoveFloater(CPhysFloater* floater) {
    floaters.Remove(floater);
}

// A repeated watcher is ignored. The destructor takes off one entry per call, so a second entry
// would have SceneEnding called again on an owner that has already let go.
void CSimSceneImpl::AddWatcher(ISimSceneWatcher* watcher) {
    for (int32_t i = 0; i < watchers.count; ++i)
        if (watchers[i] == watcher)
            return;
    watchers.Append(watcher);
}

void CSimSceneImpl::RemoveWatcher(ISimSceneWatcher* watcher) {
    watchers.Remove(watcher);
}

void CSimSceneImpl::ForgetVisual(CSimVisual* visual) {
    for (int32_t i = views.count - 1; i >= 0; --i)
        views[i]->ForgetVisual(visual);
}

// A view that is made goes on the scene's list and is deleted with the scene.
CSimView* CSimSceneImpl::CreateView(int32_t width, int32_t height, CQ3DWindow* window) {
    if (!SimSceneMakers().view)
        return nullptr;
    CSimView* view = SimSceneMakers().view(this, width, height, manager, window, &soundsFolder, &dataFolder);
    if (view)
        views.Append(view);
    return view;
}

CSimSpray* CSimSceneImpl::CreateSpray(CSimFrame* hull, const StrW* textureFile) {
    if (!SimSceneMakers().spray)
        return nullptr;
    // The file name is appended to a copy of the folder with no separator added, so the folder
    // strings have to end with one.
    StrW texture = dataFolder;
    texture.Append(*textureFile);
    StrW sound = soundsFolder;
    sound.AppendChars(u"Spray.wav");
    CSimSpray* spray = SimSceneMakers().spray(manager, this, hull, &texture, &sound);
    if (!spray)
        return nullptr;
    spray->SetCapacity(renderSettings.sprayCapacity);
    sprays.Append(spray);
    // In a running scene the spray has to start from the hull's present place.
    if (running)
        spray->ResetPosition();
    return spray;
}

// The list owns the shadow; the returned pointer is for the caller's use only and must not be
// deleted by it.
CSimWindShadow* CSimSceneImpl::AddWindShadow(CSimFrame* frame, float trailLength, float coreRadius) {
    auto* shadow = new CSimWindShadow(frame, trailLength, coreRadius);
    windShadows.Append(shadow);
    return shadow;
}

void CSimSceneImpl::RemoveWindShadow(CSimWindShadow* shadow) {
    windShadows.Remove(shadow);
}

// --- settings ---

void CSimSceneImpl::SetWeather(const SWeatherSetting* setting) {
    // Presets are 0 to 5; another number would read past the table.
    if (!setting || setting->preset < 0 || setting->preset > 5)
        return;
    weatherSetting = *setting;
    const SWeatherRow& a = kWeather[setting->preset][0];
    const SWeatherRow& b = kWeather[setting->preset][1];
    float t = setting->blend;
    // Blend runs from row A to row B: preset 2 at 0.5 gives a view distance of 6000, and its first
    // layer gets cover 0.95 and height 1650.
    weatherState.pressureFactor = Mix(a.pressure, b.pressure, t);
    weatherState.temperatureFactor = Mix(a.temperature, b.temperature, t);
    weatherState.viewDistance = Mix(a.viewDistance, b.viewDistance, t);
    weatherState.fourth = Mix(a.fourth, b.fourth, t);
    for (int k = 0; k < 2; ++k) {
        const SCloudLayerSettings& la = a.layers[k];
        const SCloudLayerSettings& lb = b.layers[k];
        SCloudLayerSettings& out = weatherState.layers[k];
        out.white = Mix3(la.white, lb.white, t);
        out.grey = Mix3(la.grey, lb.grey, t);
        out.cover = Mix(la.cover, lb.cover, t);
        out.height = Mix(la.height, lb.height, t);
        out.sharpness = Mix(la.sharpness, lb.sharpness, t);
        // A file name cannot be blended, so row A's is used; both rows name the same one.
        out.texture = la.texture;
    }
    for (int32_t i = views.count - 1; i >= 0; --i)
        views[i]->ApplyWeather(weatherState.viewDistance, weatherState.layers);
}

void CSimSceneImpl::SetWind(const SDouble3* point, const SWindSetting* setting) {
    if (!setting)
        return;
    // An infinite or NaN wind would blow every sail and body of the scene to NaN. The point is only
    // checked: the setting holds in every place's own horizontal frame.
    const SDouble3 at = point ? *point : SDouble3{0, 0, 0};
    // Thrown before anything is stored, so the previous wind stays in force.
    if (!AllFinite({at.x, at.y, at.z, setting->speed, setting->direction}))
        ThrowInvalidArgument(u"CSimScene::SetWind: a value is not a finite number", u"" __FILE__, __LINE__);
    ApplyWind(setting);
}

void CSimSceneImpl::ApplyWind(const SWindSetting* setting) {
    windSetting = *setting;
    // The direction is an angle in radians from the horizontal x axis: speed 10 at pi/2 gives (0,
    // 10).
    windHorizontal = {float(double(setting->speed) * std::cos(double(setting->direction))),
                      float(double(setting->speed) * std::sin(double(setting->direction)))};
    // Only the direction is passed on, but the rebuild runs on every change of wind, including one
    // of speed alone.
    SceneryRebuildShelter(scenery, waveEngine, setting->direction, *this);
}

void CSimSceneImpl::SetShelterGrid(const SSceneryShelterCell* cells, int32_t count) {
    // Memory is replaced only when the number of cells changes. The count is zeroed before the new
    // allocation, so if that throws, the scene is left with a consistent empty grid.
    if (count != shelterCount) {
        MemMgrHeapFree(shelterGrid);
        shelterGrid = nullptr;
        shelterCount = 0;
        if (count > 0) {
            shelterGrid = static_cast<SSceneryShelterCell*>(MemMgrHeapAllocOrThrow(size_t(count) * sizeof *cells));
            shelterCount = count;
        }
    }
    if (count > 0)
        std::memcpy(shelterGrid, cells, size_t(count) * sizeof *cells);
}

void CSimSceneImpl::SetStepCallback(SimStepCallback function, void* data) {
    stepCallback = function;
    callbackData = data;
}

void CSimSceneImpl::RefreshSounds() {
    for (int32_t i = sounds.count - 1; i >= 0; --i)
        sounds[i]->RefreshPlayState();
}

void CSimSceneImpl::SetListener(CSimCamera* given) {
    // Another kind of object hears nothing, as null does.
    CSimCamera* camera = HandleObjectOf<CSimCamera>(given);
    if (camera == listener)
        return;
    if (camera) {
        // A change of camera passes through a moment without a listener: the sounds are refreshed
        // once with none and once more with the new camera in place.
        listener = nullptr;
        RefreshSounds();
        // The first scene that hears becomes the sound scene.
        if (!soundScene)
            soundScene = this;
    }
    listener = camera;
    if (camera)
        RefreshSounds();
}

void CSimSceneImpl::KeepCameraAboveGround(CSimCamera* camera, SDouble3* p) {
    // The near distance serves twice, as the radius of the ring of ground samples around the
    // camera and as the clearance kept above the highest of them.
    float c = camera->GetDeviceCamera()->nearDistance;
    double length = VecLength_d3(*p);
    // A position at the earth's centre has no horizontal frame; global x stands in for up there.
    SDouble3 at = length > 0 ? *p : SDouble3{1e-3, 0, 0};
    SDouble4x4 m;
    SimMatrixCreateHorToGlb(&m, &at);
    const float q = float(std::sqrt(2.0) / 2);
    const float ring[8][2] = {{1, 0}, {q, q}, {0, 1}, {-q, q}, {-1, 0}, {-q, -q}, {0, -1}, {q, -q}};
    // Far below any ground, so the first sample always replaces it.
    float g = -1.0000000331813535e32f;
    for (int k = 7; k >= 0; --k) {
        SFloat3 local = {c * ring[k][0], c * ring[k][1], 0};
        SDouble3 global;
        VecTransform_f3_d4x4_d3(local, m, global);
        float h;
        // Where the scenery has no height for the place, its default height stands in.
        if (!SceneryGroundHeight(scenery, global, h))
            h = SceneryDefaultHeight(scenery);
        g = std::max(g, h);
    }
    // The least distance from the earth's centre: with ground at 20 m and a near distance of 0.5
    // m, the earth's radius plus 20.5 m. A camera already that far out is left alone.
    double r = double(g) + kSimEarthRadius + double(c);
    if (length * length >= r * r)
        return;
    if (length > 0) {
        // Scaling the whole vector moves the camera straight up or down its own radius, so it
        // stays over the same spot on the earth.
        double k = r / length;
        *p = {p->x * k, p->y * k, p->z * k};
    } else {
        *p = {r, 0, 0};
    }
}

double CSimSceneImpl::GetSeaLevelRadius() const {
    return SceneSeaRadius(waveEngine);
}
