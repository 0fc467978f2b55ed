// The jib and the mainsail, and the sail band nodes.
#include "SimDsgn/Boat/DsgnSail.h"

#include "SimDsgn/Boat/DsgnBoat.h"

#include "SimObj/Parts/SimSails.h"
#include "SimObj/Sails/SimJib.h"
#include "SimObj/Sails/SimSailVisual.h"

#include "foundation/core/NullArgs.h"

// --- band nodes ---

CDsgnSailSegment::CDsgnSailSegment(CDsgnFrame* parent, CSimSailSegment* sim, const GUID& guid)
    : TDsgnFrameFace(parent, sim, guid), state(sim->fill) {}

// Records the state for the design and passes it on as the fill of the simulated band. A value
// that is not finite changes neither.
void CDsgnSailSegment::SetSegmentState(float value) {
    if (!DsgnFinite(value))
        return;
    state = value;
    auto* sim = static_cast<CSimSailSegment*>(simFrame);
    // The simulated band is marked dirty only when its fill really changes, so setting the same
    // value again causes no new work there.
    if (sim->fill != value) {
        sim->fill = value;
        sim->MarkDirty();
    }
}

// --- sail ---

CDsgnSail::CDsgnSail(CDsgnFrame* parent, CSimSail* sim, const GUID& guid)
    : CDsgnFrame(parent, sim, guid), hoist(sim->hoisted), twist(sim->twistAbs), twistAbsMax(sim->twistAbsMax) {
    battens.SetCapacity(1);
    visual = new CDsgnSailVisual(this, sim->visual, true);
    // The bands carry the GUID the sail was made with (a zero one gives each a fresh one).
    for (int32_t i = 0; i < kSailSegments; ++i)
        if (sim->segments[i])
            segments[i] = new CDsgnSailSegment(this, sim->segments[i], guid);
}

// The visual is the sail's own, made in its constructor. The bands are frames with this sail as
// parent and are not deleted here.
CDsgnSail::~CDsgnSail() { delete visual; }

// Adds at most one message: no mesh name set, or a mesh that fails to load, with the reason that
// Rebuild gives. The check is not passive, because Rebuild loads the cloth again.
void CDsgnSail::Check(CStrWList<void>* messages, void*) {
    StrW problem;
    if (visual->GetFileName()->length == 0)
        messages->Add(CheckName(dynamic_cast<IDsgnMainsail*>(Face()) ? u"Mainsail" : u"Jib") + u" has no cloth mesh.",
                      nullptr);
    else if (visual->Rebuild(&problem) != 0) // the file may have changed since it was set
        messages->Add(CheckName(dynamic_cast<IDsgnMainsail*>(Face()) ? u"Mainsail" : u"Jib") +
                          u" has a cloth mesh that does not load: \"" + *visual->GetFileName() + u"\" (" +
                          problem + u").",
                      nullptr);
}

CSimSail* CDsgnSail::SimSail() const { return static_cast<CSimSail*>(simFrame); }

// Copies the whole design list into both simulated lists and then has the bands updated, so it
// must follow each change to the battens. The lists come from the jib or mainsail class, which
// cannot answer yet while the CDsgnSail constructor runs.
void CDsgnSail::PassBattens() {
    CItemArray<SSailBatten>* lists = SimBattenLists();
    lists[0].Assign(battens);
    lists[1].Assign(battens);
    SimSail()->UpdateSegments();
}

void CDsgnSail::AddBatten(const SSailBatten* batten) {
    if (!batten)
        return;
    battens.Add(*batten);
    PassBattens();
    Modified();
}

void CDsgnSail::DeleteAllBattens() {
    battens.Clear();
    PassBattens();
    Modified();
}

void CDsgnSail::DeleteBatten(int32_t index) {
    if (index < 0 || index >= battens.count)
        return;
    // The helper is given the count from before the removal, so the decrement has to stay after
    // it.
    ArrayCloseSlot(battens.data, battens.count, index);
    --battens.count;
    PassBattens();
    Modified();
}

void CDsgnSail::SetBatten(const SSailBatten* batten, int32_t index) {
    if (!batten)
        return;
    if (index < 0 || index >= battens.count)
        return;
    battens[index] = *batten;
    PassBattens();
    Modified();
}

// The pointer leads into the sail's own list. After a deletion the same slot may hold another
// batten, so callers should not keep it.
const SSailBatten* CDsgnSail::GetBatten(int32_t index) {
    return index >= 0 && index < battens.count ? &battens[index] : nullptr;
}

// The constructor makes no node for a band that the simulated sail lacks, so callers must expect
// null for an index in range as well.
CDsgnSailSegment* CDsgnSail::GetSegment(int32_t index) {
    return index >= 0 && index < kSailSegments ? segments[index] : nullptr;
}

// The simulated sail sums its bands' areas whenever it shapes them.
float CDsgnSail::GetArea() { return SimSail()->area; }

// Kept on the design side only, like the two coefficients below: nothing is passed to the
// simulated sail.
void CDsgnSail::SetARCorrection(float value) {
    if (!DsgnFinite(value))
        return;
    arCorrection = value;
    Modified();
}

void CDsgnSail::SetCd0(float value) {
    if (!DsgnFinite(value))
        return;
    cd0 = value;
    Modified();
}

void CDsgnSail::SetCl90(float value) {
    if (!DsgnFinite(value))
        return;
    cl90 = value;
    Modified();
}

// Goes straight to the simulated sail and, unlike the coefficient setters, does not call Modified.
void CDsgnSail::SetHoist(float value) {
    if (!DsgnFinite(value))
        return;
    hoist = value;
    SimSail()->SetHoist(value);
}

void CDsgnSail::SetSndFlapping(const StrW* value) {
    if (!value)
        return;
    // A caller may pass the sail's own string back. The copy onto itself is skipped, but the sail
    // still counts as modified.
    if (value != &sndFlapping)
        sndFlapping = *value;
    Modified();
}

void CDsgnSail::SetSndNotHoisted(const StrW* value) {
    if (!value)
        return;
    if (value != &sndNotHoisted)
        sndNotHoisted = *value;
    Modified();
}

void CDsgnSail::SetTwistAbs(float value) {
    if (!DsgnFinite(value))
        return;
    twist = value;
    SimSail()->SetTwistAbs(value);
}

void CDsgnSail::SetTwistAbsMax(float value) {
    if (!DsgnFinite(value))
        return;
    // Only the limit changes here. The design twist keeps the last value set, even where the
    // simulated sail clamps its own to the new limit.
    twistAbsMax = value;
    // The simulated sail clamps the twist again into its new range.
    SimSail()->SetTwistAbsMax(value);
    Modified();
}

// A running average in which each sample weighs a tenth. Samples below 0.1 count as 0.1: from 1.0,
// a sample of 0 gives 0.9 + 0.01 = 0.91, and further zeros draw it towards 0.1, not 0.
void CDsgnSail::AddSmoothingSample(float value) {
    smoothed = 0.9f * smoothed + 0.1f * (value < 0.1f ? 0.1f : value);
    Modified();
}

// --- jib ---

CDsgnJib::CDsgnJib(CDsgnFrame* parent, CSimJib* sim, const GUID& guid) : TDsgnSailFace(parent, sim, guid) {}

CSimJib* CDsgnJib::Sim() const { return static_cast<CSimJib*>(simFrame); }

CItemArray<SSailBatten>* CDsgnJib::SimBattenLists() { return Sim()->battens; }

void CDsgnJib::SetJibStay(IDsgnRope* stay) {
    // Only the boat's stay: the boat unlinks the jib before it deletes it.
    auto* boat = dynamic_cast<CDsgnBoat*>(root);
    // Any rope other than the boat's jib stay, and null too, ends up as no stay. Passing null is
    // therefore the way to unlink the jib.
    CDsgnRope* rope = boat && stay && CDsgnFrame::FrameOf(stay) == boat->GetJibStay() ? boat->GetJibStay() : nullptr;
    jibStay = rope;
    // The design link and the simulated one are set together so that they name the same rope. The
    // jib is then marked dirty because its stay has changed.
    Sim()->jibStay = rope ? rope->SimRope() : nullptr;
    Sim()->MarkDirty();
    Modified();
}

void CDsgnJib::SetInertiaAddZ(float value) {
    if (!DsgnFinite(value))
        return;
    inertiaAddZ = value;
    Modified();
}

// The mass stays with the design jib, as the added inertia does, while SetPosZ0 below also moves
// the simulated jib.
void CDsgnJib::SetMass(float value) {
    if (!DsgnFinite(value))
        return;
    massValue = value;
    Modified();
}

void CDsgnJib::SetPosZ0(float value) {
    if (!DsgnFinite(value))
        return;
    posZ0 = value;
    Sim()->SetPosZ0(value);
    Sim()->MarkDirty();
    Modified();
}

// --- mainsail ---

CDsgnMainsail::CDsgnMainsail(CDsgnFrame* parent, CSimMainsail* sim, const GUID& guid)
    : TDsgnSailFace(parent, sim, guid), canReef(sim->canReef), curvatureBottom(sim->curvatureBottom),
      curvatureTop(sim->curvatureTop) {}

CSimMainsail* CDsgnMainsail::Sim() const { return static_cast<CSimMainsail*>(simFrame); }

CItemArray<SSailBatten>* CDsgnMainsail::SimBattenLists() { return Sim()->battens; }

void CDsgnMainsail::SetCanReef(bool value) {
    if (value == canReef)
        return;
    canReef = value;
    Sim()->canReef = value;
    Modified();
}

void CDsgnMainsail::SetCurvature(float bottom, float top) {
    if (!DsgnFinite(bottom, top))
        return;
    curvatureBottom = bottom;
    curvatureTop = top;
    Sim()->SetCurvature(bottom, top);
}

void CDsgnMainsail::SetMass(float value) {
    if (!DsgnFinite(value))
        return;
    massValue = value;
    Modified();
}

// Only the counts go to zero. The stored points stay in place and can still be saved.
void CDsgnMainsail::ClearShroudPositions() {
    if (shroudCount == 0)
        return;
    shroudCount = 0;
    Sim()->shroudPosCount = 0;
    Modified();
}

void CDsgnMainsail::SetShroudPositions2(const SFloat3* point1, const SFloat3* point2) {
    if (!DsgnFinite(point1, point2))
        return;
    // The count is compared before the points, because points left over from a cleared or
    // three-point setting may be equal to the new ones although two are not in use.
    if (shroudCount == 2 && DsgnEqual3(*point1, shroud[0]) && DsgnEqual3(*point2, shroud[1]))
        return;
    shroudCount = 2;
    shroud[0] = *point1;
    shroud[1] = *point2;
    Sim()->SetShroudPositions2(shroud[0], shroud[1]);
    Modified();
}

void CDsgnMainsail::SetShroudPositions3(const SFloat3* point1, const SFloat3* point2, const SFloat3* point3) {
    if (!DsgnFinite(point1, point2, point3))
        return;
    if (shroudCount == 3 && DsgnEqual3(*point1, shroud[0]) && DsgnEqual3(*point2, shroud[1]) &&
        DsgnEqual3(*point3, shroud[2]))
        return;
    shroudCount = 3;
    shroud[0] = *point1;
    shroud[1] = *point2;
    shroud[2] = *point3;
    Sim()->SetShroudPositions3(shroud[0], shroud[1], shroud[2]);
    Modified();
}

// Takes a saved count with all three points. A count other than 0, 2 or 3 is refused before
// anything changes. With a count of 2, the first two points go through the setter to the simulated
// sail, and the third is only stored here.
bool CDsgnMainsail::ApplyShroudPositions(int32_t count, const SFloat3 points[3]) {
    if (count != 0 && count != 2 && count != 3)
        return false;
    if (count == 0)
        ClearShroudPositions();
    else if (count == 2)
        SetShroudPositions2(&points[0], &points[1]);
    else
        SetShroudPositions3(&points[0], &points[1], &points[2]);
    // The points a count leaves unused are the designer's too: they are kept and saved.
    for (int32_t i = count; i < 3; ++i)
        shroud[i] = points[i];
    // Called here as well because the setters return early when their own points are unchanged,
    // while an unused point may still have changed.
    Modified();
    return true;
}
