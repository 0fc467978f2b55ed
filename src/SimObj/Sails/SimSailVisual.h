// CSimSailVisual: the cloth visual of a jib or mainsail. It builds the cloth (SailCloth.h) from a
// cloth mesh file with its labels and telltales, measures the sail, hands it the template and keeps a
// shared 16-bit index buffer; the subclasses make the vertex streams, shape and draw the cloth.
#pragma once

#include "SimObj/Sails/SailCloth.h"
#include "SimObj/Sails/SimSailSegment.h"

#include "Sim/Frame/SimVisual.h"

#include "foundation/text/StrW.h"

class CQ3DIndexBuffer;
class CQ3DVertexBuffer;
class CSimBoat;
class CSimMeshMaterial;
class CSimSail;

class CSimSailVisual : public CSimVisual, public ISailTemplateDepth {
public:
    // boat: where the labels' texts and picture come from; may be null (no labels are kept).
    CSimSailVisual(CSimManager* manager, CSimSail* sail, CSimBoat* boat);
    ~CSimSailVisual() override;

    // Rebuilds the whole cloth from the mesh file; an empty name changes nothing. On an error the
    // cloth built before stays, but for too many vertices, which leaves nothing to draw.
    void Configure(const StrW& fileName, const CItemArray<SSailLabel>& labels,
                   const CItemArray<SFloat3>& telltalePositions, const SFloat2& telltaleSize,
                   const SFloat2& telltaleSizeLeech, const float telltaleTexRect[4], int32_t* error);
    // What Configure does with the loaded levels. Takes material (may be null) on success only.
    void ConfigureLevels(const SSailMeshLevel* levels, int32_t levelCount, CSimMeshMaterial*& material,
                         bool transparent, const CItemArray<SSailLabel>& labels,
                         const CItemArray<SFloat3>& telltalePositions, const SFloat2& telltaleSize,
                         const SFloat2& telltaleSizeLeech, const float telltaleTexRect[4], int32_t* error);
    // Called at the end of every successful build with level 0's template positions.
    virtual void OnClothBuilt(const CItemArray<SFloat3>& templateVertices) { (void)templateVertices; }
    // The builder steps this visual replaces; null keeps the builder's own.
    virtual const SSailClothSteps* ClothSteps() { return nullptr; }

    void GetOutlineAtHeight(const CItemArray<SFloat3>& templateVertices, float h, SFloat3& aft, SFloat3& fore);
    float GetDepthAtHeight(const CItemArray<SFloat3>& templateVertices, float h) override;
    int32_t SelectLOD(float sizeInPixels) override;
    int32_t GetLODCount() override { return cloth.levels.count; }
    void CalcBounds(SFloat3& centre, float& radius, float& maxExtent) override;

    bool HasCloth() const { return cloth.vertices.count > 0; }
    SSailLabelSource LabelSource() const;

    CSimSail* sail;   // the owner; not owned
    CSimBoat* boat;   // not owned
    SSailCloth cloth;
    CQ3DIndexBuffer* indexBuffer = nullptr;
    CSimMeshMaterial* material = nullptr; // owned: the mesh file's first material
    float translucency = 0;
    StrW fileName;
    SFloat2 telltaleSize = {0, 0}, telltaleSizeLeech = {0, 0};
    float telltaleTexRect[4] = {};
    int32_t configureCount = 0; // calls of Configure, for those who batch them
    // The last Configure's code (0 also without a file) and, after a failure, what is wrong with the
    // file, for the user.
    int32_t configureError = 0;
    StrW configureProblem;

protected:
    struct SDrawView {
        SDouble4x4 objToCamera;
        SFloat3 cameraPos, dirFromLight;
    };
    // Sets the index buffer and the two vertex streams on the device and places the sail in the view.
    SDrawView BindForDraw(CQ3DVertexBuffer* vertexStream, CQ3DVertexBuffer* segmentStream,
                          const SViewDrawContext* context, int32_t pass);
    // Through the device's buffer manager; null stays null.
    void ReleaseVertexBuffer(CQ3DVertexBuffer*& buffer);
    CQ3DVertexBuffer* CreateVertexBuffer(int32_t count, int32_t stride, bool dynamic);

private:
    void ReleaseIndexBuffer();
    void CreateIndexBuffer();
};
