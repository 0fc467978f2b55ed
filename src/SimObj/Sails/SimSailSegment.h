// One of the five horizontal bands of a sail: its flat shape from the cloth template and the values
// the sail physics and the cloth visual exchange through it.
#pragma once

#include "SimObj/Sails/SailGeometry.h"

#include "Sim/Frame/SimFrame.h"

class CSimSail;

// The largest camber depth of the cloth template at a height; the sail's visual answers it.
class ISailTemplateDepth {
public:
    virtual float GetDepthAtHeight(const CItemArray<SFloat3>& templateVertices, float height) = 0;

protected:
    ~ISailTemplateDepth() = default;
};

class CSimSailSegment : public CSimFrame {
public:
    CSimSailSegment(CSimManager* manager, CSimSail* sail);
    ~CSimSailSegment() override = default;

    // The flat shape of band index (0 the lowest) of height bandHeight with its top at bandTop, from
    // the band's closed polygon; tolerance is the area below which outline corners are dropped.
    virtual void SetShape(const CItemArray<SFloat3>& templateVertices, int32_t index, float bandHeight, float bandTop,
                          float tolerance, const CItemArray<SFloat3>& polygon);

    SFloat3 centreOfEffort = {0, 0, 0}; // of the flat band, z relative to bandCentre
    float area = 0;                     // m^2 of the flat band
    float flutterTarget = 0;            // the sail physics writes it
    float flutterLevel = 0;             // follows flutterTarget
    float luff = 0;                     // > 0 while the band luffs; the sail physics writes it
    CSimSail* sail;                     // not owned
    float sideTarget = 1;               // -1, 0 or 1: the side the wind fills; the sail physics writes it
    CItemArray<int32_t> indices;        // the triangles, then the same reversed
    SFloat3 shapeCentreOfEffort = {0, 0, 0}; // of the current (rolled or reefed) shape
    float shapeArea = 0;                // m^2: the force area of the sail physics
    float shapeChord = 0;               // shapeArea / visibleHeight
    float meanChord = 0;                // area / bandHeight
    float attackOffset = 0;             // radians added to the angle of attack
    CItemArray<SSailTriangle> triangles; // fan over points
    float flutter = 0;                  // min(1.5 flutterLevel, 1)
    float fill = 0;
    float visibleHeight = 0;            // m of the current shape
    float bandHeight = 0;
    CItemArray<SFloat3> outline;        // simplified, closed, z relative to bandCentre
    float frameZ = 0;                   // m: the segment frame's height in the sail; the twist grows with it
    float bandCentre = 0;
    float arcLength = 0;                // m of cloth across the camber
    float side = 1;                     // follows sideTarget
    float bandTop = 0;
    float twist = 0;                    // radians
    float twistSide = 0;                // -1..1; the sail physics writes it
    CItemArray<SFloat3> shapePoints;    // points after rolling or reefing
    CItemArray<SFloat3> points;         // outline without its repeat, plus the centroid past three points
    float depth = 0;                    // m of template camber
};
