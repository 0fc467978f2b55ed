// CSimRope: a rope of the boat through points fastened on frames; CSimSheet and CSimTraveler are
// ropes with more to them. The rope keeps its points and look; drawing and physics come later.
#pragma once

#include "Sim/Frame/SimFrame.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/text/StrW.h"

class CSimBoat;

struct SSimRopePoint {
    CSimFrame* frame;    // the point is fastened on it; not owned
    SFloat3 position;    // in that frame
    int32_t segments;    // 1..64
    float fixedLength;   // m, held when `fixed`
    bool fixed;
};

class CSimRope : public CSimFrame {
public:
    CSimRope(CSimManager* manager, const GUID& guid);

    void AddPoint(CSimFrame* frame, const SFloat3& position, int32_t segments);
    void AddFixedPoint(CSimFrame* frame, const SFloat3& position, int32_t segments, float fixedLength);
    // The index stays below the point count.
    void SetPointPos(int32_t index, const SFloat3& position);
    void SetFaceCount(int32_t count);
    void SetRadius(float value);

    CItemArray<SSimRopePoint> points;
    float length = 0;  // m, stored by the boat file
    int32_t faceCount = 0;
    float radius = 0;  // m
    StrW textureFileName;
    float textureRepeat = 1;
};

class CSimSheet : public CSimRope {
public:
    using CSimRope::CSimRope;

    int32_t handIndex = 0;   // rope point the crew hauls
    int32_t pulleyIndex = 0; // rope point of the pulley
};

class CSimTraveler : public CSimRope {
public:
    CSimTraveler(CSimManager* manager, CSimBoat* boat, const GUID& guid) : CSimRope(manager, guid), boat(boat) {}

    CSimBoat* boat;
};
