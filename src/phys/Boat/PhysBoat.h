// CPhysBoat: the root of a boat's physics tree and the only one that moves the boat as a rigid body.
// Its parts add their forces each substep, the tree sums them into it, and it integrates the six axes
// with blended, rate-limited targets and writes the pose back to the simulated boat. It also sets the
// boat on the water at rest and offers a righting aid that brings a capsized boat back up.
#pragma once

#include "Sim/Phys/SimPhysFrame.h"

#include "phys/Boat/PhysBoatFacet.h"
#include "phys/Boat/PhysBoatInstruments.h"

#include "foundation/containers/PtrList.h"

class CPhysAnchor;
class CPhysBackstay;
class CPhysBoomBracket;
class CPhysCrew;
class CPhysDualBackstay;
class CPhysForesheetP;
class CPhysForesheetS;
class CPhysGennaker;
class CPhysGennakerPole;
class CPhysGennakerSheetP;
class CPhysGennakerSheetS;
class CPhysHull;
class CPhysJib;
class CPhysMainsheet;
class CPhysSelfTackingJibSheet;
class CPhysSheet;
class CPhysSpinnakerPole;
class CPhysSpinnakerSheetP;
class CPhysSpinnakerSheetS;
class CSimBoat;
class CSimMainsailTuner;
class CSimSceneImpl;
class CController;
class IController;
class CControllerAbs;
class CPhysMast;
class CPhysRail;
class CPhysSimpleScrewUnit;
class CPhysTraveler;
struct SForeSheetTrim;
struct SGennakerSheetTrim;
struct SMainSheetTrim;
struct SSpinnakerSheetTrim;

// Bits of the boat's lock mask: the axes Integrate moves.
inline constexpr uint32_t kBoatMoveX = 0x1, kBoatMoveY = 0x2, kBoatMoveZ = 0x4;
inline constexpr uint32_t kBoatTurnX = 0x8, kBoatTurnY = 0x10, kBoatTurnZ = 0x20;
inline constexpr uint32_t kBoatAllAxes = 0x3F;
// Radians: the pitch is held short of the vertical (89 degrees).
inline constexpr float kBoatPitchLimit = 1.553343f;

class CPhysBoat : public CSimPhysFrame {
public:
    // Builds the hull rows of the tree: one hull physics per simulated hull, with its foils.
    explicit CPhysBoat(CSimBoat* simBoat);
    ~CPhysBoat() override;

    void AttachToScene() override;
    void Update(const SSimStep* step) override;
    void Start(const SSimStep* step) override;
    void PrepareStep() override;
    void AddForces(const SSimStep* step) override;
    void BeginSubstep() override;
    void BeginStep(const SSimStep* step) override;
    void Integrate(const SSimStep* step) override;

    // Joins the scene's physics roots and its tree; starts at once when the scene is running.
    void PlaceInScene(const double geoPosition[2], CSimSceneImpl* scene, float heading);
    // At rest on the water (or the ground) at the global point with the heading: four probes around
    // the origin are brought to their heights at rest.
    void PlaceOnWater(const SDouble3& globalPoint, float heading);
    // The pose now becomes the pose at rest.
    void StoreInitialState();
    // Largest waterline length of the hulls; largest beam plus the hulls' spread across.
    SFloat2 GetExtents();
    // d in the boat's horizontal axes: the horizontal frame follows the boat over the curved earth.
    void MoveOrigin(const SFloat3& d);
    // Rates times dt from the angles at the start of the frame; roll and heading wrapped, pitch held.
    void IntegrateAngles(const SSimStep* step, SFloat3& out);
    // The boom moment handed to the mainsail tuner after a step: the boom's moment about y, held
    // within the boom's swing over the tuner's factor, lagged by 0.5 s. A factor of 0 gives 0.
    static float NextBoomMy(float boomMy, float boomMoment, float ryMax, float ryMin, float factor, float dt);
    // After the substeps: the boom's moment about y, through NextBoomMy, becomes the tuner's input.
    void HandBoomMomentToTuner(const SSimStep* step);
    // The sails' common centre of effort in boat coordinates, each sail weighted by its circulation,
    // and the summed weight; false without a mast (the boat then keeps its last one).
    bool SailsCentreOfEffort(SFloat3& centre, float& weight);
    // Righting aid: state 1 with a strength clamped to 0..1 (NaN 0).
    void StartRighting(float strength);
    IPhysBoat* GetInterface() { return &facet; }
    // After the boat's own motion: the pole, the spinnaker, the jib and the gennaker turn themselves.
    void IntegrateRig(const SSimStep* step);
    // Once per frame, with a mainsail on the boom and a set spinnaker: on the side of the spinnaker's
    // clew the boom swings out only until it points at the clew (a clew inside the boom holds it where
    // it is), the other side stays free, and a sheet that lies over the boom (or whose clew the boom
    // is pressing against) only takes up slack when hauled. A spinnaker that is not set frees the boom.
    void KeepBoomClearOfSpinnakerSheet();

    float BoomMy = 0;
    CSimBoat* SimBoat;
    SFloat3 OriginShift = {0, 0, 0};
    // Height of the frame's starting origin in the current horizontal frame: the substeps set the
    // heave from there.
    float FrameStartZ = 0;
    float AirViscosity = 1.825e-5f;
    float WaterViscosity = 0.001002f;
    CPtrList<CPhysHull> Hulls; // children, not owned here
    SFloat3 InertiaStart = {0, 0, 0};
    SFloat3 Inertia = {0, 0, 0};
    double GeoPosition[2] = {0, 0};
    float Heading = 0;
    float BlendA = 0.5f, BlendAKeep = 0.5f;
    float BlendB = 0.5f, BlendBKeep = 0.5f;
    SFloat3 AnglesStart = {0, 0, 0};
    float AirDensity = 1.225f;
    float WaterDensity = 1011.0f;
    float RightingStrength = 0;
    float RightMomentFactor = 1.0f;
    int32_t RightingState = 0; // 0 off, 1 righting, 2 fading out
    CSimBoat* SimBoatParts;
    float State0z = 0;  // m: origin above the water at rest
    float State0Rx = 0; // roll at rest
    float State0Ry = 0; // pitch at rest
    SFloat3 VelocityStart = {0, 0, 0};
    SFloat3 Velocity = {0, 0, 0}; // m/s, horizontal axes
    SFloat3 RateStart = {0, 0, 0};
    SFloat3 Rate = {0, 0, 0}; // roll, pitch, heading rates, rad/s

    // The rig's objects, children of the tree that its builder records here; null when the boat has
    // none. Integrate turns the pole, the spinnaker, the jib and the gennaker after the boat.
    CPhysForesheetP* ForesheetP = nullptr;
    CPhysForesheetS* ForesheetS = nullptr;
    CPhysSelfTackingJibSheet* SelfTackingJibSheet = nullptr;
    CPhysGennakerSheetP* GennakerSheetP = nullptr;
    CPhysGennakerSheetS* GennakerSheetS = nullptr;
    CPhysMainsheet* Mainsheet = nullptr;
    CPhysSpinnakerSheetP* SpinnakerSheetP = nullptr;
    CPhysSpinnakerSheetS* SpinnakerSheetS = nullptr;
    CPhysJib* Jib = nullptr;
    CPhysGennaker* Gennaker = nullptr;
    CPhysSpinnakerPole* SpinnakerPole = nullptr;
    float SailWaterDragReduction = 0;          // 0..1 off the drag of a sail in the water

    // The rig and crew parts built with the boat, each null when the boat has none. The physics frames
    // among them are children of the tree; the records are owned here.
    CSimMainsailTuner* MainsailTuner = nullptr; // owned; made with the mast
    CSimPhysFrame* MastFrame = nullptr;         // the mast's frame in the tree, parent of its bracket
    CPhysBoomBracket* BoomBracket = nullptr;
    CPhysGennakerPole* GennakerPole = nullptr;
    CPhysDualBackstay* DualBackstay = nullptr;
    CPhysAnchor* Anchor = nullptr;
    CPhysBackstay* Backstay = nullptr;          // owned
    CPhysCrew* Crew = nullptr;                  // owned; always made

    // The rest of the tree, each null when the boat has none.
    CPhysMast* Mast = nullptr;
    CPhysRail* Rail = nullptr;
    CPhysTraveler* Traveler = nullptr;
    CPhysSimpleScrewUnit* SimpleScrewUnit = nullptr;
    // The sheet trimmers, owned; made only where the sheets and the sail they trim are both there.
    SMainSheetTrim* MainSheetTrim = nullptr;
    SForeSheetTrim* ForeSheetTrim = nullptr;
    SGennakerSheetTrim* GennakerSheetTrim = nullptr;
    SSpinnakerSheetTrim* SpinnakerSheetTrim = nullptr;
    // 0..1 from the rudders' minimum to their maximum angle; owned, null without a controller manager.
    CControllerAbs* RudderController = nullptr;

    // Turns the rudders, the wheels and the screw unit to the controller's value.
    static void OnRudderValue(void* context, IController* controller, float value);
    // A boat steered by a wheel turns its rudders the other way round; the controller is then
    // centred.
    void UpdateRudderInversion();
    // One frame of each sheet trimmer that the boat has.
    void UpdateSheetTrims(const SSimStep* step);
    // The tuner recomputes the rig from its inputs; a changed hoist reshapes the mainsail physics.
    void ApplyMainsailTuner();
    // The host's controls: a control by its kind (EPhysBoatControl) and index, a sheet by its
    // control's kind; null when the boat has none.
    CController* GetControl(int32_t control, int32_t index) const;
    CPhysSheet* GetSheet(int32_t control) const;
    // Where the sim part of a moving foil's control stands (IPhysBoat::GetFoilPosition); NaN for
    // another kind or a foil the boat lacks.
    float GetFoilPosition(int32_t control, int32_t index) const;
    // The boom swings again within the limits the boat file gave its bracket.
    void ReleaseBoom();

private:
    // The rows of the rig, the anchor and the crew, after the hulls.
    void BuildRigAndCrew();
    void BuildSheetTrims();
    void BuildRudderController();
    void FreeBuiltRecords();

public:

    // The instrument records with the clock, autopilot, navigator and history: the constructor adds
    // those of the simulated boat's instruments, the start resets them and the update measures.
    CPhysBoatInstruments Instruments{this};

private:
    CPhysBoatFacet facet{this};
};
