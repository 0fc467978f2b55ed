// The auxiliary propulsion: the screw unit, which steers and tilts; below it the engine, which carries
// the engine sound; below the engine the propeller, spun at a rate that stays readable on screen.
#pragma once

#include "SimObj/Parts/SimAngleLimits.h"
#include "SimObj/Parts/SimHull.h"

class CSimEngine;
class CSimSimpleEngine;
class CSimSound;

class CSimPropulsionUnit : public CSimPartFrame {
public:
    using CSimPartFrame::CSimPartFrame;
    CSimEngine* engineBase = nullptr; // the unit's engine, a child
};

inline constexpr uint32_t kSimEngineRunning = 0x100; // bit of CSimEngine::state

class CSimEngine : public CSimPartFrame {
public:
    // The engine sound: looped, one buffer, 40 m reference distance; null without a sound manager.
    CSimEngine(CSimManager* manager, const GUID& guid);
    // Per step: while running the sound plays at a frequency that follows 100 x |rate| Hz with a
    // 0.1 s lag, held within 8000..100000; stopped, the sound stops and the frequency stays.
    void UpdateSound(float rate, float dt);

    CSimSound* sound = nullptr;
    float frequency = 0; // Hz, smoothed
    uint32_t state = 0;  // kSimEngineRunning: the host has started the engine
    class CSimAxleObject* screwBase = nullptr; // the propeller, a child
    StrW soundFileName; // the engine sound's wave file
};

// A frame that turns about its x axis.
class CSimAxleObject : public CSimPartFrame {
public:
    using CSimPartFrame::CSimPartFrame;
    void ApplyRotation(SDouble4x4& m) override;
    float rx = 0; // radians
};

class CSimSimpleScrew : public CSimAxleObject {
public:
    CSimSimpleScrew(CSimManager* manager, CSimSimpleEngine* engine);
    // Turns the shown propeller by the rotation rate, held to half a blade spacing per step so that
    // the blades never seem to stand still or run backwards. No blades: no limit.
    void StepUpdate(const SSimStep* step) override;
    // rad/s the propeller is drawn turning at for a rate and a step of dt.
    static float ShownRate(float rate, int32_t bladeCount, float dt);

    int32_t bladeCount = 0;
    CSimSimpleEngine* engine;
    float radius = 0;        // m
    float rotationSpeed = 0; // rad/s, negative astern; written by the propulsion physics
};

class CSimSimpleEngine : public CSimEngine {
public:
    // Makes its propeller.
    CSimSimpleEngine(CSimManager* manager, const GUID& guid);
    CSimSimpleScrew* screw = nullptr;
};

class CSimSimpleScrewUnit : public CSimPropulsionUnit {
public:
    // Makes its engine, with a new GUID, which makes its propeller; limits 0.
    CSimSimpleScrewUnit(CSimManager* manager, const GUID& guid);
    void ApplyRotation(SDouble4x4& m) override;
    void SetRy(float value) { ry.SetCurrent(this, value); }
    void SetRz(float value) { rz.SetCurrent(this, value); }
    void SetRyMax(float value) { ry.SetMax(this, value); }
    void SetRyMin(float value) { ry.SetMin(this, value); }
    void SetRzMax(float value) { rz.SetMax(this, value); }
    void SetRzMin(float value) { rz.SetMin(this, value); }
    // A plain frame, kept as the unit's hydrofoil.
    CSimFrame* CreateHydroFoil(const GUID& guid);

    CSimFrame* hydroFoil = nullptr;
    SSimAngleLimits ry, rz; // tilt about the hinge, steering about the vertical
    CSimSimpleEngine* engine = nullptr;
};
