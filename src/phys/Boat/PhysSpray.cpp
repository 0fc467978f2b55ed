/*
 * Turns the hydrostatics' waterline pieces into a weighted random distribution and draws spray
 * particles from it. Prepare has to run first, since it allocates the segment buffer and sets the
 * position from which the first Update measures the hull's velocity. Update then rebuilds the
 * segments, feeds the sound, normalises the weights into running sums and works out how many
 * particles are due. EmitOne uses those sums and the hull velocity of the same step, so it relies
 * on Update having filled both.
 */
#include "phys/Boat/PhysSpray.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Scene/SimSceneLinks.h"
#include "Sim/Sea/SimHydro.h"

#include "foundation/core/MemMgr.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"
#include "foundation/system/Timer.h"

#include <algorithm>
#include <cmath>

uint32_t PhysSprayCounterSeed() {
    int64_t counter = 0;
    PerfCounterGet(&counter);
    return uint32_t(counter);
}

// A null seed source gives seed 0, and with it a repeatable random sequence.
CPhysSpray::CPhysSpray(CSimSpray* spray, CSimFrame* simHull, CSimHydro* hydro, PhysSpraySeedSource seedSource)
    : SimHull(simHull), Hydro(hydro), Seed(seedSource ? seedSource() : 0), Spray(spray) {}

CPhysSpray::~CPhysSpray() { MemMgrHeapFree(Segments); }

// The buffer is allocated once and kept by later calls, which just empty it and restart the
// position. With no triangles it stays null and the capacity 0, so Update finds no records to
// read.
void CPhysSpray::Prepare(const SDouble4x4& horToGlb, const SDouble4x4& glbToHor) {
    if (!Segments) {
        SegmentCapacity = std::max(Hydro->triangleCount, 0);
        if (SegmentCapacity > 0)
            Segments = static_cast<SPhysSpraySegment*>(
                MemMgrHeapAllocOrThrow(sizeof(SPhysSpraySegment) * size_t(SegmentCapacity)));
    }
    SegmentCount = 0;
    PreviousHullPosition = {horToGlb.m[3][0], horToGlb.m[3][1], horToGlb.m[3][2]};
    Spray->SetMatrices(horToGlb, glbToHor);
}

void CPhysSpray::Update(const SSimStep* step, const SDouble4x4& horToGlb, const SDouble4x4& glbToHor) {
    const float dt = step->dt;
    Spray->SetMatrices(horToGlb, glbToHor);
    SDouble4x4 hullToHor;
    MatrixMultiplyAffine_d4x4(*SimHull->GetGlobalMatrix(), glbToHor, hullToHor);
    const SDouble3 now = *SimHull->GetGlobalPosition();
    const SFloat3 moved = {float((now.x - PreviousHullPosition.x) * step->dtInverse),
                           float((now.y - PreviousHullPosition.y) * step->dtInverse),
                           float((now.z - PreviousHullPosition.z) * step->dtInverse)};
    // A velocity is a direction, so it is rotated without the matrix's translation.
    VecRotate_f3_d4x4(moved, glbToHor, HullVelocity);

    // The hydrostatics may record more pieces than the buffer was sized for: the rest are left out.
    const int32_t records = std::min(Hydro->waterlineCount, SegmentCapacity);
    float intensity = 0;
    double weights = 0, lengths = 0;
    SegmentCount = 0;
    for (int32_t i = records - 1; i >= 0; --i) {
        const SHydroWaterline& w = Hydro->waterlines[i];
        const SFloat3 edge = {w.points[1].x - w.points[0].x, w.points[1].y - w.points[0].y,
                              w.points[1].z - w.points[0].z};
        const float length = std::sqrt(edge.x * edge.x + edge.y * edge.y + edge.z * edge.z);
        // Written as a negated test so that a NaN length is skipped too; EmitOne divides by this
        // length.
        if (!(length > 0.001f))
            continue;
        SPhysSpraySegment& s = Segments[SegmentCount++];
        s.first = w.points[0];
        s.edge = edge;
        s.second = w.points[1];
        s.length = length;
        s.firstVector = w.normals[0];
        s.secondVector = w.normals[1];
        s.firstValue = w.normalFlow[0];
        s.secondValue = w.normalFlow[1];
        // Negative mean flow earns weight and a louder sound. With flows -2 and -1 over a length
        // of 0.4, a is -1.5, the weight 0.6 and the intensity 4.25 * 0.6 = 2.55; a mean of +1.5
        // gives weight 0 and 0.18.
        const float a = (s.firstValue + s.secondValue) / 2;
        if (a <= 0) {
            s.weight = -a * length;
            intensity += (a * a + 2) * (-a * length);
        } else {
            s.weight = 0;
            intensity += 0.3f * a * length;
        }
        weights += s.weight;
        lengths += length;
    }
    Spray->UpdateSound(intensity, dt);
    // Weights 0.6, 0.2 and 0.2 get the running sums 0, 0.6 and 0.8. With no weight at all the rate
    // below is 0, so nothing is drawn from them.
    if (weights > 1e-12) {
        float sum = 0;
        for (int32_t i = 0; i < SegmentCount; ++i) {
            Segments[i].weight = float(Segments[i].weight / weights);
            Segments[i].cumulative = sum;
            sum += Segments[i].weight;
        }
    }
    const float capacity = float(Spray->GetCapacity());
    // The mean weight per length scales the rate. EmitOne's lives average 6, the same number as
    // the divisor: a capacity of 600 gives 100 a second at a mean of 1, capped at 200.
    float rate = lengths > 0.001 ? float(weights / lengths) * EmissionFactor * capacity / 6.0f : 0.0f;
    rate = std::min(rate, 2 * capacity / 6.0f);
    LastRate = rate;
    const float expected = dt * rate;
    int32_t count = int32_t(std::nearbyint(expected)); // ties to even
    // Small expectations would always round to nothing, so 0.3 emits one particle with a chance of
    // 0.3.
    if (count == 0 && NextUniform() < expected)
        count = 1;
    if (SegmentCount > 0) {
        count = std::min(count, Spray->GetFreeCount());
        for (int32_t i = 0; i < count; ++i)
            EmitOne(hullToHor, dt);
    }
    PreviousHullPosition = now;
}

void CPhysSpray::EmitOne(const SDouble4x4& hullToHor, float dt) {
    const float u1 = NextUniform();
    int32_t k = SegmentCount - 1;
    // Finds the last segment whose running sum does not exceed u1: with sums 0, 0.6 and 0.8, a
    // draw of 0.7 picks the second. A weightless segment shares its successor's sum and is passed
    // over in its favour.
    while (k > 0 && Segments[k].cumulative > u1)
        --k;
    const SPhysSpraySegment& s = Segments[k];
    const float u2 = NextUniform();
    const SFloat3 local = {s.first.x + u2 * s.edge.x, s.first.y + u2 * s.edge.y, s.first.z + u2 * s.edge.z};
    SFloat3 p;
    VecTransform_f3_d4x4(local, hullToHor, p);
    const float h = s.firstValue + u2 * (s.secondValue - s.firstValue);
    SFloat3 w = {0, 0, 0};
    float speed = 0, phi;
    // A segment chosen for its negative mean can still have points of positive flow: from -3 to 1,
    // u2 = 0.9 gives 0.6. Such a point gets a still particle at a random angle.
    const bool splash = h < 0;
    if (splash) {
        const SFloat3 d = {s.edge.x / s.length, s.edge.y / s.length, s.edge.z / s.length};
        SFloat3 m = {s.firstVector.x + u2 * (s.secondVector.x - s.firstVector.x),
                     s.firstVector.y + u2 * (s.secondVector.y - s.firstVector.y),
                     s.firstVector.z + u2 * (s.secondVector.z - s.firstVector.z)};
        const float ml = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
        if (ml > 0)
            m = {m.x / ml, m.y / ml, m.z / ml};
        const SFloat3 across = {d.y * m.z - d.z * m.y, d.z * m.x - d.x * m.z, d.x * m.y - d.y * m.x};
        speed = 1.5f * -h;
        const float sign = across.z < 0 ? -speed : speed; // the spray always rises
        const SFloat3 raw = {sign * across.x, sign * across.y, sign * across.z};
        VecRotate_f3_d4x4(raw, hullToHor, w);
        // Taken before the hull's velocity is added, so the particle's shape points along the
        // throw alone.
        phi = std::atan2(w.y, w.x);
        w = {w.x + 0.5f * HullVelocity.x, w.y + 0.5f * HullVelocity.y, w.z + 0.5f * HullVelocity.z};
        const float back = NextUniform() * 0.75f * dt;
        p = {p.x - back * w.x, p.y - back * w.y, p.z - back * w.z};
    } else {
        phi = 6.2831855f * NextUniform();
    }
    const float size = (speed / 5.0f + 1.0f) * Spray->GetBaseSize();
    const float size2 = splash ? 2 * size : size;
    const float life = 5 + 2 * NextUniform();
    const float c = std::cos(phi), sn = std::sin(phi);
    // A triangle with one corner ahead along phi and two at the sides; a splash of size 1 at phi 0
    // has (1, 0), (0, 2) and (0, -2).
    const float corners[3][2] = {{size * c, size * sn}, {-size2 * sn, size2 * c}, {size2 * sn, -size2 * c}};
    const SFloat3 tip = {0.33f * size * c, 0.33f * size * sn, splash ? size * 0.5f : size * 0.1f};
    Spray->EmitParticle(p, tip, life, w, size, corners, splash);
}
