// Key-frame interpolation and bone matrices.
#include "Sim/Frame/SimAnimation.h"

#include "Sim/Frame/SimFrame.h"

#include "foundation/core/MemMgr.h"
#include "foundation/maths/Matrix.h"

#include <cmath>
#include <cstring>

namespace {

// The segment [i, i + 1] for phase t, searched from the cursor (count >= 2).
template <typename Key>
int32_t FindSegment(const CItemArray<Key>& keys, int32_t& cursor, double t) {
    // Starting from the cursor makes a phase that moves a little each step cost about one
    // comparison. With keys at 0, 0.4 and 1, phase 1 stops at i = 1, because the count - 2 limit
    // keeps key i + 1 inside the array.
    int32_t i = cursor < 0 ? 0 : cursor;
    if (keys.data[i].time <= t) {
        while (i < keys.count - 2 && keys.data[i + 1].time <= t)
            ++i;
    } else {
        while (i >= 0 && keys.data[i].time > t)
            --i;
        // Before the first key: keys are expected to begin at phase 0; take the first segment.
        if (i < 0)
            i = 0;
    }
    cursor = i;
    return i;
}

// The result is not clamped: a phase outside the keys gives a fraction below 0 or above 1, and a
// position then runs on along the line of its segment.
double SegmentFraction(double t, double keyTime, double inverseInterval) { return (t - keyTime) * inverseInterval; }

// Looped, -0.25 becomes 0.75 and 2.25 becomes 0.25. Not looped, the two become 0 and 1.
double NormalisePhase(double t, bool looped) {
    if (t < 0) {
        if (!looped)
            return 0;
        // One step, not a loop of whole periods: a phase far from 0 would take ages.
        t = std::fmod(t, 1.0);
        if (t < 0)
            t += 1;
    } else if (t > 1) {
        if (!looped)
            return 1;
        // A positive whole number of periods lands on 1 rather than 0, so phase 2 shows the end of
        // the cycle, just as phase 1 does.
        t = std::fmod(t, 1.0);
        if (t == 0)
            t = 1;
    }
    return t;
}

} // namespace

void CSimAnimation::AddPosKey(double time, const SDouble3& position) {
    SPosKey key = {time, 0, {0, 0, 0}, position};
    if (posKeys.count > 0) {
        const SPosKey& last = posKeys.data[posKeys.count - 1];
        // The negated test also drops a key that goes back in time and one whose time is NaN. It
        // keeps the times strictly rising, which FindSegment relies on, and the division below
        // away from zero.
        if (!(time - last.time > kAnimationKeySpacingMin))
            return;
        // Interval data sits in the key that ends the segment. Keys at 0.25 and 0.75 store 2 in
        // the second one, and phase 0.5 then gives (0.5 - 0.25) * 2 = 0.5.
        key.inverseInterval = 1 / (time - last.time);
        key.delta = {position.x - last.position.x, position.y - last.position.y, position.z - last.position.z};
    } else {
        posCursor = 0;
    }
    posKeys.Add(key);
}

void CSimAnimation::AddRotKey(double time, const SDouble4& rotation) {
    SRotKey key = {time, 0, rotation};
    if (rotKeys.count > 0) {
        const SRotKey& last = rotKeys.data[rotKeys.count - 1];
        if (!(time - last.time > kAnimationKeySpacingMin))
            return;
        key.inverseInterval = 1 / (time - last.time);
    } else {
        rotCursor = 0;
    }
    rotKeys.Add(key);
}

bool CSimAnimation::AddPosKey(double time, const SDouble3* position) {
    if (!position || !std::isfinite(time) || !std::isfinite(position->x) || !std::isfinite(position->y) ||
        !std::isfinite(position->z))
        return false;
    // The other overload reports nothing when it drops a key for its spacing, so the count before
    // and after tells whether the key went in.
    const int32_t before = posKeys.count;
    AddPosKey(time, *position);
    return posKeys.count > before;
}

bool CSimAnimation::AddRotKey(double time, const SDouble4* rotation) {
    if (!rotation || !std::isfinite(time) || !std::isfinite(rotation->x) || !std::isfinite(rotation->y) ||
        !std::isfinite(rotation->z) || !std::isfinite(rotation->w))
        return false;
    const int32_t before = rotKeys.count;
    AddRotKey(time, *rotation);
    return rotKeys.count > before;
}

void CSimAnimation::AddRotKeyAxisAngle(double time, const SDouble3& axis, double angle) {
    SDouble4 q;
    QuatFromAxisAngle_d(axis, angle, q);
    AddRotKey(time, q);
}

void CSimAnimation::SetPhase(double t) {
    if (!std::isfinite(t))
        return;
    t = NormalisePhase(t, looped);
    // Leaving here spares the frame a matrix write and the invalidation of its whole subtree.
    if (t == phase)
        return;
    phase = t;
    const bool positions = posKeys.count >= 2;
    SDouble3 position = {0, 0, 0};
    if (positions) {
        const int32_t i = FindSegment(posKeys, posCursor, t);
        const SPosKey& a = posKeys.data[i];
        const SPosKey& b = posKeys.data[i + 1];
        const double u = SegmentFraction(t, a.time, b.inverseInterval);
        position = {a.position.x + u * b.delta.x, a.position.y + u * b.delta.y, a.position.z + u * b.delta.z};
    }
    if (rotKeys.count >= 2) {
        const int32_t i = FindSegment(rotKeys, rotCursor, t);
        const SRotKey& a = rotKeys.data[i];
        const SRotKey& b = rotKeys.data[i + 1];
        SDouble4 q;
        QuatSlerp_d(a.rotation, b.rotation, SegmentFraction(t, a.time, b.inverseInterval), q);
        SDouble4x4 m;
        QuatToMatrix_d(q, m);
        // Without position keys the frame keeps its present translation. Rotation and translation
        // go out in one SetMatrix, so the subtree is invalidated once and not twice.
        const SDouble4x4& current = *frame->GetMatrix();
        m.m[3][0] = positions ? position.x : current.m[3][0];
        m.m[3][1] = positions ? position.y : current.m[3][1];
        m.m[3][2] = positions ? position.z : current.m[3][2];
        frame->SetMatrix(&m);
        return;
    }
    if (positions)
        frame->SetPosition(&position);
}

CSimBlendFrames::CSimBlendFrames(int32_t entryCount) : count(entryCount) {
    // At least one entry is allocated even for a count of 0. Zero filling leaves each bone null,
    // which GetBlendMatrix answers with the identity until a bone is set.
    entries = MemMgrAllocArray<SBlendFrameEntry>(size_t(count > 0 ? count : 1));
    std::memset(static_cast<void*>(entries), 0, sizeof(SBlendFrameEntry) * size_t(count > 0 ? count : 1));
}

CSimBlendFrames::~CSimBlendFrames() { MemMgrHeapFree(entries); }

void CSimBlendFrames::Bind(CSimFrame* ownerFrame) {
    owner = ownerFrame;
    for (int32_t i = count - 1; i >= 0; --i) {
        SBlendFrameEntry& entry = entries[i];
        MatrixIdentity_d4x4(entry.offset);
        // Vectors are rows, so each step up the chain puts its inverse on the left. For a bone B
        // under P under the owner, the offset becomes inverse(P) * inverse(B), which leads from
        // the owner through P to B.
        for (CSimFrame* f = entry.bone; f && f != owner; f = f->parent)
            MatrixMultiplyAffine_d4x4(*f->GetEffectiveMatrixInv(), entry.offset, entry.offset);
    }
}

void CSimBlendFrames::GetBlendMatrix(int32_t index, SDouble4x4& out) const {
    const SBlendFrameEntry& entry = entries[index];
    if (!entry.bone) {
        MatrixIdentity_d4x4(out);
        return;
    }
    SDouble4x4 m;
    // Owner coordinates at binding go to the bone, then to global, then back to the owner. If
    // nothing has moved since Bind, the product is the identity up to rounding. An entry with a
    // bone needs Bind first, since that sets the owner.
    MatrixMultiplyAffine_d4x4(entry.offset, *entry.bone->GetGlobalMatrix(), m);
    MatrixMultiplyAffine_d4x4(m, *owner->GetGlobalMatrixInv(), out);
}
