// The simulation core's objects as C++ hosts reach them: frames, global frames and the clocks.
//
// A host converts a handle with KvInterfaceOf (ISimFrame for SimFrameCreate, ISimGlobalFrame for
// SimGlobalFrameCreate, IFrameClock, ISimClock, ISimMeshVisual for SimMeshVisualCreate, ISimManager for
// SimManagerCreate, ISimScene for SimSceneCreate) and frees it
// with ObjectDelete. Only the engine
// implements these classes: a frame or visual a host passes in must come from the engine.
#pragma once

#include "korvanel/Controllers.hpp"
#include "korvanel/Object.hpp"
#include "korvanel/Q3DLayer.h"
#include "korvanel/Sim.h"
#include "korvanel/foundation/Strings.h"

// Objects of the frame tree that hosts hold only by pointer.
class CQ3DPickedFaceArray;
class CSimAnimation;
class CSimCamera;
class CSimCollision;
class CSimFrame;
class CSimManager;
class CSimMesh;
class CSimMeshDrawQueue;
class CSimSound;
class CSimVisual;
class ISimVisual;
class IQ3DDevice;
class CSimView;
class CSimWaveEngine;
template <typename T>
class CPtrList;

// The view's per-frame draw context.
struct SViewDrawContext {
    CSimCamera* camera;
    SFloat3 diffuseColour;
    SFloat3 lightDirection; // global: the direction in which the light travels
    SFloat3 groundLightColour;
    SFloat3 skyLightColour;
    SFloat3 specularColour;
    float farDistance; // metres
};

// A fog of the view: the colour it fades to and the distance (m) at which it is complete. The view
// keeps one above the water (the horizon sky) and one under it (the lit water).
struct SViewFog {
    SFloat3 colour;
    float distance;
};

// What a pass draws of a visual.
struct SDrawRecord {
    int32_t lod;
    float opacity; // 0 to 1
    float size;    // pixels: the largest extent on screen
    float depth;   // metres: camera-space depth of the bounding-sphere centre
    CSimVisual* visual;
};

// The mesh vertex record, 76 bytes: position, normal, texture coordinates, four blend-frame index
// bytes then four blend weights (in `extra`), tangent and binormal.
struct SMeshVertex {
    SFloat3 position;
    SFloat3 normal;
    float u, v;
    float extra[5];
    SFloat3 tangent;
    SFloat3 binormal;
};
static_assert(sizeof(SMeshVertex) == 19 * sizeof(float));

// A pick ray in the visual's coordinates: origin and direction; the near and far distances and the
// distance scale; the nearest-only flag.
struct SSimPickRay {
    SDouble3 origin;
    SDouble3 direction;
    float values[3];
    bool flag;
};

// A node of the scene graph. Matrices are row-vector (a point times the matrix; rows 0 to 2 the axes,
// row 3 the translation). Returned pointers point into the frame and are valid until its next change.
// A null pointer argument (a value, a child, a frame to link, a step) changes nothing.
class ISimFrame : public CObject {
public:
    virtual void AttachToScene() = 0;
    // The step hooks; the scene calls them.
    virtual void Update(const SSimStep* step) = 0;
    virtual void Start(const SSimStep* step) = 0;
    virtual void Stop() = 0;
    virtual void PrepareStep() = 0;
    virtual void ApplyRotation(SDouble4x4& m) = 0;
    virtual void ApplyTranslation(SDouble4x4& m) = 0;
    virtual void OnLinkedFrameMoved(ISimFrame* moved) = 0;
    virtual void DetachFromScene() = 0;
    // The child must have no parent; the frame deletes its children when it is deleted.
    virtual void AddChild(ISimFrame* child) = 0;
    // The visual (one the engine made) hangs on the frame from now on; null adds nothing.
    virtual void AddVisual(ISimVisual* visual) = 0;
    virtual void DeformChildMatrix(SDouble4x4& m) = 0;
    virtual void DeformPoint(SFloat3& p) = 0;
    // The removed child is the caller's again.
    virtual void RemoveChildAt(int32_t index) = 0;
    virtual void RemoveVisualAt(int32_t index) = 0;
    virtual CSimAnimation* GetAnimation() = 0;
    virtual const SFloat3* GetBoundingSphereCenter() = 0;
    virtual float GetBoundingSphereRadius() = 0;
    virtual ISimFrame* GetChild(int32_t index) = 0;
    virtual int32_t GetChildCount() = 0;
    virtual CSimCollision* GetCollision() = 0;
    virtual const SDouble4x4* GetEffectiveMatrix() = 0;
    virtual const SDouble4x4* GetMatrix() = 0;
    // The horizontal-frame matrices, and the global matrices of a root, throw the library's exception
    // "Frame has no global frame." outside a global frame's tree.
    virtual const SDouble4x4* GetGlbToHorMatrix() = 0;
    virtual const SDouble4x4* GetGlobalMatrixInv() = 0;
    virtual const SDouble4x4* GetHorToGlbMatrix() = 0;
    virtual const SDouble4x4* GetGlobalMatrix() = 0;
    virtual bool IsChanged() = 0;
    virtual const StrW* GetName() = 0;
    virtual ISimFrame* GetParent() = 0;
    virtual const SDouble3* GetEffectivePosition() = 0;
    virtual const SDouble3* GetGlobalPosition() = 0;
    virtual bool GetUserFlag() = 0;
    virtual CSimManager* GetManager() = 0;
    // Null for an index outside the visuals.
    virtual ISimVisual* GetVisual(int32_t index) = 0;
    virtual int32_t GetVisualCount() = 0;
    // Not attached: nothing happens.
    virtual void RemoveChild(ISimFrame* child) = 0;
    virtual void RemoveVisual(ISimVisual* visual) = 0;
    virtual void SetMatrix(const SDouble4x4* m) = 0;
    // False clears the flag down the subtree.
    virtual void SetChanged(bool changed) = 0;
    virtual void SetName(const StrW* text) = 0;
    // A NaN or infinite coordinate changes nothing: the frame keeps its position.
    virtual void SetPosition(const SDouble3* position) = 0;
    virtual void SetUserFlag(bool on) = 0;
    virtual void SetVisible(bool on) = 0;

    // A different GUID marks the frame changed.
    virtual void SetGUID(const KvGUID* guid) = 0;
    virtual void CreateAnimation() = 0;
    // Owned by the frame (RemoveSoundAt deletes it); null when the frame has no manager or no sound
    // can be made.
    virtual CSimSound* AddSound(bool looped, int32_t bufferCount) = 0;
    virtual void RemoveSoundAt(int32_t index) = 0;
    // Counted registrations of frames told through OnLinkedFrameMoved when this frame moves.
    virtual void AddLinkedFrame(ISimFrame* other) = 0;
    virtual void RemoveLinkedFrame(ISimFrame* other) = 0;
    virtual const SDouble4x4* GetEffectiveMatrixInv() = 0;
    // Unit vector towards the earth's centre, in frame coordinates.
    virtual const SFloat3* GetDownDirection() = 0;
};

// The root of a simulated object's tree, standing in a horizontal frame (x north, y east, z up) on the
// spherical earth. A frame below a global frame answers these operations for its tree's global frame
// (and throws "Frame has no global frame." outside one).
class ISimGlobalFrame : public ISimFrame {
public:
    virtual float GetOpacity() = 0;
    // Latitude, longitude (radians) and height (metres) of the horizontal frame's origin.
    virtual const SDouble3* GetGeoPosition() = 0;
    // 0 for values at most 0 or NaN, 1 from 1 on.
    virtual void SetOpacity(float value) = 0;
    virtual void SetHorToGlbMatrix(const SDouble4x4* m) = 0;
    // Reads back exactly as set; a NaN or infinite value changes nothing.
    virtual void SetGeoPosition(const SDouble3* geo) = 0;
};

// A frame's key-frame animation: ISimFrame::CreateAnimation makes it, GetAnimation hands it out (the
// frame's own; a host converts it with KvInterfaceOf<ISimAnimation> and never deletes it). The keys set
// the frame's translation in its parent (position keys) and its rotation (quaternion x, y, z, w) at
// a phase: SetPhase interpolates them, clamped to 0..1. SimFrameSaveMVOBJ writes the keys with the
// frame, so a host can make an animated frame tree, a crew figure among them (IDsgnCrewMember).
class ISimAnimation : public CObject {
public:
    virtual bool IsEnabled() = 0;
    virtual double GetPhase() = 0;
    virtual void SetEnabled(bool on) = 0;
    // Moves the frame to the keys' values at the phase; NaN changes nothing.
    virtual void SetPhase(double phase) = 0;
    // Keys come in increasing time: a key not later than the last one, a null pointer or a value that
    // is not finite is refused with false and changes nothing.
    virtual bool AddPosKey(double time, const SDouble3* position) = 0;
    virtual bool AddRotKey(double time, const SDouble4* rotation) = 0;
};

// Paces the host's frames: one Update per displayed frame.
class IFrameClock : public CObject {
public:
    // Averaged over at least 10 frames and more than a second; 0 until then.
    virtual float GetFrameRate() = 0;
    // The clock's own record, valid while the clock lives.
    virtual const SFrameTime* GetFrameTime() = 0;
    // Sleeps for the frame-rate cap when there is one, measures the frame and copies the record to out
    // (null: no copy).
    virtual void Update(SFrameTime* out) = 0;
};

// Simulation time and date from counter readings (the frame time record's ticks). Every operation
// may be called from any thread.
class ISimClock : public CObject {
public:
    // Days since 1899-12-30. A new clock has the date 0 at simulation time 0, so that a boat's RMC
    // sentences send the date 301299 until the host sets one.
    virtual double GetDate(int64_t ticks) = 0;
    virtual bool IsDateFrozen() = 0;
    // The date at simulation time 0; it runs on with the simulation time unless frozen.
    virtual void SetDate(double date, bool frozen) = 0;

    // Seconds of simulation time.
    virtual double GetTime(int64_t ticks) = 0;
    virtual bool IsPaused() = 0;
    virtual float GetTimeScale() = 0;
    // Paused while more pauses than resumes were asked for.
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void SetTimeScale(float scale) = 0;
    // Simulation time `time` at the counter reading `ticks`.
    virtual void Restart(int64_t ticks, double time) = 0;
};

// Something drawable that hangs on a frame. Bounds are in frame coordinates and cached; levels of
// detail count from 0, the finest. Render and Pick with a null record or list do nothing;
// GetPickedVertex fills nothing into a null out record and zeros for a null pick.
class ISimVisual : public CObject {
public:
    virtual void AttachToFrame() = 0;
    virtual void AttachToScene() = 0;
    // queues: the pass's list of instanced draw queues, or null to draw at once.
    virtual void Render(const SViewDrawContext* context, const SDrawRecord* record, int32_t pass, int32_t flag,
                        CPtrList<CSimMeshDrawQueue>* queues) = 0;
    virtual void Pick(const SSimPickRay* ray, int32_t kind, int32_t lod, CQ3DPickedFaceArray* faces) = 0;
    virtual void DetachFromFrame() = 0;
    virtual void DetachFromScene() = 0;
    virtual int32_t SelectLOD(float sizeInPixels) = 0;
    virtual void CalcBounds(SFloat3& centre, float& radius, float& maxExtent) = 0;
    virtual const SFloat3* GetBoundingSphereCenter() = 0;
    virtual float GetBoundingSphereRadius() = 0;
    // Null while the visual hangs on no frame.
    virtual CSimFrame* GetFrame() = 0;
    virtual int32_t GetLODCount() = 0;
    virtual int32_t GetLODMode() = 0;
    virtual const StrW* GetName() = 0;
    // The vertex at a picked point of a face (the record that Pick added), blend data zero.
    virtual void GetPickedVertex(SMeshVertex* out, const SPickedFace* pick) = 0;
    virtual int32_t GetFaceCount(int32_t lod) = 0;
    virtual int32_t GetVertexCount(int32_t lod) = 0;
    virtual float GetMaxExtent() = 0;
    virtual void SetLODDistance(float distance) = 0;
    virtual void SetLODIndex(int32_t index) = 0;
    // 0 automatic, 1 fixed distance, 2 fixed index.
    virtual void SetLODMode(int32_t mode) = 0;
    virtual void SetName(const StrW& text) = 0;
    virtual void SetUserFlag(bool on) = 0;
    virtual void SetVisible(bool on) = 0;
};

// A visual of a mesh file, sharing the run-time mesh of that file with every other visual of it.
// A visual whose creation reported an error draws nothing, has zero bounds and no levels.
class ISimMeshVisual : public ISimVisual {
public:
    // The file named at creation; null for visuals that show no mesh file.
    virtual const StrW* GetFileName() = 0;
    // The shared mesh; null when it could not be had.
    virtual CSimMesh* GetMesh() = 0;
};

// The sea of a scene (a scene hands it out): long-crested wave trains on a sphere concentric with the
// earth, the hull wave sources that boats drag along, a current and a sea level. Queries take a frame
// as a local-to-global matrix whose z axis is the local vertical; heights are along that axis.
// The trains are centred on the engine's reference point (SetConditions' geo; the scene's creation
// takes the scenery's origin, latitude 0 and longitude 0 for a scene without scenery): they hold in
// full out to 500 km less 100 wavelengths from it and fade to nothing at 500 km, beyond which the sea
// is flat (the current still flows). The wind, by contrast, holds everywhere (ISimScene::SetWind). A
// host whose boats sail farther off moves the sea to them: SetConditions with the boat's latitude and
// longitude. A null pointer argument changes nothing; a query answers 0 for it.
class ISimWaveEngine : public CObject {
public:
    // The engine's copy of the last settings, valid while the engine lives.
    virtual SWaveSettings* GetSettings() = 0;
    // Metres.
    virtual float GetSeaLevel() = 0;
    // Makes the trains anew. geo: latitude, longitude (radians) of the reference point, where the
    // trains are centred. wind: speed (m/s) and direction (radians, where the air moves to, in the
    // reference point's horizontal frame: x north, y east); the two wind-sea trains (settings mode 1)
    // travel towards it +- half the spread. depth: the water's depth (m), which bounds the wind sea:
    // with U = wind factor x speed and s = sqrt(g depth), a train's phase speed is c = 0.8 s tanh(U / s),
    // its length 2 pi c^2 / g / tanh(g depth / c^2) and its height steepness x length, so deeper water
    // makes longer and higher trains. The scene's creation sets the conditions with a depth of 25 m:
    // the same settings and wind with depth 25 make the same trains. Trains made here fade in over 3 s
    // while the scene runs.
    // Wind and depth are read in mode 1 only (the wind may be null otherwise). A NaN or infinite
    // value that the settings' mode uses (geo, the current and water temperature always; wind, depth,
    // the wind factors, steepness and spread in mode 1; the enabled trains in mode 2) throws the
    // library's exception (code 0xc) and changes nothing.
    virtual void SetConditions(const double* geo, const SWaveSettings* settings, const float* wind, float depth) = 0;
    // A NaN or infinite level throws the library's exception (code 0xc) and changes nothing.
    virtual void SetSeaLevel(float level) = 0;

    // The water surface's height above the frame's origin under the point, along the frame's z axis;
    // the point's cell of the scenery grid when cell is not null.
    virtual float GetWaterHeightAt(SSceneryGridCell* cell, const SDouble4x4* frame, const SFloat3* point) = 0;
    // The water's velocity (m/s, horizontal axes of the reference point) at a point at or under the
    // surface; zero above it.
    virtual SFloat3 GetFlowAt(const SDouble4x4* frame, const SFloat3* point) = 0;
};

// The engine's root: the services every scene, frame, view and sound shares.
class ISimManager : public CObject {
public:
    // Part of the manager; valid as long as it.
    virtual IControllerManager* GetControllerManager() = 0;
    // The host's value (7 at creation; the lit effects read bits 1 diffuse, 2 bump, 4 light maps).
    virtual int32_t GetSetting() = 0;
    // Null when the manager has no device.
    virtual IQ3DDevice* GetDevice() = 0;
    virtual void SetSetting(int32_t value) = 0;
};

// The host's step callback: called once per simulation step, after the frames moved and before the
// views are updated.
typedef void (*SimStepCallback)(void* data, class ISimScene* scene, const SSimStep* step);

// The simulated world. It owns the roots added to it (until removed), its clock, sea and moon. A null
// frame, record or point changes nothing; a null output is skipped.
class ISimScene : public CObject {
public:
    // The scene owns the root from now on; a root whose global frame has kind flag 0x1 is stepped.
    virtual void AddFrame(ISimFrame* root) = 0;
    virtual bool IsSkyFixed() = 0;
    virtual SFixedSky* GetFixedSky() = 0;
    virtual ISimClock* GetClock() = 0;
    // index 0 to GetViewCount() - 1.
    virtual CSimView* GetView(int32_t index) = 0;
    virtual int32_t GetViewCount() = 0;
    virtual ISimWaveEngine* GetWaveEngine() = 0;
    // Once per displayed frame; nothing happens while the scene is stopped. The step lasts
    // frame->dt[0] seconds times the clock's time scale; frame->ticks gives the clock's time and date.
    // A NaN or infinite frame time (dt[0]) throws the library's exception (code 0xc) here and in
    // Start, and changes nothing.
    virtual void Update(const SFrameTime* frame) = 0;
    // The caller owns the root again.
    virtual void RemoveFrame(ISimFrame* root) = 0;
    virtual void AddCollisionFrame(CSimFrame* frame) = 0;
    virtual void SetSkyFixed(bool on) = 0;
    virtual void SetFixedSky(const SFixedSky* sky) = 0;
    // A preset outside 0 to 5 changes nothing.
    virtual void SetWeather(const SWeatherSetting* setting) = 0;
    // The wind everywhere in the scene: the setting's speed and direction hold in the horizontal frame
    // (x north, y east, z up) of every place it is asked at, so a boat feels the same wind wherever it
    // sails. The point is only checked (null is allowed): it does not fix the wind to one place. A NaN
    // or infinite point, speed or direction throws the library's exception (code 0xc) and changes
    // nothing; a null setting changes nothing. The sea made with the scene keeps the setting it was
    // made with.
    virtual void SetWind(const SDouble3* referencePoint, const SWindSetting* setting) = 0;
    // Starts the scene's frames at the frame's time. It does not restart the clock (GetClock): a host
    // counting ticks of its own calls GetClock()->Restart(ticks, 0) first.
    virtual void Start(const SFrameTime* frame) = 0;
    virtual void Stop() = 0;
    virtual void RemoveCollisionFrame(CSimFrame* frame) = 0;

    // The scene's one step record (zero before the first start).
    virtual const SSimStep* GetStepRecord() const = 0;
    // A null function switches the callback off.
    virtual void SetStepCallback(SimStepCallback function, void* data) = 0;
    // The camera that hears the scene's sounds; the first scene given one becomes the sound scene.
    // Until then the positional sounds (the spray, ropes, engine) stay silent; a view does not name
    // its camera for it. A camera from SimCameraCreate is passed as
    // `reinterpret_cast<CSimCamera*>(handle)`.
    virtual void SetListener(CSimCamera* camera) = 0;
    // The wind at a point of a horizontal frame, in the axes of the base wind, and the point's height
    // above the water; with the disturbances of the scene's wind shadows when asked.
    virtual void GetWindAt(SFloat3* wind, float* heightAboveWater, const SFloat3* baseWind,
                           const SDouble4x4* horToGlb, const SFloat3* point, bool withDisturbance) = 0;
    // The wind setting at the global point, in global axes: its speed and direction in the point's
    // horizontal frame (SimMatrixCreateHorToGlb), with no vertical part. Without a frame there (the
    // earth's centre, a NaN or infinite point) the wind is zero; a null argument does nothing.
    virtual void GetHorizontalWindAt(const SDouble3* point, SFloat3* wind) = 0;
    // kg/m^3 and Pa s; a null output is skipped.
    virtual void GetAirProperties(const SDouble3* point, float* density, float* viscosity) = 0;
    virtual void GetWaterProperties(const SDouble3* point, float* density, float* viscosity) = 0;
};

// Works out where a camera stands: a placement is camera-to-global, row 0 the viewing direction, row 1
// left, row 2 up, row 3 the position from the earth's centre.
class ISimCameraTracker : public CObject {
public:
    // A fresh placement (the scene starts or a reset was asked for).
    virtual void CalcCameraMatrix(SDouble4x4* out) = 0;
    // The placement after one simulation step.
    virtual void UpdateCamera(SDouble4x4* out, const SSimStep* step) = 0;
    // The tracker's controllers follow its camera's active flag.
    virtual void SetControllersActive() = 0;
    // The view reads the flag, places the camera afresh and clears it.
    virtual bool IsResetRequested() = 0;
    virtual void SetResetRequested(bool on) = 0;
};

// Orbits a target point of a frame: yaw about the vertical, pitch positive looking down, distance.
// Controllers are the engine's; a host sets their input through its own controller bindings.
class ISimDesignTracker : public ISimCameraTracker {
public:
    virtual float GetYaw() = 0;
    virtual IController* GetYawController() = 0;
    virtual IController* GetDistanceController() = 0;
    virtual IController* GetPitchController() = 0;
    virtual IController* GetForwardController() = 0;
    virtual IController* GetSideController() = 0;
    virtual IController* GetVerticalController() = 0;
    virtual float GetDistance() = 0;
    virtual float GetPitch() = 0;
    virtual const SFloat3* GetTarget() = 0;
    // Stored as given: no clamping or reduction.
    virtual void Set(ISimFrame* frame, const SFloat3* target, float distance, float pitch, float yaw) = 0;
    virtual void SetYaw(float yaw) = 0;
    virtual void SetDistance(float distance) = 0;
    virtual void SetMinDistance(float distance) = 0;
    // Each coordinate in -1..1: the point of the screen that zooming moves towards.
    virtual void SetScreenPoint(SFloat2 point) = 0;
    virtual void SetPitch(float pitch) = 0;
    virtual void SetMaxPitch(float pitch) = 0;
    virtual void SetMinPitch(float pitch) = 0;
    // Not owned; null places the camera 2 m above latitude 0, longitude 0.
    virtual void SetFrame(ISimFrame* frame) = 0;
    virtual void SetTarget(const SFloat3* target) = 0;
};

// The simulation's tracker. Modes: 0 eye point on a frame, free look; 1 eye point looking at a
// frame's point; 2 orbit around a target point; 3 chase behind the target seen from the look point;
// 4 free flight, free look; 5 free flight looking at a frame's point. Frames are not owned.
class ISimGlobalTracker : public ISimCameraTracker {
public:
    virtual IController* GetYawController() = 0;
    virtual IController* GetPitchController() = 0;
    virtual IController* GetMoveController() = 0;
    virtual IController* GetSideController() = 0;
    virtual IController* GetHeightController() = 0;
    virtual void Set(int32_t mode, ISimFrame* eyeFrame, const SFloat3* eyePoint, ISimFrame* targetFrame,
                     const SFloat3* targetPoint, ISimFrame* lookFrame, const SFloat3* lookPoint,
                     ISimFrame* headingFrame, bool absoluteYaw, const SDouble3* freePosition, float distance,
                     float pitch, float yaw, bool smooth) = 0;
    // Free-flight walks go straight along the viewing direction instead of along the surface.
    virtual void SetStraightMove(bool on) = 0;
};

// The viewpoint of a view; it owns its tracker. Matrices in the row-vector convention.
class ISimCamera : public CObject {
public:
    // Camera to global (the mirrored placement during a reflection pass).
    virtual const SDouble4x4* GetMatrix() = 0;
    // Global to camera.
    virtual const SDouble4x4* GetInverseMatrix() = 0;
    // An equal matrix changes nothing, so a mirrored pair survives it.
    virtual void SetMatrix(const SDouble4x4& m) = 0;
    // Radians, clamped to 5..120 degrees; the device camera follows while the camera is active.
    virtual void SetFieldOfView(float radians) = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    // Mirror at a sphere about the earth's centre (the water surface) until EndMirror.
    virtual void BeginMirror(double radius) = 0;
    virtual void EndMirror() = 0;
};

class CSimWaveField;

// A scene drawn into one render window through one current camera (SimWindowCreate makes one for its
// window). The view owns the cameras added to it. Colours are 32-bit ARGB.
class ISimView : public CObject {
public:
    // The view owns the camera from now on; it is not made current.
    virtual void AddCamera(ISimCamera* camera) = 0;
    // Null until SetCamera.
    virtual ISimCamera* GetCamera() = 0;
    // The background of the current frame (not the default of SetClearColor).
    virtual uint32_t GetClearColor() = 0;
    virtual float GetSpecularFactor() = 0;
    virtual bool IsTerrainVisible() = 0;
    virtual bool IsSkyVisible() = 0;
    virtual bool AreTreesVisible() = 0;
    virtual bool IsWaterVisible() = 0;
    virtual CSimWaveField* GetWaveField() = 0;
    // kinds: 0x1 objects, 0x2 terrain, 0x4 water surface, 0x8 trees; objects from the last rendered frame.
    virtual void Pick(int32_t x, int32_t y, uint32_t kinds, CQ3DPickedFaceArray* faces, bool nearestOnly) = 0;
    // A camera the view holds. Throws the library's exception between a frame's camera update and the
    // end of its rendering (from inside the render callback, say).
    virtual void SetCamera(ISimCamera* camera) = 0;
    // The default background.
    virtual void SetClearColor(uint32_t argb) = 0;
    virtual void SetSpecularFactor(float factor) = 0;
    // Called in the reflection, refraction and main passes; a null function switches it off.
    virtual void SetRenderCallback(void (*function)(void* context), void* context) = 0;
    virtual void SetTerrainVisible(bool on) = 0;
    virtual void SetSkyVisible(bool on) = 0;
    virtual void SetTreesVisible(bool on) = 0;
    virtual void SetWaterVisible(bool on) = 0;
};

// A render window of the 3D layer with the view that draws a scene into it every rendered frame.
// Delete the window before its scene.
class ISimWindow : public CObject {
public:
    // The window owns its view.
    virtual ISimView* GetView() = 0;
    // The host's overlay drawing, once per rendered frame after the view; null switches it off.
    virtual void SetRenderCallback(void (*function)(void* data), void* data) = 0;
    // kind: the size type of the system's size message (0 restored, 1 minimized, 2 maximized); the
    // value is not read. Returns 0.
    virtual int32_t OnSize(int32_t kind, uint32_t value) = 0;
};

class CSimMass;
class ISimDsgnMeshVisual;

// The design editors' drawing aids over a 3D view: axes, bounding and collision spheres of frames,
// point masses, visual bounds, mesh normals and tangent frames, and free lines, crosses, triangles,
// planes and rectangles in a frame's coordinates. Made by SimDesignToolsCreate (null without a
// device). Draw between BeginDraw and EndDraw of one pass; colours are 0xAARRGGBB; points and axes
// are in the frame's coordinates; sizes point to two floats (width, height).
// A null frame, visual, camera, mass, matrix or size, an object of another kind or a level the visual
// lacks draws nothing.
class ISimDesignTools : public CObject {
public:
    virtual void BeginDraw(ISimCamera* camera) = 0;
    virtual void EndDraw() = 0;
    // Axes at least 0.75 of the frame's bounding radius long.
    virtual void DrawFrameAxes(ISimFrame* frame, bool recursive, float length) = 0;
    // selected: the sphere drawn highlighted, -1 for none.
    virtual void DrawCollisionSpheres(ISimFrame* frame, int32_t selected) = 0;
    virtual void DrawCross(ISimFrame* frame, const SFloat3& point, float size, uint32_t colour) = 0;
    virtual void DrawBoundingSpheres(ISimFrame* frame, bool recursive) = 0;
    virtual void DrawFrameVisualBounds(ISimFrame* frame, bool recursive) = 0;
    virtual void DrawLine(ISimFrame* frame, const SFloat3& from, const SFloat3& to, uint32_t colour) = 0;
    // size <= 0: each point as a sphere of water of its mass.
    virtual void DrawMassPoints(CSimMass* mass, float size) = 0;
    // Positions are three floats at positionOffset in each stride-byte record; indices are int32
    // triples. More than 16384 vertices draw nothing.
    virtual void DrawTriangles(ISimFrame* frame, const void* vertices, int32_t vertexCount, int32_t stride,
                               int32_t positionOffset, const int32_t* indices, int32_t indexCount,
                               uint32_t colour) = 0;
    virtual void DrawDsgnMeshNormals(ISimDsgnMeshVisual* visual, int32_t level) = 0;
    virtual void DrawDsgnMeshTangentFrames(ISimDsgnMeshVisual* visual, int32_t level) = 0;
    virtual void DrawMeshNormals(ISimMeshVisual* visual, int32_t level) = 0;
    virtual void DrawMeshTangentFrames(ISimMeshVisual* visual, int32_t level) = 0;
    virtual void DrawFramePlane(ISimFrame* frame, const SFloat3& centre, const SFloat3& normal, const float* size,
                                uint32_t front, uint32_t back) = 0;
    // matrix: the plane's coordinates to global.
    virtual void DrawPlane(const SDouble4x4* matrix, const SFloat3& centre, const SFloat3& normal, const float* size,
                           uint32_t front, uint32_t back) = 0;
    virtual void DrawRectangle(ISimFrame* frame, const SFloat3& centre, const SFloat3& axisA, const SFloat3& axisB,
                               const float* size, uint32_t front, uint32_t back) = 0;
    virtual void DrawVisualBounds(ISimVisual* visual) = 0;
};
