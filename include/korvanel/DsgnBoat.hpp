// The boat design and its parts as C++ hosts reach them: DsgnBoatCreate hands out an IDsgnBoat, and
// DsgnBoatFileHeaderCreate an IDsgnBoatFileHeader (KvInterfaceOf converts the handles). Only the engine
// implements these classes. Parts belong to their boat; a host never deletes one itself. As in
// DsgnFrame.hpp, a null pointer where an operation reads a value (a point, a text, a batten, a label,
// a figure or mesh file name) changes nothing: a setter keeps what it holds, an operation that
// answers gives null or false, and one with an error argument sets it to 0xc. The file header's list
// setters alone take a null list as an empty one.
#pragma once

#include "korvanel/DsgnBoat.h"
#include "korvanel/DsgnFrame.hpp"
#include "korvanel/Object.hpp"
#include "korvanel/SailRecords.h"
#include "korvanel/foundation/Guid.h"
#include "korvanel/foundation/StringLists.hpp"

#include <stdint.h>

// Identity, versions, names and product of a boat design. Versions are packed with the major number
// in the highest byte. The lists stay the header's own; the setters copy the given lists.
class IDsgnBoatFileHeader : public CObject {
public:
    virtual CStrWList<void>* GetDescriptions() = 0;
    virtual void GetFileVersion(uint32_t* version) = 0;
    virtual const KvGUID* GetGUID() = 0;
    virtual CStrWList<void>* GetNames() = 0;
    virtual uint32_t GetProductID() = 0;
    // 1 or 2.
    virtual int32_t GetShipType() = 0;
    virtual void GetBoatVersion(uint32_t* version) = 0;
    virtual void SetDescriptions(const CStrWList<void>* list) = 0;
    virtual void SetFileVersion(uint32_t version) = 0;
    virtual void SetGUID(const KvGUID* guid) = 0;
    virtual void SetNames(const CStrWList<void>* list) = 0;
    virtual void SetProductID(uint32_t value) = 0;
    virtual void SetShipType(int32_t value) = 0;
    virtual void SetBoatVersion(uint32_t version) = 0;
};

class CSimHydro;
class IPhysBoat;
class ISimMainsailTuner;

// Filled below, after the boat that hands them out.
class IDsgnAnchor;
class IDsgnDualBackstay;
class IDsgnGennakerPole;
class IDsgnHull;
class IDsgnMast;
class IDsgnRail;
class IDsgnRudderCrossbar;
class IDsgnSimpleScrewUnit;

// The instruments, the wind vane and the water ballast only place themselves: their operations are
// those of every design frame.
class IDsgnAirPTSensor : public IDsgnFrame {};
class IDsgnCompass : public IDsgnFrame {};
class IDsgnEchoSounder : public IDsgnFrame {};
class IDsgnGPS : public IDsgnFrame {};
class IDsgnLog : public IDsgnFrame {};
class IDsgnWindsensor : public IDsgnFrame {};
class IDsgnVane : public IDsgnFrame {};
class IDsgnWaterBallast : public IDsgnFrame {};

class IDsgnRope;

// A sail's cloth: the mesh file (SetFileNames, a linked file: in the design file's folder or below it,
// see IDsgnBoat), translucency, labels and telltales. A sail without a cloth has no area and draws no
// wind. The cloth mesh (.mvmesh or .mesh, made for example with
// ISimDsgnMeshVisual::SaveMVMESH) lies in the sail's axes: the tack at the origin, the luff up +z and
// the cloth aft along -x; its point farthest aft is the clew, its highest the head. For every sail
// alike, the cloth is the triangles whose three vertex normals point to +y on average (their winding
// does not matter); they must make one sheet with one closed border. The jib's and the mainsail's
// vertices are held to x <= 0, y >= 0 and z >= 0, the gennaker's and the spinnaker's to y >= 0. Every
// change rebuilds the simulated cloth at once; *error: 0, or the cloth's build code (the mesh file's
// load code; 0xD for a cloth without triangles facing +y, a border that is not one loop or a cloth
// without height or foot), the change being kept either way; the design check, Export and BuildSim
// name the file and what is wrong. The size and rectangle setters rebuild only while there
// are telltales. Indices outside the lists do nothing (*error 0), and the getters answer null.
class IDsgnSailVisual : public IDsgnVisual {
public:
    // type: 0, 1 or 2 (which of the boat's texts); align: 0, 1 (centred) or 2. Other values are kept;
    // the cloth takes them as 0 and 1.
    virtual void AddLabel(const SFloat2* pos, const SFloat4* color, float height, float rotation, float side,
                          int32_t type, int32_t align, int32_t* error) = 0;
    // Sail axes.
    virtual void AddTelltale(const SFloat3* pos, int32_t* error) = 0;
    virtual void DeleteLabel(int32_t index, int32_t* error) = 0;
    virtual void DeleteTelltale(int32_t index, int32_t* error) = 0;
    virtual float GetTranslucency() = 0;
    virtual const SSailLabel* GetLabel(int32_t index) = 0;
    virtual int32_t GetLabelCount() = 0;
    virtual const SFloat3* GetTelltale(int32_t index) = 0;
    virtual int32_t GetTelltaleCount() = 0;
    virtual const SFloat2* GetTelltaleSize() = 0;
    virtual const SFloat2* GetTelltaleSizeLeech() = 0;
    // Four floats: upper-left x, y, lower-right x, y of the telltale picture in its texture.
    virtual const float* GetTelltaleTexRect() = 0;
    // Reaches the simulated cloth without rebuilding it.
    virtual void SetTranslucency(float value) = 0;
    virtual void SetLabel(const SSailLabel* label, int32_t index, int32_t* error) = 0;
    virtual void SetTelltale(const SFloat3* pos, int32_t index, int32_t* error) = 0;
    virtual void SetTelltaleSize(const SFloat2* size, int32_t* error) = 0;
    virtual void SetTelltaleSizeLeech(const SFloat2* size, int32_t* error) = 0;
    virtual void SetTelltaleTexRect(float upperLeftX, float upperLeftY, float lowerRightX, float lowerRightY,
                                    int32_t* error) = 0;
};
// The downwind sails' cloths: the same operations on their own kind of simulated cloth.
class IDsgnGennakerVisual : public IDsgnSailVisual {};
class IDsgnSpinnakerVisual : public IDsgnSailVisual {};

// One of a sail's five bands: its shape state, which the sail physics moves every step.
class IDsgnSailSegment : public IDsgnFrame {
public:
    virtual float GetSegmentState() = 0;
    // Reaches the simulated band; the document stays unmarked.
    virtual void SetSegmentState(float value) = 0;
};

// What the jib and the mainsail share: aerodynamic values and sounds for the exported files, battens,
// the trim shown in the design tool (hoist and twist, neither saved nor marking the document), five
// bands and the cloth. Every other setter marks the document modified, also for an unchanged value,
// and stores its value as given: the simulated sail clamps its own copy. Batten indices outside the
// list do nothing, or answer null; segments are 0..4.
//
// A new sail starts with Cd0, Cl90 and its mass (IDsgnJib, IDsgnMainsail) at 0 and ARCorrection at 1;
// nothing fills them from the cloth. With Cd0 and Cl90 at 0 the running sail still draws lift from
// its angle to the wind and its camber, but has no drag at zero lift and no lift when square to the
// wind; with mass 0 it adds none to the boat.
//
// The profile polar of a sail and of a foil (IDsgnHydroFoil) alike: Cd0 is the drag coefficient at
// zero lift, added to the induced drag wherever the flow is attached (a few hundredths for a sail,
// 0.005 for a new foil). Cl90 is the lift coefficient square to the flow: between 45 and 135 degrees
// the band is a flat plate whose lift is CN sin(2a)/2 + Cl90 sin^2(a) and whose drag is
// CN sin^2(a) - Cl90 sin(2a)/2 (CN about 1.3 to 2.1 from the aspect ratio), so Cl90 turns drag into
// lift there. Keep it small, about 0.1 (a new foil has 0.12): near 1 a sail held amidships with the
// wind abeam drives about as well as a trimmed one, and trimming shows nothing. A sail without a cloth draws nothing (the design check
// says "<name> has no cloth mesh.").
class IDsgnSail : public IDsgnFrame {
public:
    // The battens reach the simulated sail at once.
    virtual void AddBatten(const SSailBatten* batten) = 0;
    virtual void DeleteAllBattens() = 0;
    virtual void DeleteBatten(int32_t index) = 0;
    virtual float GetARCorrection() = 0;
    // m^2: the simulated sail's bands as last shaped, at the hoist they were shaped at. 0 until the
    // sail is shaped: setting the cloth does not shape it, unless the design's simulated boat runs in
    // a scene; a change of hoist (SetHoist with another value than the sail holds) does, and so does
    // any change of the battens, also when a design file with battens is read. A new jib is
    // lowered (hoist 0, area 0 whatever its cloth), a new mainsail hoisted (1): SetHoist(0) and then
    // SetHoist(1) after the cloth is set gives either its full area.
    virtual float GetArea() = 0;
    virtual const SSailBatten* GetBatten(int32_t index) = 0;
    virtual int32_t GetBattenCount() = 0;
    virtual float GetCd0() = 0;
    virtual float GetCl90() = 0;
    virtual float GetHoist() = 0;
    virtual IDsgnSailVisual* GetSailVisual() = 0;
    virtual IDsgnSailSegment* GetSegment(int32_t index) = 0;
    virtual const StrW* GetSndFlapping() = 0;
    virtual const StrW* GetSndNotHoisted() = 0;
    virtual float GetTwistAbs() = 0;
    // As set, a negative value included; the simulated sail holds at least 0.
    virtual float GetTwistAbsMax() = 0;
    virtual float GetSmoothedValue() = 0;
    virtual void SetARCorrection(float value) = 0;
    virtual void SetBatten(const SSailBatten* batten, int32_t index) = 0;
    virtual void SetCd0(float value) = 0;
    virtual void SetCl90(float value) = 0;
    virtual void SetHoist(float value) = 0;
    // Linked files (IDsgnBoat).
    virtual void SetSndFlapping(const StrW* value) = 0;
    virtual void SetSndNotHoisted(const StrW* value) = 0;
    // Radians.
    virtual void SetTwistAbs(float value) = 0;
    virtual void SetTwistAbsMax(float value) = 0;
    // Smoothed value = 0.9 smoothed + 0.1 max(value, 0.1); starts at 1.
    virtual void AddSmoothingSample(float value) = 0;
};

// The head sail on the jib stay.
class IDsgnJib : public IDsgnSail {
public:
    virtual float GetInertiaAddZ() = 0;
    // kg.
    virtual float GetMass() = 0;
    // m along the stay from its first point.
    virtual float GetPosZ0() = 0;
    // The boat's jib stay, or null to unlink (any other rope is taken as null); deleting the stay
    // unlinks the jib first.
    virtual void SetJibStay(IDsgnRope* stay) = 0;
    virtual void SetInertiaAddZ(float value) = 0;
    virtual void SetMass(float value) = 0;
    virtual void SetPosZ0(float value) = 0;
};

// The downwind sail set from the bow or the gennaker pole. Points are in boat coordinates. Every
// setter marks the document modified, also for an unchanged value, but SetHoist. Cd0, Cl90 and the
// mass start at 0, as a jib's, and mean what a jib's do (IDsgnSail).
class IDsgnGennaker : public IDsgnFrame {
public:
    virtual float GetARCorrection() = 0;
    // As IDsgnSail::GetArea: 0 until a change of hoist shapes the sail; a new one is lowered (0), so
    // SetHoist(1) after the cloth is set gives its full area.
    virtual float GetArea() = 0;
    virtual const SFloat3* GetBoatOrigin0() = 0;
    virtual const SFloat3* GetBoatReefPos() = 0;
    virtual float GetCd0() = 0;
    virtual float GetCl90() = 0;
    virtual IDsgnGennakerVisual* GetGennakerVisual() = 0;
    virtual float GetHoist() = 0;
    virtual float GetInertiaAddZ() = 0;
    virtual float GetMass() = 0;
    virtual const SFloat3* GetMastPos() = 0;
    virtual const StrW* GetSndFlapping() = 0;
    virtual const StrW* GetSndNotHoisted() = 0;
    virtual void SetARCorrection(float value) = 0;
    virtual void SetBoatOrigin0(const SFloat3* value) = 0;
    virtual void SetBoatReefPos(const SFloat3* value) = 0;
    virtual void SetCd0(float value) = 0;
    virtual void SetCl90(float value) = 0;
    // Trim only: not saved.
    virtual void SetHoist(float value) = 0;
    virtual void SetInertiaAddZ(float value) = 0;
    virtual void SetMass(float value) = 0;
    virtual void SetMastPos(const SFloat3* value) = 0;
    // Linked files (IDsgnBoat).
    virtual void SetSndFlapping(const StrW* value) = 0;
    virtual void SetSndNotHoisted(const StrW* value) = 0;
};
// One point of a design rope: fastened to a design part at a position in that part's coordinates.
struct SDsgnRopePoint {
    // Rope length up to this point for a fixed point; -1 for a free one.
    float LTotal;
    // As given; the simulated rope holds it within 1..64.
    int32_t SegmentCount;
    IDsgnFrame* Frame;
    SFloat3 Pos;
    bool Fixed;
};

// The tube a rope is drawn as; the texture (a linked file, IDsgnBoat) reaches the simulated rope at
// once.
class IDsgnRopeVisual : public IDsgnVisual {
public:
    virtual const StrW* GetTextureFileName() = 0;
    virtual float GetTextureRepeat() = 0;
    virtual void SetTextureFileName(const StrW* value) = 0;
    virtual void SetTextureRepeat(float value) = 0;
};

// A rope through points fastened on design parts, with its cross section and material. Every setter
// and point operation marks the document modified, also for an unchanged value. A point's frame must
// be a part of the same boat with a simulated twin: the point operations answer null for any other,
// and for a position or length that is not finite, and leave the point as it was. Indices outside the
// point list do nothing, or answer null.
class IDsgnRope : public IDsgnFrame {
public:
    virtual SDsgnRopePoint* AddPoint(IDsgnFrame* frame, const SFloat3* pos, int32_t segmentCount) = 0;
    virtual SDsgnRopePoint* AddPointFixed(IDsgnFrame* frame, const SFloat3* pos, int32_t segmentCount,
                                          float lTotal) = 0;
    // Deletes the points last to first, as DeletePoint does.
    virtual void ClearPoints() = 0;
    virtual void DeletePoint(int32_t index) = 0;
    virtual float GetEFactor() = 0;
    virtual int32_t GetFaceCount() = 0;
    // Pa.
    virtual float GetMatE() = 0;
    virtual const StrW* GetMatName() = 0;
    virtual float GetMatStrainMax() = 0;
    virtual float GetMatStressMax() = 0;
    // The record stays the rope's own until the next point is added or removed.
    virtual SDsgnRopePoint* GetPoint(int32_t index) = 0;
    virtual int32_t GetPointCount() = 0;
    virtual float GetRadius() = 0;
    virtual float GetRopeLen() = 0;
    virtual IDsgnRopeVisual* GetVisual() = 0;
    // Before the point at the index; at the end when the index is the point count.
    virtual SDsgnRopePoint* InsertPoint(int32_t index, IDsgnFrame* frame, const SFloat3* pos,
                                        int32_t segmentCount) = 0;
    virtual void SetEFactor(float value) = 0;
    virtual void SetFaceCount(int32_t value) = 0;
    virtual void SetMatE(float value) = 0;
    virtual void SetMatName(const StrW* value) = 0;
    virtual void SetMatStrainMax(float value) = 0;
    virtual void SetMatStressMax(float value) = 0;
    virtual void SetPointFixed(int32_t index, bool fixed) = 0;
    // Null when the frame is refused; the point then stays where it was.
    virtual SDsgnRopePoint* SetPointFrame(int32_t index, IDsgnFrame* frame) = 0;
    virtual void SetPointLTotal(int32_t index, float value) = 0;
    virtual void SetPointPos(int32_t index, const SFloat3* pos) = 0;
    virtual void SetPointSegmentCount(int32_t index, int32_t value) = 0;
    virtual void SetRadius(float value) = 0;
    virtual void SetRopeLen(float value) = 0;
};

// A rope the crew hauls: the point indices of its pulley and its hand follow inserted and deleted
// points. Its own values reach the exported files only; the setters store them untested. A running
// boat's sheet tension: IPhysBoat::GetSheetTension.
class IDsgnSheet : public IDsgnRope {
public:
    virtual int32_t GetHandIndex() = 0;
    // N.
    virtual float GetMaxPullForce() = 0;
    virtual int32_t GetPullyIndex() = 0;
    virtual float GetSensFactor() = 0;
    virtual const StrW* GetSndRope() = 0;
    virtual void SetHandIndex(int32_t value) = 0;
    virtual void SetMaxPullForce(float value) = 0;
    virtual void SetPullyIndex(int32_t value) = 0;
    virtual void SetSensFactor(float value) = 0;
    // A linked file (IDsgnBoat).
    virtual void SetSndRope(const StrW* value) = 0;
};
// The sheets of a pair lead to their own side of the boat: P (port) to -y, S (starboard) to +y. The
// physics takes them so: with the wind from starboard the jib and the gennaker stand out to port, held
// by their P sheet, which the automatic trim works while it releases the S one; the spinnaker's guy is
// the P sheet while its pole stands to port.
class IDsgnForesheetP : public IDsgnSheet {};
class IDsgnForesheetS : public IDsgnSheet {};
class IDsgnGennakerSheetP : public IDsgnSheet {};
class IDsgnGennakerSheetS : public IDsgnSheet {};
class IDsgnMainsheet : public IDsgnSheet {};
class IDsgnSelfTackingJibSheet : public IDsgnSheet {};
class IDsgnSpinnakerSheetP : public IDsgnSheet {};
class IDsgnSpinnakerSheetS : public IDsgnSheet {};

// The main-sheet traveler: a rope laid out by its simulated twin from the points and lengths below.
// The design keeps the values as given; the simulated traveler holds them within its limits.
class IDsgnTraveler : public IDsgnRope {
public:
    // The car's place across the track, 0..1, as the simulated traveler has it now.
    virtual float GetActualPos() = 0;
    virtual float GetBlockHeightMax() = 0;
    virtual float GetBlockHeightMin() = 0;
    virtual float GetCtrlSensDsgn() = 0;
    virtual float GetLoopLen() = 0;
    virtual const SFloat3* GetPBoom() = 0;
    virtual const SFloat3* GetPDeckCenter() = 0;
    virtual const SFloat3* GetPDeckP() = 0;
    virtual const SFloat3* GetPDeckS() = 0;
    virtual const SFloat3* GetPTiller1() = 0;
    virtual const SFloat3* GetPTiller2() = 0;
    // Moves the simulated car only: nothing stored, the document not marked modified.
    virtual void SetActualPos(float value) = 0;
    virtual void SetBlockHeights(float minimum, float maximum) = 0;
    virtual void SetCtrlSensDsgn(float value) = 0;
    virtual void SetLoopLen(float value) = 0;
    virtual void SetPBoom(const SFloat3* value) = 0;
    // The deck blocks: port (-y), starboard (+y) and the tail's at the centre.
    virtual void SetPDecks(const SFloat3* port, const SFloat3* starboard, const SFloat3* centre) = 0;
    virtual void SetPTillers(const SFloat3* first, const SFloat3* second) = 0;
};

class IDsgnCrewMemberGroup;

// A crew member: an animated figure from its figure file, with an optional trapeze. Without a
// simulated twin (no figure, or one that failed to load) the live getters answer 0 and SetXRel and
// SetXSim do nothing; the other setters still store and mark the document modified.
//
// The figure file. A binary frame-tree file (.mvobj, as SimFrameSaveMVOBJ writes it with asText false;
// a text one is refused with 0x1001F, a mesh file, which is no frame tree, with 0x10020) whose root
// frame is named "Hips" (another root: 0xD), with the bones as frames below it, each placed by its
// position in its parent (z up, y to starboard, as the boat). The member stands where its frame is
// placed (IDsgnFrame::SetPos0), the root's own matrix aside. The crew physics puts the member's whole
// mass (SetMass) at the origins of the bones it knows by name: the root (the hips, whatever the member
// is named) and, from it, "BottomSpine", "TopSpine", "Neck", "Head", "RightShoulder", "RightUpperArm",
// "RightLowerArm", "RightHand", the left arm alike, "RightUpperLeg", "RightLowerLeg", "RightFoot" and
// the left leg; a figure without "BottomSpine" is taken as the other layout ("Shoulders", "Neck",
// "Head", "LeftBicep", "LeftForearm", "LeftHand", "LeftThigh", "LeftShin", "LeftFoot" and the right
// ones). Each known bone carries its layout's share of the mass; a missing bone's share goes to the
// others in proportion, so that a member always weighs its mass; other frames (a thumb, a hat) carry
// nothing. Where the member sits across the boat is a phase of the figure's animation: the bones'
// position keys (ISimAnimation) between phases ExtAnimationTimeMin and ExtAnimationTimeMax (0 and 1 on
// a new member) carry the figure's centre of mass along y, and its lateral position X (GetXSim) is
// that centre's y; the span is its travel (GetXSimMin to GetXSimMax). A figure without keys has no
// travel and does not move. A bone's keys follow each other in time, as ISimAnimation::AddPosKey and
// AddRotKey take them: a file whose keys are out of order or share a time is refused with 0xD, the
// design check and GetErrorText saying so. Make the keys carry the mass to +y as the phase grows: the
// crew's side control (IPhysBoat::MoveCrewGroup, kPhysControlCrewSide) then moves it to starboard
// with a positive change, and the crew balance moves it against the heel. Mesh visuals in the figure
// are drawn with it on a simulation manager with a device; on one without (or none) the figure loads
// without them, since the physics needs the frames alone, and the boat exports and builds. A host
// writes a figure with SimFrameCreate for each bone, ISimFrame::SetName, SetPosition and AddChild,
// CreateAnimation and ISimAnimation::AddPosKey at phases 0 and 1 on the bones that lean, and
// SimFrameSaveMVOBJ on the root.
//
// The animation types (SetExtAnimation). 0: the side control places the member over its travel. 1,
// heel: as 0, and once the boat heels past 85 degrees a member at the end of its range on the high
// side plays on to the animation's end there (phase 0 or 1), the side control not moving it meanwhile;
// it comes back within its phases when the heel is less. 2, trapeze: the member hangs on trapeze wires,
// each running from TrapezePosFrame on the trapeze frame (SetTrapezeFrame; y mirrored for the port
// wire) to TrapezePosBoat on the boat (y mirrored likewise). The trapeze-start range
// (trapezeStartMin..trapezeStartMax, m of X) is where the side control moves the member's group until
// one of its members goes out on the trapeze: the crew balance moving a member past the range does
// that, and from then on the group moves over the whole travel. An empty range (min above max, as a
// new member's 1, -1, or NaN) is the whole travel. The brace range (SetTrapezeBracePosYMin..Max, m of
// X): while X lies outside it, the member hangs on the wire of its side, hooked at
// TrapezePosCrewMember on the figure; inside it both wires run to the boat. An empty brace range (a
// new member's 1, -1) has no position inside: the member always hangs on a wire. Without a trapeze
// frame there are no wires. Types 0 and 1 have no trapeze-start range (GetXSimMinStart and
// GetXSimMaxStart answer the travel's ends).
class IDsgnCrewMember : public IDsgnFrame {
public:
    virtual float GetActivityFactor() = 0;
    virtual float GetExtAnimationTimeMax() = 0;
    virtual float GetExtAnimationTimeMin() = 0;
    // 0, 1 or 2 (the trapeze).
    virtual int32_t GetExtAnimationType() = 0;
    virtual const StrW* GetFileName() = 0;
    // kg.
    virtual float GetMass() = 0;
    virtual float GetSitPosBoomAtP() = 0;
    virtual float GetSitPosBoomAtSB() = 0;
    virtual float GetTrapezeBracePosYMax() = 0;
    virtual float GetTrapezeBracePosYMin() = 0;
    virtual int32_t GetTrapezeFaceCount() = 0;
    virtual IDsgnFrame* GetTrapezeFrame() = 0;
    virtual const SFloat3* GetTrapezePosBoat() = 0;
    virtual const SFloat3* GetTrapezePosCrewMember() = 0;
    virtual const SFloat3* GetTrapezePosFrame() = 0;
    virtual float GetTrapezeRadius() = 0;
    virtual float GetTrapezeStartPosYMax() = 0;
    virtual float GetTrapezeStartPosYMin() = 0;
    virtual const StrW* GetTrapezeTexture() = 0;
    virtual float GetTrapezeTextureRepeat() = 0;
    virtual float GetXDelta() = 0;
    virtual float GetXRel() = 0;
    virtual float GetXRel0() = 0;
    // The lateral position X, m: while the boat sails (IDsgnBoat::BuildSim) the running member's,
    // which the side control and the crew balance move; otherwise the design figure's (SetXSim).
    virtual float GetXSim() = 0;
    // X at ExtAnimationTimeMax and at ExtAnimationTimeMin: where the centre of the member's mass, as
    // the physics spreads it over the bones, lies at the two ends of its travel.
    virtual float GetXSimMax() = 0;
    // The trapeze-start range in use (type 2; the travel's ends for an empty range and other types).
    virtual float GetXSimMaxStart() = 0;
    virtual float GetXSimMin() = 0;
    virtual float GetXSimMinStart() = 0;
    virtual void SetActivityFactor(float value) = 0;
    // A type outside 0..2 is refused and nothing changes.
    virtual void SetExtAnimation(int32_t type, float trapezeStartMin, float trapezeStartMax, float timeMin,
                                 float timeMax) = 0;
    // Loads the figure again also for the same name; *error: the figure's load code. A linked file: in
    // the design file's folder or below it (IDsgnBoat). A member without one (an empty name) makes
    // Export and BuildSim refuse the boat.
    virtual void SetFileName(const StrW* fileName, int32_t* error) = 0;
    virtual void SetMass(float value) = 0;
    virtual void SetSitPosBoomAtP(float value) = 0;
    virtual void SetSitPosBoomAtSB(float value) = 0;
    virtual void SetTrapezeBracePosYMax(float value) = 0;
    virtual void SetTrapezeBracePosYMin(float value) = 0;
    virtual void SetTrapezeFaceCount(int32_t value) = 0;
    // Null, or a part of the same boat; any other frame is taken as null.
    virtual void SetTrapezeFrame(IDsgnFrame* frame) = 0;
    virtual void SetTrapezePosBoat(const SFloat3* value) = 0;
    virtual void SetTrapezePosCrewMember(const SFloat3* value) = 0;
    virtual void SetTrapezePosFrame(const SFloat3* value) = 0;
    virtual void SetTrapezeRadius(float value) = 0;
    // A linked file (IDsgnBoat).
    virtual void SetTrapezeTexture(const StrW* value) = 0;
    virtual void SetTrapezeTextureRepeat(float value) = 0;
    virtual void SetXDelta(float value) = 0;
    virtual void SetXRel(float value) = 0;
    virtual void SetXRel0(float value) = 0;
    virtual void SetXSim(float value) = 0;
};

// A named group of crew members. Indices outside the list do nothing, or answer null.
class IDsgnCrewMemberGroup : public IDsgnFrame {
public:
    // Appended also when its figure fails to load (*error then holds the code).
    virtual IDsgnCrewMember* AddCrewMember(const StrW* fileName, const KvGUID* guid, int32_t* error) = 0;
    // Without a figure: the boat cannot be exported or built until the member has one.
    virtual IDsgnCrewMember* CreateCrewMember(const KvGUID* guid) = 0;
    virtual void DeleteCrewMember(int32_t index) = 0;
    // Null, and nothing kept, when the figure fails to load.
    virtual IDsgnCrewMember* InsertCrewMember(int32_t index, const StrW* fileName, const KvGUID* guid,
                                              int32_t* error) = 0;
    virtual IDsgnCrewMember* GetCrewMember(int32_t index) = 0;
    virtual int32_t GetCrewMemberCount() = 0;
    // A member of another group does nothing.
    virtual void RemoveCrewMember(IDsgnCrewMember* member) = 0;
};

// The boat's crew: its groups of members.
class IDsgnCrew : public IDsgnFrame {
public:
    virtual IDsgnCrewMemberGroup* AddGroup() = 0;
    virtual void DeleteGroup(int32_t index) = 0;
    virtual IDsgnCrewMemberGroup* GetGroup(int32_t index) = 0;
    virtual int32_t GetGroupCount() = 0;
    virtual void RemoveGroup(IDsgnCrewMemberGroup* group) = 0;
    // Into the target group with every value and the GUID; when the figure fails to load there, the
    // member stays where it was and *error holds the code.
    virtual void MoveCrewMember(IDsgnCrewMember* member, IDsgnCrewMemberGroup* target, int32_t* error) = 0;
};

// The car of a self-tacking jib: its simulated twin is built from its mesh file.
class IDsgnSelfTackingJibCar : public IDsgnFrame {
public:
    virtual const StrW* GetFileName() = 0;
    // Radians about z.
    virtual float GetMaxJibRz() = 0;
    // The same name does nothing; another rebuilds the simulated car. *error: 0 or the car's load code,
    // which also empties the name. A linked file (IDsgnBoat).
    virtual void SetFileName(const StrW* fileName, int32_t* error) = 0;
    virtual void SetMaxJibRz(float value) = 0;
};

// The editable boat: a design document with its parts and the boat's own values. Operations in slot
// order after those of IDsgnRootFrame. Boat coordinates are x ahead, y to starboard, z up; parts named
// port (P) belong on -y, starboard (S) on +y.
//
// Linked files. The design file and the simulation files store every file a boat names as a link
// relative to the design file's folder: the meshes (IDsgnFrame::AddMesh, the mast's and the sails'
// SetFileNames), the jib car's mesh, the crew's figures and trapeze textures, the textures of ropes,
// anchor line and running backstay, a hull's wave-field clip mesh, and the sounds (SetSndHorn, the
// sails' SetSndFlapping and SetSndNotHoisted, a sheet's SetSndRope, an engine's SetSndEngine). Such a
// file must lie in the design file's folder or below it, named by a path that begins with that folder
// spelt as in the design file's name and does not climb out of it with "..". The setters keep any name;
// SaveAs, Export and BuildSim refuse a design that names a file elsewhere with 0x14, GetErrorText
// naming the file, and keep the files on disk as they were (SaveAs keeps the document's name and its
// modified flag). A design read from a file (Open, LoadFile or DsgnBoatLoad) takes that file's name, so
// that its links stay in its folder: Export writes beside that file and BuildSim builds there. A read
// that succeeded leaves the boat unmodified (what it holds is what the file holds); one that failed
// leaves it modified. An unnamed design, never saved nor read, builds in a private temporary folder:
// one that links files builds once it has been saved under a name.
// SaveAs writes the text copy and the design file under temporary names beside them and puts both in
// place together: when either cannot be written or put in place (a folder or a read-only file in its place, a full disk),
// both files on disk stay as they were and GetErrorText names the file.
//
// The boat's SaveAs, Export and BuildSim answer a fault of the design with an error code, not an
// exception; GetErrorText says which member or file the code is about. Export and BuildSim also refuse,
// before anything is written, a boat that the simulator could not load: a crew member without a
// figure file, with 0x10000 ("The file could not be found"), GetErrorText naming the member as the
// design check does ("Helmsman has no figure file."; a member without a name by its place, "Crew
// member 2 of Foredeck has no figure file."); a member whose figure does not load (it is loaded again
// for the check), a sail whose cloth, built again from its file, fails, and a sound the simulated
// boat loads that is not a readable wave file, each with the load's code (0x10000 for a missing
// file), GetErrorText naming the part, the file and what is wrong; a cylinder attached to no frame
// (IDsgnCylinder), with 0xD; a boat whose Mass or Inertia the design check finds not valid, with 0xD
// (GetErrorText as the check's message, "Mass or Inertia not valid of :Boat" for an unnamed boat);
// a number the boat's physics file cannot hold, NaN or infinite (a setter keeps its value when given
// one, IDsgnFrame, but a mass point or hydro mesh read from a design file may hold one), with 0xD,
// GetErrorText naming the part, the value's key and the value ("Fin has Position = NaN, which is not
// a finite number."); and a screw whose FMax is negative, which would drive the boat astern at full
// ahead, with 0xD. CheckAll lists the cylinders, the mass, the number and the screw too. A failure to
// write (a folder that cannot be written, a full disk) and a build whose load fails on a file (a
// linked file gone since the export) are named too: GetErrorText names the file. BuildSim lets the
// library's exception through where IDsgnRootFrame::BuildSim says so, and is all or nothing: a
// refused placement (0xc) changes nothing, a boat already running runs on; after any other failure
// no simulation runs (GetSimPhysics answers null) and the scene holds nothing of the build.
class IDsgnBoat : public IDsgnRootFrame {
public:
    // One create operation per part kind: the simulated twin and the design part with one GUID (null or
    // zero: a new one). A kind the boat already has is refused with null. Hulls and free ropes are lists.
    virtual IDsgnAirPTSensor* CreateAirPTSensor(const KvGUID* guid) = 0;
    virtual IDsgnAnchor* CreateAnchor(const KvGUID* guid) = 0;
    virtual IDsgnRope* CreateBackstay(const KvGUID* guid) = 0;
    virtual IDsgnCompass* CreateCompass(const KvGUID* guid) = 0;
    virtual IDsgnDualBackstay* CreateDualBackstay(const KvGUID* guid) = 0;
    virtual IDsgnEchoSounder* CreateEchoSounder(const KvGUID* guid) = 0;
    virtual IDsgnForesheetP* CreateForesheetP(const KvGUID* guid) = 0;
    virtual IDsgnForesheetS* CreateForesheetS(const KvGUID* guid) = 0;
    virtual IDsgnGennaker* CreateGennaker(const KvGUID* guid) = 0;
    virtual IDsgnGennakerPole* CreateGennakerPole(const KvGUID* guid) = 0;
    virtual IDsgnGennakerSheetP* CreateGennakerSheetP(const KvGUID* guid) = 0;
    virtual IDsgnGennakerSheetS* CreateGennakerSheetS(const KvGUID* guid) = 0;
    virtual IDsgnGPS* CreateGPS(const KvGUID* guid) = 0;
    virtual IDsgnHull* AddHull(const KvGUID* guid) = 0;
    virtual IDsgnJib* CreateJib(const KvGUID* guid) = 0;
    virtual IDsgnRope* CreateJibStay(const KvGUID* guid) = 0;
    virtual IDsgnLog* CreateLog(const KvGUID* guid) = 0;
    virtual IDsgnMainsheet* CreateMainsheet(const KvGUID* guid) = 0;
    virtual IDsgnRail* CreateRail(const KvGUID* guid) = 0;
    virtual IDsgnMast* CreateMast(const KvGUID* guid) = 0;
    virtual IDsgnRope* AddRope(const KvGUID* guid) = 0;
    virtual IDsgnRudderCrossbar* CreateRudderCrossbar(const KvGUID* guid) = 0;
    virtual IDsgnSelfTackingJibCar* CreateSelfTackingJibCar(const KvGUID* guid) = 0;
    virtual IDsgnSelfTackingJibSheet* CreateSelfTackingJibSheet(const KvGUID* guid) = 0;
    virtual IDsgnSimpleScrewUnit* CreateSimpleScrewUnit(const KvGUID* guid) = 0;
    virtual IDsgnSpinnakerSheetP* CreateSpinnakerSheetP(const KvGUID* guid) = 0;
    virtual IDsgnSpinnakerSheetS* CreateSpinnakerSheetS(const KvGUID* guid) = 0;
    virtual IDsgnTraveler* CreateTraveler(const KvGUID* guid) = 0;
    virtual IDsgnWaterBallast* CreateWaterBallast(const KvGUID* guid) = 0;
    virtual IDsgnWindsensor* CreateWindsensor(const KvGUID* guid) = 0;
    // Deleting a missing part does nothing.
    virtual void DeleteAirPTSensor() = 0;
    virtual void DeleteAnchor() = 0;
    virtual void DeleteBackstay() = 0;
    virtual void DeleteCompass() = 0;
    virtual void DeleteDualBackstay() = 0;
    virtual void DeleteEchoSounder() = 0;
    virtual void DeleteForesheetP() = 0;
    virtual void DeleteForesheetS() = 0;
    virtual void DeleteGennaker() = 0;
    virtual void DeleteGennakerPole() = 0;
    virtual void DeleteGennakerSheetP() = 0;
    virtual void DeleteGennakerSheetS() = 0;
    virtual void DeleteGPS() = 0;
    virtual void RemoveHull(IDsgnHull* part) = 0;
    virtual void DeleteJib() = 0;
    virtual void DeleteJibStay() = 0;
    virtual void DeleteLog() = 0;
    virtual void DeleteMainsheet() = 0;
    virtual void DeleteRail() = 0;
    virtual void DeleteMast() = 0;
    virtual void RemoveRope(IDsgnRope* part) = 0;
    virtual void DeleteRudderCrossbar() = 0;
    virtual void DeleteSelfTackingJibCar() = 0;
    virtual void DeleteSelfTackingJibSheet() = 0;
    virtual void DeleteSimpleScrewUnit() = 0;
    virtual void DeleteSpinnakerSheetP() = 0;
    virtual void DeleteSpinnakerSheetS() = 0;
    virtual void DeleteTraveler() = 0;
    virtual void DeleteWaterBallast() = 0;
    virtual void DeleteWindsensor() = 0;
    // Null for a part the boat lacks. The three simulation values need a running simulation.
    virtual IDsgnAirPTSensor* GetAirPTSensor() = 0;
    virtual IDsgnAnchor* GetAnchor() = 0;
    virtual IDsgnRope* GetBackstay() = 0;
    virtual const KvGUID* GetBoatGUID() = 0;
    virtual IDsgnCompass* GetCompass() = 0;
    virtual const SFloat3* GetCG() = 0;
    virtual IDsgnCrew* GetCrew() = 0;
    virtual float GetCtrlRudderSensDsgn() = 0;
    // The running boat's whole mass (kg), its centre (boat coordinates, m) and its moments of inertia
    // about that centre along the boat's axes (kg m^2; zero without a running boat): the same wherever
    // and on whatever heading the boat was built.
    virtual const SFloat3* GetSimCG() = 0;
    virtual void GetSimInertia(SFloat3* out) = 0;
    virtual float GetSimMass() = 0;
    virtual IDsgnDualBackstay* GetDualBackstay() = 0;
    virtual IDsgnEchoSounder* GetEchoSounder() = 0;
    virtual IDsgnForesheetP* GetForesheetP() = 0;
    virtual IDsgnForesheetS* GetForesheetS() = 0;
    virtual IDsgnGennaker* GetGennaker() = 0;
    virtual IDsgnGennakerPole* GetGennakerPole() = 0;
    virtual IDsgnGennakerSheetP* GetGennakerSheetP() = 0;
    virtual IDsgnGennakerSheetS* GetGennakerSheetS() = 0;
    virtual IDsgnGPS* GetGPS() = 0;
    virtual IDsgnHull* GetHull(int32_t index) = 0;
    virtual int32_t GetHullCount() = 0;
    virtual const SFloat3* GetInertia() = 0;
    virtual IDsgnJib* GetJib() = 0;
    virtual IDsgnRope* GetJibStay() = 0;
    virtual IDsgnLog* GetLog() = 0;
    // The design's mainsail trim (korvanel/SimObj.hpp), made with the mast; null without one. Its seven
    // coupling factors are the design's: saved, exported and taken by the running boat's trim, all 0 in
    // a new design. They couple the backstay (IPhysBoat::SetBackstay) to the rig: the mast bends by
    // Backstay x F_Backstay_MastBending (plus F_BoomRy_MastBending x hoist x the boom's angle below its
    // top), and the bend flattens the mainsail's head by F_MastBending_CurvatureTop per unit of bending.
    // With F_Backstay_MastBending 0 the backstay moves nothing. The bend shows on the mast and the
    // mainsail's luff only with the mast's mesh and its bend shape (IDsgnMast::SetBendParams0). Its
    // control inputs (backstay, cunningham, ...) are not stored: the running boat's physics sets them.
    virtual ISimMainsailTuner* GetMainsailTuner() = 0;
    virtual IDsgnMainsheet* GetMainsheet() = 0;
    virtual IDsgnRail* GetRail() = 0;
    virtual float GetMass() = 0;
    virtual IDsgnMast* GetMast() = 0;
    virtual uint32_t GetProductID() = 0;
    virtual int32_t GetRaceClass() = 0;
    virtual float GetRightMomentFactor() = 0;
    virtual IDsgnRope* GetRope(int32_t index) = 0;
    virtual int32_t GetRopeCount() = 0;
    virtual IDsgnRudderCrossbar* GetRudderCrossbar() = 0;
    virtual IDsgnSelfTackingJibCar* GetSelfTackingJibCar() = 0;
    virtual IDsgnSelfTackingJibSheet* GetSelfTackingJibSheet() = 0;
    virtual int32_t GetShipType() = 0;
    virtual IDsgnSimpleScrewUnit* GetSimpleScrewUnit() = 0;
    virtual const StrW* GetSndHorn() = 0;
    virtual IDsgnSpinnakerSheetP* GetSpinnakerSheetP() = 0;
    virtual IDsgnSpinnakerSheetS* GetSpinnakerSheetS() = 0;
    virtual const SFloat3* GetState0() = 0;
    virtual IDsgnTraveler* GetTraveler() = 0;
    virtual float GetSpareFactor() = 0;
    virtual const uint32_t* GetBoatVersion() = 0;
    virtual IDsgnWaterBallast* GetWaterBallast() = 0;
    virtual IDsgnWindsensor* GetWindsensor() = 0;
    // Each marks the document modified, also for an unchanged value, except SetProductID and SetSimLockMask.
    virtual void SetCtrlRudderSensDsgn(float value) = 0;
    virtual void SetSimLockMask(uint32_t mask) = 0;
    virtual void SetBoatGUID(const KvGUID* guid) = 0;
    virtual void SetInertia(const SFloat3* value) = 0;
    virtual void SetMassProperties(float mass, const SFloat3* centre, const SFloat3* moments) = 0;
    virtual void SetProductID(uint32_t value) = 0;
    virtual void SetRaceClass(int32_t value) = 0;
    virtual void SetRightMomentFactor(float value) = 0;
    virtual void SetShipType(int32_t value) = 0;
    // A linked file, as every sound a part names (IDsgnBoat).
    virtual void SetSndHorn(const StrW* value) = 0;
    virtual void SetState0(const SFloat3* value) = 0;
    virtual void SetSpareFactor(float value) = 0;
    virtual void SetBoatVersion(uint32_t version) = 0;
    // The running simulation's boat physics (its instrument records take the host's NMEA sinks, and
    // GetSimBoat() the trim of the running sails); null while no simulation runs. It belongs to the
    // simulation and goes with DeleteSim.
    virtual IPhysBoat* GetSimPhysics() = 0;
    // What the last SaveAs, Export or BuildSim (or SaveFile, ExportSim or CreateSim) said beyond its
    // error code, for the user: the crew member without a figure, the linked file outside the design's
    // folder, or the message of the library's exception a build let through. Empty after a success and
    // after a failure whose code says all. The text stays the boat's own until its next such call.
    virtual const StrW* GetErrorText() = 0;
};

// A foil's clipping plane: a point and a normal in the coordinates of a design frame of the same boat
// (null: the foil's own).
struct SHydroFoilClippingPlane {
    IDsgnFrame* frame;
    SFloat3 point;
    SFloat3 normal;
};

// An underwater lifting surface: profile coefficients, clipping plane and hydro mesh, which the
// exported physics receives unchanged. Setters store without comparing and mark the document
// modified. Operations in slot order after those of IDsgnFrame. Cd0 (new: 0.005) and Cl90 (new: 0.12)
// are the polar's, as a sail's (IDsgnSail): the drag at zero lift and the lift square to the flow.
class IDsgnHydroFoil : public IDsgnFrame {
public:
    virtual float GetARCorrection() = 0;
    virtual float GetCd0() = 0;
    virtual float GetCl90() = 0;
    // The plane as set, which the design file stores.
    virtual const SHydroFoilClippingPlane* GetClippingPlane() = 0;
    // The working copy with a unit normal; all zero when the normal set was unusable.
    virtual const SHydroFoilClippingPlane* GetClippingPlaneNormalized() = 0;
    virtual CSimHydro* GetHydroMesh() = 0;
    virtual const StrW* GetSourceFileName() = 0;
    virtual void SetARCorrection(float value) = 0;
    virtual void SetCd0(float value) = 0;
    virtual void SetCl90(float value) = 0;
    // A normal shorter than 1e-5 keeps the plane as passed without its frame and clears the working
    // copy. A frame of another document is kept as none.
    virtual void SetClippingPlane(const SHydroFoilClippingPlane* plane) = 0;
    // Triangles of three indices into the vertices, in the part's own coordinates (x ahead, y to
    // starboard, z up). The mesh is closed and wound so that (p1 - p0) x (p2 - p0), taken on the
    // coordinates, points out of the water; the buoyancy and the wetted surface come from it. The axes
    // are left-handed: such a triangle runs clockwise seen from outside the part (anticlockwise in a
    // right-handed modeller, which shows the part mirrored).
    // An index count that is not a multiple of 3, or an index at or beyond the vertex count, is
    // refused: false, and the previous mesh stays. The design file stores the arrays themselves;
    // sourceFileName is kept as text for the user, never opened, so it may name a file anywhere. The
    // part's drawn meshes (IDsgnFrame::AddMesh) are linked files (IDsgnBoat).
    virtual bool SetHydroMesh(const StrW* sourceFileName, const SFloat3* vertices, int32_t vertexCount,
                              const uint32_t* indices, int32_t indexCount) = 0;
};

// The keels of a hull. Rest values and limits are stored as given; the simulated twin clamps its own
// copy. Current angles and positions move the twin only and leave the document unmarked.
class IDsgnFixedKeel : public IDsgnHydroFoil {};

class IDsgnCantingKeel : public IDsgnHydroFoil {
public:
    virtual float GetCtrlSensDsgn() = 0;
    // Radians about x.
    virtual float GetRx0() = 0;
    virtual float GetRxMax() = 0;
    virtual float GetRxMin() = 0;
    virtual void SetCtrlSensDsgn(float value) = 0;
    virtual void SetRx0(float value) = 0;
    virtual void SetRxMax(float value) = 0;
    virtual void SetRxMin(float value) = 0;
};

// Slides along its own travel vector (GetPosDelta) from its rest position (GetPosRel0, 0 up .. 1
// down, clamped), where a built boat's board starts, as a leeboard's does.
class IDsgnDaggerboard : public IDsgnHydroFoil {
public:
    virtual float GetPosRel() = 0;
    virtual void SetPosRel(float value) = 0;
};

class IDsgnLeeboard : public IDsgnHydroFoil {
public:
    // Radians about y.
    virtual float GetRy0() = 0;
    virtual float GetRyMax() = 0;
    virtual float GetRyMin() = 0;
    virtual void SetPosRel(float value) = 0;
    virtual void SetRy(float value) = 0;
    virtual void SetRy0(float value) = 0;
    virtual void SetRyMax(float value) = 0;
    virtual void SetRyMin(float value) = 0;
};

class IDsgnSwingKeel : public IDsgnHydroFoil {
public:
    virtual float GetRy() = 0;
    virtual float GetRy0() = 0;
    virtual float GetRyMax() = 0;
    virtual float GetRyMin() = 0;
    virtual void SetRy(float value) = 0;
    virtual void SetRy0(float value) = 0;
    virtual void SetRyMax(float value) = 0;
    virtual void SetRyMin(float value) = 0;
};

// The blade of a rudder, kicking up about y.
class IDsgnRudderFoil : public IDsgnHydroFoil {
public:
    virtual float GetRy() = 0;
    virtual float GetRyMax() = 0;
    virtual float GetRyMin() = 0;
    virtual void SetRy(float value) = 0;
    virtual void SetRyMax(float value) = 0;
    virtual void SetRyMin(float value) = 0;
};

// The tiller extension of a rudder or of the crossbar: a placed frame.
class IDsgnJoystick : public IDsgnFrame {};
// A steering wheel: its rest angle and limits are the x components of R0, RMax and RMin.
class IDsgnWheel : public IDsgnFrame {};

// A rudder turning about z. A second CreateJoystick or CreateRudderFoil takes the place of the first,
// which stays a child until the rudder is deleted.
class IDsgnRudder : public IDsgnFrame {
public:
    virtual IDsgnJoystick* CreateJoystick(const KvGUID* guid) = 0;
    virtual IDsgnRudderFoil* CreateRudderFoil(const KvGUID* guid) = 0;
    // Without one, nothing happens.
    virtual void DeleteJoystick() = 0;
    virtual void DeleteRudderFoil() = 0;
    virtual IDsgnJoystick* GetJoystick() = 0;
    virtual IDsgnRudderFoil* GetRudderFoil() = 0;
    virtual float GetRz0() = 0;
    virtual float GetRzMax() = 0;
    virtual float GetRzMin() = 0;
    virtual void SetRz0(float value) = 0;
    virtual void SetRzMax(float value) = 0;
    virtual void SetRzMin(float value) = 0;
};

// The bar that couples the rudders of the hulls.
class IDsgnRudderCrossbar : public IDsgnFrame {
public:
    virtual IDsgnJoystick* CreateJoystick(const KvGUID* guid) = 0;
    virtual void DeleteJoystick() = 0;
    virtual IDsgnJoystick* GetJoystick() = 0;
    // Where the crossbar meets the rudders, in rudder coordinates.
    virtual const SFloat3* GetPosRudderAttach() = 0;
    virtual void SetPosRudderAttach(const SFloat3* value) = 0;
};

// A hull with its hydro mesh, waterline box and the coefficients the exported physics reads, and its
// keels, rudders and wheels. The coefficient setters store and mark the document modified always.
class IDsgnHull : public IDsgnFrame {
public:
    virtual IDsgnCantingKeel* CreateCantingKeel(const KvGUID* guid) = 0;
    virtual IDsgnDaggerboard* CreateDaggerboard(const KvGUID* guid) = 0;
    virtual IDsgnFixedKeel* CreateFixedKeel(const KvGUID* guid) = 0;
    virtual IDsgnLeeboard* CreateLeeboard(const KvGUID* guid) = 0;
    virtual IDsgnRudder* CreateRudder(const KvGUID* guid) = 0;
    virtual IDsgnSwingKeel* CreateSwingKeel(const KvGUID* guid) = 0;
    virtual IDsgnWheel* CreateWheel(const KvGUID* guid) = 0;
    // A part of another hull does nothing.
    virtual void DeleteKeel(IDsgnHydroFoil* keel) = 0;
    virtual void DeleteRudder(IDsgnRudder* rudder) = 0;
    virtual void DeleteWheel(IDsgnWheel* wheel) = 0;
    virtual const SFloat3* GetACStatic() = 0;
    virtual const SFloat3* GetCdAero() = 0;
    virtual float GetCw() = 0;
    virtual const SFloat3* GetHCStatic() = 0;
    virtual CSimHydro* GetHydroMesh() = 0;
    virtual IDsgnHydroFoil* GetKeel(int32_t index) = 0;
    virtual int32_t GetKeelCount() = 0;
    virtual IDsgnRudder* GetRudder(int32_t index) = 0;
    virtual int32_t GetRudderCount() = 0;
    virtual const StrW* GetSourceFileName() = 0;
    virtual float GetWaterlineXMax() = 0;
    virtual float GetWaterlineXMin() = 0;
    virtual float GetWaterlineYMax() = 0;
    virtual float GetWaterlineYMin() = 0;
    virtual const StrW* GetWaveFieldClipMesh() = 0;
    virtual IDsgnWheel* GetWheel(int32_t index) = 0;
    virtual int32_t GetWheelCount() = 0;
    virtual void SetACStatic(const SFloat3* value) = 0;
    virtual void SetCdAero(const SFloat3* value) = 0;
    // The wave-making coefficient: 0 or more, 0.26 by default (a negative one turns the resistance
    // into a push). With F = speed through the water (m/s) / sqrt(waterline length, m), the hull's wave
    // resistance is 0.02 F^3 / (1 - F^2 / 1.96) x displacement (kg) N at low speed, the same for every
    // hull; from where that curve meets Cw F^2 x displacement (F 1.33 to 1.4 for Cw 0.26 and more) it
    // is Cw F^2 x displacement, and past F = 1.4 (planing) 3.84 Cw / F^2 x displacement. The
    // resistance is not a force on the hull: it tilts the water plane under the hull fore and aft
    // (0.75 x resistance / weight) and raises the hull's wake. 0: the hull makes no waves and the
    // water stays level along it.
    virtual void SetCw(float value) = 0;
    virtual void SetHCStatic(const SFloat3* value) = 0;
    // As IDsgnHydroFoil::SetHydroMesh.
    virtual bool SetHydroMesh(const StrW* sourceFileName, const SFloat3* vertices, int32_t vertexCount,
                              const uint32_t* indices, int32_t indexCount) = 0;
    // Each maximum is raised to at least its minimum + 0.01. A NaN or infinite bound throws the
    // library's exception (code 0xc) and changes nothing.
    virtual void SetWaterline(float xMin, float xMax, float yMin, float yMax) = 0;
    // The name is kept also when the simulated hull cannot load the mesh; *error: its code. A linked
    // file (IDsgnBoat).
    virtual void SetWaveFieldClipMesh(const StrW* fileName, int32_t* error) = 0;
};

// Propulsion: a screw unit carries its engine, which carries its propeller; the three come together,
// each with a simulated frame of its own, so that a name, matrix or mesh given to one of them shows
// on that part (the propeller's meshes turn with it). Every setter below marks the document
// modified, also for an unchanged value, and none reaches the simulated twin: the exported files
// carry the values.
//
// A new unit gives no thrust: the running propeller pushes only with the engine's top speed
// (IDsgnSimpleEngine::SetVRMax), the propeller's radius (IDsgnSimpleScrew::SetRadius) and its thrust
// (IDsgnSimpleScrew::SetFMax) all above 0, and all three start at 0 (as VRMin, the speed at the
// lowest open throttle, and the blade count). It then pushes FMax (w / VRMax)^2 along its axis at the
// turning speed w (a fifth of that astern), in full at two radii or more under water, fading to
// nothing at one radius above it.
class IDsgnAxleObject : public IDsgnFrame {};

class IDsgnSimpleScrew : public IDsgnAxleObject {
public:
    virtual int32_t GetBladeCount() = 0;
    // N, at the engine's top speed; 0 (no thrust) until set. The boat's Export and BuildSim refuse a
    // negative one (0xD), which would drive the boat astern at full ahead.
    virtual float GetFMax() = 0;
    // m; 0 (no thrust) until set.
    virtual float GetRadius() = 0;
    virtual void SetBladeCount(int32_t value) = 0;
    virtual void SetFMax(float value) = 0;
    virtual void SetRadius(float value) = 0;
};

class IDsgnEngine : public IDsgnFrame {
public:
    virtual const StrW* GetSndEngine() = 0;
    // A linked file (IDsgnBoat).
    virtual void SetSndEngine(const StrW* value) = 0;
};

class IDsgnSimpleEngine : public IDsgnEngine {
public:
    virtual IDsgnSimpleScrew* GetScrew() = 0;
    // rad/s, the propeller's top speed; 0 (no thrust) until set.
    virtual float GetVRMax() = 0;
    virtual float GetVRMin() = 0;
    virtual void SetVRMax(float value) = 0;
    virtual void SetVRMin(float value) = 0;
};

class IDsgnPropulsionUnit : public IDsgnFrame {};

// Its steering limits are the z components of RMax and RMin.
class IDsgnSimpleScrewUnit : public IDsgnPropulsionUnit {
public:
    // A second one takes the place of the first, which stays a child of the unit.
    virtual IDsgnHydroFoil* CreateHydroFoil(const KvGUID* guid) = 0;
    virtual void DeleteHydroFoil() = 0;
    virtual IDsgnSimpleEngine* GetEngine() = 0;
    virtual IDsgnHydroFoil* GetHydroFoil() = 0;
};

// The anchor line's cross section, texture (a linked file, IDsgnBoat), attach point and rope material.
// The material setters store and mark the document modified always; the others do nothing for an
// unchanged value.
class IDsgnAnchor : public IDsgnFrame {
public:
    virtual float GetEFactor() = 0;
    virtual int32_t GetFaceCount() = 0;
    // Pa.
    virtual float GetMatE() = 0;
    virtual const StrW* GetMatName() = 0;
    virtual float GetMatStrainMax() = 0;
    virtual float GetMatStressMax() = 0;
    // Boat coordinates.
    virtual const SFloat3* GetPosBoat() = 0;
    virtual float GetRadius() = 0;
    virtual const StrW* GetTextureFileName() = 0;
    virtual float GetTextureRepeat() = 0;
    virtual void SetEFactor(float value) = 0;
    virtual void SetFaceCount(int32_t value) = 0;
    virtual void SetMatE(float value) = 0;
    virtual void SetMatName(const StrW* value) = 0;
    virtual void SetMatStrainMax(float value) = 0;
    virtual void SetMatStressMax(float value) = 0;
    virtual void SetPosBoat(const SFloat3* value) = 0;
    virtual void SetRadius(float value) = 0;
    virtual void SetTextureFileName(const StrW* value) = 0;
    virtual void SetTextureRepeat(float value) = 0;
};

// The rig the mast carries. Spar lengths and section radii below 0.001 m are raised to it when a design
// file is read. Operations in slot order after those of IDsgnFrame.

// The sail on the boom bracket. Its shroud points (the first on the boat, the others on the mast) are
// all kept and saved; the simulated sail uses the first count of them.
class IDsgnMainsail : public IDsgnSail {
public:
    virtual bool GetCanReef() = 0;
    virtual float GetCurvatureBottom() = 0;
    virtual float GetCurvatureTop() = 0;
    virtual float GetMass() = 0;
    virtual const SFloat3* GetShroudBoatPos1() = 0;
    virtual const SFloat3* GetShroudMastPos2() = 0;
    virtual const SFloat3* GetShroudMastPos3() = 0;
    // 0, 2 or 3.
    virtual int32_t GetShroudPosCount() = 0;
    // An unchanged value does nothing.
    virtual void SetCanReef(bool value) = 0;
    // Trim only: kept as given, the simulated sail holds each within 0..1.
    virtual void SetCurvature(float bottom, float top) = 0;
    virtual void SetMass(float value) = 0;
    virtual void ClearShroudPositions() = 0;
    // The same count and points do nothing.
    virtual void SetShroudPositions2(const SFloat3* point1, const SFloat3* point2) = 0;
    virtual void SetShroudPositions3(const SFloat3* point1, const SFloat3* point2, const SFloat3* point3) = 0;
};

// The sail on the spinnaker pole. Points are in boat coordinates. Every setter marks the document
// modified, also for an unchanged value, SetHoist included. Cd0, Cl90 and the mass start at 0, as a
// jib's (IDsgnSail). Its tack is on the pole's end and its head at the halyard point on the mast
// (SetMastPos); of its two sheets, the one on the pole's side is the guy, made fast to the tack at
// the pole's end, and the other is made fast to the clew. A built boat starts with the pole on side 0:
// the guy is the port sheet (IDsgnSpinnakerSheetP) and the clew's sheet the starboard one, the rig for
// the wind from port; a gybe (ISimSpinnakerPole::Gybe) swaps the two sheets' roles. A hoist sets the
// sail to windward on either gybe: with the wind at the sail's head from the side the pole is not set
// for, the pole gybes at once as the hoist starts, trimmer or not.
// While the spinnaker is set, its sheet keeps the boom clear: on the side where the clew stands, seen
// from the gooseneck, the boom swings out only until it points at the clew (the mainsail's twist
// counted), however far the main sheet is eased; a clew that comes inside the boom holds the boom where
// it is (it may swing in) until the clew stands further out again. The boom's other side is free, so
// a boom coming across in a gybe swings out on its new side. A clew ahead of the gooseneck, as a
// running spinnaker's usually is, lies beyond the bracket's own limit and stops nothing. Hoisting,
// dousing or down, the spinnaker leaves the boom free.
class IDsgnSpinnaker : public IDsgnFrame {
public:
    virtual float GetARCorrection() = 0;
    // As IDsgnGennaker::GetArea.
    virtual float GetArea() = 0;
    virtual const SFloat3* GetBoatReefPos() = 0;
    virtual float GetCd0() = 0;
    virtual float GetCl90() = 0;
    virtual float GetHoist() = 0;
    virtual float GetInertiaAddZ() = 0;
    virtual float GetMass() = 0;
    virtual const SFloat3* GetMastPos() = 0;
    virtual const StrW* GetSndFlapping() = 0;
    virtual const StrW* GetSndNotHoisted() = 0;
    // Whether the guy runs through the pole's end, and where it passes there: true gives the sheet on
    // the pole's side (the guy) a point at the pole's end on a running boat, the port sheet at PosP,
    // the starboard sheet at PosS, each in the frame of the pole's end fitting (its origin at the
    // pole's hinge, turning with the pole), so that the guy pulls on the pole; a gybe moves that point
    // to the other sheet. False: both sheets run only through the points the design gives them. The
    // value and the points go into the exported boat; a running boat reads them when it starts and
    // when a hoist or a gybe moves the guy.
    virtual bool GetSpinnakerSheetAttach() = 0;
    virtual const SFloat3* GetSpinnakerSheetAttachPosP() = 0;
    virtual const SFloat3* GetSpinnakerSheetAttachPosS() = 0;
    virtual IDsgnSpinnakerVisual* GetSpinnakerVisual() = 0;
    virtual void SetARCorrection(float value) = 0;
    virtual void SetBoatReefPos(const SFloat3* value) = 0;
    virtual void SetCd0(float value) = 0;
    virtual void SetCl90(float value) = 0;
    virtual void SetHoist(float value) = 0;
    virtual void SetInertiaAddZ(float value) = 0;
    virtual void SetMass(float value) = 0;
    virtual void SetMastPos(const SFloat3* value) = 0;
    // Linked files (IDsgnBoat).
    virtual void SetSndFlapping(const StrW* value) = 0;
    virtual void SetSndNotHoisted(const StrW* value) = 0;
    virtual void SetSpinnakerSheetAttach(bool value) = 0;
    virtual void SetSpinnakerSheetAttachPosP(const SFloat3* value) = 0;
    virtual void SetSpinnakerSheetAttachPosS(const SFloat3* value) = 0;
};

// The bent mast's mesh: the operations of every visual; SetFileNames loads the mesh into the simulated
// mast (the same name loads nothing) and marks the document modified, also after a failed load. The
// mesh is a linked file (IDsgnBoat).
using IDsgnMastVisual = IDsgnVisual;

// Turns about y about its rest angle Ry0.
class IDsgnGaff : public IDsgnFrame {
public:
    virtual float GetRy0() = 0;
    // Marks the document modified also when unchanged.
    virtual void SetRy0(float value) = 0;
};

// Spans from its attachment on the mast to its attachment on the gaff. An unchanged value does nothing.
class IDsgnSprit : public IDsgnFrame {
public:
    virtual float GetGaffDistance() = 0;
    virtual const SFloat3* GetGaffPos() = 0;
    virtual float GetMastDistance() = 0;
    virtual const SFloat3* GetMastPos() = 0;
    virtual void SetGaffDistance(float value) = 0;
    virtual void SetGaffPos(const SFloat3* value) = 0;
    virtual void SetMastDistance(float value) = 0;
    virtual void SetMastPos(const SFloat3* value) = 0;
};

// The pole that carries the spinnaker. Its setters mark the document modified also when unchanged.
// It swings about z: a positive angle takes its end to starboard (+y). RzMin and RzMax are its limits
// on side 0, where it starts (the wind from port, its end to windward at negative angles). One pair serves both sides: the pole's gybe mirrors the limits about
// the centre line (the new minimum is -RzMax, the new maximum -RzMin), and mirrors them back at the
// next gybe.
class IDsgnSpinnakerPole : public IDsgnFrame {
public:
    // Null, nothing changed, when the pole already carries one.
    virtual IDsgnSpinnaker* CreateSpinnaker(const KvGUID* guid) = 0;
    virtual void DeleteSpinnaker() = 0;
    virtual float GetCd() = 0;
    virtual float GetInertiaAddZ() = 0;
    virtual float GetLen() = 0;
    virtual float GetMass() = 0;
    virtual IDsgnSpinnaker* GetSpinnaker() = 0;
    virtual float GetRadiusStartY() = 0;
    virtual float GetRadiusStartZ() = 0;
    virtual float GetRadiusEndY() = 0;
    virtual float GetRadiusEndZ() = 0;
    virtual float GetRy0() = 0;
    virtual float GetRzMax() = 0;
    virtual float GetRzMin() = 0;
    virtual void SetParams(float len, float radiusStartY, float radiusStartZ, float radiusEndY, float radiusEndZ,
                           float mass, float cd) = 0;
    virtual void SetInertiaAddZ(float value) = 0;
    virtual void SetRy0(float value) = 0;
    virtual void SetRzMax(float value) = 0;
    virtual void SetRzMin(float value) = 0;
};

// The boat's gennaker pole slides along its travel (GetPosDelta) from its start (GetPosRel0, kept as
// given; the simulated pole starts at it clamped into 0..1).
class IDsgnGennakerPole : public IDsgnFrame {
public:
    virtual float GetCd() = 0;
    virtual float GetLen() = 0;
    virtual float GetMass() = 0;
    virtual float GetRadiusStartY() = 0;
    virtual float GetRadiusStartZ() = 0;
    virtual float GetRadiusEndY() = 0;
    virtual float GetRadiusEndZ() = 0;
    virtual void SetParams(float len, float radiusStartY, float radiusStartZ, float radiusEndY, float radiusEndZ,
                           float mass, float cd) = 0;
};

// The boom: its limits and rest angle about y are stored as given; the simulated boom clamps its angle.
class IDsgnBoom : public IDsgnFrame {
public:
    virtual float GetCd() = 0;
    virtual float GetLen() = 0;
    virtual float GetMass() = 0;
    virtual float GetRadiusStartY() = 0;
    virtual float GetRadiusStartZ() = 0;
    virtual float GetRadiusEndY() = 0;
    virtual float GetRadiusEndZ() = 0;
    // The angle the design tool shows; not stored in the file.
    virtual float GetRy() = 0;
    virtual float GetRy0() = 0;
    virtual float GetRyMax() = 0;
    virtual float GetRyMin() = 0;
    virtual void SetParams(float len, float radiusStartY, float radiusStartZ, float radiusEndY, float radiusEndZ,
                           float mass, float cd) = 0;
    virtual void SetRy(float value) = 0;
    virtual void SetRy0(float value) = 0;
    virtual void SetRyMax(float value) = 0;
    virtual void SetRyMin(float value) = 0;
};

// The bracket on the mast that swings the boom about z; it always carries one boom. The boom lies
// aft (-x), so a positive angle swings its end to port (-y) and a negative one to starboard (+y):
// RzMax limits the swing to port, RzMin the swing to starboard (a usual pair is symmetric, such as -1.3
// and 1.3 radians). A built boat starts with both limits at 0, the boom held amidships, until
// IPhysBoat::ReleaseBoom gives it these limits. The limits are soft stops, springs scaled by the
// boom's inertia: the wind on an eased mainsail holds the boom a little beyond its limit (for
// instance 2.3 to 2.8 degrees past RzMax in 8 m/s of wind), and a boom thrown more than 10 degrees
// past a limit is stopped there.
// With a set spinnaker the boom swings out on the side of the spinnaker's clew only until it points at
// the clew (IDsgnSpinnaker).
class IDsgnBoomBracket : public IDsgnFrame {
public:
    // Null, nothing changed, when the bracket already carries one.
    virtual IDsgnMainsail* CreateMainsail(const KvGUID* guid) = 0;
    virtual void DeleteMainsail() = 0;
    virtual IDsgnBoom* GetBoom() = 0;
    virtual float GetInertiaAddZ() = 0;
    virtual IDsgnMainsail* GetMainsail() = 0;
    // The simulated bracket's angle: SetRz moves it within the limits and is not stored.
    virtual float GetRz() = 0;
    virtual float GetRzMax() = 0;
    virtual float GetRzMin() = 0;
    virtual void SetInertiaAddZ(float value) = 0;
    virtual void SetRz(float value) = 0;
    virtual void SetRzMax(float value) = 0;
    virtual void SetRzMin(float value) = 0;
};

// The boat's mast with its bend, its visual and the parts it carries. A create operation the mast
// already has a part for is refused with null; deleting a missing part does nothing.
class IDsgnMast : public IDsgnFrame {
public:
    virtual IDsgnBoomBracket* CreateBoomBracket(const KvGUID* guid, const KvGUID* boomGuid) = 0;
    virtual IDsgnGaff* CreateGaff(const KvGUID* guid) = 0;
    // A null gybe-frame GUID gets a new one.
    virtual IDsgnSpinnakerPole* CreateSpinnakerPole(const KvGUID* guid, const KvGUID* gybeFrameGuid) = 0;
    virtual IDsgnSprit* CreateSprit(const KvGUID* guid) = 0;
    virtual IDsgnVane* CreateVane(const KvGUID* guid) = 0;
    virtual void DeleteBoomBracket() = 0;
    virtual void DeleteGaff() = 0;
    virtual void DeleteSpinnakerPole() = 0;
    virtual void DeleteVane() = 0;
    virtual void DeleteSprit() = 0;
    // The bend shown in the design tool; not stored in the file. A running boat's mast bends through
    // its mainsail trim (IDsgnBoat::GetMainsailTuner), read there with ISimBoat::GetMastBending.
    virtual float GetBending() = 0;
    // p0, p1, p2: the axis moves along x by -Bending L (p0 u^3 + p1 u^2 + p2 u) at u = z / L, L the
    // height of the mast's mesh.
    virtual const SFloat3* GetBendParams0() = 0;
    virtual IDsgnBoomBracket* GetBoomBracket() = 0;
    virtual float GetCd() = 0;
    virtual IDsgnGaff* GetGaff() = 0;
    virtual float GetLen() = 0;
    virtual float GetMass() = 0;
    virtual IDsgnMastVisual* GetMastVisual() = 0;
    virtual const SFloat2* GetRadiusFoot() = 0;
    virtual const SFloat2* GetRadiusTop() = 0;
    virtual IDsgnSpinnakerPole* GetSpinnakerPole() = 0;
    virtual IDsgnSprit* GetSprit() = 0;
    virtual IDsgnVane* GetVane() = 0;
    virtual void SetBending(float value) = 0;
    virtual void SetBendParams0(const SFloat3* value) = 0;
    virtual void SetParams(float len, const SFloat2* radiusFoot, const SFloat2* radiusTop, float mass, float cd) = 0;
};

// Slides along its own travel (GetPosDelta) from its start (GetPosRel0); PosRel is where it is now
// (not stored). Its setters mark the document modified also when unchanged.
class IDsgnRail : public IDsgnFrame {
public:
    virtual float GetCtrlSensDsgn() = 0;
    virtual float GetPosRel() = 0;
    virtual void SetCtrlSensDsgn(float value) = 0;
    virtual void SetPosRel(float value) = 0;
};

// The running backstay: a port (-y) and a starboard (+y) point on the boat, each roped to every mast
// position.
// Mast positions keep the order they were added in; an index outside the list does nothing (getters
// answer null). An unchanged value does nothing. The segment count is stored in 16 bits.
class IDsgnDualBackstay : public IDsgnFrame {
public:
    virtual void AddMastPosition(const SFloat3* point) = 0;
    virtual void RemoveMastPosition(int32_t index) = 0;
    virtual const SFloat3* GetBoatPosP() = 0;
    virtual const SFloat3* GetBoatPosS() = 0;
    virtual const SFloat3* GetMastPosition(int32_t index) = 0;
    virtual int32_t GetMastPositionCount() = 0;
    virtual int32_t GetRopeFaceCount() = 0;
    virtual float GetRopeRadius() = 0;
    virtual int32_t GetRopeSegmentCount() = 0;
    virtual const StrW* GetRopeTexture() = 0;
    virtual float GetRopeTextureRepeat() = 0;
    virtual void SetBoatPosP(const SFloat3* point) = 0;
    virtual void SetBoatPosS(const SFloat3* point) = 0;
    virtual void SetMastPosition(const SFloat3* point, int32_t index) = 0;
    virtual void SetRopeFaceCount(int32_t value) = 0;
    virtual void SetRopeRadius(float value) = 0;
    virtual void SetRopeSegmentCount(int32_t value) = 0;
    // A linked file (IDsgnBoat).
    virtual void SetRopeTexture(const StrW* value) = 0;
    virtual void SetRopeTextureRepeat(float value) = 0;
};
