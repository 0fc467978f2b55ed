// The wind-turbine design: the turbine with its display frame and simulation, the nacelle with its
// lookup tables, the hub that keeps the simulated blades equal to its design blades, and the blades.
#include "SimDsgn/WindTurbine/DsgnWindTurbine.h"

#include "SimDsgn/Floater/DsgnObjectFile.h"
#include "SimDsgn/Frame/DsgnGuid.h"
#include "SimDsgn/WindTurbine/DsgnWindTurbineFile.h"

#include "phys/WindTurbines/PhysWindTurbine.h"
#include "phys/WindTurbines/PhysWindTurbineFile.h"
#include "SimObj/WindTurbines/SimWindTurbine.h"
#include "SimObj/WindTurbines/SimWindTurbineFile.h"

#include "Sim/Scene/SimScene.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/NullArgs.h"
#include "foundation/io/FileSet.h"

// Keeps two trees in step: the design parts that are edited and saved, and the simulated frames
// that display them. Creating a nacelle or hub makes the simulated part first and the design part
// on top of it, both under one GUID. Blades differ: a change of the blade list, mesh, radius or x
// position makes the hub rebuild its simulated blades and link them again by index. The simulation
// proper is a separate turbine with its physics, loaded from exported files, placed in a scene,
// and taken down before the display frame goes.
void CDsgnBlade::SetSndTip(const StrW* value) {
    if (!value)
        return;
    // GetSndTip hands out the address of this member, so a caller may pass it back after editing
    // it in place. The copy is then skipped, but the change is still reported.
    if (value != &sndTip)
        sndTip = *value;
    Modified();
}

void CDsgnBlade::Link(CSimFrame* simBlade) {
    if (!simBlade) {
        simFrame = nullptr;
        // Both pointers change together, so that neither the blade nor its mass keeps a simulated
        // blade that the hub is about to delete.
        mass.frame = nullptr;
        return;
    }
    // Each rebuild makes new simulated blades, so a named design blade has to hand its name over
    // again at every link.
    if (name.length > 0) {
        simFrame = simBlade;
        mass.frame = simBlade;
        simBlade->SetName(&name);
        Modified();
    } else {
        SetSimFrame(simBlade, false);
    }
}

CDsgnHub::CDsgnHub(CDsgnFrame* nacelle, CSimHub* simHub, const GUID& guid) : TDsgnFrameFace(nacelle, simHub, guid) {}

CDsgnHub::~CDsgnHub() { blades.Clear(); }

CDsgnBlade* CDsgnHub::AddBlade(const KvGUID* guid) {
    auto* blade = new CDsgnBlade(this, guid ? DsgnGuidOrNew(*guid) : DsgnNewGUID());
    blades.Append(blade);
    // The blade is already in the list, so the rebuild counts it and spaces the rotor anew. If the
    // rebuild throws, the blade stays in the list unlinked.
    UpdateBlades();
    Modified();
    return blade;
}

void CDsgnHub::DeleteBlade(int32_t index) {
    if (index < 0 || index >= blades.count)
        return;
    CDsgnBlade* blade = blades.items[index];
    // Taken off the list before it is deleted, because UpdateBlades walks the list and would
    // otherwise touch the freed blade.
    blades.Delete(index);
    delete blade;
    Modified();
    UpdateBlades();
}

CDsgnBlade* CDsgnHub::GetBlade(int32_t index) {
    return index >= 0 && index < blades.count ? blades.items[index] : nullptr;
}

void CDsgnHub::RemoveBlade(IDsgnBlade* blade) {
    for (int32_t i = 0; i < blades.count; ++i)
        if (static_cast<IDsgnBlade*>(blades.items[i]) == blade) {
            // The list has changed after this call, so the loop must end here.
            DeleteBlade(i);
            return;
        }
}

void CDsgnHub::SetBladeMeshFileName(const StrW* value) {
    // An equal name returns early and spares the rebuild of the rotor, which loads the mesh again.
    if (!value || *value == bladeMeshFileName)
        return;
    bladeMeshFileName = *value;
    UpdateBlades();
    Modified();
}

void CDsgnHub::SetBladeRadius(float value) {
    if (value == bladeRadius)
        return;
    bladeRadius = value;
    UpdateBlades();
    Modified();
}

void CDsgnHub::SetBladeX(float value) {
    if (value == bladeX)
        return;
    bladeX = value;
    UpdateBlades();
    Modified();
}

void CDsgnHub::SetDirection(int32_t value) {
    direction = value;
    Modified();
}

void CDsgnHub::UpdateBlades() {
    auto* simHub = static_cast<CSimHub*>(simFrame);
    // Unlinking comes first: DeleteBlades below would leave these links dangling, and each early
    // return or exception after this point must leave the blades unlinked.
    for (int32_t i = 0; i < blades.count; ++i)
        blades.items[i]->Link(nullptr);
    if (!simHub)
        return;
    simHub->DeleteBlades();
    if (blades.count == 0 || bladeMeshFileName.length == 0)
        return;
    CItemArray<GUID> guids;
    // The GUIDs are gathered in list order, so simulated blade i belongs to design blade i when
    // they are linked at the end.
    for (int32_t i = 0; i < blades.count; ++i)
        guids.Add(*blades.items[i]->CDsgnFrame::GetGUID());
    try {
        simHub->CreateBlades(guids.data, guids.count, bladeX, bladeRadius, bladeMeshFileName);
    } catch (...) {
        // Half a rotor would stand for the whole one.
        simHub->DeleteBlades();
        throw;
    }
    for (int32_t i = 0; i < blades.count; ++i)
        blades.items[i]->Link(simHub->blades[i]);
}

CDsgnNacelle::CDsgnNacelle(CDsgnFrame* turbine, CSimNacelle* simNacelle, const GUID& guid)
    : TDsgnFrameFace(turbine, simNacelle, guid) {}

CDsgnHub* CDsgnNacelle::CreateHub(const KvGUID* guid) {
    DestroyHub();
    // One GUID serves both the simulated and the design hub. Without one from the caller a new one
    // is made.
    const GUID shared = guid ? DsgnGuidOrNew(*guid) : DsgnNewGUID();
    CSimHub* simHub = static_cast<CSimNacelle*>(simFrame)->CreateHub(shared);
    hub = new CDsgnHub(this, simHub, shared);
    Modified();
    return hub;
}

void CDsgnNacelle::DestroyHub() {
    if (!hub)
        return;
    auto* simNacelle = static_cast<CSimNacelle*>(simFrame);
    if (CSimHub* simHub = simNacelle->hub) {
        // The simulated hub leaves its parent's children and the parent's pointer is cleared
        // before the delete, so the nacelle keeps no reference to it.
        simNacelle->RemoveChild(simHub);
        simNacelle->hub = nullptr;
        delete simHub;
    }
    delete hub;
    hub = nullptr;
    Modified();
}

void CDsgnNacelle::DeletePair(CItemArray<SFloat2>& table, int32_t index) {
    if (index < 0 || index >= table.count)
        return;
    // Moves the later pairs down one place and keeps their order: deleting index 1 of 4 moves
    // pairs 2 and 3 to 1 and 2, and the count becomes 3.
    for (int32_t i = index + 1; i < table.count; ++i)
        table[i - 1] = table[i];
    table.SetCount(table.count - 1);
}

const CItemArray<SFloat2>& CDsgnNacelle::Table(EPhysTurbineTable table) const {
    // A value other than pitch and power selects the rotor table.
    return table == kTurbineLookupPitch ? lookupPitch : table == kTurbineLookupPower ? lookupPower : lookupVRotor;
}

CDsgnWindTurbine::CDsgnWindTurbine(CSimManager* manager) {
    SetSimFrame(new CSimWindTurbine(manager, kGUIDNull), false);
}

CDsgnWindTurbine::~CDsgnWindTurbine() {
    DeleteSim();
    // The simulated nacelle, hub and blades go with the display frame; the design parts no longer
    // use their links.
    delete DisplayFrame();
    // The base destructors run after this body and must not find the deleted frame.
    simFrame = nullptr;
    mass.frame = nullptr;
}

CSimWindTurbine* CDsgnWindTurbine::DisplayFrame() const { return static_cast<CSimWindTurbine*>(simFrame); }

CDsgnNacelle* CDsgnWindTurbine::CreateNacelle(const KvGUID* guid) {
    DestroyNacelle();
    const GUID shared = guid ? DsgnGuidOrNew(*guid) : DsgnNewGUID();
    CSimNacelle* simNacelle = DisplayFrame()->CreateNacelle(shared);
    nacelle = new CDsgnNacelle(this, simNacelle, shared);
    Modified();
    return nacelle;
}

void CDsgnWindTurbine::DestroyNacelle() {
    if (!nacelle)
        return;
    CSimWindTurbine* display = DisplayFrame();
    // Same order as in DestroyHub: detach, clear the pointer, delete the simulated part, then the
    // design part.
    if (CSimNacelle* simNacelle = display->nacelle) {
        display->RemoveChild(simNacelle);
        display->nacelle = nullptr;
        delete simNacelle;
    }
    delete nacelle;
    nacelle = nullptr;
    Modified();
}

void CDsgnWindTurbine::LoadFile(const StrW* fileName, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!fileName) {
        *error = kErrorInvalidParameter;
        return;
    }
    DsgnWindTurbineLoad(*fileName, false, this, error);
}

void CDsgnWindTurbine::SaveFile(const StrW* fileName, bool asText, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!fileName) {
        *error = kErrorInvalidParameter;
        return;
    }
    DsgnWindTurbineSave1_0_0_0(*fileName, this, asText, error);
}

void CDsgnWindTurbine::ExportSim(const StrW* simPath, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!simPath) {
        *error = kErrorInvalidParameter;
        return;
    }
    *error = 0;
    // The pair is put in place together: a failure keeps the old pair, never half of each.
    files::CFileSet set;
    // The second file is written when the first succeeded, and the commit is reached when both
    // did.
    if (set.Write(DsgnPathChangeExt(*simPath, u".mvwnd"),
                  [&](const StrW& temporary, int32_t* e) { SimWindTurbineSave(temporary, &simSource, e); }, error) &&
        set.Write(DsgnPathChangeExt(*simPath, u".mvwndphys"),
                  [&](const StrW& temporary, int32_t* e) { PhysWindTurbineSave(temporary, &physSource, e); },
                  error))
        set.Commit(error);
}

void CDsgnWindTurbine::CreateSim(const StrW* simPath, CSimScene* scene, const SDouble2* geoPosition, float,
                                 int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    // The turbine turns into the wind by itself: its heading is not used.
    if (!simPath || !DsgnSimPlacementValid(scene, geoPosition, 0)) {
        *error = kErrorInvalidParameter;
        return;
    }
    // Must come before WatchScene, because DeleteSim ends by unwatching the scene.
    DeleteSim();
    WatchScene(scene);
    simTurbine = new CSimWindTurbine(DisplayFrame()->GetManager(), kGUIDNull);
    const SDouble3 geo = {geoPosition->x, geoPosition->y, 0};
    simTurbine->SetGeoPosition(&geo);
    SimWindTurbineLoad(DsgnPathChangeExt(*simPath, u".mvwnd"), simTurbine, error);
    if (*error == 0) {
        // The physics works on the simulated turbine, so that one has to be loaded first.
        physTurbine = new CPhysWindTurbine(simTurbine);
        PhysWindTurbineLoad(DsgnPathChangeExt(*simPath, u".mvwndphys"), false, physTurbine, error);
    }
    if (*error != 0) {
        // Handles both failures: without physics when the first file failed, or with physics not
        // yet placed when the second did. It also ends the watch on the scene.
        DeleteSim();
        return;
    }
    // The display turbine moves once both files have loaded, so a failed call leaves it where it
    // was.
    DisplayFrame()->SetGeoPosition(&geo);
    physTurbine->PlaceInScene(scene);
}

void CDsgnWindTurbine::DeleteSim() {
    if (physTurbine) {
        if (auto* scene = dynamic_cast<CSimSceneImpl*>(physTurbine->scene)) {
            // Both frames leave the scene while they still exist. The physics is then deleted
            // before the turbine it was built on.
            scene->RemoveDrvFrame(physTurbine);
            scene->RemoveFrame(static_cast<CSimFrame*>(simTurbine));
        }
    }
    delete physTurbine;
    physTurbine = nullptr;
    delete simTurbine;
    simTurbine = nullptr;
    UnwatchScene();
}
