// Reading and writing the floater design file.
#include "SimDsgn/Floater/DsgnFloaterFile.h"

#include "SimDsgn/Floater/DsgnFloater.h"
#include "SimDsgn/Floater/DsgnObjectFile.h"
#include "SimDsgn/Floater/DsgnObjectFileHeader.h"

#include "Sim/Phys/SimCalcMesh.h"
#include "foundation/containers/ItemArray.h"

#include <cstring>

namespace {

// The 25 values of the object, as read before any is applied.
struct SDsgnFloaterValues {
    // Filled by DsgnFloaterReadValues and handed to the setters by DsgnFloaterApplyValues. The
    // members have no defaults of their own, so the struct is usable only after a complete read.
    StrW name, matName, texture;
    GUID guid;
    SDouble4x4 matrix0;
    SFloat3 aeroCd, cg, hydroCd, inertia, posFloater;
    float eFactor, hydroCdRz, hydroDzFactor, mass, matE, matStrainMax, matStressMax, posZ0, radius, repeat;
    int32_t faceCount;
    // Bytes, as ReadBool fills them; they become bool by a comparison with 0 when applied.
    uint8_t hasAnchor, showLine;
    SFloat2 hydroDRFactor, r0;
};

// Names, types and order must match DsgnFloaterReadValues line for line; a value added to one
// belongs in the other at the same place. The chain stops at the first failed write and returns
// false. Areas, stiffness, damping, waterline and calculated mass are not written, since they
// follow from the hull, the pose and the values stored here.
bool DsgnFloaterWriteValues(IKDQFileWriter* w, CDsgnFloater* f, int32_t* e) {
    // Only x and y of R0 are stored; loading sets z to 0.
    const SFloat2 r0 = {f->CDsgnFrame::GetR0()->x, f->CDsgnFrame::GetR0()->y};
    return DsgnWriteFrameHeader(w, f, e) && w->WriteFloat3(u"AeroCd", f->GetAeroCd(), e) &&
           w->WriteFloat3(u"CG", f->GetCG(), e) && w->WriteFloat(u"EFactor", f->GetEFactor(), e) &&
           w->WriteInt32(u"FaceCount", f->GetFaceCount(), e) && w->WriteBool(u"HasAnchor", f->GetHasAnchor(), e) &&
           w->WriteFloat3(u"HydroCd", f->GetHydroCd(), e) && w->WriteFloat(u"HydroCdRz", f->GetHydroCdRz(), e) &&
           w->WriteFloat2(u"HydroDRFactor", f->GetHydroDRFactor(), e) &&
           w->WriteFloat(u"HydroDzFactor", f->GetHydroDzFactor(), e) &&
           w->WriteFloat3(u"Inertia", f->GetInertia(), e) && w->WriteFloat(u"Mass", f->GetMass(), e) &&
           w->WriteFloat(u"MatE", f->GetMatE(), e) && w->WriteStr(u"MatName", f->GetMatName(), e) &&
           w->WriteFloat(u"MatStrainMax", f->GetMatStrainMax(), e) &&
           w->WriteFloat(u"MatStressMax", f->GetMatStressMax(), e) &&
           w->WriteFloat3(u"PosFloater", f->GetPosFloater(), e) &&
           w->WriteFloat(u"PosZ0", f->CDsgnFrame::GetPos0()->z, e) && w->WriteFloat2(u"R0", &r0, e) &&
           w->WriteFloat(u"Radius", f->GetRadius(), e) && w->WriteBool(u"ShowAnchorLine", f->GetShowAnchorLine(), e) &&
           w->WriteFileLink(u"TextureFileName", f->GetTextureFileName(), e) &&
           w->WriteFloat(u"TextureRepeat", f->GetTextureRepeat(), e);
}

// The flag comes first and tells the reader whether the two arrays follow. Without a mesh it is
// the whole block.
bool DsgnFloaterWriteCalcMesh(IKDQFileWriter* writer, CSimCalcMesh* mesh, int32_t* error) {
    if (!writer->WriteBool(u"HasCalcMesh", mesh != nullptr, error))
        return false;
    if (!mesh)
        return true;
    CItemArray<int32_t> indices;
    CItemArray<SFloat3> vertices;
    // Both arrays get their full size first, because the mesh copies straight into their memory.
    indices.SetCount(mesh->GetIndexCount());
    vertices.SetCount(mesh->GetVertexCount());
    mesh->GetIndices(indices.data);
    mesh->GetVertices(vertices.data);
    // The mesh hands out signed indices and the file holds unsigned ones of the same width, so the
    // memory is written as it stands.
    return writer->WriteUInt32Array(u"CalcMeshIndices", indices.count, reinterpret_cast<uint32_t*>(indices.data),
                                    error) &&
           writer->WriteFloat3Array(u"CalcMeshVertices", vertices.count, vertices.data, error);
}

// The order of the blocks is the file's layout, and DsgnFloaterReadBody takes them in the same
// order. The calculation mesh stays last, so that on loading the pose and the mass are already set
// when the hull arrives.
bool DsgnFloaterWriteBody(IKDQFileWriter* writer, CDsgnFloater* floater, int32_t* error) {
    const StrW floaterClass(u"CDsgnFloater");
    return DsgnWriteObjectFileHeader(writer, kDsgnFloaterFileKind, floater, error) &&
           writer->WriteObjectBegin(floater, &floaterClass, error) && DsgnFloaterWriteValues(writer, floater, error) &&
           DsgnWriteMeshList(writer, floater, error) &&
           DsgnWriteSphereBlock(writer, floater->CDsgnFrame::GetSimFrame(), error) &&
           DsgnFloaterWriteCalcMesh(writer, floater->GetCalcMesh(), error) && writer->WriteObjectEnd(error);
}

// Touches no floater: after a failure `v` is only partly filled and the caller must drop it.
bool DsgnFloaterReadValues(IKDQFileReader* r, SDsgnFloaterValues& v, int32_t* e) {
    return DsgnReadFrameHeader(r, &v.name, &v.guid, &v.matrix0, e) && r->ReadFloat3(u"AeroCd", &v.aeroCd, e) &&
           r->ReadFloat3(u"CG", &v.cg, e) && r->ReadFloat(u"EFactor", &v.eFactor, e) &&
           r->ReadInt32(u"FaceCount", &v.faceCount, e) && r->ReadBool(u"HasAnchor", &v.hasAnchor, e) &&
           r->ReadFloat3(u"HydroCd", &v.hydroCd, e) && r->ReadFloat(u"HydroCdRz", &v.hydroCdRz, e) &&
           r->ReadFloat2(u"HydroDRFactor", &v.hydroDRFactor, e) &&
           r->ReadFloat(u"HydroDzFactor", &v.hydroDzFactor, e) && r->ReadFloat3(u"Inertia", &v.inertia, e) &&
           r->ReadFloat(u"Mass", &v.mass, e) && r->ReadFloat(u"MatE", &v.matE, e) &&
           r->ReadStr(u"MatName", &v.matName, e) && r->ReadFloat(u"MatStrainMax", &v.matStrainMax, e) &&
           r->ReadFloat(u"MatStressMax", &v.matStressMax, e) && r->ReadFloat3(u"PosFloater", &v.posFloater, e) &&
           r->ReadFloat(u"PosZ0", &v.posZ0, e) && r->ReadFloat2(u"R0", &v.r0, e) &&
           r->ReadFloat(u"Radius", &v.radius, e) && r->ReadBool(u"ShowAnchorLine", &v.showLine, e) &&
           r->ReadFileLink(u"TextureFileName", &v.texture, e) && r->ReadFloat(u"TextureRepeat", &v.repeat, e);
}

// Goes through the setters, so the damping ratios are clamped and the mass object is rebuilt as
// for values entered by hand. SetPos0 and SetR0 also run the hydrostatics: on a floater without a
// calculation mesh that only marks it modified, on one that has a mesh it computes from that
// earlier hull until the file's own mesh replaces it.
void DsgnFloaterApplyValues(CDsgnFloater* f, const SDsgnFloaterValues& v) {
    f->CDsgnFrame::SetName(&v.name);
    f->SetMassCGInertia(v.mass, &v.cg, &v.inertia);
    f->CDsgnFrame::SetGUID(&v.guid);
    f->SetAeroCd(&v.aeroCd);
    f->SetEFactor(v.eFactor);
    f->SetFaceCount(v.faceCount);
    f->SetHasAnchor(v.hasAnchor != 0);
    f->SetHydroCd(&v.hydroCd);
    f->SetHydroCdRz(v.hydroCdRz);
    f->SetHydroDRFactor(&v.hydroDRFactor);
    f->SetHydroDzFactor(v.hydroDzFactor);
    f->SetMatE(v.matE);
    f->SetMatName(&v.matName);
    f->SetMatStrainMax(v.matStrainMax);
    f->SetMatStressMax(v.matStressMax);
    // The file keeps only the height of Pos0; x and y become 0.
    const SFloat3 pos0 = {0, 0, v.posZ0};
    f->SetPos0(&pos0);
    f->SetPosFloater(&v.posFloater);
    const SFloat3 r0 = {v.r0.x, v.r0.y, 0};
    f->SetR0(&r0);
    f->SetRadius(v.radius);
    f->SetShowAnchorLine(v.showLine != 0);
    f->SetTextureFileName(&v.texture);
    f->SetTextureRepeat(v.repeat);
}

// Returns true without a mesh in two cases, a cleared flag or an empty array; the floater's
// calculation mesh is then left as it is.
bool DsgnFloaterReadCalcMesh(IKDQFileReader* reader, CDsgnFloater* floater, int32_t* error) {
    uint8_t has;
    if (!reader->ReadBool(u"HasCalcMesh", &has, error))
        return false;
    if (!has)
        return true;
    int32_t indexCount = 0, vertexCount = 0;
    uint32_t* indexData = nullptr;
    SFloat3* vertexData = nullptr;
    // The reader's arrays last until its next array read: the indices are copied first.
    CItemArray<uint32_t> indices;
    if (!reader->ReadUInt32Array(u"CalcMeshIndices", &indexCount, &indexData, error))
        return false;
    indices.SetCount(indexCount);
    // Skipped for an empty array, whose data pointers may be null.
    if (indexCount > 0)
        std::memcpy(indices.data, indexData, size_t(indexCount) * sizeof(uint32_t));
    if (!reader->ReadFloat3Array(u"CalcMeshVertices", &vertexCount, &vertexData, error))
        return false;
    if (indexCount == 0 || vertexCount == 0)
        return true;
    // SetCalcMesh would ignore such a mesh without a word, so the indices are tested here to give
    // the caller an error. With 8 vertices, index 7 passes and index 8 is a format error.
    for (int32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= uint32_t(vertexCount)) {
            *error = kErrorFileFormat;
            return false;
        }
    // The vertices still lie in the reader's memory, so this must come before another array is
    // read. The call also recomputes the hydrostatics, now with the loaded pose, mass and damping
    // ratios.
    floater->SetCalcMesh(vertexData, vertexCount, indices.data, indexCount);
    return true;
}

bool DsgnFloaterReadBody(CKDQFileReader& reader, CDsgnFloater* floater, int32_t* error) {
    SDsgnObjectFileHeader header;
    SDsgnFloaterValues values;
    // Until this chain has succeeded the floater is unchanged, so a file of another kind or one
    // cut short within the values does no harm to it.
    if (!DsgnReadObjectFileHeader(reader, kDsgnFloaterFileKind, &header, error) ||
        !reader.ReadObjectBegin(u"CDsgnFloater", error) || !DsgnFloaterReadValues(&reader, values, error))
        return false;
    // Comes before the remaining blocks, because the calculation mesh needs the new pose and mass
    // for its hydrostatics.
    DsgnFloaterApplyValues(floater, values);
    return reader.RegisterObject(floater, error) && DsgnReadMeshList(&reader, floater, error) &&
           DsgnReadSphereBlock(&reader, floater->CDsgnFrame::GetSimFrame(), error) &&
           DsgnFloaterReadCalcMesh(&reader, floater, error) && reader.ReadObjectEnd(error);
}

} // namespace

// The result of DsgnFloaterReadBody is dropped on purpose: a failure reaches the caller through
// `error`, which the body and DsgnLoadObjectFile share.
void DsgnFloaterLoad(const StrW& fileName, bool refuseText, CDsgnFloater* floater, int32_t* error) {
    DsgnLoadObjectFile(
        fileName, refuseText, [&](CKDQFileReader& reader) { DsgnFloaterReadBody(reader, floater, error); }, error);
}

void DsgnFloaterLoadStream(CStream* source, const StrW& folder, bool refuseText, CDsgnFloater* floater,
                           int32_t* error) {
    DsgnLoadObjectStream(
        source, folder, refuseText, [&](CKDQFileReader& reader) { DsgnFloaterReadBody(reader, floater, error); },
        error);
}

// Stops after the header, so no floater is needed and the object behind it is not read.
void DsgnFloaterLoadFileHeader(const StrW& fileName, bool refuseText, CDsgnFloaterFileHeader* header,
                               int32_t* error) {
    DsgnLoadObjectFile(
        fileName, refuseText, [&](CKDQFileReader& reader) { DsgnReadObjectFileHeaderInto(reader, kDsgnFloaterFileKind, header, error); }, error);
}

void DsgnFloaterLoadFileHeaderStream(CStream* source, const StrW& folder, bool refuseText,
                                     CDsgnFloaterFileHeader* header, int32_t* error) {
    DsgnLoadObjectStream(
        source, folder, refuseText, [&](CKDQFileReader& reader) { DsgnReadObjectFileHeaderInto(reader, kDsgnFloaterFileKind, header, error); },
        error);
}

// The body reports into the slot that DsgnSaveObjectFile passes it, not into `error` directly. The
// file kind given here must be the one DsgnFloaterWriteBody puts in the header.
void DsgnFloaterSave1_0_0_0(const StrW& fileName, CDsgnFloater* floater, bool asText, int32_t* error) {
    DsgnSaveObjectFile(
        fileName, asText, kDsgnFloaterFileKind,
        [floater](IKDQFileWriter* writer, int32_t* e) { return DsgnFloaterWriteBody(writer, floater, e); }, error);
}
