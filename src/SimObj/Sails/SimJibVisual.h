// CSimJibVisual: the jib's cloth in two streams, the rolled template with its shape values (76 bytes
// a vertex, rewritten when the hoist changes) and the five bands' values blended per vertex (16
// bytes, every draw), drawn through the jib effect, which bends the foot into the jib's arc.
#pragma once

#include "SimObj/Sails/SimJib.h"
#include "SimObj/Sails/SimSailVisual.h"

struct SJibStreamVertex {
    SFloat3 Pos; // rolled, in the jib frame
    SFloat3 Offset;
    SFloat3 Normal;
    SFloat2 TexCoord, TexLabel;
    float LuffX, Chord, ChordPos, DraftPos, DraftDepth, Item;
};
static_assert(sizeof(SJibStreamVertex) == 76, "the jib effect reads 76-byte vertices");

struct SJibSegmentValues {
    float Flutter, Fill, Side, TwistSide;
};
static_assert(sizeof(SJibSegmentValues) == 16, "the jib effect reads 16-byte band values");

class CSimJibVisual : public CSimSailVisual, public IJibCloth {
public:
    CSimJibVisual(CSimManager* manager, CSimJib* jib);
    ~CSimJibVisual() override;

    void OnClothBuilt(const CItemArray<SFloat3>& templateVertices) override;
    // The cloth rolled onto the stay by shift along direction; sets the jib's visible box.
    void RollCloth(const SFloat3& direction, float shift, float cutAngle) override;
    // The level's band values, blended per vertex from the two bands it lies between.
    void WriteSegmentStream(int32_t level);
    void Render(const SViewDrawContext* context, const SDrawRecord* record, int32_t pass, int32_t flag,
                CPtrList<CSimMeshDrawQueue>* queues) override;

    CSimJib* jibSail; // not owned
    CItemArray<SJibStreamVertex> vertexData;   // what VertexStream holds
    CItemArray<SJibSegmentValues> segmentData; // what SegmentStream holds
    CQ3DVertexBuffer* segmentStream = nullptr;
    CQ3DVertexBuffer* vertexStream = nullptr;

private:
    void ReleaseStreams();
};
