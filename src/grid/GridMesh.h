// The triangle mesh of a height grid in a local horizontal frame: vertices, triangles of clear cell
// squares, normals, the second side, material ranges and the compaction of unused vertices, and its
// export as a structured mesh file.
#pragma once

#include "Sim/Frame/SimVisual.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CGrid;

struct SGridMeshRange {
    int32_t MaterialIndex;
    int32_t IndexOffset;
    int32_t IndexCount;
};

// A material as the mesh export makes it: ambient (1, 1, 1), specular (1, 1, 1), no emission,
// glossiness, specular level, height factor or textures; only the name and diffuse colour vary.
struct SGridMeshMaterial {
    const char16_t* name; // "Front" or "Back"
    SFloat4 diffuse;      // the given colour with alpha 1
};

struct SGridMesh {
    StrW name;
    CItemArray<SMeshVertex> vertices;
    CItemArray<int32_t> indices;
    CItemArray<SGridMeshRange> ranges;
    SGridMeshMaterial materials[2] = {};
    int32_t materialCount = 0;
    int32_t sizeInPixels = 1024; // of the one level of detail
};

// Builds the mesh of a calibrated grid around a WGS 84 origin {latitude, longitude} (radians). An
// uncalibrated grid gives the calibration's status and builds nothing; a grid without cells builds
// nothing (false, error 0).
bool BuildGridMesh(CGrid* grid, bool twoSided, const SFloat3* frontColor, const SFloat3* backColor,
                   const SDouble2* origin, SGridMesh* mesh, int32_t* error);
// Builds the mesh and writes it with the structured mesh writer (transparency kind 0). *error as
// BuildGridMesh, else the writer's error; nothing is written when nothing was built.
void SaveGridToMVMESH(CGrid* grid, const StrW& fileName, bool twoSided, const SFloat3* frontColor,
                      const SFloat3* backColor, const SDouble2* origin, int32_t* error);
