// The boat file header and the installed boats and sceneries as C++ hosts see them.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/SimObj.h"
#include "korvanel/foundation/Guid.h"
#include "korvanel/foundation/StringLists.hpp"
#include "korvanel/foundation/Strings.h"
#include "korvanel/foundation/Vectors.h"

// The header block of a boat file. Versions are packed with the major number in the highest byte.
// Texts and lists stay the header's own. A null version record is left unfilled.
class IBoatFileHeader : public CObject {
public:
    virtual CStrWList<void>* GetDescriptions() = 0;
    virtual void GetFileVersion(uint32_t* version) = 0;
    virtual const KvGUID* GetGUID() = 0;
    // Null outside 0 to GetNameCount() - 1.
    virtual const StrW* GetName(int32_t index) = 0;
    virtual int32_t GetNameCount() = 0;
    virtual uint32_t GetProductID() = 0;
    // 0 none, 1 to 15 the race classes.
    virtual int32_t GetRaceClass() = 0;
    // 1 or 2.
    virtual int32_t GetShipType() = 0;
    virtual void GetBoatVersion(uint32_t* version) = 0;
};

// One installed boat: its registry GUID, its file and the values of its header.
class IZor5InstalledBoat : public CObject {
public:
    virtual const KvGUID* GetGUID() = 0;
    virtual const StrW* GetFileName() = 0;
    // The first of the header's names; empty when it has none.
    virtual const StrW* GetName() = 0;
    virtual int32_t GetRaceClass() = 0;
    virtual const uint32_t* GetBoatVersion() = 0;
};

// One installed scenery and the boat start positions of its header.
class IZor5InstalledScenery : public CObject {
public:
    // The host's records receive a copy; an index outside 0 to count - 1 leaves them unchanged, and any
    // of them may be null.
    virtual void GetStartPosition(int32_t index, StrW* name, SDouble2* position, float* rz) = 0;
    virtual int32_t GetStartPositionCount() = 0;
    virtual const StrW* GetFileName() = 0;
    virtual const KvGUID* GetGUID() = 0;
    virtual const StrW* GetName() = 0;
    // Latitude and longitude (radians) and height (metres).
    virtual const SDouble3* GetOrigin() = 0;
    virtual const uint32_t* GetVersion() = 0;
};

// The installed boats, unsorted; one GUID may stand more than once. Items stay the list's own.
class IZor5InstalledBoats : public CObject {
public:
    // Searches from the last item to the first; index -1 and false when absent or for a null GUID;
    // index may be null.
    virtual bool Find(const KvGUID* guid, int32_t* index) = 0;
    // Null outside 0 to GetCount() - 1.
    virtual IZor5InstalledBoat* GetItem(int32_t index) = 0;
    virtual int32_t GetCount() = 0;
    // Registers the boat file under its header's GUID and appends an item. *error: 0, the header's
    // reading code (SimBoatLoadFileHeader), the registry's, or 0xc for a null file name.
    virtual void Install(const StrW* fileName, int32_t* error) = 0;
    // Removes the GUID's registry entry and every item with that GUID; a GUID not listed is no error,
    // a null GUID gives 0xc.
    // deleteFiles also deletes the boat file, the files of the boat's folder that it links to and the
    // boat's folder when that ends up empty; a file that cannot be deleted gives its code (0x1000a
    // when the boat file's own files stay).
    virtual void Uninstall(const KvGUID* guid, bool deleteFiles, int32_t* error) = 0;
};

// The installed sceneries, as the boats; Uninstall never deletes files.
class IZor5InstalledSceneries : public CObject {
public:
    virtual bool Find(const KvGUID* guid, int32_t* index) = 0;
    virtual IZor5InstalledScenery* GetItem(int32_t index) = 0;
    virtual int32_t GetCount() = 0;
    virtual void Install(const StrW* fileName, int32_t* error) = 0;
    virtual void Uninstall(const KvGUID* guid, bool deleteFiles, int32_t* error) = 0;
};

class ISimFrame;
class ISimGlobalFrame;
class CSimMast; // opaque to hosts: a tuner takes the mast its boat or design hands out

// A sail's tack, hoisted head and clew and centre of effort in the boat's horizontal frame.
struct SailPlanPoints {
    SFloat3 Tack, Head, Clew, CentreOfEffort;
    float WindFactor; // 0.25..1: how square the sail stands to the wind
};

// A jib or mainsail: its hoisted fraction (jib unfurled, mainsail unreefed; clamped to 0..1), its head's
// twist against the foot (radians, 0..the sail's limit) and where it stands.
class ISimSail : public CObject {
public:
    // On a running boat the hoist goes to the boat's physics as its hoist control would set it (the
    // mainsail's through the mainsail trim, applied at once), so that it stays; elsewhere it sets the sail.
    // A mainsail that cannot reef (IDsgnMainsail::SetCanReef(false)) is always fully hoisted: on a
    // running boat its hoist goes back to 1 at the trim's next application, whatever was set.
    virtual void SetHoist(float hoist) = 0;
    virtual void SetTwistAbs(float twist) = 0;
    virtual void GetPlanPoints(SailPlanPoints* points) = 0;
    // m^2 of the cloth as it stands now: reefed or furled to the hoist, 0 while the sail is down.
    virtual float GetArea() = 0;
};

// A gennaker or spinnaker: its hoisted fraction (clamped to 0..1; 0 gathers the cloth onto its stowing
// point), where it stands, and the sail ends of its sheets in the sail's frame: the clew, which the
// clew's sheet follows, and the tack, which the spinnaker's guy holds (the gennaker's is the origin).
class ISimDownwindSail : public CObject {
public:
    // On a running boat the physics hoists and douses the sail over two seconds when its hoist control
    // (IPhysBoat::GetControl) has moved by 1 towards the other state, and sets the hoist while it does;
    // a host hoists there rather than here.
    virtual void SetHoist(float hoist) = 0;
    virtual float GetHoist() = 0;
    virtual void GetPlanPoints(SailPlanPoints* points) = 0;
    virtual void GetSheetedClew(SFloat3* clew) = 0;
    virtual void GetTack(SFloat3* tack) = 0;
    // Whether the spinnaker's sheets are made fast on the boat and where (boat axes: the port sheet's
    // point on -y, the starboard's on +y), for its physics; a gennaker answers false and zeros and
    // keeps nothing.
    virtual bool GetSheetAttach(SFloat3* port, SFloat3* starboard) = 0;
    virtual void SetSheetAttach(bool attach, const SFloat3* port, const SFloat3* starboard) = 0;
    // m^2 of the cloth as it stands now: gathered to the hoist, 0 while the sail is down.
    virtual float GetArea() = 0;
};

// The spinnaker pole: its swing about the mast (radians, within its limits; a positive swing takes
// its end to starboard, +y), its side (0: set for the wind from port, -y, the guy is the port
// spinnaker sheet; 1: for the wind from starboard, the guy the starboard sheet) and the end of a gybe,
// which mirrors the limits, clamps the swing into them, toggles the side and mirrors the spinnaker with
// a new rotation about its luff.
class ISimSpinnakerPole : public CObject {
public:
    virtual ISimDownwindSail* GetSpinnaker() = 0; // null without one
    virtual int32_t GetSide() = 0;
    virtual float GetRz() = 0;
    virtual void GetRzLimits(float* min, float* max) = 0;
    virtual void Gybe(float angle, float sailAngle) = 0;
};

// Turns the mainsail's trim controls into the rig. Parameters 1 to 7 are coupling factors, 8 to 13
// control inputs; setters store the value unchecked, except that a NaN or infinite one changes
// nothing (the setter keeps what it holds, as the controls do). The rig follows at Apply, which
// reports in its mask (null allowed) what changed: 0x1 boom angle, 0x2 head camber, 0x4 foot camber,
// 0x8 hoist, 0x10 mast bending, 0x20 twist.
class ISimMainsailTuner : public CObject {
public:
    virtual float GetF_Backstay_MastBending() = 0;
    virtual float GetF_BoomMy_BoomRy() = 0;
    virtual float GetF_BoomRy_MastBending() = 0;
    virtual float GetF_BoomRy_TwistAbs() = 0;
    virtual float GetF_Cunningham_CurvatureTop() = 0;
    virtual float GetF_Downhaul_BoomRy() = 0;
    virtual float GetF_MastBending_CurvatureTop() = 0;
    virtual float GetBackstay() = 0;
    virtual float GetBoomMy() = 0;
    virtual float GetCunningham() = 0;
    virtual float GetDownhaul() = 0;
    virtual float GetHoist() = 0;
    virtual float GetOuthaul() = 0;
    virtual void SetF_Backstay_MastBending(float value) = 0;
    virtual void SetF_BoomMy_BoomRy(float value) = 0;
    virtual void SetF_BoomRy_MastBending(float value) = 0;
    virtual void SetF_BoomRy_TwistAbs(float value) = 0;
    virtual void SetF_Cunningham_CurvatureTop(float value) = 0;
    virtual void SetF_Downhaul_BoomRy(float value) = 0;
    virtual void SetF_MastBending_CurvatureTop(float value) = 0;
    virtual void SetMast(CSimMast* mast) = 0;
    virtual void SetBackstay(float value) = 0;
    virtual void SetBoomMy(float value) = 0;
    virtual void SetCunningham(float value) = 0;
    virtual void SetDownhaul(float value) = 0;
    virtual void SetHoist(float value) = 0;
    virtual void SetOuthaul(float value) = 0;
    virtual void Apply(uint32_t* mask) = 0;
};

// A simulated boat: its frame, its parts (null when the boat has none), the wind-shadow switch and
// the anchor that the host drops and weighs. The boat owns this interface and all it hands out. Its
// axes are x ahead, y to starboard, z up; the P parts are the port (-y) ones, the S parts the
// starboard (+y) ones (korvanel/Physics.hpp tells the angles).
class ISimBoat : public CObject {
public:
    virtual ISimGlobalFrame* GetFrame() = 0;
    virtual ISimFrame* GetAirPTSensor() = 0;
    virtual ISimFrame* GetAnchor() = 0;
    virtual ISimFrame* GetBackstay() = 0;
    virtual ISimFrame* GetCompass() = 0;
    virtual ISimFrame* GetDualBackstay() = 0;
    virtual ISimFrame* GetEchoSounder() = 0;
    virtual ISimFrame* GetForeSheetP() = 0;
    virtual ISimFrame* GetForeSheetS() = 0;
    virtual ISimFrame* GetGennaker() = 0;
    virtual ISimFrame* GetGennakerPole() = 0;
    virtual ISimFrame* GetGennakerSheetP() = 0;
    virtual ISimFrame* GetGennakerSheetS() = 0;
    virtual ISimFrame* GetGPS() = 0;
    virtual int32_t GetHullCount() = 0;
    // Null outside 0 to GetHullCount() - 1.
    virtual ISimFrame* GetHull(int32_t index) = 0;
    virtual ISimFrame* GetJib() = 0;
    virtual ISimFrame* GetJibStay() = 0;
    virtual ISimFrame* GetLog() = 0;
    virtual ISimFrame* GetMainSheet() = 0;
    virtual ISimFrame* GetRail() = 0;
    virtual ISimFrame* GetMast() = 0;
    virtual int32_t GetRopeCount() = 0;
    // Null outside 0 to GetRopeCount() - 1.
    virtual ISimFrame* GetRope(int32_t index) = 0;
    virtual ISimFrame* GetRudderCrossbar() = 0;
    virtual ISimFrame* GetSelfTackingJibCar() = 0;
    virtual ISimFrame* GetSelfTackingJibSheet() = 0;
    virtual ISimFrame* GetSimpleScrewUnit() = 0;
    virtual ISimFrame* GetSpinnakerSheetP() = 0;
    virtual ISimFrame* GetSpinnakerSheetS() = 0;
    virtual ISimFrame* GetTraveler() = 0;
    virtual ISimFrame* GetWaterBallast() = 0;
    virtual ISimFrame* GetWindsensor() = 0;
    // Off after construction; takes effect at the next start of the boat.
    virtual bool GetWindShadowEnabled() = 0;
    virtual void SetWindShadowEnabled(bool enabled) = 0;
    // 0 stowed, 3 on the bottom at the bottom position (global metres); -1 without an anchor, whose
    // setters then do nothing.
    virtual int32_t GetAnchorState() = 0;
    virtual void SetAnchorState(int32_t state) = 0;
    virtual void GetAnchorBottomPosition(SDouble3* position) = 0;
    virtual void SetAnchorBottomPosition(const SDouble3* position) = 0;
    // The sails' trim; null when the boat has no such sail.
    virtual ISimSail* GetMainsail() = 0;
    virtual ISimSail* GetJibSail() = 0;
    // The mainsail trim of the boat's mast; null without a mast. On a running boat it is the one its
    // physics applies at the start of every step (its control inputs are the physics' to set: the
    // sail's hoist, cunningham and foot controls, the boom's trim, the backstay and the boom's moment);
    // on a boat without physics, one made at the first call and kept by the boat.
    virtual ISimMainsailTuner* GetMainsailTuner() = 0;
    // The downwind sails; null when the boat has none. The spinnaker hangs on its pole.
    virtual ISimDownwindSail* GetGennakerSail() = 0;
    virtual ISimSpinnakerPole* GetSpinnakerPole() = 0;
    // The boom bracket's swing about the mast, radians: 0 amidships, positive with the boom end to port
    // (-y); 0 without a boom bracket.
    virtual float GetBoomAngle() = 0;
    // The mast's bending factor (0 straight, never negative; 0 without a mast), which the mainsail trim
    // sets from the backstay and the boom (ISimMainsailTuner). The mast's axis then moves aft by
    // Bending L (p0 u^3 + p1 u^2 + p2 u) at u = z / L, L the height of the mast's mesh and p the
    // design's IDsgnMast::SetBendParams0: a mast without a mesh or without bend parameters stays straight.
    virtual float GetMastBending() = 0;
};
