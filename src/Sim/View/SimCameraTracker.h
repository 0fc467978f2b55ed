// Camera trackers: the common base that owns the steering controllers, and the design editors'
// tracker that orbits a target point of a frame.
#pragma once

#include "Sim/Phys/SimControllers.h"

#include "foundation/containers/PtrList.h"
#include "korvanel/Sim.hpp"

class CSimCameraImpl;
class CSimFrame;

// The state every tracker shares; the camera reaches it through SimTrackerStateOf.
struct SSimTrackerState {
    CControllerManager* manager;
    CPtrList<CController> controllers; // owns its controllers
    bool reset = false;
    CSimCameraImpl* camera = nullptr; // the camera owns the tracker
};

template <class I>
class CSimCameraTrackerT : public I, public SSimTrackerState {
public:
    explicit CSimCameraTrackerT(CControllerManager* controllerManager);
    // Deletes the controllers; each leaves the manager's list.
    ~CSimCameraTrackerT() override;

    void SetControllersActive() override;
    bool IsResetRequested() override { return reset; }
    void SetResetRequested(bool on) override { reset = on; }

protected:
    // Inactive; null when the heap is exhausted (nothing listed).
    CControllerRel* AddController(float rate, void (*function)(void*, IController*, float), void* context);
};

using CSimCameraTracker = CSimCameraTrackerT<ISimCameraTracker>;

// Null for an object that is no engine tracker.
SSimTrackerState* SimTrackerStateOf(ISimCameraTracker* tracker);

class CSimDesignTracker final : public CSimCameraTrackerT<ISimDesignTracker> {
public:
    explicit CSimDesignTracker(CControllerManager* controllerManager);

    void CalcCameraMatrix(SDouble4x4* out) override { CalcMatrix(out); }
    void UpdateCamera(SDouble4x4* out, const SSimStep*) override { CalcMatrix(out); }

    float GetYaw() override { return yaw; }
    CControllerRel* GetYawController() override { return yawController; }
    CControllerRel* GetDistanceController() override { return distanceController; }
    CControllerRel* GetPitchController() override { return pitchController; }
    CControllerRel* GetForwardController() override { return forwardController; }
    CControllerRel* GetSideController() override { return sideController; }
    CControllerRel* GetVerticalController() override { return verticalController; }
    float GetDistance() override { return distance; }
    float GetPitch() override { return pitch; }
    const SFloat3* GetTarget() override { return &target; }
    void Set(ISimFrame* frame, const SFloat3* target, float distance, float pitch, float yaw) override;
    void SetYaw(float value) override;
    void SetDistance(float value) override;
    void SetMinDistance(float value) override;
    void SetScreenPoint(SFloat2 point) override;
    void SetPitch(float value) override;
    void SetMaxPitch(float value) override;
    void SetMinPitch(float value) override;
    void SetFrame(ISimFrame* frame) override;
    void SetTarget(const SFloat3* value) override;

    void CalcMatrix(SDouble4x4* out);
    // v in camera axes; nothing without a frame.
    void MoveTarget(const SDouble3& v);

    float yaw = 0;
    float cosPitch = 1, cosYaw = 1;
    float distance = 0;
    float minDistance = 1.0f;
    CControllerRel* yawController = nullptr;
    CControllerRel* distanceController = nullptr;
    CControllerRel* pitchController = nullptr;
    CControllerRel* forwardController = nullptr;
    CControllerRel* sideController = nullptr;
    CControllerRel* verticalController = nullptr;
    SFloat2 screenPoint = {0, 0};
    float pitch = 0;
    float maxPitch = 1.5533431f, minPitch = -1.5533431f;
    CSimFrame* frame = nullptr;
    SFloat3 target = {0, 0, 0};
    float sinPitch = 0, sinYaw = 0;

private:
    static void OnYaw(void* context, IController* controller, float increment);
    static void OnDistance(void* context, IController* controller, float increment);
    static void OnPitch(void* context, IController* controller, float increment);
    static void OnForward(void* context, IController* controller, float increment);
    static void OnSide(void* context, IController* controller, float increment);
    static void OnVertical(void* context, IController* controller, float increment);
};
