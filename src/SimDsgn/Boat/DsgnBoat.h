// CDsgnBoat: the editable boat. A design document whose parts each have a twin in the boat's linked
// simulated boat, with the boat's own mass properties, initial floating state and identity values.
#pragma once

#include "SimDsgn/Boat/DsgnBoatSource.h"
#include "SimDsgn/Boat/DsgnFittings.h"
#include "SimDsgn/Boat/DsgnLaterParts.h"
#include "SimDsgn/Boat/DsgnSelfTackingJibCar.h"
#include "SimDsgn/Frame/DsgnRootFrame.h"

#include "foundation/containers/PtrList.h"

class CSimBoat;
class CSimMainsailTuner;
class CSimManager;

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
    X(JibStay, CDsgnRope, JibStay, jibStay)                                                          \
    X(Log, CDsgnLog, Log, log)                                                                       \
    X(Mainsheet, CDsgnMainsheet, MainSheet, mainSheet)                                               \
    X(Rail, CDsgnRail, Rail, rail)                                                                   \
    X(Mast, CDsgnMast, Mast, mast)                                                                   \
    X(RudderCrossbar, CDsgnRudderCrossbar, RudderCrossbar, rudderCrossbar)                           \
    X(SelfTackingJibSheet, CDsgnSelfTackingJibSheet, SelfTackingJibSheet, selfTackingJibSheet)       \
    X(SimpleScrewUnit, CDsgnSimpleScrewUnit, SimpleScrewUnit, simpleScrewUnit)                       \
    X(SpinnakerSheetP, CDsgnSpinnakerSheetP, SpinnakerSheetP, spinnakerSheetP)                       \
    X(SpinnakerSheetS, CDsgnSpinnakerSheetS, SpinnakerSheetS, spinnakerSheetS)                       \
    X(Traveler, CDsgnTraveler, Traveler, traveler)                                                   \
    X(WaterBallast, CDsgnWaterBallast, WaterBallast, waterBallast)                                   \
    X(Windsensor, CDsgnWindsensor, Windsensor, windsensor)

class CDsgnBoat : public CDsgnRootFrame {
public:
    // Throws CException ("Flag texture does not exists.") when the flag texture cannot be loaded.
    CDsgnBoat(CSimManager* manager, const StrW& flagTexture);
    // Ends a running simulation, then deletes the simulated boat before any design part.
    ~CDsgnBoat() override;

    // The document's file and simulation operations.
    void CreateSim(const StrW* simPath, CSimScene* scene, const SDouble2* geoPosition, float heading,
                   int32_t* error) override;
    void FillProperties(CPropertyTree* tree) override;
    void LoadFile(const StrW* fileName, int32_t* error) override;
    void DeleteSim() override {}
    void SaveFile(const StrW* fileName, bool asText, int32_t* error) override;
    void ExportSim(const StrW* simPath, int32_t* error) override;
    void CopySimState() override {}

    // Create operations make the simulated twin and the design part with one GUID (a zero GUID gets a
    // new one). A kind the boat already has is refused with null and the part kept.
#define DSGN_BOAT_PART_OPS(Name, Class, SimName, simMember)                                         \
    virtual Class* Create##Name(const GUID* guid);                                                  \
    virtual void Delete##Name();                                                                     \
    virtual Class* Get##Name() { return field##Name; }
    DSGN_BOAT_SINGLE_PARTS(DSGN_BOAT_PART_OPS)
#undef DSGN_BOAT_PART_OPS
    // Design part only: the car builds its simulated twin from its mesh file.
    virtual CDsgnSelfTackingJibCar* CreateSelfTackingJibCar(const GUID* guid);
    virtual void DeleteSelfTackingJibCar();
    virtual CDsgnSelfTackingJibCar* GetSelfTackingJibCar() { return fieldSelfTackingJibCar; }
    virtual CDsgnHull* AddHull(const GUID* guid);
    virtual void RemoveHull(CDsgnHull* hull);
    virtual CDsgnHull* GetHull(int32_t index);
    virtual int32_t GetHullCount() { return hulls.count; }
    virtual CDsgnRope* AddRope(const GUID* guid);
    virtual void RemoveRope(CDsgnRope* rope);
    virtual CDsgnRope* GetRope(int32_t index);
    virtual int32_t GetRopeCount() { return ropes.count; }

    virtual const GUID* GetBoatGUID() { return &boatGuid; }
    virtual const SFloat3* GetCG() { return &cg; }
    virtual CDsgnCrew* GetCrew() { return crew; }
    virtual float GetCtrlRudderSensDsgn() { return ctrlRudderSensDsgn; }
    virtual const SFloat3* GetInertia() { return &inertia; }
    // Null: the tuner comes with the mast's design part.
    virtual CSimMainsailTuner* GetMainsailTuner() { return nullptr; }
    virtual float GetMass() { return massValue; }
    virtual uint32_t GetProductID() { return productID; }
    virtual int32_t GetRaceClass() { return raceClass; }
    virtual float GetRightMomentFactor() { return rightMomentFactor; }
    virtual int32_t GetShipType() { return shipType; }
    virtual const StrW* GetSndHorn() { return &sndHorn; }
    // {z, rx, ry}.
    virtual const SFloat3* GetState0() { return &state0; }
    virtual float GetSpareFactor() { return spareFactor; }
    virtual const uint32_t* GetBoatVersion() { return &boatVersion; }

    // Each setter marks the document modified, also for an unchanged value, except SetProductID.
    virtual void SetCtrlRudderSensDsgn(float value);
    virtual void SetBoatGUID(const GUID* value);
    virtual void SetInertia(const SFloat3* value);
    // The boat frame's point masses become the box that stands for these values, or none when
    // SimIsValidMassInertia refuses them.
    virtual void SetMassProperties(float mass, const SFloat3* centre, const SFloat3* moments);
    virtual void SetProductID(uint32_t value) { productID = value; }
    virtual void SetRaceClass(int32_t value);
    virtual void SetRightMomentFactor(float value);
    virtual void SetShipType(int32_t value);
    virtual void SetSndHorn(const StrW* value);
    virtual void SetState0(const SFloat3* value);
    virtual void SetSpareFactor(float value);
    virtual void SetBoatVersion(uint32_t value);

    CSimBoat* SimBoat() const;
    // True when any part besides the crew container is there.
    bool HasParts() const;
    // What the simulated-boat file's writer reads of this design.
    IBoatDesignSource* Source() { return &source; }

private:
    template <typename Design, typename Sim>
    Design* CreatePart(Design*& field, Sim* (CSimBoat::*factory)(const GUID&), const GUID* guid);
    template <typename Design, typename Sim>
    void DeletePart(Design*& field, Sim* CSimBoat::*simMember);
    template <typename Design, typename Sim>
    Design* AddListPart(CPtrList<Design>& list, Sim* (CSimBoat::*factory)(const GUID&), const GUID* guid);
    template <typename Design, typename Sim>
    void RemoveListPart(CPtrList<Design>& list, CPtrList<Sim>& simList, Design* part);

#define DSGN_BOAT_PART_FIELD(Name, Class, SimName, simMember) Class* field##Name = nullptr;
    DSGN_BOAT_SINGLE_PARTS(DSGN_BOAT_PART_FIELD)
#undef DSGN_BOAT_PART_FIELD
    CDsgnSelfTackingJibCar* fieldSelfTackingJibCar = nullptr;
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
};
