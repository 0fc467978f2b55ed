// The view object: construction and destruction, cameras, settings, size, weather, forgetting a
// visual and picking; its render targets through the window's device callbacks.
#include "Sim/View/SimView.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimVisual.h"
#include "Sim/Scene/SimScene.h"
#include "Sim/Scenery/SimScenery.h"
#include "Sim/Scenery/SimSceneryMap.h"
#include "Sim/Sky/SimClouds.h"
#include "Sim/Sky/SimSkyDome.h"
#include "Sim/View/SimCamera.h"
#include "Sim/View/SimCameraTracker.h"
#include "Sim/View/SimWindow.h"

#include "Q3D/CameraMath.h"
#include "Q3D/Picking.h"
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DTextures.h"
#include "Q3D/Q3DWindow.h"

#include "dxwrap/DSWrappers.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"
#include "foundation/system/Timer.h"

#include <cmath>
#include <cstring>

namespace {

// Metres: no camera of a view looks farther, whatever the view distance.
constexpr float kMaxCameraFar = 100000.0f;

// Keeps the low 32 bits of the counter, the part that changes fastest, so views made at different
// moments get different seeds.
uint32_t CounterSeed() {
    int64_t ticks = 0;
    PerfCounterGet(&ticks);
    return uint32_t(ticks);
}

// Null for null or an object of another kind.
CSimCamera* EngineCamera(ISimCamera* camera) { return HandleObjectOf<CSimCamera>(camera); }

// Sets the device camera's far distance and rebuilds its projection when it changes.
void SetCameraFar(CSimCamera* camera, float farDistance) {
    CQ3DCamera* device = camera->GetDeviceCamera();
    if (device && device->farDistance != farDistance) {
        device->farDistance = farDistance;
        device->UpdateProjection();
    }
}

// The projection depends on the viewport's proportions, so it is rebuilt with them, and left alone
// when the size is unchanged.
void SetCameraViewport(CSimCamera* camera, int32_t width, int32_t height) {
    CQ3DCamera* device = camera->GetDeviceCamera();
    if (device && (device->viewportWidth != width || device->viewportHeight != height)) {
        device->viewportWidth = width;
        device->viewportHeight = height;
        device->UpdateProjection();
    }
}

} // namespace

CSimView* SimViewMake(CSimScene* scene, int32_t width, int32_t height, CSimManager* manager, CQ3DWindow* window,
                      const StrW* soundsFolder, const StrW* dataFolder) {
    return new CSimViewImpl(scene, width, height, manager, window, soundsFolder, dataFolder);
}

CSimViewImpl::CSimViewImpl(CSimScene* owner, int32_t viewWidth, int32_t viewHeight, CSimManager* simManager,
                           CQ3DWindow* renderWindow, const StrW* soundsFolder, const StrW* dataFolder)
    : height(viewHeight), randomState(CounterSeed()), window(renderWindow), scene(owner), manager(simManager),
      width(viewWidth) {
    // The list is marked as owner of its cameras, which is why Destroy just sets its count to 0
    // and has no delete for them.
    cameras.ownsItems = true;
    MatrixIdentity_d4x4(cameraFrame);
    MatrixIdentity_d4x4(cameraFrameInverse);
    CSimSceneImpl* sceneImpl = SimSceneImplOf(scene);
    drawTrees = sceneImpl->GetRenderSettings().flags[2] != 0;
    // A constructor that throws never gets its destructor run, so the catch block frees whatever
    // exists so far and passes the exception on.
    try {
        StrW noFolder;
        const StrW& data = dataFolder ? *dataFolder : noFolder;
        if (SimSceneMakers().waveField) {
            // The wave field is optional: the maker may be missing or return null, so later uses
            // test the pointer first.
            waveField = SimSceneMakers().waveField(scene, manager, &data);
            if (waveField)
                waveField->SetDetail(sceneImpl->GetRenderSettings().waterDetailLevel);
        }
        clouds = new CSimClouds(manager, scene, &data);
        skyDome = new CSimSkyDome(manager, scene);
        if (CQ3DDevice* device = manager ? manager->GetDevice() : nullptr)
            skyStrip = device->textureManager->CreateTexture(16, 1, D3DFMT_A8R8G8B8, 0, kQ3DTextureDynamic);
        const SWeatherState& weather = sceneImpl->GetWeatherState();
        // Has to follow the creation of the clouds, because ApplyWeather generates the layers only
        // if they exist.
        ApplyWeather(weather.viewDistance, weather.layers);
        CreateWindSound(soundsFolder ? *soundsFolder : noFolder);
    } catch (...) {
        Destroy();
        throw;
    }
    // Registered after everything that can throw in the block above, so a failed construction
    // leaves the window no callback to a dead view.
    if (window) {
        window->AddCreateCallback({&CSimViewImpl::OnDeviceReady, this});
        window->AddReleaseCallback({&CSimViewImpl::OnDeviceLost, this});
    }
}

// Without a sound manager or a sound the view simply stays without wind. A wave that fails to load
// throws instead and ends the construction; windSound is already set by then, so Destroy frees it.
void CSimViewImpl::CreateWindSound(const StrW& soundsFolder) {
    CDSManager* sounds = manager ? manager->GetSoundManager() : nullptr;
    if (!sounds)
        return;
    windSound = sounds->CreateSound();
    if (!windSound)
        return;
    StrW file = soundsFolder;
    file += u"Wind.wav";
    int32_t error = 0;
    windSound->LoadWave(file, &error);
    if (error != 0)
        throw CException(error, ErrorToStrFileLine(error, StrW(), u"MvSimView", 161));
    // The lowest DirectSound volume: the wind is loaded but starts out inaudible.
    windSound->SetVolume(-10000);
}

CSimViewImpl::~CSimViewImpl() {
    if (ownerWindow)
        ownerWindow->OnViewDeleted();
    // The callbacks go before Destroy, so no device event can reach a view that is half taken
    // down.
    if (window) {
        window->RemoveCallback2({&CSimViewImpl::OnDeviceReady, this});
        window->RemoveCallback({&CSimViewImpl::OnDeviceLost, this});
    }
    Destroy();
}

// Serves both the destructor and a failed constructor, so it must cope with members that were
// never made. Render targets go first, since releasing them still reads sceneryMap.
void CSimViewImpl::Destroy() {
    ReleaseRenderTargets();
    delete sceneryMap;
    sceneryMap = nullptr;
    if (windSound) {
        // Taken off the manager's list before deletion, so the list keeps no dangling pointer.
        windSound->manager->sounds.Remove(windSound);
        delete windSound;
        windSound = nullptr;
    }
    if (skyStrip) {
        // A non-null strip proves that the manager and its device existed when it was created, so
        // neither is tested here.
        manager->GetDevice()->textureManager->ReleaseTexture(skyStrip);
        skyStrip = nullptr;
    }
    delete skyDome;
    skyDome = nullptr;
    delete clouds;
    clouds = nullptr;
    delete waveField;
    waveField = nullptr;
    renderList.Clear();
    reflectionRenderList.Clear();
    cameras.SetCount(0);
    camera = nullptr;
}

void CSimViewImpl::AddCamera(ISimCamera* added) {
    CSimCamera* c = EngineCamera(added);
    if (!c)
        return;
    cameras.Append(c);
    // The tracker's ground check reads the camera's scene and is skipped without one, so this link
    // is needed before updates.
    if (auto* own = dynamic_cast<CSimCameraImpl*>(c))
        own->scene = scene;
    SetCameraViewport(c, width, height);
    // Takes the view distance of the last weather applied, so a camera added later matches the
    // others. A distance of 250,000 m is cut to 100,000 m.
    SetCameraFar(c, std::fmin(aboveWaterFog.distance, kMaxCameraFar));
    // In a running scene the camera gets its starting matrix at once and needn't wait for the next
    // update.
    if (scene && SimSceneImplOf(scene)->IsRunning()) {
        if (auto* own = dynamic_cast<CSimCameraImpl*>(c)) {
            SDouble4x4 m;
            own->GetTracker()->CalcCameraMatrix(&m);
            c->SetMatrix(m);
        }
    }
    // Called last, so the hook sees a camera that is listed and fully set up.
    if (cameraAddedHook.function)
        cameraAddedHook.function(cameraAddedHook.context, this, c);
}

// Null is a valid choice and leaves the view without a camera. An object of another kind is
// ignored and the current camera stays. The check on renderingFinished keeps one frame from being
// updated with one camera and drawn with another.
void CSimViewImpl::SetCamera(ISimCamera* chosen) {
    if (!renderingFinished)
        throw CException(u"It is not allowed to set the camera between updating of camera's and end of rendering "
                         u"of current frame.");
    CSimCamera* c = EngineCamera(chosen);
    if (c == camera || (chosen && !c))
        return;
    if (camera)
        camera->Deactivate();
    camera = c;
    if (camera)
        camera->Activate();
    // Runs after the switch, so the hook finds the new camera in place.
    if (cameraChangedHook.function)
        cameraChangedHook.function(cameraChangedHook.context, this);
    if (listenerView && scene)
        scene->SetListener(camera);
}

void CSimViewImpl::SetRenderCallback(void (*function)(void* context), void* context) {
    renderHook = {function, context};
}

// Only the cameras follow at once; CreateRenderTargets reads the new size when it next runs.
void CSimViewImpl::SetSize(int32_t newWidth, int32_t newHeight) {
    if (newWidth == width && newHeight == height)
        return;
    width = newWidth;
    height = newHeight;
    for (int32_t i = 0; i < cameras.count; ++i)
        SetCameraViewport(cameras[i], width, height);
}

void CSimViewImpl::ApplyWeather(float viewDistance, const SCloudLayerSettings* layers) {
    // The fog keeps the full view distance, while the cameras get the capped one. Null layers
    // leave the clouds as they are.
    aboveWaterFog.distance = viewDistance;
    const float cameraFar = std::fmin(viewDistance, kMaxCameraFar);
    for (int32_t i = 0; i < cameras.count; ++i)
        SetCameraFar(cameras[i], cameraFar);
    if (clouds && layers)
        clouds->Generate(layers);
}

// Closes the gaps in place and keeps the order. The write index never passes the read index, so no
// record is lost: A, B, A without A becomes B with count 1.
void CSimViewImpl::ForgetVisual(CSimVisual* visual) {
    int32_t kept = 0;
    for (int32_t i = 0; i < renderList.count; ++i)
        if (renderList[i].visual != visual)
            renderList[kept++] = renderList[i];
    renderList.SetCount(kept);
}

void CSimViewImpl::Pick(int32_t x, int32_t y, uint32_t kinds, CQ3DPickedFaceArray* faces, bool nearestOnly) {
    // Reset before the camera test, so a pick without a camera reports 0 and not the previous
    // count.
    pickedVisualCount = 0;
    if (!camera)
        return;
    const CQ3DCamera* device = camera->GetDeviceCamera();
    const SCameraRay viewRay = device->CalcPickRay(x, y);
    // Kept in camera space for the sphere test below, while the ray itself gets the global
    // direction.
    const SDouble3 cameraDirection = {viewRay.direction.x, viewRay.direction.y, viewRay.direction.z};
    const SDouble4x4& m = *camera->GetMatrix();
    SSimPickRay ray;
    ray.origin = {m.m[3][0], m.m[3][1], m.m[3][2]};
    VecRotate_d3_d4x4(cameraDirection, m, ray.direction);
    ray.values[0] = device->nearDistance;
    ray.values[1] = device->farDistance;
    ray.values[2] = 1.0f;
    ray.flag = nearestOnly;

    // Scenery and water are picked before the objects, so with nearestOnly their hits can already
    // rule out visuals farther away.
    CSimBaseScenery* scenery = scene ? SimSceneImplOf(scene)->GetScenery() : nullptr;
    if (scenery && (kinds & kPickTerrain))
        scenery->PickTerrainGlobal(&ray, faces);
    if (scenery && (kinds & kPickTrees))
        scenery->PickTreesGlobal(&ray, faces);
    if ((kinds & kPickWater) && waveField && waveField->IsVisible())
        waveField->Pick(&ray, faces);
    if (!(kinds & kPickObjects))
        return;
    const SDouble4x4& inverse = *camera->GetInverseMatrix();
    for (int32_t i = renderList.count - 1; i >= 0; --i) {
        const SDrawRecord& record = renderList[i];
        CSimVisual* visual = record.visual;
        CSimFrame* frame = visual->GetFrame();
        if (!frame)
            continue;
        SDouble3 centre;
        VecTransform_f3_d4x4_d3(*visual->GetBoundingSphereCenter(), *frame->GetGlobalMatrix(), centre);
        const double radius = visual->GetBoundingSphereRadius();
        if (nearestOnly && faces->GetCount() > 0) {
            const double dx = centre.x - ray.origin.x, dy = centre.y - ray.origin.y, dz = centre.z - ray.origin.z;
            // Skips a sphere lying wholly behind the hit in slot 0. With that hit at 100 and
            // radius 5, a centre at 110 is skipped and one at 104 is still examined.
            if (std::sqrt(dx * dx + dy * dy + dz * dz) > radius + faces->GetFace(0)->distance)
                continue;
        }
        SDouble3 local;
        VecTransform_d3_d4x4(centre, inverse, local);
        const double along =
            local.x * cameraDirection.x + local.y * cameraDirection.y + local.z * cameraDirection.z;
        // Removing the part along the ray leaves the centre's distance from it, which requires a
        // direction of unit length. For direction (1, 0, 0), centre (30, 3, 0) and radius 5 the
        // distance is 3, so the visual is examined.
        const double ox = local.x - along * cameraDirection.x, oy = local.y - along * cameraDirection.y,
                     oz = local.z - along * cameraDirection.z;
        if (std::sqrt(ox * ox + oy * oy + oz * oz) >= radius)
            continue;
        // Counts visuals whose sphere the ray meets, whether or not one of their faces is hit.
        ++pickedVisualCount;
        visual->PickGlobal(&ray, record.lod, faces);
    }
}

void CSimViewImpl::OnDeviceReady(void* context, IQ3DWindow*) { static_cast<CSimViewImpl*>(context)->CreateRenderTargets(); }

void CSimViewImpl::OnDeviceLost(void* context, IQ3DWindow*) { static_cast<CSimViewImpl*>(context)->ReleaseRenderTargets(); }

// Runs on the window's create callback. Without a scene the request keeps its default values.
void CSimViewImpl::CreateRenderTargets() {
    SViewTargetRequest request;
    if (scene) {
        const SRenderSettings& settings = SimSceneImplOf(scene)->GetRenderSettings();
        request.multisampleType = settings.multisampleType;
        request.multisampleQuality = uint32_t(settings.multisampleQuality);
        request.mapSizeFactor = settings.mapSizeFactor;
    }
    targets.Create(window, width, height, request);
    if (sceneryMap)
        sceneryMap->CreateRenderTarget();
}

// Deletes only the map's target and keeps the map, so CreateRenderTargets can restore it. Clearing
// the pointer lets Destroy call this again after a device loss.
void CSimViewImpl::ReleaseRenderTargets() {
    if (sceneryMap) {
        delete sceneryMap->renderTarget;
        sceneryMap->renderTarget = nullptr;
    }
    targets.Release();
}

void CSimViewImpl::DescribeRenderTargets(bool created) { targets.Describe(created); }

void CSimViewImpl::PresentToBackBuffer(CQ3DSurface* backBuffer) {
    // Between a release and the next creation there may be no scene target, and then nothing is
    // presented.
    if (targets.sceneTarget)
        targets.PresentToBackBuffer(backBuffer);
}
