// CSimMastVisual: the mast's mesh, all levels of detail in one vertex and one index buffer, drawn
// through the mast effect, which bends the vertices along the mast's curve.
#pragma once

#include "Sim/Frame/SimVisual.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/text/StrW.h"

#include <cstdint>

class CQ3DIndexBuffer;
class CQ3DVertexBuffer;
class CSimMast;
class CSimMeshMaterial;

// Error of LoadMesh: the levels hold more vertices than 16-bit indices address.
inline constexpr int32_t kErrorMastTooManyVertices = 0x140005;
inline constexpr int32_t kMastVerticesMax = 65535;

struct SMastVisualLOD {
    int32_t indexCount;
    int32_t firstIndex;   // in the whole index array
    int32_t baseVertex;   // in the whole vertex array
    int32_t vertexCount;
    int32_t sizeInPixels; // the level's threshold
};

// Position, normal, texture coordinate, tangent and binormal: the mesh vertex without its blend data.
struct SMastVertex {
    float values[14];
};
static_assert(sizeof(SMastVertex) == 56, "the mast effect reads 56-byte vertices");

class CSimMastVisual : public CSimVisual {
public:
    CSimMastVisual(CSimManager* manager, CSimMast* mast);
    ~CSimMastVisual() override;

    void Render(const SViewDrawContext* context, const SDrawRecord* record, int32_t pass, int32_t flag,
                CPtrList<CSimMeshDrawQueue>* queues) override;
    // The level's triangles bent along the axis offset (the cross-section not tilted).
    void Pick(const SSimPickRay* ray, int32_t kind, int32_t lod, CQ3DPickedFaceArray* faces) override;
    int32_t SelectLOD(float sizeInPixels) override;
    int32_t GetLODCount() override { return levels.count; }
    void CalcBounds(SFloat3& centre, float& radius, float& maxExtent) override;
    // The unbent mesh's vertex at the hit.
    void GetPickedVertex(SMeshVertex* out, const SPickedFace* pick) override;

    // The same name again only recomputes the mast's curve. A failed load keeps the mesh in use.
    void LoadMesh(const StrW& fileName, int32_t* error);

    CSimMast* mast;                      // the owner; not owned
    float height = 0;                    // m: the largest z of the mesh
    float radius = 0;                    // m: the largest |x| or |y| of the mesh
    StrW fileName;
    CSimMeshMaterial* material = nullptr; // owned: the file's first material
    CItemArray<SMastVisualLOD> levels;
    CItemArray<SMastVertex> vertices;
    CItemArray<uint32_t> indices;        // relative to each level's first vertex
    CQ3DVertexBuffer* vertexBuffer = nullptr;
    CQ3DIndexBuffer* indexBuffer = nullptr;

private:
    void ReleaseBuffers();
    void CreateBuffers();
};
