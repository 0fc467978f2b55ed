// The boat design as the simulated-boat file's writer reads it.
#include "SimDsgn/Boat/DsgnBoatSource.h"

#include "SimDsgn/Boat/DsgnBoat.h"

#include "SimObj/BoatFile/BoatFileHeader.h"

#include <vector>

namespace {

// The cylinders of the design tree in the order the boat file lists them: each frame depth first from
// the root, its own cylinders from the last to the first, then its children in order.
void DsgnSourceCollectCylinders(CDsgnFrame* frame, std::vector<CDsgnFrame*>& out) {
    // Counting down puts a frame's last cylinder first. A root holding cylinders a and b, with one
    // child holding c, gives b, a, c. GetCylinder's index is a place in this list, so another
    // walking order would make the same index name another cylinder.
    for (int32_t i = frame->GetCylinderCount() - 1; i >= 0; --i)
        out.push_back(frame->CylinderAt(i));
    // The children come after the frame's own cylinders, and the same list is passed down, so a
    // child's whole subtree is appended before the next child starts.
    for (int32_t i = 0; i < frame->GetChildCount(); ++i)
        DsgnSourceCollectCylinders(frame->ChildAt(i), out);
}

// The boat is itself the root frame of the walk, so cylinders attached directly to it come first.
// The list holds plain pointers into the design tree and owns none of the frames.
std::vector<CDsgnFrame*> DsgnSourceCylinders(CDsgnBoat* boat) {
    std::vector<CDsgnFrame*> cylinders;
    DsgnSourceCollectCylinders(boat, cylinders);
    return cylinders;
}

} // namespace

// The GUID and the version are copied through pointers that are not tested, so the boat has to
// supply both. The header's GUID comes from GetBoatGUID, whereas GetGUID below returns the one
// kept by the boat's frame.
void CDsgnBoatSource::FillHeader(CBoatFileHeader& header) {
    header.guid = *boat->GetBoatGUID();
    header.BoatVersion = *boat->GetBoatVersion();
    header.ProductID = boat->GetProductID();
    header.RaceClass = boat->GetRaceClass();
    header.ShipType = boat->GetShipType();
    // Naming the base class picks CDsgnFrame's own GetName and turns off virtual dispatch, should
    // the method be virtual. GetName, GetGUID, GetMatrix0 and GetSimFrame below do the same.
    header.Names.Add(*boat->CDsgnFrame::GetName(), nullptr);
}

// From here to GetRope the calls pass on what the boat returns without a test or a copy, so a null
// from the boat reaches the caller as null.
const StrW* CDsgnBoatSource::GetHornFileName() { return boat->GetSndHorn(); }
const StrW* CDsgnBoatSource::GetName() { return boat->CDsgnFrame::GetName(); }
const GUID* CDsgnBoatSource::GetGUID() { return boat->CDsgnFrame::GetGUID(); }
const SDouble4x4* CDsgnBoatSource::GetMatrix0() { return boat->CDsgnFrame::GetMatrix(); }
CSimFrame* CDsgnBoatSource::GetSimFrame() { return boat->CDsgnFrame::GetSimFrame(); }
CDsgnFrame* CDsgnBoatSource::GetAnchor() { return boat->GetAnchor(); }
CDsgnFrame* CDsgnBoatSource::GetSimpleScrewUnit() { return boat->GetSimpleScrewUnit(); }
int32_t CDsgnBoatSource::GetHullCount() { return boat->GetHullCount(); }
// The index goes to the boat unchecked, as in GetRope; callers should stay below the matching
// count.
CDsgnFrame* CDsgnBoatSource::GetHull(int32_t index) { return boat->GetHull(index); }
CDsgnFrame* CDsgnBoatSource::GetRudderCrossbar() { return boat->GetRudderCrossbar(); }
CDsgnFrame* CDsgnBoatSource::GetWaterBallast() { return boat->GetWaterBallast(); }
CDsgnFrame* CDsgnBoatSource::GetAirPTSensor() { return boat->GetAirPTSensor(); }
CDsgnFrame* CDsgnBoatSource::GetCompass() { return boat->GetCompass(); }
CDsgnFrame* CDsgnBoatSource::GetEchoSounder() { return boat->GetEchoSounder(); }
CDsgnFrame* CDsgnBoatSource::GetGPS() { return boat->GetGPS(); }
CDsgnFrame* CDsgnBoatSource::GetLog() { return boat->GetLog(); }
CDsgnFrame* CDsgnBoatSource::GetWindsensor() { return boat->GetWindsensor(); }
CDsgnFrame* CDsgnBoatSource::GetSelfTackingJibCar() { return boat->GetSelfTackingJibCar(); }
CDsgnFrame* CDsgnBoatSource::GetMast() { return boat->GetMast(); }
CDsgnFrame* CDsgnBoatSource::GetJib() { return boat->GetJib(); }
CDsgnFrame* CDsgnBoatSource::GetGennaker() { return boat->GetGennaker(); }
CDsgnFrame* CDsgnBoatSource::GetGennakerPole() { return boat->GetGennakerPole(); }
CDsgnFrame* CDsgnBoatSource::GetTraveler() { return boat->GetTraveler(); }
CDsgnFrame* CDsgnBoatSource::GetRail() { return boat->GetRail(); }
CDsgnFrame* CDsgnBoatSource::GetDualBackstay() { return boat->GetDualBackstay(); }
CDsgnFrame* CDsgnBoatSource::GetForesheetP() { return boat->GetForesheetP(); }
CDsgnFrame* CDsgnBoatSource::GetForesheetS() { return boat->GetForesheetS(); }
CDsgnFrame* CDsgnBoatSource::GetSelfTackingJibSheet() { return boat->GetSelfTackingJibSheet(); }
CDsgnFrame* CDsgnBoatSource::GetGennakerSheetP() { return boat->GetGennakerSheetP(); }
CDsgnFrame* CDsgnBoatSource::GetGennakerSheetS() { return boat->GetGennakerSheetS(); }
CDsgnFrame* CDsgnBoatSource::GetMainsheet() { return boat->GetMainsheet(); }
CDsgnFrame* CDsgnBoatSource::GetSpinnakerSheetP() { return boat->GetSpinnakerSheetP(); }
CDsgnFrame* CDsgnBoatSource::GetSpinnakerSheetS() { return boat->GetSpinnakerSheetS(); }
CDsgnFrame* CDsgnBoatSource::GetJibStay() { return boat->GetJibStay(); }
CDsgnFrame* CDsgnBoatSource::GetBackstay() { return boat->GetBackstay(); }
int32_t CDsgnBoatSource::GetRopeCount() { return boat->GetRopeCount(); }
CDsgnFrame* CDsgnBoatSource::GetRope(int32_t index) { return boat->GetRope(index); }

// A boat may have no crew. The count is then 0, so a loop over the groups does not run.
int32_t CDsgnBoatSource::GetCrewGroupCount() { return boat->GetCrew() ? boat->GetCrew()->GetGroupCount() : 0; }

CDsgnFrame* CDsgnBoatSource::GetCrewGroup(int32_t index) {
    // Without a crew the answer is null for any index; with one, the index is passed on unchecked.
    return boat->GetCrew() ? boat->GetCrew()->GetGroup(index) : nullptr;
}

// The count comes from a full walk of the tree. Asking for the count and then for n cylinders
// walks it n + 1 times.
int32_t CDsgnBoatSource::GetCylinderCount() { return int32_t(DsgnSourceCylinders(boat).size()); }

CDsgnFrame* CDsgnBoatSource::GetCylinder(int32_t index) {
    // The list is rebuilt here, so an index matches an earlier GetCylinderCount just as long as no
    // frame or cylinder was added, removed or moved in between.
    const std::vector<CDsgnFrame*> cylinders = DsgnSourceCylinders(boat);
    // With three cylinders, indexes 0 to 2 give a frame, while -1 and 3 give null.
    return index >= 0 && size_t(index) < cylinders.size() ? cylinders[size_t(index)] : nullptr;
}
