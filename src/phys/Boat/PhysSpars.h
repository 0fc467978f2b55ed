// The physics of the boom and the gennaker pole: the spar's mass over five points along it and the
// drag of five segments across it. The two differ only in where their length comes from, in their
// parent and in the boom's trim control.
#pragma once

#include "Sim/Phys/SimPhysFrame.h"

class CController;
class IController;
class CControllerRel;
class CPhysBoat;
class CPhysBoomBracket;
class CSimBoom;
class CSimGennakerPole;

inline constexpr int32_t kSparSegments = 5;
// m: lengths and radii below this would make the point masses divide by zero.
inline constexpr float kSparSizeMin = 0.001f;

struct SPhysSparSegment {
    SDouble3 previous;   // global, at the start of the step
    SDouble3 current;    // global
    SFloat3 point;       // spar frame
    float dragAlong;     // always 0: no force along the spar
    float DragY, DragZ;  // m^2: 0.5 Cd times the projected area across y and across z
};

class CPhysSpar : public CSimPhysFrame {
public:
    CPhysSpar(CSimFrame* simSpar, CSimPhysFrame* parentFrame, CPhysBoat* boat);

    void Start(const SSimStep* step) override;
    void PrepareStep() override;
    void AddForces(const SSimStep* step) override;

    // Segment points, drag factors and point masses for the length.
    void RebuildSegments(float length);

    CPhysBoat* Boat;
    CSimFrame* SimSpar;
    float Cd = 1.0f;
    float Mass = 0; // kg
    float RadiusStartY = 0.03f, RadiusStartZ = 0.03f, RadiusEndY = 0.03f, RadiusEndZ = 0.03f; // m
    SPhysSparSegment Segments[kSparSegments] = {};
};

class CPhysBoom : public CPhysSpar {
public:
    CPhysBoom(CSimBoom* simBoom, CPhysBoomBracket* bracket);
    ~CPhysBoom() override;

    void SetDimensions(float length, float startY, float startZ, float endY, float endZ, float mass, float cd);
    // Clamped to 0..1; the mainsail tuner gets it as its downhaul when it changed.
    void SetBoomControl(float value);
    static void OnBoomControl(void* context, IController* controller, float change);

    CPhysBoomBracket* Parent;
    CControllerRel* BoomController = nullptr; // owned; null without a controller manager
    float BoomControl = 0;
    float Length = 3.0f; // m
};

class CPhysGennakerPole : public CPhysSpar {
public:
    CPhysGennakerPole(CSimGennakerPole* simPole, CPhysBoat* boat);

    // The length is the simulated pole's.
    void SetDimensions(float startY, float startZ, float endY, float endZ, float mass, float cd);
    float PoleLength() const;
};
