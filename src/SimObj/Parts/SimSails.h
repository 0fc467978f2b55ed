// The sails as the boat sees them: frames with a hoisted fraction, a size and an outline for the
// wind shadow. Their cloth, segments and shaping come with the sails themselves.
#pragma once

#include "SimObj/Sails/SailLabels.h"
#include "SimObj/Sails/SimSailSegment.h"

#include "Sim/Frame/SimFrame.h"

#include "korvanel/SailRecords.h"
#include "korvanel/SimObj.hpp"

#include "foundation/containers/ItemArray.h"

class CSimBoat;
class CSimRope;
class CSimSailVisual;
class CSimSound;

// A sail's outline in the boat's horizontal frame.
struct SSailOutline {
    SFloat3 corners[3];  // m
    SFloat3 centreOfEffort;
    float blocking;      // 0.25..1: how much of the wind the sail stops
};


inline constexpr int32_t kSailSegments = 5;
inline constexpr int32_t kSailFlapSamples = 160; // one per 0.00625 s: one second of ripple

class CSimSail;

// ISimSail answered for a sail: the sail's frame already is its one CObject.
class CSimSailFacet final : public ISimSail {
public:
    explicit CSimSailFacet(CSimSail* sail) : sail(sail) {}
    void SetHoist(float hoist) override;
    void SetTwistAbs(float twist) override;
    void GetPlanPoints(SailPlanPoints* points) override;
    float GetArea() override;

private:
    CSimSail* sail;
};

class CSimSail : public CSimFrame {
public:
    CSimSail(CSimManager* manager, const GUID& guid);
    // The five bands as plain segments; false when the heap has no room for all.
    bool CreateSegments();

    void StepUpdate(const SSimStep* step) override;
    void Start(const SSimStep* step) override;
    // Recomputes the sail's segments for the hoist and the rig; the boat file calls it after the battens.
    virtual void UpdateSegments() {}

    void SetHoist(float value);
    void SetTwistAbs(float value);
    void SetTwistAbsMax(float value);
    void ApplyTwist();
    // Cuts the closed cloth outline into the five bands and gives each its flat shape.
    virtual void SetTemplate(const CItemArray<SFloat3>& templateVertices, const CItemArray<SFloat3>& clothOutline);
    void GetPlanPoints(SailPlanPoints& out);
    void UpdateFlapping(float dt);
    // The ripple history, amplitude and phase for a ripple size of m metres.
    void AdvanceRipple(float dt, float m);
    // Plays the flapping sound at the loudness of x, pitched by ratio (ripple size per visible width).
    void SetFlapSound(bool on, double x, float ratio);
    // Each telltale's phase and deflection, last first.
    void AdvanceTelltales(float dt);

    float hoisted = 1;   // 0 lowered .. 1 fully hoisted
    float size = 0;      // m: the height the cloth visual sets
    SSailOutline outline = {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}, 1};
    float twistAbsMax = 0; // radians

    CSimSound* flappingSound = nullptr;   // null when the manager makes no sounds
    CSimSound* notHoistedSound = nullptr;
    SFloat3 centreOfEffort = {0, 0, 0};   // of the current cloth
    SFloat3 designCentreOfEffort = {0, 0, 0};
    float area = 0;                       // m^2 of the current cloth
    float designArea = 0;                 // m^2 of the five flat bands
    SFloat3 visibleCentre = {0, 0, 0};
    bool luffing = false;                 // any segment luffs
    float visibleHeight = 0;
    float height = 0;                     // m: the template's luff
    float leechAngle = 0;
    float flapPhase = 0;                  // radians in [0, 2 pi)
    SFloat3 clew = {0, 0, 0}, luffTop = {0, 0, 0}, head = {0, 0, 0};
    CSimSailSegment* segments[kSailSegments] = {}; // bottom band first; children once made
    float twistAbs = 0;                   // radians of the head band against the foot
    float flapAmplitude = 0;
    float flapHistory[kSailFlapSamples] = {}; // index 0 the newest
    float visibleWidth = 0;
    float footLength = 0;
    float windAngle = 0;                  // radians in the sail frame; the sail physics writes it
    float windAngleLagged = 0;
    float windSpeed = 0;                  // m/s; the sail physics writes it
    ISailTemplateDepth* templateDepth = nullptr; // the visual's depth lookup; null: flat bands
    CItemArray<SSailTelltale>* telltales = nullptr; // the visual's, advanced each step
    CSimSailVisual* visual = nullptr;     // owned through the visual list; null for a sail drawn elsewhere
    // A running boat's sail physics takes the host's hoist (ISimSail::SetHoist) here, since the controls
    // it applies every step would otherwise undo a hoist set on the sail alone; null outside one.
    struct SHoistSink {
        void (*function)(void* context, float hoist);
        void* context;
    } hoistSink = {nullptr, nullptr};
    CSimSailFacet facet{this};
};

class CSimBoom;
class CSimMast;
class CSimMainsailSegment;

// Reefs onto the boom line instead of furling; its camber follows two controls, 0 flattest, 1 fullest.
class CSimMainsail : public CSimSail {
public:
    CSimMainsail(CSimManager* manager, const GUID& guid, CSimMast* mast = nullptr);
    void StepUpdate(const SSimStep* step) override;
    void UpdateSegments() override;

    void SetCurvature(float bottom, float top);
    void SetShroudPositions2(const SFloat3& p1, const SFloat3& p2);
    void SetShroudPositions3(const SFloat3& p1, const SFloat3& p2, const SFloat3& p3);
    // The battens lowered by the reef and turned with the gaff.
    void UpdateBattens();
    CSimMainsailSegment* Segment(int32_t i) const;
    // Radians the top segment adds to the bracket's swing: its twist by the side the wind fills.
    float TopTwistOffset() const;

    CSimBoom* boom = nullptr; // not owned: the boom of the mast's bracket
    float curvatureBottom = 0.5f;
    float curvatureTop = 0.5f;
    float luffLength = 0;     // m: the luff top's height
    float gaffAngle = 0;      // radians of the head edge above the horizontal
    float reefedHeight = 0;   // m folded onto the boom
    SFloat3 shroudPos[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}; // the first on the boat, the others on the mast
    int32_t shroudPosCount = 0; // 0, 2 or 3
    CSimMast* mast;           // not owned
    bool canReef = true;      // false: always fully hoisted, never folded
    bool reefed = false;
    CItemArray<SSailBatten> battens[2]; // current, then as designed
};

// The gennaker and the spinnaker live with their cloth.
#include "SimObj/Sails/SimDownwindSail.h"
