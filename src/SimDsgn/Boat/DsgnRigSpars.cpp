// The spars' design parts.
#include "SimDsgn/Boat/DsgnRigSpars.h"

#include "SimDsgn/Frame/DsgnGuid.h"

#include "SimObj/Rig/SimSpars.h"
#include "SimObj/Sails/SimDownwindSail.h"

namespace {

// The sail a spar carries: its simulated twin first, then the design part with one GUID.
template <typename Design, typename Sim, typename SimOwner>
Design* DsgnCreateSparSail(CDsgnFrame* spar, SimOwner* simOwner, Sim* (SimOwner::*factory)(const GUID&),
                           Design*& field, const GUID* guid) {
    // A spar carries at most one sail. A second request returns null before any GUID is made, so
    // the callers leave the document unmarked.
    if (field)
        return nullptr;
    // Taken once, so that the simulated sail and its design part are made with the same GUID.
    const GUID shared = DsgnGuidOrNewFor(guid);
    Sim* simSail = (simOwner->*factory)(shared);
    if (!simSail)
        return nullptr;
    // The design part is built around its twin, so the twin has to exist first. When the factory
    // gives null, field stays null and a later call can try again.
    field = new Design(spar, simSail, shared);
    return field;
}

// The simulated sail leaves its spar's children and goes, then the design part.
template <typename Design, typename Sim>
bool DsgnDeleteSparSail(CSimFrame* simOwner, Sim*& simField, Design*& field) {
    // False tells the caller that nothing was there to delete, and the document then stays
    // unmarked.
    if (!field)
        return false;
    // simField refers to the simulated owner's own pointer, so setting it to null below clears it
    // there too. It may be null already, and then just the design part goes.
    if (simField) {
        // Taken out of the owner while the sail still exists, so that the child list is not left
        // with a pointer to a deleted frame.
        simOwner->RemoveChild(simField);
        delete simField;
        simField = nullptr;
    }
    delete field;
    // With the field null again, DsgnCreateSparSail can put a new sail on the spar.
    field = nullptr;
    return true;
}

// The values fill SDsgnSparParams by position. All seven are floats, so a change of order here or
// in the struct would swap them without a compile error.
SDsgnSparParams DsgnSparParams(float len, float radiusStartY, float radiusStartZ, float radiusEndY, float radiusEndZ,
                               float mass, float cd) {
    return {len, radiusStartY, radiusStartZ, radiusEndY, radiusEndZ, mass, cd};
}

} // namespace

// --- boom ---

CDsgnBoom::CDsgnBoom(CDsgnFrame* parent, CSimBoom* sim, const GUID& guid)
    : TDsgnSparFace(parent, sim, guid), ry0(sim->ry0), ryMax(sim->ry.max), ryMin(sim->ry.min) {
    // The boom starts at a fixed length, while the two poles read theirs from the simulated part.
    // The radii, mass and cd keep the defaults of TDsgnSparFace.
    spar.len = 3.0f;
}

CSimBoom* CDsgnBoom::Sim() const { return static_cast<CSimBoom*>(simFrame); }

void CDsgnBoom::SetParams(float len, float radiusStartY, float radiusStartZ, float radiusEndY, float radiusEndZ,
                          float mass, float cd) {
    // One value that fails the test rejects the whole set, so spar never holds a mix of old and
    // new values.
    if (!DsgnFinite(len, radiusStartY, radiusStartZ, radiusEndY, radiusEndZ, mass, cd))
        return;
    spar = DsgnSparParams(len, radiusStartY, radiusStartZ, radiusEndY, radiusEndZ, mass, cd);
    Modified();
}

void CDsgnBoom::SetRy(float value) {
    if (!DsgnFinite(value))
        return;
    if (value == ry)
        return;
    ry = value;
    Sim()->SetRy(value);
}

void CDsgnBoom::SetRy0(float value) {
    if (!DsgnFinite(value))
        return;
    // Setting the value it already has touches neither the twin nor the document, so applying the
    // same settings again does not mark it modified.
    if (value == ry0)
        return;
    ry0 = value;
    Sim()->SetRy0(value);
    Modified();
}

// The simulated boom clamps its angle into the new limit at once.
void CDsgnBoom::SetRyMax(float value) {
    if (!DsgnFinite(value))
        return;
    if (value == ryMax)
        return;
    ryMax = value;
    // Only the twin's angle follows the limit, ry is left alone. With ry at 1.0, SetRyMax(0.5)
    // turns the simulated boom back to 0.5 while GetRy still gives 1.0.
    Sim()->SetRyMax(value);
    Modified();
}

void CDsgnBoom::SetRyMin(float value) {
    if (!DsgnFinite(value))
        return;
    if (value == ryMin)
        return;
    ryMin = value;
    Sim()->SetRyMin(value);
    Modified();
}

// --- boom bracket ---

CDsgnBoomBracket::CDsgnBoomBracket(CDsgnFrame* parent, CSimBoomBracket* sim, const GUID& guid, const GUID& boomGuid)
    : TDsgnFrameFace(parent, sim, guid), rzMax(sim->rz.max), rzMin(sim->rz.min) {
    // The boom's constructor reads ry0 and both limits from its twin at once, so the simulated
    // bracket must already have its boom here.
    boom = new CDsgnBoom(this, sim->boom, boomGuid);
}

CSimBoomBracket* CDsgnBoomBracket::Sim() const { return static_cast<CSimBoomBracket*>(simFrame); }

CDsgnMainsail* CDsgnBoomBracket::CreateMainsail(const GUID* guid) {
    CDsgnMainsail* made = DsgnCreateSparSail(this, Sim(), &CSimBoomBracket::CreateMainsail, mainsail, guid);
    if (made)
        Modified();
    return made;
}

void CDsgnBoomBracket::DeleteMainsail() {
    // Passes the twin's mainsail pointer by reference, so that the helper clears it together with
    // the design's own.
    if (DsgnDeleteSparSail(Sim(), Sim()->mainsail, mainsail))
        Modified();
}

// The design keeps no copy of this angle. It is read from the twin on each call, unlike
// CDsgnBoom::GetRy, which returns the value last set.
float CDsgnBoomBracket::GetRz() { return Sim()->rz.current; }

void CDsgnBoomBracket::SetInertiaAddZ(float value) {
    if (!DsgnFinite(value))
        return;
    // Stored in the design and not passed to the twin. There is no comparison with the old value,
    // so setting the same one still marks the document.
    inertiaAddZ = value;
    Modified();
}

// Goes straight to the twin: nothing is stored here and the document is not marked.
void CDsgnBoomBracket::SetRz(float value) { Sim()->SetRz(value, true); }

void CDsgnBoomBracket::SetRzMax(float value) {
    if (!DsgnFinite(value))
        return;
    if (value == rzMax)
        return;
    rzMax = value;
    Sim()->SetRzMax(value);
    Modified();
}

void CDsgnBoomBracket::SetRzMin(float value) {
    if (!DsgnFinite(value))
        return;
    if (value == rzMin)
        return;
    rzMin = value;
    Sim()->SetRzMin(value);
    Modified();
}

// --- gaff ---

CDsgnGaff::CDsgnGaff(CDsgnFrame* parent, CSimGaff* sim, const GUID& guid)
    : TDsgnFrameFace(parent, sim, guid), ry0(sim->ry0) {}

void CDsgnGaff::SetRy0(float value) {
    if (!DsgnFinite(value))
        return;
    ry0 = value;
    static_cast<CSimGaff*>(simFrame)->SetRy0(value); // marks its frame dirty when the angle changes
    Modified();
}

// --- sprit ---

CDsgnSprit::CDsgnSprit(CDsgnFrame* parent, CSimSprit* sim, const GUID& guid)
    : TDsgnFrameFace(parent, sim, guid), mastDistance(sim->mastDistance) {}

CSimSprit* CDsgnSprit::Sim() const { return static_cast<CSimSprit*>(simFrame); }

void CDsgnSprit::SetGaffDistance(float value) {
    if (!DsgnFinite(value))
        return;
    if (value == gaffDistance)
        return;
    gaffDistance = value;
    // The twin is compared on its own because gaffDistance starts at 0 and not at the twin's
    // value. With the twin at 2 and the design at 0, SetGaffDistance(2) stores 2, skips the call
    // and still marks the document.
    if (Sim()->gaffDistance != value)
        Sim()->SetGaffDistance(value);
    Modified();
}

void CDsgnSprit::SetGaffPos(const SFloat3* value) {
    if (!DsgnFinite(value))
        return;
    if (DsgnEqual3(*value, gaffPos))
        return;
    gaffPos = *value;
    Sim()->SetGaffPos(gaffPos);
    Modified();
}

void CDsgnSprit::SetMastDistance(float value) {
    if (!DsgnFinite(value))
        return;
    if (value == mastDistance)
        return;
    mastDistance = value;
    if (Sim()->mastDistance != value)
        Sim()->SetMastDistance(value);
    Modified();
}

void CDsgnSprit::SetMastPos(const SFloat3* value) {
    if (!DsgnFinite(value))
        return;
    if (DsgnEqual3(*value, mastPos))
        return;
    mastPos = *value;
    Sim()->SetMastPos(mastPos);
    Modified();
}

// --- spinnaker pole ---

CDsgnSpinnakerPole::CDsgnSpinnakerPole(CDsgnFrame* parent, CSimSpinnakerPole* sim, const GUID& guid,
                                       const GUID& gybeFrameGuid)
    : TDsgnSparFace(parent, sim, guid), gybeFrameGuid(gybeFrameGuid), rzMax(sim->rz.max), rzMin(sim->rz.min) {
    // Only the length comes from the twin; the radii, mass and cd wait for SetParams.
    spar.len = sim->length;
}

CDsgnSpinnaker* CDsgnSpinnakerPole::CreateSpinnaker(const GUID* guid) {
    CDsgnSpinnaker* made = DsgnCreateSparSail(this, Sim(), &CSimSpinnakerPole::CreateSpinnaker, spinnaker, guid);
    if (made)
        Modified();
    return made;
}

void CDsgnSpinnakerPole::DeleteSpinnaker() {
    if (DsgnDeleteSparSail(Sim(), Sim()->spinnaker, spinnaker))
        Modified();
}

CSimSpinnakerPole* CDsgnSpinnakerPole::Sim() const { return static_cast<CSimSpinnakerPole*>(simFrame); }

void CDsgnSpinnakerPole::SetParams(float len, float radiusStartY, float radiusStartZ, float radiusEndY,
                                   float radiusEndZ, float mass, float cd) {
    if (!DsgnFinite(len, radiusStartY, radiusStartZ, radiusEndY, radiusEndZ, mass, cd))
        return;
    spar = DsgnSparParams(len, radiusStartY, radiusStartZ, radiusEndY, radiusEndZ, mass, cd);
    // The twin needs the length alone. The radii, mass and cd stay in the design.
    Sim()->SetLen(len);
    Modified();
}

void CDsgnSpinnakerPole::SetInertiaAddZ(float value) {
    if (!DsgnFinite(value))
        return;
    inertiaAddZ = value;
    Modified();
}

void CDsgnSpinnakerPole::SetRy0(float value) {
    if (!DsgnFinite(value))
        return;
    // Without an equality test, unlike the boom's SetRy0: each accepted value reaches the twin and
    // marks the document. The two limit setters below work the same way.
    ry0 = value;
    Sim()->SetRy0(value);
    Modified();
}

void CDsgnSpinnakerPole::SetRzMax(float value) {
    if (!DsgnFinite(value))
        return;
    rzMax = value;
    Sim()->SetRzMax(value);
    Modified();
}

void CDsgnSpinnakerPole::SetRzMin(float value) {
    if (!DsgnFinite(value))
        return;
    rzMin = value;
    Sim()->SetRzMin(value);
    Modified();
}

// --- gennaker pole ---

CDsgnGennakerPole::CDsgnGennakerPole(CDsgnFrame* parent, CSimGennakerPole* sim, const GUID& guid)
    : TDsgnSparFace(parent, sim, guid) {
    spar.len = sim->length;
    // posDelta and posRel0 are inherited fields, which this constructor's initialiser list cannot
    // name, so they are assigned in the body.
    posDelta = sim->posDelta;
    posRel0 = sim->posRel0;
}

CSimGennakerPole* CDsgnGennakerPole::Sim() const { return static_cast<CSimGennakerPole*>(simFrame); }

void CDsgnGennakerPole::SetParams(float len, float radiusStartY, float radiusStartZ, float radiusEndY,
                                  float radiusEndZ, float mass, float cd) {
    if (!DsgnFinite(len, radiusStartY, radiusStartZ, radiusEndY, radiusEndZ, mass, cd))
        return;
    spar = DsgnSparParams(len, radiusStartY, radiusStartZ, radiusEndY, radiusEndZ, mass, cd);
    if (Sim()->length != len)
        Sim()->SetLen(len);
    // Outside the length test, since a change of radius, mass or cd alone must be saved too.
    Modified();
}

void CDsgnGennakerPole::SetPosDelta(const SFloat3* value) {
    if (!DsgnFinite(value))
        return;
    if (DsgnEqual3(*value, posDelta))
        return;
    posDelta = *value;
    Sim()->SetPosDelta(posDelta);
    Modified();
}

void CDsgnGennakerPole::SetPosRel0(float value) {
    if (!DsgnFinite(value))
        return;
    if (value == posRel0)
        return;
    // Kept unclamped: 1.4 is stored and reported as 1.4, while the simulated pole starts at 1.
    posRel0 = value;
    Sim()->SetPosRel0(value);
    Modified();
}
