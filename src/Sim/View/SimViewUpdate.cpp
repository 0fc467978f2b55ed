// The view's frame update between two rendered frames: cameras moved by their trackers, the near
// distance from the camera's height, the water states of the near and far planes, the background
// colour, the clouds and the water surface, and the looping wind sound.
#include "Sim/View/SimView.h"

#include "Sim/Frame/SimGeometry.h"
#include "Sim/Scene/SimScene.h"
#include "Sim/Scenery/SimScenery.h"
#include "Sim/Sky/SimClouds.h"
#include "Sim/View/SimCamera.h"
#include "Sim/View/SimCameraTracker.h"

#include "Q3D/CameraMath.h"

#include "dxwrap/DSWrappers.h"
#include "foundation/maths/Matrix.h"
#include "foundation/system/NightScreen.h"
#include "foundation/maths/Vectors.h"

#include <cmath>

namespace {

// Metres: the camera's height above the sea below which the near distance stays at its floor.
constexpr double kNearFloorHeight = 5.0;
// The float nearest to ln 5 - 0.4, so that the near distance is 0.4 c tan(pi/8) at 5 m.
constexpr float kNearLogOffset = 1.2094380f;
constexpr float kMinNearDistance = 0.4f; // m
// Cancels the field of view factor at 45 degrees, where 1 / tan(fov / 2) times this is 1 and the
// near distance is just ln h minus the offset.
constexpr double kTanPiOver8 = 0.41421356237309503;
// m/s: the felt wind above which the wind sound no longer changes.
constexpr float kWindSoundMaxSpeed = 25.0f;

// Matrices here act on row vectors, so the translation sits in the fourth row.
SDouble3 Position(const SDouble4x4& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

// A linear congruential step; unsigned overflow wraps modulo 2^32 by definition, and the whole
// 32-bit state is the result.
uint32_t Advance(uint32_t& state) {
    state = state * 214013u + 2531011u;
    return state;
}

// The four corners (near 0..3 or far 4..7) of the device camera in global coordinates.
void GlobalCorners(CSimCamera* camera, int32_t first, SDouble3 out[4]) {
    const CQ3DCamera* device = camera->GetDeviceCamera();
    const SDouble4x4& m = *camera->GetMatrix();
    for (int32_t i = 0; i < 4; ++i)
        VecTransform_f3_d4x4_d3(device->corners[first + i], m, out[i]);
}

} // namespace

// The cameras go first, since the local frame, clouds, waves and wind sound below all work from
// the camera's new matrix. Without a camera or a scene nothing advances, the wind's timer and
// previous position included.
void CSimViewImpl::Update(const SSimStep* step) {
    if (!camera || !scene)
        return;
    UpdateCameras(step);
    CSimSceneImpl* sceneImpl = SimSceneImplOf(scene);
    if (CSimBaseScenery* scenery = sceneImpl->GetScenery())
        underWaterFog.distance = scenery->GetWaterTransparencyDepth();
    const SDouble3 p = Position(*camera->GetMatrix());
    // The frame is rebuilt at the camera's position on each update, and its inverse must be
    // renewed with it so that the two stay a pair.
    SimMatrixCreateHorToGlb(&cameraFrame, &p);
    MatrixInvert_d4x4(cameraFrame, cameraFrameInverse);
    if (clouds)
        for (int32_t i = clouds->layers.count - 1; i >= 0; --i)
            clouds->layers[i]->Update(step, camera);
    if (waveField)
        waveField->Step(step, p);
    UpdateWindSound(step);
}

// Needs camera and scene set, which Update checks before calling. Cameras that are not a
// CSimCameraImpl keep their matrix; the others must have a tracker, as it is used without a null
// test.
void CSimViewImpl::UpdateCameras(const SSimStep* step) {
    for (int32_t i = cameras.count - 1; i >= 0; --i) {
        CSimCamera* c = cameras[i];
        auto* own = dynamic_cast<CSimCameraImpl*>(c);
        if (!own)
            continue;
        ISimCameraTracker* tracker = own->GetTracker();
        SDouble4x4 m;
        // A requested reset takes the matrix computed without the time step, and the request is
        // cleared so that the next update goes back to stepping.
        if (tracker->IsResetRequested()) {
            tracker->CalcCameraMatrix(&m);
            tracker->SetResetRequested(false);
        } else {
            tracker->UpdateCamera(&m, step);
        }
        c->SetMatrix(m);
    }
    // Runs after the trackers and before the near distance and water states, so camera changes
    // made by the hook count in this same update.
    if (camerasHook.function && camerasHookEnabled && cameras.count > 1)
        camerasHook.function(camerasHook.context, this, step);

    if (CQ3DCamera* device = camera->GetDeviceCamera()) {
        const SDouble3 p = Position(*camera->GetMatrix());
        const double radius = SimSceneImplOf(scene)->GetSeaLevelRadius();
        // The height is raised to at least 5 m, which also keeps the logarithm below away from
        // zero and negative arguments when the camera is under water.
        const double h = std::fmax(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) - radius, kNearFloorHeight);
        const double scale = 1.0 / std::tan(0.5 * double(device->fieldOfView));
        // The near distance grows with the logarithm of height. At 45 degrees, 100 m gives 4.605 -
        // 1.209, about 3.4 m, and 5 m gives 0.4 m. A wider view lowers the value, and the 0.4 m
        // floor then holds.
        const float nearDistance =
            std::fmax(float(scale * kTanPiOver8 * (std::log(h) - double(kNearLogOffset))), kMinNearDistance);
        // The exact comparison works because the stored value is the same float computed earlier;
        // an unchanged height and field of view skip the projection update.
        if (nearDistance != device->nearDistance) {
            device->nearDistance = nearDistance;
            device->UpdateProjection();
        }
    }
    renderingFinished = false;
    // Must precede UpdateClearColor, which switches on this state.
    nearWaterState = ClassifyNearPlane();
    UpdateClearColor();
    frameFarDistance = aboveWaterFog.distance;
    farWaterState = ClassifyFarPlane();
}

// Compares four corners of the view volume with a shell around the sea level sphere, as thick as
// the waves can reach: an amplitude of 2 m gives radius - 2 to radius + 2. The bounds are passed
// squared. If water is not drawn, the answer is above.
static int32_t ClassifyCorners(CSimViewImpl* view, int32_t first) {
    if (!view->drawWater || !view->camera || !view->GetScene())
        return kWaterAbove;
    CSimSceneImpl* scene = SimSceneImplOf(view->GetScene());
    const double radius = scene->GetSeaLevelRadius();
    const double amplitude = scene->GetWaveEngine()->GetTotalAmplitude();
    SDouble3 corners[4];
    GlobalCorners(view->camera, first, corners);
    return ClassifyQuadByDistance(corners, (radius - amplitude) * (radius - amplitude),
                                  (radius + amplitude) * (radius + amplitude));
}

int32_t CSimViewImpl::ClassifyNearPlane() { return ClassifyCorners(this, 0); }

int32_t CSimViewImpl::ClassifyFarPlane() { return ClassifyCorners(this, 4); }

void CSimViewImpl::UpdateClearColor() {
    const SFloat3& w = underWaterFog.colour;
    const float rgba[4] = {w.x, w.y, w.z, 1.0f};
    const uint32_t waterColour = ColorFloat4ToARGB(rgba);
    switch (nearWaterState) {
    case kWaterAbove:
        if (drawSky && drawWater) {
            // clearColour keeps its old value here, so it has meaning only while clearTarget is
            // true.
            clearTarget = false;
        } else {
            clearTarget = true;
            clearColour = defaultClearColour;
        }
        break;
    case kWaterCrossing:
        clearTarget = true;
        // With the near plane across the surface, the water colour is used only if the sky is
        // drawn; fully below, it is used either way.
        clearColour = drawSky ? waterColour : defaultClearColour;
        break;
    default:
        clearTarget = true;
        clearColour = waterColour;
        break;
    }
}

// Puts the cameras at their trackers' computed matrices without a time step, so the first update
// starts from a valid pose. Pending reset requests are left standing.
void CSimViewImpl::Start() {
    if (!camera || !scene)
        return;
    for (int32_t i = cameras.count - 1; i >= 0; --i) {
        if (auto* own = dynamic_cast<CSimCameraImpl*>(cameras[i])) {
            SDouble4x4 m;
            own->GetTracker()->CalcCameraMatrix(&m);
            own->SetMatrix(m);
        }
    }
    if (waveField)
        waveField->SetWaveParams();
    if (windSound)
        windSound->Play();
}

void CSimViewImpl::StopWindSound() {
    if (windSound)
        windSound->Stop();
}

// Position, gust timer and frequency advance even when there is no sound object, which is why that
// test comes late. Skipping a call would make the next velocity span several steps but divide by
// one dt.
void CSimViewImpl::UpdateWindSound(const SSimStep* step) {
    const SDouble3 p = Position(*camera->GetMatrix());
    const float reciprocalDt = step->dtInverse;
    const SDouble3 velocity = {(p.x - previousCameraPosition.x) * reciprocalDt,
                               (p.y - previousCameraPosition.y) * reciprocalDt,
                               (p.z - previousCameraPosition.z) * reciprocalDt};
    previousCameraPosition = p;

    // The wind at the camera in global axes: the wind shadows add theirs so, and the velocity is so.
    CSimSceneImpl* sceneImpl = SimSceneImplOf(scene);
    SFloat3 baseWind = {0, 0, 0};
    sceneImpl->GetHorizontalWindAt(&p, &baseWind);
    SFloat3 wind = {0, 0, 0};
    float heightAboveWater = 0;
    const SFloat3 origin = {0, 0, 0};
    sceneImpl->GetWindAt(&wind, &heightAboveWater, &baseWind, &cameraFrame, &origin, true);
    const double windSpeed = std::sqrt(double(wind.x) * wind.x + double(wind.y) * wind.y + double(wind.z) * wind.z);
    const double fx = wind.x - velocity.x, fy = wind.y - velocity.y, fz = wind.z - velocity.z;
    const double feltSpeed = std::sqrt(fx * fx + fy * fy + fz * fz);
    // Taking the smaller speed keeps a camera racing through still air silent, and also one
    // drifting along with the wind: wind 10 and felt 0 give 0.
    float s = float(std::fmin(std::fmin(windSpeed, feltSpeed), double(kWindSoundMaxSpeed)));
    if (!std::isfinite(s))
        s = 0; // a step of dt 0 gives an infinite velocity: no felt wind rather than a NaN sound

    gustTimer -= step->dt;
    if (gustTimer < 0) {
        // Draws the wait until the next gust, from 0.25 to about 0.75 s. The timer is set, not
        // added to, so an overshoot is dropped.
        gustTimer = float(double(Advance(randomState)) / 4294967296.0) * 0.5f + 0.25f;
        // The spread of targets widens with the wind: n is 300 at s = 0, giving whole values 2500
        // to 2799, and 600 at s = 25, giving 2500 to 3099.
        const double n = std::nearbyint(300.0 * (1.0 + double(s) / kWindSoundMaxSpeed));
        const double x = double(Advance(randomState));
        windTargetFrequency = float(2500.0 + std::floor(x * n / 4294967296.0));
    }
    // Closes a tenth of the gap per update, whatever dt is: a gap of 100 shrinks to 90, then 81.
    // This avoids audible jumps in pitch.
    windFrequency += (windTargetFrequency - windFrequency) * 0.1f;
    if (!windSound)
        return;
    // DirectSound takes hertz, so a wind of 25 m/s adds 10000 Hz to the gust frequency.
    windSound->SetFrequency(uint32_t(std::lround(double(windFrequency) + 400.0 * double(s))));
    // Depth of a slow swell: a is 0.1 in calm and 0.05 at full wind, g runs between 0 and 1 over
    // five seconds, and k so stays between 1 - a and 1.
    const double a = 0.05 * (2.0 - double(s) / kWindSoundMaxSpeed);
    const double t = step->time / 5.0;
    const double g = 0.5 + 0.5 * std::sin(2.0 * M_PI * (t - std::trunc(t)));
    const double k = 1.0 - a + a * g;
    const double swell = std::sin(k * M_PI / 2.0 * double(s) / kWindSoundMaxSpeed);
    // DirectSound volumes are hundredths of a decibel. No wind gives -7000; s = 25 with k = 1
    // gives 6250 - 7000 = -750, the loudest. The power 0.3 lifts light winds: s = 12.5 with k = 1
    // already gives about -1367.
    windSound->SetVolume(int32_t(std::lround(6250.0 * std::pow(std::fmax(swell, 0.0), 0.3))) - 7000);
}
