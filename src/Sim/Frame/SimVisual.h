// CSimVisual: the base of everything drawable that hangs on a frame, with the per-pass culling,
// level-of-detail choice and opacity that append a draw record to a pass's list.
#pragma once

#include "Sim/Frame/SimLinks.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CQ3DPickedFaceArray;
class CSimMeshDrawQueue;
struct SPickedFace;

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

struct SDrawRecord {
    int32_t lod;
    float opacity; // 0 to 1
    float size;    // pixels: the largest extent on screen
    float depth;   // metres: camera-space depth of the bounding-sphere centre
    CSimVisual* visual;
};

using CDrawList = CItemArray<SDrawRecord>;

// The mesh vertex record: 19 floats.
struct SMeshVertex {
    SFloat3 position;
    SFloat3 normal;
    float u, v;
    float extra[5];
    SFloat3 tangent;
    SFloat3 binormal;
};
static_assert(sizeof(SMeshVertex) == 19 * sizeof(float));

// A pick ray: origin and direction, and the fields handed on unchanged.
struct SSimPickRay {
    SDouble3 origin;
    SDouble3 direction;
    float values[3];
    bool flag;
};

class CSimVisual : public CObject {
public:
    explicit CSimVisual(CSimManager* manager);
    ~CSimVisual() override = default;

    virtual void AttachToFrame() {}
    virtual void AttachToScene() {}
    virtual void Render(const SViewDrawContext* /*context*/, const SDrawRecord* /*record*/, int32_t /*pass*/,
                        int32_t /*flag*/, CPtrList<CSimMeshDrawQueue>* /*queues*/) {}
    virtual void Pick(const SSimPickRay* /*ray*/, int32_t /*flag*/, int32_t /*lod*/, CQ3DPickedFaceArray* /*faces*/) {}
    virtual void DetachFromFrame() {}
    virtual void DetachFromScene() {}
    virtual int32_t SelectLOD(float /*sizeInPixels*/) { return 0; }
    virtual void CalcBounds(SFloat3& centre, float& radius, float& maxExtent) = 0;
    virtual const SFloat3* GetBoundingSphereCenter();
    virtual float GetBoundingSphereRadius();
    virtual CSimFrame* GetFrame() { return frame; }
    virtual int32_t GetLODCount() { return 1; }
    virtual int32_t GetLODMode() { return lodMode; }
    virtual const StrW* GetName() { return &name; }
    virtual void GetPickedVertex(SMeshVertex* out, const SPickedFace* pick);
    virtual int32_t GetFaceCount(int32_t /*lod*/) { return 0; }
    virtual int32_t GetVertexCount(int32_t /*lod*/) { return 0; }
    virtual float GetMaxExtent();
    virtual void SetLODDistance(float distance) { lodDistance = distance; }
    virtual void SetLODIndex(int32_t index) { lodIndex = index; }
    virtual void SetLODMode(int32_t mode) { lodMode = mode; }
    virtual void SetName(const StrW& text);
    virtual void SetUserFlag(bool on) { SetStateBit(kVisualUserFlag, on); }
    virtual void SetVisible(bool on) { SetStateBit(kVisualVisible, on); }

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
