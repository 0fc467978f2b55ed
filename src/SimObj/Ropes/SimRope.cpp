// The rope's points, its length bookkeeping per span and its step.
#include "SimObj/Ropes/SimRope.h"

#include "SimObj/Ropes/SimRopeSound.h"
#include "SimObj/Ropes/SimRopeVisual.h"

#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>

namespace {

// Fastens points on frames and works out how much rope lies between the rope's start and each
// point. UpdateLayout sets these lengths from scratch when the rope enters the scene and again at
// the start. After that PrepareStep saves them each step, and StepUpdate solves them anew and lets
// the sounds compare old with new. The points divide into spans, which run from point 0 or a fixed
// point to the next fixed point or the last point. A solve leaves a fixed point's length alone, so
// neighbouring spans do not affect each other.
constexpr float kRopeDistMin = 0.001f; // m: coincident points still count as a segment
// The tube's rings grow with the face count, which may come from a file: far more than a tube shows.
constexpr int32_t kRopeFaceCountMax = 256;

int32_t RopeClampSegments(int32_t segments) { return std::min(std::max(segments, 1), 64); }

bool RopeLengthGiven(float fixedLength) { return fixedLength >= 0; }

} // namespace

CSimRope::CSimRope(CSimManager* managerValue, const GUID& guidValue) : CSimFrame(guidValue, managerValue, 0) {
    ropeSounds.ownsItems = true;
    UpdateCrossSection();
    visual = ObjectCreate<CSimRopeVisual>(managerValue, this);
    if (visual)
        AddVisual(visual);
    MinPixelSize = 0.15f;
    FadePixelSize = 0.5f;
}

CSimRope::~CSimRope() {
    // The sounds' own sounds belong to the frames that carry their points.
    ropeSounds.Clear();
    points.Clear();
    crossSection.Clear();
}

// Structure

SSimRopePoint* CSimRope::AppendPoint(CSimFrame* frame, const SFloat3& position, int32_t segments, float fixedLength,
                                     bool fixed) {
    SSimRopePoint point = {};
    point.frame = frame;
    point.position = position;
    point.segments = RopeClampSegments(segments);
    point.fixedLength = fixedLength;
    point.fixed = fixed;
    points.Add(point);
    MarkRebuild();
    return &points[points.count - 1];
}

SSimRopePoint* CSimRope::AddPoint(CSimFrame* frame, const SFloat3& position, int32_t segments) {
    AppendPoint(frame, position, segments, -1, false);
    const int32_t k = points.count - 1;
    SSimRopePoint& p = points[k];
    if (InScene()) {
        UpdateGeometry(k);
        // A new free point lies on taut rope. Outside the scene its length stays 0 until
        // AttachToScene lays the rope out.
        p.len = k == 0 ? 0 : points[k - 1].len + p.dist;
    }
    p.lenPrev = p.len;
    p.distSumPrev = p.distSum;
    return &p;
}

SSimRopePoint* CSimRope::AddFixedPoint(CSimFrame* frame, const SFloat3& position, int32_t segments, float fixedLength) {
    AppendPoint(frame, position, segments, fixedLength, true);
    const int32_t k = points.count - 1;
    SSimRopePoint& p = points[k];
    if (InScene()) {
        UpdateGeometry(k);
        if (k == 0) {
            p.len = RopeLengthGiven(fixedLength) ? fixedLength : 0;
        } else {
            const int32_t lf = LastFixedBefore(k);
            const SSimRopePoint& last = points[lf];
            p.len = last.len + (RopeLengthGiven(fixedLength) ? fixedLength : p.distSum - last.distSum);
            // SolveSpan reads p.len as the span's end, so it is set first; the free points between
            // are then fitted to it.
            SolveSpan(lf, k);
        }
    }
    p.lenPrev = p.len;
    p.distSumPrev = p.distSum;
    return &p;
}

SSimRopePoint* CSimRope::InsertPoint(int32_t index, CSimFrame* frame, const SFloat3& position, int32_t segments) {
    assert(index >= 0 && index <= points.count && "index out of range");
    if (index == points.count)
        return AddPoint(frame, position, segments);
    ArrayOpenSlot(points.data, points.capacity, points.count, index);
    ++points.count;
    SSimRopePoint point = {};
    point.frame = frame;
    point.position = position;
    point.segments = RopeClampSegments(segments);
    point.fixedLength = -1;
    points[index] = point;
    for (int32_t i = 0; i < ropeSounds.count; ++i)
        ropeSounds[i]->PointInserted(index);
    MarkRebuild();
    SSimRopePoint& p = points[index];
    if (InScene()) {
        UpdateGeometry(index);
        // The next point now measures from the new one. It exists, since an insert at the end went
        // to AddPoint.
        UpdateGeometry(index + 1);
        if (index == 0) {
            p.len = 0;
        } else {
            const SSimRopePoint& before = points[index - 1];
            const SSimRopePoint& after = points[index + 1];
            // The split segment's rope is shared by distance, so the neighbours keep their
            // lengths: between 10 and 16 m, with distances of 1 and 2 m, the point gets 10 + 6 * 1
            // / 3 = 12 m. The minimum distance keeps the divisor above 0.
            p.len = before.len + (after.len - before.len) * p.dist / (p.dist + after.dist);
        }
    }
    p.lenPrev = p.len;
    p.distSumPrev = p.distSum;
    return &p;
}

void CSimRope::RemovePoint(int32_t index) {
    assert(index >= 0 && index < points.count && "index out of range");
    // Backwards, because a deletion moves the later entries down. The same pass shifts the index
    // of sounds on later points.
    for (int32_t i = ropeSounds.count - 1; i >= 0; --i)
        if (ropeSounds[i]->PointRemoved(index))
            ropeSounds.Delete(i);
    ArrayCloseSlot(points.data, points.count, index);
    --points.count;
    MarkRebuild();
    // The point that moved into the slot measures from its new predecessor, or becomes point 0
    // with distance 0.
    if (points.count > 0 && index < points.count && InScene())
        UpdateGeometry(index);
}

void CSimRope::ClearPoints() {
    // Deleting a rope sound leaves its sound on the frame, so each is taken off before the list is
    // cleared.
    for (int32_t i = ropeSounds.count - 1; i >= 0; --i)
        ropeSounds[i]->RemoveSound();
    ropeSounds.Clear();
    points.Clear();
    MarkRebuild();
}

void CSimRope::SetPointPos(int32_t index, const SFloat3& position) {
    assert(index >= 0 && index < points.count && "index out of range");
    // posRope and the distances follow only at the next UpdateGeometry.
    points[index].position = position;
    for (int32_t i = 0; i < ropeSounds.count; ++i)
        if (ropeSounds[i]->pointIndex == index)
            ropeSounds[i]->SetPosition(position);
}

void CSimRope::SetFaceCount(int32_t count) {
    count = std::min(count, kRopeFaceCountMax);
    // Compared after the cap, so asking for 300 on a rope of 256 faces rebuilds nothing.
    if (count == faceCount)
        return;
    faceCount = count;
    UpdateCrossSection();
    MarkRebuild();
}

void CSimRope::SetRadius(float value) {
    if (value == radius)
        return;
    // No rebuild is needed: the vertex count does not depend on the radius, which the visual
    // applies as it fills the vertices.
    radius = value;
    UpdateCrossSection();
}

void CSimRope::UpdateCrossSection() {
    // A face count below 1 leaves the circle empty: the tube then has no vertices.
    const int32_t faces = std::max(faceCount, 0);
    // The last entry repeats the first angle with u = 1 instead of 0, so the texture closes around
    // the tube: 5 faces give 6 entries, the second at 72 degrees with u = 0.2.
    crossSection.SetCount(faces > 0 ? faces + 1 : 0);
    for (int32_t i = 0; i < crossSection.count; ++i) {
        const float u = float(i) / float(faces);
        const float a = float(i) * 2 * float(M_PI) / float(faces);
        crossSection[i] = {std::cos(a), std::sin(a), 0, u};
    }
}

void CSimRope::MarkRebuild() {
    if (visual)
        visual->rebuildBuffers = true;
}

void CSimRope::AddSound(int32_t index, const StrW& fileName, float stepLength, int32_t* error) {
    assert(index >= 0 && index < points.count && "index out of range");
    CSimRopeSound* sound = ObjectCreate<CSimRopeSound>(this, index, fileName, stepLength, error);
    if (!sound)
        return;
    // The sound must come off its frame before the delete, which would leave it there. When the
    // frame makes no sound the error is 0, and the silent item is kept.
    if (*error != 0) {
        sound->RemoveSound();
        delete sound;
        return;
    }
    ropeSounds.Append(sound);
}

// Step

void CSimRope::AttachToScene() {
    CSimFrame::AttachToScene();
    UpdateLayout();
}

void CSimRope::Start(const SSimStep* /*step*/) { UpdateLayout(); }

void CSimRope::PrepareStep() {
    for (int32_t k = 0; k < points.count; ++k) {
        points[k].distSumPrev = points[k].distSum;
        points[k].lenPrev = points[k].len;
    }
}

void CSimRope::StepUpdate(const SSimStep* /*step*/) {
    if (!physicsDriven)
        SolveSegments();
    if (visual)
        visual->MarkChanged();
    // After the solve, since each sound compares len with the lenPrev saved in PrepareStep.
    for (int32_t i = ropeSounds.count - 1; i >= 0; --i)
        ropeSounds[i]->Update();
}

// Geometry and lengths

void CSimRope::UpdateGeometry(int32_t index) {
    // Needs the previous point's posRope and distSum to be current, so passes over the rope run
    // upwards from point 0.
    SSimRopePoint& p = points[index];
    SFloat3 local = p.position;
    // A point on another frame takes that frame's deformation and goes through global space, in
    // double, into the rope's frame. Without a frame, or on the rope itself, it is already there.
    if (p.frame && p.frame != this) {
        p.frame->DeformPoint(local);
        SDouble3 global;
        VecTransform_f3_d4x4_d3(local, *p.frame->GetGlobalMatrix(), global);
        VecTransform_d3_d4x4_f3(global, *GetGlobalMatrixInv(), p.posRope);
    } else {
        p.posRope = local;
    }
    if (index == 0) {
        p.dist = 0;
        p.distSum = 0;
        return;
    }
    const SSimRopePoint& previous = points[index - 1];
    p.dist = std::max(VecDistance_f3(p.posRope, previous.posRope), kRopeDistMin);
    p.distSum = previous.distSum + p.dist;
}

// Also returns 0 when no earlier point is fixed: point 0 starts a span either way.
int32_t CSimRope::LastFixedBefore(int32_t index) const {
    for (int32_t k = index - 1; k > 0; --k)
        if (points[k].fixed)
            return k;
    return 0;
}

void CSimRope::SolveSegments() {
    const int32_t n = points.count;
    if (n < 2)
        return;
    for (int32_t k = 0; k < n; ++k)
        UpdateGeometry(k);
    int32_t s = 0;
    // The next span starts where the last one ended: 5 points with point 2 fixed give the spans 0
    // to 2 and 2 to 4.
    for (int32_t k = 1; k < n; ++k)
        if (points[k].fixed || k == n - 1) {
            SolveSpan(s, k);
            s = k;
        }
}

void CSimRope::SolveSpan(int32_t s, int32_t e) {
    const SSimRopePoint& start = points[s];
    const SSimRopePoint& end = points[e];
    const float chain = end.distSum - start.distSum;
    const float inSpan = end.len - start.len;
    float available;
    // The rope the span may use: between two fixed ends what lies between them, from a free start
    // all the rope up to a fixed end, and towards a free end what the whole length leaves.
    if (start.fixed)
        available = end.fixed ? inSpan : length - start.len;
    else
        available = end.fixed ? end.len : length;
    if (chain <= available) {
        DistributeSlack(s, e);
        return;
    }
    // A span without rope has nothing to stretch: it is left as it is rather than divided by 0.
    if (!(inSpan > 0))
        return;
    // Between fixed ends, 12 m of chain on 10 m of rope gives 0.2. Tighten then divides each
    // distance by 1.2, so the lengths add up to 10 m again.
    const float stretch = (chain - available) / inSpan;
    // A tiny inSpan can overflow the quotient, and infinity must not reach the lengths that later
    // steps build on.
    if (std::isfinite(stretch))
        Tighten(s, e, stretch);
}

void CSimRope::Tighten(int32_t s, int32_t e, float stretch) {
    // The walk begins at an end whose length is known: at e when the start is free, otherwise at
    // s.
    const float shrink = 1 + stretch;
    if (!points[s].fixed) {
        if (!points[e].fixed)
            points[e].len = length;
        for (int32_t k = e - 1; k >= s; --k)
            if (!points[k].fixed)
                points[k].len = points[k + 1].len - points[k + 1].dist / shrink;
        return;
    }
    for (int32_t k = s + 1; k <= e; ++k)
        if (!points[k].fixed)
            points[k].len = points[k - 1].len + points[k].dist / shrink;
}

void CSimRope::DistributeSlack(int32_t s, int32_t e) {
    for (int32_t k = s + 1; k <= e; ++k) {
        const float overrun = points[k].dist - (points[k].len - points[k - 1].len);
        if (!(overrun > 0))
            continue;
        // Half the shortage is asked from ahead, the rest from behind, and what is still missing
        // from ahead again. Of 2 m, 1 m is asked ahead; if only 0.4 m comes, 1.6 m is asked
        // behind.
        const float ahead = PullForward(k, e, overrun * 0.5f);
        const float behind = PullBackward(s, k - 1, overrun - ahead);
        if (overrun - ahead - behind > 0)
            PullForward(k, e, overrun - ahead - behind);
    }
}

float CSimRope::PullForward(int32_t k, int32_t e, float amount) {
    SSimRopePoint& p = points[k];
    if (k == e) {
        if (p.fixed)
            return 0;
        // A free end can draw in more rope, but only up to the whole length.
        const float got = std::max(std::min(length - p.len, amount), 0.0f);
        p.len += got;
        return got;
    }
    // With 0.3 m of slack here and 1 m wanted, 0.7 m is asked from point k + 1. A segment without
    // slack passes the whole request on; both its ends then move alike, so it loses no rope.
    const float slack = (points[k + 1].len - p.len) - points[k + 1].dist;
    float got;
    if (slack > 0 && amount <= slack)
        got = amount;
    else if (slack > 0)
        got = slack + PullForward(k + 1, e, amount - slack);
    else
        got = PullForward(k + 1, e, amount);
    p.len += got;
    return got;
}

float CSimRope::PullBackward(int32_t s, int32_t m, float amount) {
    SSimRopePoint& p = points[m];
    if (m == s) {
        if (p.fixed)
            return 0;
        // A free start gives up rope only until its length reaches 0.
        const float got = std::max(std::min(amount, p.len), 0.0f);
        p.len -= got;
        return got;
    }
    const float slack = (p.len - points[m - 1].len) - p.dist;
    float got;
    if (slack > 0 && amount <= slack)
        got = amount;
    else if (slack > 0)
        got = slack + PullBackward(s, m - 1, amount - slack);
    else
        got = PullBackward(s, m - 1, amount);
    p.len -= got;
    return got;
}

void CSimRope::UpdateLayout() {
    const int32_t n = points.count;
    if (n == 0)
        return;
    UpdateGeometry(0);
    points[0].len = RopeLengthGiven(points[0].fixedLength) ? points[0].fixedLength : 0;
    // Fixed points come first, each counted from the one before, because LayoutSpan reads both
    // ends. Point 0 at 2 m, a given 10 m, then -1 over a 4 m chain make 2, 12 and 16 m.
    int32_t lf = 0;
    for (int32_t k = 1; k < n; ++k) {
        UpdateGeometry(k);
        SSimRopePoint& p = points[k];
        if (!p.fixed)
            continue;
        const SSimRopePoint& last = points[lf];
        p.len = last.len + (RopeLengthGiven(p.fixedLength) ? p.fixedLength : p.distSum - last.distSum);
        lf = k;
    }
    int32_t s = 0;
    for (int32_t k = 1; k < n; ++k)
        if (points[k].fixed || k == n - 1) {
            LayoutSpan(s, k);
            s = k;
        }
}

void CSimRope::LayoutSpan(int32_t s, int32_t e) {
    SSimRopePoint& start = points[s];
    SSimRopePoint& end = points[e];
    const float chain = end.distSum - start.distSum; // at least 0.001 per segment
    if (!start.fixed && !end.fixed) {
        for (int32_t m = s; m <= e; ++m)
            points[m].len = points[m].distSum;
        return;
    }
    if (!start.fixed) {
        // A free start is point 0, so distSum covers the span: 12 m given over a 10 m chain makes
        // f 1.2, and a point 5 m along gets 6 m.
        const float f = end.distSum > 0 ? end.len / end.distSum : 0;
        float sum = 0;
        for (int32_t m = s; m < e; ++m) {
            sum += points[m].dist * f;
            points[m].len = sum;
        }
        return;
    }
    float f = 0;
    int32_t last = e - 1;
    if (!end.fixed) {
        // A rope too short to reach its end is compressed evenly.
        f = chain > 0 ? std::max(std::min(length - start.len, chain), 0.0f) / chain : 0;
        // The free end needs a length too. As f is at most 1, spare rope stays beyond it; 5 m left
        // for a 10 m chain makes f 0.5.
        last = e;
    } else if (chain > 0) {
        f = (end.len - start.len) / chain;
    }
    for (int32_t m = s + 1; m <= last; ++m)
        points[m].len = points[m - 1].len + points[m].dist * f;
}
