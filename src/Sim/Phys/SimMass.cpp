// Point masses, their cached totals, inertia, weight and the inertia box.
#include "Sim/Phys/SimMass.h"

#include "Sim/Frame/SimFrame.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include "korvanel/Sim.h"

#include <cmath>

// Keeps a part's point masses and derives total mass, first moment, centre, inertia and weight
// from them. Adding, removing or altering a point goes through Changed, which marks the totals
// stale; Update rebuilds them. The totals are plain members, so a reader has to check dirty first,
// as CalcWeight does, while CalcInertia reads the points themselves.
void CSimMass::Changed() {
    // A design part without its simulated twin (a crew member without figure) keeps its masses alone.
    if (frame)
        frame->SetChanged(true);
    dirty = true;
}

SPointMass* CSimMass::NewPointMass() {
    // Marked stale before the caller fills the record, so the filling must be finished by the next
    // Update.
    Changed();
    points.SetCount(points.count + 1);
    return &points.data[points.count - 1];
}

SPointMass* CSimMass::AddPointMass(float mass, const SFloat3& position) {
    SPointMass* record = NewPointMass();
    record->mass = mass;
    record->position = position;
    return record;
}

void CSimMass::RemovePointMass(int32_t index) {
    (void)points[index]; // range check
    for (int32_t i = index; i + 1 < points.count; ++i)
        points.data[i] = points.data[i + 1];
    points.SetCount(points.count - 1);
    if (selectedIndex == index)
        selectedIndex = -1;
    Changed();
}

void CSimMass::SetPointMass(int32_t index, float mass) {
    SPointMass& p = points[index];
    if (p.mass == mass)
        return;
    p.mass = mass;
    Changed();
}

void CSimMass::SetPointPosition(int32_t index, const SFloat3& position) {
    SPointMass& p = points[index];
    if (p.position.x == position.x && p.position.y == position.y && p.position.z == position.z)
        return;
    p.position = position;
    Changed();
}

void CSimMass::Clear() {
    if (points.count > 0 && frame)
        frame->SetChanged(true);
    points.Clear();
    selectedIndex = -1;
    // The totals of an empty set are written out here, so no Update is needed.
    dirty = false;
    totalMass = 0;
    firstMoment = {0, 0, 0};
    centreOfGravity = {0, 0, 0};
}

void CSimMass::Update() {
    float m = 0;
    SFloat3 s = {0, 0, 0};
    for (int32_t i = points.count - 1; i >= 0; --i) {
        const SPointMass& p = points.data[i];
        m += p.mass;
        s.x += p.mass * p.position.x;
        s.y += p.mass * p.position.y;
        s.z += p.mass * p.position.z;
    }
    totalMass = m;
    firstMoment = s;
    // A total too small to divide by puts the centre at the origin instead of giving an infinite
    // or NaN one.
    centreOfGravity = m > kSimMassMin ? SFloat3{s.x / m, s.y / m, s.z / m} : SFloat3{0, 0, 0};
    dirty = false;
}

void CSimMass::CalcInertia(SFloat3& out, const SFloat3& point, CSimFrame* in) {
    out = {0, 0, 0};
    SDouble4x4 toOther;
    const bool own = in == frame;
    // Takes points from the owner's coordinates through global ones into the requested frame's;
    // built once for all points.
    if (!own)
        MatrixMultiplyAffine_d4x4(*frame->GetGlobalMatrix(), *in->GetGlobalMatrixInv(), toOther);
    for (int32_t i = points.count - 1; i >= 0; --i) {
        const SPointMass& p = points.data[i];
        SFloat3 position = p.position;
        if (!own)
            VecTransform_f3_d4x4(p.position, toOther, position);
        const float dx = position.x - point.x, dy = position.y - point.y, dz = position.z - point.z;
        out.x += p.mass * (dy * dy + dz * dz);
        out.y += p.mass * (dx * dx + dz * dz);
        out.z += p.mass * (dx * dx + dy * dy);
    }
}

// With 2 kg centred at (1, 0, 0), down (0, 0, -1) and the owner as reference, the force is (0, 0,
// -19.6133) and the moment about the origin (0, 19.6133, 0).
void CSimMass::CalcWeight(SimForceValues& out, CSimFrame* reference) {
    if (dirty)
        Update();
    const float w = totalMass * kSimGravity;
    const SFloat3& down = *frame->GetDownDirection();
    SFloat3 f = {w * down.x, w * down.y, w * down.z};
    SFloat3 c = centreOfGravity;
    if (reference != frame) {
        SDouble3 global, moved;
        VecTransform_f3_d4x4_d3(c, *frame->GetGlobalMatrix(), global);
        VecTransform_d3_d4x4(global, *reference->GetGlobalMatrixInv(), moved);
        c = {float(moved.x), float(moved.y), float(moved.z)};
        SFloat3 g;
        VecRotate_f3_d4x4(f, *frame->GetGlobalMatrix(), g);
        VecRotate_f3_d4x4(g, *reference->GetGlobalMatrixInv(), f);
    }
    const SFloat3 moment = VecCross_f3(c, f);
    out[0] = f.x;
    out[1] = f.y;
    out[2] = f.z;
    out[3] = moment.x;
    out[4] = moment.y;
    out[5] = moment.z;
}

void CSimMass::AddInertiaBox(const SFloat3& I, const SFloat3& c, float mass) {
    // Corners at half sides a, b and e give I.x = mass * (b * b + e * e), and likewise for y and
    // z; these lines solve that for the half sides. Mass 8 with moments (104, 80, 40) gives 1, 2
    // and 3.
    const float a = std::sqrt((I.y + I.z - I.x) * 0.5f / mass);
    const float b = std::sqrt((I.x + I.z - I.y) * 0.5f / mass);
    const float e = std::sqrt((I.x + I.y - I.z) * 0.5f / mass);
    const float corner = mass * 0.125f;
    const float xs[2] = {c.x - a, c.x + a};
    for (float x : xs) {
        AddPointMass(corner, {x, c.y - b, c.z - e});
        AddPointMass(corner, {x, c.y + b, c.z - e});
        AddPointMass(corner, {x, c.y + b, c.z + e});
        AddPointMass(corner, {x, c.y - b, c.z + e});
    }
}

bool SimIsValidMassInertia(float mass, const SFloat3* moments) {
    // The comparisons are negated so that a NaN mass or moment fails too.
    if (!moments || !(mass >= kSimMassMin))
        return false;
    const double minimum = 1e-6;
    if (!(moments->x >= minimum) || !(moments->y >= minimum) || !(moments->z >= minimum))
        return false;
    const float x = moments->x, y = moments->y, z = moments->z;
    // AddInertiaBox takes roots of these sums: (1, 2, 4) fails because 1 + 2 - 4 is negative,
    // while zero passes and gives a flat box.
    return y + z - x >= 0 && x + z - y >= 0 && x + y - z >= 0;
}
