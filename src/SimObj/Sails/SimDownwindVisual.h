// What the gennaker's and the spinnaker's cloth visuals share: the template turned upright with its
// luff on z, the sail measured from it, per-vertex camber parabolas, one static 112-byte vertex
// buffer rewritten whenever the sail's shape changes, and the draw through the downwind effects,
// which bend, hoist and gather the cloth from the sail's per-draw values.
#pragma once

#include "SimObj/Sails/SimDownwindSail.h"
#include "SimObj/Sails/SimSailVisual.h"

#include "fx/FXSail.h"

#include <cstddef>
#include <cstring>

// The vertex the downwind effects read.
struct SDownwindGpuVertex {
    SFloat3 Pos;
    SFloat3 Offset;     // (0, 0, 0) for a vertex on or fore of the luff
    SFloat3 Normal;
    SFloat2 TexCoord;
    SFloat2 TexLabel;
    float ForeX, AftX, DeepX;
    float ForeParabola[3];
    float AftParabola[3];
    float ClewWeight, ChordPos, Item;
    uint8_t BandLow, BandHigh, unused[2];
    float WeightLow, WeightHigh;
};
static_assert(sizeof(SDownwindGpuVertex) == 112, "the downwind effects read 112-byte vertices");

// The camber a vertex carries: fore and aft parabolas meeting at the deepest point of its height.
struct SDownwindShape {
    float ForeX, AftX, DeepX;
    float ForeParabola[3];
    float AftParabola[3];
    float ClewWeight, ChordPos;
    int32_t Band, BandLow;
    float WeightLow;
    int32_t BandHigh;
    float WeightHigh;
};

// The seven values per band the downwind effects read (140 bytes for the five).
struct SDownwindSegmentRecord {
    float maxX, minX, fill, fillHigh, chordScale, depthScale, side;
};
static_assert(sizeof(SDownwindSegmentRecord) * kSailSegments == 140, "gSegments is 140 bytes");

class CSimDownwindVisual : public CSimSailVisual, public ISailDownwindCloth {
public:
    CSimDownwindVisual(CSimManager* manager, CSimPointedSail* sail, CSimBoat* boat);
    ~CSimDownwindVisual() override;

    const SSailClothSteps* ClothSteps() override { return &steps; }
    void OnClothBuilt(const CItemArray<SFloat3>& templateVertices) override;
    bool HasCloth() const override { return cloth.vertices.count > 0; }
    void OutlineAtHeight(float h, SFloat3& aft, SFloat3& fore) override { SailClothOutlineAtHeight(cloth, h, aft, fore); }
    void UpdateCloth() override;

    // The camber values of a vertex at p.
    SDownwindShape ShapeAt(const SFloat3& p) const;
    // The five bands' values for the effect, bottom first.
    void SegmentRecords(SDownwindSegmentRecord out[kSailSegments]) const;
    // The sail's per-draw values: the camber's sheeting, the gathering and the ripple.
    SFXGennakerShape DrawShape(float mirrorSign) const;
    // Copies every CPU vertex into the GPU layout.
    virtual void FillGpuVertices() = 0;
    // The CPU vertices changed: the next UpdateCloth lays them out for the effects again.
    void VerticesChanged() { gpuStale = true; }
    // Builds the CPU vertices from the cloth (after its upright and measuring steps).
    virtual void BuildVertices() = 0;
    // Extra measuring after the shared one.
    virtual void MeasureMore() {}

    CSimPointedSail* downwind;        // the owner; not owned
    CItemArray<SDownwindGpuVertex> gpu; // what vertexBuffer holds
    CQ3DVertexBuffer* vertexBuffer = nullptr;
    float uprightAngle = 0;           // radians the template was turned about y

    float measuredCollapse = 0, measuredWidth = 0; // of the last measured outline
    bool gpuStale = true; // gpu no longer holds the CPU vertices

protected:
    // The level's cloth through the gennaker effect, or the spinnaker effect when given (with the
    // template's lean), then its labels; the telltales are not drawn.
    void DrawDownwind(CFXGennaker* gennakerEffect, CFXSpinnaker* spinnakerEffect, const SViewDrawContext* context,
                      const SDrawRecord* record, int32_t pass, float mirrorSign, float lean);

private:
    static void UprightStep(void* context, SSailCloth& cloth, SMeshVertex* vertices, int32_t count);
    static void MeasureStep(void* context, SSailCloth& cloth);
    SSailClothSteps steps;
};

// Turns the template about y so that its luff runs from the origin up z: the head is the first outline
// point of greatest z, the tack the last with x > 0 on the foot (the origin when none). Answers the
// angle turned.
float SailClothMakeUpright(SSailCloth& cloth, SMeshVertex* vertices, int32_t count);

// A CPU vertex from the built cloth vertex and its camber values.
template <typename V>
void DownwindFillVertex(V& v, const SSailClothVertex& t, const SDownwindShape& s) {
    v.Pos = t.Pos, v.Offset = t.Offset, v.Normal = t.Normal;
    v.TexCoord = t.TexCoord, v.TexLabel = t.TexLabel;
    v.Shape = s;
    v.Item = t.Item;
}

// The copy every downwind vertex makes into the effects' layout, in runs that both layouts keep
// together: the position, offset, normal and texture coordinates, the label coordinates, and the
// camber values up to the chord position.
template <typename V>
void DownwindCopyToGpu(const V& v, SDownwindGpuVertex& g) {
    static_assert(offsetof(SDownwindShape, ClewWeight) == 9 * 4 && offsetof(SDownwindShape, ChordPos) == 10 * 4);
    static_assert(offsetof(V, Pos) == 0 && offsetof(V, TexCoord) == offsetof(SDownwindGpuVertex, TexCoord));
    std::memcpy(&g.Pos, &v.Pos, offsetof(SDownwindGpuVertex, TexLabel));
    std::memcpy(&g.TexLabel, &v.TexLabel, sizeof(SFloat2));
    std::memcpy(&g.ForeX, &v.Shape, offsetof(SDownwindGpuVertex, Item) - offsetof(SDownwindGpuVertex, ForeX));
    if (v.Pos.x >= 0)
        g.Offset = {0, 0, 0};
    const SDownwindShape& s = v.Shape;
    g.Item = v.Item;
    g.BandLow = uint8_t(s.BandLow), g.BandHigh = uint8_t(s.BandHigh);
    g.unused[0] = g.unused[1] = 0;
    g.WeightLow = s.WeightLow, g.WeightHigh = s.WeightHigh;
}
