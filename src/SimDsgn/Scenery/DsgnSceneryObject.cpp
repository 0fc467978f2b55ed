// Placed objects of the scenery design: their placement and matrices, which move the loaded simulated
// objects at once, and the wind turbine's physics switch.
#include "SimDsgn/Scenery/DsgnSceneryObject.h"

#include "SimDsgn/Scenery/DsgnScenery.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Frame/SimLinks.h"
#include "Sim/Scenery/SimSceneryObject.h"

#include "foundation/core/HandleKind.h"
#include "foundation/containers/StrWList.h"
#include "foundation/maths/Matrix.h"
#include "foundation/text/TextHelpers.h"
#include "kdqfile/KDQConvert.h"

#include <cmath>

// Base

CDsgnSceneryObject::CDsgnSceneryObject(CSimSceneryObject* simObjectValue, int32_t groupIndex)
    : GroupIndex(groupIndex), guid(simObjectValue->guid), Name(simObjectValue->Name), simObject(simObjectValue),
      Type(simObjectValue->type >= 0 && simObjectValue->type <= 2 ? simObjectValue->type : 0),
      FileName(simObjectValue->Name) {}

// The design object owns its simulated object. The typed pointers of the derived classes, such as
// floating or staticObject, point to the same object and must not be deleted as well.
CDsgnSceneryObject::~CDsgnSceneryObject() { delete simObject; }

// Lists the files the object's file refers to, then the file itself, then, when an extension is
// given, the file of the same name with that extension. A handle that is not a string list is
// ignored.
void CDsgnSceneryObject::AppendDependencies(CStrWList<void>* list, const char16_t* physicsExtension) {
    if (!HandleObjectOf<CStrWList<void>>(list))
        return;
    int32_t error = 0;
    KDQFileGetDependenciesRecursive(&FileName, nullptr, 0, list, &error);
    list->Add(FileName, nullptr);
    if (physicsExtension)
        list->Add(PathChangeExt(FileName, StrW(physicsExtension)), nullptr);
}

// Null while the object is not loaded, so callers test it before use.
CSimFrame* CDsgnSceneryObject::Frame() const { return simObject->loadedFrame; }

template <class Interface>
ISimFrame* CDsgnSceneryObjectOf<Interface>::GetSimFrame() {
    return Frame();
}

template <class Interface>
IDsgnSceneryObjectFolder* CDsgnSceneryObjectOf<Interface>::GetFolder() {
    return folder;
}

// The template members are defined in this source file, so each interface needs its instantiation
// here; a further object kind has to add its own line.
template class CDsgnSceneryObjectOf<IDsgnSceneryObjectFloating>;
template class CDsgnSceneryObjectOf<IDsgnSceneryObjectStatic>;
template class CDsgnSceneryObjectOf<IDsgnSceneryObjectWindTurbine>;

// Null when the object is null or another implementation of the interface.
CDsgnSceneryObject* DsgnSceneryObjectOf(IDsgnSceneryObject* object) {
    return dynamic_cast<CDsgnSceneryObject*>(object);
}

namespace {

// The matrix of the angles: pre-rotated about Z, then Y, then X, so RotX x RotY x RotZ for row vectors.
SDouble4x4 DsgnObjectRotation(float rx, float ry, float rz) {
    // Each call multiplies from the left: Z, then Y x Z, then X x Y x Z. A row vector is therefore
    // turned about X first and Z last, and reordering the calls changes the result as soon as two
    // angles are not 0. The angles are in radians.
    SDouble4x4 m;
    MatrixIdentity_d4x4(m);
    MatrixPreRotateZ_d4x4(std::cos(double(rz)), std::sin(double(rz)), m);
    MatrixPreRotateY_d4x4(std::cos(double(ry)), std::sin(double(ry)), m);
    MatrixPreRotateX_d4x4(std::cos(double(rx)), std::sin(double(rx)), m);
    return m;
}

// The height offset leaves the height at once; the next origin takes the new one.
void TakeDsgnHeightOffsetOut(SDouble3& origin, float& stored, float offset) {
    // With a height of 12 that contains a stored offset of 2, a new offset of 5 leaves 10 and
    // stores 5. Setting the origin to 10 afterwards gives 15.
    origin.z -= stored;
    stored = offset;
}

SDouble3 DsgnOriginWithOffset(const SDouble3& position, float offset) {
    return {position.x, position.y, position.z + double(offset)};
}

} // namespace

// Floating

CDsgnSceneryObjectFloating::CDsgnSceneryObjectFloating(CSimSceneryObjectFloating* simObjectValue, int32_t hasAnchor)
    : CDsgnSceneryObjectOf(simObjectValue, 0), HasAnchor(hasAnchor), Origin(simObjectValue->position),
      floating(simObjectValue) {}

// A repeated mode returns early, so a loaded floater is not anchored anew.
void CDsgnSceneryObjectFloating::SetHasAnchor(int32_t mode) {
    if (mode == HasAnchor)
        return;
    HasAnchor = mode;
    // Not loaded: the next load takes the mode.
    if (!floating->loadedFrame) {
        floating->AnchorMode = mode;
        return;
    }
    floating->SetAnchorMode(mode);
}

// Takes only a horizontal position. The simulated object's position is stored in any case, so a
// later load can start from it; a floater that already has physics is moved at once.
void CDsgnSceneryObjectFloating::SetOrigin(const SDouble2& origin) {
    Origin = origin;
    floating->position = origin;
    CSceneryFloaterLoader* loader = SceneryObjectLoaders().floater;
    if (!floating->physics || !loader)
        return;
    SDouble3 global;
    // Reads two doubles starting at x, so it relies on y following x directly in the struct.
    SimGeoToGlobal2(&global, &Origin.x);
    // Passes the current heading along, so a move does not turn the floater.
    loader->PlaceOnWater(floating->physics, global, floating->heading);
}

void CDsgnSceneryObjectFloating::SetRz(float rz) {
    if (rz == Rz)
        return;
    Rz = rz;
    floating->SetHeading(rz);
}

// Static

CDsgnSceneryObjectStatic::CDsgnSceneryObjectStatic(CSimSceneryObjectStatic* simObjectValue)
    : CDsgnSceneryObjectOf(simObjectValue, 1), Origin(simObjectValue->position), staticObject(simObjectValue) {}

// The matrix is written to the simulated object even when there is no frame, so the rotation is
// not lost while the object is unloaded.
void CDsgnSceneryObjectStatic::UpdateMatrix() {
    staticObject->Matrix = DsgnObjectRotation(Rx, Ry, Rz);
    if (CSimFrame* frame = Frame())
        frame->SetMatrix(&staticObject->Matrix);
}

void CDsgnSceneryObjectStatic::SetHeightOffset(float offset) {
    // The design file stores Origin with the offset in it and sets the offset after the object: adding
    // the new offset here would raise every loaded object.
    TakeDsgnHeightOffsetOut(Origin, HeightOffset, offset);
}

// Expects the height without the offset and adds it here, so Origin and the simulated position
// both contain it. An origin of 10 with an offset of 2 is stored as 12.
void CDsgnSceneryObjectStatic::SetOrigin(const SDouble3& origin) {
    Origin = DsgnOriginWithOffset(origin, HeightOffset);
    staticObject->position = Origin;
    // Only a global frame takes a geographic position; the cast also covers the unloaded case,
    // where Frame is null.
    if (auto* frame = dynamic_cast<CSimGlobalFrame*>(Frame()))
        frame->SetGeoPosition(&Origin);
}

void CDsgnSceneryObjectStatic::SetRotation(float rx, float ry, float rz) {
    bool changed = false;
    // The pairs hold pointers to the members, so writing through stored changes the object
    // although the pairs are copies. The flag gives one matrix update for up to three changed
    // angles.
    for (auto [stored, value] : {std::pair{&Rx, rx}, std::pair{&Ry, ry}, std::pair{&Rz, rz}}) {
        if (*stored != value) {
            *stored = value;
            changed = true;
        }
    }
    if (changed)
        UpdateMatrix();
}

// Wind turbine

CDsgnSceneryObjectWindTurbine::CDsgnSceneryObjectWindTurbine(CSimSceneryObjectWindTurbine* simObjectValue)
    : CDsgnSceneryObjectOf(simObjectValue, 0), Origin(simObjectValue->position), turbineObject(simObjectValue) {}

// A turbine turns about the vertical axis only. The reference writes straight into the simulated
// object's matrix, which thus stays current while no turbine is loaded.
void CDsgnSceneryObjectWindTurbine::UpdateMatrix() {
    SDouble4x4& m = turbineObject->Matrix;
    MatrixIdentity_d4x4(m);
    MatrixPreRotateZ_d4x4(std::cos(double(Rz)), std::sin(double(Rz)), m);
    if (turbineObject->windTurbine)
        turbineObject->windTurbine->SetMatrix(&m);
}

// Does nothing unless DisablePhysics ran before and the turbine is still loaded in a scene. The
// bare frame is removed first, since otherwise the turbine would be among the root frames twice.
void CDsgnSceneryObjectWindTurbine::EnablePhysics() {
    CSimScene* scene = turbineObject->scenery->GetScene();
    if (!physicsOff || !scene || !turbineObject->windTurbine)
        return;
    // The physics puts the turbine back among the root frames itself.
    scene->RemoveFrame(turbineObject->windTurbine);
    turbineObject->PlaceInScene();
    physicsOff = false;
}

// The counterpart of EnablePhysics: physics and turbine leave the scene together, then the turbine
// alone returns as a plain frame and stays visible. It needs a scene, loaded physics and the
// loader, and a second call has no effect.
void CDsgnSceneryObjectWindTurbine::DisablePhysics() {
    CSceneryWindTurbineLoader* loader = SceneryObjectLoaders().windTurbine;
    CSimScene* scene = turbineObject->scenery->GetScene();
    if (physicsOff || !scene || !turbineObject->physics || !loader)
        return;
    loader->RemoveFromScene(turbineObject->physics, turbineObject->windTurbine);
    scene->AddFrame(turbineObject->windTurbine);
    physicsOff = true;
}

void CDsgnSceneryObjectWindTurbine::BeforeUnload() {
    // The unload takes out what the physics placed; the bare turbine is the design's to take out.
    if (physicsOff && turbineObject->windTurbine)
        if (CSimScene* scene = turbineObject->scenery->GetScene())
            scene->RemoveFrame(turbineObject->windTurbine);
    // Cleared in every case, so after the next load the switch starts with the physics on.
    physicsOff = false;
}

// Changes only the design's values; the turbine itself moves with the next SetOrigin.
void CDsgnSceneryObjectWindTurbine::SetHeightOffset(float offset) {
    TakeDsgnHeightOffsetOut(Origin, HeightOffset, offset);
}

void CDsgnSceneryObjectWindTurbine::SetOrigin(const SDouble3& origin) {
    Origin = DsgnOriginWithOffset(origin, HeightOffset);
    turbineObject->SetGeoPosition(Origin);
}

// Compares exactly, so setting the same angle again costs no matrix update.
void CDsgnSceneryObjectWindTurbine::SetRz(float rz) {
    if (rz == Rz)
        return;
    Rz = rz;
    UpdateMatrix();
}
