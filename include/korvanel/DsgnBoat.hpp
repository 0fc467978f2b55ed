// The boat design and its parts as C++ hosts reach them: DsgnBoatCreate hands out an IDsgnBoat, and
// DsgnBoatFileHeaderCreate an IDsgnBoatFileHeader (KvInterfaceOf converts the handles). Only the engine
// implements these classes. Parts belong to their boat; a host never deletes one itself.
#pragma once

#include "korvanel/DsgnBoat.h"
#include "korvanel/DsgnFrame.hpp"
#include "korvanel/Object.hpp"
#include "korvanel/foundation/Guid.h"
#include "korvanel/foundation/StringLists.hpp"

#include <stdint.h>

// Identity, versions, names and product of a boat design. Versions are packed with the major number
// in the highest byte. The lists stay the header's own; the setters copy the given lists.
class IDsgnBoatFileHeader : public CObject {
public:
    virtual CStrWList<void>* GetDescriptions() = 0;
    virtual void GetFileVersion(uint32_t* version) = 0;
    virtual const KvGUID* GetGUID() = 0;
    virtual CStrWList<void>* GetNames() = 0;
    virtual uint32_t GetProductID() = 0;
    // 1 or 2.
    virtual int32_t GetShipType() = 0;
    virtual void GetBoatVersion(uint32_t* version) = 0;
    virtual void SetDescriptions(const CStrWList<void>* list) = 0;
    virtual void SetFileVersion(uint32_t version) = 0;
    virtual void SetGUID(const KvGUID* guid) = 0;
    virtual void SetNames(const CStrWList<void>* list) = 0;
    virtual void SetProductID(uint32_t value) = 0;
    virtual void SetShipType(int32_t value) = 0;
    virtual void SetBoatVersion(uint32_t version) = 0;
};

class CSimMainsailTuner;

// The instruments, the wind vane and the water ballast only place themselves: their operations are
// those of every design frame.
class IDsgnAirPTSensor : public IDsgnFrame {};
class IDsgnCompass : public IDsgnFrame {};
class IDsgnEchoSounder : public IDsgnFrame {};
class IDsgnGPS : public IDsgnFrame {};
class IDsgnLog : public IDsgnFrame {};
class IDsgnWindsensor : public IDsgnFrame {};
class IDsgnVane : public IDsgnFrame {};
class IDsgnWaterBallast : public IDsgnFrame {};

// The parts whose own operations come with later design work; until then they are design frames.
class IDsgnAnchor : public IDsgnFrame {};
class IDsgnDualBackstay : public IDsgnFrame {};
class IDsgnGennaker : public IDsgnFrame {};
class IDsgnGennakerPole : public IDsgnFrame {};
class IDsgnHull : public IDsgnFrame {};
class IDsgnJib : public IDsgnFrame {};
class IDsgnMast : public IDsgnFrame {};
class IDsgnRail : public IDsgnFrame {};
class IDsgnRope : public IDsgnFrame {};
class IDsgnRudderCrossbar : public IDsgnFrame {};
class IDsgnSimpleScrewUnit : public IDsgnFrame {};
class IDsgnTraveler : public IDsgnFrame {};
class IDsgnCrew : public IDsgnFrame {};
class IDsgnSheet : public IDsgnFrame {};
class IDsgnForesheetP : public IDsgnSheet {};
class IDsgnForesheetS : public IDsgnSheet {};
class IDsgnGennakerSheetP : public IDsgnSheet {};
class IDsgnGennakerSheetS : public IDsgnSheet {};
class IDsgnMainsheet : public IDsgnSheet {};
class IDsgnSelfTackingJibSheet : public IDsgnSheet {};
class IDsgnSpinnakerSheetP : public IDsgnSheet {};
class IDsgnSpinnakerSheetS : public IDsgnSheet {};

// The car of a self-tacking jib: its simulated twin is built from its mesh file.
class IDsgnSelfTackingJibCar : public IDsgnFrame {
public:
    virtual const StrW* GetFileName() = 0;
    // Radians about z.
    virtual float GetMaxJibRz() = 0;
    // The same name does nothing; another rebuilds the simulated car. *error: 0 or the car's load code,
    // which also empties the name.
    virtual void SetFileName(const StrW* fileName, int32_t* error) = 0;
    virtual void SetMaxJibRz(float value) = 0;
};

// The editable boat: a design document with its parts and the boat's own values. Operations in slot
// order after those of IDsgnRootFrame.
class IDsgnBoat : public IDsgnRootFrame {
public:
    // One create operation per part kind: the simulated twin and the design part with one GUID (null or
    // zero: a new one). A kind the boat already has is refused with null. Hulls and free ropes are lists.
    virtual IDsgnAirPTSensor* CreateAirPTSensor(const KvGUID* guid) = 0;
    virtual IDsgnAnchor* CreateAnchor(const KvGUID* guid) = 0;
    virtual IDsgnRope* CreateBackstay(const KvGUID* guid) = 0;
    virtual IDsgnCompass* CreateCompass(const KvGUID* guid) = 0;
    virtual IDsgnDualBackstay* CreateDualBackstay(const KvGUID* guid) = 0;
    virtual IDsgnEchoSounder* CreateEchoSounder(const KvGUID* guid) = 0;
    virtual IDsgnForesheetP* CreateForesheetP(const KvGUID* guid) = 0;
    virtual IDsgnForesheetS* CreateForesheetS(const KvGUID* guid) = 0;
    virtual IDsgnGennaker* CreateGennaker(const KvGUID* guid) = 0;
    virtual IDsgnGennakerPole* CreateGennakerPole(const KvGUID* guid) = 0;
    virtual IDsgnGennakerSheetP* CreateGennakerSheetP(const KvGUID* guid) = 0;
    virtual IDsgnGennakerSheetS* CreateGennakerSheetS(const KvGUID* guid) = 0;
    virtual IDsgnGPS* CreateGPS(const KvGUID* guid) = 0;
    virtual IDsgnHull* AddHull(const KvGUID* guid) = 0;
    virtual IDsgnJib* CreateJib(const KvGUID* guid) = 0;
    virtual IDsgnRope* CreateJibStay(const KvGUID* guid) = 0;
    virtual IDsgnLog* CreateLog(const KvGUID* guid) = 0;
    virtual IDsgnMainsheet* CreateMainsheet(const KvGUID* guid) = 0;
    virtual IDsgnRail* CreateRail(const KvGUID* guid) = 0;
    virtual IDsgnMast* CreateMast(const KvGUID* guid) = 0;
    virtual IDsgnRope* AddRope(const KvGUID* guid) = 0;
    virtual IDsgnRudderCrossbar* CreateRudderCrossbar(const KvGUID* guid) = 0;
    virtual IDsgnSelfTackingJibCar* CreateSelfTackingJibCar(const KvGUID* guid) = 0;
    virtual IDsgnSelfTackingJibSheet* CreateSelfTackingJibSheet(const KvGUID* guid) = 0;
    virtual IDsgnSimpleScrewUnit* CreateSimpleScrewUnit(const KvGUID* guid) = 0;
    virtual IDsgnSpinnakerSheetP* CreateSpinnakerSheetP(const KvGUID* guid) = 0;
    virtual IDsgnSpinnakerSheetS* CreateSpinnakerSheetS(const KvGUID* guid) = 0;
    virtual IDsgnTraveler* CreateTraveler(const KvGUID* guid) = 0;
    virtual IDsgnWaterBallast* CreateWaterBallast(const KvGUID* guid) = 0;
    virtual IDsgnWindsensor* CreateWindsensor(const KvGUID* guid) = 0;
    // Deleting a missing part does nothing.
    virtual void DeleteAirPTSensor() = 0;
    virtual void DeleteAnchor() = 0;
    virtual void DeleteBackstay() = 0;
    virtual void DeleteCompass() = 0;
    virtual void DeleteDualBackstay() = 0;
    virtual void DeleteEchoSounder() = 0;
    virtual void DeleteForesheetP() = 0;
    virtual void DeleteForesheetS() = 0;
    virtual void DeleteGennaker() = 0;
    virtual void DeleteGennakerPole() = 0;
    virtual void DeleteGennakerSheetP() = 0;
    virtual void DeleteGennakerSheetS() = 0;
    virtual void DeleteGPS() = 0;
    virtual void RemoveHull(IDsgnHull* part) = 0;
    virtual void DeleteJib() = 0;
    virtual void DeleteJibStay() = 0;
    virtual void DeleteLog() = 0;
    virtual void DeleteMainsheet() = 0;
    virtual void DeleteRail() = 0;
    virtual void DeleteMast() = 0;
    virtual void RemoveRope(IDsgnRope* part) = 0;
    virtual void DeleteRudderCrossbar() = 0;
    virtual void DeleteSelfTackingJibCar() = 0;
    virtual void DeleteSelfTackingJibSheet() = 0;
    virtual void DeleteSimpleScrewUnit() = 0;
    virtual void DeleteSpinnakerSheetP() = 0;
    virtual void DeleteSpinnakerSheetS() = 0;
    virtual void DeleteTraveler() = 0;
    virtual void DeleteWaterBallast() = 0;
    virtual void DeleteWindsensor() = 0;
    // Null for a part the boat lacks. The three simulation values need a running simulation.
    virtual IDsgnAirPTSensor* GetAirPTSensor() = 0;
    virtual IDsgnAnchor* GetAnchor() = 0;
    virtual IDsgnRope* GetBackstay() = 0;
    virtual const KvGUID* GetBoatGUID() = 0;
    virtual IDsgnCompass* GetCompass() = 0;
    virtual const SFloat3* GetCG() = 0;
    virtual IDsgnCrew* GetCrew() = 0;
    virtual float GetCtrlRudderSensDsgn() = 0;
    virtual const SFloat3* GetSimCG() = 0;
    virtual void GetSimInertia(SFloat3* out) = 0;
    virtual float GetSimMass() = 0;
    virtual IDsgnDualBackstay* GetDualBackstay() = 0;
    virtual IDsgnEchoSounder* GetEchoSounder() = 0;
    virtual IDsgnForesheetP* GetForesheetP() = 0;
    virtual IDsgnForesheetS* GetForesheetS() = 0;
    virtual IDsgnGennaker* GetGennaker() = 0;
    virtual IDsgnGennakerPole* GetGennakerPole() = 0;
    virtual IDsgnGennakerSheetP* GetGennakerSheetP() = 0;
    virtual IDsgnGennakerSheetS* GetGennakerSheetS() = 0;
    virtual IDsgnGPS* GetGPS() = 0;
    virtual IDsgnHull* GetHull(int32_t index) = 0;
    virtual int32_t GetHullCount() = 0;
    virtual const SFloat3* GetInertia() = 0;
    virtual IDsgnJib* GetJib() = 0;
    virtual IDsgnRope* GetJibStay() = 0;
    virtual IDsgnLog* GetLog() = 0;
    virtual CSimMainsailTuner* GetMainsailTuner() = 0;
    virtual IDsgnMainsheet* GetMainsheet() = 0;
    virtual IDsgnRail* GetRail() = 0;
    virtual float GetMass() = 0;
    virtual IDsgnMast* GetMast() = 0;
    virtual uint32_t GetProductID() = 0;
    virtual int32_t GetRaceClass() = 0;
    virtual float GetRightMomentFactor() = 0;
    virtual IDsgnRope* GetRope(int32_t index) = 0;
    virtual int32_t GetRopeCount() = 0;
    virtual IDsgnRudderCrossbar* GetRudderCrossbar() = 0;
    virtual IDsgnSelfTackingJibCar* GetSelfTackingJibCar() = 0;
    virtual IDsgnSelfTackingJibSheet* GetSelfTackingJibSheet() = 0;
    virtual int32_t GetShipType() = 0;
    virtual IDsgnSimpleScrewUnit* GetSimpleScrewUnit() = 0;
    virtual const StrW* GetSndHorn() = 0;
    virtual IDsgnSpinnakerSheetP* GetSpinnakerSheetP() = 0;
    virtual IDsgnSpinnakerSheetS* GetSpinnakerSheetS() = 0;
    virtual const SFloat3* GetState0() = 0;
    virtual IDsgnTraveler* GetTraveler() = 0;
    virtual float GetSpareFactor() = 0;
    virtual const uint32_t* GetBoatVersion() = 0;
    virtual IDsgnWaterBallast* GetWaterBallast() = 0;
    virtual IDsgnWindsensor* GetWindsensor() = 0;
    // Each marks the document modified, also for an unchanged value, except SetProductID and SetSimLockMask.
    virtual void SetCtrlRudderSensDsgn(float value) = 0;
    virtual void SetSimLockMask(uint32_t mask) = 0;
    virtual void SetBoatGUID(const KvGUID* guid) = 0;
    virtual void SetInertia(const SFloat3* value) = 0;
    virtual void SetMassProperties(float mass, const SFloat3* centre, const SFloat3* moments) = 0;
    virtual void SetProductID(uint32_t value) = 0;
    virtual void SetRaceClass(int32_t value) = 0;
    virtual void SetRightMomentFactor(float value) = 0;
    virtual void SetShipType(int32_t value) = 0;
    virtual void SetSndHorn(const StrW* value) = 0;
    virtual void SetState0(const SFloat3* value) = 0;
    virtual void SetSpareFactor(float value) = 0;
    virtual void SetBoatVersion(uint32_t version) = 0;
};
