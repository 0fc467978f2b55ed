// The design tree as C++ hosts reach it: design frames, design documents and their visuals.
//
// Every design document (the boat, and later the floater, scenery and wind-turbine designs) is a tree
// of IDsgnFrame under an IDsgnRootFrame. Setters push each change to the frame's linked simulated
// frame at once and mark the document modified. Texts, lists and records a getter answers stay the
// object's own. Operations with an error out-argument set it to 0 first. Reads by index outside
// 0 .. count - 1 answer null. Unless an operation says what null means (a null GUID gets a fresh
// one), a null pointer where it reads a value (a point, a text, a GUID, a record) changes nothing: a
// setter keeps what it holds, an operation that answers gives null or false, and one with an error
// argument sets it to 0xc.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/foundation/Guid.h"
#include "korvanel/foundation/StringLists.hpp"
#include "korvanel/foundation/Strings.h"
#include "korvanel/foundation/Vectors.h"

#include <stdint.h>

class CPropertyTree;
class CSimFrame;
class CSimMass;
class CSimScene;
class IDsgnRootFrame;
class IDsgnVisual;
class IDsgnMesh;

// One node of a design tree. Operations in slot order.
class IDsgnFrame : public CObject {
public:
    // Moments of inertia of the frame's point masses about `point`, in the coordinates of `frame`; a
    // null frame, or a design frame without a simulated twin, gives the masses' own coordinates.
    virtual void CalcInertia(SFloat3* out, const SFloat3* point, CSimFrame* frame) = 0;
    // {mass, x, y, z}: total mass and centre of gravity of the point masses.
    virtual void GetMassAndCG(SFloat4* out) = 0;
    // Appends this part's design errors; the second argument is passed on unread. Besides the boat's
    // own list, a hull or foil whose hydro mesh is wound inside out, a sail without a cloth mesh and a
    // crew member without a figure file each say so. A null list checks nothing.
    virtual void Check(CStrWList<void>* messages, void* context) = 0;
    virtual void UpdateSim() = 0;
    // A new cylinder child; a null or zero GUID gets a fresh one.
    virtual IDsgnFrame* AddCylinder(const KvGUID* guid) = 0;
    // Loads the mesh onto the linked simulated frame; null with *error set when it cannot be loaded
    // (0xc for a null fileName or a manager without a device, which keeps no meshes; a null
    // sourceFileName counts as none).
    // The design file links the mesh relative to its own folder: it must lie in that folder or below
    // it for the document to be saved or exported (IDsgnBoat tells the boat's rule).
    virtual IDsgnMesh* AddMesh(const StrW* fileName, const StrW* sourceFileName, int32_t* error) = 0;
    virtual IDsgnFrame* GetChild(int32_t index) = 0;
    virtual int32_t GetChildCount() = 0;
    virtual IDsgnFrame* GetCylinder(int32_t index) = 0;
    virtual int32_t GetCylinderCount() = 0;
    virtual uint32_t GetFlags() = 0;
    // This frame or the first of its subtree, depth first, linked to `frame`; null when none.
    virtual IDsgnFrame* FindBySimFrame(CSimFrame* frame) = 0;
    virtual CSimFrame* GetSimFrame() = 0;
    virtual const KvGUID* GetGUID() = 0;
    virtual CSimMass* GetMassRecord() = 0;
    virtual float GetSpareValue() = 0;
    virtual const SDouble4x4* GetMatrix() = 0;
    // Any visual of the frame (meshes and the parts' own visuals).
    virtual IDsgnVisual* GetMesh(int32_t index) = 0;
    virtual int32_t GetMeshCount() = 0;
    virtual const StrW* GetName() = 0;
    virtual IDsgnFrame* GetParent() = 0;
    virtual const SFloat3* GetPos0() = 0;
    virtual const SFloat3* GetPosDelta() = 0;
    virtual float GetPosRel0() = 0;
    // Radians about x, y and z.
    virtual const SFloat3* GetR0() = 0;
    // The ropes fastened to this frame; the array stays the frame's own.
    virtual int32_t GetItemArray(void*** items, int32_t* count) = 0;
    virtual IDsgnRootFrame* GetRoot() = 0;
    virtual const SFloat3* GetRMax() = 0;
    virtual const SFloat3* GetRMin() = 0;
    // Takes the cylinder out of the cylinder list only; it stays a child.
    virtual void RemoveCylinder(IDsgnFrame* cylinder) = 0;
    // Takes the visual off the frame; the caller owns it afterwards and frees it with ObjectDelete.
    virtual void RemoveMesh(IDsgnVisual* visual) = 0;
    virtual void SetGUID(const KvGUID* guid) = 0;
    virtual void SetName(const StrW* name) = 0;
    virtual void SetPos0(const SFloat3* value) = 0;
    virtual void SetPosDelta(const SFloat3* value) = 0;
    virtual void SetPosRel0(float value) = 0;
    // Clamped into [RMin, RMax] per axis; an axis whose limits are equal is free and moves its limits.
    virtual void SetR0(const SFloat3* value) = 0;
    virtual void SetRMax(const SFloat3* value) = 0;
    virtual void SetRMin(const SFloat3* value) = 0;
    // Check on this frame, then on every child in order.
    virtual void CheckAll(CStrWList<void>* messages, void* context) = 0;
};

// A design document: the root of a design tree with its file and its modified flag. A null file name
// or path gives 0xc and changes nothing (Open then keeps its old name).
class IDsgnRootFrame : public IDsgnFrame {
public:
    // geoPosition: latitude and longitude in radians; heading in radians. A null path, scene or
    // position, another engine object cast as the scene, or a position or heading that is NaN or
    // infinite, gives 0xc and changes nothing.
    // Otherwise a simulation that runs is ended first; a boat whose build then fails, with an error
    // code or by throwing (as BuildSim below), is left with none running and nothing of it in the
    // scene.
    virtual void CreateSim(const StrW* simPath, CSimScene* scene, const SDouble2* geoPosition, float heading,
                           int32_t* error) = 0;
    virtual void FillProperties(CPropertyTree* tree) = 0;
    virtual void LoadFile(const StrW* fileName, int32_t* error) = 0;
    // Takes the running simulation out of its scene and frees it; the document stays. Nothing while
    // none runs. Deleting the scene does the same first: the document then has none running.
    virtual void DeleteSim() = 0;
    virtual void SaveFile(const StrW* fileName, bool asText, int32_t* error) = 0;
    // Writes the simulation files under temporary names beside their targets and puts them in place
    // together: when one cannot be (a read-only file or a folder in its place), the error is set and
    // every old file stays as it was.
    virtual void ExportSim(const StrW* simPath, int32_t* error) = 0;
    virtual void CopySimState() = 0;
    // Exports beside the document as "Temp" (a private temporary folder for an unnamed document) and
    // builds the running simulation from those files into the scene, replacing one that runs. The
    // scene is the handle SimSceneCreate gave: pass it as `reinterpret_cast<CSimScene*>(handle)`.
    // geoPosition: latitude and longitude in radians; heading in radians. The placement is checked
    // first, as CreateSim checks it: a null scene or position, another engine object cast as the
    // scene, or a NaN or infinite position or heading, gives 0xc, with nothing written or built. A
    // boat starts with its sails down, its boom held amidships and its sheets made fast (haul mode 0). On its physics (IDsgnBoat::GetSimPhysics, an IPhysBoat) the host
    // hoists the sails (GetSimBoat()->GetMainsail()->SetHoist), frees the boom (ReleaseBoom) and trims
    // the sheets (SetSheetTrimFlags, or the sheets' controls from GetControl in haul mode 1). A
    // boat's build throws the library's exception (0x10000, its message naming the file) when the
    // scene has a sound device and its sounds folder no "Spray.wav". A boat's build is all or
    // nothing: a refused placement changes nothing, so a boat already running runs on; after any
    // other failure, thrown or answered with a code (the export's included), no simulation runs, not
    // even one built before (GetSimPhysics answers null), and the scene holds nothing of the failed
    // build. Its export refuses what Export refuses, with the same codes, IDsgnBoat::GetErrorText
    // naming the file or the member.
    virtual void BuildSim(CSimScene* scene, const SDouble2* geoPosition, float heading, int32_t* error) = 0;
    // The caller frees the tree with ObjectDelete.
    virtual CPropertyTree* CreateProperties() = 0;
    virtual bool IsModified() = 0;
    // Remembers the name whatever the outcome.
    virtual bool Open(const StrW* fileName, int32_t* error) = 0;
    // The same as DeleteSim.
    virtual void ReleaseSim() = 0;
    // Writes fileName + ".txt" in text form, then fileName in binary form, each through a temporary
    // name; on success the document takes the name and is no longer modified. A boat that names a
    // linked file outside fileName's folder (or climbing out of it) is refused with 0x14 and nothing
    // written; IDsgnBoat::GetErrorText names the file.
    virtual bool SaveAs(const StrW* fileName, int32_t* error) = 0;
    // ExportSim with the document's own file name: the simulation files beside it. A boat is refused,
    // with nothing written, for a linked file outside the design file's folder (0x14) or for what the
    // simulator could not load (IDsgnBoat says which: a crew member without a figure file, 0x10000, a
    // figure, cloth or sound that does not load, a boat without a valid mass); IDsgnBoat::GetErrorText
    // names the file or the part.
    virtual bool Export(int32_t* error) = 0;
    virtual void SetModified(bool modified) = 0;
    virtual void UpdateFromSim() = 0;
};

// What makes a design part visible: a file loaded into a simulated visual on the owner's frame.
class IDsgnVisual : public CObject {
public:
    virtual const StrW* GetFileName() = 0;
    virtual const StrW* GetName() = 0;
    // The file the mesh was made from; kept for the user, never opened.
    virtual const StrW* GetSourceFileName() = 0;
    // fileName is a linked file of the design: in the design file's folder or below it (IDsgnBoat). A
    // null fileName gives 0xc and changes nothing; a null sourceFileName counts as none.
    virtual void SetFileNames(const StrW* fileName, const StrW* sourceFileName, int32_t* error) = 0;
    virtual void SetName(const StrW* name) = 0;
};

// A plain mesh visual.
class IDsgnMesh : public IDsgnVisual {};

// A telescopic cylinder: its body hangs on its parent and its rod (the telescope frame, which carries
// the rod's meshes) reaches to AttachPos on the attach frame. It has a simulated twin only once an
// attach frame is set. Setters mark the document modified also when unchanged.
class IDsgnCylinder : public IDsgnFrame {
public:
    virtual const SFloat3* GetAttachPos() = 0;
    // Null when none is set or the frame was deleted.
    virtual IDsgnFrame* GetAttachFrame() = 0;
    // 0: turn about x first, 1: about y first; other values are stored and leave the twin as it was.
    virtual int32_t GetRotation() = 0;
    virtual IDsgnFrame* GetTelescopeFrame() = 0;
    // A frame of the same document with a simulated twin builds the cylinder's twin anew, meshes loaded
    // again; null keeps the twin there is. *error: 0x1001f for a frame of another document or one
    // without a twin (nothing changed), or a mesh's load code.
    virtual void SetAttachFrame(IDsgnFrame* frame, int32_t* error) = 0;
    virtual void SetAttachPos(const SFloat3* point) = 0;
    virtual void SetRotation(int32_t value) = 0;
    virtual void ReloadTelescopeMeshes(int32_t* error) = 0;
};
