// The jib: the head sail on its stay, furled by rolling onto the stay, whose foot bends into a circular
// arc that follows the sheet's lead and the apparent wind.
#pragma once

#include "SimObj/Parts/SimSails.h"

class CSimBoat;
class CSimJib;
class CSimRope;
class CSimSheet;

class CSimJibSegment : public CSimSailSegment {
public:
    CSimJibSegment(CSimManager* manager, CSimJib* jib);
    ~CSimJibSegment() override = default;

    void ApplyRotation(SDouble4x4& m) override;
    void ApplyTranslation(SDouble4x4& m) override;
    // The flat band, then its frame's height and its camber's angle (at most 30 degrees).
    void SetShape(const CItemArray<SFloat3>& templateVertices, int32_t index, float bandHeight, float bandTop,
                  float tolerance, const CItemArray<SFloat3>& polygon) override;

    float camberAngle = 0; // radians
    CSimJib* jibSail;
};

// The cloth a jib's visual rolls: it writes the sail's visible width, height and centre. Until a
// visual answers, the jib measures its rolled bands instead.
class IJibCloth {
public:
    virtual void RollCloth(const SFloat3& direction, float shift, float cutAngle) = 0;

protected:
    ~IJibCloth() = default;
};

// Radians: the foot's start angle and arc without a loaded sheet: practically straight.
inline constexpr float kJibStraightStart = 1.5690510f;
inline constexpr float kJibStraightArc = 0.0034906864f;

class CSimJib : public CSimSail {
public:
    CSimJib(CSimManager* manager, CSimBoat* boat, const GUID& guid);
    ~CSimJib() override = default;

    void StepUpdate(const SSimStep* step) override;
    void ApplyRotation(SDouble4x4& m) override;
    // Rolls the bands for the hoist, sums their areas and centres, and bends the foot.
    void UpdateSegments() override;

    void SetPosZ0(float value);
    // The foot's circle from the loaded sheet's lead and the lagged wind; moves the sheets' clew point.
    void UpdateFootCurve();
    // The battens on the foot's circle.
    void UpdateBattens();
    // The first sheet that exists, has two points and starts on this jib; null when none.
    CSimSheet* LoadedSheet() const;
    CSimJibSegment* Segment(int32_t i) const { return static_cast<CSimJibSegment*>(segments[i]); }
    // The clew on the foot's circle, jib frame.
    SFloat3 ClewOnCurve() const;

    CSimBoat* boat;
    float curveArcAngle = 0;        // radians: pi - 2 curveStartAngle
    SFloat2 curveCenter = {0, 0};   // jib frame (x, y)
    float curveRadius = 0;          // m
    float curveStartAngle = 0;      // radians: the luff point's angle on the circle
    float curveCirc = 0;            // m
    CSimRope* jibStay = nullptr;    // not owned; its first two points are the stay's ends
    float posZ0 = 0;                // m up the stay from its lower end to the tack
    float furledLength = 0;         // m: (1 - hoisted) footLength
    float rotation = 0;             // radians about the stay; the jib physics writes it
    SFloat3 clewNow = {0, 0, 0};    // clew + (furledLength, 0, 0)
    CItemArray<SSailBatten> battens[2]; // current, then as designed
    IJibCloth* cloth = nullptr;     // the visual's cloth once built; not owned
};
