// CPhysHull: one hull of a boat: the weight of its masses, buoyancy, pressure drag and skin friction
// of its hydro mesh in the waves, the ground's reaction and the air drag of its dry part; and its own
// wave system: a tilted plane added to the water around it and its wave source in the sea.
#pragma once

#include "Sim/Phys/SimPhysFrame.h"
#include "Sim/Sea/SimHydro.h"

#include "foundation/containers/PtrList.h"

class CPhysBoat;
class CPhysHydroFoil;
class CPhysRudder;
class CPhysSpray;
class CSimHull;
struct SHullWaveSource;

struct SHullWaveState {
    float Cw;        // wave-making coefficient
    float PivotX;    // hull x of the point about which the plane pitches
    float PivotFwdX; // its target when moving ahead
    float PivotAftX; // otherwise
    float Plane[4];  // unit normal and offset, horizontal frame
    float Pitch, Roll;
    float RollFactor; // nothing sets it: the plane does not roll
    float PivotTime, PitchTime, RollTime; // s
};

class CPhysHull : public CSimPhysFrame {
public:
    // Makes the physics of the hull's keels and rudders as its children.
    CPhysHull(CPhysBoat* boat, CSimHull* simHull);
    ~CPhysHull() override;

    void Start(const SSimStep* step) override;
    void Stop() override;
    void Update(const SSimStep* step) override;
    void PrepareStep() override;
    void AddForces(const SSimStep* step) override;

    // Once a frame before the substeps: the wave plane, the smoothed values and the wave source.
    void UpdateWaveSource(const SSimStep* step);
    void UpdateWavePlane(const SSimStep* step, const SDouble4x4& hullToHor);
    // The current wet and dry centres become the points where flow and wind are measured, and the last
    // waterline gives the simulated hull its box.
    void StoreReferencePoints();
    void CalcGroundForces(const SSimStep* step, const SDouble4x4& horToGlb, const SDouble4x4& glbToHull);
    void SetHydroMesh(const SFloat3* vertices, int32_t vertexCount, const int32_t* indices, int32_t indexCount) {
        Hydro.SetMesh(vertices, vertexCount, indices, indexCount);
    }

    SFloat3 AeroCentre = {0, 0, 0};
    SFloat3 ACStatic = {0, 0, 0};
    SDouble3 AeroPointPrevGlobal = {0, 0, 0}, AeroPointGlobal = {0, 0, 0};
    CPhysBoat* Boat;
    SHullWaveSource* WaveSource = nullptr; // the sea's list owns it
    SFloat3 CdAero = {0, 0, 0};
    SFloat3 HydroForce = {0, 0, 0};
    SFloat3 WetCentre = {0, 0, 0};
    SFloat3 HCStatic = {0, 0, 0};
    SDouble3 FlowPointPrevGlobal = {0, 0, 0}, FlowPointGlobal = {0, 0, 0};
    CSimHull* SimHull;
    CSimHydro Hydro;
    CPtrList<CPhysHydroFoil> Keels; // children, not owned here
    CPtrList<CPhysRudder> Rudders;
    SFloat3 Flow = {0, 0, 0};
    float FlowSmoothed = 0;
    float WaveResistance = 0, WaveResistanceSmoothed = 0;
    SHullWaveState WaveState;
    float WaterLineXMax = 0, WaterLineXMin = 0;
    SimForceValues GroundForce = {0, 0, 0, 0, 0, 0}; // the last ground reaction
    SFloat3 FrictionForce = {0, 0, 0};               // the last skin friction alone
    CPhysSpray* Spray = nullptr; // owned, from the start to the stop, when the hull has a spray
};
