// The hull design part.
#include "SimDsgn/Boat/DsgnHull.h"

#include "SimDsgn/Boat/DsgnBoat.h"

#include "SimDsgn/Frame/DsgnGuid.h"

#include "SimObj/Parts/SimHull.h"

#include "foundation/core/ArgumentChecks.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/NullArgs.h"
#include "foundation/text/NumberText.h"

// Creates the design side of a hull over its simulated twin and starts with the twin's waterline
// box, so both sides agree before any setter runs. Adding a keel, rudder or wheel goes through
// AddPart, which builds the simulated part first and then the design part that refers to it.
// Deletion takes both off their lists before freeing them. The value setters check their input,
// store it and call Modified(), so a refused value changes nothing.
CDsgnHull::CDsgnHull(CDsgnFrame* parent, CSimHull* sim, const GUID& guid)
    : TDsgnFrameFace(parent, sim, guid), waterlineXMax(sim->waterlineXMax), waterlineXMin(sim->waterlineXMin),
      waterlineYMax(sim->waterlineYMax), waterlineYMin(sim->waterlineYMin) {
    flags = 3;
}

// The cast needs no run-time check because the constructor accepts nothing but a CSimHull as the
// twin.
CSimHull* CDsgnHull::Sim() const { return static_cast<CSimHull*>(simFrame); }

// Adds at most one message per hull: the inside-out test is reached only when the mesh has
// vertices.
void CDsgnHull::Check(CStrWList<void>* messages, void*) {
    if (!HandleObjectOf<CStrWList<void>>(messages))
        return;
    if (hydro.VertexCount() == 0)
        messages->Add(CheckName(KindText()) + u" has no hydro hull.", nullptr);
    else if (hydro.InsideOut())
        messages->Add(CheckName(KindText()) + u" has a hydro hull turned inside out.", nullptr);
}

// "Hull 2": counted from 1 in the boat's creation order, as a user counts.
StrW CDsgnHull::KindText() const {
    // A parent that is not a CDsgnBoat, or a boat that does not list this hull, gives plain
    // "Hull". The hull at index 1 becomes "Hull 2".
    if (auto* boat = dynamic_cast<CDsgnBoat*>(Parent()))
        for (int32_t i = 0; i < boat->GetHullCount(); ++i)
            if (boat->GetHull(i) == this)
                return StrW(u"Hull ") + IntToStr(i + 1);
    return StrW(u"Hull");
}

template <typename Design, typename Listed, typename SimPart>
Design* CDsgnHull::AddPart(CPtrList<Listed>& list, SimPart* (CSimHull::*factory)(const GUID&), const KvGUID* guid) {
    // The GUID is settled once and given to both sides, so the design part and its twin carry the
    // same identity.
    const GUID shared = DsgnGuidOrNewFor(guid);
    SimPart* sim = (Sim()->*factory)(shared);
    // No twin means no design part: the list stays as it was and the caller gets null.
    if (!sim)
        return nullptr;
    auto* part = new Design(this, sim, shared);
    list.Append(part);
    Modified();
    return part;
}

// All five keel kinds share one list, so an index counts across kinds: a daggerboard created after
// a fixed keel on an empty hull is keel 1.
CDsgnCantingKeel* CDsgnHull::CreateCantingKeel(const KvGUID* guid) {
    return AddPart<CDsgnCantingKeel>(keels, &CSimHull::CreateCantingKeel, guid);
}
CDsgnDaggerboard* CDsgnHull::CreateDaggerboard(const KvGUID* guid) {
    return AddPart<CDsgnDaggerboard>(keels, &CSimHull::CreateDaggerboard, guid);
}
CDsgnFixedKeel* CDsgnHull::CreateFixedKeel(const KvGUID* guid) {
    return AddPart<CDsgnFixedKeel>(keels, &CSimHull::CreateFixedKeel, guid);
}
CDsgnLeeboard* CDsgnHull::CreateLeeboard(const KvGUID* guid) {
    return AddPart<CDsgnLeeboard>(keels, &CSimHull::CreateLeeboard, guid);
}
CDsgnSwingKeel* CDsgnHull::CreateSwingKeel(const KvGUID* guid) {
    return AddPart<CDsgnSwingKeel>(keels, &CSimHull::CreateSwingKeel, guid);
}

CDsgnRudder* CDsgnHull::CreateRudder(const KvGUID* guid) {
    return AddPart<CDsgnRudder>(rudders, &CSimHull::CreateRudder, guid);
}
CDsgnWheel* CDsgnHull::CreateWheel(const KvGUID* guid) {
    return AddPart<CDsgnWheel>(wheels, &CSimHull::CreateWheel, guid);
}

namespace {

// Off both lists and out of both trees: the simulated twin first, then the design part.
template <typename Design, typename Sim>
void DsgnHullDeletePart(CDsgnHull* hull, CPtrList<Design>& list, CPtrList<Sim>& simList, Design* part) {
    // Remove gives a negative result for a part that is not on this hull's list, so such a part is
    // left alone rather than freed here.
    if (!part || list.Remove(part) < 0)
        return;
    if (CSimFrame* sim = part->GetSimFrame()) {
        // The twin leaves the simulated hull's list and its child frames before it is freed, so
        // neither keeps a pointer to it.
        simList.Remove(static_cast<Sim*>(sim));
        hull->GetSimFrame()->RemoveChild(sim);
        delete sim;
    }
    delete part;
    // The hull reports the change, since the part itself no longer exists.
    hull->Modified();
}

} // namespace

// The cast turns the interface pointer into the type the list stores; null or a foreign
// implementation becomes null, which the helper ignores.
void CDsgnHull::DeleteKeel(IDsgnHydroFoil* keel) {
    DsgnHullDeletePart(this, keels, Sim()->keels, dynamic_cast<CDsgnHydroFoilCore*>(keel));
}
void CDsgnHull::DeleteRudder(IDsgnRudder* rudder) {
    DsgnHullDeletePart(this, rudders, Sim()->rudders, dynamic_cast<CDsgnRudder*>(rudder));
}
void CDsgnHull::DeleteWheel(IDsgnWheel* wheel) {
    DsgnHullDeletePart(this, wheels, Sim()->wheels, dynamic_cast<CDsgnWheel*>(wheel));
}

// An index below 0 or past the end gives null, unlike KeelAt, which indexes directly.
IDsgnHydroFoil* CDsgnHull::GetKeel(int32_t index) {
    return index >= 0 && index < keels.count ? keels[index]->FoilFace() : nullptr;
}
CDsgnRudder* CDsgnHull::GetRudder(int32_t index) {
    return index >= 0 && index < rudders.count ? rudders[index] : nullptr;
}
CDsgnWheel* CDsgnHull::GetWheel(int32_t index) {
    return index >= 0 && index < wheels.count ? wheels[index] : nullptr;
}

void CDsgnHull::SetACStatic(const SFloat3* value) {
    if (!DsgnFinite(value))
        return;
    acStatic = *value;
    Modified();
}

void CDsgnHull::SetCdAero(const SFloat3* value) {
    if (!DsgnFinite(value))
        return;
    cdAero = *value;
    Modified();
}

void CDsgnHull::SetCw(float value) {
    if (!DsgnFinite(value))
        return;
    cw = value;
    Modified();
}

void CDsgnHull::SetHCStatic(const SFloat3* value) {
    if (!DsgnFinite(value))
        return;
    hcStatic = *value;
    Modified();
}

bool CDsgnHull::SetHydroMesh(const StrW* sourceName, const SFloat3* vertices, int32_t vertexCount,
                             const uint32_t* indices, int32_t indexCount) {
    if (!hydro.Set(sourceName, vertices, vertexCount, indices, indexCount))
        return false;
    // Reached only after the mesh has accepted the arrays, so a refused mesh does not mark the
    // design as changed.
    Modified();
    return true;
}

bool CDsgnHull::TakeHydroMesh(const StrW& sourceName, CHeapBuffer<SFloat3>& vertices,
                              CHeapBuffer<uint32_t>& indices) {
    if (!hydro.Take(sourceName, vertices, indices))
        return false;
    Modified();
    return true;
}

void CDsgnHull::SetWaterline(float xMin, float xMax, float yMin, float yMax) {
    // A NaN or infinite bound would reach the exported boat and leave its state NaN.
    if (!AllFinite({xMin, xMax, yMin, yMax}))
        ThrowInvalidArgument(u"CDsgnHull::SetWaterline: a bound is not a finite number", u"" __FILE__,
                             __LINE__);
    // The box keeps at least 0.01 m in each direction; the sums are rounded to float first.
    const float xLeast = xMin + 0.01f, yLeast = yMin + 0.01f;
    // The minimum is kept as given and the maximum gives way: xMin 2 with xMax 1 stores 2 and
    // 2.01, while xMin -5 with xMax 6 is stored unchanged.
    waterlineXMin = xMin;
    waterlineXMax = xMax > xLeast ? xMax : xLeast;
    waterlineYMin = yMin;
    waterlineYMax = yMax > yLeast ? yMax : yLeast;
    Modified();
}

void CDsgnHull::SetWaveFieldClipMesh(const StrW* fileName, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (!fileName) {
        *error = kErrorInvalidParameter;
        return;
    }
    waveFieldClipMesh = *fileName;
    // The simulated hull reports through the caller's error slot; the design side has stored the
    // name by then and keeps it whatever the result.
    Sim()->SetWaveFieldClipMesh(waveFieldClipMesh, error);
    Modified();
}
