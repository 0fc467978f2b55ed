// CSimBoat: the root frame of one simulated boat. It owns every boat part as a frame of its tree,
// creates them through one factory per kind, and keeps the crew, the sounds, the header identity,
// the sail-label texture and the wind-shadow object that lets the boat's sails disturb the wind.
#pragma once

#include "SimObj/Parts/SimCrew.h"
#include "SimObj/Parts/SimFittings.h"
#include "SimObj/Parts/SimHull.h"
#include "SimObj/Rig/SimMast.h"
#include "SimObj/Ropes/SimSheet.h"
#include "SimObj/Ropes/SimTraveler.h"
#include "SimObj/Parts/SimSails.h"
#include "SimObj/Sails/SimJib.h"
#include "SimObj/SimAnchor.h"
#include "SimObj/SimBoatFacet.h"
#include "SimObj/SimLabelTexture.h"

#include "Sim/Frame/SimGlobalFrame.h"

#include "foundation/containers/PtrList.h"
#include "foundation/text/StrW.h"
#include "korvanel/bitmap/GdiRecords.h"

class CBmp32;
class CQ3DTexture;
class CSimMainsailTuner;
class CSimSound;
class CSimWindShadow;

// The boat's single parts: (factory and getter name, class, member). The anchor, dual backstay,
// gennaker, jib, mast, rudder crossbar and traveler are also given the boat.
#define SIM_BOAT_PLAIN_PARTS(X)                                                                   \
    X(AirPTSensor, CSimAirPTSensor, airPTSensor)                                                  \
    X(Backstay, CSimRope, backstay)                                                               \
    X(Compass, CSimCompass, compass)                                                              \
    X(EchoSounder, CSimEchoSounder, echoSounder)                                                  \
    X(ForeSheetP, CSimSheet, foreSheetP)                                                          \
    X(ForeSheetS, CSimSheet, foreSheetS)                                                          \
    X(GennakerPole, CSimGennakerPole, gennakerPole)                                               \
    X(GennakerSheetP, CSimSheet, gennakerSheetP)                                                  \
    X(GennakerSheetS, CSimSheet, gennakerSheetS)                                                  \
    X(GPS, CSimGPS, gps)                                                                          \
    X(JibStay, CSimRope, jibStay)                                                                 \
    X(Log, CSimLog, log)                                                                          \
    X(MainSheet, CSimSheet, mainSheet)                                                            \
    X(Rail, CSimRail, rail)                                                                       \
    X(SelfTackingJibSheet, CSimSheet, selfTackingJibSheet)                                        \
    X(SimpleScrewUnit, CSimSimpleScrewUnit, simpleScrewUnit)                                      \
    X(SpinnakerSheetP, CSimSheet, spinnakerSheetP)                                                \
    X(SpinnakerSheetS, CSimSheet, spinnakerSheetS)                                                \
    X(WaterBallast, CSimWaterBallast, waterBallast)                                               \
    X(Windsensor, CSimWindsensor, windsensor)
#define SIM_BOAT_BOAT_PARTS(X)                                                                    \
    X(Anchor, CSimAnchor, anchor)                                                                 \
    X(DualBackstay, CSimDualBackstay, dualBackstay)                                               \
    X(Gennaker, CSimGennaker, gennaker)                                                           \
    X(Jib, CSimJib, jib)                                                                          \
    X(Mast, CSimMast, mast)                                                                       \
    X(RudderCrossbar, CSimRudderCrossbar, rudderCrossbar)                                         \
    X(Traveler, CSimTraveler, traveler)

class CSimBoat : public CSimCGFrame {
public:
    // The label texture is built from the two texts and the picture (may be null) at once.
    CSimBoat(CSimManager* manager, const StrW& firstLabel, const StrW& secondLabel, const CBmp32* picture,
             const RECT& pictureRect);
    // Empties the hull and rope lists without deleting; the frame deletes the parts.
    ~CSimBoat() override;

    void StepUpdate(const SSimStep* step) override;
    void Start(const SSimStep* step) override;
    void Stop() override;

    // Each factory stores the new part (replacing, not deleting, an earlier one) and attaches it;
    // null when the heap has no room.
#define SIM_BOAT_FACTORY(Name, Class, member) Class* Create##Name(const GUID& guid);
    SIM_BOAT_PLAIN_PARTS(SIM_BOAT_FACTORY)
    SIM_BOAT_BOAT_PARTS(SIM_BOAT_FACTORY)
#undef SIM_BOAT_FACTORY
    CSimHull* CreateHull(const GUID& guid);
    CSimRope* CreateRope(const GUID& guid);
    // Null, with the member cleared, when the car reports an error in *error.
    CSimSelfTackingJibCar* CreateSelfTackingJibCar(const GUID& guid, const StrW& fileName, int32_t* error);
    // Detaches and deletes the rail; nothing without one.
    void DeleteRail();

    // The physics' record after each frame: a point of the boat frame and the vortex circulation w.
    void SetMotion(const float record[4]);
    // Foremost and highest point and largest horizontal radius over the boat's and its hulls' meshes
    // and the mast top.
    void CalcExtents();
    // Lays down a wind-shadow sample when one is due.
    void UpdateWindShadow();
    ISimBoat* GetInterface() { return &facet; }
    // The last step of construction: the label images into one texture of the device.
    void CreateLabelTexture(const CBmp32* picture, const RECT& pictureRect);
    // What a sail label of this type (0 second text, 1 first text, 2 picture) shows: its texture
    // rectangle and its width over height.
    const SFloat4& GetLabelRect(int32_t labelType) const;
    float GetLabelAspect(int32_t labelType) const;

#define SIM_BOAT_MEMBER(Name, Class, member) Class* member = nullptr;
    SIM_BOAT_PLAIN_PARTS(SIM_BOAT_MEMBER)
    SIM_BOAT_BOAT_PARTS(SIM_BOAT_MEMBER)
#undef SIM_BOAT_MEMBER
    CSimSelfTackingJibCar* selfTackingJibCar = nullptr;
    CPtrList<CSimHull> hulls; // not owning, creation order
    CPtrList<CSimRope> ropes; // not owning, the free ropes in creation order
    CSimCrew* crew;           // owned
    GUID boatGuid = kGUIDNull; // the boat's identity from its header; the frame has its own GUID
    int32_t raceClass = 0;    // in-memory numbering
    int32_t shipType = 1;
    uint32_t boatVersion = 0x01000000;
    SFloat3 boundingCentre = {0, 0, 0}; // stored by the physics
    SFloat3 velocity = {0, 0, 0};       // m/s, horizontal axes; the physics' copy
    float height = 0;                   // m: the water's height above the sea level where the physics last moved it
    float boundingRadius = 0;
    bool designPreview = false;
    bool noSpray = false; // set on boats the design tools build: their hulls make no spray
    uint8_t placementCounter = 0;
    bool windShadowEnabled = false; // set by the host; Start then creates the wind-shadow object
    // The mainsail trim the running boat's physics applies every step, which hosts then reach
    // (ISimBoat::GetMainsailTuner); set and cleared by the physics, null without one.
    CSimMainsailTuner* physicsTuner = nullptr;
    SFloat3 foremostPoint = {0, 0, 0}, highestPoint = {0, 0, 0}; // boat frame
    float largestRadius = 0;
    StrW firstLabel, secondLabel;
    CQ3DTexture* labelTexture = nullptr; // null when there is nothing to draw or no device
    SSimLabelLayout labelLayout;         // rectangles and aspect ratios of the three label images
    CSimSound* oneShotSound = nullptr; // null when the manager makes no sounds
    CSimSound* hornSound = nullptr;
    CSimSound* loopedSound = nullptr;
    float motion[4] = {0, 0, 0, 0};
    SFloat3 windAtBoat = {0, 0, 0}; // global axes
    CSimWindShadow* windShadow = nullptr; // the scene's list owns it

private:
    void RefreshWind();
    template <typename Part, typename... Args>
    Part* Store(Part*& member, Args&&... args);

    CSimBoatFacet facet{this};
};
