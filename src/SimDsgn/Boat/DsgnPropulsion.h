// The propulsion design parts: the screw unit, its engine and the engine's propeller, always made
// together, each linked to its simulated frame (names, matrices and meshes go there). Their values
// stay in the design; the exported physics file carries them.
#pragma once

#include "SimDsgn/Boat/DsgnSteering.h"

class CSimSimpleEngine;
class CSimSimpleScrew;
class CSimSimpleScrewUnit;

// The propeller, linked to the engine's simulated propeller; the design keeps its values.
class CDsgnSimpleScrew final : public TDsgnFrameFace<IDsgnSimpleScrew> {
public:
    CDsgnSimpleScrew(CDsgnFrame* parent, CSimSimpleScrew* sim, const GUID& guid);
    int32_t GetBladeCount() override { return bladeCount; }
    float GetFMax() override { return fMax; }
    float GetRadius() override { return radius; }
    void SetBladeCount(int32_t value) override;
    void SetFMax(float value) override;
    void SetRadius(float value) override;

private:
    int32_t bladeCount = 0;
    float fMax = 0;   // N
    float radius = 0; // m
};

// The engine, linked to the unit's simulated engine; it makes its propeller with its own GUID.
class CDsgnSimpleEngine final : public TDsgnFrameFace<IDsgnSimpleEngine> {
public:
    CDsgnSimpleEngine(CDsgnFrame* parent, CSimSimpleEngine* sim, const GUID& guid);
    const StrW* GetSndEngine() override { return &sndEngine; }
    void SetSndEngine(const StrW* value) override;
    CDsgnSimpleScrew* GetScrew() override { return screw; }
    float GetVRMax() override { return vrMax; }
    float GetVRMin() override { return vrMin; }
    void SetVRMax(float value) override;
    void SetVRMin(float value) override;

private:
    CDsgnSimpleScrew* screw; // a child
    StrW sndEngine;
    float vrMax = 0, vrMin = 0; // rad/s
};

// The drive leg, which makes its engine with its own GUID. Its steering limits are the z components
// of the frame's limits.
class CDsgnSimpleScrewUnit final : public TDsgnFrameFace<IDsgnSimpleScrewUnit> {
public:
    CDsgnSimpleScrewUnit(CDsgnFrame* parent, CSimSimpleScrewUnit* sim, const GUID& guid);
    void UpdateSim() override;
    CDsgnHydroFoil* CreateHydroFoil(const KvGUID* guid) override;
    void DeleteHydroFoil() override;
    CDsgnSimpleEngine* GetEngine() override { return engine; }
    CDsgnHydroFoil* GetHydroFoil() override { return hydroFoil.part; }

private:
    CSimSimpleScrewUnit* Sim() const;

    CDsgnSimpleEngine* engine; // a child
    TDsgnChildSlot<CDsgnHydroFoil> hydroFoil;
};
