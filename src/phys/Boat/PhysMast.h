// CPhysMast: the mast's mass in five point masses along the bent mast, the drag of the tube in five
// elliptic sections, the masthead vane turned into the apparent wind, and the physics of the boom
// bracket and the spinnaker pole that hang on it.
#pragma once

#include "Sim/Phys/SimPhysFrame.h"

class CPhysBoat;
class CPhysBoomBracket;
class CPhysSpinnakerPole;
class CSimMast;

inline constexpr int32_t kMastSectionCount = 5;

struct SPhysMastSection {
    SDouble3 previousPoint; // global, at the start of the step
    SDouble3 currentPoint;  // global, refreshed by the wind query
    SFloat3 position;       // mast coordinates, on the bent mast
    float dragX;            // 0.5 Cd x projected area for wind along x
    float dragY;            // the same for wind along y
};

class CPhysMast : public CSimPhysFrame {
public:
    CPhysMast(CPhysBoat* boat, CSimMast* simMast);

    void Update(const SSimStep* step) override;
    void Start(const SSimStep* step) override;
    void PrepareStep() override;
    void AddForces(const SSimStep* step) override;

    void SetDimensions(const SFloat2& radiusFoot, const SFloat2& radiusTop, float mass, float cd);
    void UpdateSections();
    void UpdateVane(const SSimStep* step);

    CPhysBoat* Boat;
    CPhysBoomBracket* BoomBracket = nullptr; // a child
    float Cd = 1.0f;
    float Mass = 0;
    CSimMast* SimMast;
    SDouble3 MastheadPosition{}; // global, at the last vane update
    SFloat2 RadiusFoot = {0.05f, 0.05f};
    SFloat2 RadiusTop = {0.03f, 0.03f};
    CPhysSpinnakerPole* SpinnakerPole = nullptr; // a child
    SPhysMastSection Sections[kMastSectionCount] = {};
};
