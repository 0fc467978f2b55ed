// The spinnaker's cloth: its vertices with their mirror images, the clew's bands, the winding that
// follows the pole's side and the draw.
#include "SimObj/Sails/SimSpinnakerVisual.h"

#include "SimObj/Rig/SimSpars.h"

#include "Sim/Frame/SimLinks.h"

#include "Q3D/Q3DBuffers.h"
#include "foundation/maths/Numeric.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps a processor-side copy of the spinnaker's vertices in which each one also holds its
// mirrored texture coordinates, so a gybe is a swap and not a rebuild. BuildVertices fills that
// copy from the cloth and tells the sail which bands carry the clew. MirrorCloth flips the copy,
// and UploadIndices writes the winding that suits the pole's side. This distance decides which
// vertices count as lying at the head.
constexpr float kSpinnakerNearHead = 0.001f; // m

} // namespace

CSimSpinnakerVisual::CSimSpinnakerVisual(CSimManager* managerValue, CSimSpinnaker* spinnakerValue)
    : CSimDownwindVisual(managerValue, spinnakerValue, spinnakerValue ? spinnakerValue->boat : nullptr),
      spinnaker(spinnakerValue) {}

void CSimSpinnakerVisual::BuildVertices() {
    const SSailClothMeasure& m = cloth.measure;
    vertices.SetCount(cloth.vertices.count);
    for (int32_t i = 0; i < cloth.vertices.count; ++i) {
        SSpinnakerClothVertex& v = vertices[i];
        DownwindFillVertex(v, cloth.vertices[i], ShapeAt(cloth.vertices[i].Pos));
        // The label copy is the final value for vertices outside the label ranges, so swapping it
        // in a gybe changes nothing there.
        v.TexCoordMirrored = v.TexCoord;
        v.TexLabelMirrored = v.TexLabel;
    }
    // The label pictures mirror about the middle of their u range.
    const SSailLabelSource source = LabelSource();
    for (int32_t k = 0; k < cloth.levels.count; ++k) {
        const SSailClothLevel& l = cloth.levels[k];
        for (int32_t i = l.VertexStart + l.ClothVertexCount; i < l.VertexStart + l.ClothVertexCount + l.LabelVertexCount;
             ++i) {
            SSpinnakerClothVertex& v = vertices[i];
            const int32_t j = int32_t(v.Item);
            // Item is used as an index into the labels and their type as one into the three
            // rectangles; a vertex outside either keeps its plain copy.
            if (j < 0 || j >= cloth.labels.count || cloth.labels[j].Type < 0 || cloth.labels[j].Type > 2)
                continue;
            const SFloat4& r = source.rect[cloth.labels[j].Type];
            // Reflects u within the picture's own rectangle: from 0.2 to 0.6, a u of 0.3 becomes
            // 0.5.
            v.TexLabelMirrored = {r.x + r.z - v.TexLabel.x, v.TexLabel.y};
        }
    }
    // The cloth's u mirrors about the head's u, front and back each about their own.
    float uFront = 0, uBack = 0;
    for (int32_t i = 0; i < vertices.count; ++i) {
        const SSpinnakerClothVertex& v = vertices[i];
        const float dx = v.Pos.x - m.head.x, dy = v.Pos.y - m.head.y, dz = v.Pos.z - m.head.z;
        // The sign of the normal's y tells front from back. If several vertices lie at the head,
        // the last one sets the value.
        if (dx * dx + dy * dy + dz * dz <= kSpinnakerNearHead * kSpinnakerNearHead)
            (v.Normal.y > 0 ? uFront : uBack) = v.TexCoord.x;
    }
    // With the head at u 0.5, a vertex at 0.3 gets 0.7. A side without a head vertex mirrors about
    // 0.
    for (int32_t i = 0; i < vertices.count; ++i)
        vertices[i].TexCoordMirrored = {2 * (vertices[i].Normal.y > 0 ? uFront : uBack) - vertices[i].TexCoord.x,
                                       vertices[i].TexCoord.y};

    if (!spinnaker)
        return;
    CSimSpinnaker& s = *spinnaker;
    s.ry = uprightAngle;
    const float h = m.height / 5.0f;
    // Measures the clew's height in bands, shifted by half a band so that whole numbers fall on
    // band centres. With bands of 2 m and a clew 2 m up, t is 1.5, so bands 0 and 1 weigh 0.5
    // each. Beyond the outer centres both indices clamp to the same band, and the weights still
    // add up to 1.
    const float t = h > 0 ? std::clamp((h * 0.5f + (m.clew.z - m.zBase)) / h, 0.0f, 6.0f) : 0.0f;
    const int32_t i = TruncF(t);
    s.clewBandHigh = std::min(i, 4);
    s.clewBandLow = std::clamp(i - 1, 0, 4);
    s.clewWeightHigh = t - float(i);
    s.clewWeightLow = 1 - (t - float(i));
    // A new index buffer holds the unreversed order, so the pole's current side has to be applied
    // again.
    UploadIndices();
}

void CSimSpinnakerVisual::FillGpuVertices() {
    for (int32_t i = 0; i < vertices.count && i < gpu.count; ++i)
        DownwindCopyToGpu(vertices[i], gpu[i]);
}

// Reads the cloth's own list and not the buffer, so repeated calls never reverse twice. On side 1
// the triangle 0 1 2 is written as 2 1 0, which offsets the change of winding that negating x
// causes.
void CSimSpinnakerVisual::UploadIndices() {
    if (!indexBuffer || !indexBuffer->buffer || cloth.indices.count == 0)
        return;
    const bool reversed = spinnaker && spinnaker->pole && spinnaker->pole->side == 1;
    auto* out = static_cast<uint16_t*>(indexBuffer->buffer->Lock(0, 0, 0));
    const int32_t n = cloth.indices.count;
    for (int32_t t = 0; t + 2 < n; t += 3) {
        const uint16_t* in = cloth.indices.data + t;
        out[t] = reversed ? in[2] : in[0];
        out[t + 1] = in[1];
        out[t + 2] = reversed ? in[0] : in[2];
    }
    indexBuffer->buffer->Unlock();
}

// Two calls restore the original vertices. The winding is not toggled but read from the pole, so
// its side must already be the new one.
void CSimSpinnakerVisual::MirrorCloth() {
    for (int32_t i = 0; i < vertices.count; ++i) {
        SSpinnakerClothVertex& v = vertices[i];
        std::swap(v.TexCoord, v.TexCoordMirrored);
        std::swap(v.TexLabel, v.TexLabelMirrored);
        v.Pos.x = -v.Pos.x;
        v.Normal.x = -v.Normal.x;
    }
    for (int32_t i = 0; i < cloth.outline.count; ++i)
        cloth.outline[i].x = -cloth.outline[i].x;
    VerticesChanged();
    UploadIndices();
}

void CSimSpinnakerVisual::Render(const SViewDrawContext* context, const SDrawRecord* record, int32_t pass,
                                 int32_t /*flag*/, CPtrList<CSimMeshDrawQueue>* /*queues*/) {
    DrawDownwind(nullptr, scene ? scene->GetSpinnakerEffect() : nullptr, context, record, pass,
                 spinnaker ? spinnaker->direction : 1.0f, spinnaker ? spinnaker->ry : 0.0f);
}
