// CSimSheet: a rope that the crew hauls, with the point held by the hand and the point of the block
// it runs through.
#pragma once

#include "SimObj/Ropes/SimRope.h"

class CSimSheet : public CSimRope {
public:
    using CSimRope::CSimRope;
    using CSimRope::InsertPoint;

    // A point after the sheet's first: the hand and block indices from 1 on move up with it.
    SSimRopePoint* InsertPoint(CSimFrame* frame, const SFloat3& position, int32_t segments);

    int32_t handIndex = 0;   // rope point the crew hauls
    int32_t pulleyIndex = 0; // rope point of the pulley
};
