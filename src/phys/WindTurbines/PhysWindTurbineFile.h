// The wind-turbine physics file ".mvwndphys": the nacelle's three lookup tables and the hub's turning
// direction, in objects "CPhysWindTurbine", "CPhysNacelle" and "CPhysHub".
#pragma once

#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CKDQFileReader;
class CPhysHub;
class CPhysNacelle;
class CPhysWindTurbine;
class IKDQFileWriter;

extern const char16_t kWindTurbinePhysFileKind[];
inline constexpr uint32_t kWindTurbinePhysFileVersion = 0x01000000;

enum EPhysTurbineTable : int32_t { kTurbineLookupPitch, kTurbineLookupPower, kTurbineLookupVRotor };

// What the writer reads of a wind-turbine design.
class IWindTurbinePhysDesignSource {
public:
    virtual ~IWindTurbinePhysDesignSource() = default;
    virtual bool HasNacelle() = 0;
    virtual bool HasHub() = 0;
    // The nacelle's table: its pairs (wind speed, value) and their count.
    virtual void GetLookup(EPhysTurbineTable table, int32_t* count, const SFloat2** pairs) = 0;
    virtual int32_t GetDirection() = 0;
};

// Any readable "FileVersion" loads; a failure leaves the tables read so far.
void PhysWindTurbineLoad(const StrW& fileName, bool refuseText, CPhysWindTurbine* turbine, int32_t* error);
void PhysWindTurbineRead(CKDQFileReader& reader, CPhysWindTurbine* turbine, int32_t* error);
void PhysWindTurbineReadSection(CKDQFileReader* reader, CPhysWindTurbine* turbine, int32_t* error);
void PhysWindTurbineReadNacelle(CKDQFileReader* reader, CPhysNacelle* nacelle, int32_t* error);
void PhysWindTurbineReadHub(CKDQFileReader* reader, CPhysHub* hub, int32_t* error);

// Written to a temporary name and renamed: a failed save keeps the old file.
void PhysWindTurbineSave(const StrW& fileName, IWindTurbinePhysDesignSource* design, int32_t* error);
void PhysWindTurbineWriteSection(IKDQFileWriter* writer, IWindTurbinePhysDesignSource* design, int32_t* error);
void PhysWindTurbineWriteNacelle(IKDQFileWriter* writer, IWindTurbinePhysDesignSource* design, int32_t* error);
void PhysWindTurbineWriteHub(IKDQFileWriter* writer, IWindTurbinePhysDesignSource* design, int32_t* error);
