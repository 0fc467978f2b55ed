// The floater physics file ".mvfltphys": the "CPhysFloater" object with the floater's masses, inertia,
// equilibrium attitude and its water and wind coefficients.
#pragma once

#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CKDQFileReader;
class CPhysFloaterImpl;
class IKDQFileReader;
class IKDQFileWriter;

extern const char16_t kFloaterPhysFileKind[];
inline constexpr uint32_t kFloaterPhysFileVersion = 0x01000000;

// The design values the file carries besides the equilibrium attitude, under their file keys.
struct SFloaterPhysValues {
    SFloat3 AeroArea, AeroCenter, AeroCd, CG;
    float EFactor, HydroArea;
    SFloat3 HydroAreaProj, HydroCenter, HydroCd;
    float HydroCdRz;
    SFloat2 HydroDR;
    float HydroDz;
    SFloat2 HydroKR;
    float HydroKz;
    SFloat3 Inertia;
    float Mass, MatE, MatStrainMax, MatStressMax;
    SFloat3 PosFloater;
    float Radius;
};

// What the writer reads of a floater design: its values, and its attitude R0 and position Pos0 at
// rest.
class IFloaterPhysDesignSource {
public:
    virtual ~IFloaterPhysDesignSource() = default;
    virtual void GetPhysValues(SFloaterPhysValues* values) = 0;
    virtual SFloat3 GetR0() = 0;
    virtual SFloat3 GetPos0() = 0;
};

// The floater's frame holds its waterline box already (the floater file comes first). Any readable
// "FileVersion" loads. A failed read leaves the floater as it was.
void PhysFloaterLoad(const StrW& fileName, bool refuseText, CPhysFloaterImpl* floater, int32_t* error);
void PhysFloaterRead(CKDQFileReader& reader, CPhysFloaterImpl* floater, int32_t* error);
void PhysFloaterReadSection(IKDQFileReader* reader, CPhysFloaterImpl* floater, int32_t* error);

// Written to a temporary name and renamed: a failed save keeps the old file.
void PhysFloaterSave(const StrW& fileName, IFloaterPhysDesignSource* design, int32_t* error);
void PhysFloaterWriteSection(IKDQFileWriter* writer, IFloaterPhysDesignSource* design, int32_t* error);

// "FileHeader" equal to the kind and any readable "FileVersion".
bool PhysFileReadKind(CKDQFileReader& reader, const char16_t* kind, int32_t* error);
