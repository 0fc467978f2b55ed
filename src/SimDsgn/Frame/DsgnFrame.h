// CDsgnFrame: the editable node of every design document. It mirrors one simulated frame, pushes
// each change to it at once and tells its document root that the document changed.
#pragma once

#include "Sim/Phys/SimMass.h"

#include "foundation/containers/PtrList.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
#include "foundation/containers/StrWList.h"
#include "foundation/core/Object.h"

#include <cstdint>

class CDsgnRootFrame;
class CDsgnVisual;
class CDsgnMesh;
class CPropertyTree;
class CSimFrame;
class CSimScene;
class CDsgnFrame;

class CDsgnFrame : public CObject {
public:
    // A zero GUID gets a fresh one. With a sim frame, the name and matrix are taken from it; the GUID
    // is not passed on (the creator made the sim part with the same GUID first).
    CDsgnFrame(CDsgnFrame* parent, CSimFrame* simFrame, const GUID& guid);
    // Deletes the visuals and the subtree and leaves the parent; the linked sim frame is not touched.
    // The root is told first, so that holders of this frame drop it.
    ~CDsgnFrame() override;

    virtual void CalcInertia(SFloat3* out, const SFloat3* point, CSimFrame* frame);
    virtual void GetMassAndCG(SFloat4* out);
    virtual void Check(CStrWList<void>* /*messages*/, void* /*context*/) {}
    virtual void UpdateSim() {}
    virtual CDsgnFrame* AddCylinder(const GUID* guid);
    virtual CDsgnMesh* AddMesh(const StrW* fileName, const StrW* sourceFileName, int32_t* error);
    virtual CDsgnFrame* GetChild(int32_t index);
    virtual int32_t GetChildCount() { return children.count; }
    virtual CDsgnFrame* GetCylinder(int32_t index);
    virtual int32_t GetCylinderCount() { return cylinders.count; }
    virtual uint32_t GetFlags() { return flags; }
    virtual CDsgnFrame* FindBySimFrame(CSimFrame* frame);
    virtual CSimFrame* GetSimFrame() { return simFrame; }
    virtual const GUID* GetGUID() { return &guid; }
    virtual CSimMass* GetMassRecord() { return &mass; }
    virtual float GetSpareValue() { return spareValue; }
    virtual const SDouble4x4* GetMatrix() { return &matrix; }
    virtual CDsgnVisual* GetMesh(int32_t index);
    virtual int32_t GetMeshCount() { return visuals.count; }
    virtual const StrW* GetName() { return &name; }
    virtual CDsgnFrame* GetParent() { return parent; }
    virtual const SFloat3* GetPos0() { return &pos0; }
    virtual const SFloat3* GetPosDelta() { return &posDelta; }
    virtual float GetPosRel0() { return posRel0; }
    virtual const SFloat3* GetR0() { return &r0; }
    virtual int32_t GetItemArray(void*** items, int32_t* count);
    virtual CDsgnRootFrame* GetRoot();
    virtual const SFloat3* GetRMax() { return &rMax; }
    virtual const SFloat3* GetRMin() { return &rMin; }
    virtual void RemoveCylinder(CDsgnFrame* cylinder);
    virtual void RemoveMesh(CDsgnVisual* visual);
    virtual void SetGUID(const GUID* value);
    virtual void SetName(const StrW* value);
    virtual void SetPos0(const SFloat3* value);
    virtual void SetPosDelta(const SFloat3* value);
    virtual void SetPosRel0(float value);
    virtual void SetR0(const SFloat3* value);
    virtual void SetRMax(const SFloat3* value);
    virtual void SetRMin(const SFloat3* value);
    virtual void CheckAll(CStrWList<void>* messages, void* context);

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
    CDsgnFrame* Child(int32_t index) const { return children[index]; }
    // The plain meshes written to files: visuals whose sim visual is missing or a mesh visual.
    bool IsPlainMesh(int32_t index) const;
    CDsgnVisual* Visual(int32_t index) const { return visuals[index]; }
    // The ropes fastened here; the rope points keep it (a later part fills it).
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
};

// Clamped into [lo, hi]; NaN gives lo.
float DsgnClamp(float value, float lo, float hi);
bool DsgnEqual3(const SFloat3& a, const SFloat3& b);
