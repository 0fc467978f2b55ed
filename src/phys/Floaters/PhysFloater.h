// CPhysFloaterImpl: the floater's own small rigid-body model. It heaves, rolls and pitches on the
// waves from a water spring and damping, the slope of the surface, wind and water drag, yaw damping
// and collisions, and drives its CSimFloater; the scene steps it beside the physics roots.
#pragma once

#include "Sim/Scene/SimSceneLinks.h"

#include "foundation/core/MemMgr.h"
#include "korvanel/foundation/Vectors.h"

#include <cstddef>
#include <cstdint>

class CSimFloater;
class CSimFloaterAnchor;
class CSimSceneImpl;

// The anchor line the physics pays out: made when the floater shows an anchor line.
struct SPhysFloaterAnchorLine {
    float damping;
    float ropeLength;
    SFloat3 attach;          // floater coordinates
    SDouble3 ground;         // global
    CSimFloaterAnchor* anchor; // not owned

    static void* operator new(size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }
};

// The free motions of the degrees-of-freedom mask: heave, roll and pitch.
inline constexpr uint32_t kPhysFloaterFreeMotions = 0x1C;

class CPhysFloaterImpl final : public CPhysFloater {
public:
    explicit CPhysFloaterImpl(CSimFloater* frame);
    ~CPhysFloaterImpl() override;

    void ResetMotion() override;
    void PrepareStep() override;
    void BeginStep(const SSimStep* step) override;
    void AddForces(const SSimStep* step) override;
    void Integrate(const SSimStep* step) override;
    void CollideWithFrame(CSimFrame* other, const SSimStep* step) override;
    CSimFrame* GetFrame() override;
    virtual void OnCollision(CSimFrame* other, float normalMin, float normalMax, float slideMax);

    // geo: latitude and longitude. Joins the scene's floaters; the first placement in a scene puts
    // the frame on the water and into the scene.
    void PlaceInScene(CSimScene* scene, const SDouble2& geo, float heading, float scope);
    void PlaceOnWater(const SDouble3& position, float heading);
    // Also derives the yaw damping from the frame's waterline box.
    void SetHydroArea(float value);

    // The water under the four sample points: heave, roll and pitch differences to the given angles,
    // and the surface's roll and pitch.
    struct SWaterSample {
        float heave, rollDifference, pitchDifference, roll, pitch;
        float pitchSinCos, rollSinCos; // sin x cos of each slope angle
    };
    // flowPoint (horizontal frame) and flow: a point that gets the water's velocity (horizontal axes)
    // in the same query; both null for none. airPoint (horizontal frame, with flowPoint only): a point
    // whose water height and grid cell come back in airHeight and airCell, for the wind above it.
    SWaterSample SampleWater(const SFloat3& angles, float sinHeading, float cosHeading,
                             const SFloat3* flowPoint = nullptr, SFloat3* flow = nullptr,
                             const SFloat3* airPoint = nullptr, float* airHeight = nullptr,
                             SSceneryGridCell* airCell = nullptr);

    SFloat3 AeroArea = {0, 0, 0};
    SFloat3 AeroCd = {0, 0, 0};
    SFloat3 AeroCenter = {0, 0, 0};
    SDouble3 previousAeroPoint = {0, 0, 0};
    SDouble3 currentAeroPoint = {0, 0, 0};
    SPhysFloaterAnchorLine* anchorLine = nullptr; // owned
    SFloat3 CG = {0, 0, 0};
    SFloat3 frameOffset = {0, 0, 0};
    float equilibriumOffset = 0;
    float anchorScope = 0;
    uint32_t freeMotions = kPhysFloaterFreeMotions;
    // The viscosities at the horizontal frame's origin of the last step.
    float GetAirViscosity() {
        RefreshViscosities();
        return airViscosity;
    }
    float GetWaterViscosity() {
        RefreshViscosities();
        return waterViscosity;
    }

    float airViscosity = 1.825e-05f;  // as of the last Get...Viscosity
    float waterViscosity = 0.001002f; // as of the last Get...Viscosity
    float HydroArea = 0;
    SFloat3 HydroAreaProj = {0, 0, 0};
    SFloat3 HydroCd = {0, 0, 0};
    float HydroCdRz = 0;
    SFloat3 HydroCenter = {0, 0, 0};
    SDouble3 previousHydroPoint = {0, 0, 0};
    SDouble3 currentHydroPoint = {0, 0, 0};
    float HydroDz = 0;
    SFloat2 HydroDR = {0, 0};
    float yawDamping = 0;
    float HydroKz = 0;
    SFloat2 HydroKR = {0, 0};
    SFloat3 Inertia = {0, 0, 0};
    SDouble3 globalPosition = {0, 0, 0};
    float heading = 0;
    float Mass = 0;
    float k1 = 0, oneMinusK1 = 1, k2 = 0, oneMinusK2 = 1;
    SFloat3 startAngles = {0, 0, 0};
    float airDensity = 1.225f;
    float waterDensity = 1011.0f;
    CSimSceneImpl* scene = nullptr; // not owned
    CSimFloater* frame;             // not owned
    float State0Z = 0, State0Rx = 0, State0Ry = 0;
    SFloat3 startVelocity = {0, 0, 0};
    SFloat3 velocity = {0, 0, 0};
    SFloat3 startAngularVelocity = {0, 0, 0};
    SFloat3 angularVelocity = {0, 0, 0};
    SDouble3 propertiesOrigin = {0, 0, 0}; // where the last step took air and water properties
    bool viscositiesStale = false;

private:
    void RefreshViscosities();
    void AttachToScene();
    SFloat3 IntegrateAngles(const SSimStep* step);
    void MoveHorizontalFrame(const SFloat3& displacement);
    void PlaceAnchor(float defaultDepth, float scope, const SDouble4x4& global);
    void UpdateAnchorDamping(const SSimStep* step);
    SFloat3 FrameAngles() const;
};
