// CSimVisual: the base of everything drawable that hangs on a frame, with the per-pass culling,
// level-of-detail choice and opacity that append a draw record to a pass's list.
#pragma once

#include "Sim/Frame/SimLinks.h"
#include "Sim/Frame/SimVisualDesignSlots.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "korvanel/Sim.hpp"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

// Bits of CSimVisual::stateFlags.
inline constexpr uint32_t kVisualBoundsStale = 0x1;
inline constexpr uint32_t kVisualGlobalCentreStale = 0x2;
inline constexpr uint32_t kVisualChanged = 0x4;
inline constexpr uint32_t kVisualUserFlag = 0x8;
inline constexpr uint32_t kVisualVisible = 0x10;

// Bits of CSimVisual::renderFlags: 0x1, 0x2, 0x4 the opaque-first, opaque-late and blended draw lists.
inline constexpr uint32_t kVisualRenderFades = 0x8; // fades in with its on-screen size

// Draw records whose opacity is not above this are dropped.
inline constexpr float kVisualOpacityMin = 1.0f / 512;

using CDrawList = CItemArray<SDrawRecord>;

// The engine's visuals implement the mesh visual's interface too, so that a mesh visual is a
// CSimVisual with one CObject: a visual without a mesh file answers null for its file and mesh. The
// design mesh operations come the same way (SimVisualDesignSlots.h).
class CSimVisual : public CSimVisualDesignSlots {
public:
    explicit CSimVisual(CSimManager* manager);
    ~CSimVisual() override = default;

    void AttachToFrame() override {}
    void AttachToScene() override {}
    void Render(const SViewDrawContext* /*context*/, const SDrawRecord* /*record*/, int32_t /*pass*/,
                int32_t /*flag*/, CPtrList<CSimMeshDrawQueue>* /*queues*/) override {}
    void Pick(const SSimPickRay* /*ray*/, int32_t /*flag*/, int32_t /*lod*/, CQ3DPickedFaceArray* /*faces*/) override {}
    void DetachFromFrame() override {}
    void DetachFromScene() override {}
    int32_t SelectLOD(float /*sizeInPixels*/) override { return 0; }
    void CalcBounds(SFloat3& centre, float& radius, float& maxExtent) override = 0;
    const SFloat3* GetBoundingSphereCenter() override;
    float GetBoundingSphereRadius() override;
    CSimFrame* GetFrame() override { return frame; }
    int32_t GetLODCount() override { return 1; }
    int32_t GetLODMode() override { return lodMode; }
    const StrW* GetName() override { return &name; }
    void GetPickedVertex(SMeshVertex* out, const SPickedFace* pick) override;
    int32_t GetFaceCount(int32_t /*lod*/) override { return 0; }
    int32_t GetVertexCount(int32_t /*lod*/) override { return 0; }
    float GetMaxExtent() override;
    void SetLODDistance(float distance) override { lodDistance = distance; }
    void SetLODIndex(int32_t index) override { lodIndex = index; }
    void SetLODMode(int32_t mode) override { lodMode = mode; }
    void SetName(const StrW& text) override;
    void SetUserFlag(bool on) override { SetStateBit(kVisualUserFlag, on); }
    void SetVisible(bool on) override { SetStateBit(kVisualVisible, on); }
    const StrW* GetFileName() override { return nullptr; }
    CSimMesh* GetMesh() override { return nullptr; }

    // 0 for values at most 0 or NaN, 1 from 1 on.
    void SetAlpha(float value);
    // For derived classes whose geometry changed: bounds stale here and up the frame chain.
    void MarkChanged();
    void AddToRenderList(const SViewDrawContext* context, CDrawList* list);
    bool IsInView(const SViewDrawContext* context, float& size, float& depth);
    void PickGlobal(const SSimPickRay* ray, int32_t lod, CQ3DPickedFaceArray* faces);

    float alpha = 1.0f;
    SFloat3 sphereCentre = {0, 0, 0};   // frame coordinates; cached
    SDouble3 globalCentre = {0, 0, 0};  // cached
    float sphereRadius = 0;             // cached
    int32_t lodIndex = 0;               // the level of mode 2
    float lodDistance = 0;              // metres: the camera distance of mode 1
    int32_t lodMode = 0;                // 0 automatic, 1 fixed distance, 2 fixed index
    StrW name;
    uint32_t stateFlags = kVisualBoundsStale | kVisualGlobalCentreStale | kVisualVisible;
    float maxExtent = 0;                // metres: the largest box edge; cached
    CSimFrame* frame = nullptr;         // set by the frame
    uint32_t renderFlags = 0x1;
    CSimScene* scene = nullptr;         // set by the frame's scene changes
    CSimManager* manager;

private:
    void SetStateBit(uint32_t bit, bool on) { stateFlags = on ? stateFlags | bit : stateFlags & ~bit; }
    void RefreshBounds();
    int32_t ChooseLOD(const SViewDrawContext* context, float size);
};
