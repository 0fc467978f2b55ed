// The rope's points and look.
#include "SimObj/Parts/SimRope.h"

#include <algorithm>

namespace {

// Keeps each point's segment count usable: 0 or a negative count becomes 1, and 100 becomes 64.
int32_t ClampSegments(int32_t segments) { return std::min(std::max(segments, 1), 64); }

} // namespace

CSimRope::CSimRope(CSimManager* manager, const GUID& guid) : CSimFrame(guid, manager, 0) {}

void CSimRope::AddPoint(CSimFrame* frame, const SFloat3& position, int32_t segments) {
    // A free point stores a fixed length of 0 with the flag off; the flag, not the length, tells
    // it from a fixed point.
    points.Add(SSimRopePoint{frame, position, ClampSegments(segments), 0, false});
}

void CSimRope::AddFixedPoint(CSimFrame* frame, const SFloat3& position, int32_t segments, float fixedLength) {
    points.Add(SSimRopePoint{frame, position, ClampSegments(segments), fixedLength, true});
}

void CSimRope::SetPointPos(int32_t index, const SFloat3& position) {
    // The point keeps its frame, segments and fixed length.
    points[index].position = position;
    MarkDirty();
}

void CSimRope::SetFaceCount(int32_t count) {
    faceCount = count;
    MarkDirty();
}

void CSimRope::SetRadius(float value) {
    radius = value;
    MarkDirty();
}
