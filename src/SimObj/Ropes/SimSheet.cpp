// The sheet's point insert.
#include "SimObj/Ropes/SimSheet.h"

SSimRopePoint* CSimSheet::InsertPoint(CSimFrame* frame, const SFloat3& position, int32_t segments) {
    if (handIndex >= 1)
        ++handIndex;
    if (pulleyIndex >= 1)
        ++pulleyIndex;
    // A sheet without points takes it as its first.
    return CSimRope::InsertPoint(points.count > 0 ? 1 : 0, frame, position, segments);
}
