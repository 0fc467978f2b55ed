// Writing the boat physics file from a boat design: each section where the design has the part, in
// the order the reader walks its tree.
#include "phys/Boat/PhysBoatDesign.h"
#include "phys/Boat/PhysBoatFile.h"

#include "kdqfile/KDQKindSave.h"

#include <vector>

namespace {

// Walks a boat design and emits its values in exactly the sequence the reader asks for them.
// PhysBoatSave wraps the walk in a complete file, PhysBoatWriteSection runs it on a given writer,
// and PhysFileWriteBoat visits the parts, with one helper for each kind of part that needs more
// than a few calls. All helpers share this context; each returns false on the first failed write,
// which ends the walk. Nothing here marks an absent part in the file: its section is just left
// out, and the reader relies on its tree lacking the same part.
struct SPhysBoatWriteContext {
    IKDQFileWriter* writer;
    IPhysBoatDesign* design;
    int32_t* error;

    // The part handle is passed along with the class name. Clipping planes later write a frame
    // handle with WriteObjRef, so a frame that is to be named needs its section begun with that
    // same handle.
    bool Begin(PhysDesignPart part, const char16_t* className) {
        const StrW name(className);
        return writer->WriteObjectBegin(part, &name, error);
    }
    bool End() { return writer->WriteObjectEnd(error); }
    // One key serves twice, as the name looked up in the design and as the name in the file, so
    // renaming it means changing the design, this writer and the reader together. The value goes
    // out unaltered; size floors are applied on reading.
    bool Float(PhysDesignPart part, const char16_t* key) {
        return writer->WriteFloat(key, design->GetFloat(part, key), error);
    }
    // The list's order is the order in the file. The first failed write stops the loop, so no
    // later key follows a missing one.
    bool Floats(PhysDesignPart part, std::initializer_list<const char16_t*> keys) {
        for (const char16_t* key : keys)
            if (!Float(part, key))
                return false;
        return true;
    }
    bool Float2(PhysDesignPart part, const char16_t* key) {
        const SFloat2 v = design->GetFloat2(part, key);
        return writer->WriteFloat2(key, &v, error);
    }
    bool Float3(PhysDesignPart part, const char16_t* key) {
        const SFloat3 v = design->GetFloat3(part, key);
        return writer->WriteFloat3(key, &v, error);
    }
    // A null parent stands for the boat itself, as the calls in PhysFileWriteBoat show. A null
    // result means the design has no such part.
    PhysDesignPart Part(PhysDesignPart parent, EPhysDesignPart which) { return design->GetPart(parent, which); }
};

// The count is written even when it is 0, since the reader always asks for it. Each point then
// follows as Mass and Position, matching PhysFileReadMassPoints.
bool PhysFileWriteMassPoints(SPhysBoatWriteContext& c, PhysDesignPart part) {
    const int32_t count = c.design->GetMassPointCount(part);
    if (!c.writer->WriteInt32(u"MassPointCount", count, c.error))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        float mass = 0;
        SFloat3 position = {0, 0, 0};
        c.design->GetMassPoint(part, i, &mass, &position);
        if (!c.writer->WriteFloat(u"Mass", mass, c.error) || !c.writer->WriteFloat3(u"Position", &position, c.error))
            return false;
    }
    return true;
}

// Both arrays empty when either count is 0.
bool PhysFileWriteMesh(SPhysBoatWriteContext& c, PhysDesignPart part, const char16_t* indexKey,
                       const char16_t* vertexKey) {
    SPhysDesignMesh mesh;
    c.design->GetMesh(part, &mesh);
    // One empty array empties the other as well: 36 indices with 0 vertices are written as 0 and
    // 0. Both keys are still written, because the reader asks for both before it decides whether
    // there is a mesh.
    const bool empty = mesh.indexCount <= 0 || mesh.vertexCount <= 0;
    return c.writer->WriteUInt32Array(indexKey, empty ? 0 : mesh.indexCount, mesh.indices, c.error) &&
           c.writer->WriteFloat3Array(vertexKey, empty ? 0 : mesh.vertexCount, mesh.vertices, c.error);
}

// Writes no header, so the values land in whichever section the caller has open: a keel's, a
// rudder's or the screw unit's.
bool PhysFileWriteFoil(SPhysBoatWriteContext& c, PhysDesignPart foil) {
    SPhysDesignClipping clipping;
    c.design->GetClipping(foil, &clipping);
    // The && chain fixes the order of the fields as well as stopping at the first failure, so its
    // terms cannot be rearranged freely.
    return PhysFileWriteMassPoints(c, foil) && c.Floats(foil, {u"ARCorrection", u"Cd0", u"Cl90"}) &&
           c.writer->WriteObjRef(u"ClippingPlaneFrame", clipping.frame, c.error) &&
           c.writer->WriteFloat3(u"ClippingPlanePos", &clipping.position, c.error) &&
           c.writer->WriteFloat3(u"ClippingPlaneNormal", &clipping.normal, c.error) &&
           PhysFileWriteMesh(c, foil, u"HydroMeshIndices", u"HydroMeshVertices");
}

// Split into two Floats calls because the name lies between MatE and MatStrainMax in the file.
bool PhysFileWriteRopeMaterial(SPhysBoatWriteContext& c, PhysDesignPart rope) {
    const StrW name = c.design->GetStr(rope, u"MatName");
    return c.Floats(rope, {u"EFactor", u"MatE"}) && c.writer->WriteStr(u"MatName", &name, c.error) &&
           c.Floats(rope, {u"MatStrainMax", u"MatStressMax"});
}

// The design's classes have their own names, which are translated to the physics names the reader
// compares. A unit, engine or screw of another class still gets its header, but no values, and the
// reader skips the values by the same rule.
bool PhysFileWriteScrewUnit(SPhysBoatWriteContext& c, PhysDesignPart unit) {
    const bool simple = c.design->GetClassName(unit).EqualsChars(u"CDsgnSimpleScrewUnit");
    if (!c.Begin(unit, simple ? u"CPhysSimpleScrewUnit" : u""))
        return false;
    // The foil belongs to the simple unit's own section and must be written before the engine's
    // header opens inside it.
    if (simple)
        if (PhysDesignPart foil = c.Part(unit, EPhysDesignPart::Foil); foil && !PhysFileWriteFoil(c, foil))
            return false;
    // Engine and screw are written without a null test, unlike the foil, because the reader opens
    // all three sections whenever there is a unit.
    PhysDesignPart engine = c.Part(unit, EPhysDesignPart::Engine);
    const bool simpleEngine = c.design->GetClassName(engine).EqualsChars(u"CDsgnSimpleEngine");
    if (!c.Begin(engine, simpleEngine ? u"CPhysSimpleEngine" : u"") ||
        (simpleEngine && !c.Floats(engine, {u"VRMax", u"VRMin"})))
        return false;
    PhysDesignPart screw = c.Part(engine, EPhysDesignPart::Screw);
    const bool simpleScrew = c.design->GetClassName(screw).EqualsChars(u"CDsgnSimpleScrew");
    if (!c.Begin(screw, simpleScrew ? u"CPhysSimpleScrew" : u"") || (simpleScrew && !c.Float(screw, u"FMax")))
        return false;
    // Ends the screw, the engine and the unit, innermost first.
    return c.End() && c.End() && c.End();
}

// The right-hand names have to stay equal to those PhysFileKeelClass returns, since the reader
// refuses a keel whose name differs from its tree's. A new keel class needs an entry in both
// places.
const char16_t* PhysFileKeelSection(const StrW& designClass) {
    static const char16_t* const names[5][2] = {{u"CDsgnFixedKeel", u"CPhysFixedKeel"},
                                                {u"CDsgnCantingKeel", u"CPhysCantingKeel"},
                                                {u"CDsgnSwingKeel", u"CPhysSwingKeel"},
                                                {u"CDsgnDaggerboard", u"CPhysDaggerboard"},
                                                {u"CDsgnLeeboard", u"CPhysLeeboard"}};
    for (const auto& n : names)
        if (designClass.EqualsChars(n[0]))
            return n[1];
    return u"";
}

// The tub arrays are written with a count of 0 and no data purely so that their keys exist when
// the reader asks for them. They come after the hull's mesh and before the keels.
bool PhysFileWriteHull(SPhysBoatWriteContext& c, PhysDesignPart hull) {
    if (!c.Begin(hull, u"CPhysHull") || !c.Float3(hull, u"ACStatic") || !c.Float3(hull, u"HCStatic") ||
        !c.Float3(hull, u"CdAero") || !c.Float(hull, u"Cw") ||
        !PhysFileWriteMesh(c, hull, u"HydroMeshIndicesHull", u"HydroMeshVerticesHull") ||
        !c.writer->WriteUInt32Array(u"HydroMeshIndicesTub", 0, nullptr, c.error) ||
        !c.writer->WriteFloat3Array(u"HydroMeshVerticesTub", 0, nullptr, c.error))
        return false;
    // The number of keels is not written. The reader counts them in its tree, so the design and
    // the simulated boat must agree on how many there are and in which order.
    const int32_t keels = c.design->GetCount(hull, EPhysDesignList::Keels);
    for (int32_t i = 0; i < keels; ++i) {
        PhysDesignPart keel = c.design->GetItem(hull, EPhysDesignList::Keels, i);
        const char16_t* section = PhysFileKeelSection(c.design->GetClassName(keel));
        // Compares the translated name, not the design's, so the sensitivity is written for
        // exactly the section name under which the reader looks for it.
        const bool canting = StrW(section).EqualsChars(u"CPhysCantingKeel");
        if (!c.Begin(keel, section) || (canting && !c.Float(keel, u"CtrlSensDsgn")) || !PhysFileWriteFoil(c, keel) ||
            !c.End())
            return false;
    }
    const int32_t rudders = c.design->GetCount(hull, EPhysDesignList::Rudders);
    for (int32_t i = 0; i < rudders; ++i) {
        PhysDesignPart rudder = c.design->GetItem(hull, EPhysDesignList::Rudders, i);
        PhysDesignPart foil = c.Part(rudder, EPhysDesignPart::Foil);
        // The rudder's own mass points precede those of its foil; swapping the two would give each
        // the other's masses, as both use the same keys.
        if (!c.Begin(rudder, u"CPhysRudder") || !PhysFileWriteMassPoints(c, rudder) ||
            (foil && !PhysFileWriteFoil(c, foil)) || !c.End())
            return false;
    }
    return c.End();
}

// Shared by the boom and both poles, whose sections all end their own values with these four. The
// array behind the list lives as long as this namespace-scope object, so later use is valid.
const std::initializer_list<const char16_t*> kPhysFileSparRadii = {u"RadiusStartY", u"RadiusStartZ", u"RadiusEndY",
                                                                   u"RadiusEndZ"};

// A section stays open while its children are written, so End for the mast comes only after the
// bracket and the spinnaker pole have closed theirs.
bool PhysFileWriteMast(SPhysBoatWriteContext& c, PhysDesignPart mast) {
    if (!c.Begin(mast, u"CPhysMast") || !c.Floats(mast, {u"Cd", u"Mass"}) || !c.Float2(mast, u"RadiusFoot") ||
        !c.Float2(mast, u"RadiusTop"))
        return false;
    if (PhysDesignPart bracket = c.Part(mast, EPhysDesignPart::BoomBracket)) {
        if (!c.Begin(bracket, u"CPhysBoomBracket") || !c.Float(bracket, u"InertiaAddZ"))
            return false;
        if (PhysDesignPart boom = c.Part(bracket, EPhysDesignPart::Boom))
            if (!c.Begin(boom, u"CPhysBoom") || !c.Floats(boom, {u"Cd", u"Length", u"Mass"}) ||
                !c.Floats(boom, kPhysFileSparRadii) || !c.End())
                return false;
        // The mainsail starts with Mass, whereas the spinnaker below puts Mass after its
        // coefficients. Both follow the reader's order for their own section.
        if (PhysDesignPart sail = c.Part(bracket, EPhysDesignPart::Mainsail))
            if (!c.Begin(sail, u"CPhysMainsail") || !c.Floats(sail, {u"Mass", u"ARCorrection", u"Cd0", u"Cl90"}) ||
                !c.End())
                return false;
        if (!c.End())
            return false;
    }
    if (PhysDesignPart pole = c.Part(mast, EPhysDesignPart::SpinnakerPole)) {
        if (!c.Begin(pole, u"CPhysSpinnakerPole") || !c.Floats(pole, {u"Cd", u"InertiaAddZ", u"Mass"}) ||
            !c.Floats(pole, kPhysFileSparRadii))
            return false;
        // The spinnaker is written inside its pole's section, so a design with no such pole writes
        // no spinnaker either. The gennaker, by contrast, is written directly under the boat.
        if (PhysDesignPart sail = c.Part(pole, EPhysDesignPart::Spinnaker))
            if (!c.Begin(sail, u"CPhysSpinnaker") ||
                !c.Floats(sail, {u"ARCorrection", u"Cd0", u"Cl90", u"Mass", u"InertiaAddZ"}) || !c.End())
                return false;
        if (!c.End())
            return false;
    }
    return c.End();
}

// The order of these blocks is the format itself: moving one puts every later section out of step
// with PhysFileReadBoat. Parts below the boat are asked for with a null parent, and crew and hulls
// are the only ones not guarded by a null test.
bool PhysFileWriteBoat(SPhysBoatWriteContext& c) {
    PhysDesignPart boat = c.design->GetBoat();
    if (!c.Begin(boat, u"CPhysBoat") ||
        !c.Floats(boat, {u"CtrlRudderSensDsgn", u"State0z", u"State0Rx", u"State0Ry", u"RightMomentFactor"}) ||
        !PhysFileWriteMassPoints(c, boat))
        return false;
    if (PhysDesignPart anchor = c.Part(nullptr, EPhysDesignPart::Anchor))
        if (!c.Begin(anchor, u"CPhysAnchor") || !PhysFileWriteRopeMaterial(c, anchor) || !c.End())
            return false;
    if (PhysDesignPart unit = c.Part(nullptr, EPhysDesignPart::SimpleScrewUnit); unit && !PhysFileWriteScrewUnit(c, unit))
        return false;
    const int32_t hulls = c.design->GetCount(nullptr, EPhysDesignList::Hulls);
    for (int32_t i = 0; i < hulls; ++i)
        if (!PhysFileWriteHull(c, c.design->GetItem(nullptr, EPhysDesignList::Hulls, i)))
            return false;
    if (PhysDesignPart mast = c.Part(nullptr, EPhysDesignPart::Mast); mast && !PhysFileWriteMast(c, mast))
        return false;
    // Mass and added inertia come first for the jib, but last for the gennaker further down.
    if (PhysDesignPart jib = c.Part(nullptr, EPhysDesignPart::Jib))
        if (!c.Begin(jib, u"CPhysJib") || !c.Floats(jib, {u"Mass", u"InertiaAddZ", u"ARCorrection", u"Cd0", u"Cl90"}) ||
            !c.End())
            return false;
    if (PhysDesignPart pole = c.Part(nullptr, EPhysDesignPart::GennakerPole))
        if (!c.Begin(pole, u"CPhysGennakerPole") || !c.Floats(pole, {u"Cd", u"Mass"}) ||
            !c.Floats(pole, kPhysFileSparRadii) || !c.End())
            return false;
    if (PhysDesignPart sail = c.Part(nullptr, EPhysDesignPart::Gennaker))
        if (!c.Begin(sail, u"CPhysGennaker") ||
            !c.Floats(sail, {u"ARCorrection", u"Cd0", u"Cl90", u"Mass", u"InertiaAddZ"}) || !c.End())
            return false;
    if (PhysDesignPart tuner = c.Part(nullptr, EPhysDesignPart::MainsailTuner))
        if (!c.Begin(tuner, u"CSimMainsailTuner") ||
            !c.Floats(tuner, {u"F_Backstay_MastBending", u"F_BoomMy_BoomRy", u"F_BoomRy_MastBending",
                              u"F_BoomRy_TwistAbs", u"F_Cunningham_CurvatureTop", u"F_Downhaul_BoomRy",
                              u"F_MastBending_CurvatureTop"}) ||
            !c.End())
            return false;
    // Written bare into the boat's section, with no header of its own, because the reader takes it
    // from there.
    if (PhysDesignPart rail = c.Part(nullptr, EPhysDesignPart::Rail); rail && !c.Float(rail, u"CtrlSensDsgn"))
        return false;
    // Rows must keep the order and class names of the table in PhysFileReadBoat. With only a
    // mainsheet in the design, the loop writes just that one section.
    const struct {
        EPhysDesignPart which;
        const char16_t* className;
    } sheets[] = {{EPhysDesignPart::ForesheetP, u"CPhysForesheetP"},
                  {EPhysDesignPart::ForesheetS, u"CPhysForesheetS"},
                  {EPhysDesignPart::GennakerSheetP, u"CPhysGennakerSheetP"},
                  {EPhysDesignPart::GennakerSheetS, u"CPhysGennakerSheetS"},
                  {EPhysDesignPart::Mainsheet, u"CPhysMainsheet"},
                  {EPhysDesignPart::SpinnakerSheetP, u"CPhysSpinnakerSheetP"},
                  {EPhysDesignPart::SpinnakerSheetS, u"CPhysSpinnakerSheetS"}};
    for (const auto& s : sheets)
        if (PhysDesignPart sheet = c.Part(nullptr, s.which))
            if (!c.Begin(sheet, s.className) || !PhysFileWriteRopeMaterial(c, sheet) ||
                !c.Floats(sheet, {u"MaxPullForce", u"SensFactor"}) || !c.End())
                return false;
    // The crew's section is written for every boat, even with no groups, because the reader opens
    // it unconditionally.
    PhysDesignPart crew = c.Part(nullptr, EPhysDesignPart::Crew);
    if (!c.Begin(crew, u"CPhysCrew"))
        return false;
    const int32_t groups = c.design->GetCount(crew, EPhysDesignList::Groups);
    for (int32_t g = 0; g < groups; ++g) {
        PhysDesignPart group = c.design->GetItem(crew, EPhysDesignList::Groups, g);
        if (!c.Begin(group, u"CPhysCrewMemberGroup"))
            return false;
        const int32_t members = c.design->GetCount(group, EPhysDesignList::Members);
        for (int32_t m = 0; m < members; ++m) {
            PhysDesignPart member = c.design->GetItem(group, EPhysDesignList::Members, m);
            if (!c.Begin(member, u"CPhysCrewMember") || !c.Floats(member, {u"ActivityFactor", u"Mass"}) || !c.End())
                return false;
        }
        if (!c.End())
            return false;
    }
    if (!c.End())
        return false;
    // Unlike the rail, the traveler has a section around its single value.
    if (PhysDesignPart traveler = c.Part(nullptr, EPhysDesignPart::Traveler))
        if (!c.Begin(traveler, u"CPhysTraveler") || !c.Float(traveler, u"CtrlSensDsgn") || !c.End())
            return false;
    return c.End();
}

} // namespace

void PhysBoatSave(const StrW& fileName, IPhysBoatDesign* design, int32_t* error) {
    KDQSaveKind(
        fileName, kPhysBoatFileKind, kPhysBoatFileVersion,
        [design](IKDQFileWriter* writer, int32_t* e) { PhysBoatWriteSection(writer, design, e); }, error);
}

// Writes the boat's section alone, without the kind and version that PhysBoatRead checks first;
// those are handed to KDQSaveKind by PhysBoatSave.
void PhysBoatWriteSection(IKDQFileWriter* writer, IPhysBoatDesign* design, int32_t* error) {
    *error = 0;
    SPhysBoatWriteContext context{writer, design, error};
    // The result is dropped because a failed write has already set *error through the context.
    PhysFileWriteBoat(context);
}
