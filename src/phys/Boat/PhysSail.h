// The sails' physics: five segments per sail that measure the flow at two chord points and add the
// sail polar's force, and the sail objects that spread the mass, flip the shape with the wind, animate
// the telltales and, for the sails that turn about their luff, integrate their own rotation.
//
// What the physics reads and writes of the simulated sail frame, under its names there: a segment's
// current force area is shapeArea, its full area area, its chord shapeChord, its centre of effort
// shapeCentreOfEffort, its camber depth / meanChord, its band bandTop and bandHeight; the physics
// writes the side value into twistSide, the backwind side into sideTarget, the luff fraction into luff
// and the backwind fraction into flutterTarget. The sail's full area is designArea with its centre
// designCentreOfEffort, its span the visible height of its segments and its reference height the
// height of its current centre of effort.
#pragma once

#include "Sim/Phys/SimPhysFrame.h"

#include "phys/ProfilePolars.h"

#include "foundation/containers/ItemArray.h"

class CControllerRel;
class CPhysBoat;
class CPhysSheet;
class CPhysSailBase;
class CSimJib;
class CSimMainsail;
class CSimSail;
class CSimSailSegment;
struct SSailTelltale;

struct STelltaleLink {
    SDouble3 GlobalPos;
    SFloat3 LocalPos;   // in its segment's axes
    bool Leech;
    int32_t Side;       // 1 on the side of positive values, else 0
    int32_t LowerIndex;
    float LowerWeight;
    int32_t UpperIndex;
    float UpperWeight;
    int32_t SegmentIndex;
};

// The flow at a segment's two chord points in the segment's axes.
struct SSailFlow {
    SFloat3 front, rear;
    float q;         // half the squared horizontal speeds of both points (no density)
    float density;   // kg/m^3 of the fluid the front point is in
    float viscosity; // Pa s
    bool valid;
};

// How the four sails differ in their segments' treatment.
struct SSailRules {
    bool oneSided;           // the polar gives no lift at negative angles
    bool backwindWithoutFlow; // backwind fraction 1 (not 0) in the water or without flow
    bool quietWhenCapsized;  // luff and backwind 0 beyond 100 degrees of heel
    bool sideMovesInWater;   // the flip check moves the side value also in the water
    bool steadyFlutter;      // telltales flutter by a fixed amount and rate, their wind scaled by Y only
};

class CPhysSailSegment : public CSimPhysFrame {
public:
    CPhysSailSegment(CPhysSailBase* sail, CSimSailSegment* segment);
    ~CPhysSailSegment() override = default;

    void Start(const SSimStep* step) override;
    void PrepareStep() override;
    void AddForces(const SSimStep* step) override;

    // Also refreshes InAir, Global and WaterFlow.
    SSailFlow CalcFlow(const SSimStep* step);
    void SetChordPoints(float direction);
    void ClearFlowOutputs(float backwind);

    bool InAir = true;
    float LowAngleBlend = 0;
    float LiftPerDensity = 0;
    CPhysSailBase* Sail;
    CSimSailSegment* SimSegment;
    float TelltaleValues[4] = {0, 0, 0, 0};
    SFloat3 WaterFlow[2] = {{0, 0, 0}, {0, 0, 0}};
    float FlowSpeed = 0;
    SFloat3 ChordFront = {0, 0, 0};
    SFloat3 ChordRear = {0, 0, 0};
    SDouble3 GlobalStart[2] = {{0, 0, 0}, {0, 0, 0}};
    SDouble3 Global[2] = {{0, 0, 0}, {0, 0, 0}};
    float FlipRange = 0.35f; // radians either side of the wind before the shape flips
};

class CPhysSailBase : public CSimPhysFrame {
public:
    CPhysSailBase(CSimPhysFrame* parentFrame, CPhysBoat* boat, CSimSail* sail, const SSailRules& rules);
    ~CPhysSailBase() override = default;

    void SetMass(float mass);
    // The boat physics file's aerodynamic keys, shared by the four sails; the geometry follows at the
    // next refresh.
    void SetAero(float arCorrection, float cd0, float cl90);
    void SetInertiaAddZ(float value) { InertiaAddZ = value; }
    void RefreshGeometry();
    // The visible height of the segments, or the hoisted part of the sail's height without them.
    float Span();
    void DistributeMass();
    float GetCirculation();
    bool AnySegmentInWater();
    void UpdateFlipState(const SSimStep* step);
    void BuildTelltales();
    void ApplyBattens(const CItemArray<struct SSailBatten>& battens);
    // +1, or the spinnaker's side factor.
    virtual float Direction() { return 1.0f; }
    // The sim sail's rotation about its luff, or null for a sail that does not turn itself.
    virtual float* SimAngle() { return nullptr; }

    // Parts of the updates the sails share.
    // Each telltale of the cloth visual hangs along down plus its apparent wind, weighted by the
    // polar's telltale values of the segments around it, and flutters.
    void UpdateTelltales();
    // The telltale's apparent wind in the sail's axes; false when the sail cannot ask (no scene).
    bool TelltaleWind(STelltaleLink& link, SFloat3& wind);
    // The world's down in the sail's axes.
    SFloat3 SailDown();
    // Hangs the telltale along down plus the wind w scaled by |w|; the returned square of |w|.
    static float HangTelltale(SSailTelltale& record, const SFloat3& down, const SFloat3& w);
    void UpdateApparentWind(const SSimStep* step, float refHeight);
    void MoveSidesTowardsFlip(float dt);
    void StartRotation();
    void BeginRotationSubstep();
    void AddSheetInertia(CPhysSheet* sheet);
    void IntegrateRotation(const SSimStep* step);
    // The jib's and the gennaker's step and integration: the filter's weights, then the angle; a sail
    // that does not turn follows its sim angle with rate 0.
    void BeginTurnStep(const SSimStep* step);
    void IntegrateTurn(const SSimStep* step);
    void ApplyAngle(const SSimStep* step);
    bool Turning() const { return (blockMask & kBlockMomentZ) != 0; }
    void SetTurning(bool on);

    float ARCorrection = 1.0f;
    float AspectRatio = 1.0f;
    float Cd0 = 0;
    float Cl90 = 0;
    CSimSail* SimSail;
    float Mass = 0; // kg
    CItemArray<STelltaleLink> Telltales;
    int32_t FlipState = 1; // 1 steady, 2 flipping towards -1, 3 towards +1
    SFloat3 FlowOffset = {0, 0, 0}; // horizontal axes
    float FlowScale = 1.0f;
    SFloat3 TrueWind = {0, 0, 0};
    SFloat3 ApparentWind = {0, 0, 0};
    SDouble3 RefPosStart = {0, 0, 0};
    SDouble3 RefPos = {0, 0, 0};
    CPhysBoat* BoatPhysics;
    CPhysSailSegment* Segments[5] = {};
    SSailRules Rules;
    // The polar the segments evaluate; a host may put a cheaper one (a table) in its place.
    SSailPolar (*Polar)(const SProfileInput& input, float lowAngleBlend, bool altMoment, bool oneSided);
    // Sizes of the cloth visual's telltales: the flutter amount scales with them.
    float TelltaleSize = 1.0f, LeechTelltaleSize = 1.0f;

    // Rotation about the luff (jib, gennaker, spinnaker).
    SFloat3 Inertia = {0, 0, 0};
    float InertiaAddZ = 0;
    float InertiaExtra = 0;
    float RateBlend = 0, RateKeep = 0;
    float AngleStart = 0, Angle = 0;
    float RateStart = 0, Rate = 0; // rad/s

protected:
    // The mass that no segment carries, on the sail's own point masses.
    virtual void PlaceRemainder(float remainder);
    void CreateSegments(CSimSail* sail);
};

// The jib and the mainsail, with three own point masses and battens.
class CPhysSail : public CPhysSailBase {
public:
    CPhysSail(CSimPhysFrame* parentFrame, CPhysBoat* boat, CSimSail* sail, CSimFrame* massFrame, float centreHeight);
    ~CPhysSail() override = default;

    void Update(const SSimStep* step) override;
    void Start(const SSimStep* step) override;
    void PrepareStep() override;

protected:
    void PlaceRemainder(float remainder) override;
};

class CPhysJib : public CPhysSail {
public:
    CPhysJib(CPhysBoat* boat, CSimJib* jib);
    ~CPhysJib() override;

    void Start(const SSimStep* step) override;
    void PrepareStep() override;
    void AddForces(const SSimStep* step) override;
    void BeginSubstep() override;
    void BeginStep(const SSimStep* step) override;
    void Integrate(const SSimStep* step) override;
    float* SimAngle() override;

    void OnHoistControl(float change);
    // The host's hoist, as the control would set it.
    void HoistTo(float hoist);
    // The hoisted fraction h (0..1) with the jib's turning and geometry.
    void ApplyHoist(float h);

    CControllerRel* HoistController = nullptr;
    CSimJib* SimJib;
};

class CPhysMainsail : public CPhysSail {
public:
    // The parent is the boom bracket physics, whose driven frame carries the mainsail's own masses.
    CPhysMainsail(CSimPhysFrame* bracket, CSimMainsail* mainsail);
    ~CPhysMainsail() override;

    void OnCunninghamControl(float change);
    void OnHoistControl(float change);
    void OnFootControl(float change);
    // The host's hoist: the control's value, which the mainsail trim applies at once.
    void HoistTo(float hoist);

    CControllerRel* CunninghamController = nullptr;
    CControllerRel* HoistController = nullptr;
    CControllerRel* FootController = nullptr;
    float Cunningham = 0;
    float Hoist = 0;
    CSimMainsail* SimMainsail;
    float FootFlattening = 0;
};

// The boat physics at the root of a physics frame's tree; null when the root is something else.
CPhysBoat* PhysBoatOf(CSimPhysFrame* frame);
// A fraction of a timed sequence one frame on, within 0..1: rounding left by adding 0.5 dt frame by
// frame is snapped to the end, so that a hoist, a douse or a gybe takes its two seconds to the frame.
float PhysTimedFraction(float value, float delta);
// Adds the change to value clamped into 0..1; true when it moved.
bool PhysAddClamped(float& value, float change);
