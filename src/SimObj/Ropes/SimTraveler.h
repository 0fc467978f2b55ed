// CSimTraveler: the main-sheet traveler as a rope bridle. A loop runs from the car point to the port
// deck block, up to the boom block, down to the starboard deck block and back, with a tail to the
// deck centre; the boom block rides on the ellipse whose foci are the deck blocks, at the point
// nearest to the boom's attach point.
#pragma once

#include "SimObj/Ropes/SimRope.h"

#include "korvanel/foundation/Vectors.h"

class CSimBoat;

// The point of the ellipse with semi-axes a (along x) and b <= a nearest to q, by Bowring's formula
// (B. R. Bowring, "Transformation from spatial to geographical coordinates", Survey Review 23,
// 1976) for the normal's angle, applied a fixed number of times from the parametric angle of the
// last pass. ecc2 = 1 - b^2/a^2, ecc2Second = ecc2 / (1 - ecc2). The answer always lies on the
// ellipse. One pass is within 1e-3 a of the nearest point only up to eccentricity 0.5 or so and
// errs by up to 0.2 a at 0.99 for points a away; five passes hold every point up to a away within
// 1e-6 a to eccentricity 0.99, at a fixed cost without a convergence test.
inline constexpr int kTravelerFootPasses = 5;
SFloat2 TravelerFootPoint(float a, float b, float ecc2, float ecc2Second, const SFloat2& q);

class CSimTraveler : public CSimRope {
public:
    CSimTraveler(CSimManager* manager, CSimBoat* boat, const GUID& guid = GUID{});

    void StepUpdate(const SSimStep* step) override { CSimRope::StepUpdate(step); }
    void Start(const SSimStep* step) override;
    void Stop() override;
    void ApplyRotation(SDouble4x4& /*m*/) override {}
    void ApplyTranslation(SDouble4x4& m) override;
    void OnLinkedFrameMoved(ISimFrame* /*moved*/) override { MarkDirty(); }

    // Clamped to 0..1 (NaN 0).
    void SetPos(float value);
    // min at least 0.01, max at least min.
    void SetBlockHeights(float min, float max);
    // At least 0.01.
    void SetLoopLen(float value);
    void SetDeckPoints(const SFloat3& port, const SFloat3& starboard, const SFloat3& centre);
    void SetPBoom(const SFloat3& value);
    void SetPTillers(const SFloat3& first, const SFloat3& second);
    // The car, the ellipse and, when the points exist, the fixed points from the values above.
    void Relayout();

    SFloat3 car = {0, 0, 0};       // boat frame
    SFloat3 carAtMax = {0, 0, 0};  // car for Pos 0: block at blockHeightMax
    SFloat3 carAtMin = {0, 0, 0};  // car for Pos 1
    float pos = 0.5f;              // 0..1 between carAtMax and carAtMin
    float blockHeightMax = 0.1f;   // m
    float blockHeightMin = 0.01f;  // m
    CSimFrame* boom = nullptr;     // found at start
    CSimBoat* boat;                // carries every traveler point
    float halfSpan = 0;            // m: half the distance of the deck blocks
    float semiMajor = 0, semiMinor = 0; // m: the block's ellipse
    float ecc2 = 0;                // its first eccentricity squared
    float ecc2Second = 0;          // its second eccentricity squared
    SFloat3 centre = {0, 0, 0};    // midpoint of the deck blocks
    SFloat3 majorAxis = {0, 0, 0}; // unit, from centre towards the starboard block
    float loopLen = 1;             // m
    SFloat3 pBoom = {0, 0, 0};     // boom coordinates
    SFloat3 pDeckP = {0, -0.5f, 0};
    SFloat3 pDeckS = {0, 0.5f, 0};
    SFloat3 pDeckCenter = {0.5f, 0, 0};
    SFloat3 pTiller1 = {0, 0, 0.225f}; // rudder coordinates: the tiller line
    SFloat3 pTiller2 = {1, 0, 0.225f};
    CSimFrame* rudder = nullptr;   // found at start on a boat of one hull with one rudder

private:
    float TailLength() const;
    void PlaceLegs(const SFloat3& block, const SFloat3& boomPoint, const SFloat3& e1, const SFloat3& e2);
};
