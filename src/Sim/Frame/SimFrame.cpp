// The frame tree node: structure, scene membership, lazy caches and their invalidation, step walks
// and culling.
#include "Sim/Frame/SimFrame.h"

#include "Sim/Frame/SimAnimation.h"
#include "Sim/Frame/SimGeometry.h"
#include "Sim/Frame/SimGlobalFrame.h"

#include "Q3D/CameraMath.h"
#include "foundation/core/ArgumentChecks.h"
#include "foundation/core/Exception.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <cassert>

// Counts recalculations of the cached values, not reads of them, so the numbers show how well the
// stale flags spare work. Each thread has its own set and needs no lock.
SSimFrameCounters& SimFrameCounters() {
    thread_local SSimFrameCounters counters = {};
    return counters;
}

// The collision takes the address of a frame still under construction, which works because its
// constructor just stores the pointer.
CSimFrame::CSimFrame(const GUID& guidValue, CSimManager* managerValue, uint32_t creation)
    : creationFlags(creation), collision(this), guid(guidValue), manager(managerValue) {
    MatrixIdentity_d4x4(effectiveMatrix);
    MatrixIdentity_d4x4(matrix);
    MatrixIdentity_d4x4(effectiveMatrixInv);
}

// The frame owns its children, visuals, sounds and animation. Sounds go through RemoveSoundAt
// because each must leave the scene and the sound manager before its deletion. That call shrinks
// the array, so the loop runs from the end.
CSimFrame::~CSimFrame() {
    for (int32_t i = children.count - 1; i >= 0; --i)
        delete children.items[i];
    children.Clear();
    for (int32_t i = visuals.count - 1; i >= 0; --i)
        delete visuals.items[i];
    visuals.Clear();
    for (int32_t i = sounds.count - 1; i >= 0; --i)
        RemoveSoundAt(i);
    delete animation;
}

// Structure

void CSimFrame::AddChild(ISimFrame* childFrame) {
    if (!childFrame)
        return;
    CSimFrame* child = SimFrameOf(childFrame);
    if (!child || child == this)
        return;
    // A frame has one parent at most. With two, both destructors would delete it.
    assert(child->parent == nullptr && "the child still has a parent");
    children.Append(child);
    child->parent = this;
    // The child's whole subtree takes over this frame's global frame and scene. SetGlobalFrameTree
    // and SetSceneTree rely on a subtree sharing one value of each.
    child->SetGlobalFrameTree(globalFrame);
    child->SetSceneTree(scene);
    SetFlagsUpChain(kFrameStructureStale);
    // The child's own matrix is unchanged, but its global values now build on a new parent.
    child->MarkSubtreeDirty();
    SetChanged(true);
    // A child that joins a running tree is started at once, since the StartTree walk has already
    // passed this frame.
    if (flags & kFrameStarted)
        child->StartTree(scene ? scene->GetStepRecord() : nullptr);
}

// The visual still points to the old scene while it detaches and already points to the new one
// when it attaches. A null scene just takes it out.
void CSimFrame::MoveVisualToScene(CSimVisual* visual) {
    if (visual->scene == scene)
        return;
    if (visual->scene) {
        visual->scene->ForgetVisual(visual);
        visual->DetachFromScene();
    }
    visual->scene = scene;
    if (scene)
        visual->AttachToScene();
}

void CSimFrame::AddVisual(ISimVisual* added) {
    auto* visual = HandleObjectOf<CSimVisual>(added);
    if (!visual)
        return;
    visuals.Append(visual);
    visual->frame = this;
    visual->AttachToFrame();
    MoveVisualToScene(visual);
    SetFlagsUpChain(kFrameStructureStale);
    visual->stateFlags |= kVisualGlobalCentreStale;
    SetChanged(true);
}

// Undoes AddChild in reverse: the child stops while it still has its parent, scene and global
// frame, and loses them afterwards. It is not deleted, so it now belongs to the caller.
void CSimFrame::RemoveChildAt(int32_t index) {
    CSimFrame* child = children[index];
    if (flags & kFrameStarted)
        child->StopTree();
    child->SetSceneTree(nullptr);
    child->SetGlobalFrameTree(nullptr);
    child->parent = nullptr;
    children.Delete(index);
    SetFlagsUpChain(kFrameStructureStale);
    child->MarkSubtreeDirty();
    SetChanged(true);
}

// Takes the visual out of the scene and the frame without deleting it. Its ownership passes to the
// caller.
void CSimFrame::RemoveVisualAt(int32_t index) {
    CSimVisual* visual = visuals[index];
    if (visual->scene) {
        visual->scene->ForgetVisual(visual);
        visual->DetachFromScene();
        visual->scene = nullptr;
    }
    visual->frame = nullptr;
    visuals.Delete(index);
    SetFlagsUpChain(kFrameStructureStale);
    visual->stateFlags |= kVisualGlobalCentreStale;
    SetChanged(true);
}

void CSimFrame::RemoveChild(ISimFrame* child) {
    for (int32_t i = 0; i < children.count; ++i)
        if (children.items[i] == child) {
            RemoveChildAt(i);
            return;
        }
}

void CSimFrame::RemoveVisual(ISimVisual* removed) {
    auto* visual = HandleObjectOf<CSimVisual>(removed);
    if (!visual)
        return;
    for (int32_t i = 0; i < visuals.count; ++i)
        if (visuals.items[i] == visual) {
            RemoveVisualAt(i);
            // By now RemoveVisualAt has cleared the visual's frame and scene pointers, so
            // DetachFromFrame cannot reach the frame through them.
            visual->DetachFromFrame();
            return;
        }
}

// Sounds and linked frames

CSimSound* CSimFrame::AddSound(bool looped, int32_t bufferCount) {
    // Without a manager no sound can be made, and the caller gets null.
    CSimSound* sound = manager ? manager->CreateSound(this) : nullptr;
    if (!sound)
        return nullptr;
    sounds.Append(sound);
    // Looping and buffer count are set before the scene is joined, so that RefreshPlayState finds
    // the sound fully set up.
    sound->SetLooped(looped);
    sound->SetBufferCount(bufferCount);
    if (scene) {
        scene->AddSound(sound);
        sound->SetScene(scene);
        sound->RefreshPlayState();
    }
    return sound;
}

// Deletes the sound, so pointers handed out by AddSound end here. The sounds after it move down
// one index.
void CSimFrame::RemoveSoundAt(int32_t index) {
    CSimSound* sound = sounds[index];
    if (scene) {
        scene->RemoveSound(sound);
        sound->SetScene(nullptr);
        sound->RefreshPlayState();
    }
    sound->RemoveFromSoundManager();
    sounds.Delete(index);
    delete sound;
}

void CSimFrame::AddLinkedFrame(ISimFrame* otherFrame) {
    // A null entry would be told of every move.
    if (!otherFrame)
        return;
    CSimFrame* other = SimFrameOf(otherFrame);
    if (!other)
        return;
    for (int32_t i = 0; i < linkedFrames.count; ++i)
        if (linkedFrames.data[i].frame == other) {
            // Links are counted: a frame linked twice is told once per move and needs two
            // RemoveLinkedFrame calls before it is forgotten.
            ++linkedFrames.data[i].count;
            return;
        }
    linkedFrames.Add({other, 1});
}

void CSimFrame::RemoveLinkedFrame(ISimFrame* otherFrame) {
    const CSimFrame* other = SimFrameOf(otherFrame);
    if (!other)
        return;
    for (int32_t i = 0; i < linkedFrames.count; ++i) {
        SLinkedFrame& link = linkedFrames.data[i];
        if (link.frame != other)
            continue;
        if (--link.count == 0) {
            for (int32_t j = i; j + 1 < linkedFrames.count; ++j)
                linkedFrames.data[j] = linkedFrames.data[j + 1];
            linkedFrames.SetCount(linkedFrames.count - 1);
        }
        return;
    }
}

void CSimFrame::NotifyLinkedFrames() {
    for (int32_t i = linkedFrames.count - 1; i >= 0; --i)
        linkedFrames.data[i].frame->OnLinkedFrameMoved(this);
}

// Scene membership

void CSimFrame::SetGlobalFrameTree(CSimGlobalFrame* frame) {
    // Stopping here is right because children have held the same pointer as their parent since
    // AddChild. Writing globalFrame on one frame alone would break this and leave part of the tree
    // behind.
    if (globalFrame == frame)
        return;
    globalFrame = frame;
    for (int32_t i = children.count - 1; i >= 0; --i)
        children.items[i]->SetGlobalFrameTree(frame);
}

void CSimFrame::SetSceneTree(CSimScene* newScene) {
    if (scene == newScene)
        return;
    // Detaching needs the old scene pointer and attaching the new one, so the assignment must stay
    // between them.
    if (scene)
        DetachFromScene();
    scene = newScene;
    if (scene)
        AttachToScene();
    for (int32_t i = visuals.count - 1; i >= 0; --i)
        MoveVisualToScene(visuals.items[i]);
    for (int32_t i = children.count - 1; i >= 0; --i)
        children.items[i]->SetSceneTree(newScene);
}

void CSimFrame::AttachToScene() {
    // The same rule as in CSimCollision::AddSphere: only a frame with spheres is in the scene's
    // collision list. Spheres added while the frame had no scene are entered here.
    if (collision.spheres.count > 0)
        scene->AddCollisionFrame(this);
    for (int32_t i = sounds.count - 1; i >= 0; --i) {
        CSimSound* sound = sounds.items[i];
        scene->AddSound(sound);
        sound->SetScene(scene);
        sound->RefreshPlayState();
    }
}

void CSimFrame::DetachFromScene() {
    for (int32_t i = sounds.count - 1; i >= 0; --i) {
        CSimSound* sound = sounds.items[i];
        scene->RemoveSound(sound);
        sound->SetScene(nullptr);
        sound->RefreshPlayState();
    }
    if (collision.spheres.count > 0)
        scene->RemoveCollisionFrame(this);
}

// Setters

void CSimFrame::SetGUID(const GUID* value) {
    if (!value || GUIDEquals(guid, *value))
        return;
    guid = *value;
    SetChanged(true);
}

// A second call keeps the present animation and its keys.
void CSimFrame::CreateAnimation() {
    if (!animation)
        animation = ObjectCreate<CSimAnimation>(this);
}

void CSimFrame::SetMatrix(const SDouble4x4* m) {
    // An equal matrix returns early, which saves invalidating the subtree and telling the linked
    // frames.
    if (!m || MatrixIsEqual_d4x4(matrix, *m))
        return;
    matrix = *m;
    MarkDirty();
    SetChanged(true);
}

// Replaces the translation alone, in row 3 of the matrix, and keeps the rotation.
void CSimFrame::SetPosition(const SDouble3* p) {
    // A NaN or infinite position would reach a running boat's state: the frame keeps its own.
    if (!p || !AllFinite({p->x, p->y, p->z}))
        return;
    if (matrix.m[3][0] == p->x && matrix.m[3][1] == p->y && matrix.m[3][2] == p->z)
        return;
    matrix.m[3][0] = p->x;
    matrix.m[3][1] = p->y;
    matrix.m[3][2] = p->z;
    MarkDirty();
    SetChanged(true);
}

void CSimFrame::SetName(const StrW* text) {
    if (!text || name.Equals(*text))
        return;
    name = *text;
    SetChanged(true);
}

void CSimFrame::SetUserFlag(bool on) {
    flags = on ? flags | kFrameUserFlag : flags & ~kFrameUserFlag;
}

// Changes neither the caches nor the changed mark. IsVisibleInView reads the bit at each draw.
void CSimFrame::SetVisible(bool on) {
    flags = on ? flags | kFrameVisible : flags & ~kFrameVisible;
}

// Setting marks this frame alone, while clearing goes through the whole subtree with its visuals.
// IsChanged searches downwards to match, so a change need not be passed up to the parents.
void CSimFrame::SetChanged(bool changed) {
    if (changed) {
        flags |= kFrameChanged;
        return;
    }
    flags &= ~kFrameChanged;
    for (int32_t i = children.count - 1; i >= 0; --i)
        children.items[i]->SetChanged(false);
    for (int32_t i = visuals.count - 1; i >= 0; --i)
        visuals.items[i]->stateFlags &= ~kVisualChanged;
}

bool CSimFrame::IsChanged() {
    if (flags & kFrameChanged)
        return true;
    for (int32_t i = children.count - 1; i >= 0; --i)
        if (children.items[i]->IsChanged())
            return true;
    for (int32_t i = visuals.count - 1; i >= 0; --i)
        if (visuals.items[i]->stateFlags & kVisualChanged)
            return true;
    return false;
}

// Invalidation

void CSimFrame::MarkDirty() {
    flags |= kFrameEffectiveStale | kFrameEffectiveInvStale;
    MarkSubtreeDirty();
    // A parent's bounding sphere encloses this frame's, so every ancestor must recompute. This
    // frame's own sphere is in its own coordinates and stays valid.
    for (CSimFrame* f = parent; f; f = f->parent)
        f->flags |= kFrameSphereStale | kFrameGlobalCentreStale;
    // Comes last, so that a linked frame that reads this one's matrices during the call finds the
    // stale flags set and gets the new values.
    NotifyLinkedFrames();
}

void CSimFrame::MarkSubtreeDirty() {
    // Effective matrices are left alone because they are relative to the parent, and a move higher
    // up does not change them. What depends on the global matrix goes stale at every level below.
    flags |= kFrameGlobalCentreStale | kFrameDownStale | kFrameGlobalStale | kFrameGlobalInvStale | extraDirtyMask;
    if (collision.spheres.count > 0)
        collision.MarkGlobalStale();
    for (int32_t i = visuals.count - 1; i >= 0; --i)
        visuals.items[i]->stateFlags |= kVisualGlobalCentreStale;
    for (int32_t i = children.count - 1; i >= 0; --i)
        children.items[i]->MarkSubtreeDirty();
}

// For a change in how this frame places its children while its own matrix stays the same. The
// direct children lose their effective matrices too, deeper frames just their global values.
void CSimFrame::MarkChildrenDirty() {
    for (int32_t i = children.count - 1; i >= 0; --i) {
        CSimFrame* child = children.items[i];
        child->flags |= kFrameEffectiveStale | kFrameEffectiveInvStale;
        child->MarkSubtreeDirty();
    }
    SetFlagsUpChain(kFrameSphereStale | kFrameGlobalCentreStale);
    NotifyLinkedFrames();
}

// The chain begins with this frame itself, not with its parent.
void CSimFrame::SetFlagsUpChain(uint32_t mask) {
    for (CSimFrame* f = this; f; f = f->parent)
        f->flags |= mask;
}

// Cached values

void CSimFrame::CalcEffectiveMatrix(SDouble4x4* out) {
    ++SimFrameCounters().effective;
    *out = matrix;
    // The order matters, since each step works on the result of the one before: translation, then
    // the parent's deformation if its creation flags ask for it, then rotation. The stale flag is
    // left to the caller.
    ApplyTranslation(*out);
    if (parent && (parent->creationFlags & kFrameDeformsChildren))
        parent->DeformChildMatrix(*out);
    ApplyRotation(*out);
}

const SDouble4x4* CSimFrame::GetEffectiveMatrix() {
    if (flags & kFrameEffectiveStale) {
        CalcEffectiveMatrix(&effectiveMatrix);
        flags &= ~kFrameEffectiveStale;
    }
    return &effectiveMatrix;
}

const SDouble3* CSimFrame::GetEffectivePosition() {
    GetEffectiveMatrix();
    // Row 3 holds the translation in its first three doubles. The pointer leads into the cache, so
    // its values change at the next recalculation.
    return reinterpret_cast<const SDouble3*>(effectiveMatrix.m[3]);
}

const SDouble4x4* CSimFrame::GetEffectiveMatrixInv() {
    if (flags & kFrameEffectiveInvStale) {
        ++SimFrameCounters().effectiveInv;
        // Going through GetEffectiveMatrix refreshes a stale matrix before it is inverted.
        MatrixInvert_d4x4(*GetEffectiveMatrix(), effectiveMatrixInv);
        flags &= ~kFrameEffectiveInvStale;
    }
    return &effectiveMatrixInv;
}

namespace {

// MatrixMultiplyAffine_d4x4 written straight into out (which must be neither a nor b): the same
// values, without loading a copy of the product just stored, which the processor cannot forward.
void FrameMultiplyAffineInto(const SDouble4x4& a, const SDouble4x4& b, SDouble4x4& out) {
    using Ext = long double;
    // Rows 0 to 2 combine the rotation parts. Row 3 also adds b's translation, so offsets of 1 and
    // 5 along x with no rotation give 6. The last column is written as 0, 0, 0, 1 without reading
    // the inputs.
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            Ext sum = row == 3 ? (Ext)b.m[3][col] : 0;
            for (int k = 0; k < 3; ++k)
                sum += (Ext)a.m[row][k] * b.m[k][col];
            out.m[row][col] = double(sum);
        }
        out.m[row][3] = row == 3 ? 1 : 0;
    }
}

} // namespace

void CSimFrame::CalcGlobalMatrix() {
    ++SimFrameCounters().global;
    // The request climbs to the root, whose base is the global frame's matrix, and refreshes stale
    // ancestors on the way. A tree without a global frame throws here.
    const SDouble4x4* base = parent ? parent->GetGlobalMatrix() : GetHorToGlbMatrix();
    FrameMultiplyAffineInto(*GetEffectiveMatrix(), *base, globalMatrix);
}

const SDouble4x4* CSimFrame::GetGlobalMatrix() {
    if (flags & kFrameGlobalStale) {
        CalcGlobalMatrix();
        // Cleared after the calculation, so an exception leaves the matrix stale and the next call
        // tries again.
        flags &= ~kFrameGlobalStale;
    }
    return &globalMatrix;
}

const SDouble3* CSimFrame::GetGlobalPosition() {
    GetGlobalMatrix();
    return reinterpret_cast<const SDouble3*>(globalMatrix.m[3]);
}

const SDouble4x4* CSimFrame::GetGlobalMatrixInv() {
    if (flags & kFrameGlobalInvStale) {
        ++SimFrameCounters().globalInv;
        MatrixInvert_d4x4(*GetGlobalMatrix(), globalMatrixInv);
        flags &= ~kFrameGlobalInvStale;
    }
    return &globalMatrixInv;
}

const SDouble4x4* CSimFrame::GetHorToGlbMatrix() {
    if (!globalFrame)
        throw CException(u"Frame has no global frame.");
    return globalFrame->GetHorToGlbMatrix();
}

const SDouble4x4* CSimFrame::GetGlbToHorMatrix() {
    if (!globalFrame)
        throw CException(u"Frame has no global frame.");
    return globalFrame->GetGlbToHorMatrix();
}

// Opacity, geographic position and the global matrix belong to the global frame, so setting one
// through any frame changes it for the whole tree.
CSimGlobalFrame& CSimFrame::TreeGlobalFrame() {
    if (!globalFrame)
        throw CException(u"Frame has no global frame.");
    return *globalFrame;
}

float CSimFrame::GetOpacity() {
    return TreeGlobalFrame().GetOpacity();
}

const SDouble3* CSimFrame::GetGeoPosition() {
    return TreeGlobalFrame().GetGeoPosition();
}

void CSimFrame::SetOpacity(float value) {
    TreeGlobalFrame().SetOpacity(value);
}

void CSimFrame::SetHorToGlbMatrix(const SDouble4x4* m) {
    // A null matrix is ignored before the global frame is looked up, so it does not throw even in
    // a tree that has none.
    if (m)
        TreeGlobalFrame().SetHorToGlbMatrix(m);
}

void CSimFrame::SetGeoPosition(const SDouble3* geo) {
    if (geo)
        TreeGlobalFrame().SetGeoPosition(geo);
}

const SFloat3* CSimFrame::GetDownDirection() {
    if (flags & kFrameDownStale) {
        ++SimFrameCounters().down;
        SFloat3 centre;
        // Down points to the global origin, expressed in this frame's coordinates. An unrotated
        // frame at (0, 0, r) sees the origin at (0, 0, -r), which gives (0, 0, -1). A frame at the
        // origin has no direction and takes the same value.
        VecTransform_d3_d4x4_f3({0, 0, 0}, *GetGlobalMatrixInv(), centre);
        if (!VecNormalizeTry_f3(centre, downDirection))
            downDirection = {0, 0, -1};
        flags &= ~kFrameDownStale;
    }
    return &downDirection;
}

void CSimFrame::CalcBoundingSphere() {
    ++SimFrameCounters().sphere;
    bool any = false;
    SFloat3 centre = {0, 0, 0};
    float radius = 0;
    auto take = [&](const SFloat3& c, float r) {
        // The first sphere is taken as it is, because a union with the zero start value would
        // stretch the result to this frame's origin.
        if (!any) {
            centre = c;
            radius = r;
            any = true;
        } else {
            SphereUnion(centre, radius, c, r);
        }
    };
    for (int32_t i = children.count - 1; i >= 0; --i) {
        CSimFrame* child = children.items[i];
        const float r = child->GetBoundingSphereRadius();
        if (r <= 0)
            continue;
        SFloat3 c;
        // A child's sphere is in the child's coordinates and must be carried into this frame's.
        // Visuals give theirs in this frame's coordinates already. The radius is taken over
        // unscaled.
        VecTransform_f3_d4x4(*child->GetBoundingSphereCenter(), *child->GetEffectiveMatrix(), c);
        take(c, r);
    }
    for (int32_t i = visuals.count - 1; i >= 0; --i) {
        CSimVisual* visual = visuals.items[i];
        const float r = visual->GetBoundingSphereRadius();
        if (r > 0)
            take(*visual->GetBoundingSphereCenter(), r);
    }
    // With nothing of positive radius below, the sphere ends at the origin with radius 0, and the
    // parent skips it.
    sphereCentre = centre;
    sphereRadius = radius;
    flags &= ~kFrameSphereStale;
}

const SFloat3* CSimFrame::GetBoundingSphereCenter() {
    if (flags & kFrameSphereStale)
        CalcBoundingSphere();
    return &sphereCentre;
}

float CSimFrame::GetBoundingSphereRadius() {
    if (flags & kFrameSphereStale)
        CalcBoundingSphere();
    return sphereRadius;
}

// Takes the largest extent of any single child or visual, not their sum: 2, 5 and 3 give 5.
// Children that are not stale answer from their cache.
void CSimFrame::CalcMaxExtent() {
    ++SimFrameCounters().extent;
    float extent = 0;
    for (int32_t i = 0; i < children.count; ++i) {
        CSimFrame* child = children.items[i];
        if (child->flags & kFrameExtentStale)
            child->CalcMaxExtent();
        if (child->maxExtent > extent)
            extent = child->maxExtent;
    }
    for (int32_t i = 0; i < visuals.count; ++i) {
        const float e = visuals.items[i]->GetMaxExtent();
        if (e > extent)
            extent = e;
    }
    maxExtent = extent;
    flags &= ~kFrameExtentStale;
}

// Step walks: children last to first.

void CSimFrame::StartTree(const SSimStep* step) {
    // The flag is set after Start, so a child that Start adds is not started by AddChild but by
    // the loop below, and thus only once.
    Start(step);
    flags |= kFrameStarted;
    for (int32_t i = children.count - 1; i >= 0; --i)
        children.items[i]->StartTree(step);
}

void CSimFrame::StopTree() {
    // Children stop before their parent, the reverse of StartTree, so the parent is still running
    // while they do.
    for (int32_t i = children.count - 1; i >= 0; --i)
        children.items[i]->StopTree();
    Stop();
    flags &= ~kFrameStarted;
}

void CSimFrame::PrepareStepTree() {
    PrepareStep();
    for (int32_t i = children.count - 1; i >= 0; --i)
        children.items[i]->PrepareStepTree();
}

void CSimFrame::UpdateTree(const SSimStep* step) {
    // A parent updates before its children, so they work from its state of this step.
    StepUpdate(step);
    for (int32_t i = children.count - 1; i >= 0; --i)
        children.items[i]->UpdateTree(step);
}

// Culling

bool CSimFrame::IsVisibleInView(const SViewDrawContext* context) {
    if (!(flags & kFrameVisible))
        return false;
    // An empty frame draws nothing, and for a single visual a test here would just repeat the
    // visual's own.
    if (children.count == 0 && visuals.count <= 1)
        return visuals.count == 1; // a lone visual makes its own test
    if (flags & kFrameGlobalCentreStale) {
        VecTransform_f3_d4x4_d3(*GetBoundingSphereCenter(), *GetGlobalMatrix(), globalSphereCentre);
        flags &= ~kFrameGlobalCentreStale;
    }
    CSimCamera* camera = context->camera;
    SFloat3 p;
    VecTransform_d3_d4x4_f3(globalSphereCentre, *camera->GetInverseMatrix(), p);
    const CQ3DCamera* device = camera->GetDeviceCamera();
    const float radius = GetBoundingSphereRadius();
    if (!device->IsSphereVisible(p, radius))
        return false;
    // The camera looks along x, so d is the distance to the sphere's nearest point. A centre 100
    // ahead with radius 20 gives 80, which passes a far distance of 90 although the centre lies
    // beyond it.
    const float d = p.x - radius;
    if (d > context->farDistance)
        return false;
    if (flags & kFrameExtentStale)
        CalcMaxExtent();
    // Measures the largest single part below at the nearest distance. If even that is too small on
    // screen, the whole subtree can be left out.
    return device->CalcPixelSize(maxExtent, d) > MinPixelSize;
}

void CSimFrame::AddToRenderList(const SViewDrawContext* context, CDrawList* list) {
    // A rejected frame takes its whole subtree with it. Children of an accepted one still make
    // their own test.
    if (!IsVisibleInView(context))
        return;
    for (int32_t i = visuals.count - 1; i >= 0; --i)
        visuals.items[i]->AddToRenderList(context, list);
    for (int32_t i = children.count - 1; i >= 0; --i)
        children.items[i]->AddToRenderList(context, list);
}
