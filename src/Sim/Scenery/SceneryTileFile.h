// The scenery tile file (".MVSCNTILE"): the terrain of one tile of a scenery package as its vertex
// and index lists, with the base material's values and texture names; and the tile mesh record the
// scenery design fills for it.
#pragma once

#include "foundation/containers/ItemArray.h"
#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CSimSceneryBaseMaterial;
class CStream;

// The scenery design's base material as the tile file sees it: its run-time material.
class ISceneryTileBaseMaterial {
public:
    virtual ~ISceneryTileBaseMaterial() = default;
    // Built by the design before the file is written.
    virtual CSimSceneryBaseMaterial* GetSimMaterial() = 0;
};

// 36-byte base vertex: position, normal, texture coordinate, detail material (-1 for none, else the
// material's compact number).
struct SSceneryTileVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
    int32_t detailMaterial;
};
static_assert(sizeof(SSceneryTileVertex) == 36);

// 36-byte detail vertex: position, normal, two unused floats (0), weight (1 in its own material's range).
struct SSceneryTileDetailVertex {
    float x, y, z;
    float nx, ny, nz;
    float unused[2];
    float weight;
};
static_assert(sizeof(SSceneryTileDetailVertex) == 36);

struct SSceneryTileRange {
    int32_t indexCount;
    int32_t vertexCount;
    int32_t detailMaterial; // index in the terrain's detail-material list
};
static_assert(sizeof(SSceneryTileRange) == 12);

struct SSceneryTileMesh {
    int32_t indexCount = 0;
    uint32_t* indices = nullptr; // three per face, from the first base vertex
    int32_t detailIndexCount = 0;
    uint32_t* detailIndices = nullptr; // each range's indices from that range's first vertex
    ISceneryTileBaseMaterial* baseMaterial = nullptr; // not owned
    SDouble4x4 matrix{};
    CItemArray<SSceneryTileRange> ranges;
    int32_t vertexCount = 0;
    SSceneryTileVertex* vertices = nullptr;
    int32_t detailVertexCount = 0;
    SSceneryTileDetailVertex* detailVertices = nullptr;
};

inline constexpr uint32_t kSceneryTileFileVersion = 0x01000000;

// Writes the file under a temporary name that replaces the target only when the whole file was
// written; the base material's textures are copied beside it (times kept, left writable). A base
// material without its run-time material (its textures never built) gives kErrorInvalidParameter and
// writes nothing.
void SceneryTileFileSave(const StrW& fileName, const SSceneryTileMesh& mesh, int32_t* error);
// A byte copy into a scenery package: it keeps the source's last-write time (the mesh cache compares
// stamps) and is left writable so that the next export can replace it; a failed copy keeps the old file.
bool SceneryPackageCopyFile(const StrW& source, const StrW& target, int32_t* error);
void SceneryTileFileWriteBody(CStream* stream, const StrW& folder, const SSceneryTileMesh& mesh, int32_t* error);
void SceneryTileFileWriteIndices(CStream* stream, int32_t count, const uint32_t* indices, bool wide, int32_t* error);
