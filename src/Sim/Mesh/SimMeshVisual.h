// CSimMeshVisual: shows a shared run-time mesh on a frame, optionally skinned by blend frames.
#pragma once

#include "Sim/Frame/SimVisual.h"
#include "Sim/Mesh/SimMesh.h"

#include "foundation/text/StrW.h"

#include <cstdint>

class CSimBlendFrames;
class CSimFrame;

// The blended mesh effect takes at most this many blend matrices.
inline constexpr int32_t kMeshVisualMaxBlendFrames = 30;
// Error of a visual whose blend frames cannot drive its mesh.
inline constexpr int32_t kErrorMeshVisualBlend = 1;

class CSimMeshVisual : public CSimVisual {
public:
    // Sets the error of the mesh manager, or 1 for more than 30 blend frames or a mesh whose blend
    // indices reach past them. A visual whose creation failed draws nothing and has zero bounds.
    CSimMeshVisual(CSimManager* manager, const StrW& fileName, int32_t blendFrameCount, CSimFrame* const* blendFrames,
                   int32_t* error);
    ~CSimMeshVisual() override;

    void AttachToFrame() override;
    void Render(const SViewDrawContext* context, const SDrawRecord* record, int32_t pass, int32_t flag,
                CPtrList<CSimMeshDrawQueue>* queues) override;
    void Pick(const SSimPickRay* ray, int32_t kind, int32_t lod, CQ3DPickedFaceArray* faces) override;
    int32_t SelectLOD(float sizeInPixels) override;
    void CalcBounds(SFloat3& centre, float& radius, float& maxExtent) override;
    int32_t GetLODCount() override;
    void GetPickedVertex(SMeshVertex* out, const SPickedFace* pick) override;
    int32_t GetFaceCount(int32_t lod) override;
    int32_t GetVertexCount(int32_t lod) override;
    const StrW* GetFileName() override { return &fileName; }
    CSimMesh* GetMesh() override { return mesh; }

    CSimBlendFrames* blendFrames = nullptr; // owned; null without blend frames
    StrW fileName;
    float emissiveFactor = 0;
    CSimMesh* mesh = nullptr; // one reference held; null when obtaining it failed

private:
    // The mesh, or null when creation failed or the mesh is too large for the device.
    CSimMesh* DrawableMesh() const { return mesh && !mesh->tooLarge && !failed ? mesh : nullptr; }
    bool failed = false;
};
