// The hull's factories and the setters of its parts.
#include "SimObj/Parts/SimHull.h"

#include "Sim/Scene/SimScene.h"
#include "Sim/Sea/SimClipMesh.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Matrix.h"

#include <algorithm>

namespace {

void SetRelativeTravel(CSimFrame* frame, float& stored, float value) {
    // The comparison uses the clamped value, so pushing further against a limit already reached
    // does not mark the frame dirty.
    const float clamped = SimClampRel(value);
    if (clamped == stored)
        return;
    stored = clamped;
    frame->MarkDirty();
}

} // namespace

// Adds to the translation row instead of replacing it, so the frame's own position stays the zero
// of the travel. A posDelta.z of 1.2 at posRel 0.5 moves the part by 0.6.
void SimSlideTranslation(SDouble4x4& m, const SFloat3& posDelta, float posRel) {
    m.m[3][0] += double(posDelta.x * posRel);
    m.m[3][1] += double(posDelta.y * posRel);
    m.m[3][2] += double(posDelta.z * posRel);
}

void CSimCantingKeel::ApplyRotation(SDouble4x4& m) {
    float s, c;
    SinCosF(rx.current, s, c);
    MatrixPreRotateX_d4x4(c, s, m);
}

void CSimSwingKeel::ApplyRotation(SDouble4x4& m) {
    float s, c;
    SinCosF(ry.current, s, c);
    MatrixPreRotateY_d4x4(c, s, m);
}

void CSimLeeboard::SetPosRel(float value) { SetRelativeTravel(this, posRel, value); }
void CSimDaggerboard::SetPosRel(float value) { SetRelativeTravel(this, posRel, value); }

void CSimDaggerboard::SetPosDelta(const SFloat3& value) {
    if (value.x == posDelta.x && value.y == posDelta.y && value.z == posDelta.z)
        return;
    posDelta = value;
    MarkDirty();
}

namespace {

// A factory that cannot allocate changes nothing: a part that has no block is neither attached nor
// listed, and the list has room before the part is attached, so that no part is attached unlisted.
template <typename Part, typename Listed, typename... Args>
Part* AttachListed(CSimHull* hull, CPtrList<Listed>& list, Args&&... args) {
    Part* part = ObjectCreate<Part>(std::forward<Args>(args)...);
    if (!part)
        return nullptr;
    try {
        // Growing the list is the step that may throw, so it comes while the part has no parent
        // yet and can simply be deleted. After it, Append finds room for the part that AddChild
        // has just attached.
        if (list.count == list.capacity)
            list.Grow();
    } catch (...) {
        delete part;
        throw;
    }
    hull->AddChild(part);
    list.Append(part);
    return part;
}

// All keel kinds, leeboards and daggerboards included, share the one keels list, in order of
// creation.
template <typename Keel>
Keel* AppendKeel(CSimHull* hull, const GUID& guid) {
    return AttachListed<Keel>(hull, hull->keels, hull->GetManager(), guid);
}

} // namespace

CSimCantingKeel* CSimHull::CreateCantingKeel(const GUID& guid) { return AppendKeel<CSimCantingKeel>(this, guid); }
CSimFixedKeel* CSimHull::CreateFixedKeel(const GUID& guid) { return AppendKeel<CSimFixedKeel>(this, guid); }
CSimSwingKeel* CSimHull::CreateSwingKeel(const GUID& guid) { return AppendKeel<CSimSwingKeel>(this, guid); }
CSimLeeboard* CSimHull::CreateLeeboard(const GUID& guid) { return AppendKeel<CSimLeeboard>(this, guid); }
CSimDaggerboard* CSimHull::CreateDaggerboard(const GUID& guid) { return AppendKeel<CSimDaggerboard>(this, guid); }

CSimRudder* CSimHull::CreateRudder(const GUID& guid) {
    return AttachListed<CSimRudder>(this, rudders, GetManager(), boat, guid);
}

CSimWheel* CSimHull::CreateWheel(const GUID& guid) {
    return AttachListed<CSimWheel>(this, wheels, GetManager(), guid);
}

void CSimHull::SetWaterline(float xMin, float xMax, float yMin, float yMax) {
    waterlineXMin = xMin;
    waterlineYMin = yMin;
    // Keeps length and width at 0.01 or more. Limits given the wrong way round are not swapped:
    // xMin 3 with xMax 1 gives an xMax of 3.01.
    waterlineXMax = std::max(xMax, xMin + 0.01f);
    waterlineYMax = std::max(yMax, yMin + 0.01f);
    waterlineLength = waterlineXMax - waterlineXMin;
    waterlineWidth = waterlineYMax - waterlineYMin;
}

namespace {

// Gives null both for no scene and for a scene of another class, so callers test the result once
// for both.
CSimSceneImpl* HullSceneImpl(CSimScene* scene) { return dynamic_cast<CSimSceneImpl*>(scene); }

} // namespace

CSimHull::~CSimHull() {
    // A scene that dies deletes its roots without detaching them first.
    CSimSceneImpl* sceneImpl = HullSceneImpl(scene);
    // The spray is taken off the scene's list before it is deleted, and so is the clip mesh below,
    // so that the scene keeps no pointer to either.
    if (spray) {
        if (sceneImpl)
            sceneImpl->RemoveSpray(spray);
        delete spray;
    }
    if (clipMesh && sceneImpl)
        sceneImpl->GetClipMeshes().Remove(clipMesh);
    delete clipMesh;
    keels.Clear();
    rudders.Clear();
    wheels.Clear();
}

void CSimHull::AttachToScene() {
    CSimFrame::AttachToScene();
    CSimSceneImpl* sceneImpl = HullSceneImpl(scene);
    if (!sceneImpl)
        return;
    // A mesh loaded before the hull had a scene is registered here; one loaded later is registered
    // by SetWaveFieldClipMesh.
    if (clipMesh)
        sceneImpl->GetClipMeshes().Append(clipMesh);
    // A hull without a boat gets spray too; only a boat with noSpray set prevents it.
    if (!boat || !boat->noSpray) {
        const StrW texture(u"WaterSpray.dds");
        spray = sceneImpl->CreateSpray(this, &texture);
    }
}

void CSimHull::Start(const SSimStep*) {
    // SetWaterline does not touch the spray, so the length passed on is the one in force at the
    // start.
    if (spray)
        spray->SetHullLength(waterlineLength);
}

void CSimHull::DetachFromScene() {
    CSimFrame::DetachFromScene();
    CSimSceneImpl* sceneImpl = HullSceneImpl(scene);
    if (spray) {
        if (sceneImpl)
            sceneImpl->RemoveSpray(spray);
        delete spray;
        // Cleared so that the destructor does not delete it a second time. The clip mesh is only
        // unregistered and stays with the hull for the next attach.
        spray = nullptr;
    }
    if (clipMesh && sceneImpl)
        sceneImpl->GetClipMeshes().Remove(clipMesh);
}

void CSimHull::SetWaveFieldClipMesh(const StrW& fileName, int32_t* error) {
    CSimSceneImpl* sceneImpl = HullSceneImpl(scene);
    // The old mesh goes before the new one is loaded, so a failed load leaves the hull with no
    // clip mesh, not with the previous one.
    if (clipMesh) {
        if (sceneImpl)
            sceneImpl->GetClipMeshes().Remove(clipMesh);
        delete clipMesh;
        clipMesh = nullptr;
    }
    CSimManager* simManager = GetManager();
    auto* mesh = new SMeshBuffers(fileName, simManager ? simManager->GetDevice() : nullptr, this, error);
    if (*error != 0) {
        delete mesh;
        return;
    }
    // The member and the scene's list receive the mesh only after a load without error, so neither
    // sees one that failed.
    clipMesh = mesh;
    if (sceneImpl)
        sceneImpl->GetClipMeshes().Append(clipMesh);
}
