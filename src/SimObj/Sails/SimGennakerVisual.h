// CSimGennakerVisual: the gennaker's cloth, upright on its luff, drawn through the gennaker effect.
#pragma once

#include "SimObj/Sails/SimDownwindVisual.h"

struct SGennakerClothVertex {
    SFloat3 Pos;      // upright template position, y at least 0; telltales: the telltale's point
    SFloat3 Offset;   // telltales: along, across, side
    SFloat3 Normal;
    SFloat2 TexCoord;
    SFloat2 TexLabel;
    SDownwindShape Shape;
    float Item;       // -1 cloth, else the label's or telltale's index
};
static_assert(sizeof(SGennakerClothVertex) == 30 * 4, "thirty values a vertex");

class CSimGennakerVisual final : public CSimDownwindVisual {
public:
    CSimGennakerVisual(CSimManager* manager, CSimGennaker* gennaker);

    void BuildVertices() override;
    void FillGpuVertices() override;
    // The gennaker's depth bands start at the head's height less the cloth's.
    void MeasureMore() override;
    void Render(const SViewDrawContext* context, const SDrawRecord* record, int32_t pass, int32_t flag,
                CPtrList<CSimMeshDrawQueue>* queues) override;

    CSimGennaker* gennaker; // not owned
    CItemArray<SGennakerClothVertex> vertices;
    float mirrorSign = 1;
};
