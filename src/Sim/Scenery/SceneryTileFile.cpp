// Writing a scenery tile file and copying its base textures beside it.
#include "Sim/Scenery/SceneryTileFile.h"

#include "Sim/Scenery/SimSceneryMaterial.h"

#include "foundation/containers/HeapBuffer.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/io/BufferedFileStream.h"
#include "foundation/io/FileCopy.h"
#include "foundation/io/Files.h"
#include "foundation/io/StreamFunctions.h"
#include "foundation/text/TextHelpers.h"

namespace {

// Spelled out by character because a string literal would need a 21st element for its terminating
// zero; the file holds exactly these 20 bytes.
constexpr char kIdentifier[20] = {'Z', 'o', 'r', '5', '_', 'S', 'c', 'e', 'n', 'e',
                                  'r', 'y', 'T', 'i', 'l', 'e', 'F', 'i', 'l', 'e'};

// Bytes of `count` records of `size`, refused when they do not fit one write.
bool WriteBlock(CStream* stream, const void* data, int64_t count, int64_t size, int32_t* error) {
    // The product is taken in 64 bits, so a large count cannot wrap: 60,000,000 records of 36
    // bytes make 2,160,000,000, which is over INT32_MAX and refused. A count of 0 succeeds without
    // writing.
    const int64_t bytes = count * size;
    if (bytes <= 0)
        return true;
    if (bytes > INT32_MAX) {
        *error = files::kErrWrite;
        return false;
    }
    return StreamWriteBuf(stream, data, int32_t(bytes), error);
}

// The name is appended to the folder as it stands, so the folder has to end with its separator.
bool CopyTexture(const StrW& path, const StrW& folder, const StrW& name, int32_t* error) {
    StrW target = folder;
    target += name;
    return SceneryPackageCopyFile(path, target, error);
}

// An empty path stays an empty name, which is still written to the file but has no texture copied
// for it.
StrW BareName(const StrW& path) { return path.length > 0 ? PathGetFileName(path) : StrW(); }

} // namespace

bool SceneryPackageCopyFile(const StrW& source, const StrW& target, int32_t* error) {
    files::FileCopy(&source, &target, 65536, nullptr, nullptr, nullptr, error);
    if (*error != 0)
        return false;
    // The copy can arrive with the source's read-only attribute (bit 0). Clearing just that bit
    // keeps the others: 0x21 becomes 0x20.
    const uint32_t attributes = files::FileGetAttributes(&target, error);
    if (*error != 0)
        return false;
    return files::FileSetAttributes(&target, attributes & ~1u, error);
}

// The width of the indices is not written here; in the body it follows from the vertex count that
// precedes the list, so both must use the same limit.
void SceneryTileFileWriteIndices(CStream* stream, int32_t count, const uint32_t* indices, bool wide, int32_t* error) {
    if (!StreamWriteUInt32(stream, uint32_t(count), error) || count <= 0)
        return;
    if (wide) {
        WriteBlock(stream, indices, count, 4, error);
        return;
    }
    // The cast drops the upper 16 bits, so each index must be below 65536. The body asks for this
    // form up to 65535 vertices, where the highest index is 65534.
    CHeapBuffer<uint16_t> narrow(count);
    for (int32_t k = 0; k < count; ++k)
        narrow.data[k] = uint16_t(indices[k]);
    WriteBlock(stream, narrow.data, count, 2, error);
}

void SceneryTileFileWriteBody(CStream* stream, const StrW& folder, const SSceneryTileMesh& mesh, int32_t* error) {
    const CSimSceneryBaseMaterial* material = mesh.baseMaterial ? mesh.baseMaterial->GetSimMaterial() : nullptr;
    if (!material) {
        *error = kErrorInvalidParameter;
        return;
    }
    const StrW normalName = BareName(material->normalPath);
    const StrW diffuseName = BareName(material->diffusePath);
    if (!StreamWriteBuf(stream, &material->Glossiness, 4, error) ||
        !StreamWriteBuf(stream, &material->SpecularLevel, 4, error) || !StreamWriteStrW(stream, normalName, error) ||
        !StreamWriteStrW(stream, diffuseName, error))
        return;
    // Textures are copied before the mesh is written, so a later write error leaves the copies in
    // the folder although the tile file itself is dropped.
    if (normalName.length > 0 && !CopyTexture(material->normalPath, folder, normalName, error))
        return;
    if (diffuseName.length > 0 && !CopyTexture(material->diffusePath, folder, diffuseName, error))
        return;
    // Vertices go out as their memory image: a change to the record's fields or their order
    // changes the file format, and needs a look at the version number.
    if (!StreamWriteUInt32(stream, uint32_t(mesh.vertexCount), error) ||
        !WriteBlock(stream, mesh.vertices, mesh.vertexCount, sizeof(SSceneryTileVertex), error))
        return;
    SceneryTileFileWriteIndices(stream, mesh.indexCount, mesh.indices, mesh.vertexCount > 65535, error);
    // The index writer returns nothing, so its failure shows only in the error value.
    if (*error != 0)
        return;
    // Ranges hold counts and no offsets, so their order has to be that of the detail vertices and
    // indices. The index width depends on the total detail vertex count, even though the indices
    // start anew in each range.
    if (!StreamWriteUInt32(stream, uint32_t(mesh.detailVertexCount), error) ||
        !WriteBlock(stream, mesh.detailVertices, mesh.detailVertexCount, sizeof(SSceneryTileDetailVertex), error) ||
        !StreamWriteUInt32(stream, uint32_t(mesh.ranges.count), error) ||
        !WriteBlock(stream, mesh.ranges.data, mesh.ranges.count, sizeof(SSceneryTileRange), error))
        return;
    SceneryTileFileWriteIndices(stream, mesh.detailIndexCount, mesh.detailIndices, mesh.detailVertexCount > 65535,
                                error);
}

void SceneryTileFileSave(const StrW& fileName, const SSceneryTileMesh& mesh, int32_t* error) {
    *error = 0;
    CBufferedFileStream stream(fileName, kFileOpenCreate, 8192, error);
    if (*error != 0)
        return;
    const uint32_t version = kSceneryTileFileVersion;
    if (!StreamWriteBuf(&stream, kIdentifier, 20, error) || !StreamWriteBuf(&stream, &version, 4, error))
        return;
    // The body is given the target's own folder, which is how the textures end up beside the tile
    // file.
    SceneryTileFileWriteBody(&stream, PathGetDir(fileName), mesh, error);
    // Only a complete file replaces the target; the stream drops it otherwise.
    if (*error == 0)
        stream.Close(true, error);
}
