// CSimFrame: the node of the scene graph. A frame carries a transform relative to its parent,
// children, visuals, sounds, collision spheres and an optional animation, and caches its effective,
// global and inverse matrices, bounding sphere, extent and down direction behind one flags word.
#pragma once

#include "foundation/core/HandleKind.h"

#include "Sim/Frame/SimCollision.h"
#include "Sim/Frame/SimLinks.h"
#include "Sim/Frame/SimVisual.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
#include "korvanel/Sim.hpp"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CSimAnimation;
class CSimGlobalFrame;

// Bits of CSimFrame::flags.
inline constexpr uint32_t kFrameSphereStale = 0x1;
inline constexpr uint32_t kFrameGlobalCentreStale = 0x2;
inline constexpr uint32_t kFrameDownStale = 0x4;
inline constexpr uint32_t kFrameEffectiveStale = 0x8;
inline constexpr uint32_t kFrameEffectiveInvStale = 0x10;
inline constexpr uint32_t kFrameGlobalStale = 0x20;
inline constexpr uint32_t kFrameGlobalInvStale = 0x40;
inline constexpr uint32_t kFrameChanged = 0x80;
inline constexpr uint32_t kFrameUserFlag = 0x100;
inline constexpr uint32_t kFrameStarted = 0x200;
inline constexpr uint32_t kFrameExtentStale = 0x400;
inline constexpr uint32_t kFrameVisible = 0x800;
inline constexpr uint32_t kFrameFlagsAtCreation = kFrameVisible | kFrameGlobalInvStale | kFrameGlobalStale;
// A change in the subtree's structure, marked up the parent chain.
inline constexpr uint32_t kFrameStructureStale = kFrameExtentStale | kFrameGlobalCentreStale | kFrameSphereStale;

// Bit of the creation flags: the frame deforms its children (DeformChildMatrix applies to them).
inline constexpr uint32_t kFrameDeformsChildren = 0x1;

// How often each cache of any frame was recomputed on this thread; tests and benchmarks read the
// counts to see which caches a change invalidated.
struct SSimFrameCounters {
    uint64_t effective;
    uint64_t effectiveInv;
    uint64_t global;
    uint64_t globalInv;
    uint64_t down;
    uint64_t sphere;
    uint64_t extent;
};
SSimFrameCounters& SimFrameCounters();

struct SLinkedFrame {
    CSimFrame* frame;
    int32_t count;
};

// The engine's frames implement the global frame's interface too, so that a global frame is a
// CSimFrame with one CObject: a plain frame answers those operations for its tree's global frame.
class CSimFrame : public ISimGlobalFrame {
public:
    CSimFrame(const GUID& guid, CSimManager* manager, uint32_t creationFlags);
    // Deletes the children, visuals, sounds and animation still attached. The frame must have left
    // its scene first.
    ~CSimFrame() override;

    void AttachToScene() override;
    // A host's call: a null step does nothing. The scene's walk calls StepUpdate itself.
    void Update(const SSimStep* step) final {
        if (step)
            StepUpdate(step);
    }
    // What the frame does in a step of its scene; frames that move in the simulation override it.
    virtual void StepUpdate(const SSimStep* /*step*/) {}
    void Start(const SSimStep* /*step*/) override {}
    void Stop() override {}
    void PrepareStep() override {}
    void ApplyRotation(SDouble4x4& /*m*/) override {}
    void ApplyTranslation(SDouble4x4& /*m*/) override {}
    void OnLinkedFrameMoved(ISimFrame* /*moved*/) override {}
    void DetachFromScene() override;
    // The child must have no parent.
    void AddChild(ISimFrame* child) override;
    // Every visual is a CSimVisual: only the engine implements visuals.
    void AddVisual(ISimVisual* visual) override;
    void DeformChildMatrix(SDouble4x4& /*m*/) override {}
    void DeformPoint(SFloat3& /*p*/) override {}
    void RemoveChildAt(int32_t index) override;
    void RemoveVisualAt(int32_t index) override;
    CSimAnimation* GetAnimation() override { return animation; }
    const SFloat3* GetBoundingSphereCenter() override;
    float GetBoundingSphereRadius() override;
    CSimFrame* GetChild(int32_t index) override { return children[index]; }
    int32_t GetChildCount() override { return children.count; }
    CSimCollision* GetCollision() override { return &collision; }
    const SDouble4x4* GetEffectiveMatrix() override;
    const SDouble4x4* GetMatrix() override { return &matrix; }
    // Both throw CException "Frame has no global frame." for a tree without a global frame.
    const SDouble4x4* GetGlbToHorMatrix() override;
    const SDouble4x4* GetGlobalMatrixInv() override;
    const SDouble4x4* GetHorToGlbMatrix() override;
    const SDouble4x4* GetGlobalMatrix() override;
    bool IsChanged() override;
    const StrW* GetName() override { return &name; }
    CSimFrame* GetParent() override { return parent; }
    const SDouble3* GetEffectivePosition() override;
    const SDouble3* GetGlobalPosition() override;
    bool GetUserFlag() override { return (flags & kFrameUserFlag) != 0; }
    CSimManager* GetManager() override { return manager; }
    CSimVisual* GetVisual(int32_t index) override {
        return index >= 0 && index < visuals.count ? visuals[index] : nullptr;
    }
    int32_t GetVisualCount() override { return visuals.count; }
    // Not attached: nothing happens.
    void RemoveChild(ISimFrame* child) override;
    void RemoveVisual(ISimVisual* visual) override;
    void SetMatrix(const SDouble4x4* m) override;
    void SetChanged(bool changed) override;
    void SetName(const StrW* text) override;
    void SetPosition(const SDouble3* position) override;
    void SetUserFlag(bool on) override;
    void SetVisible(bool on) override;

    void SetGUID(const GUID* value) override;
    void CreateAnimation() override;
    // Null when the frame has no manager or no sound can be made.
    CSimSound* AddSound(bool looped, int32_t bufferCount) override;
    void RemoveSoundAt(int32_t index) override;
    void AddLinkedFrame(ISimFrame* other) override;
    // Not registered: nothing happens.
    void RemoveLinkedFrame(ISimFrame* other) override;
    const SDouble4x4* GetEffectiveMatrixInv() override;
    const SFloat3* GetDownDirection() override;

    // The tree's global frame answers; CException "Frame has no global frame." without one.
    float GetOpacity() override;
    const SDouble3* GetGeoPosition() override;
    void SetOpacity(float value) override;
    void SetHorToGlbMatrix(const SDouble4x4* m) override;
    void SetGeoPosition(const SDouble3* geo) override;

    void MarkDirty();
    void MarkSubtreeDirty();
    void MarkChildrenDirty();
    void SetFlagsUpChain(uint32_t mask);
    void SetGlobalFrameTree(CSimGlobalFrame* frame);
    void SetSceneTree(CSimScene* newScene);

    void StartTree(const SSimStep* step);
    void StopTree();
    void PrepareStepTree();
    void UpdateTree(const SSimStep* step);

    void CalcBoundingSphere();
    void CalcEffectiveMatrix(SDouble4x4* out);
    void CalcGlobalMatrix();
    void CalcMaxExtent();
    bool IsVisibleInView(const SViewDrawContext* context);
    void AddToRenderList(const SViewDrawContext* context, CDrawList* list);

    CSimAnimation* animation = nullptr;      // owned
    SFloat3 sphereCentre = {0, 0, 0};        // frame coordinates
    SDouble3 globalSphereCentre = {0, 0, 0};
    float sphereRadius = 0;                  // 0: nothing to bound
    CPtrList<CSimFrame> children;            // not owning; the destructor deletes them
    SFloat3 downDirection = {0, 0, -1};      // unit vector towards the earth's centre
    StrW name;
    SDouble4x4 effectiveMatrix;              // to the parent, as in force
    SDouble4x4 matrix;                       // to the parent, as set
    CItemArray<SLinkedFrame> linkedFrames;   // told when this frame moves
    SDouble4x4 globalMatrixInv = {};
    SDouble4x4 effectiveMatrixInv;
    SDouble4x4 globalMatrix = {};
    uint32_t creationFlags;
    CSimFrame* parent = nullptr;
    float ReflectionOffset = 0;              // metres
    CPtrList<CSimSound> sounds;              // not owning; RemoveSoundAt deletes them
    uint32_t flags = kFrameFlagsAtCreation;
    float maxExtent = 0;
    CPtrList<CSimVisual> visuals;            // not owning; the destructor deletes them
    CSimCollision collision;
    CSimGlobalFrame* globalFrame = nullptr;  // the tree's root
    GUID guid;
    uint32_t extraDirtyMask = 0;             // ORed in whenever the subtree is marked dirty
    CSimManager* manager;
    CSimScene* scene = nullptr;
    float MinPixelSize = 0.5f;               // not drawn at this projected size or below
    float FadePixelSize = 1.5f;              // visuals fade in below this projected size

private:
    CSimGlobalFrame& TreeGlobalFrame();
    void NotifyLinkedFrames();
    void MoveVisualToScene(CSimVisual* visual);
};

// The engine frame behind an ISimFrame a host passed: null for null or an object of another kind.
inline CSimFrame* SimFrameOf(ISimFrame* frame) {
    return HandleObjectOf<CSimFrame>(frame);
}
