// Whole-tree operations on design frame trees.
#include "Sim/Frame/SimFrameOps.h"

#include "Sim/Frame/SimDsgnMeshVisual.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <cassert>

namespace {

// Walks a design frame tree recursively to count its contents, flip faces, merge frames, optimise
// meshes, or scale and transform geometry. Matrices act on row vectors, so a product reads left to
// right from a frame towards the root. Merging re-expresses content in the target's coordinates
// through a common ancestor, then detaches and deletes the emptied source. Scaling is a sequence
// of passes that share root coordinates and must run in order, because later passes read the frame
// positions that earlier ones wrote. Loops run last to first, so removing the current entry leaves
// the indices still to be visited valid.
CSimDsgnMeshVisual* DesignVisual(CSimVisual* visual) { return dynamic_cast<CSimDsgnMeshVisual*>(visual); }

// Callers use the result without a null check, so a tree holding only design mesh visuals is their
// precondition. Operations that can skip other visuals call DesignVisual instead.
CSimDsgnMeshVisual* RequireDesignVisual(CSimVisual* visual) {
    CSimDsgnMeshVisual* design = DesignVisual(visual);
    assert(design && "the tree holds a visual that is not a design mesh visual");
    return design;
}

// The chain includes chainStart itself, so a frame counts as lying on its own chain.
bool IsOnChain(CSimFrame* chainStart, CSimFrame* frame) {
    for (CSimFrame* f = chainStart; f; f = f->parent)
        if (f == frame)
            return true;
    return false;
}

// The first frame on t's chain of parents (t included) that lies on s's chain; null for two trees.
CSimFrame* CommonAncestor(CSimFrame* s, CSimFrame* t) {
    for (CSimFrame* f = t; f; f = f->parent)
        if (IsOnChain(s, f))
            return f;
    return nullptr;
}

// E(F) x E(parent of F) x ... up to, not including, the ancestor (to the root when it is null).
SDouble4x4 FrameToAncestor(CSimFrame* frame, CSimFrame* ancestor) {
    // Starting from identity makes the result identity when frame is the ancestor itself, as when
    // a child is merged into its direct parent.
    SDouble4x4 m;
    MatrixIdentity_d4x4(m);
    for (CSimFrame* f = frame; f && f != ancestor; f = f->parent)
        MatrixMultiplyAffine_d4x4(m, *f->GetEffectiveMatrix(), m);
    return m;
}

// Adds count(visual) over the frame's own visuals and those of every frame below it; the counting
// functions differ only in the callable they pass.
template <typename Count>
int32_t SumOverTree(CSimFrame* frame, Count count) {
    int32_t sum = 0;
    for (int32_t i = frame->GetVisualCount() - 1; i >= 0; --i)
        sum += count(frame->GetVisual(i));
    for (int32_t i = frame->GetChildCount() - 1; i >= 0; --i)
        sum += SumOverTree(frame->GetChild(i), count);
    return sum;
}

void AddStats(SMeshOptimizeStats& total, const SMeshOptimizeStats& part) {
    // The bound is written out, so it has to follow any change in the length of counters.
    for (int k = 0; k < 11; ++k)
        total.counters[k] += part.counters[k];
}

SDouble4x4 Diagonal(const SDouble3& s) {
    SDouble4x4 d;
    MatrixIdentity_d4x4(d);
    d.m[0][0] = s.x;
    d.m[1][1] = s.y;
    d.m[2][2] = s.z;
    return d;
}

void TransformDesignVisuals(CSimFrame* frame, const SDouble4x4& m) {
    for (int32_t i = frame->GetVisualCount() - 1; i >= 0; --i)
        if (CSimDsgnMeshVisual* visual = DesignVisual(frame->GetVisual(i)))
            visual->Transform(&m, false);
}

// Step 1 of the scale: vertex positions into root coordinates, scaled.
void ScaleVisualsIntoRoot(CSimFrame* frame, const SDouble4x4& toRoot, const SDouble4x4& scale) {
    if (frame->GetVisualCount() > 0) {
        SDouble4x4 t;
        // The scale comes after toRoot, so it acts along the root's axes even for a rotated frame.
        MatrixMultiplyAffine_d4x4(toRoot, scale, t);
        TransformDesignVisuals(frame, t);
    }
    for (int32_t i = frame->GetChildCount() - 1; i >= 0; --i) {
        CSimFrame* child = frame->GetChild(i);
        SDouble4x4 childToRoot;
        MatrixMultiplyAffine_d4x4(*child->GetEffectiveMatrix(), toRoot, childToRoot);
        ScaleVisualsIntoRoot(child, childToRoot, scale);
    }
}

// New origins in root coordinates, scaled, in pre-order (a frame, then its children last to first).
void CollectScaledOrigins(CSimFrame* frame, const SDouble4x4& parentToRoot, const SDouble3& s,
                          CItemArray<SDouble3>& origins) {
    SDouble3 p;
    VecTransform_d3_d4x4(*frame->GetEffectivePosition(), parentToRoot, p);
    // Only origins are collected; the frames stay untouched until all have been read, because
    // moving a parent first would change the matrices used for its descendants.
    origins.Add({p.x * s.x, p.y * s.y, p.z * s.z});
    if (frame->GetChildCount() == 0)
        return;
    SDouble4x4 toRoot;
    MatrixMultiplyAffine_d4x4(*frame->GetEffectiveMatrix(), parentToRoot, toRoot);
    for (int32_t i = frame->GetChildCount() - 1; i >= 0; --i)
        CollectScaledOrigins(frame->GetChild(i), toRoot, s, origins);
}

// rootToParent maps root coordinates into the parent's new coordinates.
void PlaceScaledOrigins(CSimFrame* frame, const SDouble4x4& rootToParent, const CItemArray<SDouble3>& origins,
                        int32_t& next) {
    SDouble3 p;
    // next is shared by the whole recursion and consumes origins in the order CollectScaledOrigins
    // added them. Both walks must visit frames identically, or a frame would receive another's
    // origin.
    VecTransform_d3_d4x4(origins.data[next++], rootToParent, p);
    frame->SetPosition(&p);
    if (frame->GetChildCount() == 0)
        return;
    SDouble4x4 rootToFrame;
    // This must follow SetPosition: the children are placed relative to the frame's new position,
    // so the inverse has to include it.
    MatrixMultiplyAffine_d4x4(rootToParent, *frame->GetEffectiveMatrixInv(), rootToFrame);
    for (int32_t i = frame->GetChildCount() - 1; i >= 0; --i)
        PlaceScaledOrigins(frame->GetChild(i), rootToFrame, origins, next);
}

void VisualsBackIntoFrames(CSimFrame* frame, const SDouble4x4& rootToFrame) {
    TransformDesignVisuals(frame, rootToFrame);
    for (int32_t i = frame->GetChildCount() - 1; i >= 0; --i) {
        CSimFrame* child = frame->GetChild(i);
        SDouble4x4 rootToChild;
        // Builds the inverse of the path from child to root out of the new frame positions, which
        // is why this pass runs after PlaceScaledOrigins.
        MatrixMultiplyAffine_d4x4(rootToFrame, *child->GetEffectiveMatrixInv(), rootToChild);
        VisualsBackIntoFrames(child, rootToChild);
    }
}

} // namespace

// Adds the direct children and then each child's own count, so a leaf gives 0. Two children, one
// of which has three leaves, give 2 + 3 = 5.
int32_t SimFrameGetFrameCount(CSimFrame* frame) {
    int32_t count = frame->GetChildCount();
    for (int32_t i = frame->GetChildCount() - 1; i >= 0; --i)
        count += SimFrameGetFrameCount(frame->GetChild(i));
    return count;
}

int32_t SimFrameGetVisualCount(CSimFrame* frame) {
    return SumOverTree(frame, [](CSimVisual*) { return 1; });
}

int32_t SimFrameGetFaceCount(CSimFrame* frame, int32_t level) {
    return SumOverTree(frame, [level](CSimVisual* v) { return RequireDesignVisual(v)->GetTotalFaceCount(level); });
}

int32_t SimFrameGetVerticesCount(CSimFrame* frame, int32_t level) {
    return SumOverTree(frame, [level](CSimVisual* v) { return v->GetVertexCount(level); });
}

int32_t SimFrameGetMaterialCount(CSimFrame* frame) {
    return SumOverTree(frame, [](CSimVisual* v) { return RequireDesignVisual(v)->GetMaterialCount(); });
}

void SimFrameInvertFaceOrientation(CSimFrame* frame) {
    for (int32_t i = frame->GetChildCount() - 1; i >= 0; --i)
        SimFrameInvertFaceOrientation(frame->GetChild(i));
    for (int32_t i = frame->GetVisualCount() - 1; i >= 0; --i)
        if (CSimDsgnMeshVisual* visual = DesignVisual(frame->GetVisual(i)))
            visual->FlipFaceWinding();
}

// Moves everything the source holds into the target without changing where it lies. The target
// must be neither the source nor a frame below it, since the source is deleted at the end. For two
// separate trees the ancestor is null and both paths run through their roots, so the two root
// parents' spaces are treated as one.
void SimFrameMerge1(CSimFrame* target, CSimFrame* source, bool recursive) {
    assert(source->parent && "the source of a merge must have a parent");
    CSimFrame* ancestor = CommonAncestor(source, target);
    SDouble4x4 targetFromAncestor;
    MatrixInvert_d4x4(FrameToAncestor(target, ancestor), targetFromAncestor);
    const SDouble4x4 sourceToAncestor = FrameToAncestor(source, ancestor);

    // Each recursive call detaches and deletes its child, so the loop after this one finds
    // children only in the non-recursive case.
    if (recursive)
        for (int32_t i = source->GetChildCount() - 1; i >= 0; --i)
            SimFrameMerge1(target, source->GetChild(i), true);
    for (int32_t i = source->GetChildCount() - 1; i >= 0; --i) {
        CSimFrame* child = source->GetChild(i);
        SDouble4x4 m;
        // Needs the child's parent link, so it has to be computed before RemoveChild.
        MatrixMultiply_d4x4(FrameToAncestor(child, ancestor), targetFromAncestor, m);
        child->SetMatrix(&m);
        source->RemoveChild(child);
        target->AddChild(child);
    }

    SDouble4x4 m;
    // Source to ancestor, then ancestor to target: one matrix serves both the visuals and the
    // collision spheres.
    MatrixMultiplyAffine_d4x4(sourceToAncestor, targetFromAncestor, m);
    for (int32_t i = source->GetVisualCount() - 1; i >= 0; --i) {
        CSimVisual* visual = source->GetVisual(i);
        RequireDesignVisual(visual)->Transform(&m, true);
        source->RemoveVisual(visual);
        target->AddVisual(visual);
    }
    CSimCollision* spheres = source->GetCollision();
    for (int32_t i = spheres->GetSphereCount() - 1; i >= 0; --i) {
        SFloat3 centre;
        VecTransform_f3_d4x4(spheres->GetSphereCenter(i), m, centre);
        // Only the centre goes through m; the radius is passed on as it is.
        target->GetCollision()->AddSphere(centre, spheres->GetSphereRadius(i));
    }
    // The destructor deletes whatever is still attached and requires the frame to have left its
    // scene, so the source is emptied and detached before the delete.
    source->parent->RemoveChild(source);
    delete source;
}

// Flattens the whole subtree into the frame, then joins its visuals into a single one.
void SimFrameMerge(CSimFrame* frame) {
    for (int32_t i = frame->GetChildCount() - 1; i >= 0; --i)
        SimFrameMerge1(frame, frame->GetChild(i), true);
    const int32_t count = frame->GetVisualCount();
    if (count <= 1)
        return;
    // The last visual with transparency type 2 receives the others, or visual 0 if there is none.
    // With types 0, 2, 2, 1 the search from the end stops at index 2, and visuals 3, 1 and 0 are
    // merged into it in that order.
    int32_t kept = 0;
    for (int32_t i = count - 1; i >= 0; --i)
        if (RequireDesignVisual(frame->GetVisual(i))->GetTransparencyType() == 2) {
            kept = i;
            break;
        }
    // Held as a pointer because removing visuals at lower indices can shift its position in the
    // list.
    CSimDsgnMeshVisual* keep = RequireDesignVisual(frame->GetVisual(kept));
    for (int32_t i = count - 1; i >= 0; --i) {
        if (i == kept)
            continue;
        CSimDsgnMeshVisual* visual = RequireDesignVisual(frame->GetVisual(i));
        keep->Merge(visual);
        // Detached before the delete, so that the frame's list never holds a pointer to a deleted
        // visual.
        frame->RemoveVisual(visual);
        delete visual;
    }
}

void SimFrameOptimize(CSimFrame* frame, int32_t flags, bool recursive, SMeshOptimizeStats* stats) {
    *stats = {};
    for (int32_t i = frame->GetVisualCount() - 1; i >= 0; --i) {
        SMeshOptimizeStats part = {};
        RequireDesignVisual(frame->GetVisual(i))->Optimize(flags, &part);
        AddStats(*stats, part);
    }
    if (!recursive)
        return;
    for (int32_t i = frame->GetChildCount() - 1; i >= 0; --i) {
        // Needs no initialiser, because the recursive call clears the stats it is given before
        // adding to them.
        SMeshOptimizeStats part;
        SimFrameOptimize(frame->GetChild(i), flags, true, &part);
        AddStats(*stats, part);
    }
}

// Bakes the scale into vertices and frame positions, so no frame matrix takes on a scale factor.
// With factors (2, 1, 1), an unrotated child at x = 3 and a vertex at x = 1 inside it, the vertex
// goes to 4 in root coordinates and then to 8, the child's origin moves to 6, and the vertex
// returns to the child as 8 - 6 = 2.
void SimFrameScale(CSimFrame* root, const SDouble3* factors) {
    SDouble4x4 identity;
    MatrixIdentity_d4x4(identity);
    ScaleVisualsIntoRoot(root, identity, Diagonal(*factors));
    if (root->GetChildCount() > 0) {
        CItemArray<SDouble3> origins;
        for (int32_t i = root->GetChildCount() - 1; i >= 0; --i)
            CollectScaledOrigins(root->GetChild(i), identity, *factors, origins);
        int32_t next = 0;
        for (int32_t i = root->GetChildCount() - 1; i >= 0; --i)
            PlaceScaledOrigins(root->GetChild(i), identity, origins, next);
    }
    VisualsBackIntoFrames(root, identity);
}

// Moves the frame's content within its own coordinates; the frame's matrix stays as it is. Only
// direct children get a new matrix, since deeper frames follow their parents. For a shift of 5
// along x, a child at x = 1 ends at 6.
void SimFrameTransform(CSimFrame* frame, const SDouble4x4* m) {
    for (int32_t i = frame->GetChildCount() - 1; i >= 0; --i) {
        CSimFrame* child = frame->GetChild(i);
        SDouble4x4 moved;
        MatrixMultiplyAffine_d4x4(*child->GetEffectiveMatrix(), *m, moved);
        child->SetMatrix(&moved);
    }
    TransformDesignVisuals(frame, *m);
    frame->GetCollision()->Transform(*m);
}
