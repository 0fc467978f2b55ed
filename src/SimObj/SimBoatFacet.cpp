// ISimBoat answered from the boat's members.
#include "SimObj/SimBoatFacet.h"

#include "SimObj/SimBoat.h"

#include "SimObj/Parts/SimSails.h"
#include "SimObj/Rig/SimMast.h"
#include "SimObj/Rig/SimSpars.h"
#include "SimObj/Sails/SimMainsailTuner.h"

namespace {

// Answers hosts by reading the boat's members at the time of each call, so a part that was
// replaced or deleted shows at once. Parts come back as frames, sails and the spinnaker pole also
// through their own facets, with null for whatever is absent. List lookups give null outside 0 to
// count - 1. The one object kept here is the mainsail tuner, made on demand.
template <typename T>
ISimFrame* ItemAt(const CPtrList<T>& list, int32_t index) {
    return index >= 0 && index < list.count ? list.items[index] : nullptr;
}

} // namespace

ISimGlobalFrame* CSimBoatFacet::GetFrame() { return boat; }
// Rows of the part lists supply the bodies only; the matching declarations in the class are
// written by hand, so a new row needs one there too.
#define SIM_BOAT_GETTER(Name, Class, member) \
    ISimFrame* CSimBoatFacet::Get##Name() { return boat->member; }
SIM_BOAT_PLAIN_PARTS(SIM_BOAT_GETTER)
SIM_BOAT_BOAT_PARTS(SIM_BOAT_GETTER)
#undef SIM_BOAT_GETTER
ISimFrame* CSimBoatFacet::GetSelfTackingJibCar() { return boat->selfTackingJibCar; }
int32_t CSimBoatFacet::GetHullCount() { return boat->hulls.count; }
ISimFrame* CSimBoatFacet::GetHull(int32_t index) { return ItemAt(boat->hulls, index); }
int32_t CSimBoatFacet::GetRopeCount() { return boat->ropes.count; }
ISimFrame* CSimBoatFacet::GetRope(int32_t index) { return ItemAt(boat->ropes, index); }
bool CSimBoatFacet::GetWindShadowEnabled() { return boat->windShadowEnabled; }
// Only stores the flag. Start reads it, so a later change neither creates a shadow nor removes the
// one in use.
void CSimBoatFacet::SetWindShadowEnabled(bool enabled) { boat->windShadowEnabled = enabled; }

// The -1 tells a boat without an anchor from one whose anchor is in its initial state 0.
int32_t CSimBoatFacet::GetAnchorState() { return boat->anchor ? boat->anchor->state : -1; }

void CSimBoatFacet::SetAnchorState(int32_t state) {
    if (boat->anchor)
        boat->anchor->SetState(state);
}

void CSimBoatFacet::GetAnchorBottomPosition(SDouble3* position) {
    // Without an anchor the caller's position is left unwritten.
    if (boat->anchor && position)
        *position = boat->anchor->bottomPosition;
}

void CSimBoatFacet::SetAnchorBottomPosition(const SDouble3* position) {
    if (boat->anchor && position)
        boat->anchor->SetBottomPosition(*position);
}

CSimBoatFacet::~CSimBoatFacet() { delete tuner; }

ISimSail* CSimBoatFacet::GetMainsail() {
    CSimMast* mast = boat->mast;
    // The mainsail hangs on the boom bracket, which hangs on the mast, so any of the three may be
    // missing.
    CSimMainsail* sail = mast && mast->boomBracket ? mast->boomBracket->mainsail : nullptr;
    return sail ? &sail->facet : nullptr;
}

ISimSail* CSimBoatFacet::GetJibSail() { return boat->jib ? &boat->jib->facet : nullptr; }

ISimMainsailTuner* CSimBoatFacet::GetMainsailTuner() {
    if (!boat->mast)
        return nullptr;
    // The physics' tuner goes first because its trim is the one applied while the boat runs. It is
    // not owned here and is never stored in tuner.
    if (boat->physicsTuner)
        return boat->physicsTuner;
    if (!tuner)
        tuner = ObjectCreate<CSimMainsailTuner>(boat->mast);
    else
        tuner->SetMast(boat->mast); // the mast may have been made anew
    return tuner;
}

ISimDownwindSail* CSimBoatFacet::GetGennakerSail() { return boat->gennaker ? &boat->gennaker->downwindFacet : nullptr; }

ISimSpinnakerPole* CSimBoatFacet::GetSpinnakerPole() {
    CSimSpinnakerPole* pole = boat->mast ? boat->mast->spinnakerPole : nullptr;
    return pole ? &pole->facet : nullptr;
}

float CSimBoatFacet::GetBoomAngle() {
    const CSimMast* mast = boat->mast;
    // A missing boom reads as 0, the same as a boom at angle 0.
    return mast && mast->boomBracket ? mast->boomBracket->rz.current : 0.0f;
}

float CSimBoatFacet::GetMastBending() { return boat->mast ? boat->mast->bending : 0.0f; }
