// The boat's controls as a host finds them: each control the physics made, by kind and index, the
// sheets' haul modes and the release of a boom held amidships.
#include "phys/Boat/PhysBoat.h"

#include "phys/Boat/PhysBackstay.h"
#include "phys/Boat/PhysBoomBracket.h"
#include "phys/Boat/PhysCrew.h"
#include "phys/Boat/PhysDualBackstay.h"
#include "phys/Boat/PhysHull.h"
#include "phys/Boat/PhysKeels.h"
#include "phys/Boat/PhysPointedSails.h"
#include "phys/Boat/PhysPropulsion.h"
#include "phys/Boat/PhysRailTraveler.h"
#include "phys/Boat/PhysRope.h"
#include "phys/Boat/PhysSail.h"
#include "phys/Boat/PhysSpars.h"
#include "phys/Boat/PhysSpinnakerPole.h"

#include "Sim/Phys/SimControllers.h"
#include "SimObj/Parts/SimHull.h"
#include "SimObj/Steering/SimSteering.h"

#include <limits>

namespace {

// The index-th moving foil of type Foil, hull by hull; null past the last.
template <typename Foil>
Foil* NthKeel(const CPhysBoat* boat, int32_t index) {
    // The index counts foils of the wanted type only, running on from hull to hull. It is lowered
    // only after the cast succeeds, so other foils do not use up a number. With a fixed keel and a
    // daggerboard on the first hull and a daggerboard on the second, index 1 passes the first
    // board, drops to 0 and returns the second. Classes derived from Foil count as well.
    // GetControl and GetFoilPosition turn negative indexes away beforehand.
    for (int32_t h = 0; h < boat->Hulls.count; ++h) {
        const CPhysHull* hull = boat->Hulls.items[h];
        for (int32_t k = 0; k < hull->Keels.count; ++k)
            if (auto* foil = dynamic_cast<Foil*>(hull->Keels.items[k]); foil && index-- == 0)
                return foil;
    }
    return nullptr;
}

CPhysRudderFoil* NthRudderBlade(const CPhysBoat* boat, int32_t index) {
    // Rudders without a blade are skipped and not counted, so the index is not the rudder's own
    // number. If only the first and third rudders have blades, index 1 gives the third one's.
    for (int32_t h = 0; h < boat->Hulls.count; ++h) {
        const CPhysHull* hull = boat->Hulls.items[h];
        for (int32_t r = 0; r < hull->Rudders.count; ++r)
            if (CPhysRudderFoil* blade = hull->Rudders.items[r]->Foil; blade && index-- == 0)
                return blade;
    }
    return nullptr;
}

CController* SpinnakerPoleControl(const CPhysBoat* boat, int32_t index) {
    // The index picks a slot in the pole's controller array, so it is held to 0 and 1 before the
    // array is read.
    if (!boat->SpinnakerPole || index < 0 || index > 1)
        return nullptr;
    return boat->SpinnakerPole->Controllers[index];
}

CController* CrewControl(const CPhysBoat* boat, int32_t group, bool side) {
    // The group number comes straight from the host, and the items are read as a plain array
    // below, so both ends of the range are checked here.
    if (!boat->Crew || group < 0 || group >= boat->Crew->Groups.count)
        return nullptr;
    const CPhysCrewMemberGroup* g = boat->Crew->Groups.items[group];
    return side ? g->SideController : g->FwdAftController;
}

CController* BackstaySideControl(const CPhysBoat* boat, int32_t side) {
    if (!boat->DualBackstay || side < 0 || side > 1)
        return nullptr;
    // A valid side can still have no record, so the result is tested again before its controller
    // is read.
    const SBackstaySideControl* record = boat->DualBackstay->Control(side);
    return record ? record->Controller : nullptr;
}

CController* SailControl(const CPhysBoat* boat, int32_t control) {
    // Three of the kinds below need the mainsail, so it is looked up once. A missing bracket and a
    // sail of another type both end as null, and those kinds then answer null.
    auto* mainsail = boat->BoomBracket ? dynamic_cast<CPhysMainsail*>(boat->BoomBracket->Mainsail) : nullptr;
    switch (control) {
    case kPhysControlMainsailHoist: return mainsail ? mainsail->HoistController : nullptr;
    case kPhysControlMainsailCunningham: return mainsail ? mainsail->CunninghamController : nullptr;
    case kPhysControlMainsailFoot: return mainsail ? mainsail->FootController : nullptr;
    case kPhysControlJibHoist: return boat->Jib ? boat->Jib->HoistController : nullptr;
    case kPhysControlGennakerHoist: return boat->Gennaker ? boat->Gennaker->HoistController : nullptr;
    case kPhysControlSpinnakerHoist: {
        // The spinnaker is reached only through its pole, so a boat without a pole has no
        // spinnaker hoist to offer.
        CPhysSpinnaker* spinnaker = boat->SpinnakerPole ? boat->SpinnakerPole->Spinnaker : nullptr;
        return spinnaker ? spinnaker->HoistController : nullptr;
    }
    case kPhysControlBoom: {
        CPhysBoom* boom = boat->BoomBracket ? boat->BoomBracket->Boom : nullptr;
        return boom ? boom->BoomController : nullptr;
    }
    default: return nullptr;
    }
}

CController* FoilControl(const CPhysBoat* boat, int32_t control, int32_t index) {
    // The index runs separately for each foil type: daggerboard 0 and canting keel 0 are different
    // foils on a boat that has both.
    switch (control) {
    case kPhysControlCantingKeel: {
        CPhysCantingKeel* keel = NthKeel<CPhysCantingKeel>(boat, index);
        return keel ? keel->Controller : nullptr;
    }
    case kPhysControlSwingKeel: {
        CPhysSwingKeel* keel = NthKeel<CPhysSwingKeel>(boat, index);
        return keel ? keel->Controller : nullptr;
    }
    case kPhysControlDaggerboard: {
        CPhysDaggerboard* board = NthKeel<CPhysDaggerboard>(boat, index);
        return board ? board->Controller : nullptr;
    }
    case kPhysControlLeeboard:
    case kPhysControlLeeboardSwing: {
        // Both kinds find the board in the same way, so one index names the same leeboard for its
        // Controller and its SwingController.
        CPhysLeeboard* board = NthKeel<CPhysLeeboard>(boat, index);
        return !board ? nullptr : control == kPhysControlLeeboard ? board->Controller : board->SwingController;
    }
    case kPhysControlRudderBlade: {
        CPhysRudderFoil* blade = NthRudderBlade(boat, index);
        return blade ? blade->Controller : nullptr;
    }
    default: return nullptr;
    }
}

} // namespace

// Null means either that the kind is not a sheet or that the boat lacks that sheet; callers cannot
// tell which. GetControl uses this to pick out the sheets, and the facet uses it for the haul
// modes.
CPhysSheet* CPhysBoat::GetSheet(int32_t control) const {
    switch (control) {
    case kPhysControlMainSheet: return Mainsheet;
    case kPhysControlForeSheetPort: return ForesheetP;
    case kPhysControlForeSheetStarboard: return ForesheetS;
    case kPhysControlSelfTackingJibSheet: return SelfTackingJibSheet;
    case kPhysControlGennakerSheetPort: return GennakerSheetP;
    case kPhysControlGennakerSheetStarboard: return GennakerSheetS;
    case kPhysControlSpinnakerSheetPort: return SpinnakerSheetP;
    case kPhysControlSpinnakerSheetStarboard: return SpinnakerSheetS;
    default: return nullptr;
    }
}

CController* CPhysBoat::GetControl(int32_t control, int32_t index) const {
    // Kinds the boat has once answer index 0 only.
    const bool single = control != kPhysControlSpinnakerPole && control != kPhysControlBackstaySide &&
                        control != kPhysControlCrewFwdAft && control != kPhysControlCrewSide &&
                        control < kPhysControlCantingKeel;
    // Index 1 is refused for the rudder but means the second group for a crew control. A new kind
    // that takes an index must either be added to the exceptions above or be numbered from
    // kPhysControlCantingKeel up.
    if (index < 0 || (single && index != 0))
        return nullptr;
    // A sheet the boat lacks falls through here. No case below names it, and the helper reached at
    // the end answers null by its default.
    if (CPhysSheet* sheet = GetSheet(control))
        return sheet->HaulController;
    switch (control) {
    case kPhysControlSpinnakerPole: return SpinnakerPoleControl(this, index);
    case kPhysControlBackstay: return Backstay ? Backstay->Controller : nullptr;
    case kPhysControlBackstaySide: return BackstaySideControl(this, index);
    case kPhysControlCrewFwdAft: return CrewControl(this, index, false);
    case kPhysControlCrewSide: return CrewControl(this, index, true);
    case kPhysControlRudder: return RudderController;
    case kPhysControlRail: return Rail ? Rail->Controller : nullptr;
    case kPhysControlTraveler: return Traveler ? Traveler->Controller : nullptr;
    case kPhysControlThrottle: return SimpleScrewUnit ? SimpleScrewUnit->ThrottleController : nullptr;
    default: break;
    }
    // The split rests on the numbering of the kinds: the foils' kinds must stay at
    // kPhysControlCantingKeel and above, the sails' below it. Kinds that neither helper knows give
    // null.
    return control >= kPhysControlCantingKeel ? FoilControl(this, control, index) : SailControl(this, control);
}

// Finds the foil by the same index as FoilControl but reads the simulated part instead of the
// controller. NaN marks the missing foil because 0 can be a real position; it never compares
// equal, even to itself, so callers need an isnan test.
float CPhysBoat::GetFoilPosition(int32_t control, int32_t index) const {
    constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
    if (index < 0)
        return kNone;
    switch (control) {
    case kPhysControlCantingKeel: {
        const CPhysCantingKeel* keel = NthKeel<CPhysCantingKeel>(this, index);
        return keel ? keel->SimKeel->rx.current : kNone;
    }
    case kPhysControlSwingKeel: {
        const CPhysSwingKeel* keel = NthKeel<CPhysSwingKeel>(this, index);
        return keel ? keel->SimKeel->ry.current : kNone;
    }
    case kPhysControlDaggerboard: {
        const CPhysDaggerboard* board = NthKeel<CPhysDaggerboard>(this, index);
        return board ? board->SimBoard->posRel : kNone;
    }
    case kPhysControlLeeboard:
    case kPhysControlLeeboardSwing: {
        const CPhysLeeboard* board = NthKeel<CPhysLeeboard>(this, index);
        // The leeboard kind reports the relative position, the swing kind the angle about y, both
        // from the same board.
        return !board ? kNone : control == kPhysControlLeeboard ? board->SimBoard->posRel : board->SimBoard->ry.current;
    }
    case kPhysControlRudderBlade: {
        const CPhysRudderFoil* blade = NthRudderBlade(this, index);
        return blade ? blade->SimBlade->ry.current : kNone;
    }
    default: return kNone;
    }
}

void CPhysBoat::ReleaseBoom() {
    // Without a bracket there is no boom to release and the call does nothing.
    if (BoomBracket)
        BoomBracket->ReleaseToBuiltLimits();
}
