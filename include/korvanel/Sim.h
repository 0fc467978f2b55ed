/* Simulation core: frames and global frames, geographic and global coordinates, and the operations
 * on whole design frame trees. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/Q3DLayer.h"
#include "korvanel/foundation/Guid.h"
#include "korvanel/foundation/Vectors.h"

/* A frame of the scene graph (an engine object: the creator frees it with ObjectDelete((KvObject*)f),
 * which also deletes its remaining children, visuals and sounds). */
typedef struct KvSimFrame KvSimFrame;
/* The simulation manager; null is accepted where a frame has no sounds. */
typedef struct KvSimManager KvSimManager;

/* The host's frame clock and a simulation clock (engine objects: ObjectDelete frees them). */
typedef struct KvFrameClock KvFrameClock;
typedef struct KvSimClock KvSimClock;

/* The scene's step record, handed read-only to every start, update and physics hook. */
typedef struct SSimStep {
    double time;        /* s: simulation time */
    float dt;           /* s: this step's length (frame time x time scale) */
    float dtPrevious;   /* s */
    float dtBeforeThat; /* s */
    float dtInverse;    /* 1/s; exactly 0 when dt is 0 */
    float timeScale;
    double date; /* days since 1899-12-30; drives the sun and the moon */
    bool paused;
} SSimStep;

/* The frame-time record a frame clock hands the host each frame. */
typedef struct SFrameTime {
    uint64_t ticks; /* counter reading of the last update: nanoseconds of the library's monotonic
                     * counter, which the scene's clock turns into simulation time and date */
    double time;    /* seconds since the clock was created */
    float dt[3];    /* frame times in seconds, newest first, each at most 0.25 */
    float rate;     /* 1 / dt[0]; 0 when dt[0] is 0 */
} SFrameTime;

/* The statistics of a mesh optimisation: eleven counters. */
typedef struct SMeshOptimizeStats {
    int32_t counters[11];
} SMeshOptimizeStats;

/* The located cell of a point in a scenery's height grid: fractions along the rows and the columns,
 * the cell index (row x columns + column; -1 outside the grid or without one) and the column count. */
typedef struct SSceneryGridCell {
    float rowFraction;
    float columnFraction;
    int32_t index;
    int32_t columns;
} SSceneryGridCell;

/* One wave train set by hand. */
typedef struct SWaveTrainSetting {
    float height;    /* m, crest to trough */
    float length;    /* m */
    float direction; /* radians: the direction the waves travel to */
    bool enabled;
} SWaveTrainSetting;

/* The sea state of a scene. Directions are angles in the horizontal frame of the scene's reference
 * point, from its x axis (north) towards its y axis (east). */
typedef struct SWaveSettings {
    float currentDirection; /* radians: where the current flows to */
    float currentSpeed;     /* m/s */
    float waterTemperature; /* K, at the surface */
    float spare;
    int32_t mode;           /* 1: two trains from the wind; 2: the trains set by hand; else a flat sea */
    float spread;           /* radians between the two wind-sea trains */
    float windFactor[2];    /* scale of the wind speed for each wind-sea train */
    float steepness[2];     /* height-to-length ratio of each wind-sea train */
    SWaveTrainSetting manual[4];
    bool nonlinear; /* the trains set by hand add the nonlinear pressure and curvature terms */
} SWaveSettings;

/* The simulation manager's and the scene's records. */
typedef struct KvSimScene KvSimScene;
/* A scenery (an engine object); the scene that is given it owns it. */
typedef struct KvSimScenery KvSimScenery;
/* The host's sound device chooser, an ISoundDeviceSource (korvanel/foundation/Sounds.hpp) that a C++
 * host implements; null opens the default sound device. */
#ifdef __cplusplus
class ISoundDeviceSource;
typedef ISoundDeviceSource KvSoundDeviceSource;
#else
typedef struct KvSoundDeviceSource KvSoundDeviceSource;
#endif

/* The sun and moon of a scene with the fixed sky switched on: angles below the horizon and azimuths
 * from north towards east, radians. */
typedef struct SFixedSky {
    SDouble3 geo; /* latitude, longitude (radians), height (m) of the observer */
    float moonAngleBelowHorizon;
    float moonAzimuth;
    float unused;
    float sunAngleBelowHorizon;
    float sunAzimuth;
} SFixedSky;

/* A weather preset (0 to 5) and the blend between its two rows (0 to 1). */
typedef struct SWeatherSetting {
    int32_t preset;
    float blend;
} SWeatherSetting;

/* The wind: speed (m/s) and the direction the air moves to (radians from north towards east), both in
 * the horizontal frame of the place where the wind is asked, everywhere on the globe. */
typedef struct SWindSetting {
    float speed;
    float direction;
    uint32_t unused[4];
} SWindSetting;

typedef struct SRenderSettings {
    int32_t multisampleType;
    int32_t multisampleQuality;
    float mapSizeFactor;   /* reflection, refraction and water-distance maps as a fraction of the view */
    int32_t sprayCapacity; /* particles of every spray */
    int32_t waterDetailLevel;
    uint32_t effectValue;  /* handed unread to the scene's effects */
    uint8_t flags[4];      /* flags[2]: the views' initial draw-trees setting */
} SRenderSettings;

KORVANEL_BEGIN_DECLS

/* A new free frame (no parent, no scene), visible, with identity matrices; a null guid stands for the
 * null GUID. Null when the library heap is exhausted. Creation flag 0x1: the frame deforms its children. */
KORVANEL_API KvSimFrame* SimFrameCreate(const KvGUID* guid, KvSimManager* manager, uint32_t creationFlags);
/* A new global frame at latitude 0, longitude 0, height 0, opacity 1; kind flag 0x1: the scene steps
 * the tree. Null GUID pointers stand for the null GUID. Null when the library heap is exhausted. */
KORVANEL_API KvSimFrame* SimGlobalFrameCreate(const KvGUID* objectId, const KvGUID* frameGuid,
                                              KvSimManager* manager, uint32_t kindFlags,
                                              uint32_t creationFlags);

/* Global coordinates: earth-centred, metres; x towards latitude 0 longitude 0, y towards longitude
 * -pi/2 (east longitudes have negative y), z towards the north pole. Geographic: latitude, longitude
 * (radians), height above the sphere of radius 6371007.181 m. */
KORVANEL_API void SimGeoToGlobal2(SDouble3* out, const double* latLon);
KORVANEL_API void SimGeoToGlobal3(SDouble3* out, const SDouble3* geo);
KORVANEL_API void SimGlobalToGeo(SDouble3* out, const SDouble3* p);
/* The horizontal frame at a global point: rows north, east, up, then the point. At a pole (within
 * 1 mm of the axis) north and east are those of longitude 0. */
KORVANEL_API void SimMatrixCreateHorToGlb(SDouble4x4* out, const SDouble3* p);

/* Counts over a frame's tree (the frame itself not counted among the frames); level -1: all levels. */
KORVANEL_API int32_t SimFrameGetFrameCount(KvSimFrame* frame);
KORVANEL_API int32_t SimFrameGetVisualCount(KvSimFrame* frame);
KORVANEL_API int32_t SimFrameGetFaceCount(KvSimFrame* frame, int32_t level);
KORVANEL_API int32_t SimFrameGetVerticesCount(KvSimFrame* frame, int32_t level);
KORVANEL_API int32_t SimFrameGetMaterialCount(KvSimFrame* frame);
/* Design frame trees (every visual a design mesh visual where noted). */
KORVANEL_API void SimFrameInvertFaceOrientation(KvSimFrame* frame);
/* Moves the source's content into the target, keeping it in place, and deletes the source, which must
 * have a parent. */
KORVANEL_API void SimFrameMerge1(KvSimFrame* target, KvSimFrame* source, bool recursive);
/* Flattens the tree into the frame and merges its visuals into one. */
KORVANEL_API void SimFrameMerge(KvSimFrame* frame);
KORVANEL_API void SimFrameOptimize(KvSimFrame* frame, int32_t flags, bool recursive, SMeshOptimizeStats* stats);
/* Scales the model along the root's axes about its origin; the root's matrix stays. */
KORVANEL_API void SimFrameScale(KvSimFrame* root, const SDouble3* factors);
/* Moves what the frame holds directly (children, visuals, collision spheres), not the frame. */
KORVANEL_API void SimFrameTransform(KvSimFrame* frame, const SDouble4x4* matrix);

/* True when a total mass (kg) and three principal moments of inertia (kg m^2) can be represented by
 * eight equal point masses: mass and moments at least 1e-6, each moment at most the sum of the other two.
 * False for null moments. */
KORVANEL_API bool SimIsValidMassInertia(float mass, const SFloat3* moments);

/* A frame clock with a frame-rate cap (0 or less: none) on the performance counter; null when the
 * library heap is exhausted. */
KORVANEL_API KvFrameClock* FrameClockCreate(int32_t maxFramesPerSecond);
/* A simulation clock: not paused, time scale 1, date 0; null when the library heap is exhausted. */
KORVANEL_API KvSimClock* SimClockCreate(void);


/* The engine's root over a 3D root (null: no device; scenes then step, answer every query and play
 * sound, without effects). head, settings, windows and effectCacheFolder go to the 3D root's device
 * creation for one window; soundSource, the host's chooser, is asked once here for the sound device
 * (null: the default one; a host without a sound card sets ALSOFT_DRIVERS=null in its environment
 * for OpenAL Soft's silent output). Null when the library heap is exhausted; a part that cannot be
 * made stays missing. Free with ObjectDelete after every scene, and before the 3D root. */
KORVANEL_API KvSimManager* SimManagerCreate(void* window, KvQ3D* root, KvQ3DAdapterHead* head,
                                            const SDisplaySettings* settings, const SWindowDesc* windows,
                                            const StrW* effectCacheFolder, KvSoundDeviceSource* soundSource);
/* A new stopped scene of the manager. It owns the scenery (null: open sea, no grid). Null when the
 * library heap is exhausted, the manager or one of the four setting records is null (the folders
 * may be null), or the wind's speed or direction or a value of the sea that its mode uses (as
 * ISimWaveEngine::SetConditions says) is NaN or infinite. Free with
 * ObjectDelete before the manager. The folders' names end with their separator ("/"): file names
 * are appended to them. With a sound device the sounds folder holds "Spray.wav", which every boat's
 * hull plays, and "Wind.wav", which every view plays; the data folder holds "Moon.dds" (without it
 * the moon is not drawn). The scene's clock has the date 1899-12-30 at simulation time 0 until the
 * host sets one (ISimClock::SetDate). */
KORVANEL_API KvSimScene* SimSceneCreate(KvSimManager* manager, KvSimScenery* scenery, const StrW* soundsFolder,
                                        const StrW* dataFolder, const SRenderSettings* renderSettings,
                                        const SWaveSettings* waveSettings, const SWeatherSetting* weather,
                                        const SWindSetting* wind);

/* Cameras and their trackers. A tracker is made on a controller manager (the address that
 * ISimManager::GetControllerManager returns, as a handle) and handed to SimCameraCreate, which owns it
 * from then on. A C++ host converts with KvInterfaceOf (ISimCamera, ISimDesignTracker,
 * ISimGlobalTracker); each is null when the library heap is exhausted. */
typedef struct KvControllerManager KvControllerManager;
typedef struct KvSimCamera KvSimCamera;
typedef struct KvSimCameraTracker KvSimCameraTracker;
KORVANEL_API KvSimCameraTracker* SimDesignTrackerCreate(KvControllerManager* manager);
KORVANEL_API KvSimCameraTracker* SimGlobalTrackerCreate(KvControllerManager* manager);
/* Null tracker or exhausted heap: null (the tracker is then still the caller's). */
KORVANEL_API KvSimCamera* SimCameraCreate(KvSimCameraTracker* tracker);

/* A simulation window: the scene makes a view for the render window (an IQ3DWindow of the device, as
 * a handle) and the view draws the scene into it every frame the device renders. Null when the library
 * heap is exhausted; the view's construction may throw the library's exception (the sounds folder has
 * no "Wind.wav"). A C++ host converts with KvInterfaceOf (ISimWindow). Free with ObjectDelete before
 * the scene; a window whose scene was deleted first draws nothing. */
typedef struct KvQ3DWindow KvQ3DWindow;
typedef struct KvSimWindow KvSimWindow;
KORVANEL_API KvSimWindow* SimWindowCreate(KvQ3DWindow* window, KvSimScene* scene);
/* The design editors' drawing aids for the manager's device; a C++ host converts with KvInterfaceOf
 * (ISimDesignTools) and frees with ObjectDelete. Null without a device, when the device's tools
 * cannot be made or when the library heap is exhausted. */
typedef struct KvSimDesignTools KvSimDesignTools;
KORVANEL_API KvSimDesignTools* SimDesignToolsCreate(KvSimManager* manager);

KORVANEL_END_DECLS
