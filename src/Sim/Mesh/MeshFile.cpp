// Reading and writing the binary and the structured mesh files.
#include "Sim/Mesh/MeshFile.h"

#include "Q3D/MeshBounds.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/io/BufferedFileStream.h"
#include "foundation/io/FileCopy.h"
#include "foundation/io/Files.h"
#include "foundation/io/StreamFunctions.h"
#include "foundation/text/TextHelpers.h"
#include "kdqfile/KDQFileKind.h"
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"
#include "platform/d3d9/D3DX9.h"

#include "korvanel/Q3D.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Loads meshes from a compact binary form (".mesh") or a KDQ form (".mvmesh") and writes both.
// MeshFileLoad picks the reader by extension; the readers append levels and then materials to the
// caller's lists, in file order. Since the materials come last, the check that subsets name
// existing ones closes each read. A step that fails answers false with its code in the shared
// error slot, so chains of && stop at the first failure. The binary form keeps only position,
// normal, one texture coordinate and the diffuse texture; the KDQ form keeps the whole vertex and
// three textures.
constexpr char kSignature[12] = {'M', 'e', 'r', 'v', 'a', 'l', 'e', ' ', 'M', 'e', 's', 'h'};
constexpr uint32_t kFvfPositionNormalTex = 0x112;
constexpr int32_t kLevelConstant = 3;
constexpr uint32_t kMvmeshVersion0 = 0x01000000; // 1.0.0.0: "Transparent" instead of the type
constexpr uint32_t kMvmeshVersion1 = 0x01000001;
// Bytes of a binary material without its two texts' characters: two counts, 16 floats, the power.
constexpr int64_t kBinaryMaterialMinBytes = 4 + 64 + 4 + 4;
// Bytes of a binary level record with no vertices and faces (version 3.0; older ones lack one field).
constexpr int64_t kBinaryLevelMinBytes = 16;

// Serves reading and writing alike. Order and types must match the memory layout of SMeshVertex,
// because whole vertex blocks pass to and from the file reader and writer as they are. The entry
// with the null name ends the table.
const SKDQStructMember kVertexMembers[] = {
    {u"Pos", kKDQFloat3},       {u"Normal", kKDQFloat3},   {u"Tex", kKDQFloat2},      {u"Indices0", kKDQUInt8},
    {u"Indices1", kKDQUInt8},   {u"Indices2", kKDQUInt8},  {u"Indices3", kKDQUInt8},  {u"Weights", kKDQFloat4},
    {u"Tangent", kKDQFloat3},   {u"Binormal", kKDQFloat3}, {nullptr, kKDQStructDefEnd},
};

bool EqualsIgnoringCase(const StrW& a, const char16_t* b) { return MeshPathEquals(a, StrW(b)); }

// ---- binary reading

class CBinaryReader {
public:
    // Opening the file happens here and reports into the same slot as the reads, so *error has to
    // be tested before the first read.
    CBinaryReader(const StrW& fileName, int32_t* errorOut) : stream(fileName, kFileOpenRead, 4096, errorOut), error(errorOut) {}

    int64_t Left() { return stream.GetSize() - stream.GetPosition(); }
    // The length is narrowed to 32 bits; block lengths must have passed Count, which refuses those
    // that would not fit.
    bool Bytes(void* buffer, int64_t count) { return StreamReadBuf(&stream, buffer, int32_t(count), error); }
    bool Int32(int32_t* value) { return Bytes(value, 4); }
    bool Float(float* value) { return Bytes(value, 4); }
    bool Floats(float* values, int32_t n) { return Bytes(values, 4 * n); }
    bool Text(StrW* text) { return StreamReadStrA(&stream, text, error); }
    // A count read from the file: negative is damage, more elements than bytes left is a short file.
    bool Count(int32_t* count, int64_t elementBytes) {
        if (!Int32(count))
            return false;
        if (*count < 0)
            return Fail(kErrorMeshFormat);
        // The product is taken in 64 bits, as 200 million elements of 32 bytes would wrap in 32.
        // With 100 bytes left, four such elements (128 bytes) are already a short file.
        if (int64_t(*count) * elementBytes > Left())
            return Fail(kErrorMeshEndOfFile);
        // Blocks are read whole: one of 2 GiB or more is beyond what a level can hold.
        if (int64_t(*count) * elementBytes > INT32_MAX)
            return Fail(kErrorMeshFormat);
        return true;
    }
    bool Fail(int32_t code) {
        *error = code;
        return false;
    }

    CBufferedFileStream stream;
    int32_t* error;
};

// Version text: tens digit or blank, digit, ".", digit. Major * 10 + minor, or -1 when malformed.
int32_t DecodeVersion(const char text[4]) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // A leading zero is malformed, only a blank stands for no tens: " 3.0" gives 30, "12.3" gives
    // 123 and "03.0" gives -1.
    const bool tensOk = text[0] == ' ' || (text[0] >= '1' && text[0] <= '9');
    if (!tensOk || !digit(text[1]) || text[2] != '.' || !digit(text[3]))
        return -1;
    const int32_t tens = text[0] == ' ' ? 0 : text[0] - '0';
    return (tens * 10 + (text[1] - '0')) * 10 + (text[3] - '0');
}

// Subsets must follow each other without gap or overlap, hold whole triangles and end exactly at
// the index count. For 9 indices, offsets 0 and 6 with counts 6 and 3 pass; offsets 0 and 3 do
// not. The sum is 64 bits wide, so large counts cannot wrap it into a match.
bool SubsetsValid(const CItemArray<SMeshSubset>& subsets, int32_t indexCount) {
    int64_t next = 0;
    for (int32_t i = 0; i < subsets.count; ++i) {
        const SMeshSubset& s = subsets[i];
        if (s.indexOffset != next || s.indexCount < 0 || s.indexCount % 3 != 0)
            return false;
        next += s.indexCount;
    }
    return next == indexCount;
}

// With no vertices any index fails, while an empty index list passes.
bool IndicesValid(const CItemArray<uint32_t>& indices, int32_t vertexCount) {
    for (int32_t i = 0; i < indices.count; ++i)
        if (indices.data[i] >= uint32_t(vertexCount))
            return false;
    return true;
}

// Looks only at the levels from firstLevel on, those the current read appended; earlier ones in
// the caller's list are not examined.
bool MaterialIndicesValid(const CPtrList<CSimMeshLOD>& levels, int32_t firstLevel, int32_t materialCount) {
    for (int32_t l = firstLevel; l < levels.count; ++l) {
        const CItemArray<SMeshSubset>& subsets = levels[l]->subsets;
        for (int32_t i = 0; i < subsets.count; ++i)
            if (subsets[i].materialIndex >= uint32_t(materialCount))
                return false;
    }
    return true;
}

// Reads one level and appends it once all its parts have proved valid. withSize tells whether the
// record carries its own pixel size; if not, the size passed in stands.
bool ReadBinaryLevel(CBinaryReader& in, bool withSize, int32_t size, CPtrList<CSimMeshLOD>& levels) {
    int32_t constant, format;
    if (!in.Int32(&constant))
        return false;
    if (constant != kLevelConstant)
        return in.Fail(kErrorMeshFormat);
    if (!in.Int32(&format) || (withSize && !in.Int32(&size)))
        return false;
    // Position and normal take 12 bytes each and the texture coordinate 8, which makes 32; any
    // other format code is read as 24 bytes, without the coordinate.
    const int32_t vertexBytes = uint32_t(format) == kFvfPositionNormalTex ? 32 : 24;
    int32_t vertexCount;
    if (!in.Count(&vertexCount, vertexBytes))
        return false;
    // One read for all vertices (the count fits the bytes left), then each widened to a mesh vertex.
    CItemArray<uint8_t> packed;
    // The product cannot overflow: Count has refused blocks above INT32_MAX bytes.
    packed.SetCapacity(vertexCount * vertexBytes);
    if (vertexCount > 0 && !in.Bytes(packed.data, int64_t(vertexCount) * vertexBytes))
        return false;
    CItemArray<SMeshVertex> vertices;
    vertices.SetCount(vertexCount);
    for (int32_t i = 0; i < vertexCount; ++i) {
        SMeshVertex& v = vertices.data[i];
        MeshVertexClearExtras(v);
        // The packed record equals the start of SMeshVertex, so one copy fills it. Fields beyond
        // it, Tex included for 24-byte records, keep what the clearing left, which is why the
        // clearing comes first.
        std::memcpy(static_cast<void*>(&v), packed.data + int64_t(i) * vertexBytes, size_t(vertexBytes));
    }
    int32_t faceCount;
    if (!in.Count(&faceCount, sizeof(SMeshFace)))
        return false;
    CItemArray<SMeshFace> faces;
    faces.SetCount(faceCount);
    if (faceCount > 0 && !in.Bytes(faces.data, int64_t(faceCount) * int64_t(sizeof(SMeshFace))))
        return false;
    CItemArray<uint32_t> indices;
    CItemArray<SMeshSubset> subsets;
    // The file stores a material per face; the level wants an index list with runs of equal
    // material.
    MeshFacesToSubsets(faces.data, faceCount, indices, subsets);
    // Checked before the level is made, so no listed level points past its vertices.
    if (!IndicesValid(indices, vertexCount))
        return in.Fail(kErrorMeshFormat);
    levels.Append(new CSimMeshLOD(vertices.data, vertexCount, indices.data, indices.count, subsets.data,
                                  subsets.count, size));
    return true;
}

// The alpha of the texture's pixel format; false when its image information cannot be read.
bool TextureHasAlpha(const StrW& path, bool* hasAlpha) {
    D3DXIMAGE_INFO info;
    if (D3DXGetImageInfoFromFileW(path.chars, &info) != D3D_OK)
        return false;
    SFormatDesc desc;
    // An unknown pixel format is reported by an exception; it is treated as an unreadable image
    // and must not end the load.
    try {
        Q3DGetFormatDesc(&desc, info.Format);
    } catch (...) {
        return false;
    }
    *hasAlpha = desc.a > 0;
    return true;
}

bool ReadBinaryMaterials(CBinaryReader& in, const StrW& folder, CPtrList<CSimMeshMaterial>& materials,
                         int32_t* transparencyType) {
    int32_t count;
    if (!in.Count(&count, kBinaryMaterialMinBytes))
        return false;
    *transparencyType = kMeshOpaque;
    for (int32_t i = 0; i < count; ++i) {
        StrW name, texture;
        float colours[16], power;
        // Fields are read in file order: name, four colours of four floats, power, texture name.
        if (!in.Text(&name) || !in.Floats(colours, 16) || !in.Float(&power) || !in.Text(&texture))
            return false;
        // The file holds the texture's name relative to the mesh file's folder.
        if (texture.length > 0)
            texture = folder + texture;
        const SFloat4 diffuse = {colours[0], colours[1], colours[2], colours[3]};
        // One transparent material makes the whole mesh transparent, so after the first no further
        // image is opened. A diffuse alpha below 1 decides without the image, and an unreadable
        // image leaves the type as it was.
        if (*transparencyType != kMeshTransparent) {
            bool hasAlpha = false;
            if (diffuse.w < 1.0f)
                *transparencyType = kMeshTransparent;
            else if (texture.length > 0 && TextureHasAlpha(texture, &hasAlpha))
                *transparencyType = hasAlpha ? kMeshTransparent : kMeshOpaque;
        }
        // The file's colours run diffuse, ambient, specular, emissive, while the constructor takes
        // ambient, diffuse, emissive and later specular. The fourth values in slots 7, 11 and 15
        // are dropped. Specular level, height factor and the other two textures are not in this
        // form and get fixed values.
        materials.Append(new CSimMeshMaterial(name, {colours[4], colours[5], colours[6]}, diffuse,
                                              {colours[12], colours[13], colours[14]}, SqrtOfExcessOverOneF(power),
                                              {colours[8], colours[9], colours[10]}, 1.0f, 0.0f, texture, StrW(),
                                              StrW()));
    }
    return true;
}

bool ReadBinary(CBinaryReader& in, const StrW& fileName, StrW* name, CPtrList<CSimMeshLOD>& levels,
                CPtrList<CSimMeshMaterial>& materials, int32_t* transparencyType) {
    char magic[12], versionText[4];
    if (!in.Bytes(magic, 12) || !StreamMagicCompare(magic, kSignature, 12, in.error))
        return false;
    if (!in.Bytes(versionText, 4))
        return false;
    const int32_t version = DecodeVersion(versionText);
    if (version < 0)
        return in.Fail(kErrorMeshFormat);
    // Only 1.0, 2.0 and 3.0 are read. 3.1 decodes to 31 and gets the code for versions above 30;
    // 2.5 decodes to 25 and gets the other.
    if (version != 10 && version != 20 && version != 30)
        return in.Fail(version > 30 ? 0x10022 : 0x10021);
    if (!in.Text(name))
        return false;
    // Remembered so that the closing check covers just the levels of this file.
    const int32_t firstLevel = levels.count;
    // Version 1.0 has no level count: exactly one level follows, with size 256.
    if (version == 10) {
        if (!ReadBinaryLevel(in, false, 256, levels))
            return false;
    } else {
        int32_t levelCount;
        if (!in.Int32(&levelCount))
            return false;
        if (int64_t(levelCount) * kBinaryLevelMinBytes > in.Left())
            return in.Fail(kErrorMeshEndOfFile);
        // 2^(N-1) for nine levels or more; beyond 2^30 the threshold no longer matters.
        int32_t size = levelCount < 9 ? 256 : levelCount > 31 ? INT32_MAX : int32_t(1u << (levelCount - 1));
        // Sizes halve from level to level: three levels get 256, 128 and 64, ten start at 512 and
        // end at 1. Version 3.0 records carry their own size, which replaces the one passed.
        for (int32_t i = 0; i < levelCount; ++i, size /= 2)
            if (!ReadBinaryLevel(in, version == 30, size, levels))
                return false;
    }
    if (!ReadBinaryMaterials(in, PathGetDir(fileName), materials, transparencyType))
        return false;
    // Levels and materials already appended stay in the caller's lists when this or an earlier
    // step fails.
    if (!MaterialIndicesValid(levels, firstLevel, materials.count))
        return in.Fail(kErrorMeshFormat);
    return true;
}

// ---- structured reading

bool FailWith(int32_t* error, int32_t code) {
    *error = code;
    return false;
}

// Values take at least a byte each, so a count above the file's size cannot be met.
bool CheckCount(int32_t count, int64_t fileSize, int32_t* error) {
    if (count < 0)
        return FailWith(error, kErrorMeshFormat);
    if (count > fileSize)
        return FailWith(error, kErrorMeshEndOfFile);
    return true;
}

// Reads one level into an object held by a unique_ptr, so each early return frees it; only a fully
// checked level reaches the list.
bool ReadStructuredLevel(CKDQFileReader& in, int64_t fileSize, CPtrList<CSimMeshLOD>& levels, int32_t* error) {
    int32_t size, count, subsetCount;
    void* records;
    if (!in.ReadInt32(u"SizeInPixels", &size, error) ||
        !in.ReadStructArray(u"Vertices", kVertexMembers, &count, &records, error))
        return false;
    // The reader's arrays live until its next array read: the level takes the vertices' block over.
    std::unique_ptr<CSimMeshLOD> level(new CSimMeshLOD(nullptr, 0, nullptr, 0, nullptr, 0, size));
    // The block can be taken over only when the records lie in the reader's own element buffer;
    // otherwise they are copied. Either way it must happen before "Indices" is read, as that read
    // ends the life of the records. An empty array goes through the copy.
    if (count > 0 && records == in.ElementBuffer()) {
        level->vertices.data = static_cast<SMeshVertex*>(in.TakeElementBuffer());
        level->vertices.capacity = level->vertices.count = count;
    } else {
        ItemArrayCopy(level->vertices, static_cast<const SMeshVertex*>(records), count);
    }
    uint32_t* indexData;
    if (!in.ReadUInt32Array(u"Indices", &count, &indexData, error))
        return false;
    // Same rule as for the vertices: take the block if it is the reader's buffer, copy it if not.
    if (count > 0 && indexData == in.ElementBuffer()) {
        level->indices.data = static_cast<uint32_t*>(in.TakeElementBuffer());
        level->indices.capacity = level->indices.count = count;
    } else {
        ItemArrayCopy(level->indices, indexData, count);
    }
    // Needs the vertices in place, since their count is the limit for the indices.
    if (!IndicesValid(level->indices, level->vertices.count))
        return FailWith(error, kErrorMeshFormat);
    if (!in.ReadInt32(u"MaterialCount", &subsetCount, error) || !CheckCount(subsetCount, fileSize, error))
        return false;
    for (int32_t i = 0; i < subsetCount; ++i) {
        SMeshSubset s;
        if (!in.ReadUInt32(u"MaterialIndex", &s.materialIndex, error) ||
            !in.ReadInt32(u"IndexOffset", &s.indexOffset, error) || !in.ReadInt32(u"IndexCount", &s.indexCount, error))
            return false;
        level->subsets.Add(s);
    }
    // Unlike the binary form, this one stores offsets and counts, so they must be proved to tile
    // the index list.
    if (!SubsetsValid(level->subsets, level->indices.count))
        return FailWith(error, kErrorMeshFormat);
    // The list takes over the pointer; release keeps the unique_ptr from deleting it.
    levels.Append(level.release());
    return true;
}

// Reads the fields in the same order and under the same names as WriteStructuredMaterial writes
// them; a change to one needs the same change in the other. The material is made only after all
// eleven fields have been read.
bool ReadStructuredMaterial(CKDQFileReader& in, CPtrList<CSimMeshMaterial>& materials, int32_t* error) {
    StrW name, diffuseFile, bumpFile, lightFile;
    SFloat3 ambient, emissive, specular;
    SFloat4 diffuse;
    float glossiness, specularLevel, heightFactor;
    if (!in.ReadStr(u"Name", &name, error) || !in.ReadFloat3(u"Ambient", &ambient, error) ||
        !in.ReadFloat4(u"Diffuse", &diffuse, error) || !in.ReadFloat3(u"Emissive", &emissive, error) ||
        !in.ReadFloat(u"Glossiness", &glossiness, error) || !in.ReadFloat3(u"Specular", &specular, error) ||
        !in.ReadFloat(u"SpecularLevel", &specularLevel, error) || !in.ReadFloat(u"HeightFactor", &heightFactor, error) ||
        !in.ReadFileLink(u"TextureDiffuseFileName", &diffuseFile, error) ||
        !in.ReadFileLink(u"TextureBumpFileName", &bumpFile, error) ||
        !in.ReadFileLink(u"TextureLightFileName", &lightFile, error))
        return false;
    materials.Append(new CSimMeshMaterial(name, ambient, diffuse, emissive, glossiness, specular, specularLevel,
                                          heightFactor, diffuseFile, bumpFile, lightFile));
    return true;
}

bool ReadStructured(CKDQFileReader& in, int64_t fileSize, StrW* name, CPtrList<CSimMeshLOD>& levels,
                    CPtrList<CSimMeshMaterial>& materials, int32_t* transparencyType, int32_t* error) {
    uint32_t version;
    // Only the two versions given here are accepted; the one found decides which transparency
    // field follows.
    if (!KDQReadFileKind(in, u"FileHeader", u"Mervale KDQ Mesh", kMvmeshVersion0, kMvmeshVersion1, &version, error) ||
        !in.ReadStr(u"Name", name, error))
        return false;
    if (version == kMvmeshVersion1) {
        uint32_t type;
        if (!in.ReadUInt32(u"TransparencyType", &type, error))
            return false;
        // The file stores the type plus one. A value outside 1 to 3 is no failure: the caller's
        // type stays as it was.
        if (type >= 1 && type <= 3)
            *transparencyType = int32_t(type) - 1;
    } else {
        // The older version knows only two states, so the flag maps to transparent or opaque.
        uint8_t transparent;
        if (!in.ReadBool(u"Transparent", &transparent, error))
            return false;
        *transparencyType = transparent ? kMeshTransparent : kMeshOpaque;
    }
    int32_t levelCount, materialCount;
    // The vertex structure is declared once, ahead of the levels whose arrays use it; the writer
    // keeps the same order.
    if (!in.ReadStructDef(u"VertexMeshStructBumpBlnd", kVertexMembers, error) ||
        !in.ReadInt32(u"LODCount", &levelCount, error) || !CheckCount(levelCount, fileSize, error))
        return false;
    const int32_t firstLevel = levels.count;
    for (int32_t i = 0; i < levelCount; ++i)
        if (!ReadStructuredLevel(in, fileSize, levels, error))
            return false;
    // Here the count is that of the mesh's materials; inside a level the same field name gives the
    // number of subsets.
    if (!in.ReadInt32(u"MaterialCount", &materialCount, error) || !CheckCount(materialCount, fileSize, error))
        return false;
    for (int32_t i = 0; i < materialCount; ++i)
        if (!ReadStructuredMaterial(in, materials, error))
            return false;
    // Possible only now, because the levels come before the materials in the file.
    if (!MaterialIndicesValid(levels, firstLevel, materials.count))
        return FailWith(error, kErrorMeshFormat);
    return true;
}

// ---- writing

class CBinaryWriter {
public:
    CBinaryWriter(const StrW& fileName, int32_t* errorOut)
        : stream(fileName, kFileOpenCreate, 4096, errorOut), error(errorOut) {}
    // The length is narrowed to 32 bits, so data goes out in small pieces, a vertex or a face at a
    // time.
    bool Bytes(const void* data, int64_t count) { return StreamWriteBuf(&stream, data, int32_t(count), error); }
    bool Int32(int32_t value) { return StreamWriteInt32(&stream, value, error); }
    bool UInt32(uint32_t value) { return StreamWriteUInt32(&stream, value, error); }
    bool Text(const StrW& text) { return StreamWriteStrA(&stream, text, error); }

    CBufferedFileStream stream;
    int32_t* error;
};

// Writes the record that ReadBinaryLevel reads for version 3.0: constant, format, size, vertices,
// then faces with their material.
bool WriteBinaryLevel(CBinaryWriter& out, CSimMeshLOD* level) {
    const int32_t vertexCount = level->GetVertexCount();
    const SMeshVertex* vertices = level->GetVertices();
    if (!out.Int32(kLevelConstant) || !out.UInt32(kFvfPositionNormalTex) || !out.Int32(level->sizeInPixels) ||
        !out.Int32(vertexCount))
        return false;
    // The first 32 bytes of a vertex are position, normal and texture coordinate; blend weights,
    // bone indices and tangents are not stored.
    for (int32_t i = 0; i < vertexCount; ++i)
        if (!out.Bytes(&vertices[i], 32))
            return false;
    const int32_t indexCount = level->GetIndexCount();
    const uint32_t* indices = level->GetIndices();
    // Faces follow the index list in order; each subset gives its material to its share of them. Only
    // faces that a subset covers are stored, so the count always matches the records.
    int64_t covered = 0;
    for (int32_t s = 0; s < level->subsets.count; ++s)
        covered += std::max(level->subsets[s].indexCount, 0) / 3;
    // The smaller of the two counts is what the loop below writes. Subsets of 6 and 9 indices
    // cover 5 faces, but a list of 12 indices holds only 4, so 4 is stored.
    if (!out.Int32(int32_t(std::min<int64_t>(covered, indexCount / 3))))
        return false;
    int32_t next = 0;
    for (int32_t s = 0; s < level->subsets.count; ++s) {
        const SMeshSubset& subset = level->subsets[s];
        // The running position spans the subsets and ends the loop when fewer than three indices
        // are left. The stored offsets of the subsets play no part.
        for (int32_t f = 0; f < subset.indexCount / 3 && next + 3 <= indexCount; ++f, next += 3) {
            const SMeshFace face = {{indices[next], indices[next + 1], indices[next + 2]}, subset.materialIndex};
            if (!out.Bytes(&face, sizeof face))
                return false;
        }
    }
    return true;
}

bool WriteBinaryMaterial(CBinaryWriter& out, const CSimMeshMaterial* m) {
    // The fourth values of ambient, specular and emissive carry no meaning; 1 as in an opaque colour.
    const float colours[16] = {m->diffuse.x, m->diffuse.y, m->diffuse.z, m->diffuse.w,
                               m->ambient.x, m->ambient.y, m->ambient.z, 1.0f,
                               m->specular.x, m->specular.y, m->specular.z, 1.0f,
                               m->emissive.x, m->emissive.y, m->emissive.z, 1.0f};
    // Glossiness 0.5 becomes the power 26, and 0 becomes 1, the smallest power written.
    const float power = 100.0f * m->glossiness * m->glossiness + 1.0f;
    // Only the file name is stored, because the reader puts the mesh file's folder in front of it.
    const StrW texture = m->diffuseFile.length > 0 ? PathGetFileName(m->diffuseFile) : StrW();
    return out.Text(m->name) && out.Bytes(colours, sizeof colours) && out.Bytes(&power, 4) && out.Text(texture);
}

// The link beside the mesh file; a texture missing there is copied with its time.
bool TextureBesideFile(const StrW& texture, const StrW& folder, StrW* link, int32_t* error) {
    // An empty texture yields an empty link and counts as success, so the chain in
    // WriteStructuredMaterial goes on.
    link->Clear();
    if (texture.length == 0)
        return true;
    *link = folder + PathGetFileName(texture);
    // A file already beside the mesh is kept, never overwritten. When the texture exists in
    // neither place, the link is still written.
    if (files::FileExists(*link) || !files::FileExists(texture))
        return true;
    files::FileCopy(&texture, link, 65536, nullptr, nullptr, nullptr, error);
    // The slot is still 0 when the copy starts, since the caller's chain gets here only after its
    // earlier steps succeeded.
    return *error == 0;
}

// Each texture is brought beside the mesh before its link is written, so a failed copy stops the
// chain before the link.
bool WriteStructuredMaterial(CKDQFileWriter& out, const StrW& folder, const CSimMeshMaterial* m, int32_t* error) {
    StrW diffuse, bump, light;
    return out.WriteStr(u"Name", &m->name, error) && out.WriteFloat3(u"Ambient", &m->ambient, error) &&
           out.WriteFloat4(u"Diffuse", &m->diffuse, error) && out.WriteFloat3(u"Emissive", &m->emissive, error) &&
           out.WriteFloat(u"Glossiness", m->glossiness, error) && out.WriteFloat3(u"Specular", &m->specular, error) &&
           out.WriteFloat(u"SpecularLevel", m->specularLevel, error) &&
           out.WriteFloat(u"HeightFactor", m->heightFactor, error) &&
           TextureBesideFile(m->diffuseFile, folder, &diffuse, error) &&
           out.WriteFileLink(u"TextureDiffuseFileName", &diffuse, error) &&
           TextureBesideFile(m->bumpFile, folder, &bump, error) &&
           out.WriteFileLink(u"TextureBumpFileName", &bump, error) &&
           TextureBesideFile(m->lightFile, folder, &light, error) &&
           out.WriteFileLink(u"TextureLightFileName", &light, error);
}

bool WriteStructuredLevel(CKDQFileWriter& out, CSimMeshLOD* level, int32_t* error) {
    if (!out.WriteInt32(u"SizeInPixels", level->sizeInPixels, error) ||
        !out.WriteStructArray(u"Vertices", kVertexMembers, level->GetVertexCount(), level->GetVertices(), error) ||
        !out.WriteUInt32Array(u"Indices", level->GetIndexCount(), level->GetIndices(), error) ||
        !out.WriteInt32(u"MaterialCount", level->subsets.count, error))
        return false;
    // Offsets are counted afresh instead of taken from the subsets, so the file shows the gapless
    // order that SubsetsValid demands: counts of 6 and 9 give offsets 0 and 6.
    int32_t offset = 0;
    for (int32_t s = 0; s < level->subsets.count; ++s) {
        const SMeshSubset& subset = level->subsets[s];
        if (!out.WriteUInt32(u"MaterialIndex", subset.materialIndex, error) ||
            !out.WriteInt32(u"IndexOffset", offset, error) || !out.WriteInt32(u"IndexCount", subset.indexCount, error))
            return false;
        offset += subset.indexCount;
    }
    return true;
}

} // namespace

// The length test comes first and settles most unequal pairs without touching the characters.
bool MeshPathEquals(const StrW& a, const StrW& b) {
    // Equal texts, the usual case, need no upper-case copies.
    return a.length == b.length && (a.Equals(b) || a.ToUpper().Equals(b.ToUpper()));
}

// Appends three indices per face and merges neighbouring faces of equal material into one subset.
// Offsets count from the first face given, so both lists should be empty on entry. Faces with
// materials 2, 2, 5, 2 give three subsets at offsets 0, 6 and 9, with counts 6, 3 and 3: a
// material that returns later opens a new subset, because faces are not reordered.
void MeshFacesToSubsets(const SMeshFace* faces, int32_t faceCount, CItemArray<uint32_t>& indices,
                        CItemArray<SMeshSubset>& subsets) {
    indices.SetCapacity(indices.count + 3 * faceCount);
    for (int32_t f = 0; f < faceCount; ++f) {
        for (uint32_t index : faces[f].index)
            indices.Add(index);
        // The first face has no predecessor and must open a subset; the test on f keeps the look
        // back inside the array.
        if (f > 0 && faces[f].material == faces[f - 1].material)
            subsets[subsets.count - 1].indexCount += 3;
        else
            subsets.Add({faces[f].material, 3 * f, 3});
    }
}

// Goes by the extension alone, in any letter case; another extension fails before the file is
// opened.
void MeshFileLoad(const StrW& fileName, StrW* name, CPtrList<CSimMeshLOD>& levels,
                  CPtrList<CSimMeshMaterial>& materials, int32_t* transparencyType, int32_t* error) {
    *error = 0;
    const StrW extension = PathGetExt(fileName);
    if (EqualsIgnoringCase(extension, u".mesh"))
        MeshFileReadMESH(fileName, name, levels, materials, transparencyType, error);
    else if (EqualsIgnoringCase(extension, u".mvmesh"))
        MeshFileReadMVMESH(fileName, name, levels, materials, transparencyType, error);
    else
        *error = kErrorMeshExtension;
}

void MeshFileReadMESH(const StrW& fileName, StrW* name, CPtrList<CSimMeshLOD>& levels,
                      CPtrList<CSimMeshMaterial>& materials, int32_t* transparencyType, int32_t* error) {
    *error = 0;
    CBinaryReader in(fileName, error);
    // Reading may start only on an open stream. From here on ReadBinary leaves its code in the
    // same slot, so its result need not be looked at.
    if (*error != 0)
        return;
    ReadBinary(in, fileName, name, levels, materials, transparencyType);
}

void MeshFileReadMVMESH(const StrW& fileName, StrW* name, CPtrList<CSimMeshLOD>& levels,
                        CPtrList<CSimMeshMaterial>& materials, int32_t* transparencyType, int32_t* error) {
    *error = 0;
    // The size is fetched first because it is the upper limit for the counts read from the file.
    const int64_t fileSize = files::FileGetSize_F(&fileName, error);
    if (*error != 0)
        return;
    CKDQFileReader in(&fileName, true, nullptr, 0, error);
    if (*error != 0)
        return;
    ReadStructured(in, fileSize, name, levels, materials, transparencyType, error);
}

void MeshFileWriteMESH(const StrW& fileName, const StrW& name, const CPtrList<CSimMeshLOD>& levels,
                       const CPtrList<CSimMeshMaterial>& materials, int32_t* error) {
    *error = 0;
    CBinaryWriter out(fileName, error);
    if (*error != 0)
        return;
    // Always written as version 3.0, the form in which each level carries its pixel size. The
    // blank stands for the missing tens digit that DecodeVersion expects.
    bool ok = out.Bytes(kSignature, 12) && out.Bytes(" 3.0", 4) && out.Text(name) && out.Int32(levels.count);
    // Testing ok in the loop condition ends the writing at the first failed level; the steps after
    // it are then skipped as well.
    for (int32_t i = 0; ok && i < levels.count; ++i)
        ok = WriteBinaryLevel(out, levels[i]);
    ok = ok && out.Int32(materials.count);
    for (int32_t i = 0; ok && i < materials.count; ++i)
        ok = WriteBinaryMaterial(out, materials[i]);
    // Closing is given the error slot, so a failure at this last step can still reach the caller.
    // After an earlier failure the slot keeps the first code and the stream is left to its
    // destructor.
    if (ok)
        out.stream.Close(false, error);
}

void MeshFileWriteMVMESH(const StrW& fileName, const StrW& name, const CPtrList<CSimMeshLOD>& levels,
                         const CPtrList<CSimMeshMaterial>& materials, int32_t transparencyType, int32_t* error) {
    *error = 0;
    CKDQFileWriter out(&fileName, 0, nullptr, 0, error);
    if (*error != 0)
        return;
    // Textures are copied into this folder, the mesh file's own, so mesh and textures can be moved
    // together.
    const StrW folder = PathGetDir(fileName);
    // Written as the newer version, with the type raised by one: types 0 to 2 are stored as 1 to
    // 3, which ReadStructured lowers again.
    bool ok = KDQWriteFileKind(out, u"FileHeader", u"Mervale KDQ Mesh", kMvmeshVersion1, error) &&
              out.WriteStr(u"Name", &name, error) &&
              out.WriteUInt32(u"TransparencyType", uint32_t(transparencyType + 1), error) &&
              out.WriteStructDef(u"VertexMeshStructBumpBlnd", kVertexMembers, error) &&
              out.WriteInt32(u"LODCount", levels.count, error);
    for (int32_t i = 0; ok && i < levels.count; ++i)
        ok = WriteStructuredLevel(out, levels[i], error);
    ok = ok && out.WriteInt32(u"MaterialCount", materials.count, error);
    for (int32_t i = 0; ok && i < materials.count; ++i)
        ok = WriteStructuredMaterial(out, folder, materials[i], error);
    // The file is finished only when every part was written; after any failure the writer is told
    // to discard its work.
    if (ok)
        out.Finish(error);
    else
        out.Discard();
}
