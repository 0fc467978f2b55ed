/*
 * Keeps a camera's placement as two matrix pairs, the one set and an effective one, each a matrix
 * with its inverse. SetMatrix fills both pairs, BeginMirror replaces the effective pair with a
 * reflected one and EndMirror copies the set pair back. The field of view is clamped in
 * SetFieldOfView, which the zoom controller's callback also uses, and goes on to the device camera
 * only while the camera is active; Activate makes up for changes stored before.
 */
#include "Sim/View/SimCamera.h"

#include "Sim/Phys/SimControllers.h"
#include "Sim/View/SimCameraTracker.h"

#include "Q3D/CameraMath.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <cmath>

CSimCameraImpl::CSimCameraImpl(ISimCameraTracker* trackerIn) : tracker(trackerIn) {
    MatrixIdentity_d4x4(effectiveMatrix);
    MatrixIdentity_d4x4(matrix);
    MatrixIdentity_d4x4(effectiveInverse);
    MatrixIdentity_d4x4(inverse);
    SSimTrackerState* state = SimTrackerStateOf(tracker);
    if (state) {
        if (state->manager) {
            // The callback keeps a bare pointer to this camera, so the controller must not outlive
            // it; the destructor deletes it.
            const SControllerCallback callback = {&CSimCameraImpl::OnZoom, this};
            zoomController = state->manager->CreateControllerRel(1.0f, &callback, false);
            // Narrows the view until the host sets another input.
            if (zoomController)
                zoomController->SetInverted(true);
        }
        state->camera = this;
    }
    deviceCamera = ObjectCreate<CQ3DCamera>(1.0f, 10000.0f, fieldOfView);
}

CSimCameraImpl::~CSimCameraImpl() {
    delete deviceCamera;
    delete zoomController;
    delete tracker;
}

void CSimCameraImpl::OnZoom(void* context, IController*, float increment) {
    auto* camera = static_cast<CSimCameraImpl*>(context);
    camera->SetFieldOfView(camera->fieldOfView + increment);
}

void CSimCameraImpl::SyncDeviceFieldOfView() {
    if (deviceCamera && deviceCamera->fieldOfView != fieldOfView) {
        deviceCamera->fieldOfView = fieldOfView;
        deviceCamera->UpdateProjection();
    }
}

void CSimCameraImpl::SetFieldOfView(float f) {
    // NaN fails both range tests below and would otherwise be stored.
    if (std::isnan(f))
        return;
    if (minFieldOfView >= f)
        f = minFieldOfView;
    else if (maxFieldOfView <= f)
        f = maxFieldOfView;
    if (f == fieldOfView)
        return;
    fieldOfView = f;
    if (active)
        SyncDeviceFieldOfView();
}

void CSimCameraImpl::Activate() {
    active = true;
    SyncDeviceFieldOfView();
    if (tracker)
        tracker->SetControllersActive();
    if (zoomController)
        zoomController->SetActive(true);
}

void CSimCameraImpl::Deactivate() {
    active = false;
    if (tracker)
        tracker->SetControllersActive();
    if (zoomController)
        zoomController->SetActive(false);
}

void CSimCameraImpl::SetMatrix(const SDouble4x4& m) {
    // Equal placements leave a mirrored pair in place for the rest of the reflection pass.
    if (MatrixIsEqual_d4x4(m, matrix))
        return;
    matrix = m;
    MatrixInvert_d4x4(matrix, inverse);
    effectiveMatrix = matrix;
    effectiveInverse = inverse;
}

// Reflects the camera in the plane touching the sphere of this radius straight under it. At
// 6371100 m from the centre with a radius of 6371000 m, a is 100 and the mirrored position lies at
// 6370900 m. The camera must not be at the centre, since length is a divisor.
void CSimCameraImpl::BeginMirror(double radius) {
    const SDouble3 p = {matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
    const double length = VecLength_d3(p);
    const double a = length - radius;
    const SDouble3 n = {p.x / length, p.y / length, p.z / length};
    const SDouble3 pm = {p.x - 2 * a * n.x, p.y - 2 * a * n.y, p.z - 2 * a * n.z};
    const SDouble3 x = {matrix.m[0][0], matrix.m[0][1], matrix.m[0][2]};
    const double xn = x.x * n.x + x.y * n.y + x.z * n.z;
    // Taking away twice the part along n flips the vertical component and keeps the horizontal
    // one.
    const SDouble3 xm = {x.x - 2 * xn * n.x, x.y - 2 * xn * n.y, x.z - 2 * xn * n.z};
    const SDouble3 z = {-matrix.m[2][0], -matrix.m[2][1], -matrix.m[2][2]};
    const double zn = z.x * n.x + z.y * n.y + z.z * n.z;
    const SDouble3 zm = {z.x - 2 * zn * n.x, z.y - 2 * zn * n.y, z.z - 2 * zn * n.z};
    MatrixFromAxes_d4x4(pm, xm, zm, effectiveMatrix);
    MatrixInvert_d4x4(effectiveMatrix, effectiveInverse);
    mirrored = true;
}

void CSimCameraImpl::EndMirror() {
    // The mirror never touched the set pair, so a copy restores the view without another
    // inversion.
    effectiveMatrix = matrix;
    effectiveInverse = inverse;
    mirrored = false;
}
