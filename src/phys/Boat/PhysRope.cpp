// Rope tension from stretch, span by span between held points, and the sheet's hauling and holding.
#include "phys/Boat/PhysRope.h"

#include "phys/Boat/PhysControls.h"

#include "Sim/Phys/SimEnvironment.h"
#include "SimObj/Ropes/SimSheet.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Stress for strain e in a span of rope length L. The slope rises from 0.35 K at rest to K at e0,
// then stays at K; both branches give 0.675 K e0 at e0, so tension doesn't jump there. Callers
// pass only positive strain, and the result is capped at the material's limit.
float RopeStress(const SRopeLaw& law, float e, float L) {
    const float e0 = 0.15f * law.MatStrainMax;
    // Between 0.1 and 1 m, stiffness shrinks with the span: 0.5 m gets half. As strain is stretch
    // over length, a short span would otherwise pull much harder for the same stretch.
    const float lambda = std::clamp(L, 0.1f, 1.0f);
    const float K = law.StiffnessFactor * lambda * law.EFactor * law.MatE;
    const float K35 = 0.35f * K;
    float sigma;
    if (e < e0)
        sigma = e * (K35 + 0.5f * (K - K35) * e / e0);
    else
        sigma = (K35 + 0.5f * (K - K35)) * e0 + K * (e - e0);
    return std::min(sigma, law.MatStressMax);
}

float RopeStiffnessFactor(float dt, float eFactor) {
    // Long steps soften the rope: up to 0.02 s d is 1, at 0.06 s it is 0.55, and from 0.1 s it is
    // 0.1.
    const float t = dt < 0.02f ? 0.0f : (dt > 0.1f ? 1.0f : (dt - 0.02f) / 0.08f);
    const float d = 0.1f + 0.9f * (1 - t);
    // An eFactor above 1 wins back part of the lost stiffness: at 0.06 s, 1.5 gives 0.55 + 1 *
    // 0.45 = 1. On short steps d is 1 and the term vanishes.
    return eFactor > 1.0f ? d + (eFactor * 4.0f / 3.0f - 1) * (1 - d) : d;
}

CPhysRope::CPhysRope(CSimPhysFrame* parentFrame, CSimRope* rope, CSimPhysFrame* physicsRoot)
    : CSimPhysFrame(rope, parentFrame, 0), PhysicsRoot(physicsRoot), MatName(u"Manilla"), Rope(rope) {
    for (int32_t i = 0; i < rope->points.count; ++i)
        InsertPoint(i);
}

void CPhysRope::SetMaterial(float eFactor, float matE, const StrW& name, float strainMax, float stressMax) {
    EFactor = eFactor;
    MatE = matE;
    MatName = name;
    MatStrainMax = strainMax;
    MatStressMax = stressMax;
}

void CPhysRope::Start(const SSimStep*) { Rope->physicsDriven = true; }

void CPhysRope::Stop() { Rope->physicsDriven = false; }

// Has to run before AddForces and CalcHaulLimit, which both scale their stiffness with this
// factor.
void CPhysRope::BeginStep(const SSimStep* step) { StiffnessFactor = RopeStiffnessFactor(step->dt, EFactor); }

void CPhysRope::AddForces(const SSimStep* step) {
    CSimPhysFrame::AddForces(step);
    const int32_t n = Rope->points.count;
    // Links are indexed by rope point, so nothing is applied while the two lists differ in length.
    if (n < 2 || Links.count != n)
        return;
    Rope->SolveSegments();
    int32_t i = 0;
    // Rope runs freely through points that aren't fixed, so a whole span shares one tension. With
    // five points and only point 2 fixed, the spans are 0 to 2 and 2 to 4.
    for (int32_t j = 1; j < n; ++j)
        if (Rope->points[j].fixed || j == n - 1) {
            AddSpanForces(i, j, step);
            i = j;
        }
}

void CPhysRope::AddSpanForces(int32_t i, int32_t j, const SSimStep* step) {
    const SSimRopePoint& a = Rope->points[i];
    const SSimRopePoint& b = Rope->points[j];
    // L is the rope in the span, c the path it must cover, s the slack. With L = 5 and c = 5.05, s
    // is -0.05 and the strain 0.01.
    const float L = b.len - a.len, c = b.distSum - a.distSum, s = L - c;
    // The slack one step earlier; its change over the step gives the stretching speed for the
    // damping.
    const float s0 = (b.lenPrev - a.lenPrev) - (b.distSumPrev - a.distSumPrev);
    float T = 0;
    if (s < 0) {
        const float e = -s / L;
        const float K = StiffnessFactor * std::clamp(L, 0.1f, 1.0f) * EFactor * MatE;
        const float area = std::numbers::pi_v<float> * Rope->radius * Rope->radius;
        const float dt = step->dt;
        const float ramp = dt < 0.01f ? 0.0f : (dt > 0.05f ? 1.0f : (dt - 0.01f) / 0.04f);
        // Adds tension while the span stretches and takes some away while it recovers. Full up to
        // steps of 0.01 s, it is half at 0.03 s and gone from 0.05 s.
        const float damping = 1 - ramp > 0 ? 0.01f * (1 - ramp) * K * area * (s0 - s) * step->dtInverse : 0.0f;
        T = area * RopeStress(Law(), e, L) + damping;
        // Host threads run without traps: a degenerate span (no rope, no time) gives no force.
        if (!std::isfinite(T))
            T = 0;
        // Damping can outweigh the stress, but a rope cannot push, so a negative sum applies no
        // force.
        if (T > 0)
            ApplySpanTension(i, j, T);
    }
    // Link k holds the tension of the piece between points k - 1 and k, which is how HandTension
    // reads it.
    for (int32_t k = i + 1; k <= j; ++k)
        Links[k].Tension = T;
}

// Each piece pulls its two ends together with equal and opposite forces of size T. At a point
// inside the span the two pulls add up to the load of the deflected rope.
void CPhysRope::ApplySpanTension(int32_t i, int32_t j, float T) {
    for (int32_t k = i + 1; k <= j; ++k) {
        const SSimRopePoint& p = Rope->points[k];
        const SSimRopePoint& q = Rope->points[k - 1];
        const float w = T / p.dist;
        const SFloat3 f = {(p.posRope.x - q.posRope.x) * w, (p.posRope.y - q.posRope.y) * w,
                           (p.posRope.z - q.posRope.z) * w};
        AddLinkForce(k - 1, f);
        AddLinkForce(k, {-f.x, -f.y, -f.z});
    }
}

void CPhysRope::AddLinkForce(int32_t index, const SFloat3& force) {
    SPhysRopeLink& link = Links[index];
    // Force is null when FindLinkForce found no physics for the point's frame. It is looked up in
    // InsertPoint and left alone by RepointLinks, so it doesn't follow a later change of the
    // point's frame.
    if (!link.Force)
        return;
    CSimFrame* frame = link.Point->frame;
    SFloat3 global, local;
    // The force is a direction, so it is only rotated, from the rope's axes through global to the
    // frame's. Its point of attack is deformed as well, so that it acts on the bent spar.
    VecRotate_f3_d4x4(force, *Rope->GetGlobalMatrix(), global);
    VecRotate_f3_d4x4(global, *frame->GetGlobalMatrixInv(), local);
    SFloat3 at = link.Point->position;
    frame->DeformPoint(at);
    SimForceAddAtPoint(local, at, link.Force->Values());
}

CSimForce* CPhysRope::FindLinkForce(CSimFrame* frame) {
    if (!PhysicsRoot || !frame)
        return nullptr;
    if (PhysicsRoot->drivenFrame == frame)
        return &PhysicsRoot->forceRecord;
    for (int32_t c = PhysicsRoot->children.count - 1; c >= 0; --c)
        if (CSimForce* found = PhysicsRoot->Child(c)->FindForce(frame))
            return found;
    return nullptr;
}

void CPhysRope::RepointLinks(int32_t from) {
    const int32_t n = std::min(Links.count, Rope->points.count);
    for (int32_t k = std::max(from, 0); k < n; ++k)
        Links[k].Point = &Rope->points[k];
}

void CPhysRope::RemovePoint(int32_t index) {
    if (index < 0 || index >= Links.count)
        return;
    for (int32_t k = index; k + 1 < Links.count; ++k)
        Links[k] = Links[k + 1];
    Links.SetCount(Links.count - 1);
    RepointLinks(index);
}

SPhysRopeLink* CPhysRope::InsertPoint(int32_t index) {
    // The rope must already have its new point when this is called, since the link is tied to
    // Rope->points[index].
    if (index < 0 || index > Links.count || index >= Rope->points.count)
        return nullptr;
    Links.SetCount(Links.count + 1);
    // Runs from the end downwards; upwards, each copy would overwrite the link still to be moved.
    for (int32_t k = Links.count - 1; k > index; --k)
        Links[k] = Links[k - 1];
    RepointLinks(index);
    SPhysRopeLink& link = Links[index];
    link.Tension = 0;
    link.Force = FindLinkForce(link.Point ? link.Point->frame : nullptr);
    return &link;
}

// How much rope a pull of F at point h can take in: the slack back to the last held point plus the
// stretch the pull can add. With 0.2 m of slack, c = 5 and sigma / K = 0.01, that is 0.25 m.
float CPhysRope::CalcHaulLimit(int32_t h, float F) {
    if (h <= 0)
        return Rope->points.count > 0 ? Rope->points[0].len : 0.0f;
    int32_t i = 0;
    // Finds the nearest fixed point before h; if there is none, the span starts at point 0.
    for (int32_t k = h - 1; k >= 1; --k)
        if (Rope->points[k].fixed) {
            i = k;
            break;
        }
    const SSimRopePoint& ph = Rope->points[h];
    const SSimRopePoint& pi = Rope->points[i];
    const float L = ph.len - pi.lenPrev, c = ph.distSum - pi.distSumPrev;
    const float K = StiffnessFactor * std::clamp(L, 0.1f, 1.0f) * EFactor * MatE;
    const float area = std::numbers::pi_v<float> * Rope->radius * Rope->radius;
    const float sigma = std::min(2 * F / area, MatStressMax);
    const float limit = (L - c) + c * sigma / K;
    return std::isfinite(limit) ? limit : 0.0f;
}

CPhysSheet::CPhysSheet(CSimPhysFrame* boatPhysics, CSimSheet* sheet)
    : CPhysRope(boatPhysics, sheet, boatPhysics), Sheet(sheet) {
    HaulController = PhysCreateRelController<CPhysSheet, &CPhysSheet::OnHaulControl>(sheet, this, 1.0f, false);
}

CPhysSheet::~CPhysSheet() { delete HaulController; }

// Returns -1 unless the index is valid in both the sheet's points and Links, so callers may index
// either after one test.
int32_t CPhysSheet::HandPoint() const {
    const int32_t h = Sheet->handIndex;
    return h >= 0 && h < Sheet->points.count && h < Links.count ? h : -1;
}

float CPhysSheet::HandTension() const {
    const int32_t h = HandPoint();
    return h >= 0 ? Links[h].Tension : 0.0f;
}

int32_t CPhysSheet::PulleyPoint() const {
    const int32_t p = Sheet->pulleyIndex;
    return p >= 0 && p < Sheet->points.count && p < Links.count ? p : -1;
}

void CPhysSheet::SetSensFactor(float value) {
    if (HaulController)
        HaulController->SetInput(value);
}

void CPhysSheet::OnHaulControl(float change) {
    // The user's control hauls only in mode 1; Haul itself doesn't check the mode.
    if (HaulMode == 1)
        Haul(change, false);
}

// A negative d takes rope in, a positive one pays it out. The limits apply in turn: slack rules
// first, then pulling force, then the rope left.
void CPhysSheet::Haul(float d, bool onlyBeyondSlack) {
    const int32_t h = HandPoint();
    if (h < 0 || !std::isfinite(d))
        return;
    SSimRopePoint& hand = Sheet->points[h];
    const float slack = hand.len - hand.distSum;
    // Hauling in stops once the sheet is straight: slack 0.3 turns d = -0.5 into -0.3.
    if (TakeUpSlackOnly && d < 0) {
        if (slack <= 0)
            return;
        d = std::max(d, -slack);
    }
    // Only the part of a pay-out that exceeds the slack counts: with slack 0.2, d = 0.5 becomes
    // 0.3 and d = 0.1 does nothing.
    if (onlyBeyondSlack && d > 0 && slack > 0) {
        if (d <= slack)
            return;
        d -= slack;
    }
    d = std::max(d, -CalcHaulLimit(h, MaxPullForce));
    d = std::min(d, Sheet->length - hand.len);
    // Shifting every point from the hand onwards changes only the rope before the hand; the
    // lengths between later points stay as they were.
    for (int32_t k = h; k < Sheet->points.count; ++k)
        Sheet->points[k].len += d;
}

// Mode 0 holds hand and pulley, mode 1 only the hand, and any other mode neither. The held points
// bound the spans in AddForces, so a change of mode also changes how tension is shared.
void CPhysSheet::SetHaulMode(int32_t mode) {
    if (mode == HaulMode)
        return;
    HaulMode = mode;
    const auto hold = [this](int32_t index, bool held) {
        if (index <= 0 || index >= Sheet->points.count)
            return;
        Sheet->points[index].fixed = held;
        Sheet->points[index].fixedLength = -1;
    };
    hold(Sheet->handIndex, mode == 0 || mode == 1);
    hold(Sheet->pulleyIndex, mode == 0);
}

// Lets slack before the hand run through it. Unlike Haul, it moves only the hand's len, so the
// rope goes to the next piece. True means some rope moved: slack 0.3 and len 0.5 pass on 0.3. The
// sheet is put into mode 2 even when nothing moves.
bool CPhysSheet::PayOut(float len) {
    if (HaulMode != 2)
        SetHaulMode(2);
    const int32_t h = HandPoint();
    if (h < 0)
        return false;
    SSimRopePoint& hand = Sheet->points[h];
    const float slack = hand.len - hand.distSum;
    if (slack < 0) {
        Sheet->UpdateLayout();
        return false;
    }
    if (!(slack > 0) || !(len > 0))
        return false;
    hand.len -= std::min(len, slack);
    return true;
}

// Compares rope with path from the start to the pulley; an exact fit doesn't count as pulling.
bool CPhysSheet::Pulls() const {
    const int32_t p = PulleyPoint();
    if (p <= 0)
        return false;
    const SSimRopePoint& a = *Links[0].Point;
    const SSimRopePoint& b = *Links[p].Point;
    return b.len - a.len < b.distSum - a.distSum;
}

// Gives 1 when the next point lies straight towards -x in the first point's frame, falling
// linearly to 0 at 90 degrees to either side: 45 degrees gives 0.5. Beyond that it stays 0.
float CPhysSheet::LeadFactor() {
    if (Sheet->points.count < 2)
        return 0;
    const SSimRopePoint& p0 = Sheet->points[0];
    const SSimRopePoint& p1 = Sheet->points[1];
    if (!p0.frame || !p1.frame)
        return 0;
    // The two points may sit on different frames, so the second goes through global coordinates
    // into the first one's frame.
    SDouble3 global;
    VecTransform_f3_d4x4_d3(p1.position, *p1.frame->GetGlobalMatrix(), global);
    SFloat3 q;
    VecTransform_d3_d4x4_f3(global, *p0.frame->GetGlobalMatrixInv(), q);
    const float g = std::atan2(q.y, p0.position.x - q.x);
    const float f = (std::numbers::pi_v<float> / 2 - std::fabs(g)) / (std::numbers::pi_v<float> / 2);
    return f > 0 ? f : 0.0f;
}

int32_t CPhysMainsheet::BoomPoint(const CSimFrame* boom) const {
    if (!boom)
        return -1;
    for (int32_t k = 0; k < Sheet->points.count; ++k)
        if (Sheet->points[k].frame == boom)
            return k;
    return -1;
}

// For k above 0 the rope is compared with its path from the start to the boom point. For k = 0
// that span would be empty, so it looks ahead: with point 3 the first one fixed, end is 3.
bool CPhysMainsheet::HoldsBoomTaut(int32_t k) const {
    const int32_t n = Sheet->points.count;
    if (k < 0 || k >= n || n < 2)
        return false;
    int32_t end = k;
    if (k == 0) {
        // The span the rope physics pulls the boom with: up to the next held point or the rope's end.
        end = n - 1;
        for (int32_t j = 1; j < n; ++j)
            if (Sheet->points[j].fixed) {
                end = j;
                break;
            }
    }
    const SSimRopePoint& a = Sheet->points[0];
    const SSimRopePoint& b = Sheet->points[end];
    return b.len - a.len < b.distSum - a.distSum;
}
