// The scenery design file's terrain block: vertices and faces as records, then the materials.
#include "SimDsgn/Scenery/DsgnSceneryFile.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "foundation/containers/StrWList.h"
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"
#include "korvanel/DsgnScenery.hpp"

#include <cstring>

namespace {

// Reads and writes a scenery design's terrain mesh as nested KDQ objects: two record layouts, the
// vertex and face arrays, the base material, a count, then one object per detail material. Reader
// and writer name the same items in the same order, so a change on one side needs the same change
// on the other. Reading collects the material names in file order and hands them to AddGeometry
// with the records, so that a vertex's Material can pick a name from that list. The same error
// slot passes through the steps, and the first failure ends the whole read or write.
const SKDQStructMember kTerrainVertexMembers[] = {
    {u"Pos", kKDQDouble3}, {u"Normal", kKDQFloat3}, {u"BaseTex", kKDQFloat2}, {u"Material", kKDQInt32},
    {u"", kKDQStructDefEnd},
};
// Three vertex indices, 12 bytes a face. As with the vertex table, the order and types of the
// members have to match the C++ struct, because ReadTerrainRecords copies whole records without
// converting fields. The kKDQStructDefEnd entry closes the table and has to stay last.
const SKDQStructMember kTerrainFaceMembers[] = {
    {u"I0", kKDQInt32}, {u"I1", kKDQInt32}, {u"I2", kKDQInt32}, {u"", kKDQStructDefEnd},
};

// Reported when the mesh hands out no further detail material, which ends the read.
constexpr int32_t kErrorTerrainMaterialCount = 0x1F0000;

// The records of a structure array, copied out of the reader's buffer.
template <typename Record>
bool ReadTerrainRecords(CKDQFileReader& reader, const char16_t* name, const SKDQStructMember* members,
                        CItemArray<Record>* out, int32_t* error) {
    int32_t count = 0;
    // Points into the reader's buffer, so nothing is freed here and the pointer is not kept after
    // the copy.
    void* records = nullptr;
    if (!reader.ReadStructArray(name, members, &count, &records, error))
        return false;
    out->SetCount(count);
    // An empty array is a valid result: count 0 skips memcpy, which must not be given a null
    // pointer even for zero bytes. Two vertices of 48 bytes by the member table (24 + 12 + 8 + 4)
    // copy 96 bytes.
    if (count > 0)
        std::memcpy(out->data, records, size_t(count) * sizeof(Record));
    return true;
}

// Fills the base material the mesh already has instead of adding one. The values are read into
// locals first, so a failed read leaves the material's settings as they were.
bool ReadTerrainBaseMaterial(CKDQFileReader& reader, IDsgnSceneryMesh* mesh, int32_t* error) {
    IDsgnSceneryBaseMaterial* base = mesh->GetBaseMaterial();
    float glossiness = 0, specular = 0;
    StrW bump, diff, spec;
    if (!reader.ReadObjectBegin(u"CDsgnSceneryBaseMaterial", error) || !reader.RegisterObject(base, error) ||
        !reader.ReadFloat(u"Glossiness", &glossiness, error) || !reader.ReadFloat(u"SpecularLevel", &specular, error) ||
        !reader.ReadFileLink(u"TextureBumpPath", &bump, error) ||
        !reader.ReadFileLink(u"TextureDiffPath", &diff, error) ||
        !reader.ReadFileLink(u"TextureSpecPath", &spec, error))
        return false;
    base->SetGlossiness(glossiness);
    base->SetSpecularLevel(specular);
    base->SetTextureBumpPath(bump);
    base->SetTextureDiffPath(diff);
    base->SetTextureSpecPath(spec);
    // Has to follow the setters, because it builds from the paths and values set above. It returns
    // nothing, so the error slot is the only sign of failure. Passing false for force lets packed
    // files already in the work folder be reused.
    base->BuildTextures(false, error);
    return *error == 0 && reader.ReadObjectEnd(error);
}

// The nine texture keys in file order, with the material's setters and getters.
struct STerrainTextureKey {
    const char16_t* name;
    void (IDsgnSceneryDetailMaterial::*set)(const StrW&);
    const StrW* (IDsgnSceneryDetailMaterial::*get)();
};
// Reading and writing both walk this table, so its order is the file's order.
// ReadTerrainDetailMaterial also counts on exactly nine rows; a row added here needs its textures
// array and loop bound changed too.
const STerrainTextureKey kTerrainTextureKeys[] = {
    {u"TextureBumpPathX", &IDsgnSceneryDetailMaterial::SetTextureBumpPathX, &IDsgnSceneryDetailMaterial::GetTextureBumpPathX},
    {u"TextureBumpPathY", &IDsgnSceneryDetailMaterial::SetTextureBumpPathY, &IDsgnSceneryDetailMaterial::GetTextureBumpPathY},
    {u"TextureBumpPathZ", &IDsgnSceneryDetailMaterial::SetTextureBumpPathZ, &IDsgnSceneryDetailMaterial::GetTextureBumpPathZ},
    {u"TextureDiffPathX", &IDsgnSceneryDetailMaterial::SetTextureDiffPathX, &IDsgnSceneryDetailMaterial::GetTextureDiffPathX},
    {u"TextureDiffPathY", &IDsgnSceneryDetailMaterial::SetTextureDiffPathY, &IDsgnSceneryDetailMaterial::GetTextureDiffPathY},
    {u"TextureDiffPathZ", &IDsgnSceneryDetailMaterial::SetTextureDiffPathZ, &IDsgnSceneryDetailMaterial::GetTextureDiffPathZ},
    {u"TextureSpecPathX", &IDsgnSceneryDetailMaterial::SetTextureSpecPathX, &IDsgnSceneryDetailMaterial::GetTextureSpecPathX},
    {u"TextureSpecPathY", &IDsgnSceneryDetailMaterial::SetTextureSpecPathY, &IDsgnSceneryDetailMaterial::GetTextureSpecPathY},
    {u"TextureSpecPathZ", &IDsgnSceneryDetailMaterial::SetTextureSpecPathZ, &IDsgnSceneryDetailMaterial::GetTextureSpecPathZ},
};

bool ReadTerrainDetailMaterial(CKDQFileReader& reader, IDsgnSceneryMesh* mesh, CStrWList<void>* names,
                               int32_t* error) {
    if (!reader.ReadObjectBegin(u"CDsgnSceneryDetailMaterial", error))
        return false;
    // The mesh creates the material and hands it out, so it is already part of the terrain while
    // its fields are being read. Null means the mesh would not add another one.
    IDsgnSceneryDetailMaterial* material = mesh->AddDetailMaterial();
    if (!material) {
        *error = kErrorTerrainMaterialCount;
        return false;
    }
    // Locals hold the fields until the last one has been read, so the setters below run only for a
    // complete record.
    SFloat3 glossiness{}, specular{};
    StrW name;
    StrW textures[9];
    int32_t detailType = 0, fadePixelSize = 0;
    float detailSize = 0;
    if (!reader.RegisterObject(material, error) || !reader.ReadFloat3(u"Glossiness", &glossiness, error) ||
        !reader.ReadStr(u"Name", &name, error) || !reader.ReadFloat3(u"SpecularLevel", &specular, error))
        return false;
    for (int32_t i = 0; i < 9; ++i)
        if (!reader.ReadFileLink(kTerrainTextureKeys[i].name, &textures[i], error))
            return false;
    if (!reader.ReadInt32(u"DetailType", &detailType, error) || !reader.ReadFloat(u"DetailSize", &detailSize, error) ||
        !reader.ReadInt32(u"FadePixelSize", &fadePixelSize, error))
        return false;
    // Another type keeps the one the material was made with.
    if (detailType == 0 || detailType == 1)
        material->SetDetailType(detailType);
    material->SetGlossiness(glossiness);
    material->SetName(name);
    material->SetSpecularLevel(specular);
    // The pointer advances in step with the table: textures[0] goes to SetTextureBumpPathX and
    // textures[8] to SetTextureSpecPathZ.
    const StrW* texture = textures;
    for (const STerrainTextureKey& key : kTerrainTextureKeys)
        (material->*key.set)(*texture++);
    material->SetDetailSize(detailSize);
    material->SetFadePixelSize(fadePixelSize);
    // Name, detail type and paths must be set by now: the packed files are named after the
    // material, and the type decides which axes are built.
    material->BuildTextures(false, error);
    if (*error)
        return false;
    // A vertex's Material refers to a position in this list, so names go in by file order, one per
    // material: after three materials, Material 2 means the third name.
    names->Add(name, nullptr);
    return reader.ReadObjectEnd(error);
}

bool WriteTerrainDetailMaterial(CKDQFileWriter& writer, IDsgnSceneryDetailMaterial* material, int32_t* error) {
    StrW cls(u"CDsgnSceneryDetailMaterial");
    // The writer takes these two by address, so they are copied into locals first.
    const SFloat3 glossiness = material->GetGlossiness();
    const SFloat3 specular = material->GetSpecularLevel();
    if (!writer.WriteObjectBegin(material, &cls, error) || !writer.WriteFloat3(u"Glossiness", &glossiness, error) ||
        !writer.WriteStr(u"Name", material->GetName(), error) ||
        !writer.WriteFloat3(u"SpecularLevel", &specular, error))
        return false;
    // Empty paths are written as well, since the reader asks for all nine keys in this order.
    for (const STerrainTextureKey& key : kTerrainTextureKeys)
        if (!writer.WriteFileLink(key.name, (material->*key.get)(), error))
            return false;
    return writer.WriteInt32(u"DetailType", material->GetDetailType(), error) &&
           writer.WriteFloat(u"DetailSize", material->GetDetailSize(), error) &&
           writer.WriteInt32(u"FadePixelSize", material->GetFadePixelSize(), error) && writer.WriteObjectEnd(error);
}

} // namespace

// Loads the terrain into the mesh. The records wait in local arrays because the file stores them
// before the materials, while AddGeometry needs the material names along with them. The old
// geometry is cleared only after the last material has been read, so a failure before that point
// does not reach the Clear.
bool DsgnSceneryReadTerrain(CKDQFileReader& reader, IDsgnSceneryMesh* mesh, int32_t* error) {
    CItemArray<IOVertexStruct> vertices;
    CItemArray<IOFaceStruct> faces;
    if (!reader.ReadObjectBegin(u"CDsgnSceneryMesh", error) ||
        !reader.ReadStructDef(u"IOVertexStruct", kTerrainVertexMembers, error) ||
        !reader.ReadStructDef(u"IOFaceStruct", kTerrainFaceMembers, error) || !reader.RegisterObject(mesh, error) ||
        !ReadTerrainRecords(reader, u"Vertices", kTerrainVertexMembers, &vertices, error) ||
        !ReadTerrainRecords(reader, u"Faces", kTerrainFaceMembers, &faces, error) ||
        !ReadTerrainBaseMaterial(reader, mesh, error))
        return false;
    // The saver names the count "DetailMaterialCount", older files "MaterialCount".
    StrW countName;
    uint8_t code = 0;
    // Peeking does not consume the item, so ReadInt32 below can still read the count under
    // whichever key was found. A name other than MaterialCount falls to DetailMaterialCount.
    if (!reader.PeekItem(&countName, &code, error))
        return false;
    const char16_t* countKey = countName == u"MaterialCount" ? u"MaterialCount" : u"DetailMaterialCount";
    int32_t count = 0;
    if (!reader.ReadInt32(countKey, &count, error))
        return false;
    CStrWList<void> names;
    for (int32_t i = 0; i < count; ++i)
        if (!ReadTerrainDetailMaterial(reader, mesh, &names, error))
            return false;
    // The file's terrain replaces the geometry; its materials were added above.
    mesh->Clear(true);
    // This also reports only through the error slot, which is therefore tested before the mesh
    // object is closed.
    mesh->AddGeometry(vertices.data, vertices.count, faces.data, faces.count, &names, error);
    return *error == 0 && reader.ReadObjectEnd(error);
}

bool DsgnSceneryWriteTerrain(CKDQFileWriter& writer, IDsgnSceneryMesh* mesh, int32_t* error) {
    CItemArray<IOVertexStruct> vertices;
    CItemArray<IOFaceStruct> faces;
    // Fetches the geometry as the same two record types the reader restores, so the arrays go to
    // the file without conversion.
    mesh->GetMeshData(&vertices, &faces, nullptr);
    StrW meshClass(u"CDsgnSceneryMesh");
    StrW baseClass(u"CDsgnSceneryBaseMaterial");
    IDsgnSceneryBaseMaterial* base = mesh->GetBaseMaterial();
    // The base material's object opens and closes inside the mesh object, after the arrays and
    // before the count, which is where ReadTerrainBaseMaterial looks for it.
    if (!writer.WriteObjectBegin(mesh, &meshClass, error) ||
        !writer.WriteStructDef(u"IOVertexStruct", kTerrainVertexMembers, error) ||
        !writer.WriteStructDef(u"IOFaceStruct", kTerrainFaceMembers, error) ||
        !writer.WriteStructArray(u"Vertices", kTerrainVertexMembers, vertices.count, vertices.data, error) ||
        !writer.WriteStructArray(u"Faces", kTerrainFaceMembers, faces.count, faces.data, error) ||
        !writer.WriteObjectBegin(base, &baseClass, error) ||
        !writer.WriteFloat(u"Glossiness", base->GetGlossiness(), error) ||
        !writer.WriteFloat(u"SpecularLevel", base->GetSpecularLevel(), error) ||
        !writer.WriteFileLink(u"TextureBumpPath", base->GetTextureBumpPath(), error) ||
        !writer.WriteFileLink(u"TextureDiffPath", base->GetTextureDiffPath(), error) ||
        !writer.WriteFileLink(u"TextureSpecPath", base->GetTextureSpecPath(), error) || !writer.WriteObjectEnd(error))
        return false;
    // Goes out ahead of the materials because the reader uses it as its loop bound; the loop below
    // writes exactly that many objects.
    const int32_t count = mesh->GetDetailMaterialCount();
    if (!writer.WriteInt32(u"DetailMaterialCount", count, error))
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (!WriteTerrainDetailMaterial(writer, mesh->GetDetailMaterial(i), error))
            return false;
    // Closes the mesh object opened first; the detail materials lie inside it, each already closed
    // by its own WriteObjectEnd.
    return writer.WriteObjectEnd(error);
}
