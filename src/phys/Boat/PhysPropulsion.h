// The propulsion physics: a throttle lever sets the engine's target speed, the engine follows with
// a lag, and the screw pushes along the propeller's x axis, at the propeller, with a thrust that
// fades as it leaves the water. The unit's leg acts as a plain foil. Each part drives its own frame.
#pragma once

#include "Sim/Phys/SimPhysFrame.h"

#include "korvanel/Physics.hpp"

class CControllerRel;
class CPhysBoat;
class CPhysHydroFoil;
class CPhysSimpleEngine;
class CSimSimpleEngine;
class CSimSimpleScrew;
class CSimSimpleScrewUnit;

class CPhysPropulsionUnit : public CSimPhysFrame {
public:
    using CSimPhysFrame::CSimPhysFrame;
    class CPhysEngine* Engine = nullptr; // a child
};

class CPhysAxleObject : public CSimPhysFrame {
public:
    using CSimPhysFrame::CSimPhysFrame;
};

class CPhysEngine : public CSimPhysFrame {
public:
    using CSimPhysFrame::CSimPhysFrame;
    CPhysAxleObject* Propeller = nullptr; // a child
    float Rate = 0;       // rad/s
    float VRMax = 209.0f; // rad/s at full throttle
    float VRMin = 52.0f;  // rad/s idling
};

class CPhysSimpleEngine;

// IPhysEngine answered for the engine: the physics frame already is its one CObject.
class CPhysEngineFacet final : public IPhysEngine {
public:
    explicit CPhysEngineFacet(CPhysSimpleEngine* engine) : engine(engine) {}
    void StartEngine() override;
    void StopEngine() override;
    bool IsRunning() override;
    uint32_t GetState() override;
    float GetThrottle() override;
    int32_t GetDirection() override;
    float GetRate() override;
    float GetRotationRate() override;
    float GetThrust() override;
    bool IsSoundPlaying() override;
    float GetSoundFrequency() override;

private:
    CPhysSimpleEngine* engine;
};

class CPhysSimpleEngine : public CPhysEngine {
public:
    CPhysSimpleEngine(CPhysPropulsionUnit* unit, CSimSimpleEngine* simEngine);
    void Update(const SSimStep* step) override;
    // Clamped to -1..1; beyond +-0.08 it picks the direction, inside it is neutral.
    void SetThrottle(float value);

    int32_t Direction = 0; // 1 ahead, -1 astern, 0 neutral
    CSimSimpleEngine* SimEngine;
    float Throttle = 0;
    CPhysEngineFacet facet{this}; // what hosts see of the engine
};

class CPhysSimpleScrew : public CPhysAxleObject {
public:
    // Drives the propeller's frame: its immersion and its thrust are taken there.
    CPhysSimpleScrew(CPhysSimpleEngine* engine, CSimSimpleScrew* simScrew);
    void Update(const SSimStep* step) override;
    // No weight of its own: only the thrust.
    void AddForces(const SSimStep* step) override;
    // N along +x for a screw speed, its immersion (m of water above it) and radius. No radius or
    // no top speed gives no thrust.
    static float Thrust(float omega, float vrMax, float fMax, float immersion, float radius);

    CPhysSimpleEngine* Engine;
    float FMax = 0; // N at VRMax ahead
    float Unused = 0;
    CSimSimpleScrew* SimScrew;
    float LastThrust = 0; // N in the last substep, for hosts
};

class CPhysSimpleScrewUnit : public CPhysPropulsionUnit {
public:
    CPhysSimpleScrewUnit(CPhysBoat* boat, CSimSimpleScrewUnit* simUnit);
    ~CPhysSimpleScrewUnit() override;
    void Start(const SSimStep* step) override;
    void Update(const SSimStep* step) override;
    void OnThrottleControl(float change);

    CControllerRel* ThrottleController = nullptr; // owned; null outside a manager
    CPhysHydroFoil* LegFoil = nullptr;
    CSimSimpleScrewUnit* SimUnit;
};
