// The foil keys and the keel list of a hull in the boat design file.
#include "SimDsgn/Boat/DsgnHull.h"
#include "SimDsgn/Boat/DsgnPartFiles.h"
#include "SimDsgn/Frame/DsgnFrameFile.h"

#include "foundation/core/ErrorCodes.h"
#include "kdqfile/KDQTypes.h"
#include "korvanel/KDQFile.hpp"

#include <utility>
#include <vector>

// Supplies the steps shared by the parts of the boat file, and with them reads and writes the
// keels of a hull. References between objects are settled by address: frames are registered and
// written under the address of their CDsgnFrame part, and DsgnFrameAt looks for that address in
// the tree below a given frame. A keel is created from its class name, then takes its frame
// record, the keys of its kind, the foil keys with the hydro mesh, and its meshes. The writers
// repeat that order exactly.
CDsgnFrame* DsgnFrameAt(CDsgnFrame* frame, const void* address) {
    // The address is only compared and never followed, so it may belong to an object of any type.
    // A null address matches no frame.
    if (static_cast<const void*>(frame) == address)
        return frame;
    // Goes down each child's whole branch before the next child. An address belongs to one frame
    // only, so the first match is the answer.
    for (int32_t i = 0; i < frame->GetChildCount(); ++i)
        if (CDsgnFrame* found = DsgnFrameAt(frame->Child(i), address))
            return found;
    return nullptr;
}

// Passing a part as CDsgnFrame adjusts the pointer to its frame part, so what is registered here
// is the very address DsgnFrameAt compares with. Registering a part directly could give a
// different one.
bool DsgnRegisterFrame(IKDQFileReader* reader, CDsgnFrame* frame, int32_t* error) {
    return reader->RegisterObject(static_cast<void*>(frame), error);
}

// Opens the object and leaves it open: the caller adds its keys and must finish with
// WriteObjectEnd. The class name comes from the caller because the readers pick the kind of part
// by it.
bool DsgnWritePartBegin(IKDQFileWriter* writer, CDsgnFrame* frame, const char16_t* className, int32_t* error) {
    const StrW name(className);
    return writer->WriteObjectBegin(static_cast<const void*>(frame), &name, error) &&
           writer->WriteGUID(u"GUID", frame->GetGUID(), error) && DsgnWriteFrameRecord(writer, frame, error);
}

// The six plain keys are read and the reference is checked before the first setter runs. The mesh
// arrays come last and are handled on their own, so when they fail, the new coefficients and the
// clipping plane are already in place.
bool DsgnReadFoilKeys(IKDQFileReader* reader, CDsgnHydroFoilCore* foil, int32_t* error) {
    float arCorrection, cd0, cl90;
    void* reference = nullptr;
    SFloat3 point, normal;
    if (!reader->ReadFloat(u"ARCorrection", &arCorrection, error) || !reader->ReadFloat(u"Cd0", &cd0, error) ||
        !reader->ReadFloat(u"Cl90", &cl90, error) || !reader->ReadObjRef(u"ClippingPlaneFrame", &reference, error) ||
        !reader->ReadFloat3(u"ClippingPlanePos", &point, error) ||
        !reader->ReadFloat3(u"ClippingPlaneNormal", &normal, error))
        return false;
    // Any registered object may be named (a mesh, a collision object): only a frame of this boat is
    // taken, found by its address among the boat's frames.
    CDsgnFrame* frame = nullptr;
    // Without a reference the frame stays null and the plane is set with no frame; that is a valid
    // state.
    if (reference) {
        // A foil that is not under a root is searched from itself, so it can then refer only to
        // itself and to frames below it.
        CDsgnFrame* top = foil->Root() ? static_cast<CDsgnFrame*>(foil->Root()) : foil;
        frame = DsgnFrameAt(top, reference);
        if (!frame) {
            *error = kErrorKDQRead;
            return false;
        }
    }
    foil->SetARCorrection(arCorrection);
    foil->SetCd0(cd0);
    foil->SetCl90(cl90);
    // The plane refers to the frame through its interface side, so the frame found is converted
    // first.
    const SHydroFoilClippingPlane plane = {CDsgnFrame::FaceOf(frame), point, normal};
    foil->SetClippingPlane(&plane);
    return DsgnReadHydroArrays(reader, foil, u"HydroMeshIndices", u"HydroMeshVertices", error);
}

// Reads a mesh for any part that offers TakeHydroMesh. The names of the two array keys come from
// the caller, so different parts can store their meshes under different keys.
template <typename Part>
bool DsgnReadHydroArrays(IKDQFileReader* reader, Part* part, const char16_t* indicesKey, const char16_t* verticesKey,
                         int32_t* error) {
    StrW sourceName;
    int32_t indexCount, vertexCount;
    uint32_t* indexBuffer;
    SFloat3* vertices;
    if (!reader->ReadStr(u"SourceFileName", &sourceName, error) ||
        !reader->ReadUInt32Array(indicesKey, &indexCount, &indexBuffer, error))
        return false;
    // The reader reuses its buffer for the next array.
    std::vector<uint32_t> indices(indexBuffer, indexBuffer + indexCount);
    if (!reader->ReadFloat3Array(verticesKey, &vertexCount, &vertices, error))
        return false;
    // One empty array is enough to mean that there is no mesh: 0 indices with 8 vertices succeeds
    // and changes nothing in the part. Both arrays have been read by then, so the reader stands at
    // the next key in any case.
    if (indexCount == 0 || vertexCount == 0)
        return true;
    // The part decides whether the arrays fit together, and a refusal counts as a fault in the
    // file format. The index list is moved, so it must not be used after this call.
    if (!part->TakeHydroMesh(sourceName, vertices, vertexCount, std::move(indices))) {
        *error = kErrorFileFormat;
        return false;
    }
    return true;
}

// The template's body is in a source file, so the types it is used with elsewhere must be named
// here. A further kind of part needs its own line, or linking fails.
template bool DsgnReadHydroArrays(IKDQFileReader*, CDsgnHull*, const char16_t*, const char16_t*, int32_t*);
template bool DsgnReadHydroArrays(IKDQFileReader*, CDsgnHydroFoilCore*, const char16_t*, const char16_t*, int32_t*);

// An empty mesh is written as two arrays of length 0, which the reader takes as no mesh, so no
// flag is needed.
bool DsgnWriteHydroArrays(IKDQFileWriter* writer, const CDsgnHydroMesh& mesh, const char16_t* indicesKey,
                          const char16_t* verticesKey, int32_t* error) {
    return writer->WriteStr(u"SourceFileName", &mesh.SourceName(), error) &&
           writer->WriteUInt32Array(indicesKey, int32_t(mesh.Indices().size()), mesh.Indices().data(), error) &&
           writer->WriteFloat3Array(verticesKey, mesh.VertexCount(), mesh.Vertices().data(), error);
}

// The reference is written from ClippingFrame() and not from the interface pointer in the plane,
// because reading matches it against frame addresses.
bool DsgnWriteFoilKeys(IKDQFileWriter* writer, CDsgnHydroFoilCore* foil, int32_t* error) {
    const SHydroFoilClippingPlane& plane = *foil->GetClippingPlane();
    return writer->WriteFloat(u"ARCorrection", foil->GetARCorrection(), error) &&
           writer->WriteFloat(u"Cd0", foil->GetCd0(), error) && writer->WriteFloat(u"Cl90", foil->GetCl90(), error) &&
           writer->WriteObjRef(u"ClippingPlaneFrame", static_cast<const void*>(foil->ClippingFrame()), error) &&
           writer->WriteFloat3(u"ClippingPlanePos", &plane.point, error) &&
           writer->WriteFloat3(u"ClippingPlaneNormal", &plane.normal, error) &&
           DsgnWriteHydroArrays(writer, foil->HydroArrays(), u"HydroMeshIndices", u"HydroMeshVertices", error);
}

namespace {

// The keys of each kind, read whole before the limits go first and the rest value last, so that the
// simulated twin clamps into the limits read.
bool DsgnReadKeelKindKeys(IKDQFileReader* reader, CDsgnHydroFoilCore* keel, int32_t* error) {
    // The kind is taken from the object that was just created. A fixed keel matches none of the
    // branches, so it reads no key and succeeds.
    if (auto* canting = dynamic_cast<CDsgnCantingKeel*>(keel)) {
        float sensitivity, rest, upper, lower;
        if (!reader->ReadFloat(u"CtrlSensDsgn", &sensitivity, error))
            return false;
        // The sensitivity stands apart from the limits, so it is applied at once and stays set
        // even if the three values after it fail.
        canting->SetCtrlSensDsgn(sensitivity);
        if (!reader->ReadFloat(u"Rx0", &rest, error) || !reader->ReadFloat(u"RxMax", &upper, error) ||
            !reader->ReadFloat(u"RxMin", &lower, error))
            return false;
        // The file has the rest value first, but it is set last. With limits of -40 and 40 and a
        // rest of 30, setting the 30 first could clamp it into whatever limits the simulated keel
        // had before.
        canting->SetRxMax(upper);
        canting->SetRxMin(lower);
        canting->SetRx0(rest);
    } else if (auto* swing = dynamic_cast<CDsgnSwingKeel*>(keel)) {
        float rest, upper, lower;
        if (!reader->ReadFloat(u"Ry0", &rest, error) || !reader->ReadFloat(u"RyMax", &upper, error) ||
            !reader->ReadFloat(u"RyMin", &lower, error))
            return false;
        // Limits before the rest value, for the same reason as with the canting keel.
        swing->SetRyMax(upper);
        swing->SetRyMin(lower);
        swing->SetRy0(rest);
    } else if (auto* dagger = dynamic_cast<CDsgnDaggerboard*>(keel)) {
        SFloat3 travel;
        float rest;
        if (!reader->ReadFloat3(u"PosDelta", &travel, error) || !reader->ReadFloat(u"PosRel0", &rest, error))
            return false;
        dagger->SetPosDelta(&travel);
        dagger->SetPosRel0(rest);
        // The daggerboard is also moved to its rest position, so that its current position agrees
        // with the value read. With a PosRel0 of 0.5 both become 0.5.
        dagger->SetPosRel(rest);
    } else if (auto* lee = dynamic_cast<CDsgnLeeboard*>(keel)) {
        float position, rest, upper, lower;
        if (!reader->ReadFloat(u"PosRel0", &position, error) || !reader->ReadFloat(u"Ry0", &rest, error) ||
            !reader->ReadFloat(u"RyMax", &upper, error) || !reader->ReadFloat(u"RyMin", &lower, error))
            return false;
        lee->SetPosRel0(position);
        lee->SetRyMax(upper);
        lee->SetRyMin(lower);
        lee->SetRy0(rest);
    }
    return true;
}

// Tests the kinds in the reader's order and writes the same keys in the same sequence for each. A
// kind that matches none, such as the fixed keel, writes nothing; a new kind with keys of its own
// needs a branch in both functions.
bool DsgnWriteKeelKindKeys(IKDQFileWriter* writer, CDsgnHydroFoilCore* keel, int32_t* error) {
    if (auto* canting = dynamic_cast<CDsgnCantingKeel*>(keel))
        return writer->WriteFloat(u"CtrlSensDsgn", canting->GetCtrlSensDsgn(), error) &&
               writer->WriteFloat(u"Rx0", canting->GetRx0(), error) &&
               writer->WriteFloat(u"RxMax", canting->GetRxMax(), error) &&
               writer->WriteFloat(u"RxMin", canting->GetRxMin(), error);
    if (auto* swing = dynamic_cast<CDsgnSwingKeel*>(keel))
        return writer->WriteFloat(u"Ry0", swing->GetRy0(), error) &&
               writer->WriteFloat(u"RyMax", swing->GetRyMax(), error) &&
               writer->WriteFloat(u"RyMin", swing->GetRyMin(), error);
    if (auto* dagger = dynamic_cast<CDsgnDaggerboard*>(keel))
        return writer->WriteFloat3(u"PosDelta", dagger->GetPosDelta(), error) &&
               writer->WriteFloat(u"PosRel0", dagger->GetPosRel0(), error);
    if (auto* lee = dynamic_cast<CDsgnLeeboard*>(keel))
        return writer->WriteFloat(u"PosRel0", lee->GetPosRel0(), error) &&
               writer->WriteFloat(u"Ry0", lee->GetRy0(), error) && writer->WriteFloat(u"RyMax", lee->GetRyMax(), error) &&
               writer->WriteFloat(u"RyMin", lee->GetRyMin(), error);
    return true;
}

// Null can mean an unknown class or a keel the hull did not create. DsgnReadKeels rules out the
// first beforehand, so it can report the two differently.
CDsgnHydroFoilCore* DsgnCreateKeelOfClass(CDsgnHull* hull, const StrW& className, const GUID* guid) {
    if (className.EqualsChars(u"CDsgnFixedKeel"))
        return hull->CreateFixedKeel(guid);
    if (className.EqualsChars(u"CDsgnCantingKeel"))
        return hull->CreateCantingKeel(guid);
    if (className.EqualsChars(u"CDsgnSwingKeel"))
        return hull->CreateSwingKeel(guid);
    if (className.EqualsChars(u"CDsgnDaggerboard"))
        return hull->CreateDaggerboard(guid);
    if (className.EqualsChars(u"CDsgnLeeboard"))
        return hull->CreateLeeboard(guid);
    return nullptr;
}

// Must list the same names as DsgnCreateKeelOfClass. A name missing here is refused as a class
// mismatch although it could be created, and one missing there ends as invalid data.
bool DsgnIsKeelClass(const StrW& className) {
    for (const char16_t* name :
         {u"CDsgnFixedKeel", u"CDsgnCantingKeel", u"CDsgnSwingKeel", u"CDsgnDaggerboard", u"CDsgnLeeboard"})
        if (className.EqualsChars(name))
            return true;
    return false;
}

} // namespace

// Adds the keels to those the hull already has. A count of 0 is valid and reads nothing more. On a
// failure the keels created so far, including the current one, stay on the hull.
bool DsgnReadKeels(IKDQFileReader* reader, CDsgnHull* hull, int32_t* error) {
    int32_t count;
    if (!reader->ReadInt32(u"KeelCount", &count, error) || !DsgnCheckCount(count, error))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        StrW className;
        GUID guid;
        if (!reader->ReadObjectClass(&className, error))
            return false;
        // Tested before the GUID is read or anything is created, so an unknown class leaves the
        // hull unchanged by this entry and is reported with the reader's own mismatch code.
        if (!DsgnIsKeelClass(className)) {
            *error = reader->ClassTypeMismatch();
            return false;
        }
        if (!reader->ReadGUID(u"GUID", &guid, error))
            return false;
        CDsgnHydroFoilCore* keel = DsgnCreateKeelOfClass(hull, className, &guid);
        if (!keel) {
            *error = kErrorInvalidData;
            return false;
        }
        // Registration comes before the foil keys, as these hold a reference to a frame. The keys
        // of the kind stand between the frame record and the foil keys, just as DsgnWriteKeels
        // places them.
        if (!DsgnReadFrameRecord(reader, keel, error) || !DsgnRegisterFrame(reader, keel, error) ||
            !DsgnReadKeelKindKeys(reader, keel, error) || !DsgnReadFoilKeys(reader, keel, error) ||
            !DsgnReadMeshes(reader, keel, error) || !reader->ReadObjectEnd(error))
            return false;
    }
    return true;
}

// The count is written first and asked again by the loop, so the number of keels must stay the
// same during the write.
bool DsgnWriteKeels(IKDQFileWriter* writer, CDsgnHull* hull, int32_t* error) {
    if (!writer->WriteInt32(u"KeelCount", hull->GetKeelCount(), error))
        return false;
    for (int32_t i = 0; i < hull->GetKeelCount(); ++i) {
        CDsgnHydroFoilCore* keel = hull->KeelAt(i);
        // FileClassName() has to give a name that DsgnIsKeelClass accepts, or the file written
        // here could not be read back.
        if (!DsgnWritePartBegin(writer, keel, keel->FileClassName(), error) ||
            !DsgnWriteKeelKindKeys(writer, keel, error) || !DsgnWriteFoilKeys(writer, keel, error) ||
            !DsgnWriteMeshes(writer, keel, error) || !writer->WriteObjectEnd(error))
            return false;
    }
    return true;
}
