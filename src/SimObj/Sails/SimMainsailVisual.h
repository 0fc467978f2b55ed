// CSimMainsailVisual: the mainsail's cloth in two streams, the reefed template with its shape values
// and rig weights (88 bytes a vertex, rewritten when the reef changes) and the five bands' values
// blended per vertex (24 bytes, every draw), drawn through the mainsail effect.
#pragma once

#include "SimObj/Sails/SimSailVisual.h"

class CSimMainsail;

struct SMainsailStreamVertex {
    SFloat3 Pos; // reefed, in the sail frame
    SFloat3 Offset;
    SFloat3 Normal;
    SFloat2 TexCoord, TexLabel;
    float LuffX, Chord, ChordPos, DraftPos, DraftDepth, Item;
    float Weights[3]; // bent mast, boom, gaff
};
static_assert(sizeof(SMainsailStreamVertex) == 88, "the mainsail effect reads 88-byte vertices");

struct SMainsailSegmentValues {
    float ChordScale, DepthScale, Flutter, Fill, Side, TwistSide;
};
static_assert(sizeof(SMainsailSegmentValues) == 24, "the mainsail effect reads 24-byte band values");

// The three points the mainsail effect keeps the cloth clear of, in the sail frame: the stored shroud
// positions with their y times sign (+1 while the boom swings to starboard, Rz < 0: the shrouds on the
// boom's side), the first from the boat frame, the others bent with the mast; fixed points below the
// foot without stored positions.
void MainsailShroudPoints(CSimMainsail& sail, const SDouble4x4& mastToSail, float sign, SFloat3 out[3]);

class CSimMainsailVisual : public CSimSailVisual {
public:
    CSimMainsailVisual(CSimManager* manager, CSimMainsail* sail);
    ~CSimMainsailVisual() override;

    void OnClothBuilt(const CItemArray<SFloat3>& templateVertices) override;
    // The cloth reefed to the visible height vh along the fold angle; sets the sail's visible box.
    void FoldCloth(float vh, float foldAngle);
    // The level's band values, blended per vertex from the two bands it lies between.
    void WriteSegmentStream(int32_t level);
    void Render(const SViewDrawContext* context, const SDrawRecord* record, int32_t pass, int32_t flag,
                CPtrList<CSimMeshDrawQueue>* queues) override;

    CSimMainsail* mainsailSail; // not owned
    CItemArray<float> gaffWeights;                  // per cloth vertex: 0 below the luff top .. 1 at the gaff
    CItemArray<SMainsailStreamVertex> vertexData;   // what VertexStream holds
    CItemArray<SMainsailSegmentValues> segmentData; // what SegmentStream holds
    CQ3DVertexBuffer* segmentStream = nullptr;
    CQ3DVertexBuffer* vertexStream = nullptr;

private:
    void ReleaseStreams();
};
