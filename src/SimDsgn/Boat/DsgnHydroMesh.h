// The hydro meshes that hulls and foils keep for the exported physics: a mesh is taken only whole
// and valid, so that the physics never meets a triangle that reads outside its vertices.
#pragma once

#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>
#include <vector>

class CSimHydro;

// Index count a multiple of 3 and every index below the vertex count; counts not negative.
bool DsgnHydroMeshValid(int32_t vertexCount, const uint32_t* indices, int32_t indexCount);
// Replaces the mesh and the source name when valid; false keeps both.
bool DsgnSetHydroMesh(CSimHydro& hydro, StrW& sourceName, const StrW* newSourceName, const SFloat3* vertices,
                      int32_t vertexCount, const uint32_t* indices, int32_t indexCount);

// The mesh's arrays as the design file stores them.
struct SDsgnHydroArrays {
    std::vector<uint32_t> indices;
    std::vector<SFloat3> vertices;
};
SDsgnHydroArrays DsgnHydroArraysOf(CSimHydro& hydro);
