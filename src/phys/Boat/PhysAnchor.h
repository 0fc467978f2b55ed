// The anchor line's physics: while the anchor holds, the stretched line pulls the boat towards it
// with the rope material's stress times the line's section.
#pragma once

#include "Sim/Phys/SimPhysFrame.h"

#include "foundation/text/StrW.h"

class CPhysBoat;
class CSimAnchor;

class CPhysAnchor : public CSimPhysFrame {
public:
    CPhysAnchor(CPhysBoat* boat, CSimAnchor* simAnchor);
    ~CPhysAnchor() override = default;

    // No weight of its own: the anchor lies on the bottom or in the boat's mass.
    void AddForces(const SSimStep* step) override;
    void BeginStep(const SSimStep* step) override;

    // The line's softening with the frame rate: 0.1 at 10 fps or fewer, 1 from 50 fps.
    static float CalcStepStiffness(float framesPerSecond);
    // Pa at the strain: quadratic up to 0.15 MatStrainMax, linear beyond, capped at MatStressMax.
    float CalcStress(float strain) const;

    float EFactor = 1.0f;
    float StepStiffness = 1.0f;
    float MatE = 3.9e8f;           // Pa
    StrW MatName{u"Manilla"};
    float MatStrainMax = 0.16f;
    float MatStressMax = 1.01e8f;  // Pa
    CPhysBoat* Boat;
    CSimAnchor* SimAnchor;
};
