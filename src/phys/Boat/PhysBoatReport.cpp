// The boat physics report: one entry per value with its number of decimals, in the tree's locale.
#include "phys/Boat/PhysBoatReport.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysBoomBracket.h"
#include "phys/Boat/PhysCrew.h"
#include "phys/Boat/PhysHull.h"
#include "phys/Boat/PhysKeels.h"
#include "phys/Boat/PhysMast.h"
#include "phys/Boat/PhysPointedSails.h"
#include "phys/Boat/PhysRope.h"
#include "phys/Boat/PhysSail.h"
#include "phys/Boat/PhysSpars.h"
#include "phys/Boat/PhysSpinnakerPole.h"

#include "SimObj/Ropes/SimSheet.h"
#include "SimObj/SimBoat.h"

#include "foundation/data/PropertyTree.h"
#include "foundation/text/LocaleSettings.h"
#include "foundation/text/NumberText.h"

#include <string>

namespace {

// The property setter takes the decimals first and the value second, the reverse of this helper's
// own order.
void ReportFloat(CPropertyNode* node, const char16_t* name, float value, int32_t decimals) {
    node->AddProperty(StrW(name))->SetFloat(decimals, value);
}

// Takes no decimals: how a pair is written is left to the tree.
void ReportFloat2(CPropertyNode* node, const char16_t* name, const SFloat2& value) {
    node->AddProperty(StrW(name))->SetFloat2(value);
}

// Three values with the given decimals, joined like the tree's own pairs.
void ReportFloat3(CPropertyNode* node, const char16_t* name, const SFloat3& v, int32_t decimals) {
    // The text goes straight into the property's first value item, so this relies on a newly added
    // property already having one.
    CProperty* p = node->AddProperty(StrW(name));
    const int32_t locale = p->tree->localeKind;
    // Numbers and separator come from the same locale, so a decimal comma does not run into the
    // list separator: where that separator is a semicolon, the values are joined by "; ".
    const StrW separator = StrW(GetLocaleSettings(locale).listSeparator) + u" ";
    *p->values.items[0].name = FloatToStrDecimals(9, decimals, locale, v.x) + separator +
                               FloatToStrDecimals(9, decimals, locale, v.y) + separator +
                               FloatToStrDecimals(9, decimals, locale, v.z);
}

// Adds a child named by the literal and the number, so "Keel" with 0 gives Keel0, and returns it
// for the caller to fill.
CPropertyNode* ReportNumbered(CPropertyNode* node, const char16_t* literal, int32_t number) {
    const std::u16string digits = [number] {
        std::u16string s;
        // Each char can be widened on its own because std::to_string yields only digits and
        // perhaps a minus sign.
        for (const char c : std::to_string(number))
            s += char16_t(c);
        return s;
    }();
    return node->AddNode(StrW(literal) + StrW(digits.c_str()));
}

// Adds up the point masses of a mass record; a record without any gives 0.
float ReportMassSum(CSimMass& mass) {
    float sum = 0;
    for (int32_t i = 0; i < mass.GetPointMassCount(); ++i)
        sum += mass.GetPointMass(i)->mass;
    return sum;
}

// Shared by keels and rudder foils, so both kinds list the same three coefficients.
void ReportFoil(CPropertyNode* node, const CPhysHydroFoil* foil) {
    ReportFloat(node, u"ARCorrection", foil->ARCorrection, 2);
    ReportFloat(node, u"Cd0", foil->Cd0, 3);
    ReportFloat(node, u"Cl90", foil->Cl90, 3);
}

// Mass and coefficients come from the physics sail, while twist, area, centre of effort and
// segments come from the simulated sail it points to. The caller supplies the node, which lets the
// spinnaker, jib and gennaker put their added inertia in front.
void ReportSail(CPropertyNode* node, const CPhysSailBase* sail) {
    const CSimSail* sim = sail->SimSail;
    ReportFloat(node, u"Mass", sail->Mass, 2);
    ReportFloat(node, u"ARCorrection", sail->ARCorrection, 2);
    ReportFloat(node, u"Cd0", sail->Cd0, 3);
    ReportFloat(node, u"Cl90", sail->Cl90, 3);
    ReportFloat(node, u"MaxTwist", sim->twistAbsMax, 2);
    ReportFloat(node, u"Area", sim->designArea, 3);
    ReportFloat3(node, u"AC0", sim->designCentreOfEffort, 3);
    for (int32_t i = 0; i < kSailSegments; ++i) {
        const CSimSailSegment* segment = sim->segments[i];
        // An empty slot is skipped but keeps its number: with slots 0 and 2 filled the nodes are
        // Segment0 and Segment2.
        if (!segment)
            continue;
        CPropertyNode* s = ReportNumbered(node, u"Segment", i);
        ReportFloat(s, u"Chord0", segment->meanChord, 3);
        ReportFloat(s, u"Area0", segment->area, 3);
    }
}

// Nests the parts as they hang on the rig: boom and spinnaker pole under the mast, each sail under
// its spar. A sail is therefore listed only if the spar carrying it is there.
void ReportMast(CPropertyNode* parent, const CPhysMast* mast) {
    CPropertyNode* node = parent->AddNode(StrW(u"Mast"));
    const CSimMast* sim = mast->SimMast;
    ReportFloat(node, u"Mass", mast->Mass, 2);
    ReportFloat(node, u"Cd0", mast->Cd, 2);
    ReportFloat(node, u"Length", sim->length, 2);
    ReportFloat2(node, u"RadiusFoot", mast->RadiusFoot);
    ReportFloat2(node, u"RadiusTop", mast->RadiusTop);
    ReportFloat(node, u"Bend A", sim->curveA, 3);
    ReportFloat(node, u"Bend B", sim->curveB, 3);
    ReportFloat(node, u"Bend C", sim->curveC, 3);
    // A null bracket stays null through the cast, so a mast without one simply gets no Boom node.
    if (const auto* bracket = static_cast<const CPhysBoomBracket*>(mast->BoomBracket)) {
        if (const CPhysBoom* boom = bracket->Boom) {
            CPropertyNode* b = node->AddNode(StrW(u"Boom"));
            // This value belongs to the bracket, not to the boom, though it is listed under the
            // boom's node.
            ReportFloat(b, u"InertiaAddZ", bracket->InertiaAddZ, 3);
            ReportFloat(b, u"Mass", boom->Mass, 2);
            ReportFloat(b, u"Cd0", boom->Cd, 2);
            ReportFloat(b, u"Length", boom->Length, 3);
            ReportFloat2(b, u"RadiusStart", {boom->RadiusStartY, boom->RadiusStartZ});
            ReportFloat2(b, u"RadiusEnd", {boom->RadiusEndY, boom->RadiusEndZ});
            // The cast gives null both for a missing sail and for one of another type; the Boom
            // node then has no Mainsail child.
            if (const auto* mainsail = dynamic_cast<const CPhysMainsail*>(bracket->Mainsail))
                ReportSail(b->AddNode(StrW(u"Mainsail")), mainsail);
        }
    }
    if (const CPhysSpinnakerPole* pole = mast->SpinnakerPole) {
        CPropertyNode* p = node->AddNode(StrW(u"SpinnakerPole"));
        ReportFloat(p, u"InertiaAddZ", pole->InertiaAddZ, 3);
        if (const CPhysSpinnaker* spinnaker = pole->Spinnaker) {
            CPropertyNode* s = p->AddNode(StrW(u"Spinnaker"));
            ReportFloat(s, u"InertiaAddZ", spinnaker->InertiaAddZ, 3);
            ReportSail(s, spinnaker);
        }
    }
}

void ReportHull(CPropertyNode* node, CPhysHull* hull) {
    const CSimHull* sim = hull->SimHull;
    const SDouble4x4& m = *hull->SimHull->GetMatrix();
    // The position is the translation row of the hull's matrix, row 3, read as it stands when the
    // report is made and narrowed from double to float.
    ReportFloat3(node, u"Pos0", {float(m.m[3][0]), float(m.m[3][1]), float(m.m[3][2])}, 3);
    ReportFloat(node, u"Cw", hull->WaveState.Cw, 2);
    ReportFloat3(node, u"CdAero", hull->CdAero, 2);
    ReportFloat3(node, u"ACStatic", hull->ACStatic, 3);
    ReportFloat3(node, u"HCStatic", hull->HCStatic, 3);
    ReportFloat(node, u"WaterLineXMin", sim->waterlineXMin, 3);
    ReportFloat(node, u"WaterLineXMax", sim->waterlineXMax, 3);
    ReportFloat(node, u"WaterLineYMin", sim->waterlineYMin, 3);
    ReportFloat(node, u"WaterLineYMax", sim->waterlineYMax, 3);
    for (int32_t j = 0; j < hull->Keels.count; ++j)
        ReportFoil(ReportNumbered(node, u"Keel", j), hull->Keels[j]);
    for (int32_t j = 0; j < hull->Rudders.count; ++j) {
        CPhysRudder* rudder = hull->Rudders[j];
        CPropertyNode* r = ReportNumbered(node, u"Rudder", j);
        // A rudder's mass is summed from the point masses of its record, unlike the sails and
        // spars, which hold a single Mass value.
        ReportFloat(r, u"Mass", ReportMassSum(rudder->massRecord), 2);
        ReportFloat(r, u"RzMin", rudder->SimRudder->rz.min, 2);
        ReportFloat(r, u"RzMax", rudder->SimRudder->rz.max, 2);
        // The foil is optional; without it the rudder still reports its mass and turning range.
        if (rudder->Foil)
            ReportFoil(r->AddNode(StrW(u"RudderFoil")), rudder->Foil);
    }
}

} // namespace

// Expects a boat with its SimBoat and Crew set, since both are used unchecked; the mast, sails and
// sheets may be null and are then left out.
void PhysBoatReport(CPropertyNode* node, CPhysBoat* boat) {
    CSimBoat* sim = boat->SimBoat;
    *node->AddProperty(StrW(u"Name"))->values.items[0].name = *sim->GetName();
    ReportFloat(node, u"State0.Rx", boat->State0Rx, 2);
    ReportFloat(node, u"State0.Ry", boat->State0Ry, 2);
    ReportFloat(node, u"State0.z", boat->State0z, 3);
    // Has to come before subtreeMass and subtreeCentre are read, so that the totals rest on the
    // masses at the time of the report.
    boat->UpdateMass();
    // Summed only to be taken off the total below: a subtree mass of 450 with two members of 80
    // each gives 290 without crew.
    float crew = 0;
    for (int32_t g = 0; g < boat->Crew->Groups.count; ++g)
        for (int32_t m = 0; m < boat->Crew->Groups[g]->Members.count; ++m)
            crew += boat->Crew->Groups[g]->Members[m]->Mass;
    const SFloat3 centre = boat->subtreeCentre;
    SFloat3 inertia;
    // Fills inertia through its reference parameter from the centre just read, so it must follow
    // the mass update as well.
    boat->CalcInertiaTree(inertia, centre, sim);
    ReportFloat(node, u"Mass total", boat->subtreeMass, 2);
    ReportFloat(node, u"Mass total (no crew)", boat->subtreeMass - crew, 2);
    ReportFloat3(node, u"CG total", centre, 2);
    ReportFloat3(node, u"Inertia total", inertia, 2);
    if (boat->Mast)
        ReportMast(node, boat->Mast);
    for (int32_t i = 0; i < boat->Hulls.count; ++i)
        ReportHull(ReportNumbered(node, u"Hull", i), boat->Hulls[i]);
    // Runs on across the groups instead of restarting in each: with groups of two and three
    // members, the second group starts at CrewMember2 and the last is CrewMember4.
    int32_t k = 0;
    for (int32_t g = 0; g < boat->Crew->Groups.count; ++g)
        for (int32_t m = 0; m < boat->Crew->Groups[g]->Members.count; ++m)
            ReportFloat(ReportNumbered(node, u"CrewMember", k++), u"Mass", boat->Crew->Groups[g]->Members[m]->Mass, 2);
    if (boat->Jib) {
        CPropertyNode* j = node->AddNode(StrW(u"Jib"));
        ReportFloat(j, u"InertiaAddZ", boat->Jib->InertiaAddZ, 3);
        ReportSail(j, boat->Jib);
    }
    if (boat->Gennaker) {
        CPropertyNode* g = node->AddNode(StrW(u"Gennaker"));
        ReportFloat(g, u"InertiaAddZ", boat->Gennaker->InertiaAddZ, 3);
        ReportSail(g, boat->Gennaker);
    }
    // Holding the sheets as their common base type lets one loop report them all; the table's
    // order is the order of the nodes.
    const struct {
        const char16_t* name;
        CPhysSheet* sheet;
    } sheets[] = {{u"Mainsheet", boat->Mainsheet},
                  {u"ForesheetP", boat->ForesheetP},
                  {u"ForesheetS", boat->ForesheetS},
                  {u"SelfTackingJibSheet", boat->SelfTackingJibSheet},
                  {u"SpinnakersheetP", boat->SpinnakerSheetP},
                  {u"SpinnakersheetS", boat->SpinnakerSheetS},
                  {u"GennakerSheetP", boat->GennakerSheetP},
                  {u"GennakerSheetS", boat->GennakerSheetS}};
    for (const auto& s : sheets) {
        // A sheet the boat does not have leaves no node behind, not an empty one.
        if (!s.sheet)
            continue;
        CPropertyNode* n = node->AddNode(StrW(s.name));
        // Four decimals because a rope's radius is small: 0.004 would read as 0.00 with the two
        // used for most dimensions of the mast.
        ReportFloat(n, u"Radius", s.sheet->Rope->radius, 4);
        ReportFloat(n, u"EFactor", s.sheet->EFactor, 2);
    }
}
