// The loaders of the scenery's floating and wind-turbine objects over the file readers and the
// physics. The scenery holds the physics as a CObject: a small record carries it.
#include "phys/SceneryObjectLoaders.h"

#include "phys/Floaters/PhysFloater.h"
#include "phys/Floaters/PhysFloaterFile.h"
#include "phys/WindTurbines/PhysWindTurbine.h"
#include "phys/WindTurbines/PhysWindTurbineFile.h"

#include "SimObj/Floaters/SimFloater.h"
#include "SimObj/Floaters/SimFloaterFile.h"
#include "SimObj/WindTurbines/SimWindTurbine.h"
#include "SimObj/WindTurbines/SimWindTurbineFile.h"

#include "Sim/Scene/SimScene.h"
#include "Sim/Scenery/SimSceneryObject.h"
#include "foundation/core/LibInit.h"

namespace {

// The floater's physics; owned here except while it is on a scene's floater list.
class CFloaterSceneryPhysics : public CObject {
public:
    // The handle takes over the pointer and its destructor deletes it. That destructor does no
    // scene removal itself, so RemoveFromScene belongs before DeletePhysics.
    explicit CFloaterSceneryPhysics(CPhysFloaterImpl* p) : physics(p) {}
    ~CFloaterSceneryPhysics() override { delete physics; }
    CPhysFloaterImpl* physics;
};

class CTurbineSceneryPhysics : public CObject {
public:
    explicit CTurbineSceneryPhysics(CPhysWindTurbine* p) : physics(p) {}
    ~CTurbineSceneryPhysics() override { delete physics; }
    CPhysWindTurbine* physics;
};

// The cast is unchecked: the handle must be non-null and come from the floater loader's
// LoadPhysics. A turbine handle passed here would be read as the wrong type; the same holds the
// other way round below.
CPhysFloaterImpl* SceneryFloaterOf(CObject* handle) { return static_cast<CFloaterSceneryPhysics*>(handle)->physics; }
CPhysWindTurbine* SceneryTurbineOf(CObject* handle) { return static_cast<CTurbineSceneryPhysics*>(handle)->physics; }

class CPhysFloaterSceneryLoader final : public CSceneryFloaterLoader {
public:
    // The frame is returned whatever the load reports, so the caller has to look at the error and
    // deal with the new object in either case.
    CSimFrame* LoadFloater(CSimManager* manager, const GUID& guid, const StrW& fileName, int32_t anchorMode,
                           int32_t* error) override {
        auto* floater = new CSimFloater(manager, guid);
        SimFloaterLoad(fileName, true, floater, anchorMode, error);
        return floater;
    }
    // The frame must be a CSimFloater, as LoadFloater creates, because the downcast is not
    // checked. The handle is returned even when the file load sets an error, and is released
    // through DeletePhysics.
    CObject* LoadPhysics(CSimFrame* floater, const StrW& fileName, int32_t* error) override {
        auto* handle = new CFloaterSceneryPhysics(new CPhysFloaterImpl(static_cast<CSimFloater*>(floater)));
        PhysFloaterLoad(fileName, true, handle->physics, error);
        return handle;
    }
    void PlaceInScene(CObject* physics, CSimScene* scene, const SDouble2& position, float heading,
                      float anchorLengthFactor) override {
        SceneryFloaterOf(physics)->PlaceInScene(scene, position, heading, anchorLengthFactor);
    }
    void PlaceOnWater(CObject* physics, const SDouble3& globalPosition, float heading) override {
        SceneryFloaterOf(physics)->PlaceOnWater(globalPosition, heading);
    }
    void RemoveFromScene(CObject* physics, CSimFrame* floater) override {
        CPhysFloaterImpl* p = SceneryFloaterOf(physics);
        // A floater that is in no scene is left alone, so a second removal does nothing.
        if (!p->scene)
            return;
        p->fresh = false;
        // Both removals go through p->scene, so the pointer is cleared only after them. The
        // cleared pointer is also what the test above relies on.
        p->scene->RemoveFloater(p);
        p->scene->RemoveFrame(floater);
        p->scene = nullptr;
    }
    // Deleting through the base class runs the handle's own destructor, which deletes the physics
    // with it.
    void DeletePhysics(CObject* physics) override { delete physics; }
};

class CPhysWindTurbineSceneryLoader final : public CSceneryWindTurbineLoader {
public:
    CSimGlobalFrame* LoadWindTurbine(CSimManager* manager, const GUID& guid, const SDouble3& position,
                                     const StrW& fileName, int32_t* error) override {
        auto* turbine = new CSimWindTurbine(manager, guid);
        // The position is set before the file is read, so the turbine already has its place while
        // it loads.
        turbine->SetGeoPosition(&position);
        SimWindTurbineLoad(fileName, turbine, error);
        return turbine;
    }
    // The turbine frame has to be loaded first: the physics constructor looks at its nacelle, hub
    // and blades to build the matching drive frames, and does not look again later.
    CObject* LoadPhysics(CSimGlobalFrame* turbine, const StrW& fileName, int32_t* error) override {
        auto* handle = new CTurbineSceneryPhysics(new CPhysWindTurbine(static_cast<CSimWindTurbine*>(turbine)));
        PhysWindTurbineLoad(fileName, true, handle->physics, error);
        return handle;
    }
    void PlaceInScene(CObject* physics, CSimScene* scene) override { SceneryTurbineOf(physics)->PlaceInScene(scene); }
    void RemoveFromScene(CObject* physics, CSimGlobalFrame* turbine) override {
        CPhysWindTurbine* p = SceneryTurbineOf(physics);
        // The cast gives null both for a turbine that is in no scene and for a scene of another
        // type; in either case nothing is removed.
        auto* scene = dynamic_cast<CSimSceneImpl*>(p->scene);
        if (!scene)
            return;
        scene->RemoveDrvFrame(p);
        scene->RemoveFrame(static_cast<CSimFrame*>(turbine));
    }
    void DeletePhysics(CObject* physics) override { delete physics; }
};

// The scenery gets plain pointers to these two objects, so they have static lifetime and are never
// deleted through it.
CPhysFloaterSceneryLoader gFloaterLoader;
CPhysWindTurbineSceneryLoader gWindTurbineLoader;

void PhysSceneryLoadersRemove() {
    SceneryObjectLoaders().floater = nullptr;
    SceneryObjectLoaders().windTurbine = nullptr;
}

} // namespace

// Must run before scenery objects are loaded through these pointers. Each call replaces the
// current loaders and registers the finalizer again.
void PhysSceneryLoadersInstall() {
    SceneryObjectLoaders().floater = &gFloaterLoader;
    SceneryObjectLoaders().windTurbine = &gWindTurbineLoader;
    LibFinalizerAdd(PhysSceneryLoadersRemove);
}
