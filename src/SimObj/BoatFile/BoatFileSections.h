// The part sections of the boat file: one reader step and one writer step per section, and the
// records they share. Each step sets *error to 0 first and stops at the first failed value.
#pragma once

#include "SimObj/BoatFile/BoatFile.h"

#include "SimDsgn/Frame/DsgnFrame.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CDsgnFrame;
class CSimFrame;
class CSimHull;
class CSimMast;
class CSimRudder;
class CSimRudderCrossbar;
class CSimSimpleScrewUnit;
class CSimSimpleEngine;
class CSimRope;
class CSimSheet;
class CSimSail;
class CSimBoomBracket;
class CSimSpinnakerPole;
struct SSailBatten;
template <typename T>
class CItemArray;

// Name, GUID and rest matrix of a part as the file holds them.
struct SBoatFileFrameRecord {
    StrW name;
    GUID guid = kGUIDNull;
    SDouble4x4 matrix0 = {};
};

// A factory that found no room leaves 0x6, on which the caller stops.
bool SimBoatPartMade(const void* part, int32_t* error);
// Opens an object of the class and reads its frame record.
bool SimBoatOpenPart(IKDQFileReader* reader, const char16_t* className, SBoatFileFrameRecord* record, int32_t* error);
// Gives a new part the record's name and, when asked, its rest matrix.
void SimBoatNamePart(CSimFrame* part, const SBoatFileFrameRecord& record, bool applyMatrix);
// An object reference that must name a frame of the root's tree (0x1001f otherwise); empty gives
// null when allowed and 0x1001f when not.
bool SimBoatReadFrameRef(IKDQFileReader* reader, const char16_t* key, CSimFrame* root, bool allowEmpty,
                         CSimFrame** frame, int32_t* error);
// The design part as its kind; null with 0xd when it is absent or of another kind.
template <typename Design>
Design* SimBoatDesignPartAs(CDsgnFrame* part, int32_t* error) {
    auto* design = dynamic_cast<Design*>(part);
    if (!design)
        *error = kErrorInvalidData;
    return design;
}
// Opens the design part's object and writes its frame record.
bool SimBoatWritePartBegin(IKDQFileWriter* writer, CDsgnFrame* design, const char16_t* className, int32_t* error);
// The design part's meshes, then the object's end.
bool SimBoatWritePartMeshesEnd(IKDQFileWriter* writer, CDsgnFrame* design, int32_t* error);
bool SimBoatWritePartMeshes(IKDQFileWriter* writer, CDsgnFrame* design, int32_t* error);
// A reference to the object written for the design frame (the boat's for the design boat).
bool SimBoatWriteFrameRef(IKDQFileWriter* writer, const char16_t* key, CDsgnFrame* frame, IBoatDesignSource* design,
                          int32_t* error);
// A flag and, when it is set, the object of the class opened with its frame record: true when the
// object is open. False with *error 0 for a cleared flag.
bool SimBoatReadGate(IKDQFileReader* reader, const char16_t* key, const char16_t* className, SBoatFileFrameRecord* record,
                     int32_t* error);
// The flag of a part that may be absent: true when it was written and the part is there.
bool SimBoatWriteGate(IKDQFileWriter* writer, const char16_t* key, const void* part, int32_t* error);

// Hulls and what hangs below them; the crossbar.
void SimBoatReadHulls(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
void SimBoatWriteHulls(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
void SimBoatReadKeels(IKDQFileReader* reader, CSimHull* hull, int32_t* error);
void SimBoatWriteKeels(IKDQFileWriter* writer, CDsgnFrame* hull, int32_t* error);
void SimBoatReadRudders(IKDQFileReader* reader, CSimHull* hull, int32_t* error);
void SimBoatWriteRudders(IKDQFileWriter* writer, CDsgnFrame* hull, int32_t* error);
void SimBoatReadRudderFoil(IKDQFileReader* reader, CSimRudder* rudder, int32_t* error);
void SimBoatWriteRudderFoil(IKDQFileWriter* writer, CDsgnFrame* rudder, int32_t* error);
// The parent is a rudder or the crossbar.
void SimBoatReadJoystick(IKDQFileReader* reader, CSimFrame* parent, int32_t* error);
void SimBoatWriteJoystick(IKDQFileWriter* writer, CDsgnFrame* joystick, int32_t* error);
void SimBoatReadWheels(IKDQFileReader* reader, CSimHull* hull, int32_t* error);
void SimBoatWriteWheels(IKDQFileWriter* writer, CDsgnFrame* hull, int32_t* error);
void SimBoatReadRudderCrossbar(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
void SimBoatWriteRudderCrossbar(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);

// Anchor, propulsion, instruments, vane and water ballast.
void SimBoatReadAnchor(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
void SimBoatWriteAnchor(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
void SimBoatReadSimpleScrewUnit(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
void SimBoatWriteSimpleScrewUnit(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
void SimBoatReadHydroFoil(IKDQFileReader* reader, CSimSimpleScrewUnit* unit, int32_t* error);
void SimBoatWriteHydroFoil(IKDQFileWriter* writer, CDsgnFrame* unit, int32_t* error);
// The engine and screw objects describe the parts the unit made: names, matrices, meshes, the
// engine's sound and the screw's blades and radius.
void SimBoatReadEngine(IKDQFileReader* reader, CSimSimpleScrewUnit* unit, int32_t* error);
void SimBoatWriteEngine(IKDQFileWriter* writer, CDsgnFrame* unit, int32_t* error);
void SimBoatReadScrew(IKDQFileReader* reader, CSimSimpleEngine* engine, int32_t* error);
void SimBoatWriteScrew(IKDQFileWriter* writer, CDsgnFrame* engine, int32_t* error);
void SimBoatReadWaterBallast(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
void SimBoatWriteWaterBallast(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
// One step per instrument; each is the section of its own gate.
#define SIM_BOAT_INSTRUMENT_STEPS(Name)                                                                         \
    void SimBoatRead##Name(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);             \
    void SimBoatWrite##Name(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
SIM_BOAT_INSTRUMENT_STEPS(AirPTSensor)
SIM_BOAT_INSTRUMENT_STEPS(Compass)
SIM_BOAT_INSTRUMENT_STEPS(EchoSounder)
SIM_BOAT_INSTRUMENT_STEPS(GPS)
SIM_BOAT_INSTRUMENT_STEPS(Log)
SIM_BOAT_INSTRUMENT_STEPS(Windsensor)
#undef SIM_BOAT_INSTRUMENT_STEPS

// Ropes, stays and sheets. Rope points name frames of the boat read before them.
void SimBoatReadRopePoints(IKDQFileReader* reader, CSimBoat* boat, CSimRope* rope, int32_t* error);
void SimBoatReadRopeValues(IKDQFileReader* reader, CSimRope* rope, int32_t* error);
void SimBoatReadRopeVisual(IKDQFileReader* reader, CSimRope* rope, int32_t* error);
void SimBoatReadSheetHandling(IKDQFileReader* reader, CSimSheet* sheet, int32_t* error);
void SimBoatReadDualBackstay(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
void SimBoatReadBackstay(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
void SimBoatReadJibStay(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
void SimBoatReadRopes(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
void SimBoatReadForeSheetP(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
void SimBoatReadForeSheetS(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
void SimBoatReadSelfTackingJibSheet(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
void SimBoatReadGennakerSheetP(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
void SimBoatReadGennakerSheetS(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
void SimBoatReadMainSheet(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
void SimBoatReadSpinnakerSheetP(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
void SimBoatReadSpinnakerSheetS(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
void SimBoatWriteDualBackstay(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
void SimBoatWriteBackstay(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
void SimBoatWriteJibStay(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
void SimBoatWriteRopes(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
void SimBoatWriteForeSheetP(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
void SimBoatWriteForeSheetS(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
void SimBoatWriteSelfTackingJibSheet(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
void SimBoatWriteGennakerSheetP(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
void SimBoatWriteGennakerSheetS(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
void SimBoatWriteMainSheet(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
void SimBoatWriteSpinnakerSheetP(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
void SimBoatWriteSpinnakerSheetS(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
// The rope-value record and the rope-visual object of a design rope, as the traveler writes them too.
bool SimBoatWriteRopeValues(IKDQFileWriter* writer, CDsgnFrame* rope, int32_t* error);
bool SimBoatWriteRopeVisual(IKDQFileWriter* writer, CDsgnFrame* rope, int32_t* error);

// The crew record with its groups and members; the cylinders, which name their parent and target.
void SimBoatReadCrew(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
void SimBoatWriteCrew(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
void SimBoatReadCylinders(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
void SimBoatWriteCylinders(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);

// The boat-level spars; the rail section fills the rail the boat made before it.
#define SIM_BOAT_SECTION_STEPS(Name)                                                                            \
    void SimBoatRead##Name(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);             \
    void SimBoatWrite##Name(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
SIM_BOAT_SECTION_STEPS(GennakerPole)
SIM_BOAT_SECTION_STEPS(Rail)
SIM_BOAT_SECTION_STEPS(Traveler)
SIM_BOAT_SECTION_STEPS(SelfTackingJibCar)

// The mast with its visual, boom bracket (boom, main sail), gaff, sprit, vane and spinnaker pole
// (spinnaker).
SIM_BOAT_SECTION_STEPS(Mast)
void SimBoatReadVane(IKDQFileReader* reader, CSimMast* mast, int32_t* error);
void SimBoatWriteVane(IKDQFileWriter* writer, CDsgnFrame* vane, int32_t* error);
void SimBoatReadSprit(IKDQFileReader* reader, CSimMast* mast, int32_t* error);
void SimBoatWriteSprit(IKDQFileWriter* writer, CDsgnFrame* sprit, int32_t* error);
void SimBoatReadSpinnakerPole(IKDQFileReader* reader, CSimMast* mast, int32_t* error);
void SimBoatWriteSpinnakerPole(IKDQFileWriter* writer, CDsgnFrame* pole, int32_t* error);

// The sails: the jib and the gennaker on the boat, the main sail on the boom bracket, the spinnaker on
// the spinnaker pole, each with its cloth visual; the jib and the main sail with their battens.
SIM_BOAT_SECTION_STEPS(Jib)
SIM_BOAT_SECTION_STEPS(Gennaker)
void SimBoatReadMainSail(IKDQFileReader* reader, CSimBoomBracket* bracket, int32_t* error);
void SimBoatWriteMainSail(IKDQFileWriter* writer, CDsgnFrame* mainSail, int32_t* error);
void SimBoatReadSpinnaker(IKDQFileReader* reader, CSimSpinnakerPole* pole, int32_t* error);
void SimBoatWriteSpinnaker(IKDQFileWriter* writer, CDsgnFrame* spinnaker, int32_t* error);
// The cloth visual object of the class; the gennaker's visual takes the name it reads.
void SimBoatReadSailVisual(IKDQFileReader* reader, CSimSail* sail, const char16_t* className, int32_t* error);
void SimBoatReadBattens(IKDQFileReader* reader, CSimSail* sail, CItemArray<SSailBatten>* battens, int32_t* error);
#undef SIM_BOAT_SECTION_STEPS
