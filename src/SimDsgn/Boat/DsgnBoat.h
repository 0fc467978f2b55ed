// CDsgnBoat: the editable boat. A design document whose parts each have a twin in the boat's linked
// simulated boat, with the boat's own mass properties, initial floating state and identity values.
#pragma once

#include "SimDsgn/Boat/DsgnAnchor.h"
#include "SimDsgn/Boat/DsgnBoatSource.h"
#include "SimDsgn/Boat/DsgnCrew.h"
#include "SimDsgn/Boat/DsgnFittings.h"
#include "SimDsgn/Boat/DsgnHull.h"
#include "SimDsgn/Boat/DsgnDownwindSail.h"
#include "SimDsgn/Boat/DsgnMast.h"
#include "SimDsgn/Boat/DsgnRailBackstay.h"
#include "SimDsgn/Boat/DsgnPropulsion.h"
#include "SimDsgn/Boat/DsgnRope.h"
#include "SimDsgn/Boat/DsgnSail.h"
#include "SimDsgn/Boat/DsgnSelfTackingJibCar.h"
#include "SimDsgn/Boat/DsgnSheet.h"
#include "SimDsgn/Boat/DsgnTraveler.h"
#include "SimDsgn/Frame/DsgnRootFrame.h"

#include "SimObj/Sails/SimMainsailTuner.h"

#include "foundation/containers/PtrList.h"

#include <memory>
#include <utility>
#include <vector>

class CPhysBoat;
class CSimBoat;
class CSimMainsailTuner;
class CSimManager;

// The sail-label texts of the boat's simulated twins: the national letters are the first text, the
// sail number the second.
inline constexpr char16_t kDsgnBoatNationality[] = u"NED";
inline constexpr char16_t kDsgnBoatSailNumber[] = u"059";

// The single parts whose simulated twin the simulated boat's factory makes: (design name, design
// class, simulated boat factory and member).
#define DSGN_BOAT_SINGLE_PARTS(X)                                                                   \
    X(AirPTSensor, CDsgnAirPTSensor, AirPTSensor, airPTSensor)                                       \
    X(Anchor, CDsgnAnchor, Anchor, anchor)                                                           \
    X(Backstay, CDsgnRope, Backstay, backstay)                                                       \
    X(Compass, CDsgnCompass, Compass, compass)                                                       \
    X(DualBackstay, CDsgnDualBackstay, DualBackstay, dualBackstay)                                   \
    X(EchoSounder, CDsgnEchoSounder, EchoSounder, echoSounder)                                       \
    X(ForesheetP, CDsgnForesheetP, ForeSheetP, foreSheetP)                                           \
    X(ForesheetS, CDsgnForesheetS, ForeSheetS, foreSheetS)                                           \
    X(Gennaker, CDsgnGennaker, Gennaker, gennaker)                                                   \
    X(GennakerPole, CDsgnGennakerPole, GennakerPole, gennakerPole)                                   \
    X(GennakerSheetP, CDsgnGennakerSheetP, GennakerSheetP, gennakerSheetP)                           \
    X(GennakerSheetS, CDsgnGennakerSheetS, GennakerSheetS, gennakerSheetS)                           \
    X(GPS, CDsgnGPS, GPS, gps)                                                                       \
    X(Jib, CDsgnJib, Jib, jib)                                                                       \
    X(Log, CDsgnLog, Log, log)                                                                       \
    X(Mainsheet, CDsgnMainsheet, MainSheet, mainSheet)                                               \
    X(Rail, CDsgnRail, Rail, rail)                                                                   \
    X(RudderCrossbar, CDsgnRudderCrossbar, RudderCrossbar, rudderCrossbar)                           \
    X(SelfTackingJibSheet, CDsgnSelfTackingJibSheet, SelfTackingJibSheet, selfTackingJibSheet)       \
    X(SimpleScrewUnit, CDsgnSimpleScrewUnit, SimpleScrewUnit, simpleScrewUnit)                       \
    X(SpinnakerSheetP, CDsgnSpinnakerSheetP, SpinnakerSheetP, spinnakerSheetP)                       \
    X(SpinnakerSheetS, CDsgnSpinnakerSheetS, SpinnakerSheetS, spinnakerSheetS)                       \
    X(Traveler, CDsgnTraveler, Traveler, traveler)                                                   \
    X(WaterBallast, CDsgnWaterBallast, WaterBallast, waterBallast)                                   \
    X(Windsensor, CDsgnWindsensor, Windsensor, windsensor)

class CDsgnBoat final : public TDsgnRootFace<IDsgnBoat> {
public:
    // Throws CException ("Flag texture does not exists.") when the flag texture cannot be loaded.
    CDsgnBoat(CSimManager* manager, const StrW& flagTexture);
    // Ends a running simulation, then deletes the simulated boat before any design part.
    ~CDsgnBoat() override;

    // What a sailable boat still lacks, boat first (CheckAll then asks the parts).
    void Check(CStrWList<void>* messages, void* context) override;
    // The document's file and simulation operations. CreateSim ends a simulation still running and,
    // when it fails (an error code or an exception, which it lets through), leaves none running and
    // nothing of its own in the scene; the export refuses a crew member without a figure before it
    // writes anything, then writes both files under temporary names and puts them in place only when
    // both succeeded. Each of these and SaveFile leave in errorText what the failure has to say beyond
    // its code. A scene deleted first ends the simulation itself (CDsgnRootFrame::WatchScene).
    void CreateSim(const StrW* simPath, CSimScene* scene, const SDouble2* geoPosition, float heading,
                   int32_t* error) override;
    void FillProperties(CPropertyTree* tree) override;
    void LoadFile(const StrW* fileName, int32_t* error) override;
    void DeleteSim() override;
    void SaveFile(const StrW* fileName, bool asText, int32_t* error) override;
    void ExportSim(const StrW* simPath, int32_t* error) override;
    void CopySimState() override;
    // A refused placement (0xc) changes nothing; after any other failure, an exception included,
    // no simulation runs, not even the one that ran before.
    void BuildSim(CSimScene* scene, const SDouble2* geoPosition, float heading, int32_t* error) override;

    // Create operations make the simulated twin and the design part with one GUID (a zero GUID gets a
    // new one). A kind the boat already has is refused with null and the part kept.
#define DSGN_BOAT_PART_OPS(Name, Class, SimName, simMember)                                         \
    Class* Create##Name(const GUID* guid) override;                                                 \
    void Delete##Name() override;                                                                    \
    Class* Get##Name() override { return field##Name; }
    DSGN_BOAT_SINGLE_PARTS(DSGN_BOAT_PART_OPS)
#undef DSGN_BOAT_PART_OPS
    // Design part only: the car builds its simulated twin from its mesh file.
    CDsgnSelfTackingJibCar* CreateSelfTackingJibCar(const GUID* guid) override;
    void DeleteSelfTackingJibCar() override;
    CDsgnSelfTackingJibCar* GetSelfTackingJibCar() override { return fieldSelfTackingJibCar; }
    // The jib is unlinked from the stay before the stay goes.
    CDsgnRope* CreateJibStay(const GUID* guid) override;
    void DeleteJibStay() override;
    CDsgnRope* GetJibStay() override { return fieldJibStay; }
    // The mast comes with the boat's mainsail tuner, which goes with it.
    CDsgnMast* CreateMast(const GUID* guid) override;
    void DeleteMast() override;
    CDsgnMast* GetMast() override { return fieldMast; }
    CDsgnHull* AddHull(const GUID* guid) override;
    void RemoveHull(IDsgnHull* hull) override;
    CDsgnHull* GetHull(int32_t index) override;
    int32_t GetHullCount() override { return hulls.count; }
    CDsgnRope* AddRope(const GUID* guid) override;
    void RemoveRope(IDsgnRope* rope) override;
    CDsgnRope* GetRope(int32_t index) override;
    int32_t GetRopeCount() override { return ropes.count; }

    const GUID* GetBoatGUID() override { return &boatGuid; }
    const SFloat3* GetCG() override { return &cg; }
    CDsgnCrew* GetCrew() override { return crew; }
    float GetCtrlRudderSensDsgn() override { return ctrlRudderSensDsgn; }
    const SFloat3* GetInertia() override { return &inertia; }
    // Of the running simulation's physics boat; null, zeros and nothing without one.
    const SFloat3* GetSimCG() override;
    void GetSimInertia(SFloat3* out) override;
    float GetSimMass() override;
    void SetSimLockMask(uint32_t mask) override;
    // Null without a mast.
    // The engine's own tuner type: the covariant answer of the host's interface.
    CSimMainsailTuner* GetMainsailTuner() override { return mainsailTuner.get(); }
    float GetMass() override { return massValue; }
    uint32_t GetProductID() override { return productID; }
    int32_t GetRaceClass() override { return raceClass; }
    float GetRightMomentFactor() override { return rightMomentFactor; }
    int32_t GetShipType() override { return shipType; }
    const StrW* GetSndHorn() override { return &sndHorn; }
    // {z, rx, ry}.
    const SFloat3* GetState0() override { return &state0; }
    float GetSpareFactor() override { return spareFactor; }
    const uint32_t* GetBoatVersion() override { return &boatVersion; }

    // Each setter marks the document modified, also for an unchanged value, except SetProductID.
    void SetCtrlRudderSensDsgn(float value) override;
    void SetBoatGUID(const GUID* value) override;
    void SetInertia(const SFloat3* value) override;
    // The boat frame's point masses become the box that stands for these values, or none when
    // SimIsValidMassInertia refuses them.
    void SetMassProperties(float mass, const SFloat3* centre, const SFloat3* moments) override;
    void SetProductID(uint32_t value) override { productID = value; }
    void SetRaceClass(int32_t value) override;
    void SetRightMomentFactor(float value) override;
    void SetShipType(int32_t value) override;
    void SetSndHorn(const StrW* value) override;
    void SetState0(const SFloat3* value) override;
    void SetSpareFactor(float value) override;
    void SetBoatVersion(uint32_t value) override;
    IPhysBoat* GetSimPhysics() override;
    const StrW* GetErrorText() override { return &errorText; }

    CSimBoat* SimBoat() const;
    // True when any part besides the crew container is there.
    bool HasParts() const;
    // What the simulated-boat file's writer reads of this design.
    IBoatDesignSource* Source() { return &source; }
    // The running simulation: the boat loaded from the exported files and its physics; null when none.
    CSimBoat* RuntimeSimBoat() const { return runtimeSimBoat; }
    CPhysBoat* PhysBoat() const { return physBoat; }

private:
    // Runs a step of a build; whatever it throws ends the simulation, its text kept for GetErrorText,
    // and goes on to the caller.
    template <typename Step>
    void EndSimOnThrow(Step step);
public:
    // A sound the simulated boat loads, with the part that names it and the part's kind.
    struct SLoadedSound {
        CDsgnFrame* part;
        const char16_t* kind;
        const StrW* file;
    };

private:
    // The text names the file the user asked for, not its temporary name.
    void SaveAsFailed(const StrW& file, const StrW& temporary, int32_t code) override;
    std::vector<SLoadedSound> LoadedSounds();
    // The check's and the export's words for a boat without a valid mass and inertia.
    StrW MassInvalidText();
    // CreateSim's steps after the checks; on a failure it returns (or throws) with whatever it made
    // still in the fields, for CreateSim to end.
    void LoadAndPlaceSim(const StrW& simPath, CSimScene* scene, const SDouble2* geoPosition, float heading,
                         int32_t* error);
    template <typename Design, typename Sim>
    Design* CreatePart(Design*& field, Sim* (CSimBoat::*factory)(const GUID&), const GUID* guid);
    template <typename Design, typename Sim>
    void DeletePart(Design*& field, Sim* CSimBoat::*simMember);
    template <typename Design, typename Sim>
    Design* AddListPart(CPtrList<Design>& list, Sim* (CSimBoat::*factory)(const GUID&), const GUID* guid);
    template <typename Design, typename Sim, typename PartFace>
    void RemoveListPart(CPtrList<Design>& list, CPtrList<Sim>& simList, PartFace* part);

#define DSGN_BOAT_PART_FIELD(Name, Class, SimName, simMember) Class* field##Name = nullptr;
    DSGN_BOAT_SINGLE_PARTS(DSGN_BOAT_PART_FIELD)
#undef DSGN_BOAT_PART_FIELD
    CDsgnSelfTackingJibCar* fieldSelfTackingJibCar = nullptr;
    CDsgnRope* fieldJibStay = nullptr;
    CDsgnMast* fieldMast = nullptr;
    std::unique_ptr<CSimMainsailTuner> mainsailTuner;
    CPtrList<CDsgnHull> hulls; // not owning: the tree owns them; creation order
    CPtrList<CDsgnRope> ropes; // the free ropes
    CDsgnCrew* crew = nullptr;
    GUID boatGuid = kGUIDNull; // the boat's identity in files; the frame GUID is another
    SFloat3 cg = {0, 0, 0};
    SFloat3 inertia = {0, 0, 0};
    float ctrlRudderSensDsgn = 0.7f;
    float massValue = 0; // kg
    uint32_t productID = 29;
    int32_t raceClass = 0; // 0 to 15
    float rightMomentFactor = 1.0f;
    StrW sndHorn;
    int32_t shipType = 1; // 1 or 2
    SFloat3 state0 = {0, 0, 0};
    float spareFactor = 1.0f; // kept for its accessors; not saved
    uint32_t boatVersion = 0x01000000;
    CDsgnBoatSource source{this};
    // What the last save, export or build said beyond its code; empty when it had nothing more.
    StrW errorText;
    CSimBoat* runtimeSimBoat = nullptr; // owned while a simulation runs
    CPhysBoat* physBoat = nullptr;      // owned while a simulation runs
};
