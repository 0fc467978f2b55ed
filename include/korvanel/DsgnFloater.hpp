// Floater and wind-turbine designs as C++ hosts reach them: DsgnFloaterCreate hands out an
// IDsgnFloater, DsgnWindTurbineCreate an IDsgnWindTurbine, and the header exports their file headers
// (KvInterfaceOf converts the handles). Only the engine implements these classes. Parts belong to
// their turbine; a host never deletes one itself. Values a getter answers by address stay the
// object's own. A null value pointer is met as the design frames meet it (korvanel/DsgnFrame.hpp):
// a setter or adder keeps what it holds.
#pragma once

#include "korvanel/DsgnFloater.h"
#include "korvanel/DsgnFrame.hpp"
#include "korvanel/Object.hpp"
#include "korvanel/foundation/Guid.h"
#include "korvanel/foundation/StringLists.hpp"

#include <stdint.h>

class CSimCalcMesh;

// Identity, versions and texts of a floater or wind-turbine design file. Versions are packed with
// the major number in the highest byte. The lists stay the header's own; the setters copy the given
// lists (a null list empties the header's). A null GUID changes nothing; a null output is skipped.
class IDsgnObjectFileHeader : public CObject {
public:
    virtual CStrWList<void>* GetDescriptions() = 0;
    virtual void GetFileVersion(uint32_t* version) = 0;
    virtual const KvGUID* GetGUID() = 0;
    virtual CStrWList<void>* GetNames() = 0;
    // The design's own version: "FloaterVersion" or "WindTurbineVersion".
    virtual void GetVersion(uint32_t* version) = 0;
    virtual void SetDescriptions(const CStrWList<void>* list) = 0;
    virtual void SetFileVersion(uint32_t version) = 0;
    virtual void SetGUID(const KvGUID* guid) = 0;
    virtual void SetNames(const CStrWList<void>* list) = 0;
    virtual void SetVersion(uint32_t version) = 0;
};

class IDsgnFloaterFileHeader : public IDsgnObjectFileHeader {};
class IDsgnWindTurbineFileHeader : public IDsgnObjectFileHeader {};

// The design waterline in floater coordinates; XMin 1e32 and XMax -1e32 (likewise y) when the hull
// does not cross the water surface.
typedef struct SDsgnWaterline {
    float xMin, xMax, yMin, yMax;
} SDsgnWaterline;

// A floating object: a buoy, a mark, a boat at anchor. Its hull (the calculation mesh) and where
// Pos0 and R0 put it against the water surface z = 0 give the computed values (areas, centres,
// waterline, displaced mass, stiffness and damping), recomputed whenever the mesh, Pos0 or R0
// changes. Units are SI, angles radians.
class IDsgnFloater : public IDsgnRootFrame {
public:
    // Areas of the above-water surface projected along x, y and z.
    virtual const SFloat3* GetAeroArea() = 0;
    virtual const SFloat3* GetAeroCd() = 0;
    virtual const SFloat3* GetAeroCenter() = 0;
    // Null without one.
    virtual CSimCalcMesh* GetCalcMesh() = 0;
    virtual const SFloat3* GetCG() = 0;
    virtual float GetEFactor() = 0;
    virtual int32_t GetFaceCount() = 0;
    virtual bool GetHasAnchor() = 0;
    // Wetted area, m^2.
    virtual float GetHydroArea() = 0;
    // Half the wetted areas facing -x, -y and -z, projected along their axis.
    virtual const SFloat3* GetHydroAreaProj() = 0;
    virtual const SFloat3* GetHydroCd() = 0;
    virtual float GetHydroCdRz() = 0;
    virtual const SFloat3* GetHydroCenter() = 0;
    virtual const SFloat2* GetHydroDR() = 0;
    virtual const SFloat2* GetHydroDRFactor() = 0;
    virtual float GetHydroDz() = 0;
    virtual float GetHydroDzFactor() = 0;
    virtual const SFloat2* GetHydroKR() = 0;
    // Heave stiffness, N/m.
    virtual float GetHydroKz() = 0;
    virtual const SFloat3* GetInertia() = 0;
    virtual float GetMass() = 0;
    // Mass of the water the hull displaces at the design waterline, kg.
    virtual float GetMassCalc() = 0;
    virtual float GetMatE() = 0;
    virtual const StrW* GetMatName() = 0;
    virtual float GetMatStrainMax() = 0;
    virtual float GetMatStressMax() = 0;
    virtual const SFloat3* GetPosFloater() = 0;
    virtual float GetRadius() = 0;
    virtual bool GetShowAnchorLine() = 0;
    virtual const StrW* GetTextureFileName() = 0;
    virtual float GetTextureRepeat() = 0;
    virtual const SDsgnWaterline* GetWaterline() = 0;
    // Setters mark the document modified. SetFaceCount, SetPosFloater, SetRadius, SetTextureFileName
    // and SetTextureRepeat do so only for a new value; the damping ratios are clamped into 0..1.
    virtual void SetAeroCd(const SFloat3* value) = 0;
    // Three indices per triangle, each below vertexCount (otherwise nothing changes). A zero count
    // leaves the floater without a calculation mesh; the computed values then keep their last values.
    virtual void SetCalcMesh(const SFloat3* vertices, int32_t vertexCount, const uint32_t* indices,
                             int32_t indexCount) = 0;
    virtual void SetEFactor(float value) = 0;
    virtual void SetFaceCount(int32_t value) = 0;
    virtual void SetHasAnchor(bool value) = 0;
    virtual void SetHydroCd(const SFloat3* value) = 0;
    virtual void SetHydroCdRz(float value) = 0;
    virtual void SetHydroDRFactor(const SFloat2* value) = 0;
    virtual void SetHydroDzFactor(float value) = 0;
    // Also the damping from the last computed stiffness.
    virtual void SetMassCGInertia(float mass, const SFloat3* cg, const SFloat3* inertia) = 0;
    virtual void SetMatE(float value) = 0;
    virtual void SetMatName(const StrW* value) = 0;
    virtual void SetMatStrainMax(float value) = 0;
    virtual void SetMatStressMax(float value) = 0;
    virtual void SetPosFloater(const SFloat3* value) = 0;
    virtual void SetRadius(float value) = 0;
    virtual void SetShowAnchorLine(bool value) = 0;
    virtual void SetTextureFileName(const StrW* value) = 0;
    virtual void SetTextureRepeat(float value) = 0;
};

class IDsgnNacelle;
class IDsgnHub;
class IDsgnBlade;

// A wind turbine: the tower frame, a nacelle on it, a hub on the nacelle and blades on the hub.
class IDsgnWindTurbine : public IDsgnRootFrame {
public:
    // A new nacelle with its simulated twin (null or zero GUID: a new one); an existing nacelle with
    // its hub and blades is destroyed first.
    virtual IDsgnNacelle* CreateNacelle(const KvGUID* guid) = 0;
    virtual void DestroyNacelle() = 0;
    virtual IDsgnNacelle* GetNacelle() = 0;
};

// The nacelle with the turbine's pitch, power and rotor-speed lookup tables, (x, y) pairs in the
// order added. Changing the tables does not mark the document modified. Indices outside
// 0 .. count - 1 do nothing or answer null.
class IDsgnNacelle : public IDsgnFrame {
public:
    virtual void AddLookupPitch(const SFloat2* pair) = 0;
    virtual void AddLookupPower(const SFloat2* pair) = 0;
    virtual void AddLookupVRotor(const SFloat2* pair) = 0;
    // As CreateNacelle: an existing hub is destroyed first.
    virtual IDsgnHub* CreateHub(const KvGUID* guid) = 0;
    virtual void DeleteLookupPitch(int32_t index) = 0;
    virtual void DeleteLookupPower(int32_t index) = 0;
    virtual void DeleteLookupVRotor(int32_t index) = 0;
    virtual void DestroyHub() = 0;
    virtual IDsgnHub* GetHub() = 0;
    virtual const SFloat2* GetLookupPitch(int32_t index) = 0;
    virtual int32_t GetLookupPitchCount() = 0;
    virtual const SFloat2* GetLookupPower(int32_t index) = 0;
    virtual int32_t GetLookupPowerCount() = 0;
    virtual const SFloat2* GetLookupVRotor(int32_t index) = 0;
    virtual int32_t GetLookupVRotorCount() = 0;
};

// The hub: its blades stand at equal angles about its x axis, BladeX along it and BladeRadius from
// it, each showing the blade mesh. Changing the blades, the mesh, BladeRadius or BladeX rebuilds the
// simulated blades; a blade mesh that cannot be loaded throws CException (korvanel/Exception.hpp)
// and leaves the blades without simulated twins. Indices outside 0 .. count - 1 do nothing or
// answer null.
class IDsgnHub : public IDsgnFrame {
public:
    virtual IDsgnBlade* AddBlade(const KvGUID* guid) = 0;
    virtual void DeleteBlade(int32_t index) = 0;
    virtual IDsgnBlade* GetBlade(int32_t index) = 0;
    virtual int32_t GetBladeCount() = 0;
    virtual const StrW* GetBladeMeshFileName() = 0;
    virtual float GetBladeRadius() = 0;
    virtual float GetBladeX() = 0;
    virtual int32_t GetDirection() = 0;
    // A blade of another hub is left alone.
    virtual void RemoveBlade(IDsgnBlade* blade) = 0;
    // The same value changes nothing.
    virtual void SetBladeMeshFileName(const StrW* value) = 0;
    virtual void SetBladeRadius(float value) = 0;
    virtual void SetBladeX(float value) = 0;
    // Always marks the document modified.
    virtual void SetDirection(int32_t value) = 0;
};

class IDsgnBlade : public IDsgnFrame {
public:
    // The sound file of the blade's tip.
    virtual const StrW* GetSndTip() = 0;
    virtual void SetSndTip(const StrW* value) = 0;
};
