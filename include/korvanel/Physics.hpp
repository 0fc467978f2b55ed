// A boat's physics as C++ hosts see it: the rigid-body state that its parts' forces move, the
// righting aid, and the records of its instruments with the NMEA sink they send to. The physics owns this interface; it lives as long as the boat's physics.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/Physics.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CSimFrame;
class IController;
class ISimBoat;
struct STimeZone;
struct SBoatAirSensor;
struct SBoatClock;
struct SBoatCompass;
struct SBoatEchoSounder;
struct SBoatGPS;
struct SBoatLog;
struct SBoatWindSensor;

// Axes. The horizontal frame at the boat stands on the ground: x north, y east, z up. The boat's own
// axes are x ahead, y to starboard, z up; the boat turns by roll about x, then pitch about y, then
// heading about z, so that at roll, pitch and heading 0 its axes are the horizontal frame's. A design
// puts the parts and sides named port (P; side 0 where sides are numbered) on -y and starboard (S,
// side 1) on +y: the physics takes them so.

// The controls a boat's physics makes, for IPhysBoat::GetControl. Each is a relative controller
// (korvanel/Controllers.hpp) unless said: every Update hands rate x dt to its part, the rate being the
// input x scale, negated when the controller is inverted. Its input starts at the value below (the
// boat physics file's sensitivity where it has one), so a host sets the input it wants before each
// Update. "Index" numbers the controls of one kind; a kind the boat has once takes index 0.
enum EPhysBoatControl : int32_t {
    // The sails' hoisted fractions, 0..1 (inverted: a negative input raises; input 1 at creation, 4 for
    // the gennaker and the spinnaker). The mainsail's hoist is reefing: it reaches the sail through the
    // mainsail trim at the start of the next step.
    kPhysControlMainsailHoist = 0,
    kPhysControlMainsailCunningham = 1, // 0..1, flattens the head (inverted; input 1)
    kPhysControlMainsailFoot = 2,       // 0..1, flattens the foot (the outhaul; inverted; input 1)
    kPhysControlJibHoist = 3,
    kPhysControlGennakerHoist = 4,
    kPhysControlSpinnakerHoist = 5,
    // The boom's trim, 0..1 (the vang: it pulls the boom end down; inverted; input 0.7).
    kPhysControlBoom = 6,
    // The sheets' hauling, m of rope at the hand point: a negative change hauls in, a positive one eases
    // out (input 1). A sheet follows its control only while its haul mode is 1 (SetSheetHaulMode).
    kPhysControlMainSheet = 7,
    kPhysControlForeSheetPort = 8,
    kPhysControlForeSheetStarboard = 9,
    kPhysControlSelfTackingJibSheet = 10,
    kPhysControlGennakerSheetPort = 11,
    kPhysControlGennakerSheetStarboard = 12,
    kPhysControlSpinnakerSheetPort = 13,
    kPhysControlSpinnakerSheetStarboard = 14,
    // The spinnaker pole's two controls, index 0 and 1 (input 0.7).
    kPhysControlSpinnakerPole = 15,
    // The single backstay's tension 0..1 (inverted; input 1) and the running backstay's sides' trims
    // (index: the side as GetBackstaySideState numbers it; input 0.25).
    kPhysControlBackstay = 16,
    kPhysControlBackstaySide = 17,
    // A crew group's moves (index: the group), fore and aft and across (input 0.5).
    kPhysControlCrewFwdAft = 18,
    kPhysControlCrewSide = 19,
    // The rudder: an absolute controller 0..1, the same as GetRudder and SetRudder.
    kPhysControlRudder = 20,
    kPhysControlRail = 21,     // the rail's slide (input 0.7 or the file's sensitivity)
    kPhysControlTraveler = 22, // the traveler car's position (inverted; input 0.7 or the file's)
    kPhysControlThrottle = 23, // the screw unit's throttle (input 0.75)
    // The moving foils, index counting the boat's foils of the kind hull by hull: a canting keel's
    // cant, a swing keel's swing, a daggerboard's extension, a leeboard's extension and its swing, a
    // rudder blade's turn (input 0.7, the canting keel's the file's sensitivity).
    kPhysControlCantingKeel = 24,
    kPhysControlSwingKeel = 25,
    kPhysControlDaggerboard = 26,
    kPhysControlLeeboard = 27,
    kPhysControlLeeboardSwing = 28,
    kPhysControlRudderBlade = 29,
};

// The engine of a boat's screw unit. It drives only while it runs: a host starts it, sets its throttle
// through the throttle control (kPhysControlThrottle: each Update adds the control's rate x dt) and
// stops it. Running, its speed (Rate) follows the throttle with a lag: idling at the design's lowest
// speed (IDsgnSimpleEngine::SetVRMin) within +-0.08 of neutral, rising linearly with the throttle
// beyond it to the design's top speed (SetVRMax) at full throttle either way; the propeller turns with
// it ahead (throttle above 0.08) or astern (below -0.08) and pushes FMax (w / VRMax)^2 along its axis
// (a fifth of that astern), in full at two radii or more under water, fading to nothing one radius
// above it. Stopped, the speed falls at half the top speed per second and the sound stops. The
// physics owns it; it lives as long as the physics.
class IPhysEngine : public CObject {
public:
    // The engine's state word (0x100: running); starting sets the running bit, stopping clears it.
    virtual void StartEngine() = 0;
    virtual void StopEngine() = 0;
    virtual bool IsRunning() = 0;
    virtual uint32_t GetState() = 0;
    // -1 full astern .. 1 full ahead; within +-0.08 neutral.
    virtual float GetThrottle() = 0;
    // 1 ahead, -1 astern, 0 neutral: the side of the throttle's dead band.
    virtual int32_t GetDirection() = 0;
    // rad/s: the engine's speed, and the propeller's (negative astern; spins down in neutral).
    virtual float GetRate() = 0;
    virtual float GetRotationRate() = 0;
    // N along the propeller's axis in the last substep (0 while it stands).
    virtual float GetThrust() = 0;
    // The engine sound (IDsgnEngine::SetSndEngine): whether it plays (from the first step after the
    // start to the first after the stop; heard once the scene has a listener) and its playback
    // frequency, Hz (100 x the engine's speed with a 0.1 s lag, held within 8000..100000 while running,
    // kept when stopped; 0 before the first start).
    virtual bool IsSoundPlaying() = 0;
    virtual float GetSoundFrequency() = 0;
};

// A null output pointer of a getter is skipped (the others are still filled).
class IPhysBoat : public CObject {
public:
    // The simulated boat the physics moves.
    virtual ISimBoat* GetSimBoat() = 0;
    // m/s in the boat's horizontal axes (x north, y east, z up).
    virtual void GetVelocity(SFloat3* velocity) = 0;
    // Rates of roll, pitch and heading, rad/s.
    virtual void GetRates(SFloat3* rates) = 0;
    // Roll, pitch and heading, radians. A positive roll lifts the starboard side (the port side down,
    // heeled to port), a negative one puts the starboard side down; a positive pitch puts the bow down;
    // the heading runs from north towards east (a turn to starboard raises it).
    virtual void GetAngles(SFloat3* angles) = 0;
    // Global position of the boat's origin, m.
    virtual void GetGlobalPosition(SDouble3* position) = 0;
    // The weights of the new target in the last frame: for roll, pitch and heave, and for heading,
    // surge and sway (each at most 0.5).
    virtual void GetBlendWeights(float* rollPitchHeave, float* headingSurgeSway) = 0;
    // kg: the whole tree's mass at the last substep.
    virtual float GetTotalMass() = 0;
    // Starts righting the boat towards its roll at rest with the strength (0..1, NaN 0); the aid fades
    // out over 10 s once the boat is within 30 degrees of it.
    virtual void StartRighting(float strength) = 0;
    // 0 off, 1 righting, 2 fading out.
    virtual int32_t GetRightingState() = 0;

    // The single backstay's tension, 0 loose .. 1 tight; 0 on a boat without one. The value is clamped
    // into 0..1 (NaN changes nothing) and bends the mast through the mainsail trim by its coupling
    // factor F_Backstay_MastBending, which the design sets (IDsgnBoat::GetMainsailTuner; 0 in a new
    // design, so that the backstay moves nothing); ISimBoat::GetMastBending reads the bend.
    virtual float GetBackstay() = 0;
    virtual void SetBackstay(float value) = 0;
    // The running backstay's sides, 0 port (its boat point on -y) and 1 starboard (+y); a side that is
    // not released stops the boom short of it. State: 0 released, 1 releasing, 2 setting
    // up, 3 set up; -1 without a running backstay or for another side number. Value: the side's
    // tension 0..1.
    virtual int32_t GetBackstaySideState(int32_t side) = 0;
    virtual float GetBackstaySideValue(int32_t side) = 0;
    // Sets the side up (true) or releases it; nothing without a running backstay.
    virtual void SetBackstaySideUp(int32_t side, bool up) = 0;
    // The side's trim control moved by the change (positive eases the tension); only a set-up side
    // follows it.
    virtual void TrimBackstaySide(int32_t side, float change) = 0;
    // The crew's groups: how many, each group's lateral position (a multiple of its members' travel,
    // positive towards starboard: the crew balance moves the crew that way against a positive roll, so
    // a figure's animation is made to carry it to +y as its position grows), and its two controls moved
    // by a change (lateral: units of position, fore-and-aft: fraction of the fore-and-aft travel). A
    // group number out of range answers 0 and changes nothing; so does a NaN or infinite change.
    virtual int32_t GetCrewGroupCount() = 0;
    virtual float GetCrewGroupPosition(int32_t group) = 0;
    virtual void MoveCrewGroup(int32_t group, float sideChange, float fwdAftChange) = 0;

    // The instruments' records (below), owned by the physics and valid as long as it: null for an
    // instrument the boat does not carry; every boat has its clock. The host sets their sinks and
    // reads their values after each step.
    virtual SBoatCompass* GetCompass() = 0;
    virtual SBoatEchoSounder* GetEchoSounder() = 0;
    virtual SBoatGPS* GetGPS() = 0;
    virtual SBoatLog* GetLog() = 0;
    virtual SBoatWindSensor* GetWindSensor() = 0;
    virtual SBoatAirSensor* GetAirSensor() = 0;
    virtual SBoatClock* GetClock() = 0;

    // The automatic helpers' two switches: Active runs the helper, Manual pauses it while the host
    // trims by hand. Sheet trimmers: 0 main, 1 fore, 2 gennaker, 3 spinnaker sheet; crew balance: by
    // group number. A helper the boat lacks answers false (both flags false) and ignores a set.
    // The main, fore and gennaker trimmers hold their sail on the lee side at a fraction of the
    // apparent wind's angle. Running, they keep it on its side while the wind is at most 10 degrees
    // by the lee; beyond that, and abaft the beam, they haul it in until the wind takes it across (a
    // gybe) and ease it out on the new lee side. By hand the same holds: wind from behind a sail on
    // its own side presses it out against its sheet or the boom's limit, and it goes across once the
    // sheet has brought it in so far that the wind comes from ahead of its line. The spinnaker
    // trimmer gybes the pole (ISimSpinnakerPole) once the wind at the sail's head comes more than 15
    // degrees from the side the pole is not set for: its end swings over to where the clew was.
    virtual bool GetSheetTrimFlags(int32_t sheet, bool* active, bool* manual) = 0;
    virtual void SetSheetTrimFlags(int32_t sheet, bool active, bool manual) = 0;
    virtual bool GetCrewTrimFlags(int32_t group, bool* active, bool* manual) = 0;
    virtual void SetCrewTrimFlags(int32_t group, bool active, bool manual) = 0;
    // The rudder control 0..1; -1 without a controller. A set value is clamped into 0..1 (NaN changes
    // nothing) and turns the rudders, the wheels and the screw unit from their minimum angle (0) to their
    // maximum (1). With the limits a design normally sets (minimum below 0, maximum above), 0.5 is
    // amidships; above 0.5 the rudders turn by a positive angle (the blade's aft edge to port, a tiller
    // ahead of the stock to starboard) and the boat turns to port, its heading falling; below 0.5 it
    // turns to starboard. A wheel boat answers a set value the same way: only the input of a bound game
    // controller moves its control the other way round.
    virtual float GetRudder() = 0;
    virtual void SetRudder(float value) = 0;

    // The control of the kind (EPhysBoatControl) and index; null when the boat has no such part or the
    // scene's manager has no controller manager. The physics owns it; it lives as long as the physics.
    virtual IController* GetControl(int32_t control, int32_t index) = 0;
    // A sheet's haul mode, the sheet named by its control (kPhysControlMainSheet to
    // kPhysControlSpinnakerSheetStarboard): 0 the rope held at the hand and at the block, 1 held at the
    // hand only, so that the sheet's control hauls and eases it, 2 running free. A built design boat
    // starts with its sheets in mode 0; the automatic trimmers switch their sheets as they work. -1 and
    // nothing set for a sheet the boat lacks or another number; a mode outside 0..2 sets nothing.
    virtual int32_t GetSheetHaulMode(int32_t sheet) = 0;
    virtual void SetSheetHaulMode(int32_t sheet, int32_t mode) = 0;
    // A boat built from its design (IDsgnBoat::BuildSim) starts with its boom held amidships; this lets
    // the boom swing again within the limits its design gave the boom bracket, as far as the main
    // sheet allows. Nothing happens without a boom.
    virtual void ReleaseBoom() = 0;
    // The screw unit's engine; null on a boat without one.
    virtual IPhysEngine* GetEngine() = 0;
    // Where the part a moving foil's control moves stands now (kind and index as GetControl's): the
    // canting keel's cant, the swing keel's swing, the leeboard's swing (kPhysControlLeeboardSwing) and the
    // rudder blade's turn in radians; the daggerboard's and the leeboard's extension 0 (up) .. 1 (down).
    // NaN for another kind or a foil the boat lacks.
    virtual float GetFoilPosition(int32_t control, int32_t index) = 0;
};

// Where an instrument's sentences go; supplied by the host, which keeps it alive while it is set.
class CNMEASink {
public:
    virtual ~CNMEASink() = default;
    // `reserved` is 0; `result` receives the sink's own result, which the sender does not look at.
    virtual void Write(const uint8_t* bytes, int32_t count, int32_t reserved, int32_t* result) = 0;
};

// The instruments' records, owned by the boat physics: angles in radians, speeds in m/s, lengths in
// metres, the frame that of the instrument. Fields in the order the host reads them. A record's sink
// reference is the host's to set; while it (or the sink it holds) is null nothing is sent.
struct SBoatCompass {
    bool trackVariation = true; // the variation follows the magnetic field at the boat
    CSimFrame* frame = nullptr;
    float magneticHeading = 0;
    float trueHeading = 0;
    CNMEASink** nmeaSink = nullptr;
    float sendTimer = 0; // seconds since the last sentence
    float variation = 0;
};

struct SBoatEchoSounder {
    bool elapsedTimeOn = false; // the host's: the elapsed time runs while set
    float alarmDepth = 0;       // the host's
    float elapsedTime = 0;
    bool shallowAlarm = false;
    float depth = 0; // filtered
    CSimFrame* frame = nullptr;
    CNMEASink** nmeaSink = nullptr;
    float sendTimer = 0;
};

struct SBoatGPS {
    double distanceRun = 0;
    CNMEASink** nmeaSink = nullptr;
    float sendTimer = 0;
    CSimFrame* frame = nullptr;
    SDouble3 lastPosition{};            // global
    float velocityX = 0, velocityY = 0; // filtered, horizontal frame
    float speedOverGround = 0;
    float courseOverGround = 0;
};

struct SBoatLog {
    double distanceRun = 0;
    CSimFrame* frame = nullptr;
    CNMEASink** nmeaSink = nullptr;
    float sendTimer = 0;
    SDouble3 point{};             // global position of the log's origin
    float speedX = 0, speedY = 0; // filtered, log axes
};

struct SBoatWindSensor {
    SDouble3 point{}; // global position of the sensor's origin
    CNMEASink** nmeaSink = nullptr;
    float sendTimer = 0;
    float windX = 0, windY = 0; // filtered apparent wind, sensor axes
    float windSpeed = 0;
    // Radians, -pi..pi, in the sensor's axes (those of the boat for a sensor set square in it: x
    // ahead, y to starboard): the direction the apparent wind blows towards, 0 towards the bow and
    // positive towards starboard, so that a wind from the starboard bow reads about -3/4 pi. The
    // wind sentence (MWV) sends the angle it comes from, this one plus pi.
    float windAngle = 0;
    CSimFrame* frame = nullptr;
};

struct SBoatAirSensor {
    float temperature = 0; // K
    CSimFrame* frame = nullptr;
    float pressure = 0; // Pa
};

struct SBoatClock {
    bool zoneByPosition = true; // the zone follows the boat's longitude
    float zoneTimer = 0;        // seconds to the next choice of zone
    double localDateTime = 0;   // days since 1899-12-30
    CSimFrame* frame = nullptr; // the boat's
    bool stopwatchRunning = false; // the host's
    double stopwatch = 0;          // seconds
    STimeZone* timeZone = nullptr;
};
