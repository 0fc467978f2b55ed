// Drive-frame and physics-tree walks: scene membership, step hooks, masses, forces and collisions.
#include "Sim/Phys/SimPhysFrame.h"

#include "Sim/Phys/SimEnvironment.h"
#include "Sim/Frame/SimFrame.h"

#include "foundation/maths/Vectors.h"

// Walks trees of frames to pass on scene and step calls, gather masses and sum forces towards the
// root. In a substep, BeginSubstepTree refreshes the masses and clears the force records,
// AddForcesTree adds each frame's own forces, and SumForces folds the children's records into
// their parents'. The records accumulate, so clearing late would lose forces and summing twice
// would count children twice.
void CSimForce::Add(const SimForceValues& v) {
    for (int k = 0; k < 6; ++k)
        values[k] += v[k];
}

// Moves the moment's reference from the origin to the point: a force (0, 0, 10) acting at (2, 0,
// 0) has moment (0, -20, 0) about the origin and none about that point.
void CSimForce::TransferToPoint(const SFloat3& point, SimForceValues& out) const {
    const SFloat3 arm = VecCross_f3(point, {values[0], values[1], values[2]});
    out[0] = values[0];
    out[1] = values[1];
    out[2] = values[2];
    out[3] = values[3] - arm.x;
    out[4] = values[4] - arm.y;
    out[5] = values[5] - arm.z;
}

CSimDrvFrame::~CSimDrvFrame() {
    for (int32_t i = children.count - 1; i >= 0; --i)
        delete children.items[i];
    children.Clear();
}

// DetachFromScene runs while the old scene is still set, AttachToScene once the new one is. An
// unchanged scene ends the walk here, children included.
void CSimDrvFrame::SetScene(CSimScene* newScene) {
    if (scene == newScene)
        return;
    if (scene)
        DetachFromScene();
    scene = newScene;
    if (scene)
        AttachToScene();
    for (int32_t i = children.count - 1; i >= 0; --i)
        children.items[i]->SetScene(newScene);
}

void CSimDrvFrame::StartTree(const SSimStep* step) {
    Start(step);
    started = true;
    for (int32_t i = children.count - 1; i >= 0; --i)
        children.items[i]->StartTree(step);
}

void CSimDrvFrame::StopTree() {
    Stop();
    started = false;
    for (int32_t i = children.count - 1; i >= 0; --i)
        children.items[i]->StopTree();
}

void CSimDrvFrame::UpdateTree(const SSimStep* step) {
    Update(step);
    for (int32_t i = children.count - 1; i >= 0; --i)
        children.items[i]->UpdateTree(step);
}

void CSimDrvFrame::PrepareStepTree() {
    PrepareStep();
    for (int32_t i = children.count - 1; i >= 0; --i)
        children.items[i]->PrepareStepTree();
}

CSimPhysFrame::CSimPhysFrame(CSimFrame* driven, CSimPhysFrame* parentFrame, uint32_t blockBits)
    : CSimDrvFrame(driven, parentFrame), blockMask(blockBits), forceRecord(driven), massRecord(driven) {
    if (!parentFrame)
        return;
    // From here on the parent owns this frame and deletes it in its destructor, so it must be
    // allocated with new.
    parentFrame->children.Append(this);
    if (parentFrame->scene)
        SetScene(parentFrame->scene);
}

void CSimPhysFrame::AddForces(const SSimStep* /*step*/) {
    SimForceValues weight;
    massRecord.CalcWeight(weight, drivenFrame);
    forceRecord.Add(weight);
}

void CSimPhysFrame::CalcInertia(SFloat3& out, const SFloat3& point, CSimFrame* in) {
    massRecord.CalcInertia(out, point, in);
}

void CSimPhysFrame::GetMass(float out[4]) {
    if (massRecord.dirty)
        massRecord.Update();
    out[0] = massRecord.totalMass;
    out[1] = massRecord.firstMoment.x;
    out[2] = massRecord.firstMoment.y;
    out[3] = massRecord.firstMoment.z;
}

void CSimPhysFrame::BeginStepTree(const SSimStep* step) {
    BeginStep(step);
    for (int32_t i = 0; i < children.count; ++i)
        Child(i)->BeginStepTree(step);
}

void CSimPhysFrame::EndStepTree(const SSimStep* step) {
    EndStep(step);
    for (int32_t i = 0; i < children.count; ++i)
        Child(i)->EndStepTree(step);
}

void CSimPhysFrame::BeginSubstepTree() {
    // One mass walk refreshes every subtree's mass and centre: a walk per level would repeat each
    // subtree once per ancestor (deep trees such as the crew's skeletons).
    UpdateMass();
    BeginSubstepBelow();
}

void CSimPhysFrame::BeginSubstepBelow() {
    // Cleared before the hook, so that forces added by BeginSubstep are kept.
    forceRecord.Zero();
    BeginSubstep();
    for (int32_t i = children.count - 1; i >= 0; --i)
        Child(i)->BeginSubstepBelow();
}

void CSimPhysFrame::AddForcesTree(const SSimStep* step) {
    AddForces(step);
    for (int32_t i = children.count - 1; i >= 0; --i)
        Child(i)->AddForcesTree(step);
}

void CSimPhysFrame::SumForces() {
    for (int32_t i = children.count - 1; i >= 0; --i) {
        CSimPhysFrame* child = Child(i);
        // The child sums first, so its record holds its whole subtree when it is passed on.
        child->SumForces();
        SimForceValues values;
        const SimForceValues& own = child->forceRecord.Values();
        // Bits 0 to 2 block force x, y and z, bits 3 to 5 the moments, in the child's own axes: a
        // mask of 5 keeps force x and z from the parent. The child's own record stays whole.
        for (int k = 0; k < 6; ++k)
            values[k] = (child->blockMask & (1u << k)) ? 0.0f : own[k];
        SimForceTransform(values, *child->drivenFrame->GetEffectiveMatrix());
        forceRecord.Add(values);
    }
    ForcesSummed();
}

// Sums first moments, which add where centres do not: 3 kg at x = 0 and a child's 1 kg at x = 4 in
// this frame give 4 kg centred at x = 1.
void CSimPhysFrame::UpdateMass() {
    float own[4];
    GetMass(own);
    float m = own[0];
    SFloat3 s = {own[1], own[2], own[3]};
    for (int32_t i = children.count - 1; i >= 0; --i) {
        CSimPhysFrame* child = Child(i);
        child->UpdateMass();
        const float mc = child->subtreeMass;
        SFloat3 p;
        VecTransform_f3_d4x4(child->subtreeCentre, *child->drivenFrame->GetEffectiveMatrix(), p);
        m += mc;
        s = {s.x + mc * p.x, s.y + mc * p.y, s.z + mc * p.z};
    }
    subtreeMass = m;
    subtreeCentre = m > kSimMassMin ? SFloat3{s.x / m, s.y / m, s.z / m} : SFloat3{0, 0, 0};
}

void CSimPhysFrame::CalcInertiaTree(SFloat3& out, const SFloat3& point, CSimFrame* in) {
    CalcInertia(out, point, in);
    for (int32_t i = children.count - 1; i >= 0; --i) {
        SFloat3 part;
        Child(i)->CalcInertiaTree(part, point, in);
        // Both are about the same point in the same axes, so they simply add.
        out = {out.x + part.x, out.y + part.y, out.z + part.z};
    }
}

// Searches depth first, this frame before its children; null when none in the subtree drives the
// given frame.
CSimForce* CSimPhysFrame::FindForce(CSimFrame* frame) {
    if (drivenFrame == frame)
        return &forceRecord;
    for (int32_t i = children.count - 1; i >= 0; --i)
        if (CSimForce* found = Child(i)->FindForce(frame))
            return found;
    return nullptr;
}

void CSimPhysFrame::CollideWithFrame(CSimFrame* other, const SSimStep* step) {
    if (other == drivenFrame)
        return;
    float normalMin, normalMax, slideMax;
    // Collide is handed this frame's force record, so the call belongs after the clearing and
    // before SumForces. The three limits are read only when it returns true.
    if (drivenFrame->GetCollision()->Collide(other, normalMin, normalMax, slideMax, *step, forceRecord.Values()))
        OnCollision(other, normalMin, normalMax, slideMax);
}
