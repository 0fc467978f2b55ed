// CSimFrame: the node of the scene graph. A frame carries a transform relative to its parent,
// children, visuals, sounds, collision spheres and an optional animation, and caches its effective,
// global and inverse matrices, bounding sphere, extent and down direction behind one flags word.
#pragma once

#include "Sim/Frame/SimCollision.h"
#include "Sim/Frame/SimLinks.h"
#include "Sim/Frame/SimVisual.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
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

class CSimFrame : public CObject {
public:
    CSimFrame(const GUID& guid, CSimManager* manager, uint32_t creationFlags);
    // Deletes the children, visuals, sounds and animation still attached. The frame must have left
    // its scene first.
    ~CSimFrame() override;

    virtual void AttachToScene();
    virtual void Update(const SSimStep* /*step*/) {}
    virtual void Start(const SSimStep* /*step*/) {}
    virtual void Stop() {}
    virtual void PrepareStep() {}
    virtual void ApplyRotation(SDouble4x4& /*m*/) {}
    virtual void ApplyTranslation(SDouble4x4& /*m*/) {}
    virtual void OnLinkedFrameMoved(CSimFrame* /*moved*/) {}
    virtual void DetachFromScene();
    // The child must have no parent.
    virtual void AddChild(CSimFrame* child);
    virtual void AddVisual(CSimVisual* visual);
    virtual void DeformChildMatrix(SDouble4x4& /*m*/) {}
    virtual void DeformPoint(SFloat3& /*p*/) {}
    virtual void RemoveChildAt(int32_t index);
    virtual void RemoveVisualAt(int32_t index);
    virtual CSimAnimation* GetAnimation() { return animation; }
    virtual const SFloat3* GetBoundingSphereCenter();
    virtual float GetBoundingSphereRadius();
    virtual CSimFrame* GetChild(int32_t index) { return children[index]; }
    virtual int32_t GetChildCount() { return children.count; }
    virtual CSimCollision* GetCollision() { return &collision; }
    virtual const SDouble4x4* GetEffectiveMatrix();
    virtual const SDouble4x4* GetMatrix() { return &matrix; }
    // Both throw CException "Frame has no global frame." for a tree without a global frame.
    virtual const SDouble4x4* GetGlbToHorMatrix();
    virtual const SDouble4x4* GetGlobalMatrixInv();
    virtual const SDouble4x4* GetHorToGlbMatrix();
    virtual const SDouble4x4* GetGlobalMatrix();
    virtual bool IsChanged();
    virtual const StrW* GetName() { return &name; }
    virtual CSimFrame* GetParent() { return parent; }
    virtual const SDouble3* GetEffectivePosition();
    virtual const SDouble3* GetGlobalPosition();
    virtual bool GetUserFlag() { return (flags & kFrameUserFlag) != 0; }
    virtual CSimManager* GetManager() { return manager; }
    virtual CSimVisual* GetVisual(int32_t index) { return visuals[index]; }
    virtual int32_t GetVisualCount() { return visuals.count; }
    // Not attached: nothing happens.
    virtual void RemoveChild(CSimFrame* child);
    virtual void RemoveVisual(CSimVisual* visual);
    virtual void SetMatrix(const SDouble4x4* m);
    virtual void SetChanged(bool changed);
    virtual void SetName(const StrW* text);
    virtual void SetPosition(const SDouble3* position);
    virtual void SetUserFlag(bool on);
    virtual void SetVisible(bool on);

    void SetGUID(const GUID& value);
    void CreateAnimation();
    // Null when the frame has no manager or no sound can be made.
    CSimSound* AddSound(bool looped, int32_t bufferCount);
    void RemoveSoundAt(int32_t index);
    void AddLinkedFrame(CSimFrame* other);
    // Not registered: nothing happens.
    void RemoveLinkedFrame(CSimFrame* other);
    const SDouble4x4* GetEffectiveMatrixInv();
    const SFloat3* GetDownDirection();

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
    void NotifyLinkedFrames();
    void MoveVisualToScene(CSimVisual* visual);
};
