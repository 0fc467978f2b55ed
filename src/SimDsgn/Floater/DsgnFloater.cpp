// The floater design: construction with its display frame, the setters' three rules, the design
// checks and the simulation built from the exported files.
#include "SimDsgn/Floater/DsgnFloater.h"

#include "SimDsgn/Floater/DsgnFloaterFile.h"
#include "SimDsgn/Floater/DsgnObjectFile.h"

#include "phys/Floaters/PhysFloater.h"
#include "phys/Floaters/PhysFloaterFile.h"
#include "SimObj/Floaters/SimFloater.h"
#include "SimObj/Floaters/SimFloaterFile.h"

#include "Sim/Phys/SimCalcMesh.h"
#include "Sim/Scene/SimScene.h"
#include "korvanel/Sim.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/NullArgs.h"
#include "foundation/io/FileSet.h"

#include <cmath>

namespace {

// The mesh arrays as the calculation mesh takes them; false when an index reaches past the vertices.
bool DsgnFloaterIndicesFit(const uint32_t* indices, int32_t indexCount, int32_t vertexCount) {
    for (int32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= uint32_t(vertexCount))
            return false;
    return true;
}

} // namespace

// For example ratio 0.5, stiffness 400 and mass 100 give 2 * 0.5 * sqrt(40000) = 200.
float DsgnCriticalDamping(float ratio, float stiffness, float mass) {
    // Written as negated comparisons so that a NaN stiffness or mass also ends here.
    if (!(stiffness > 0) || !(mass > 0))
        return 0;
    const float damping = 2 * ratio * std::sqrt(stiffness * mass);
    // The float product can overflow: 1e20 times 1e20 is infinite, and the result is then 0.
    return std::isfinite(damping) ? damping : 0;
}

CDsgnFloater::CDsgnFloater(CSimManager* manager) {
    SetSimFrame(new CSimGlobalFrame(kGUIDNull, kGUIDNull, manager, 0, 0), false);
}

// The simulation goes first, while the display frame and the rest of the design still exist.
CDsgnFloater::~CDsgnFloater() {
    DeleteSim();
    delete calcMesh;
    calcMesh = nullptr;
    // The design meshes' visuals go with the display frame; the meshes no longer use the link.
    delete simFrame;
    simFrame = nullptr;
    // The mass outlives this body, so it must not keep a pointer to the deleted frame.
    mass.frame = nullptr;
}

// Adds one message per failed test and changes nothing in the design; a design that passes adds
// none.
void CDsgnFloater::Check(CStrWList<void>* messages, void*) {
    if (!HandleObjectOf<CStrWList<void>>(messages))
        return;
    const StrW& name = *CDsgnFrame::GetName();
    if (!SimIsValidMassInertia(massValue, &inertia))
        messages->Add(StrW(u"Mass or Inertia not valid of :") + name, nullptr);
    // The tolerance is 1% of the calculated mass: at 1000 kg calculated, 985 is reported and 995
    // is not. While no hull has been calculated massCalc is 0, so the default mass of 1 is
    // reported.
    if (std::fabs(massValue - massCalc) > 0.01f * massCalc)
        messages->Add(StrW(u"Mass not equal to calculated mass :") + name, nullptr);
    // Fails for a new design, where both ends are 0, and for a hull that does not cut the surface,
    // whose extents stay at their inverted start values.
    if (!(waterline.xMin < waterline.xMax))
        messages->Add(StrW(u"Waterline length not defined :") + name, nullptr);
    if (!(waterline.yMin < waterline.yMax))
        messages->Add(StrW(u"Waterline width not defined :") + name, nullptr);
}

// The frame takes the position first, because the hydrostatics read the water surface from its
// matrix.
void CDsgnFloater::SetPos0(const SFloat3* value) {
    if (!value)
        return;
    CDsgnFrame::SetPos0(value);
    UpdateHydrostatics();
}

void CDsgnFloater::SetR0(const SFloat3* value) {
    if (!value)
        return;
    CDsgnFrame::SetR0(value);
    UpdateHydrostatics();
}

// Missing arrays or counts of zero or less remove the mesh; an index out of range leaves the old
// mesh and the document untouched. The arrays must not belong to the current mesh, which is
// deleted before they are read.
void CDsgnFloater::SetCalcMesh(const SFloat3* vertices, int32_t vertexCount, const uint32_t* indices,
                               int32_t indexCount) {
    const bool given = vertexCount > 0 && indexCount > 0 && vertices && indices;
    if (given && !DsgnFloaterIndicesFit(indices, indexCount, vertexCount))
        return;
    delete calcMesh;
    // Cleared before the new mesh is built, so that an exception there leaves no deleted pointer
    // for the destructor.
    calcMesh = nullptr;
    if (given)
        calcMesh = new CSimCalcMesh(indexCount, vertices, vertexCount, reinterpret_cast<const int32_t*>(indices));
    UpdateHydrostatics();
    Modified();
}

void CDsgnFloater::SetHydroDRFactor(const SFloat2* value) {
    if (!value)
        return;
    // Each ratio is held to 0..1, so 1.4 is stored as 1. Only the damping depends on it, so the
    // hull is not cut again.
    hydroDRFactor = {DsgnClamp(value->x, 0, 1), DsgnClamp(value->y, 0, 1)};
    UpdateDamping();
    Modified();
}

void CDsgnFloater::SetHydroDzFactor(float value) {
    hydroDzFactor = DsgnClamp(value, 0, 1);
    UpdateDamping();
    Modified();
}

void CDsgnFloater::SetMassCGInertia(float massTotal, const SFloat3* centre, const SFloat3* moments) {
    if (AnyNull(centre, moments))
        return;
    // Stored even when not valid, so that Check can report them; the mass object then stays empty.
    massValue = massTotal;
    cg = *centre;
    inertia = *moments;
    mass.Clear();
    if (SimIsValidMassInertia(massValue, &inertia))
        mass.AddInertiaBox(inertia, cg, massValue);
    UpdateDamping();
    Modified();
}

void CDsgnFloater::SetMatName(const StrW* value) {
    if (!value)
        return;
    // A caller may pass back the pointer from GetMatName; the copy is skipped then, but the
    // document still counts as modified.
    if (value != &matName)
        matName = *value;
    Modified();
}

void CDsgnFloater::SetPosFloater(const SFloat3* value) {
    if (!value || DsgnEqual3(*value, posFloater))
        return;
    posFloater = *value;
    Modified();
}

// Heave pairs its stiffness with the mass, roll and pitch theirs with the moments about x and y.
// With the default ratio 0.4, hydroKz 10000 and mass 100, hydroDz is 2 * 0.4 * sqrt(1000000) =
// 800.
void CDsgnFloater::UpdateDamping() {
    hydroDz = DsgnCriticalDamping(hydroDzFactor, hydroKz, massValue);
    hydroDR = {DsgnCriticalDamping(hydroDRFactor.x, hydroKR.x, inertia.x),
               DsgnCriticalDamping(hydroDRFactor.y, hydroKR.y, inertia.y)};
}

void CDsgnFloater::LoadFile(const StrW* fileName, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!fileName) {
        *error = kErrorInvalidParameter;
        return;
    }
    DsgnFloaterLoad(*fileName, false, this, error);
}

void CDsgnFloater::SaveFile(const StrW* fileName, bool asText, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!fileName) {
        *error = kErrorInvalidParameter;
        return;
    }
    DsgnFloaterSave1_0_0_0(*fileName, this, asText, error);
}

void CDsgnFloater::ExportSim(const StrW* simPath, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!simPath) {
        *error = kErrorInvalidParameter;
        return;
    }
    *error = 0;
    // The pair is put in place together: a failure keeps the old pair, never half of each.
    files::CFileSet set;
    // The chain stops at the first failed write, so Commit runs only when both files were written.
    // Whatever extension simPath has is replaced.
    if (set.Write(DsgnPathChangeExt(*simPath, u".mvflt"),
                  [&](const StrW& temporary, int32_t* e) { SimFloaterSave(temporary, &simSource, e); }, error) &&
        set.Write(DsgnPathChangeExt(*simPath, u".mvfltphys"),
                  [&](const StrW& temporary, int32_t* e) { PhysFloaterSave(temporary, &physSource, e); }, error))
        set.Commit(error);
}

void CDsgnFloater::CreateSim(const StrW* simPath, CSimScene* scene, const SDouble2* geoPosition, float heading,
                             int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    // Checked before DeleteSim, so a refused call keeps the simulation already built.
    if (!simPath || !DsgnSimPlacementValid(scene, geoPosition, heading)) {
        *error = kErrorInvalidParameter;
        return;
    }
    DeleteSim();
    // Must follow DeleteSim, which ends by unwatching the scene.
    WatchScene(scene);
    simFloater = new CSimFloater(simFrame->GetManager(), kGUIDNull);
    SimFloaterLoad(DsgnPathChangeExt(*simPath, u".mvflt"), false, simFloater, kFloaterAnchorAsFile, error);
    // The physics is built on the simulation floater, so it is loaded only once that one has
    // loaded.
    if (*error == 0) {
        physFloater = new CPhysFloaterImpl(simFloater);
        PhysFloaterLoad(DsgnPathChangeExt(*simPath, u".mvfltphys"), false, physFloater, error);
    }
    if (*error != 0) {
        // Removes whichever half was built; the error code stays for the caller.
        DeleteSim();
        return;
    }
    physFloater->PlaceInScene(scene, *geoPosition, heading, 2.0f);
}

// May be called with nothing built: both pointers are null then and the deletes do nothing.
void CDsgnFloater::DeleteSim() {
    if (physFloater && physFloater->scene) {
        // Kept in a local because the physics' own scene pointer is cleared before the two
        // removals.
        CSimSceneImpl* scene = physFloater->scene;
        if (scene->IsRunning())
            physFloater->fresh = false;
        physFloater->scene = nullptr;
        scene->RemoveFloater(physFloater);
        scene->RemoveFrame(static_cast<CSimFrame*>(simFloater));
    }
    // The physics was constructed on simFloater, so it is deleted before it.
    delete physFloater;
    physFloater = nullptr;
    delete simFloater;
    simFloater = nullptr;
    UnwatchScene();
}
