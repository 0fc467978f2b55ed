// The simulation's camera tracker: six modes that fix the camera to a frame, orbit or chase a frame's
// point, or fly free over the earth.
#pragma once

#include "Sim/View/SimCameraTracker.h"

class CSimGlobalTracker final : public CSimCameraTrackerT<ISimGlobalTracker> {
public:
    explicit CSimGlobalTracker(CControllerManager* controllerManager);

    void CalcCameraMatrix(SDouble4x4* out) override;
    void UpdateCamera(SDouble4x4* out, const SSimStep* step) override;

    CControllerRel* GetYawController() override { return yawController; }
    CControllerRel* GetPitchController() override { return pitchController; }
    CControllerRel* GetMoveController() override { return moveController; }
    CControllerRel* GetSideController() override { return sideController; }
    CControllerRel* GetHeightController() override { return heightController; }
    void Set(int32_t mode, ISimFrame* eyeFrame, const SFloat3* eyePoint, ISimFrame* targetFrame,
             const SFloat3* targetPoint, ISimFrame* lookFrame, const SFloat3* lookPoint, ISimFrame* headingFrame,
             bool absoluteYaw, const SDouble3* freePosition, float distance, float pitch, float yaw,
             bool smooth) override;
    void SetStraightMove(bool on) override { straightMove = on; }

    static void CalcLookMatrix(const SDouble3& p, float yaw, float pitch, SDouble4x4* out);
    // The heading frame's x axis seen in a horizontal frame (its inverse given); 0 without one.
    float GetHeading(const SDouble4x4& horInverse) const;
    void EnterMode();
    void SetYawTarget(float value);
    void SetPitchTarget(float value);
    void SetDistance(float value);

    CSimFrame* eyeFrame = nullptr;
    SFloat3 eyePoint = {0, 0, 0};
    float yaw = 0;
    CSimFrame* headingFrame = nullptr;
    float desiredYaw = 0;
    CControllerRel* moveController = nullptr;
    CControllerRel* sideController = nullptr;
    CControllerRel* heightController = nullptr;
    CControllerRel* pitchController = nullptr;
    CControllerRel* yawController = nullptr;
    SDouble3 previousDesired = {0, 0, 0};
    float pitch = 0;
    float desiredPitch = 0;
    CSimFrame* targetFrame = nullptr;
    SFloat3 targetPoint = {0, 0, 0};
    CSimFrame* lookFrame = nullptr;
    SFloat3 lookPoint = {0, 0, 0};
    int32_t mode = 4;
    bool straightMove = false;
    SDouble3 position = {0, 0, 0};
    bool absoluteYaw = false;
    bool smooth = false;
    const float angleFollowDivisor = 3.0f;
    const float angleResponseTime = 0.25f;
    const float positionFollowDivisor = 10.0f;
    const float positionResponseTime = 0.2f;
    float yawTarget = 0;
    float distance = 50.0f;
    float maxDistance = 250.0f, minDistance = 0.1f;
    float pitchTarget = 0;
    float maxPitch = 1.5707964f, minPitch = -1.5707964f;
    SDouble3 freePosition = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float yawVelocity = 0, pitchVelocity = 0;

private:
    // The heading term of relative yaws: 0 while yaws are absolute.
    float RelativeHeading(const SDouble4x4& horInverse) const;
    void KeepAboveGround(SDouble3* p);
    void UpdateOrbit(const SSimStep* step);
    void LookAtLookPoint();
    // i metres along the surface towards the viewing direction (or to the left for a side step).
    // freeLook: mode 4, with the targets, the straight-move choice and a new yaw target.
    void Walk(float i, bool side, bool freeLook);

    static void OnYaw(void* context, IController* controller, float increment);
    static void OnPitch(void* context, IController* controller, float increment);
    static void OnMove(void* context, IController* controller, float increment);
    static void OnSide(void* context, IController* controller, float increment);
    static void OnHeight(void* context, IController* controller, float increment);
};

// a at t = 1, b at t = 0, the short way round, reduced into -pi..pi.
float AngleLerpF(float a, float b, float t);
