// The wind turbine's kinematic drive: the nacelle turns into the wind at its yaw rate, the hub spins
// at a rotor speed and the blades pitch, both from the nacelle's lookup tables of the wind along its
// axis. No forces: the drive frames write the three angles into the simulated frames.
#pragma once

#include "Sim/Phys/SimPhysFrame.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CPhysBlade;
class CPhysHub;
class CPhysNacelle;
class CSimBlade;
class CSimHub;
class CSimNacelle;
class CSimScene;
class CSimWindTurbine;

// The seed of a hub's random speed factor and start phase; by default the low 32 bits of the
// high-resolution counter. Tests set their own (null restores the counter).
using PhysHubSeedSource = uint32_t (*)();
void PhysHubSetSeedSource(PhysHubSeedSource source);

// A table of (x, y) pairs in ascending x: 0 when empty, the end values outside, linear between; pairs
// with equal x give the first one's y.
float PhysTableLookup(const CItemArray<SFloat2>& table, float x);

class CPhysWindTurbine : public CSimDrvFrame {
public:
    explicit CPhysWindTurbine(CSimWindTurbine* turbine);
    ~CPhysWindTurbine() override = default;
    // The turbine joins the scene's frames and this tree its drive frames, started when it runs.
    void PlaceInScene(CSimScene* scene);

    CPhysNacelle* nacelle = nullptr; // a child
    CSimWindTurbine* turbineFrame;
};

class CPhysNacelle : public CSimDrvFrame {
public:
    CPhysNacelle(CPhysWindTurbine* turbine, CSimNacelle* nacelleFrame);
    ~CPhysNacelle() override = default;
    void Update(const SSimStep* step) override;
    void Start(const SSimStep* step) override;
    // The apparent wind at the nacelle in the turbine's axes, and its direction.
    SFloat3 GetWind(const SSimStep* step, float* direction);

    CPhysHub* hub = nullptr; // a child
    CItemArray<SFloat2> LookupPitch, LookupPower, LookupVRotor;
    SDouble3 nacellePoint = {0, 0, 0};
    CSimNacelle* nacelleFrame;
    CPhysWindTurbine* turbine;
    float yawRate = 0; // rad/s; 0 without a hub

private:
    void SetHubTargets(const SFloat3& wind);
};

class CPhysHub : public CSimDrvFrame {
public:
    CPhysHub(CPhysNacelle* nacelle, CSimHub* hubFrame);
    ~CPhysHub() override;
    void Update(const SSimStep* step) override;
    void Start(const SSimStep* step) override;
    void SetPitch(float value);

    CPtrList<CPhysBlade> blades; // not owning: they are children
    CPhysNacelle* nacelle;
    CSimHub* hubFrame;
    int32_t Direction = 1;
    float pitch = 0, targetPitch = 0, pitchRate = 0;
    float speedFactor = 1, startPhase = 0;
    float rotorSpeed = 0, targetRotorSpeed = 0, speedTimeConstant = 0;
};

class CPhysBlade : public CSimDrvFrame {
public:
    CPhysBlade(CPhysHub* hub, CSimBlade* bladeFrame);
    ~CPhysBlade() override = default;

    CPhysHub* hub;
    CSimBlade* bladeFrame;
};
