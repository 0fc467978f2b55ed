// The mast's design part and its visual.
#include "SimDsgn/Boat/DsgnMast.h"

#include "SimDsgn/Frame/DsgnGuid.h"
#include "SimDsgn/Frame/DsgnVisual.h"

#include "SimObj/Rig/SimMast.h"
#include "SimObj/Rig/SimMastVisual.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/NullArgs.h"

// --- visual ---

CDsgnMastVisual::CDsgnMastVisual(CDsgnFrame* owner, CSimMastVisual* sim) : CDsgnVisual(owner), simMastVisual(sim) {
    // Only the mesh name comes over from the simulated visual. With a null sim the name stays as
    // the base class left it.
    if (sim)
        fileName = sim->fileName;
}

void CDsgnMastVisual::SetFileNames(const StrW* file, const StrW* source, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    const StrW noSource;
    // Both pointers are dereferenced below without another test, so a refusal must leave here,
    // before either name has changed.
    if (!DsgnVisualFileNamesValid(file, source, noSource, error))
        return;
    fileName = *file;
    sourceFileName = *source;
    // The names are already stored at this point, so a failed load reports its code through error
    // but still leaves the new names in place and the document marked modified.
    if (simMastVisual)
        simMastVisual->LoadMesh(fileName, error);
    owner->Modified();
}

void CDsgnMastVisual::SetName(const StrW* value) {
    if (!value)
        return;
    name = *value;
    owner->Modified();
}

// --- mast ---

CDsgnMast::CDsgnMast(CDsgnFrame* parent, CSimMast* sim, const GUID& guid)
    : TDsgnFrameFace(parent, sim, guid), bending(sim->bending), bendParams0(sim->bendParams0),
      visual(new CDsgnMastVisual(this, sim->visual)), ry0(sim->ry.rest), ryMax(sim->ry.max), ryMin(sim->ry.min) {
    flags = 0x125;
}

// The visual is made in the constructor and owned by the mast. The carried parts are not deleted
// in this body.
CDsgnMast::~CDsgnMast() { delete visual; }

// The constructor accepts nothing but a CSimMast, which is why the downcast goes unchecked.
CSimMast* CDsgnMast::Sim() const { return static_cast<CSimMast*>(simFrame); }

// Bending, bend parameters and length are not pushed again here, because their setters write them
// to the simulated mast directly.
void CDsgnMast::UpdateSim() {
    Sim()->SetRy0(ry0);
    Sim()->SetRyMax(ryMax);
    Sim()->SetRyMin(ryMin);
}

// Each child is made on the simulated mast first; a kind the mast already has is refused, which would
// otherwise leave the first as an orphan in both trees.
CDsgnBoomBracket* CDsgnMast::CreateBoomBracket(const KvGUID* guid, const KvGUID* boomGuid) {
    if (boomBracket)
        return nullptr;
    // Both GUIDs are settled once, before either side is built, so the simulated and the design
    // part carry the same identity even when the caller passes null.
    const GUID shared = DsgnGuidOrNewFor(guid), boomShared = DsgnGuidOrNewFor(boomGuid);
    CSimBoomBracket* sim = Sim()->CreateBoomBracket(shared, boomShared);
    if (!sim)
        return nullptr;
    boomBracket = new CDsgnBoomBracket(this, sim, shared, boomShared);
    Modified();
    return boomBracket;
}

CDsgnGaff* CDsgnMast::CreateGaff(const KvGUID* guid) {
    if (gaff)
        return nullptr;
    const GUID shared = DsgnGuidOrNewFor(guid);
    CSimGaff* sim = Sim()->CreateGaff(shared);
    if (!sim)
        return nullptr;
    gaff = new CDsgnGaff(this, sim, shared);
    Modified();
    return gaff;
}

// A null gybe-frame GUID is drawn here, so that both sides carry the same one.
CDsgnSpinnakerPole* CDsgnMast::CreateSpinnakerPole(const KvGUID* guid, const KvGUID* gybeFrameGuid) {
    if (spinnakerPole)
        return nullptr;
    const GUID shared = DsgnGuidOrNewFor(guid), gybeShared = DsgnGuidOrNewFor(gybeFrameGuid);
    CSimSpinnakerPole* sim = Sim()->CreateSpinnakerPole(shared, gybeShared);
    if (!sim)
        return nullptr;
    spinnakerPole = new CDsgnSpinnakerPole(this, sim, shared, gybeShared);
    Modified();
    return spinnakerPole;
}

CDsgnSprit* CDsgnMast::CreateSprit(const KvGUID* guid) {
    if (sprit)
        return nullptr;
    const GUID shared = DsgnGuidOrNewFor(guid);
    CSimSprit* sim = Sim()->CreateSprit(shared);
    if (!sim)
        return nullptr;
    sprit = new CDsgnSprit(this, sim, shared);
    Modified();
    return sprit;
}

CDsgnVane* CDsgnMast::CreateVane(const KvGUID* guid) {
    if (vane)
        return nullptr;
    const GUID shared = DsgnGuidOrNewFor(guid);
    CSimVane* sim = Sim()->CreateVane(shared);
    if (!sim)
        return nullptr;
    vane = new CDsgnVane(this, sim, shared);
    Modified();
    return vane;
}

// Both pointers come in by reference, so clearing them reaches this mast's member and the
// simulated mast's own. After DeleteGaff, for example, gaff is null again and CreateGaff passes
// its first test.
template <typename Design, typename SimPart>
void CDsgnMast::DeleteChild(Design*& part, SimPart*& simPart) {
    if (!part)
        return;
    if (simPart) {
        // Detached before it is freed, so that the simulated mast does not keep a child that no
        // longer exists.
        Sim()->RemoveChild(simPart);
        delete simPart;
        simPart = nullptr;
    }
    // Where there was a simulated twin, it is already freed when this destructor runs.
    delete part;
    part = nullptr;
    Modified();
}

void CDsgnMast::DeleteBoomBracket() { DeleteChild(boomBracket, Sim()->boomBracket); }
void CDsgnMast::DeleteGaff() { DeleteChild(gaff, Sim()->gaff); }
void CDsgnMast::DeleteSpinnakerPole() { DeleteChild(spinnakerPole, Sim()->spinnakerPole); }
void CDsgnMast::DeleteVane() { DeleteChild(vane, Sim()->vane); }
void CDsgnMast::DeleteSprit() { DeleteChild(sprit, Sim()->sprit); }

void CDsgnMast::SetBending(float value) {
    if (!DsgnFinite(value))
        return;
    bending = value;
    Sim()->SetBending(value);
    Modified();
}

void CDsgnMast::SetBendParams0(const SFloat3* value) {
    if (!DsgnFinite(value))
        return;
    bendParams0 = *value;
    Sim()->SetBendParams0(bendParams0);
    Modified();
}

void CDsgnMast::SetParams(float lenValue, const SFloat2* foot, const SFloat2* top, float mass, float cdValue) {
    // All five values are tested before any is stored: a NaN mass also leaves length, radii and
    // drag as they were.
    if (!DsgnFinite(lenValue, foot, top, mass, cdValue))
        return;
    len = lenValue;
    radiusFoot = *foot;
    radiusTop = *top;
    massValue = mass;
    cd = cdValue;
    // Of these values only the length reaches the simulated mast; radii, mass and cd stay in the
    // design part.
    Sim()->length = len;
    Modified();
}
