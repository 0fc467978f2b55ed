// The boat design as the boat physics file's writer reads it.
#include "SimDsgn/Boat/DsgnBoatPhysSource.h"

#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnCrew.h"
#include "SimDsgn/Boat/DsgnDownwindSail.h"
#include "SimDsgn/Boat/DsgnSail.h"
#include "SimDsgn/Boat/DsgnHydroFoil.h"
#include "SimDsgn/Boat/DsgnRigSpars.h"
#include "SimDsgn/Boat/DsgnSteering.h"

#include "SimObj/Sails/SimMainsailTuner.h"

#include <cstring>

namespace {

// Comparing one unit more than the name's length takes in the terminator, so a name that is only a
// prefix of the key does not match. For key "Cd0" and name "Cd" three units are compared, and '0'
// against the terminator gives false.
bool PhysSourceKeyIs(const char16_t* key, const char16_t* name) {
    return std::char_traits<char16_t>::compare(key, name, std::char_traits<char16_t>::length(name) + 1) == 0;
}

// The seven values every spar gives the physics file.
template <typename Spar>
float PhysSourceSparValue(Spar* spar, const char16_t* key) {
    if (PhysSourceKeyIs(key, u"Cd"))
        return spar->GetCd();
    if (PhysSourceKeyIs(key, u"Length"))
        return spar->GetLen();
    if (PhysSourceKeyIs(key, u"Mass"))
        return spar->GetMass();
    if (PhysSourceKeyIs(key, u"RadiusStartY"))
        return spar->GetRadiusStartY();
    if (PhysSourceKeyIs(key, u"RadiusStartZ"))
        return spar->GetRadiusStartZ();
    if (PhysSourceKeyIs(key, u"RadiusEndY"))
        return spar->GetRadiusEndY();
    if (PhysSourceKeyIs(key, u"RadiusEndZ"))
        return spar->GetRadiusEndZ();
    // A key that is not one of the seven gives 0, which the caller cannot tell from a stored zero.
    return 0;
}

// Rope material of the anchor line and the sheets.
template <typename Rope>
float PhysSourceRopeValue(Rope* rope, const char16_t* key) {
    // A template because the anchor and the sheet core are read through their own classes; it
    // needs only the four getters by name.
    if (PhysSourceKeyIs(key, u"EFactor"))
        return rope->GetEFactor();
    if (PhysSourceKeyIs(key, u"MatE"))
        return rope->GetMatE();
    if (PhysSourceKeyIs(key, u"MatStrainMax"))
        return rope->GetMatStrainMax();
    if (PhysSourceKeyIs(key, u"MatStressMax"))
        return rope->GetMatStressMax();
    return 0;
}

// The profile values every sail gives the physics file.
template <typename Sail>
float PhysSourceSailValue(Sail* sail, const char16_t* key) {
    if (PhysSourceKeyIs(key, u"ARCorrection"))
        return sail->GetARCorrection();
    if (PhysSourceKeyIs(key, u"Cd0"))
        return sail->GetCd0();
    if (PhysSourceKeyIs(key, u"Cl90"))
        return sail->GetCl90();
    return 0;
}

} // namespace

// Walks the boat once and records the kind of each part under its address. Handles given to the
// writer are untyped pointers, so this map is what tells the later calls which class a handle may
// be cast to. The map and the hull and group lists are a snapshot, while GetPart reads the boat
// live; after parts are added or removed, a new source must be built.
CDsgnBoatPhysSource::CDsgnBoatPhysSource(CDsgnBoat* boat) : boat(boat) {
    IBoatDesignSource* parts = boat->Source();
    Note(static_cast<CDsgnFrame*>(boat), EKind::Boat);
    Note(parts->GetAnchor(), EKind::Anchor);
    if (auto* unit = static_cast<CDsgnSimpleScrewUnit*>(parts->GetSimpleScrewUnit())) {
        Note(unit, EKind::Unit);
        Note(static_cast<CDsgnFrame*>(unit->GetHydroFoil()), EKind::Foil);
        Note(unit->GetEngine(), EKind::Engine);
        // The engine needs its own test because GetScrew is called before Note could skip a null.
        if (unit->GetEngine())
            Note(unit->GetEngine()->GetScrew(), EKind::Screw);
    }
    for (int32_t i = 0; i < parts->GetHullCount(); ++i)
        NoteHull(parts->GetHull(i));
    if (auto* mast = static_cast<CDsgnMast*>(parts->GetMast())) {
        Note(mast, EKind::Mast);
        if (CDsgnBoomBracket* bracket = mast->GetBoomBracket()) {
            Note(bracket, EKind::Bracket);
            Note(bracket->GetBoom(), EKind::Boom);
            Note(bracket->GetMainsail(), EKind::Mainsail);
        }
        // The spinnaker is reached only through its pole, so without a pole neither gets an entry.
        if (CDsgnSpinnakerPole* pole = mast->GetSpinnakerPole()) {
            Note(pole, EKind::SpinnakerPole);
            Note(pole->GetSpinnaker(), EKind::Spinnaker);
        }
        // The tuner is not a CDsgnFrame and cannot go through Note. Its own address is the key,
        // the same pointer GetPart returns for it.
        if (const CSimMainsailTuner* tuner = boat->GetMainsailTuner())
            kinds[tuner] = EKind::Tuner;
    }
    Note(parts->GetJib(), EKind::Jib);
    Note(parts->GetGennaker(), EKind::Gennaker);
    Note(parts->GetGennakerPole(), EKind::GennakerPole);
    Note(parts->GetRail(), EKind::Rail);
    // The sheets share one kind because GetFloat and GetStr read them through the common
    // CDsgnSheetCore.
    for (CDsgnFrame* sheet : {parts->GetForesheetP(), parts->GetForesheetS(), parts->GetGennakerSheetP(),
                              parts->GetGennakerSheetS(), parts->GetMainsheet(), parts->GetSpinnakerSheetP(),
                              parts->GetSpinnakerSheetS()})
        Note(sheet, EKind::Sheet);
    CDsgnCrew* crew = boat->GetCrew();
    Note(static_cast<CDsgnFrame*>(crew), EKind::Crew);
    // The smaller of the two counts limits the groups. If the source reports 1 and the crew holds
    // 3, only the first group is noted, and GetCount then answers 1 from the stored list.
    const int32_t groupCount = std::min(parts->GetCrewGroupCount(), crew->GetGroupCount());
    for (int32_t g = 0; g < groupCount; ++g) {
        CDsgnCrewMemberGroup* group = crew->GetGroup(g);
        groups.push_back(group);
        Note(group, EKind::Group);
        for (int32_t m = 0; m < group->GetCrewMemberCount(); ++m)
            Note(group->GetCrewMember(m), EKind::Member);
    }
    Note(parts->GetTraveler(), EKind::Traveler);
}

// Skips null, so optional parts can be passed without a test. The parameter type turns each
// argument into a CDsgnFrame pointer, and that address is the key later lookups must use.
void CDsgnBoatPhysSource::Note(CDsgnFrame* part, EKind kind) {
    if (part)
        kinds[part] = kind;
}

// Stores the hull in boat order, which makes its position in the list the index GetItem takes,
// then notes the keels and rudders below it.
void CDsgnBoatPhysSource::NoteHull(CDsgnFrame* frame) {
    auto* hull = static_cast<CDsgnHull*>(frame);
    hulls.push_back(frame);
    Note(frame, EKind::Hull);
    for (int32_t k = 0; k < hull->GetKeelCount(); ++k) {
        // GetKeel does not give a frame pointer directly; FrameOf supplies the one used as key,
        // and GetItem goes the same way so that both addresses agree.
        auto* keel = static_cast<CDsgnHydroFoilCore*>(CDsgnFrame::FrameOf(hull->GetKeel(k)));
        // The file class name separates the two keel kinds. The canting kind is what later permits
        // the cast to CDsgnCantingKeel in GetFloat, so a wrong name here would lead to a wrong
        // cast there.
        Note(static_cast<CDsgnFrame*>(keel),
             PhysSourceKeyIs(keel->FileClassName(), u"CDsgnCantingKeel") ? EKind::CantingKeel : EKind::Keel);
    }
    for (int32_t r = 0; r < hull->GetRudderCount(); ++r) {
        CDsgnRudder* rudder = hull->GetRudder(r);
        Note(static_cast<CDsgnFrame*>(rudder), EKind::Rudder);
        Note(static_cast<CDsgnFrame*>(rudder->GetRudderFoil()), EKind::Foil);
    }
}

// Uses find, since operator[] would add an entry for an unknown handle and PartName would then
// take it for a known part. Unknown and null handles give false for whichever kind is asked.
bool CDsgnBoatPhysSource::Is(PhysDesignPart part, EKind kind) const {
    const auto it = kinds.find(part);
    return it != kinds.end() && it->second == kind;
}

// A handle without an entry, null included, counts as the boat. GetFloat(nullptr, u"State0Rx")
// therefore reads the boat's own value.
CDsgnBoatPhysSource::EKind CDsgnBoatPhysSource::KindOf(PhysDesignPart part) const {
    const auto it = kinds.find(part);
    return it == kinds.end() ? EKind::Boat : it->second;
}

// Valid only for a handle that was made from a CDsgnFrame pointer, because a cast back from void
// does not adjust the address. The tuner's handle must not be used as a frame.
CDsgnFrame* CDsgnBoatPhysSource::Frame(PhysDesignPart part) const {
    return static_cast<CDsgnFrame*>(const_cast<void*>(part));
}

// Finds the label for a part's kind and lets the part's CheckName build the name from it. Keel is
// listed twice because plain and canting keels are separate kinds.
StrW CDsgnBoatPhysSource::PartName(PhysDesignPart part) const {
    // In the order of EKind.
    static const char16_t* const names[] = {
        u"Boat",     u"Anchor",         u"Screw unit",    u"Engine",         u"Screw", u"Hull",
        u"Keel",     u"Keel",           u"Rudder",        u"Foil",           u"Mast",  u"Boom bracket",
        u"Boom",     u"Spinnaker pole", u"Gennaker pole", u"Mainsail tuner", u"Rail",  u"Sheet",
        u"Crew",     u"Crew group",     u"Crew member",   u"Traveler",       u"Jib",   u"Mainsail",
        u"Gennaker", u"Spinnaker"};
    // Checks only the number of labels, with Spinnaker as the last kind. Two labels in the wrong
    // order still compile, so a new kind needs its label at the matching place.
    static_assert(sizeof(names) / sizeof(names[0]) == size_t(EKind::Spinnaker) + 1);
    // Must come before KindOf, which would report an unknown handle as the boat and let the last
    // line call CheckName through that handle. The boat's own frame is used instead.
    if (!kinds.count(part))
        return static_cast<CDsgnFrame*>(boat)->CheckName(names[0]);
    const EKind kind = KindOf(part);
    if (kind == EKind::Tuner)
        return StrW(names[int(kind)]);
    if (kind == EKind::Member)
        return static_cast<CDsgnCrewMember*>(Frame(part))->Label();
    return Frame(part)->CheckName(names[int(kind)]);
}

// The cast gives the same address the constructor noted; the CDsgnBoat pointer itself may differ
// from it.
PhysDesignPart CDsgnBoatPhysSource::GetBoat() { return static_cast<CDsgnFrame*>(boat); }

// A null parent asks for the boat's direct parts, another parent for a part nested in it. The
// handle from GetBoat is not null, so it reaches the second switch, where no case accepts the
// boat, and the result is null.
PhysDesignPart CDsgnBoatPhysSource::GetPart(PhysDesignPart parent, EPhysDesignPart which) {
    using P = EPhysDesignPart;
    IBoatDesignSource* parts = boat->Source();
    const void* part = nullptr;
    if (!parent) {
        switch (which) {
        case P::Anchor: part = parts->GetAnchor(); break;
        case P::SimpleScrewUnit: part = parts->GetSimpleScrewUnit(); break;
        case P::Mast: part = parts->GetMast(); break;
        case P::Jib: part = parts->GetJib(); break;
        case P::Gennaker: part = parts->GetGennaker(); break;
        case P::GennakerPole: part = parts->GetGennakerPole(); break;
        // Tied to the mast just as in the constructor, so a tuner is offered only under the
        // condition that gave it its entry.
        case P::MainsailTuner: part = parts->GetMast() ? boat->GetMainsailTuner() : nullptr; break;
        case P::Rail: part = parts->GetRail(); break;
        case P::ForesheetP: part = parts->GetForesheetP(); break;
        case P::ForesheetS: part = parts->GetForesheetS(); break;
        case P::GennakerSheetP: part = parts->GetGennakerSheetP(); break;
        case P::GennakerSheetS: part = parts->GetGennakerSheetS(); break;
        case P::Mainsheet: part = parts->GetMainsheet(); break;
        case P::SpinnakerSheetP: part = parts->GetSpinnakerSheetP(); break;
        case P::SpinnakerSheetS: part = parts->GetSpinnakerSheetS(); break;
        case P::Crew: part = static_cast<CDsgnFrame*>(boat->GetCrew()); break;
        case P::Traveler: part = parts->GetTraveler(); break;
        default: break;
        }
        return part;
    }
    // Each case checks the parent's kind before casting, so an unsuitable parent gives null. The
    // result is cast to CDsgnFrame before it becomes a void pointer; otherwise the handle could
    // hold another address and miss its entry in the map.
    switch (which) {
    case P::BoomBracket:
        if (Is(parent, EKind::Mast))
            part = static_cast<CDsgnFrame*>(static_cast<CDsgnMast*>(Frame(parent))->GetBoomBracket());
        break;
    case P::SpinnakerPole:
        if (Is(parent, EKind::Mast))
            part = static_cast<CDsgnFrame*>(static_cast<CDsgnMast*>(Frame(parent))->GetSpinnakerPole());
        break;
    case P::Boom:
        if (Is(parent, EKind::Bracket))
            part = static_cast<CDsgnFrame*>(static_cast<CDsgnBoomBracket*>(Frame(parent))->GetBoom());
        break;
    case P::Mainsail:
        if (Is(parent, EKind::Bracket))
            part = static_cast<CDsgnFrame*>(static_cast<CDsgnBoomBracket*>(Frame(parent))->GetMainsail());
        break;
    case P::Spinnaker:
        if (Is(parent, EKind::SpinnakerPole))
            part = static_cast<CDsgnFrame*>(static_cast<CDsgnSpinnakerPole*>(Frame(parent))->GetSpinnaker());
        break;
    // The one part with two possible parents: a rudder or the screw unit.
    case P::Foil:
        if (Is(parent, EKind::Rudder))
            part = static_cast<CDsgnFrame*>(static_cast<CDsgnRudder*>(Frame(parent))->GetRudderFoil());
        else if (Is(parent, EKind::Unit))
            part = static_cast<CDsgnFrame*>(static_cast<CDsgnSimpleScrewUnit*>(Frame(parent))->GetHydroFoil());
        break;
    case P::Engine:
        if (Is(parent, EKind::Unit))
            part = static_cast<CDsgnFrame*>(static_cast<CDsgnSimpleScrewUnit*>(Frame(parent))->GetEngine());
        break;
    case P::Screw:
        if (Is(parent, EKind::Engine))
            part = static_cast<CDsgnFrame*>(static_cast<CDsgnSimpleEngine*>(Frame(parent))->GetScrew());
        break;
    default: break;
    }
    return part;
}

// Hulls and groups belong to the boat, so the parent is ignored for them and the stored lists
// answer. Keels, rudders and members need a parent of the right kind and count 0 otherwise.
int32_t CDsgnBoatPhysSource::GetCount(PhysDesignPart parent, EPhysDesignList list) {
    switch (list) {
    case EPhysDesignList::Hulls: return int32_t(hulls.size());
    case EPhysDesignList::Keels:
        return Is(parent, EKind::Hull) ? static_cast<CDsgnHull*>(Frame(parent))->GetKeelCount() : 0;
    case EPhysDesignList::Rudders:
        return Is(parent, EKind::Hull) ? static_cast<CDsgnHull*>(Frame(parent))->GetRudderCount() : 0;
    case EPhysDesignList::Groups: return int32_t(groups.size());
    case EPhysDesignList::Members:
        return Is(parent, EKind::Group) ? static_cast<CDsgnCrewMemberGroup*>(Frame(parent))->GetCrewMemberCount() : 0;
    }
    return 0;
}

PhysDesignPart CDsgnBoatPhysSource::GetItem(PhysDesignPart parent, EPhysDesignList list, int32_t index) {
    // This also guards the casts below: with a parent of the wrong kind the count is 0 and each
    // index is refused. For a hull with 2 keels, 0 and 1 pass, while -1 and 2 give null.
    if (index < 0 || index >= GetCount(parent, list))
        return nullptr;
    switch (list) {
    case EPhysDesignList::Hulls: return hulls[size_t(index)];
    case EPhysDesignList::Keels:
        return CDsgnFrame::FrameOf(static_cast<CDsgnHull*>(Frame(parent))->GetKeel(index));
    case EPhysDesignList::Rudders:
        return static_cast<CDsgnFrame*>(static_cast<CDsgnHull*>(Frame(parent))->GetRudder(index));
    case EPhysDesignList::Groups: return groups[size_t(index)];
    case EPhysDesignList::Members:
        return static_cast<CDsgnFrame*>(static_cast<CDsgnCrewMemberGroup*>(Frame(parent))->GetCrewMember(index));
    }
    return nullptr;
}

// Only keels and the propulsion parts have a class name here; other kinds give an empty text. A
// keel reports its own file class, which keeps its different keel classes apart.
StrW CDsgnBoatPhysSource::GetClassName(PhysDesignPart part) {
    switch (KindOf(part)) {
    case EKind::Keel:
    case EKind::CantingKeel: return StrW(static_cast<CDsgnHydroFoilCore*>(Frame(part))->FileClassName());
    case EKind::Unit: return StrW(u"CDsgnSimpleScrewUnit");
    case EKind::Engine: return StrW(u"CDsgnSimpleEngine");
    case EKind::Screw: return StrW(u"CDsgnSimpleScrew");
    default: return StrW();
    }
}

// The kind picks the class to cast to, then the key picks the value. Several kinds answer their
// last value without testing the key, so a new key for them needs a test ahead of that final
// return.
float CDsgnBoatPhysSource::GetFloat(PhysDesignPart part, const char16_t* key) {
    CDsgnFrame* frame = Frame(part);
    switch (KindOf(part)) {
    case EKind::Boat:
        if (PhysSourceKeyIs(key, u"CtrlRudderSensDsgn"))
            return boat->GetCtrlRudderSensDsgn();
        // State0 packs {z, rx, ry} into x, y and z, so the names shift by position. With {0.1, 0,
        // 0.05}, State0z is 0.1 from x and State0Ry is 0.05 from z.
        if (PhysSourceKeyIs(key, u"State0z"))
            return boat->GetState0()->x;
        if (PhysSourceKeyIs(key, u"State0Rx"))
            return boat->GetState0()->y;
        if (PhysSourceKeyIs(key, u"State0Ry"))
            return boat->GetState0()->z;
        if (PhysSourceKeyIs(key, u"RightMomentFactor"))
            return boat->GetRightMomentFactor();
        return 0;
    case EKind::Anchor: return PhysSourceRopeValue(static_cast<CDsgnAnchor*>(frame), key);
    case EKind::Sheet: {
        auto* sheet = static_cast<CDsgnSheetCore*>(frame);
        if (PhysSourceKeyIs(key, u"MaxPullForce"))
            return sheet->GetMaxPullForce();
        if (PhysSourceKeyIs(key, u"SensFactor"))
            return sheet->GetSensFactor();
        // Keys other than the sheet's own two are looked up among the rope material values, and
        // end at 0 if unknown there too.
        return PhysSourceRopeValue(sheet, key);
    }
    case EKind::Engine: {
        auto* engine = static_cast<CDsgnSimpleEngine*>(frame);
        // Each key but VRMax gives VRMin.
        return PhysSourceKeyIs(key, u"VRMax") ? engine->GetVRMax() : engine->GetVRMin();
    }
    case EKind::Screw: return static_cast<CDsgnSimpleScrew*>(frame)->GetFMax();
    case EKind::Hull: return static_cast<CDsgnHull*>(frame)->GetCw();
    case EKind::CantingKeel:
        // Only the canting keel has this value, so the test stands before the shared foil code.
        // The cast goes through CDsgnHydroFoilCore, the step the classes share.
        if (PhysSourceKeyIs(key, u"CtrlSensDsgn"))
            return static_cast<CDsgnCantingKeel*>(static_cast<CDsgnHydroFoilCore*>(frame))->GetCtrlSensDsgn();
        // The remaining keys are profile values, which a canting keel answers just like a plain
        // keel or a foil.
        [[fallthrough]];
    case EKind::Keel:
    case EKind::Foil: {
        auto* foil = static_cast<CDsgnHydroFoilCore*>(frame);
        if (PhysSourceKeyIs(key, u"ARCorrection"))
            return foil->GetARCorrection();
        if (PhysSourceKeyIs(key, u"Cd0"))
            return foil->GetCd0();
        // Answers each key not matched above, not just Cl90.
        return foil->GetCl90();
    }
    case EKind::Mast: {
        auto* mast = static_cast<CDsgnMast*>(frame);
        return PhysSourceKeyIs(key, u"Cd") ? mast->GetCd() : mast->GetMass();
    }
    case EKind::Bracket: return static_cast<CDsgnBoomBracket*>(frame)->GetInertiaAddZ();
    case EKind::Boom: return PhysSourceSparValue(static_cast<CDsgnBoom*>(frame), key);
    case EKind::GennakerPole: return PhysSourceSparValue(static_cast<CDsgnGennakerPole*>(frame), key);
    case EKind::SpinnakerPole: {
        auto* pole = static_cast<CDsgnSpinnakerPole*>(frame);
        // The pole adds one value to those of a spar, so its key is tested first.
        return PhysSourceKeyIs(key, u"InertiaAddZ") ? pole->GetInertiaAddZ() : PhysSourceSparValue(pole, key);
    }
    case EKind::Tuner: {
        // Cast straight from the handle, because the tuner was noted by its own address and not as
        // a frame.
        auto* tuner = static_cast<CSimMainsailTuner*>(const_cast<void*>(part));
        // All seven values are read on each call and then searched by key. A new factor needs only
        // a row here.
        const struct {
            const char16_t* key;
            float value;
        } values[] = {{u"F_Backstay_MastBending", tuner->GetF_Backstay_MastBending()},
                      {u"F_BoomMy_BoomRy", tuner->GetF_BoomMy_BoomRy()},
                      {u"F_BoomRy_MastBending", tuner->GetF_BoomRy_MastBending()},
                      {u"F_BoomRy_TwistAbs", tuner->GetF_BoomRy_TwistAbs()},
                      {u"F_Cunningham_CurvatureTop", tuner->GetF_Cunningham_CurvatureTop()},
                      {u"F_Downhaul_BoomRy", tuner->GetF_Downhaul_BoomRy()},
                      {u"F_MastBending_CurvatureTop", tuner->GetF_MastBending_CurvatureTop()}};
        for (const auto& v : values)
            if (PhysSourceKeyIs(key, v.key))
                return v.value;
        return 0;
    }
    case EKind::Jib:
        // Added inertia and mass belong to the jib class, the profile values to the common sail
        // class, hence the further cast for these two keys.
        if (PhysSourceKeyIs(key, u"InertiaAddZ"))
            return static_cast<CDsgnJib*>(static_cast<CDsgnSail*>(frame))->GetInertiaAddZ();
        if (PhysSourceKeyIs(key, u"Mass"))
            return static_cast<CDsgnJib*>(static_cast<CDsgnSail*>(frame))->GetMass();
        return PhysSourceSailValue(static_cast<CDsgnSail*>(frame), key);
    case EKind::Mainsail:
        if (PhysSourceKeyIs(key, u"Mass"))
            return static_cast<CDsgnMainsail*>(static_cast<CDsgnSail*>(frame))->GetMass();
        return PhysSourceSailValue(static_cast<CDsgnSail*>(frame), key);
    // Both kinds derive from CDsgnDownwindSail, which has the inertia, mass and profile getters
    // used here.
    case EKind::Gennaker:
    case EKind::Spinnaker: {
        auto* sail = static_cast<CDsgnDownwindSail*>(frame);
        if (PhysSourceKeyIs(key, u"InertiaAddZ"))
            return sail->GetInertiaAddZ();
        if (PhysSourceKeyIs(key, u"Mass"))
            return sail->GetMass();
        return PhysSourceSailValue(sail, key);
    }
    case EKind::Rail: return static_cast<CDsgnRail*>(frame)->GetCtrlSensDsgn();
    case EKind::Traveler: return static_cast<CDsgnTraveler*>(frame)->GetCtrlSensDsgn();
    case EKind::Member: {
        auto* member = static_cast<CDsgnCrewMember*>(frame);
        return PhysSourceKeyIs(key, u"ActivityFactor") ? member->GetActivityFactor() : member->GetMass();
    }
    // Kinds without a float value, such as the crew container and its groups, end here.
    default: return 0;
    }
}

// Only a mast has such values; other kinds give zeros. A key other than RadiusFoot gives the top
// radius.
SFloat2 CDsgnBoatPhysSource::GetFloat2(PhysDesignPart part, const char16_t* key) {
    if (!Is(part, EKind::Mast))
        return {0, 0};
    auto* mast = static_cast<CDsgnMast*>(Frame(part));
    return PhysSourceKeyIs(key, u"RadiusFoot") ? *mast->GetRadiusFoot() : *mast->GetRadiusTop();
}

// Only a hull answers, and a key that is neither ACStatic nor HCStatic gives CdAero.
SFloat3 CDsgnBoatPhysSource::GetFloat3(PhysDesignPart part, const char16_t* key) {
    if (!Is(part, EKind::Hull))
        return {0, 0, 0};
    auto* hull = static_cast<CDsgnHull*>(Frame(part));
    if (PhysSourceKeyIs(key, u"ACStatic"))
        return *hull->GetACStatic();
    if (PhysSourceKeyIs(key, u"HCStatic"))
        return *hull->GetHCStatic();
    return *hull->GetCdAero();
}

// The key is ignored because the material name is the only text these parts give.
StrW CDsgnBoatPhysSource::GetStr(PhysDesignPart part, const char16_t*) {
    switch (KindOf(part)) {
    case EKind::Anchor: return *static_cast<CDsgnAnchor*>(Frame(part))->GetMatName();
    case EKind::Sheet: return *static_cast<CDsgnSheetCore*>(Frame(part))->GetMatName();
    default: return StrW();
    }
}

int32_t CDsgnBoatPhysSource::GetMassPointCount(PhysDesignPart part) {
    // The tuner has no mass record. Returning 0 keeps a loop over the points from reaching
    // GetMassPoint, which would treat the handle as a frame.
    if (KindOf(part) == EKind::Tuner)
        return 0;
    return Frame(part)->GetMassRecord()->GetPointMassCount();
}

// Makes no test of its own: the part must be a frame and the index below what GetMassPointCount
// gave for it.
void CDsgnBoatPhysSource::GetMassPoint(PhysDesignPart part, int32_t index, float* mass, SFloat3* position) {
    const SPointMass* point = Frame(part)->GetMassRecord()->GetPointMass(index);
    *mass = point->mass;
    *position = point->position;
}

// The result is cleared first, so a kind without a hydro mesh returns an empty mesh and not what
// the caller had in it.
void CDsgnBoatPhysSource::GetMesh(PhysDesignPart part, SPhysDesignMesh* mesh) {
    *mesh = {};
    const CDsgnHydroMesh* arrays = nullptr;
    switch (KindOf(part)) {
    case EKind::Hull: arrays = &static_cast<CDsgnHull*>(Frame(part))->HydroArrays(); break;
    case EKind::Keel:
    case EKind::CantingKeel:
    case EKind::Foil: arrays = &static_cast<CDsgnHydroFoilCore*>(Frame(part))->HydroArrays(); break;
    default: return;
    }
    *mesh = {arrays->IndexCount(), arrays->Indices(), arrays->VertexCount(), arrays->Vertices()};
}

void CDsgnBoatPhysSource::GetClipping(PhysDesignPart part, SPhysDesignClipping* clipping) {
    *clipping = {};
    const EKind kind = KindOf(part);
    // Keels and foils, including those of rudders and the screw unit, can have a clipping plane;
    // for other kinds the cleared result stands.
    if (kind != EKind::Keel && kind != EKind::CantingKeel && kind != EKind::Foil)
        return;
    const SHydroFoilClippingPlane* plane = static_cast<CDsgnHydroFoilCore*>(Frame(part))->GetClippingPlaneNormalized();
    // A plane without a frame means there is no clipping, and the result stays empty.
    if (!plane->frame)
        return;
    // Converted with FrameOf so the plane's frame is given as a CDsgnFrame address, the same form
    // the part handles have.
    clipping->frame = CDsgnFrame::FrameOf(plane->frame);
    clipping->position = plane->point;
    clipping->normal = plane->normal;
}
