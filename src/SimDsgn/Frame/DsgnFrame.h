// CDsgnFrame: the editable node of every design document. It mirrors one simulated frame, pushes
// each change to it at once and tells its document root that the document changed.
#pragma once

#include "foundation/core/HandleKind.h"

#include "Sim/Phys/SimMass.h"

#include "foundation/containers/PtrList.h"
#include "foundation/core/NullArgs.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
#include "foundation/containers/StrWList.h"
#include "korvanel/DsgnFrame.hpp"

#include <cmath>
#include <cstdint>

class CDsgnRootFrame;
class CDsgnVisual;
class CDsgnMesh;

// True when every value is there and a finite number. A design setter given NaN or an infinity
// keeps what it holds: the simulation files' readers refuse such values, and a boat drives on none.
inline bool DsgnFinite(float value) {
    return std::isfinite(value);
}
inline bool DsgnFinite(const SFloat2* value) {
    return value && std::isfinite(value->x) && std::isfinite(value->y);
}
inline bool DsgnFinite(const SFloat3* value) {
    return value && std::isfinite(value->x) && std::isfinite(value->y) && std::isfinite(value->z);
}
template <typename A, typename B, typename... Rest>
bool DsgnFinite(const A& a, const B& b, const Rest&... rest) {
    return DsgnFinite(a) && DsgnFinite(b) && (DsgnFinite(rest) && ...);
}

// The state and work of a design frame. Concrete frames add the host's interface on top of it with
// TDsgnFrameFace, so that one object is both; frames reach each other through this class.
class CDsgnFrame {
public:
    // A zero GUID gets a fresh one. With a sim frame, the name and matrix are taken from it; the GUID
    // is not passed on (the creator made the sim part with the same GUID first).
    CDsgnFrame(CDsgnFrame* parent, CSimFrame* simFrame, const GUID& guid);
    // Deletes the visuals and the subtree and leaves the parent; the linked sim frame is not touched.
    // The root is told first, so that holders of this frame drop it.
    virtual ~CDsgnFrame();

    virtual void CalcInertia(SFloat3* out, const SFloat3* point, CSimFrame* frame);
    virtual void GetMassAndCG(SFloat4* out);
    virtual void Check(CStrWList<void>* /*messages*/, void* /*context*/) {}
    virtual void UpdateSim() {}
    CDsgnFrame* AddCylinderFrame(const GUID* guid);
    // Puts one of this frame's cylinders first in its list.
    void MoveCylinderFirst(CDsgnFrame* cylinder);
    // Null, with the error, when the mesh cannot be loaded.
    CDsgnMesh* AddMeshVisual(const StrW* fileName, const StrW* sourceFileName, int32_t* error);
    // The same, named at once: a reader's mesh gets its name without replacing an empty one.
    CDsgnMesh* AddNamedMeshVisual(const StrW& name, const StrW& fileName, const StrW& sourceFileName, int32_t* error);
    // Null outside 0 .. count - 1.
    CDsgnFrame* ChildAt(int32_t index) const;
    virtual int32_t GetChildCount() { return children.count; }
    CDsgnFrame* CylinderAt(int32_t index) const;
    virtual int32_t GetCylinderCount() { return cylinders.count; }
    virtual uint32_t GetFlags() { return flags; }
    CDsgnFrame* FindFrameBySim(CSimFrame* frame);
    virtual CSimFrame* GetSimFrame() { return simFrame; }
    virtual const GUID* GetGUID() { return &guid; }
    virtual CSimMass* GetMassRecord() { return &mass; }
    virtual float GetSpareValue() { return spareValue; }
    virtual const SDouble4x4* GetMatrix() { return &matrix; }
    CDsgnVisual* VisualAt(int32_t index) const;
    virtual int32_t GetMeshCount() { return visuals.count; }
    virtual const StrW* GetName() { return &name; }
    virtual const SFloat3* GetPos0() { return &pos0; }
    virtual const SFloat3* GetPosDelta() { return &posDelta; }
    virtual float GetPosRel0() { return posRel0; }
    virtual const SFloat3* GetR0() { return &r0; }
    virtual int32_t GetItemArray(void*** items, int32_t* count);
    virtual const SFloat3* GetRMax() { return &rMax; }
    virtual const SFloat3* GetRMin() { return &rMin; }
    void TakeCylinder(CDsgnFrame* cylinder);
    // The visual leaves the frame (its sim visual is dropped); the caller owns it.
    void TakeVisual(const IDsgnVisual* visual);
    virtual void SetGUID(const GUID* value);
    virtual void SetName(const StrW* value);
    virtual void SetPos0(const SFloat3* value);
    virtual void SetPosDelta(const SFloat3* value);
    virtual void SetPosRel0(float value);
    virtual void SetR0(const SFloat3* value);
    virtual void SetRMax(const SFloat3* value);
    virtual void SetRMin(const SFloat3* value);
    virtual void CheckAll(CStrWList<void>* messages, void* context);

    // This frame as the host sees it.
    virtual IDsgnFrame* Face() = 0;
    static IDsgnFrame* FaceOf(CDsgnFrame* frame) { return frame ? frame->Face() : nullptr; }
    // The frame behind a host's pointer; null for one the engine did not make.
    static CDsgnFrame* FrameOf(IDsgnFrame* face) { return HandleObjectOf<CDsgnFrame>(face); }

    void SetParent(CDsgnFrame* newParent);
    void SetRoot(CDsgnRootFrame* newRoot);
    // push: the sim frame takes this frame's name, GUID and matrix; otherwise this frame takes the sim
    // frame's name.
    void SetSimFrame(CSimFrame* frame, bool push);
    // Pos0 follows the translation row; an animated sim frame keeps its own matrix.
    void SetMatrix(const SDouble4x4& value);
    // The matrix from R0 and Pos0: Rz x Ry x Rx with Pos0 as translation.
    void UpdateMatrix();
    // Marks the document modified; a frame without a root reports nothing.
    void Modified();
    CDsgnRootFrame* Root() const { return root; }
    CDsgnFrame* Parent() const { return parent; }
    // The name a check message gives the part: its own, else its kind, so that no message starts
    // with a blank.
    StrW CheckName(const StrW& kind) const { return name.length > 0 ? name : kind; }
    // True for final classes whose name, position and angle setters are this class's own: readers
    // then call them directly instead of through each class's overrides.
    bool PlainSetters() const { return plainSetters; }
    CDsgnFrame* Child(int32_t index) const { return children[index]; }
    // The plain meshes written to files: visuals whose sim visual is missing or a mesh visual.
    bool IsPlainMesh(int32_t index) const;
    CDsgnVisual* Visual(int32_t index) const { return visuals[index]; }
    // The ropes fastened here, once per point; each entry is a rope's host interface, and a rope is
    // told through IDsgnFrameHolder when this frame dies.
    CPtrList<CObject> attachedRopes;

protected:
    // The destruction's work, for the root, which must run it while its own members still live.
    void DeleteTree();

    CPtrList<CDsgnFrame> children;  // owned; attachment order
    CPtrList<CDsgnFrame> cylinders; // also children
    float spareValue = 0;
    SDouble4x4 matrix;               // relative to the parent
    StrW name;
    uint32_t flags = 0;              // kind flags set by the part classes
    GUID guid;
    CSimFrame* simFrame;             // not owned; null when none
    CSimMass mass;                   // in the sim frame's coordinates
    CPtrList<CDsgnVisual> visuals;   // owned
    CDsgnFrame* parent = nullptr;
    SFloat3 pos0 = {0, 0, 0};
    SFloat3 posDelta = {0, 0, 0};    // travel of sliding parts
    float posRel0 = 0;               // start along posDelta
    SFloat3 r0 = {0, 0, 0};          // radians
    SFloat3 rMax = {0, 0, 0};
    SFloat3 rMin = {0, 0, 0};
    CDsgnRootFrame* root = nullptr;  // null until attached under a root
    bool plainSetters = false;       // see PlainSetters; set by final classes only
};

// The engine frame a host passed; null for null or an object of another kind.
CSimFrame* DsgnSimFrameOf(CSimFrame* frame);

// The host's interface I on top of the frame's work Core: the operations whose types name frames
// convert between the two; the others go straight to Core. A null or non-finite value a host passes
// stops here, so that the cores' overrides may read theirs; a part that overrides one of these itself
// checks its own.
template <typename I, typename Core = CDsgnFrame>
class TDsgnFrameFace : public I, public Core {
public:
    using Core::Core;

    IDsgnFrame* Face() override { return this; }
    void CalcInertia(SFloat3* out, const SFloat3* point, CSimFrame* frame) override {
        if (AnyNull(out, point) || (frame && !DsgnSimFrameOf(frame)))
            return;
        // Without a sim frame on either side there is nothing to convert between: the masses' own
        // coordinates.
        CSimFrame* own = this->mass.frame;
        Core::CalcInertia(out, point, own && frame ? frame : own);
    }
    void GetMassAndCG(SFloat4* out) override {
        if (out)
            Core::GetMassAndCG(out);
    }
    void Check(CStrWList<void>* messages, void* context) override {
        if (HandleObjectOf<CStrWList<void>>(messages))
            Core::Check(messages, context);
    }
    void UpdateSim() override { Core::UpdateSim(); }
    IDsgnFrame* AddCylinder(const KvGUID* guid) override { return CDsgnFrame::FaceOf(Core::AddCylinderFrame(guid)); }
    // These three are defined with the root frame, which they need whole (DsgnRootFrame.h).
    IDsgnMesh* AddMesh(const StrW* file, const StrW* source, int32_t* error) override;
    IDsgnFrame* GetChild(int32_t index) override { return CDsgnFrame::FaceOf(Core::ChildAt(index)); }
    int32_t GetChildCount() override { return Core::GetChildCount(); }
    IDsgnFrame* GetCylinder(int32_t index) override { return CDsgnFrame::FaceOf(Core::CylinderAt(index)); }
    int32_t GetCylinderCount() override { return Core::GetCylinderCount(); }
    uint32_t GetFlags() override { return Core::GetFlags(); }
    IDsgnFrame* FindBySimFrame(CSimFrame* frame) override { return CDsgnFrame::FaceOf(Core::FindFrameBySim(frame)); }
    CSimFrame* GetSimFrame() override { return Core::GetSimFrame(); }
    const KvGUID* GetGUID() override { return Core::GetGUID(); }
    CSimMass* GetMassRecord() override { return Core::GetMassRecord(); }
    float GetSpareValue() override { return Core::GetSpareValue(); }
    const SDouble4x4* GetMatrix() override { return Core::GetMatrix(); }
    IDsgnVisual* GetMesh(int32_t index) override;
    int32_t GetMeshCount() override { return Core::GetMeshCount(); }
    const StrW* GetName() override { return Core::GetName(); }
    IDsgnFrame* GetParent() override { return CDsgnFrame::FaceOf(Core::Parent()); }
    const SFloat3* GetPos0() override { return Core::GetPos0(); }
    const SFloat3* GetPosDelta() override { return Core::GetPosDelta(); }
    float GetPosRel0() override { return Core::GetPosRel0(); }
    const SFloat3* GetR0() override { return Core::GetR0(); }
    int32_t GetItemArray(void*** items, int32_t* count) override { return Core::GetItemArray(items, count); }
    IDsgnRootFrame* GetRoot() override;
    const SFloat3* GetRMax() override { return Core::GetRMax(); }
    const SFloat3* GetRMin() override { return Core::GetRMin(); }
    void RemoveCylinder(IDsgnFrame* cylinder) override { Core::TakeCylinder(CDsgnFrame::FrameOf(cylinder)); }
    void RemoveMesh(IDsgnVisual* visual) override { Core::TakeVisual(visual); }
    void SetGUID(const KvGUID* value) override {
        if (value)
            Core::SetGUID(value);
    }
    void SetName(const StrW* value) override {
        if (value)
            Core::SetName(value);
    }
    void SetPos0(const SFloat3* value) override {
        if (DsgnFinite(value))
            Core::SetPos0(value);
    }
    void SetPosDelta(const SFloat3* value) override {
        if (DsgnFinite(value))
            Core::SetPosDelta(value);
    }
    void SetPosRel0(float value) override {
        if (DsgnFinite(value))
            Core::SetPosRel0(value);
    }
    void SetR0(const SFloat3* value) override {
        if (DsgnFinite(value))
            Core::SetR0(value);
    }
    void SetRMax(const SFloat3* value) override {
        if (DsgnFinite(value))
            Core::SetRMax(value);
    }
    void SetRMin(const SFloat3* value) override {
        if (DsgnFinite(value))
            Core::SetRMin(value);
    }
    void CheckAll(CStrWList<void>* messages, void* context) override {
        if (HandleObjectOf<CStrWList<void>>(messages))
            Core::CheckAll(messages, context);
    }
};

// Clamped into [lo, hi]; NaN gives lo.
float DsgnClamp(float value, float lo, float hi);
bool DsgnEqual3(const SFloat3& a, const SFloat3& b);
