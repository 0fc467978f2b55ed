// Scenery objects: floating, static and wind-turbine objects that a scenery places in its scene, and
// the loaders of the files that other parts of the system read for them.
#pragma once

#include "foundation/core/Object.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CSimBaseScenery;
class CSimFrame;
class CSimGlobalFrame;
class CSimManager;
class CSimScene;

// A file name whose extension is not the one of the object's kind.
inline constexpr int32_t kSceneryObjectWrongKind = 0x1001E;

// The floater file and its physics. Each load hands back what it made (the caller deletes it on an
// error) and the reader's error code; the text form of the files is refused.
class CSceneryFloaterLoader {
public:
    virtual ~CSceneryFloaterLoader() = default;
    virtual CSimFrame* LoadFloater(CSimManager* manager, const GUID& guid, const StrW& fileName, int32_t anchorMode,
                                   int32_t* error) = 0;
    virtual CObject* LoadPhysics(CSimFrame* floater, const StrW& fileName, int32_t* error) = 0;
    virtual void PlaceInScene(CObject* physics, CSimScene* scene, const SDouble2& position, float heading,
                              float anchorLengthFactor) = 0;
    virtual void PlaceOnWater(CObject* physics, const SDouble3& globalPosition, float heading) = 0;
    // When the physics is in a scene: its started flag (while the scene runs), its scene, the scene's
    // floater list and the floater among the scene's root frames.
    virtual void RemoveFromScene(CObject* physics, CSimFrame* floater) = 0;
    virtual void DeletePhysics(CObject* physics) = 0;
};

// The wind-turbine file and its physics, as the floater's.
class CSceneryWindTurbineLoader {
public:
    virtual ~CSceneryWindTurbineLoader() = default;
    virtual CSimGlobalFrame* LoadWindTurbine(CSimManager* manager, const GUID& guid, const SDouble3& position,
                                             const StrW& fileName, int32_t* error) = 0;
    virtual CObject* LoadPhysics(CSimGlobalFrame* turbine, const StrW& fileName, int32_t* error) = 0;
    // The scene trades the turbine among its root frames for the physics' frame and runs the physics.
    virtual void PlaceInScene(CObject* physics, CSimScene* scene) = 0;
    // When the physics is in a scene: off its drive frames and the turbine off its root frames.
    virtual void RemoveFromScene(CObject* physics, CSimGlobalFrame* turbine) = 0;
    virtual void DeletePhysics(CObject* physics) = 0;
};

// Reads a frame-tree file into the frame (text refused, reader flags 7); the reader's error code.
using SceneryFrameTreeLoader = int32_t (*)(CSimGlobalFrame* frame, const StrW& fileName);

// Set by the parts of the system that read these files; null where none is set yet.
struct SSceneryObjectLoaders {
    SceneryFrameTreeLoader frameTree = nullptr;
    CSceneryFloaterLoader* floater = nullptr;         // not owned
    CSceneryWindTurbineLoader* windTurbine = nullptr; // not owned
};
SSceneryObjectLoaders& SceneryObjectLoaders();

// Throws the engine's error text of the code with "Loading of object <name> failed".
[[noreturn]] void SceneryThrowObjectLoadError(int32_t error, const StrW& name, int32_t line);

class CSimSceneryObject : public CObject {
public:
    CSimSceneryObject(CSimBaseScenery* scenery, const StrW& name, const GUID& guid, int32_t type)
        : Name(name), guid(guid), scenery(scenery), type(type) {}
    // Frees the strings only: the scenery unloads first.
    ~CSimSceneryObject() override = default;
    virtual void Load(int32_t* error) { (void)error; }
    virtual void Unload();

    StrW Name;                     // with its extension; empty: not loaded by the scenery
    CSimFrame* loadedFrame = nullptr; // owned; null when not loaded
    GUID guid;
    int32_t iconIndex = -1;        // -1: none
    CSimBaseScenery* scenery;      // not owned
    int32_t type;                  // 0 floating, 1 static, 2 wind turbine
};

class CSimSceneryObjectFloating : public CSimSceneryObject {
public:
    CSimSceneryObjectFloating(CSimBaseScenery* scenery, const StrW& name, const GUID& guid, int32_t anchorMode,
                              float anchorLengthFactor, const SDouble2& position);
    void Load(int32_t* error) override;
    void Unload() override;
    // Reloads with the new mode; a failing load throws.
    void SetAnchorMode(int32_t mode);
    void SetHeading(float heading);

    float AnchorLengthFactor;     // anchor line length / water depth
    CSimFrame* floater = nullptr; // the loaded frame
    int32_t AnchorMode;           // 0 as the file says, 1 never, 2 always anchored
    SDouble2 position;            // latitude, longitude
    CObject* physics = nullptr;   // owned
    float heading = 0;
};

class CSimSceneryObjectStatic : public CSimSceneryObject {
public:
    CSimSceneryObjectStatic(CSimBaseScenery* scenery, const StrW& name, const GUID& guid, const SDouble3& position);
    void Load(int32_t* error) override;
    void Unload() override;

    SDouble4x4 Matrix;  // set as the frame's matrix after loading
    SDouble3 position;  // latitude, longitude, height
};

class CSimSceneryObjectWindTurbine : public CSimSceneryObject {
public:
    CSimSceneryObjectWindTurbine(CSimBaseScenery* scenery, const StrW& name, const GUID& guid,
                                 const SDouble3& position);
    void Load(int32_t* error) override;
    void Unload() override;
    void PlaceInScene();
    void SetGeoPosition(const SDouble3& position);

    SDouble4x4 Matrix;
    SDouble3 position;
    CObject* physics = nullptr;                // owned
    CSimGlobalFrame* windTurbine = nullptr;    // owned through the loaded frame
};
