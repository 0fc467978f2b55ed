// CSimDsgnMeshVisual: the operations of the editable design mesh visual that the whole-tree frame
// functions use. The mesh code derives it and supplies the geometry.
#pragma once

#include "Sim/Frame/SimVisual.h"

#include "korvanel/Sim.h"

class CSimDsgnMeshVisual : public CSimVisual {
public:
    using CSimVisual::CSimVisual;

    // Faces of a level of detail, or of all levels for -1.
    virtual int32_t GetTotalFaceCount(int32_t level) = 0;
    virtual int32_t GetMaterialCount() = 0;
    // 0, 1 or 2.
    virtual int32_t GetTransparencyType() = 0;
    // Swaps the second and third index of every face; normals stay.
    virtual void FlipFaceWinding() = 0;
    // Appends the other's levels of detail, faces, vertices and materials.
    virtual void Merge(CSimDsgnMeshVisual* other) = 0;
    virtual void Optimize(int32_t flags, SMeshOptimizeStats* stats) = 0;
    // Positions by the matrix with its translation; normals, tangents and binormals by its rotation
    // when withVectors is set.
    virtual void Transform(const SDouble4x4* m, bool withVectors) = 0;
};
