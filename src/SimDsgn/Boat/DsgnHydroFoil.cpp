// The foil design parts.
#include "SimDsgn/Boat/DsgnHydroFoil.h"

#include "SimObj/Parts/SimHull.h"
#include "SimObj/Steering/SimSteering.h"

#include <cmath>

// Keeps the design values of the foils and passes on those that their simulated twins also need.
// The shared core holds the coefficients, the hydro mesh and a clipping plane that may refer to
// another frame; the keel, board and rudder foil types add their own travel and angle limits.
// Their constructors copy starting values from the twin, and their design setters check, store,
// forward and then call Modified(). Setters for the current pose go straight to the twin and leave
// the design unmarked. Destroying a foil releases its hold on the clipping frame, so the root
// keeps no pointer to a dead holder.
CDsgnHydroFoilCore::~CDsgnHydroFoilCore() { HoldFrame(nullptr); }

void CDsgnHydroFoilCore::SetARCorrection(float value) {
    if (!DsgnFinite(value))
        return;
    arCorrection = value;
    Modified();
}

void CDsgnHydroFoilCore::SetCd0(float value) {
    if (!DsgnFinite(value))
        return;
    cd0 = value;
    Modified();
}

void CDsgnHydroFoilCore::SetCl90(float value) {
    if (!DsgnFinite(value))
        return;
    cl90 = value;
    Modified();
}

// Moves the registration with the root from the old frame to the new one, keeping at most one at a
// time. Setting the same frame again does nothing, so it is not registered twice; null only
// releases.
void CDsgnHydroFoilCore::HoldFrame(CDsgnFrame* frame) {
    if (clipFrame == frame)
        return;
    if (clipFrame && root)
        root->UnregisterFrameHolder(clipFrame, this);
    clipFrame = frame;
    if (clipFrame && root)
        root->RegisterFrameHolder(clipFrame, this);
}

void CDsgnHydroFoilCore::SetClippingPlane(const SHydroFoilClippingPlane* value) {
    if (!value)
        return;
    // Only a frame of this document can be saved as a reference and heard of when it is deleted.
    CDsgnFrame* frame = CDsgnFrame::FrameOf(value->frame);
    // A frame under another root, or a foil without a root, loses the reference but keeps the
    // point and normal it was given.
    if (frame && (!root || frame->Root() != root))
        frame = nullptr;
    // The plane keeps the normal as given, for reading back; planeUnit holds the scaled one. The
    // frame comes from the checked pointer, not from the caller's value.
    plane = {CDsgnFrame::FaceOf(frame), value->point, value->normal};
    // In double precision, so that the unit normal is the exact one rounded once.
    const double x = value->normal.x, y = value->normal.y, z = value->normal.z;
    const double lengthSquared = x * x + y * y + z * z;
    // The negated test also catches a NaN normal, which a plain "less than" would let through. The
    // limit is on the square, so it refuses lengths below 0.00001: a normal of (0, 0, 0.000001)
    // gives 1e-12 and leaves a zero planeUnit with no frame.
    if (!(lengthSquared >= 1e-10)) {
        frame = nullptr;
        plane.frame = nullptr;
        planeUnit = {nullptr, {0, 0, 0}, {0, 0, 0}};
    } else {
        // A normal of (0, 3, 4) has a squared length of 25 and a length of 5, which gives (0, 0.6,
        // 0.8).
        const double length = std::sqrt(lengthSquared);
        planeUnit = {plane.frame, plane.point, {float(x / length), float(y / length), float(z / length)}};
    }
    // Done after the normal has been judged, so a degenerate plane also releases the frame held
    // before.
    HoldFrame(frame);
    Modified();
}

// Forgets the frame in all three places that refer to it, without calling back into the root as
// HoldFrame would. The point and normals stay, and a frame other than the held one is ignored.
void CDsgnHydroFoilCore::DropFrame(CDsgnFrame* frame) {
    if (frame != clipFrame)
        return;
    clipFrame = nullptr;
    plane.frame = nullptr;
    planeUnit.frame = nullptr;
}

// Unlike the hull's check, this one does not report a foil that has no mesh vertices.
void CDsgnHydroFoilCore::Check(CStrWList<void>* messages, void*) {
    if (hydro.InsideOut())
        messages->Add(name + u" has a hydro mesh turned inside out.", nullptr);
}

bool CDsgnHydroFoilCore::SetHydroMesh(const StrW* sourceName, const SFloat3* vertices, int32_t vertexCount,
                                      const uint32_t* indices, int32_t indexCount) {
    if (!hydro.Set(sourceName, vertices, vertexCount, indices, indexCount))
        return false;
    Modified();
    return true;
}

bool CDsgnHydroFoilCore::TakeHydroMesh(const StrW& sourceName, CHeapBuffer<SFloat3>& vertices,
                                       CHeapBuffer<uint32_t>& indices) {
    if (!hydro.Take(sourceName, vertices, indices))
        return false;
    Modified();
    return true;
}

// The rest angle and limits come from the twin, so the design starts out equal to what is
// simulated.
CDsgnCantingKeel::CDsgnCantingKeel(CDsgnFrame* parent, CSimCantingKeel* sim, const GUID& guid)
    : TDsgnHydroFoilFace(parent, sim, guid), rx0(sim->rx.rest), rxMax(sim->rx.max), rxMin(sim->rx.min) {}

CSimCantingKeel* CDsgnCantingKeel::Sim() const { return static_cast<CSimCantingKeel*>(simFrame); }

// Stays on the design side: nothing is passed to the twin.
void CDsgnCantingKeel::SetCtrlSensDsgn(float value) {
    if (!DsgnFinite(value))
        return;
    ctrlSensDsgn = value;
    Modified();
}

void CDsgnCantingKeel::SetRx0(float value) {
    if (!DsgnFinite(value))
        return;
    rx0 = value;
    Sim()->SetRx0(value);
    Modified();
}

void CDsgnCantingKeel::SetRxMax(float value) {
    if (!DsgnFinite(value))
        return;
    rxMax = value;
    Sim()->SetRxMax(value);
    Modified();
}

void CDsgnCantingKeel::SetRxMin(float value) {
    if (!DsgnFinite(value))
        return;
    rxMin = value;
    Sim()->SetRxMin(value);
    Modified();
}

CDsgnDaggerboard::CDsgnDaggerboard(CDsgnFrame* parent, CSimDaggerboard* sim, const GUID& guid)
    : TDsgnHydroFoilFace(parent, sim, guid), rest(sim->posRel0) {}

CSimDaggerboard* CDsgnDaggerboard::Sim() const { return static_cast<CSimDaggerboard*>(simFrame); }

void CDsgnDaggerboard::SetPosDelta(const SFloat3* value) {
    if (!DsgnFinite(value))
        return;
    travel = *value;
    // The twin receives the stored copy, after the check has passed.
    Sim()->SetPosDelta(travel);
    Modified();
}

void CDsgnDaggerboard::SetPosRel0(float value) {
    if (!DsgnFinite(value))
        return;
    rest = value;
    Sim()->SetPosRel0(value);
    Modified();
}

float CDsgnDaggerboard::GetPosRel() { return Sim()->posRel; }
// Moves the simulated board only. The rest position set by SetPosRel0 is the design value, so this
// neither stores anything here nor calls Modified().
void CDsgnDaggerboard::SetPosRel(float value) { Sim()->SetPosRel(value); }

// A leeboard both slides and turns, so it takes a rest position as well as a rest angle with its
// limits.
CDsgnLeeboard::CDsgnLeeboard(CDsgnFrame* parent, CSimLeeboard* sim, const GUID& guid)
    : TDsgnHydroFoilFace(parent, sim, guid), rest(sim->posRel0), ry0(sim->ry.rest), ryMax(sim->ry.max),
      ryMin(sim->ry.min) {}

CSimLeeboard* CDsgnLeeboard::Sim() const { return static_cast<CSimLeeboard*>(simFrame); }

void CDsgnLeeboard::SetPosRel0(float value) {
    if (!DsgnFinite(value))
        return;
    rest = value;
    Sim()->SetPosRel0(value);
    Modified();
}

void CDsgnLeeboard::SetPosRel(float value) { Sim()->SetPosRel(value); }
// Like SetPosRel, this poses the twin and leaves ry0 and the limits as they are.
void CDsgnLeeboard::SetRy(float value) { Sim()->SetRy(value); }

void CDsgnLeeboard::SetRy0(float value) {
    if (!DsgnFinite(value))
        return;
    ry0 = value;
    Sim()->SetRy0(value);
    Modified();
}

void CDsgnLeeboard::SetRyMax(float value) {
    if (!DsgnFinite(value))
        return;
    ryMax = value;
    Sim()->SetRyMax(value);
    Modified();
}

void CDsgnLeeboard::SetRyMin(float value) {
    if (!DsgnFinite(value))
        return;
    ryMin = value;
    Sim()->SetRyMin(value);
    Modified();
}

CDsgnSwingKeel::CDsgnSwingKeel(CDsgnFrame* parent, CSimSwingKeel* sim, const GUID& guid)
    : TDsgnHydroFoilFace(parent, sim, guid), ry0(sim->ry.rest), ryMax(sim->ry.max), ryMin(sim->ry.min) {}

CSimSwingKeel* CDsgnSwingKeel::Sim() const { return static_cast<CSimSwingKeel*>(simFrame); }
// Reads the twin's current angle, which can differ from the design rest angle in ry0.
float CDsgnSwingKeel::GetRy() { return Sim()->ry.current; }
void CDsgnSwingKeel::SetRy(float value) { Sim()->SetRy(value); }

void CDsgnSwingKeel::SetRy0(float value) {
    if (!DsgnFinite(value))
        return;
    ry0 = value;
    Sim()->SetRy0(value);
    Modified();
}

void CDsgnSwingKeel::SetRyMax(float value) {
    if (!DsgnFinite(value))
        return;
    ryMax = value;
    Sim()->SetRyMax(value);
    Modified();
}

void CDsgnSwingKeel::SetRyMin(float value) {
    if (!DsgnFinite(value))
        return;
    ryMin = value;
    Sim()->SetRyMin(value);
    Modified();
}

// Only the limits are copied: this foil keeps no rest angle on the design side, and its file
// record holds just RyMax and RyMin.
CDsgnRudderFoil::CDsgnRudderFoil(CDsgnFrame* parent, CSimRudderFoil* sim, const GUID& guid)
    : TDsgnHydroFoilFace(parent, sim, guid), ryMax(sim->ry.max), ryMin(sim->ry.min) {}

CSimRudderFoil* CDsgnRudderFoil::Sim() const { return static_cast<CSimRudderFoil*>(simFrame); }
float CDsgnRudderFoil::GetRy() { return Sim()->ry.current; }
void CDsgnRudderFoil::SetRy(float value) { Sim()->SetRy(value); }

// Also the way in for loading, where DsgnReadRudderFoil sets the maximum before the minimum.
void CDsgnRudderFoil::SetRyMax(float value) {
    if (!DsgnFinite(value))
        return;
    ryMax = value;
    Sim()->SetRyMax(value);
    Modified();
}

void CDsgnRudderFoil::SetRyMin(float value) {
    if (!DsgnFinite(value))
        return;
    ryMin = value;
    Sim()->SetRyMin(value);
    Modified();
}
