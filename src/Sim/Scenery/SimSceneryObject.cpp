// Loading and unloading the scenery objects through the loaders of their files.
#include "Sim/Scenery/SimSceneryObject.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Frame/SimLinks.h"
#include "Sim/Mesh/SimMeshVisual.h"
#include "Sim/Scenery/SimScenery.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/maths/Matrix.h"
#include "foundation/text/TextHelpers.h"

// Brings the placed objects of a scenery into its scene and takes them out again, through one
// shared table of loaders. Each Load checks the file extension, builds the frame and, for floating
// objects and wind turbines, the physics, and stores them in members only after these steps
// succeed; otherwise it deletes what it made and leaves an error code. Unload takes the object out
// of the scene before deleting it. The base's loadedFrame is the pointer that deletes the frame;
// floater and windTurbine point to the same one.
SSceneryObjectLoaders& SceneryObjectLoaders() {
    // Made at the first call, so the table can be filled at any point of start-up. A loader that
    // is not set stays a case that every Load has to test.
    static SSceneryObjectLoaders loaders;
    return loaders;
}

// The line is the caller's, so the message points to where the load failed and not to this helper.
void SceneryThrowObjectLoadError(int32_t error, const StrW& name, int32_t line) {
    StrW extra(u"Loading of object ");
    extra += name;
    extra += u" failed";
    throw CException(error, ErrorToStrFileLine(error, extra, u"SimSceneryObject", line));
}

namespace {

bool HasExtension(const StrW& name, const char16_t* upperExtension) {
    // The name is raised to upper case first, so the extension passed in must be upper case with
    // its dot: "pier.MvObj" matches ".MVOBJ".
    return PathGetExt(name).ToUpper().EqualsChars(upperExtension);
}

} // namespace

void CSimSceneryObject::Unload() {
    // Deleting null does nothing, so this may run on an object that was never loaded or is already
    // unloaded.
    delete loadedFrame;
    loadedFrame = nullptr;
}

// Floating

CSimSceneryObjectFloating::CSimSceneryObjectFloating(CSimBaseScenery* scenery, const StrW& name, const GUID& guid,
                                                     int32_t anchorMode, float anchorLengthFactor,
                                                     const SDouble2& positionValue)
    : CSimSceneryObject(scenery, name, guid, 0), AnchorLengthFactor(anchorLengthFactor), AnchorMode(anchorMode),
      position(positionValue) {}

void CSimSceneryObjectFloating::Load(int32_t* error) {
    *error = 0;
    CSceneryFloaterLoader* loader = SceneryObjectLoaders().floater;
    if (!HasExtension(Name, u".MVFLT") || !loader) {
        *error = kSceneryObjectWrongKind;
        return;
    }
    CSimFrame* made = loader->LoadFloater(scenery->GetManager(), guid, Name, AnchorMode, error);
    if (*error != 0) {
        // The loader may or may not have returned a frame along with the error; delete accepts
        // both.
        delete made;
        return;
    }
    // The physics file lies beside the object's file: "buoy.mvflt" leads to "buoy.mvfltphys".
    CObject* madePhysics = loader->LoadPhysics(made, PathChangeExt(Name, StrW(u".mvfltphys")), error);
    if (*error != 0) {
        // The physics goes before the frame it was loaded for, the same order as in Unload.
        if (madePhysics)
            loader->DeletePhysics(madePhysics);
        delete made;
        return;
    }
    floater = made;
    physics = madePhysics;
    loader->PlaceInScene(physics, scenery->GetScene(), position, heading, AnchorLengthFactor);
    loadedFrame = floater;
}

void CSimSceneryObjectFloating::Unload() {
    CSceneryFloaterLoader* loader = SceneryObjectLoaders().floater;
    if (physics && loader) {
        // RemoveFromScene still takes the frame, so the frame is deleted last, by the base's
        // Unload.
        loader->RemoveFromScene(physics, floater);
        loader->DeletePhysics(physics);
    }
    physics = nullptr;
    floater = nullptr;
    CSimSceneryObject::Unload();
}

void CSimSceneryObjectFloating::SetAnchorMode(int32_t mode) {
    if (mode == AnchorMode)
        return;
    // The mode is an argument of LoadFloater, so a change needs a full reload. If that fails, the
    // exception leaves the object unloaded with the new mode kept.
    Unload();
    AnchorMode = mode;
    int32_t error = 0;
    Load(&error);
    if (error != 0)
        SceneryThrowObjectLoadError(error, Name, __LINE__);
}

void CSimSceneryObjectFloating::SetHeading(float value) {
    if (value == heading)
        return;
    // Stored even while unloaded, since the next Load passes it to PlaceInScene. A loaded object
    // is placed again without a reload.
    heading = value;
    CSceneryFloaterLoader* loader = SceneryObjectLoaders().floater;
    if (!physics || !loader)
        return;
    // The position holds only latitude and longitude; height 0 puts the point on the earth sphere.
    const SDouble3 geo = {position.x, position.y, 0};
    SDouble3 global;
    SimGeoToGlobal3(&global, &geo);
    loader->PlaceOnWater(physics, global, heading);
}

// Static

CSimSceneryObjectStatic::CSimSceneryObjectStatic(CSimBaseScenery* scenery, const StrW& name, const GUID& guid,
                                                 const SDouble3& positionValue)
    : CSimSceneryObject(scenery, name, guid, 1), position(positionValue) {
    // Load hands this matrix to the frame, so it must hold a valid transform from the start.
    MatrixIdentity_d4x4(Matrix);
}

void CSimSceneryObjectStatic::Load(int32_t* error) {
    *error = 0;
    CSimManager* manager = scenery->GetManager();
    CSimGlobalFrame* frame = nullptr;
    // Without a frameTree loader a .MVOBJ name falls through to the wrong-kind error, while a
    // .MVMESH file needs no loader from the table.
    if (HasExtension(Name, u".MVOBJ") && SceneryObjectLoaders().frameTree) {
        frame = new CSimGlobalFrame(guid, guid, manager, 0, 0);
        frame->SetGeoPosition(&position);
        *error = SceneryObjectLoaders().frameTree(frame, Name);
        if (*error != 0) {
            delete frame;
            return;
        }
    } else if (HasExtension(Name, u".MVMESH")) {
        auto* visual = new CSimMeshVisual(manager, Name, 0, nullptr, error);
        if (*error != 0) {
            delete visual;
            return;
        }
        // The frame is made only after the mesh has loaded, so the failure path above has just the
        // visual to delete.
        frame = new CSimGlobalFrame(guid, guid, manager, 0, 0);
        frame->SetGeoPosition(&position);
        frame->AddVisual(visual);
    } else {
        *error = kSceneryObjectWrongKind;
        return;
    }
    // Both kinds join the scene here, once nothing can report an error any more. The scenery must
    // have its scene by now.
    scenery->GetScene()->AddFrame(frame);
    loadedFrame = frame;
    frame->SetMatrix(&Matrix);
}

void CSimSceneryObjectStatic::Unload() {
    // Without a frame there is nothing to take out of the scene, and the scene itself is not
    // touched.
    if (!loadedFrame)
        return;
    scenery->GetScene()->RemoveFrame(loadedFrame);
    CSimSceneryObject::Unload();
}

// Wind turbine

CSimSceneryObjectWindTurbine::CSimSceneryObjectWindTurbine(CSimBaseScenery* scenery, const StrW& name,
                                                           const GUID& guid, const SDouble3& positionValue)
    : CSimSceneryObject(scenery, name, guid, 2), position(positionValue) {
    MatrixIdentity_d4x4(Matrix);
}

void CSimSceneryObjectWindTurbine::Load(int32_t* error) {
    *error = 0;
    CSceneryWindTurbineLoader* loader = SceneryObjectLoaders().windTurbine;
    if (!HasExtension(Name, u".MVWND") || !loader) {
        *error = kSceneryObjectWrongKind;
        return;
    }
    // The position goes in with the load, so PlaceInScene needs only the physics and the scene,
    // unlike the floating object's.
    CSimGlobalFrame* made = loader->LoadWindTurbine(scenery->GetManager(), guid, position, Name, error);
    if (*error != 0) {
        delete made;
        return;
    }
    // "mill.mvwnd" leads to "mill.mvwndphys" beside it.
    CObject* madePhysics = loader->LoadPhysics(made, PathChangeExt(Name, StrW(u".mvwndphys")), error);
    if (*error != 0) {
        if (madePhysics)
            loader->DeletePhysics(madePhysics);
        delete made;
        return;
    }
    windTurbine = made;
    physics = madePhysics;
    loader->PlaceInScene(physics, scenery->GetScene());
    loadedFrame = windTurbine;
    windTurbine->SetMatrix(&Matrix);
}

void CSimSceneryObjectWindTurbine::Unload() {
    CSceneryWindTurbineLoader* loader = SceneryObjectLoaders().windTurbine;
    if (physics && loader) {
        // Same order as for floating objects: out of the scene, physics deleted, frame last.
        loader->RemoveFromScene(physics, windTurbine);
        loader->DeletePhysics(physics);
    }
    physics = nullptr;
    windTurbine = nullptr;
    CSimSceneryObject::Unload();
}

// Places a loaded turbine again without reloading it; does nothing while it has no physics.
void CSimSceneryObjectWindTurbine::PlaceInScene() {
    if (physics && SceneryObjectLoaders().windTurbine)
        SceneryObjectLoaders().windTurbine->PlaceInScene(physics, scenery->GetScene());
}

void CSimSceneryObjectWindTurbine::SetGeoPosition(const SDouble3& value) {
    // Kept even while unloaded, because the next Load builds the turbine at this position.
    position = value;
    if (windTurbine)
        windTurbine->SetGeoPosition(&position);
}
