// Reading the boat physics file into a physics tree built from the simulated boat: the tree's parts
// decide which sections come, and every value goes to its physics object as its section is read.
#include "phys/Boat/PhysBoatFile.h"

#include "phys/Boat/PhysAnchor.h"
#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysBoomBracket.h"
#include "phys/Boat/PhysCrew.h"
#include "phys/Boat/PhysHull.h"
#include "phys/Boat/PhysKeels.h"
#include "phys/Boat/PhysMast.h"
#include "phys/Boat/PhysPointedSails.h"
#include "phys/Boat/PhysPropulsion.h"
#include "phys/Boat/PhysRailTraveler.h"
#include "phys/Boat/PhysRope.h"
#include "phys/Boat/PhysSail.h"
#include "phys/Boat/PhysSpars.h"
#include "phys/Boat/PhysSpinnakerPole.h"

#include "Sim/Phys/SimControllers.h"
#include "SimObj/Sails/SimMainsailTuner.h"

#include "foundation/containers/HeapBuffer.h"
#include "foundation/core/ErrorCodes.h"
#include "kdqfile/KDQFileKind.h"
#include "kdqfile/KDQFileReader.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

// Fills an existing physics tree from the file by walking both in lockstep: the tree, not the
// file, says which section must come next. PhysBoatLoad opens the reader, PhysBoatRead checks kind
// and version, and PhysFileReadBoat then descends through hulls, rig, sails, sheets and crew. The
// helpers share one context holding the reader, the caller's error and the frames met so far, and
// each returns false at the first failure so that the walk unwinds at once. The order of the reads
// is the file format, so a change here needs the same change in the writer.
const char16_t kPhysBoatFileKind[] = u"Mervale KDQ PhyB";

namespace {

// Applied with std::max after the finite test, so a radius of 0 or -0.2 becomes 0.001. The finite
// test has to come first, because std::max(NaN, 0.001f) would return the NaN.
constexpr float kPhysFileSizeMin = 0.001f; // m: radii and the boom length are at least this

// Lives for one PhysBoatRead call. A helper that returns false has already left its code in
// *error, so callers only pass the false upward.
struct SPhysBoatReadContext {
    IKDQFileReader* reader;
    int32_t* error;
    // Holds untyped addresses because that is what ReadObjRef hands back, and membership has to be
    // known before such an address is cast. Objects that go through Register alone, such as the
    // tuner, the crew and its groups, are deliberately absent.
    std::unordered_set<const void*> frames; // registered drive frames, which references may name

    // Returns false so that a check can end in "return c.Fail(code)" or "condition ||
    // c.Fail(code)".
    bool Fail(int32_t code) {
        *error = code;
        return false;
    }
    // The value is already in *v when the finite test refuses it, so a caller passing the address
    // of a live field gets the bad number stored there too. Most callers pass a local and assign
    // afterwards.
    bool Float(const char16_t* key, float* v) {
        if (!reader->ReadFloat(key, v, error))
            return false;
        return std::isfinite(*v) || Fail(kErrorInvalidData);
    }
    bool Float2(const char16_t* key, SFloat2* v) {
        if (!reader->ReadFloat2(key, v, error))
            return false;
        return (std::isfinite(v->x) && std::isfinite(v->y)) || Fail(kErrorInvalidData);
    }
    bool Float3(const char16_t* key, SFloat3* v) {
        if (!reader->ReadFloat3(key, v, error))
            return false;
        return (std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z)) || Fail(kErrorInvalidData);
    }
    bool Begin(const char16_t* className) { return reader->ReadObjectBegin(className, error); }
    bool End() { return reader->ReadObjectEnd(error); }
    bool Register(void* object) { return reader->RegisterObject(object, error); }
    // The parameter type matters: it converts the derived pointer to CSimDrvFrame* before it
    // becomes void*. PhysFileReadFoil casts the void* straight back to CSimDrvFrame*, which is
    // only valid if that exact pointer was registered.
    bool RegisterFrame(CSimDrvFrame* frame) {
        frames.insert(frame);
        return Register(frame);
    }
    // A section for a physics frame: its header, then its registration.
    bool BeginFrame(const char16_t* className, CSimDrvFrame* frame) { return Begin(className) && RegisterFrame(frame); }
};

// Without a controller the value is dropped, but the caller has still read it, which keeps the
// reader at the right place in the file.
void PhysFileSetInput(CController* controller, float value) {
    if (controller)
        controller->SetInput(value);
}

// Mass and Position repeat under the same keys, so a count of 2 is followed by Mass, Position,
// Mass, Position, told apart by order alone. A count of 0 or less adds nothing and succeeds.
// Points go in as they are read: a failure at the third leaves the first two in the record.
bool PhysFileReadMassPoints(SPhysBoatReadContext& c, CSimMass& mass) {
    int32_t count = 0;
    if (!c.reader->ReadInt32(u"MassPointCount", &count, c.error))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        float m;
        SFloat3 p;
        if (!c.Float(u"Mass", &m) || !c.Float3(u"Position", &p))
            return false;
        mass.AddPointMass(m, p);
    }
    return true;
}

// The two mesh arrays: the indices kept out of the reader's buffer (taken over where the reader hands
// it on, else copied) before the vertex read, the vertices left in the reader's buffer until the next
// array read. Checked: whole triangles, every index inside the vertices, finite positions.
struct SPhysFileMesh {
    CHeapBuffer<uint32_t> indices;
    // Borrowed from the reader, so the mesh has to be handed to SetHydroMesh before anything else
    // reads an array.
    const SFloat3* vertices = nullptr;
    int32_t vertexCount = 0;

    // False means the part has no mesh, which is no error: callers then skip SetHydroMesh.
    bool Whole() const { return indices.count > 0 && vertexCount > 0; }
    // Viewing uint32_t storage as int32_t is allowed by the aliasing rules. After the checks in
    // PhysFileReadMesh each index is below a vertex count that fits int32_t, so no value changes
    // sign.
    const int32_t* Indices() const { return reinterpret_cast<const int32_t*>(indices.data); }
};

bool PhysFileReadMesh(SPhysBoatReadContext& c, const char16_t* indexKey, const char16_t* vertexKey,
                      SPhysFileMesh& mesh) {
    int32_t count = 0;
    uint32_t* indexElements = nullptr;
    if (!c.reader->ReadUInt32Array(indexKey, &count, &indexElements, c.error))
        return false;
    // Has to happen before the vertex read, which may reuse the buffer that indexElements points
    // into. The same count variable is also overwritten there.
    KDQKeepArray(c.reader, indexElements, std::max(count, 0), mesh.indices);
    SFloat3* vertexElements = nullptr;
    if (!c.reader->ReadFloat3Array(vertexKey, &count, &vertexElements, c.error))
        return false;
    mesh.vertices = vertexElements;
    mesh.vertexCount = std::max(count, 0);
    // With either array empty the remaining checks are skipped: 36 indices with 0 vertices
    // succeeds here, and Whole() then tells the caller to set no mesh.
    if (!mesh.Whole())
        return true;
    // 36 indices make 12 triangles and pass, 37 leave one over and are refused.
    if (mesh.indices.count % 3 != 0)
        return c.Fail(kErrorInvalidData);
    // Unsigned: a negative index is a large one.
    const uint32_t vertexCount = uint32_t(mesh.vertexCount);
    // Collects the result of every comparison instead of leaving the loop early, so the body has
    // no branch. With 8 vertices, index 7 contributes 0, while 8 and 0xFFFFFFFF each contribute 1.
    uint32_t outside = 0;
    for (int32_t i = 0; i < mesh.indices.count; ++i)
        outside |= uint32_t(mesh.indices.data[i] >= vertexCount);
    if (outside)
        return c.Fail(kErrorInvalidData);
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        const SFloat3& v = mesh.vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return c.Fail(kErrorInvalidData);
    }
    return true;
}

// Reads into the section the caller has open, since a foil has no header of its own. A keel's foil
// data therefore follows the keel's header, and a rudder's foil follows the rudder's mass points,
// giving two MassPointCount entries in a row that only order separates.
bool PhysFileReadFoil(SPhysBoatReadContext& c, CPhysHydroFoil* foil) {
    float arCorrection, cd0, cl90;
    if (!PhysFileReadMassPoints(c, foil->massRecord) || !c.Float(u"ARCorrection", &arCorrection) ||
        !c.Float(u"Cd0", &cd0) || !c.Float(u"Cl90", &cl90))
        return false;
    foil->ARCorrection = arCorrection;
    foil->Cd0 = cd0;
    foil->Cl90 = cl90;
    void* reference = nullptr;
    // Starts with no frame, and a null reference in the file leaves it so. Position and normal are
    // read either way, because the file has them in both cases.
    SHydroClipPlane plane = {nullptr, {0, 0, 0}, {0, 0, 0}};
    if (!c.reader->ReadObjRef(u"ClippingPlaneFrame", &reference, c.error))
        return false;
    // The set holds only sections begun so far, so a plane can name an enclosing or earlier frame,
    // such as a keel naming its hull, but not one that comes later.
    if (reference) {
        // Only a section of a physics frame drives a frame that a plane can lie in.
        if (!c.frames.count(reference))
            return c.Fail(kErrorInvalidData);
        plane.frame = static_cast<CSimDrvFrame*>(reference)->drivenFrame;
    }
    SPhysFileMesh mesh;
    if (!c.Float3(u"ClippingPlanePos", &plane.position) || !c.Float3(u"ClippingPlaneNormal", &plane.normal) ||
        !PhysFileReadMesh(c, u"HydroMeshIndices", u"HydroMeshVertices", mesh))
        return false;
    // The plane reaches the foil only along with a mesh; without one its values are read and
    // dropped.
    if (mesh.Whole())
        foil->SetHydroMesh(mesh.vertices, mesh.vertexCount, mesh.Indices(), mesh.indices.count, &plane);
    return true;
}

// Hands the five values back instead of storing them because the two users differ: an anchor takes
// them as fields, a sheet through SetMaterial.
bool PhysFileReadRopeMaterial(SPhysBoatReadContext& c, float* eFactor, float* matE, StrW* name, float* strainMax,
                              float* stressMax) {
    return c.Float(u"EFactor", eFactor) && c.Float(u"MatE", matE) && c.reader->ReadStr(u"MatName", name, c.error) &&
           c.Float(u"MatStrainMax", strainMax) && c.Float(u"MatStressMax", stressMax);
}

// All three coefficients are read before the single SetAero call, so a failure among them leaves
// the sail's own values alone.
bool PhysFileReadSailCoefficients(SPhysBoatReadContext& c, CPhysSailBase* sail) {
    float arCorrection, cd0, cl90;
    if (!c.Float(u"ARCorrection", &arCorrection) || !c.Float(u"Cd0", &cd0) || !c.Float(u"Cl90", &cl90))
        return false;
    sail->SetAero(arCorrection, cd0, cl90);
    return true;
}

// The spinnaker's and the gennaker's section: coefficients, mass and added inertia.
bool PhysFileReadPointedSail(SPhysBoatReadContext& c, const char16_t* className, CPhysSailBase* sail) {
    float mass, inertia;
    if (!c.BeginFrame(className, sail) || !PhysFileReadSailCoefficients(c, sail) || !c.Float(u"Mass", &mass) ||
        !c.Float(u"InertiaAddZ", &inertia))
        return false;
    sail->SetMass(mass);
    sail->SetInertiaAddZ(inertia);
    return c.End();
}

// Nothing is assigned until the whole material has been read, so a failure there leaves the anchor
// as it was built.
bool PhysFileReadAnchor(SPhysBoatReadContext& c, CPhysAnchor* anchor) {
    float eFactor, matE, strainMax, stressMax;
    StrW name;
    if (!c.BeginFrame(u"CPhysAnchor", anchor) ||
        !PhysFileReadRopeMaterial(c, &eFactor, &matE, &name, &strainMax, &stressMax))
        return false;
    anchor->EFactor = eFactor;
    anchor->MatE = matE;
    anchor->MatName = name;
    anchor->MatStrainMax = strainMax;
    anchor->MatStressMax = stressMax;
    return c.End();
}

// Reads three nested sections, unit, engine and screw, taking each class name as data instead of
// demanding one with Begin. When a name is not the simple class, that section carries no values
// and the object keeps what it was built with, but its header is still consumed and the object
// still registered.
bool PhysFileReadScrewUnit(SPhysBoatReadContext& c, CPhysSimpleScrewUnit* unit) {
    StrW className;
    if (!c.reader->ReadObjectClass(&className, c.error) || !c.RegisterFrame(unit))
        return false;
    // The leg foil's values are in the file only if the unit is of the simple class and has such a
    // foil, matching the two tests in PhysFileWriteScrewUnit.
    if (className.EqualsChars(u"CPhysSimpleScrewUnit") && unit->LegFoil && !PhysFileReadFoil(c, unit->LegFoil))
        return false;
    auto* engine = static_cast<CPhysSimpleEngine*>(unit->Engine);
    if (!c.reader->ReadObjectClass(&className, c.error) || !c.RegisterFrame(engine))
        return false;
    if (className.EqualsChars(u"CPhysSimpleEngine")) {
        float vrMax, vrMin;
        if (!c.Float(u"VRMax", &vrMax) || !c.Float(u"VRMin", &vrMin))
            return false;
        engine->VRMax = vrMax;
        engine->VRMin = vrMin;
    }
    auto* screw = static_cast<CPhysSimpleScrew*>(engine->Propeller);
    if (!c.reader->ReadObjectClass(&className, c.error) || !c.RegisterFrame(screw))
        return false;
    // Goes straight into the screw's field; the left side of the && keeps the key from being read
    // for any other class.
    if (className.EqualsChars(u"CPhysSimpleScrew") && !c.Float(u"FMax", &screw->FMax))
        return false;
    // Closes the screw, then the engine, then the unit, since all three were left open while
    // nesting.
    return c.End() && c.End() && c.End();
}

// The section name of a keel of the tree; null for a foil of no keel class.
const char16_t* PhysFileKeelClass(CPhysHydroFoil* keel) {
    if (dynamic_cast<CPhysFixedKeel*>(keel))
        return u"CPhysFixedKeel";
    if (dynamic_cast<CPhysCantingKeel*>(keel))
        return u"CPhysCantingKeel";
    if (dynamic_cast<CPhysSwingKeel*>(keel))
        return u"CPhysSwingKeel";
    if (dynamic_cast<CPhysDaggerboard*>(keel))
        return u"CPhysDaggerboard";
    if (dynamic_cast<CPhysLeeboard*>(keel))
        return u"CPhysLeeboard";
    return nullptr;
}

// A hull's own values and mesh come first, then its keels, then its rudders, all inside the hull's
// section. How many keels and rudders to expect is taken from the tree, as the file stores no
// count for them.
bool PhysFileReadHull(SPhysBoatReadContext& c, CPhysHull* hull) {
    SFloat3 acStatic, hcStatic, cdAero;
    float cw;
    if (!c.BeginFrame(u"CPhysHull", hull) || !c.Float3(u"ACStatic", &acStatic) || !c.Float3(u"HCStatic", &hcStatic))
        return false;
    hull->ACStatic = acStatic;
    hull->HCStatic = hcStatic;
    if (!c.Float3(u"CdAero", &cdAero) || !c.Float(u"Cw", &cw))
        return false;
    hull->CdAero = cdAero;
    hull->WaveState.Cw = cw;
    SPhysFileMesh mesh;
    if (!PhysFileReadMesh(c, u"HydroMeshIndicesHull", u"HydroMeshVerticesHull", mesh))
        return false;
    // Must stay ahead of the tub reads below: they are array reads too, and would invalidate the
    // vertices that mesh.vertices still borrows.
    if (mesh.Whole())
        hull->SetHydroMesh(mesh.vertices, mesh.vertexCount, mesh.Indices(), mesh.indices.count);
    // The tub's arrays belong to the format; the hull has no tub.
    int32_t count;
    // Both arrays are read only to move past them; the pointers and the count are never used.
    uint32_t* tubIndices;
    SFloat3* tubVertices;
    if (!c.reader->ReadUInt32Array(u"HydroMeshIndicesTub", &count, &tubIndices, c.error) ||
        !c.reader->ReadFloat3Array(u"HydroMeshVerticesTub", &count, &tubVertices, c.error))
        return false;
    for (int32_t i = 0; i < hull->Keels.count; ++i) {
        CPhysHydroFoil* keel = hull->Keels[i];
        StrW className;
        if (!c.reader->ReadObjectClass(&className, c.error))
            return false;
        const char16_t* expected = PhysFileKeelClass(keel);
        // A keel of another kind than the tree's (or of no kind) is a different boat.
        if (!expected || !className.EqualsChars(expected))
            return c.Fail(c.reader->ClassTypeMismatch());
        // Comes after the class check, so a mismatched keel is never registered, and before
        // PhysFileReadFoil, so the keel's own clipping plane may refer to the keel itself.
        if (!c.RegisterFrame(keel))
            return false;
        // Only a canting keel has this value, and it sits between the section header and the foil
        // data.
        if (auto* canting = dynamic_cast<CPhysCantingKeel*>(keel)) {
            float sensitivity;
            if (!c.Float(u"CtrlSensDsgn", &sensitivity))
                return false;
            PhysFileSetInput(canting->Controller, sensitivity);
        }
        if (!PhysFileReadFoil(c, keel) || !c.End())
            return false;
    }
    // The rudder's mass points go to its own massRecord and the foil's to the foil's record. The
    // foil is not registered as a frame, so no clipping plane can name it.
    for (int32_t i = 0; i < hull->Rudders.count; ++i) {
        CPhysRudder* rudder = hull->Rudders[i];
        if (!c.BeginFrame(u"CPhysRudder", rudder) || !PhysFileReadMassPoints(c, rudder->massRecord) ||
            (rudder->Foil && !PhysFileReadFoil(c, rudder->Foil)) || !c.End())
            return false;
    }
    return c.End();
}

// Nests the rig as the file does: the boom and mainsail lie inside the bracket's section, the
// spinnaker inside its pole's, and both of those inside the mast's.
bool PhysFileReadMast(SPhysBoatReadContext& c, CPhysMast* mast) {
    float cd, mass;
    SFloat2 foot, top;
    if (!c.BeginFrame(u"CPhysMast", mast) || !c.Float(u"Cd", &cd) || !c.Float(u"Mass", &mass) ||
        !c.Float2(u"RadiusFoot", &foot) || !c.Float2(u"RadiusTop", &top))
        return false;
    // Each component is floored separately, so {0, 0.05} becomes {0.001, 0.05}.
    foot = {std::max(foot.x, kPhysFileSizeMin), std::max(foot.y, kPhysFileSizeMin)};
    top = {std::max(top.x, kPhysFileSizeMin), std::max(top.y, kPhysFileSizeMin)};
    mast->SetDimensions(foot, top, mass, cd);
    // A null bracket means no section is expected, and the boom and mainsail beneath it are then
    // skipped as well.
    if (auto* bracket = static_cast<CPhysBoomBracket*>(mast->BoomBracket)) {
        float inertia;
        if (!c.BeginFrame(u"CPhysBoomBracket", bracket) || !c.Float(u"InertiaAddZ", &inertia))
            return false;
        bracket->InertiaAddZ = inertia;
        if (CPhysBoom* boom = bracket->Boom) {
            float v[7]; // Cd, Length, Mass, start y, start z, end y, end z
            const char16_t* keys[7] = {u"Cd",           u"Length",     u"Mass",      u"RadiusStartY",
                                       u"RadiusStartZ", u"RadiusEndY", u"RadiusEndZ"};
            if (!c.BeginFrame(u"CPhysBoom", boom))
                return false;
            for (int k = 0; k < 7; ++k)
                if (!c.Float(keys[k], &v[k]))
                    return false;
            // Raises only the length and the four radii; Cd at 0 and Mass at 2 stay as read.
            for (int k : {1, 3, 4, 5, 6})
                v[k] = std::max(v[k], kPhysFileSizeMin);
            // The array is in file order, the call in the order of SetDimensions: length, four
            // radii, mass, Cd. Adding a key shifts these indices and those in the loop above.
            boom->SetDimensions(v[1], v[3], v[4], v[5], v[6], v[2], v[0]);
            if (!c.End())
                return false;
        }
        // A mainsail of another class than CPhysMainsail is treated like none at all: no section
        // is expected for it.
        if (auto* mainsail = dynamic_cast<CPhysMainsail*>(bracket->Mainsail)) {
            float sailMass;
            if (!c.BeginFrame(u"CPhysMainsail", mainsail) || !c.Float(u"Mass", &sailMass))
                return false;
            mainsail->SetMass(sailMass);
            if (!PhysFileReadSailCoefficients(c, mainsail) || !c.End())
                return false;
        }
        if (!c.End())
            return false;
    }
    if (CPhysSpinnakerPole* pole = mast->SpinnakerPole) {
        float v[7]; // Cd, InertiaAddZ, Mass, start y, start z, end y, end z
        const char16_t* keys[7] = {u"Cd",           u"InertiaAddZ", u"Mass",      u"RadiusStartY",
                                   u"RadiusStartZ", u"RadiusEndY",  u"RadiusEndZ"};
        if (!c.BeginFrame(u"CPhysSpinnakerPole", pole))
            return false;
        for (int k = 0; k < 7; ++k)
            if (!c.Float(keys[k], &v[k]))
                return false;
        // Starts at 3, where the radii begin; Cd, the added inertia and the mass before them are
        // not floored.
        for (int k = 3; k < 7; ++k)
            v[k] = std::max(v[k], kPhysFileSizeMin);
        pole->SetDimensions(v[3], v[4], v[5], v[6], v[2], v[0]);
        pole->SetInertiaAddZ(v[1]);
        if (pole->Spinnaker && !PhysFileReadPointedSail(c, u"CPhysSpinnaker", pole->Spinnaker))
            return false;
        if (!c.End())
            return false;
    }
    return c.End();
}

// Mass and added inertia precede the coefficients here, the reverse of PhysFileReadPointedSail, so
// the two cannot share one function without changing the file.
bool PhysFileReadJib(SPhysBoatReadContext& c, CPhysJib* jib) {
    float mass, inertia;
    if (!c.BeginFrame(u"CPhysJib", jib) || !c.Float(u"Mass", &mass) || !c.Float(u"InertiaAddZ", &inertia))
        return false;
    jib->SetMass(mass);
    jib->SetInertiaAddZ(inertia);
    return PhysFileReadSailCoefficients(c, jib) && c.End();
}

// The keys have neither a length nor an added inertia, so the radii begin at index 2.
bool PhysFileReadGennakerPole(SPhysBoatReadContext& c, CPhysGennakerPole* pole) {
    float v[6]; // Cd, Mass, start y, start z, end y, end z
    const char16_t* keys[6] = {u"Cd", u"Mass", u"RadiusStartY", u"RadiusStartZ", u"RadiusEndY", u"RadiusEndZ"};
    if (!c.BeginFrame(u"CPhysGennakerPole", pole))
        return false;
    for (int k = 0; k < 6; ++k)
        if (!c.Float(keys[k], &v[k]))
            return false;
    for (int k = 2; k < 6; ++k)
        v[k] = std::max(v[k], kPhysFileSizeMin);
    pole->SetDimensions(v[2], v[3], v[4], v[5], v[1], v[0]);
    return c.End();
}

// Registered without joining the frame set, since the tuner is no drive frame. The seven setters
// run only after every value has been read, each index matching its place in the key list.
bool PhysFileReadTuner(SPhysBoatReadContext& c, CSimMainsailTuner* tuner) {
    float v[7];
    const char16_t* keys[7] = {u"F_Backstay_MastBending",    u"F_BoomMy_BoomRy",    u"F_BoomRy_MastBending",
                               u"F_BoomRy_TwistAbs",        u"F_Cunningham_CurvatureTop", u"F_Downhaul_BoomRy",
                               u"F_MastBending_CurvatureTop"};
    if (!c.Begin(u"CSimMainsailTuner") || !c.Register(tuner))
        return false;
    for (int k = 0; k < 7; ++k)
        if (!c.Float(keys[k], &v[k]))
            return false;
    tuner->SetF_Backstay_MastBending(v[0]);
    tuner->SetF_BoomMy_BoomRy(v[1]);
    tuner->SetF_BoomRy_MastBending(v[2]);
    tuner->SetF_BoomRy_TwistAbs(v[3]);
    tuner->SetF_Cunningham_CurvatureTop(v[4]);
    tuner->SetF_Downhaul_BoomRy(v[5]);
    tuner->SetF_MastBending_CurvatureTop(v[6]);
    return c.End();
}

// Serves every sheet of the boat; only the class name differs. The material is applied before the
// pull force and sensitivity are read, so a failure in those two leaves the new material in place.
bool PhysFileReadSheet(SPhysBoatReadContext& c, const char16_t* className, CPhysSheet* sheet) {
    float eFactor, matE, strainMax, stressMax, maxPull, sens;
    StrW name;
    if (!c.BeginFrame(className, sheet) ||
        !PhysFileReadRopeMaterial(c, &eFactor, &matE, &name, &strainMax, &stressMax))
        return false;
    sheet->SetMaterial(eFactor, matE, name, strainMax, stressMax);
    if (!c.Float(u"MaxPullForce", &maxPull) || !c.Float(u"SensFactor", &sens))
        return false;
    sheet->SetMaxPullForce(maxPull);
    sheet->SetSensFactor(sens);
    return c.End();
}

// The boat must have a crew, as its caller makes no null test. Group and member counts come from
// the tree; only the members are frames that a clipping plane could name.
bool PhysFileReadCrew(SPhysBoatReadContext& c, CPhysCrew* crew) {
    if (!c.Begin(u"CPhysCrew") || !c.Register(crew))
        return false;
    for (int32_t g = 0; g < crew->Groups.count; ++g) {
        CPhysCrewMemberGroup* group = crew->Groups[g];
        if (!c.Begin(u"CPhysCrewMemberGroup") || !c.Register(group))
            return false;
        for (int32_t m = 0; m < group->Members.count; ++m) {
            CPhysCrewMember* member = group->Members[m];
            float activity, mass;
            if (!c.BeginFrame(u"CPhysCrewMember", member) || !c.Float(u"ActivityFactor", &activity) ||
                !c.Float(u"Mass", &mass))
                return false;
            member->ActivityFactor = activity;
            member->SetMass(mass);
            if (!c.End())
                return false;
        }
        if (!c.End())
            return false;
    }
    return c.End();
}

// Opens the root section and reads every other part inside it. A part the tree lacks is skipped
// without touching the reader, so a file written for a boat with different parts no longer lines
// up with the reads.
bool PhysFileReadBoat(SPhysBoatReadContext& c, CPhysBoat* boat) {
    float v[5]; // rudder sensitivity, height, roll and pitch at rest, righting factor
    const char16_t* keys[5] = {u"CtrlRudderSensDsgn", u"State0z", u"State0Rx", u"State0Ry", u"RightMomentFactor"};
    if (!c.BeginFrame(u"CPhysBoat", boat))
        return false;
    for (int k = 0; k < 5; ++k)
        if (!c.Float(keys[k], &v[k]))
            return false;
    PhysFileSetInput(boat->RudderController, v[0]);
    boat->State0z = v[1];
    boat->State0Rx = v[2];
    boat->State0Ry = v[3];
    boat->RightMomentFactor = v[4];
    if (!PhysFileReadMassPoints(c, boat->massRecord))
        return false;
    if (boat->Anchor && !PhysFileReadAnchor(c, boat->Anchor))
        return false;
    if (boat->SimpleScrewUnit && !PhysFileReadScrewUnit(c, boat->SimpleScrewUnit))
        return false;
    for (int32_t i = 0; i < boat->Hulls.count; ++i)
        if (!PhysFileReadHull(c, boat->Hulls[i]))
            return false;
    if (boat->Mast && !PhysFileReadMast(c, boat->Mast))
        return false;
    if (boat->Jib && !PhysFileReadJib(c, boat->Jib))
        return false;
    if (boat->GennakerPole && !PhysFileReadGennakerPole(c, boat->GennakerPole))
        return false;
    if (boat->Gennaker && !PhysFileReadPointedSail(c, u"CPhysGennaker", boat->Gennaker))
        return false;
    if (boat->MainsailTuner && !PhysFileReadTuner(c, boat->MainsailTuner))
        return false;
    // The rail has no section: its one value lies directly in the boat's section.
    if (boat->Rail) {
        float sensitivity;
        if (!c.Float(u"CtrlSensDsgn", &sensitivity))
            return false;
        PhysFileSetInput(boat->Rail->Controller, sensitivity);
    }
    // The order of the rows is the order in the file and has to match the table in
    // PhysFileWriteBoat. Null sheets are skipped.
    const struct {
        const char16_t* className;
        CPhysSheet* sheet;
    } sheets[] = {{u"CPhysForesheetP", boat->ForesheetP},           {u"CPhysForesheetS", boat->ForesheetS},
                  {u"CPhysGennakerSheetP", boat->GennakerSheetP},   {u"CPhysGennakerSheetS", boat->GennakerSheetS},
                  {u"CPhysMainsheet", boat->Mainsheet},             {u"CPhysSpinnakerSheetP", boat->SpinnakerSheetP},
                  {u"CPhysSpinnakerSheetS", boat->SpinnakerSheetS}};
    for (const auto& s : sheets)
        if (s.sheet && !PhysFileReadSheet(c, s.className, s.sheet))
            return false;
    if (!PhysFileReadCrew(c, boat->Crew))
        return false;
    if (boat->Traveler) {
        float sensitivity;
        if (!c.BeginFrame(u"CPhysTraveler", boat->Traveler) || !c.Float(u"CtrlSensDsgn", &sensitivity))
            return false;
        PhysFileSetInput(boat->Traveler->Controller, sensitivity);
        if (!c.End())
            return false;
    }
    if (!c.End())
        return false;
    // Point masses may be negative; the boat as a whole must still weigh something.
    boat->UpdateMass();
    return boat->subtreeMass > 0 || c.Fail(kErrorInvalidData);
}

} // namespace

void PhysBoatLoad(const StrW& fileName, CPhysBoat* boat, int32_t* error) {
    *error = 0;
    // The constructor reports a failed open through error, and the tree is then left untouched.
    CKDQFileReader reader(&fileName, false, nullptr, 0, error);
    if (*error == 0)
        PhysBoatRead(reader, boat, error);
}

// Can be called on its own with a reader that is already open. Kind and version are checked before
// anything is applied, so a file of another kind changes nothing in the tree.
void PhysBoatRead(CKDQFileReader& reader, CPhysBoat* boat, int32_t* error) {
    *error = 0;
    if (!KDQReadFileKind(reader, kKDQFileHeaderName, kPhysBoatFileKind, kPhysBoatFileVersion, kPhysBoatFileVersion,
                         nullptr, error))
        return;
    // The frame set starts empty for every read, so a reference can never match a frame left from
    // another file.
    SPhysBoatReadContext context{&reader, error, {}};
    // The returned bool is dropped because the same outcome is already in *error.
    PhysFileReadBoat(context, boat);
}
