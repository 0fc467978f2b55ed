// The hydro meshes that hulls and foils keep for the exported physics. A mesh is taken only whole
// and valid, so that the physics never meets a triangle that reads outside its vertices. The design
// keeps the arrays as given and builds the simulation's form of the mesh only when it is asked for:
// loading and saving a design never pay for it.
#pragma once

#include "Sim/Sea/SimHydro.h"

#include "foundation/containers/HeapBuffer.h"
#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

// Index count a multiple of 3 and every index below the vertex count; counts not negative.
bool DsgnHydroMeshValid(int32_t vertexCount, const uint32_t* indices, int32_t indexCount);

class CDsgnHydroMesh {
public:
    // Replaces the arrays and the source name when valid; false keeps all three. A mesh without
    // vertices or without indices is empty, as the simulation's form would make it.
    bool Set(const StrW* sourceName, const SFloat3* vertices, int32_t vertexCount, const uint32_t* indices,
             int32_t indexCount);
    // The same, taking over arrays the caller made (left with the old arrays when taken, untouched when not).
    bool Take(const StrW& sourceName, CHeapBuffer<SFloat3>& vertices, CHeapBuffer<uint32_t>& indices);
    // Built from the arrays at the first call; once handed out, it follows every change at once, so
    // that a holder of the pointer never reads a mesh that was replaced.
    CSimHydro* Simulated();
    // The triangles' normals, (p1 - p0) x (p2 - p0), point into the body: the mesh encloses a
    // negative volume, and the water would push it down instead of up.
    bool InsideOut() const;
    const StrW& SourceName() const { return sourceName; }
    int32_t VertexCount() const { return vertices.count; }
    int32_t IndexCount() const { return indices.count; }
    const SFloat3* Vertices() const { return vertices.data; }
    const uint32_t* Indices() const { return indices.data; }

private:
    // Library-heap blocks: a load takes the reader's blocks over, and a design loaded again reuses the
    // blocks its predecessor freed instead of touching fresh pages.
    CHeapBuffer<SFloat3> vertices;
    CHeapBuffer<uint32_t> indices; // three per triangle
    StrW sourceName;
    CSimHydro hydro;
    bool built = true;   // the empty mesh is the empty simulated mesh
    bool handedOut = false;
};
