// A mainsail band: folded under the reef, its chord and depth set by the camber controls.
#pragma once

#include "SimObj/Sails/SimSailSegment.h"

class CSimMainsail;

class CSimMainsailSegment : public CSimSailSegment {
public:
    CSimMainsailSegment(CSimManager* manager, CSimMainsail* owner);

    void SetShape(const CItemArray<SFloat3>& templateVertices, int32_t index, float bandHeight, float bandTop,
                  float tolerance, const CItemArray<SFloat3>& polygon) override;
    // Follows the bending mast and the bracket's swing, turned by the band's twist.
    void ApplyRotation(SDouble4x4& m) override;
    // The band folded at the visible height vh with r reefed along the fold angle.
    void UpdateShape(float vh, float reefed, float foldAngle);
    void UpdateCamber();

    float chordMin = 0;       // m: the chord at full camber
    float chordMax = 0;       // m: the chord at the flattest
    float relativeHeight = 0; // of the shape's centre, 0 foot .. 1 head
    CSimMainsail* mainsailSail;
    float chordScale = 1;
    float depthScale = 1;
};
