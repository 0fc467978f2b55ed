// The gennaker's cloth: its vertices, the copy into the vertex buffer and the draw.
#include "SimObj/Sails/SimGennakerVisual.h"

#include "Sim/Frame/SimLinks.h"

// Turns the gennaker's cloth into vertices and draws it: BuildVertices fills the CPU array,
// FillGpuVertices copies that array out and so has to run second, and Render passes the gennaker's
// effect to the shared downwind draw.
CSimGennakerVisual::CSimGennakerVisual(CSimManager* managerValue, CSimGennaker* gennakerValue)
    : CSimDownwindVisual(managerValue, gennakerValue, gennakerValue ? gennakerValue->boat : nullptr),
      gennaker(gennakerValue) {}

void CSimGennakerVisual::MeasureMore() {
    SSailClothMeasure& m = cloth.measure;
    // A head at z 12 on a cloth 10 high gives a zBase of 2.
    m.zBase = m.head.z - m.height;
}

void CSimGennakerVisual::BuildVertices() {
    vertices.SetCount(cloth.vertices.count);
    for (int32_t i = 0; i < cloth.vertices.count; ++i)
        DownwindFillVertex(vertices[i], cloth.vertices[i], ShapeAt(cloth.vertices[i].Pos));
}

void CSimGennakerVisual::FillGpuVertices() {
    // Stops at the shorter array, so neither is overrun.
    for (int32_t i = 0; i < vertices.count && i < gpu.count; ++i)
        DownwindCopyToGpu(vertices[i], gpu[i]);
}

void CSimGennakerVisual::Render(const SViewDrawContext* context, const SDrawRecord* record, int32_t pass,
                                int32_t /*flag*/, CPtrList<CSimMeshDrawQueue>* /*queues*/) {
    DrawDownwind(scene ? scene->GetGennakerEffect() : nullptr, nullptr, context, record, pass, mirrorSign, 0);
}
