// The gennaker and the spinnaker.
#include "SimDsgn/Boat/DsgnDownwindSail.h"

#include "SimObj/Sails/SimDownwindSail.h"
#include "SimObj/Sails/SimSailVisual.h"

// Keeps the design values of the two downwind sails and passes on those that the simulated sail
// needs. A setter for a number or a point first drops a value that is not finite, without any
// report, then stores it, hands it to the simulated sail where that has a use for it, and marks
// the document modified. Sounds and the aerodynamic values stay on the design side. Each sail also
// makes and deletes the visual that carries its cloth mesh, which Check examines.
CDsgnDownwindSail::CDsgnDownwindSail(CDsgnFrame* parent, CSimPointedSail* sim, const GUID& guid)
    : CDsgnFrame(parent, sim, guid) {}

// The cast is unchecked and holds because the constructor accepts nothing but a CSimPointedSail.
CSimPointedSail* CDsgnDownwindSail::SimSail() const { return static_cast<CSimPointedSail*>(simFrame); }

// Adds at most one message. The empty file name is tested first, so Rebuild runs only when there
// is a mesh to load. The kind of sail is found by asking the face for the spinnaker interface;
// whatever lacks it is called a gennaker.
void CDsgnDownwindSail::Check(CStrWList<void>* messages, void*) {
    StrW problem;
    if (Cloth()->GetFileName()->length == 0)
        messages->Add(CheckName(dynamic_cast<IDsgnSpinnaker*>(Face()) ? u"Spinnaker" : u"Gennaker") +
                          u" has no cloth mesh.",
                      nullptr);
    else if (Cloth()->Rebuild(&problem) != 0) // the file may have changed since it was set
        messages->Add(CheckName(dynamic_cast<IDsgnSpinnaker*>(Face()) ? u"Spinnaker" : u"Gennaker") +
                          u" has a cloth mesh that does not load: \"" + *Cloth()->GetFileName() + u"\" (" +
                          problem + u").",
                      nullptr);
}

// The simulated sail sums its bands' areas whenever it shapes them.
float CDsgnDownwindSail::GetArea() { return SimSail()->area; }

void CDsgnDownwindSail::SetARCorrection(float value) {
    if (!DsgnFinite(value))
        return;
    arCorrection = value;
    Modified();
}

// The simulated sail gets the stored copy, so both sides hold the same point before the document
// is marked.
void CDsgnDownwindSail::SetBoatReefPos(const SFloat3* value) {
    if (!DsgnFinite(value))
        return;
    boatReefPos = *value;
    SimSail()->SetBoatReefPos(boatReefPos);
    Modified();
}

void CDsgnDownwindSail::SetCd0(float value) {
    if (!DsgnFinite(value))
        return;
    cd0 = value;
    Modified();
}

void CDsgnDownwindSail::SetCl90(float value) {
    if (!DsgnFinite(value))
        return;
    cl90 = value;
    Modified();
}

void CDsgnDownwindSail::SetInertiaAddZ(float value) {
    if (!DsgnFinite(value))
        return;
    inertiaAddZ = value;
    Modified();
}

void CDsgnDownwindSail::SetMass(float value) {
    if (!DsgnFinite(value))
        return;
    massValue = value;
    Modified();
}

void CDsgnDownwindSail::SetMastPos(const SFloat3* value) {
    if (!DsgnFinite(value))
        return;
    mastPos = *value;
    SimSail()->SetMastPos(mastPos);
    Modified();
}

void CDsgnDownwindSail::SetSndFlapping(const StrW* value) {
    if (!value)
        return;
    // GetSndFlapping returns the address of this very string, so a caller may hand it back. The
    // copy is then skipped, but the document is still marked.
    if (value != &sndFlapping)
        sndFlapping = *value;
    Modified();
}

void CDsgnDownwindSail::SetSndNotHoisted(const StrW* value) {
    if (!value)
        return;
    if (value != &sndNotHoisted)
        sndNotHoisted = *value;
    Modified();
}

// Leaves the marking to the caller, since the two sails differ in it.
void CDsgnDownwindSail::PassHoist(float value) {
    if (!DsgnFinite(value))
        return;
    hoist = value;
    SimSail()->SetHoist(value);
}

// --- gennaker ---

CDsgnGennaker::CDsgnGennaker(CDsgnFrame* parent, CSimGennaker* sim, const GUID& guid)
    : TDsgnDownwindFace(parent, sim, guid), visual(new CDsgnGennakerVisual(this, sim->visual, false)) {}

CDsgnGennaker::~CDsgnGennaker() { delete visual; }

// A narrower cast than SimSail(), valid because this constructor takes a CSimGennaker.
CSimGennaker* CDsgnGennaker::Sim() const { return static_cast<CSimGennaker*>(simFrame); }

void CDsgnGennaker::SetBoatOrigin0(const SFloat3* value) {
    if (!DsgnFinite(value))
        return;
    boatOrigin0 = *value;
    Sim()->SetBoatOrigin0(boatOrigin0);
    Modified();
}

// --- spinnaker ---

CDsgnSpinnaker::CDsgnSpinnaker(CDsgnFrame* parent, CSimSpinnaker* sim, const GUID& guid)
    : TDsgnDownwindFace(parent, sim, guid), visual(new CDsgnSpinnakerVisual(this, sim->visual, false)) {}

CDsgnSpinnaker::~CDsgnSpinnaker() { delete visual; }

CSimSpinnaker* CDsgnSpinnaker::Sim() const { return static_cast<CSimSpinnaker*>(simFrame); }

// PassHoist makes the same test, but it returns nothing. Without the test here, a refused value
// would still mark the document modified.
void CDsgnSpinnaker::SetHoist(float value) {
    if (!DsgnFinite(value))
        return;
    PassHoist(value);
    Modified();
}

// Every bool is acceptable, so there is no test. The flag goes straight into a field of the
// simulated sail, not through a setter of it.
void CDsgnSpinnaker::SetSpinnakerSheetAttach(bool value) {
    sheetAttach = value;
    Sim()->sheetAttached = value;
    Modified();
}

// Index 0 is the port side in both arrays and index 1 the starboard side; the two objects must
// agree on this.
void CDsgnSpinnaker::SetSpinnakerSheetAttachPosP(const SFloat3* value) {
    if (!DsgnFinite(value))
        return;
    sheetAttachPos[0] = *value;
    Sim()->sheetAttach[0] = *value;
    Modified();
}

void CDsgnSpinnaker::SetSpinnakerSheetAttachPosS(const SFloat3* value) {
    if (!DsgnFinite(value))
        return;
    sheetAttachPos[1] = *value;
    Sim()->sheetAttach[1] = *value;
    Modified();
}
