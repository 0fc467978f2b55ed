// CSimHull with its keels, rudders and wheels, and the rudder crossbar: the boat's underwater parts as
// frames with their limits and placement values.
#pragma once

#include "SimObj/Parts/SimAngleLimits.h"
#include "SimObj/Steering/SimSteering.h"

#include "Sim/Frame/SimFrame.h"

#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"

#include <utility>

class CSimBoat;
class CSimSpray;
struct SMeshBuffers;

// A part that only hangs in the tree: constructed with its manager and GUID.
class CSimPartFrame : public CSimFrame {
public:
    CSimPartFrame(CSimManager* manager, const GUID& guid) : CSimFrame(guid, manager, 0) {}
};

class CSimFixedKeel : public CSimPartFrame {
public:
    using CSimPartFrame::CSimPartFrame;
};

class CSimCantingKeel : public CSimPartFrame {
public:
    CSimCantingKeel(CSimManager* manager, const GUID& guid) : CSimPartFrame(manager, guid) { rx.hasRest = true; }
    void ApplyRotation(SDouble4x4& m) override;
    void SetRx(float value) { rx.SetCurrent(this, value); }
    void SetRxMax(float value) { rx.SetMax(this, value); }
    void SetRxMin(float value) { rx.SetMin(this, value); }
    void SetRx0(float value) { rx.SetRest(value); }

    SSimAngleLimits rx;
};

class CSimSwingKeel : public CSimPartFrame {
public:
    CSimSwingKeel(CSimManager* manager, const GUID& guid) : CSimPartFrame(manager, guid) { ry.hasRest = true; }
    void ApplyRotation(SDouble4x4& m) override;
    void SetRy(float value) { ry.SetCurrent(this, value); }
    void SetRyMax(float value) { ry.SetMax(this, value); }
    void SetRyMin(float value) { ry.SetMin(this, value); }
    void SetRy0(float value) { ry.SetRest(value); }

    SSimAngleLimits ry;
};

// Adds posDelta x posRel to the matrix's translation row, in single precision.
void SimSlideTranslation(SDouble4x4& m, const SFloat3& posDelta, float posRel);

// Swings like the swing keel; its travel vector is never set, so it slides nowhere.
class CSimLeeboard : public CSimSwingKeel {
public:
    using CSimSwingKeel::CSimSwingKeel;
    void ApplyTranslation(SDouble4x4& m) override { SimSlideTranslation(m, posDelta, posRel); }
    void SetPosRel0(float value) { posRel0 = SimClampRel(value); }
    void SetPosRel(float value);

    float posRel0 = 0; // 0..1
    float posRel = 0;  // 0..1
    SFloat3 posDelta = {0, 0, 0};
};

class CSimDaggerboard : public CSimPartFrame {
public:
    using CSimPartFrame::CSimPartFrame;
    void ApplyTranslation(SDouble4x4& m) override { SimSlideTranslation(m, posDelta, posRel); }
    void SetPosRel0(float value) { posRel0 = SimClampRel(value); }
    void SetPosRel(float value);
    void SetPosDelta(const SFloat3& value);

    float posRel0 = 0;               // 0..1
    float posRel = 0;                // 0..1
    SFloat3 posDelta = {0, 0, 0};    // m: travel from fully up to fully down
};

class CSimHull : public CSimPartFrame {
public:
    CSimHull(CSimManager* manager, CSimBoat* boat, const GUID& guid) : CSimPartFrame(manager, guid), boat(boat) {}
    // Deletes the clip mesh; the parts in the lists are children and go with the frame.
    ~CSimHull() override;
    // Registers the clip mesh with the scene and, unless the boat carries no spray, makes the spray.
    void AttachToScene() override;
    // The spray learns the waterline length.
    void Start(const SSimStep* step) override;
    // The spray is deleted and the clip mesh unregistered.
    void DetachFromScene() override;

    // Each attaches and lists a new part; null, with the hull unchanged, when the heap has no room.
    CSimCantingKeel* CreateCantingKeel(const GUID& guid);
    CSimFixedKeel* CreateFixedKeel(const GUID& guid);
    CSimSwingKeel* CreateSwingKeel(const GUID& guid);
    CSimLeeboard* CreateLeeboard(const GUID& guid);
    CSimDaggerboard* CreateDaggerboard(const GUID& guid);
    CSimRudder* CreateRudder(const GUID& guid);
    CSimWheel* CreateWheel(const GUID& guid);
    // Each maximum is raised to at least its minimum + 0.01 m.
    void SetWaterline(float xMin, float xMax, float yMin, float yMax);
    // Replaces the mesh that masks the water inside the hull; a file that cannot be read leaves none
    // and its loader's error in *error.
    void SetWaveFieldClipMesh(const StrW& fileName, int32_t* error);
    // Off the list; the design deletes the part.
    void RemoveRudder(CSimRudder* rudder) { rudders.Remove(rudder); }
    void RemoveWheel(CSimWheel* wheel) { wheels.Remove(wheel); }

    CSimBoat* boat;
    CPtrList<CSimFrame> keels;  // not owning: children of the hull
    CPtrList<CSimRudder> rudders;
    CPtrList<CSimWheel> wheels;
    // m: a box of 0.01 x 0.01 about the origin until the boat file or the physics sets one.
    float waterlineXMin = -0.005f, waterlineXMax = 0.005f, waterlineYMin = -0.005f, waterlineYMax = 0.005f;
    float waterlineLength = 0.01f, waterlineWidth = 0.01f;
    CSimSpray* spray = nullptr;         // owned while the hull is in a scene
    SMeshBuffers* clipMesh = nullptr;   // owned
};

// Allocates the part, attaches it below the owner and answers it; null, with nothing attached, when
// the library heap has no room.
template <typename Part, typename... Args>
Part* SimAttachNew(CSimFrame* owner, Args&&... args) {
    Part* part = ObjectCreate<Part>(std::forward<Args>(args)...);
    if (part)
        owner->AddChild(part);
    return part;
}
