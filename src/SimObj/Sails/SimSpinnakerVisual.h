// CSimSpinnakerVisual: the spinnaker's cloth, upright on its luff, with a second set of texture
// coordinates so that a gybe can flip it to the other side, drawn through the spinnaker effect.
#pragma once

#include "SimObj/Sails/SimDownwindVisual.h"

struct SSpinnakerClothVertex {
    SFloat3 Pos;      // upright template position, y at least 0; telltales: the telltale's point
    SFloat3 Offset;   // telltales: along, across, side
    SFloat3 Normal;
    SFloat2 TexCoord;
    SFloat2 TexCoordMirrored;
    SFloat2 TexLabel;
    SFloat2 TexLabelMirrored;
    SDownwindShape Shape;
    float Item;       // -1 cloth, else the label's or telltale's index
};
static_assert(sizeof(SSpinnakerClothVertex) == 34 * 4, "thirty-four values a vertex");

class CSimSpinnakerVisual final : public CSimDownwindVisual {
public:
    CSimSpinnakerVisual(CSimManager* manager, CSimSpinnaker* spinnaker);

    void BuildVertices() override;
    void FillGpuVertices() override;
    // Flips the cloth: the texture coordinates trade places with their mirror images, x changes
    // sign and the triangles are wound the other way.
    void MirrorCloth() override;
    // The index list as built while the pole's side is 0, each triangle reversed while it is 1.
    void UploadIndices();
    void Render(const SViewDrawContext* context, const SDrawRecord* record, int32_t pass, int32_t flag,
                CPtrList<CSimMeshDrawQueue>* queues) override;

    CSimSpinnaker* spinnaker; // not owned
    CItemArray<SSpinnakerClothVertex> vertices;
};
