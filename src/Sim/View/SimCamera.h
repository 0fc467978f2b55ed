// The engine's camera: a tracker places it, a zoom controller widens or narrows its view, and the
// device camera holds its projection.
#pragma once

#include "Sim/Frame/SimLinks.h"

class CControllerRel;
class CController;
class IController;
class CQ3DCamera;
class CSimScene;

class CSimCameraImpl final : public CSimCamera {
public:
    // Takes the tracker over (it must be an engine tracker).
    explicit CSimCameraImpl(ISimCameraTracker* tracker);
    // Deletes the device camera, the zoom controller and the tracker, in that order.
    ~CSimCameraImpl() override;

    const SDouble4x4* GetMatrix() override { return &effectiveMatrix; }
    const SDouble4x4* GetInverseMatrix() override { return &effectiveInverse; }
    CQ3DCamera* GetDeviceCamera() override { return deviceCamera; }
    void SetMatrix(const SDouble4x4& m) override;
    void SetFieldOfView(float radians) override;
    void Activate() override;
    void Deactivate() override;
    void BeginMirror(double radius) override;
    void EndMirror() override;

    ISimCameraTracker* GetTracker() const { return tracker; }

    float distances[2] = {50.0f, 2500.0f};
    CControllerRel* zoomController = nullptr;
    float fieldOfView = 0.7853982f;
    float maxFieldOfView = 2.0943952f;
    float minFieldOfView = 0.08726647f;
    SDouble4x4 effectiveMatrix;
    SDouble4x4 matrix;
    SDouble4x4 effectiveInverse;
    SDouble4x4 inverse;
    bool mirrored = false;
    CQ3DCamera* deviceCamera = nullptr;
    bool active = false;
    CSimScene* scene = nullptr; // set by the view the camera joins
    ISimCameraTracker* tracker;

private:
    static void OnZoom(void* context, IController* controller, float increment);
    void SyncDeviceFieldOfView();
};
