// The design frame: tree, sim frame link, matrix from angles and position, rotation limits.
#include "SimDsgn/Frame/DsgnFrame.h"

#include "SimDsgn/Frame/DsgnCylinder.h"
#include "SimDsgn/Frame/DsgnGuid.h"
#include "SimDsgn/Frame/DsgnRootFrame.h"
#include "SimDsgn/Frame/DsgnVisual.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Mesh/SimMeshVisual.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/NullArgs.h"
#include "foundation/core/Object.h"
#include "foundation/maths/Matrix.h"

#include <cmath>

// Implements the design frame that other parts build on: a tree node that mirrors a simulated
// frame and passes changes on to it. Setters store the value, push it to the simulated frame if
// there is one, and mark the document modified through the root. Angles and position feed
// UpdateMatrix, which ends in SetMatrix, the one place that pushes the matrix. The angle and its
// two limits adjust one another through mutual calls, which end because each setter returns early
// on an unchanged value. Frames own their children and visuals, but not the simulated frame.
float DsgnClamp(float value, float lo, float hi) {
    // NaN fails every ordered comparison, so without its own test it would pass through as the
    // result. With limits 0 and 1, -2 gives 0, 5 gives 1 and NaN gives 0.
    if (value <= lo || std::isnan(value))
        return lo;
    return value >= hi ? hi : value;
}

bool DsgnEqual3(const SFloat3& a, const SFloat3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

CDsgnFrame::CDsgnFrame(CDsgnFrame* parentFrame, CSimFrame* linked, const GUID& guidValue)
    : name(linked ? *linked->GetName() : StrW()), guid(guidValue), simFrame(linked), mass(linked) {
    if (simFrame)
        matrix = *simFrame->GetMatrix();
    else
        MatrixIdentity_d4x4(matrix);
    if (parentFrame)
        SetParent(parentFrame);
    // A frame always ends up with a usable identity: the null GUID stands for "make one".
    if (GUIDEquals(guid, kGUIDNull))
        guid = DsgnNewGUID();
}

CDsgnFrame::~CDsgnFrame() {
    // The root frame is its own root and has nobody to tell.
    if (root && root != this)
        root->FrameDeleted(this);
    // The ropes with points here delete them while this frame still stands.
    while (attachedRopes.count > 0) {
        // A holder may remove several entries at once, as a rope has one for each point here. If
        // it removes none, the last entry is deleted below, so the count falls on every pass and
        // the loop ends.
        const int32_t before = attachedRopes.count;
        if (auto* rope = dynamic_cast<IDsgnFrameHolder*>(attachedRopes.items[before - 1]))
            rope->DropFrame(this);
        if (attachedRopes.count >= before)
            attachedRopes.Delete(before - 1);
    }
    DeleteTree();
}

// Can run twice, first for the root and again from the base destructor: the lists are then empty
// and the parent null, so the second run does nothing.
void CDsgnFrame::DeleteTree() {
    for (int32_t i = visuals.count - 1; i >= 0; --i)
        delete visuals.items[i];
    visuals.Clear();
    // Each child's destructor takes itself out of the list.
    while (children.count > 0)
        delete children.items[children.count - 1];
    // By now the subtree is gone. The frame leaves both lists of its parent, since a cylinder is
    // in the child list as well.
    if (parent) {
        CDsgnFrame* former = parent;
        parent = nullptr;
        former->children.Remove(this);
        former->cylinders.Remove(this);
    }
    children.Clear();
    cylinders.Clear();
    attachedRopes.Clear();
}

// Expects a frame without a parent, because it does not take the frame out of an earlier parent's
// list. The root is handed down to the whole subtree.
void CDsgnFrame::SetParent(CDsgnFrame* newParent) {
    newParent->children.Append(this);
    parent = newParent;
    SetRoot(newParent->root);
    Modified();
}

void CDsgnFrame::SetRoot(CDsgnRootFrame* newRoot) {
    // Stopping here is right only while a subtree shares the root of its top frame, which
    // SetParent maintains.
    if (newRoot == root)
        return;
    root = newRoot;
    for (int32_t i = children.count - 1; i >= 0; --i)
        children.items[i]->SetRoot(newRoot);
}

void CDsgnFrame::Modified() {
    if (root)
        root->SetModified(true);
}

void CDsgnFrame::SetSimFrame(CSimFrame* frame, bool push) {
    // Set before the setters below run, since they push their values to whatever simFrame points
    // to.
    simFrame = frame;
    if (frame) {
        mass.frame = frame;
        if (push) {
            // The setters get copies, so none of them is asked to assign a member from itself.
            const StrW currentName = name;
            const GUID currentGuid = guid;
            const SDouble4x4 currentMatrix = matrix;
            SetName(&currentName);
            SetGUID(&currentGuid);
            SetMatrix(currentMatrix);
        } else {
            // Just the name is taken over; GUID and matrix remain those of the design.
            const StrW simName = *frame->GetName();
            SetName(&simName);
        }
    }
    Modified();
}

// The angles in r0 are not derived from the matrix. The next UpdateMatrix therefore builds the
// rotation from r0 again, not from the value given here.
void CDsgnFrame::SetMatrix(const SDouble4x4& value) {
    matrix = value;
    pos0 = {float(value.m[3][0]), float(value.m[3][1]), float(value.m[3][2])};
    if (simFrame && !simFrame->GetAnimation())
        simFrame->SetMatrix(&matrix);
    Modified();
}

void CDsgnFrame::UpdateMatrix() {
    SDouble4x4 m;
    MatrixIdentity_d4x4(m);
    // A zero angle turns by exactly nothing (cosine 1, sine 0): most frames stand unturned.
    if (r0.x != 0)
        MatrixPreRotateX_d4x4(std::cos(double(r0.x)), std::sin(double(r0.x)), m);
    if (r0.y != 0)
        MatrixPreRotateY_d4x4(std::cos(double(r0.y)), std::sin(double(r0.y)), m);
    if (r0.z != 0)
        MatrixPreRotateZ_d4x4(std::cos(double(r0.z)), std::sin(double(r0.z)), m);
    // Written after the turns, so the position itself is not rotated. With zero angles and pos0
    // (1, 2, 3) the result is the identity with 1, 2, 3 in its last row.
    m.m[3][0] = pos0.x;
    m.m[3][1] = pos0.y;
    m.m[3][2] = pos0.z;
    SetMatrix(m);
}

void CDsgnFrame::CalcInertia(SFloat3* out, const SFloat3* point, CSimFrame* frame) {
    mass.CalcInertia(*out, *point, frame);
}

void CDsgnFrame::GetMassAndCG(SFloat4* out) {
    // The mass record is recomputed on demand, when something has marked it dirty.
    if (mass.dirty)
        mass.Update();
    *out = {mass.totalMass, mass.centreOfGravity.x, mass.centreOfGravity.y, mass.centreOfGravity.z};
}

CDsgnFrame* CDsgnFrame::AddCylinderFrame(const GUID* guidValue) {
    const GUID given = guidValue ? DsgnGuidOrNew(*guidValue) : DsgnNewGUID();
    // The constructor already enters the cylinder among the children, which own it; the second
    // list just picks out the cylinders.
    auto* cylinder = new CDsgnCylinder(this, given);
    cylinders.Append(cylinder);
    Modified();
    return cylinder;
}

void CDsgnFrame::MoveCylinderFirst(CDsgnFrame* cylinder) {
    int32_t at = cylinders.count - 1;
    while (at >= 0 && cylinders.items[at] != cylinder)
        --at;
    // Shifts the entries ahead of the cylinder back by one. For A, B, C and C, at is 2, the list
    // becomes A, A, B and then C, A, B. An unknown cylinder gives -1 and one already first gives
    // 0, and both leave the list alone. The child order does not change.
    for (int32_t i = at; i > 0; --i)
        cylinders.items[i] = cylinders.items[i - 1];
    if (at > 0)
        cylinders.items[0] = cylinder;
}

CDsgnMesh* CDsgnFrame::AddMeshVisual(const StrW* fileName, const StrW* sourceFileName, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    // As the mesh's SetFileNames: no file is refused, no source counts as none.
    if (!fileName) {
        *error = kErrorInvalidParameter;
        return nullptr;
    }
    if (sourceFileName)
        return AddNamedMeshVisual(StrW(), *fileName, *sourceFileName, error);
    return AddNamedMeshVisual(StrW(), *fileName, StrW(), error);
}

CDsgnMesh* CDsgnFrame::AddNamedMeshVisual(const StrW& meshName, const StrW& fileName, const StrW& sourceFileName,
                                          int32_t* error) {
    *error = 0;
    auto* mesh = new CDsgnMesh(this, meshName, fileName, sourceFileName, error);
    // The mesh reports a failed load through error. It joins the list only after success, so a
    // failure leaves the frame as it was.
    if (*error != 0) {
        delete mesh;
        return nullptr;
    }
    visuals.Append(mesh);
    Modified();
    return mesh;
}

CDsgnFrame* CDsgnFrame::ChildAt(int32_t index) const {
    return index >= 0 && index < children.count ? children.items[index] : nullptr;
}

CDsgnFrame* CDsgnFrame::CylinderAt(int32_t index) const {
    return index >= 0 && index < cylinders.count ? cylinders.items[index] : nullptr;
}

CDsgnVisual* CDsgnFrame::VisualAt(int32_t index) const {
    return index >= 0 && index < visuals.count ? visuals.items[index] : nullptr;
}

bool CDsgnFrame::IsPlainMesh(int32_t index) const {
    // Unlike VisualAt, this does not check the index, which must be within the list.
    CSimVisual* sim = visuals.items[index]->SimVisual();
    return !sim || dynamic_cast<CSimMeshVisual*>(sim) != nullptr;
}

// Searches depth first, the frame itself before its children. A null argument matches the first
// frame met that has no simulated frame.
CDsgnFrame* CDsgnFrame::FindFrameBySim(CSimFrame* frame) {
    if (simFrame == frame)
        return this;
    for (int32_t i = 0; i < children.count; ++i)
        if (CDsgnFrame* found = children.items[i]->FindFrameBySim(frame))
            return found;
    return nullptr;
}

// Hands out the list's own storage, not a copy, so the pointer should not be kept across a change
// of the ropes.
int32_t CDsgnFrame::GetItemArray(void*** items, int32_t* count) {
    if (items)
        *items = reinterpret_cast<void**>(attachedRopes.items);
    if (count)
        *count = attachedRopes.count;
    return attachedRopes.count;
}

void CDsgnFrame::TakeCylinder(CDsgnFrame* cylinder) {
    // The cylinder leaves this list but stays a child, so the frame still owns it and deletes it.
    // An unknown cylinder changes nothing.
    if (cylinders.Remove(cylinder) < 0)
        return;
    Modified();
}

void CDsgnFrame::TakeVisual(const IDsgnVisual* visual) {
    // Both sides are compared as IDsgnVisual pointers, because the address of a base can differ
    // from that of the whole object.
    for (int32_t i = 0; i < visuals.count; ++i)
        if (static_cast<const IDsgnVisual*>(visuals.items[i]) == visual) {
            visuals.items[i]->DetachSimVisual();
            visuals.Delete(i);
            Modified();
            return;
        }
}

void CDsgnFrame::SetGUID(const GUID* value) {
    guid = *value;
    if (simFrame)
        simFrame->SetGUID(&guid);
    Modified();
}

void CDsgnFrame::SetName(const StrW* value) {
    name = *value;
    if (simFrame)
        simFrame->SetName(&name);
    Modified();
}

void CDsgnFrame::SetPos0(const SFloat3* value) {
    // Setting the same position again neither rebuilds the matrix nor marks the document modified.
    if (DsgnEqual3(*value, pos0))
        return;
    pos0 = *value;
    UpdateMatrix();
    Modified();
}

void CDsgnFrame::SetPosDelta(const SFloat3* value) {
    if (DsgnEqual3(*value, posDelta))
        return;
    posDelta = *value;
    // The base version of UpdateSim is empty; a part that slides has to override it for the new
    // travel to take effect.
    UpdateSim();
    Modified();
}

void CDsgnFrame::SetPosRel0(float value) {
    if (value == posRel0)
        return;
    posRel0 = value;
    UpdateSim();
    Modified();
}

void CDsgnFrame::SetR0(const SFloat3* value) {
    if (DsgnEqual3(*value, r0))
        return;
    const float in[3] = {value->x, value->y, value->z};
    float* angle[3] = {&r0.x, &r0.y, &r0.z};
    const float* lows[3] = {&rMin.x, &rMin.y, &rMin.z};
    const float* highs[3] = {&rMax.x, &rMax.y, &rMax.z};
    SFloat3 newMax = rMax, newMin = rMin;
    float* movedMax[3] = {&newMax.x, &newMax.y, &newMax.z};
    float* movedMin[3] = {&newMin.x, &newMin.y, &newMin.z};
    for (int axis = 0; axis < 3; ++axis) {
        // Equal limits leave the axis free, and the limits follow the angle.
        if (*lows[axis] == *highs[axis]) {
            *angle[axis] = in[axis];
            *movedMax[axis] = in[axis];
            *movedMin[axis] = in[axis];
        } else {
            *angle[axis] = DsgnClamp(in[axis], *lows[axis], *highs[axis]);
        }
    }
    // r0 already holds the new angles here, so the SetR0 calls inside the limit setters find no
    // change and return. Moving the limits before the angle would clamp the old one.
    SetRMax(&newMax);
    SetRMin(&newMin);
    UpdateMatrix();
    Modified();
}

void CDsgnFrame::SetRMax(const SFloat3* value) {
    if (DsgnEqual3(*value, rMax))
        return;
    rMax = *value;
    // Keeps the lower limit from exceeding the upper one. With limits 0.2 and 0.4 and an angle of
    // 0.3, a new maximum of 0.1 pulls the minimum and the angle to 0.1.
    rMin = {std::min(rMin.x, rMax.x), std::min(rMin.y, rMax.y), std::min(rMin.z, rMax.z)};
    const SFloat3 clamped = {DsgnClamp(r0.x, rMin.x, rMax.x), DsgnClamp(r0.y, rMin.y, rMax.y),
                             DsgnClamp(r0.z, rMin.z, rMax.z)};
    SetR0(&clamped);
    UpdateSim();
    Modified();
}

void CDsgnFrame::SetRMin(const SFloat3* value) {
    if (DsgnEqual3(*value, rMin))
        return;
    rMin = *value;
    // The mirror case: with limits -0.1 and 0.1, a new minimum of 0.2 raises the maximum to 0.2.
    // The limits are then equal, which SetR0 treats as a free axis.
    rMax = {std::max(rMin.x, rMax.x), std::max(rMin.y, rMax.y), std::max(rMin.z, rMax.z)};
    const SFloat3 clamped = {DsgnClamp(r0.x, rMin.x, rMax.x), DsgnClamp(r0.y, rMin.y, rMax.y),
                             DsgnClamp(r0.z, rMin.z, rMax.z)};
    SetR0(&clamped);
    UpdateSim();
    Modified();
}

CSimFrame* DsgnSimFrameOf(CSimFrame* frame) { return HandleObjectOf<CSimFrame>(frame); }

// A frame is checked before its children, and those in attachment order, so the messages follow
// the tree from the top down.
void CDsgnFrame::CheckAll(CStrWList<void>* messages, void* context) {
    Check(messages, context);
    for (int32_t i = 0; i < children.count; ++i)
        children.items[i]->CheckAll(messages, context);
}
