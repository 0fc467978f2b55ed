// CSimRope: a rope of the boat through points fastened on frames. It keeps, for every point, how
// much rope lies between the rope's start and the point, and shares its length over the spans
// between fixed points every step.
#pragma once

#include "Sim/Frame/SimFrame.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "foundation/text/StrW.h"

class CSimRopeSound;
class CSimRopeVisual;

struct SSimRopePoint {
    CSimFrame* frame;    // the point is fastened on it; not owned
    SFloat3 position;    // in that frame
    int32_t segments;    // drawn pieces of the span that ends here, 1..64
    float fixedLength;   // m: fixed point: rope from the last fixed point; point 0: rope before it;
                         // -1 free, or for a fixed point as long as the straight chain
    bool fixed;          // made fast here: len is given, not solved
    SFloat3 posRope;     // in the rope frame
    float dist;          // m from the previous point, at least 0.001; 0 for point 0
    float distSum;       // m along the chain of points from point 0
    float distSumPrev;   // distSum at the start of the step
    float len;           // m of rope from the rope's start to this point
    float lenPrev;       // len at the start of the step
};

// The tube's unit circle: FaceCount + 1 entries {cos a, sin a, 0, u}.
using CSimRopeCrossSection = CItemArray<SFloat4>;

class CSimRope : public CSimFrame {
public:
    explicit CSimRope(CSimManager* manager, const GUID& guid = GUID{});
    ~CSimRope() override;

    void AttachToScene() override;
    void StepUpdate(const SSimStep* step) override;
    void Start(const SSimStep* step) override;
    void PrepareStep() override;

    // Each returns the new point, which stays valid until the next point is added or removed.
    SSimRopePoint* AddPoint(CSimFrame* frame, const SFloat3& position, int32_t segments);
    // fixedLength -1: as long as the straight chain from the last fixed point.
    SSimRopePoint* AddFixedPoint(CSimFrame* frame, const SFloat3& position, int32_t segments, float fixedLength);
    // A free point; index 0..count.
    SSimRopePoint* InsertPoint(int32_t index, CSimFrame* frame, const SFloat3& position, int32_t segments);
    // Deletes the sounds bound to the point; lengths are not solved again.
    void RemovePoint(int32_t index);
    // Every point and its sounds.
    void ClearPoints();
    // The index stays below the point count. The point's sounds move with it.
    void SetPointPos(int32_t index, const SFloat3& position);
    void SetFaceCount(int32_t count);
    void SetRadius(float value);
    using CSimFrame::AddSound;
    // A rope sound bound to the point, playing the wave file every stepLength m hauled in through
    // it; *error is the wave's load error, and then no sound is kept.
    void AddSound(int32_t index, const StrW& fileName, float stepLength, int32_t* error);

    // The per-step solve of every span; nothing below two points.
    void SolveSegments();
    // Lengths from scratch: the given lengths of the fixed points, the straight chain elsewhere.
    void UpdateLayout();

    int32_t PointCount() const { return points.count; }
    bool InScene() const { return scene != nullptr; }

    CSimRopeCrossSection crossSection;
    int32_t faceCount = 5;
    bool physicsDriven = false;   // a rope physics frame solves the rope itself
    float radius = 0.01f;         // m
    CSimRopeVisual* visual = nullptr; // among the frame's visuals; null when it could not be made
    CPtrList<CSimRopeSound> ropeSounds; // owning
    float length = 100;           // m: the whole rope
    CItemArray<SSimRopePoint> points;

private:
    void UpdateCrossSection();
    void MarkRebuild();
    void UpdateGeometry(int32_t index);
    void SolveSpan(int32_t s, int32_t e);
    void Tighten(int32_t s, int32_t e, float stretch);
    void DistributeSlack(int32_t s, int32_t e);
    float PullForward(int32_t k, int32_t e, float amount);
    float PullBackward(int32_t s, int32_t m, float amount);
    void LayoutSpan(int32_t s, int32_t e);
    int32_t LastFixedBefore(int32_t index) const;
    SSimRopePoint* AppendPoint(CSimFrame* frame, const SFloat3& position, int32_t segments, float fixedLength,
                               bool fixed);
};
