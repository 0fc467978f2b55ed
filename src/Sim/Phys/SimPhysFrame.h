// The drive frames that move frames of the scene graph, and the physics frame base: a tree of
// force records summed bottom-up each substep, with each part's mass record.
#pragma once

#include "Sim/Frame/SimCollision.h"
#include "Sim/Frame/SimLinks.h"
#include "Sim/Phys/SimMass.h"
#include "Sim/Scene/SimStep.h"

#include "foundation/containers/PtrList.h"
#include "foundation/core/MemMgr.h"
#include "foundation/core/Object.h"
#include "korvanel/foundation/Vectors.h"

#include <cstddef>
#include <cstdint>

class CSimFrame;

// Force (N) and moment (N m) in a frame's coordinates, moments about its origin.
class CSimForce : public CObject {
public:
    explicit CSimForce(CSimFrame* owner) : frame(owner) {}
    ~CSimForce() override = default;

    void Add(const SimForceValues& values);
    // The same force expressed about the point: moment - point x force.
    void TransferToPoint(const SFloat3& point, SimForceValues& out) const;
    // The six values as the plain record the force helpers add into.
    SimForceValues& Values() { return values; }
    SFloat3& Force() { return *reinterpret_cast<SFloat3*>(values); }
    SFloat3& Moment() { return *reinterpret_cast<SFloat3*>(values + 3); }
    void Zero() {
        for (float& v : values)
            v = 0;
    }

    SimForceValues values = {0, 0, 0, 0, 0, 0}; // force x, y, z, moment x, y, z
    CSimFrame* frame;
};

// Bits of CSimPhysFrame::blockMask: components not passed to the parent.
inline constexpr uint32_t kBlockForceX = 0x1, kBlockForceY = 0x2, kBlockForceZ = 0x4;
inline constexpr uint32_t kBlockMomentX = 0x8, kBlockMomentY = 0x10, kBlockMomentZ = 0x20;

// Not a CObject: deleted through its own virtual destructor, which deletes the children.
class CSimDrvFrame {
public:
    // Does not join the parent's child list; derived classes do.
    CSimDrvFrame(CSimFrame* driven, CSimDrvFrame* parentFrame) : drivenFrame(driven), parent(parentFrame) {}
    CSimDrvFrame(const CSimDrvFrame&) = delete;
    CSimDrvFrame& operator=(const CSimDrvFrame&) = delete;

    virtual void AttachToScene() {}
    virtual void Update(const SSimStep* /*step*/) {}
    virtual void Start(const SSimStep* /*step*/) {}
    virtual void Stop() {}
    virtual void PrepareStep() {}
    virtual void DetachFromScene() {}
    virtual ~CSimDrvFrame();

    void SetScene(CSimScene* newScene);
    void StartTree(const SSimStep* step);
    void StopTree();
    void UpdateTree(const SSimStep* step);
    void PrepareStepTree();

    static void* operator new(size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }

    CPtrList<CSimDrvFrame> children; // not owning; the destructor deletes them
    CSimFrame* drivenFrame;
    CSimDrvFrame* parent;
    CSimScene* scene = nullptr;
    bool started = false;
};

class CSimPhysFrame : public CSimDrvFrame {
public:
    // Joins the parent's child list and scene.
    CSimPhysFrame(CSimFrame* driven, CSimPhysFrame* parentFrame, uint32_t blockBits);
    ~CSimPhysFrame() override = default;

    virtual void OnCollision(CSimFrame* /*other*/, float /*normalMin*/, float /*normalMax*/, float /*slideMax*/) {}
    // The weight of the part's own mass record.
    virtual void AddForces(const SSimStep* step);
    virtual void ForcesSummed() {}
    virtual void BeginSubstep() {}
    virtual void CalcInertia(SFloat3& out, const SFloat3& point, CSimFrame* in);
    // Own mass, then the first moment of the point masses (not the centre).
    virtual void GetMass(float out[4]);
    virtual void EndStep(const SSimStep* /*step*/) {}
    virtual void BeginStep(const SSimStep* /*step*/) {}
    virtual void Integrate(const SSimStep* /*step*/) {}

    void BeginStepTree(const SSimStep* step);
    void EndStepTree(const SSimStep* step);
    void BeginSubstepTree();
    void AddForcesTree(const SSimStep* step);
    void SumForces();
    void UpdateMass();
    void CalcInertiaTree(SFloat3& out, const SFloat3& point, CSimFrame* in);
    CSimForce* FindForce(CSimFrame* frame);
    void CollideWithFrame(CSimFrame* other, const SSimStep* step);

    CSimPhysFrame* Child(int32_t i) const { return static_cast<CSimPhysFrame*>(children.items[i]); }

private:
    // Zeroed forces and the substep hook, down the tree; the masses were refreshed by the root's walk.
    void BeginSubstepBelow();

public:

    SFloat3 subtreeCentre = {0, 0, 0}; // driven-frame coordinates
    uint32_t blockMask;
    CSimForce forceRecord;
    CSimMass massRecord;
    float subtreeMass = 0; // kg
};
