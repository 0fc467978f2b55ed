// CPhysRope: the stretch of a simulated rope as tension on the parts its points are fastened to;
// CPhysSheet adds the hand point, hauling and easing through a controller and a pull limit; the
// eight sheet classes only name which sheet of the boat they drive.
#pragma once

#include "Sim/Phys/SimPhysFrame.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/text/StrW.h"

class CControllerRel;
class CController;
class CSimRope;
class CSimSheet;
struct SSimRopePoint;

struct SPhysRopeLink {
    float Tension;       // N of the span that ends at this point; negative when damping outweighs stretch
    CSimForce* Force;    // of the physics frame that drives the point's frame; null: the point gets no force
    SSimRopePoint* Point;
};

// Rope material laws as plain functions, so that the statics can be checked on their own.
struct SRopeLaw {
    float StiffnessFactor;
    float EFactor;
    float MatE;          // Pa; manila 3.9e8
    float MatStrainMax;  // usually 0.16
    float MatStressMax;  // Pa; manila 1.01e8
};
// Stress (Pa) at strain e for a span of rope length L: a toe from 0.35 K to K up to 0.15 of the
// strain scale, then linear, capped by the stress limit.
float RopeStress(const SRopeLaw& law, float e, float L);
// 1.0 for steps up to 0.02 s, 0.1 from 0.1 s; a stiffer material (EFactor above 1) raises it.
float RopeStiffnessFactor(float dt, float eFactor);

class CPhysRope : public CSimPhysFrame {
public:
    CPhysRope(CSimPhysFrame* parentFrame, CSimRope* rope, CSimPhysFrame* physicsRoot);
    ~CPhysRope() override = default;

    void Start(const SSimStep* step) override;
    void Stop() override;
    void AddForces(const SSimStep* step) override;
    void BeginStep(const SSimStep* step) override;
    virtual void RemovePoint(int32_t index);
    virtual SPhysRopeLink* InsertPoint(int32_t index);

    void AddSpanForces(int32_t i, int32_t j, const SSimStep* step);
    void ApplySpanTension(int32_t i, int32_t j, float tension);
    void AddLinkForce(int32_t index, const SFloat3& force);
    // Rope (m) the span ending at point h may still lose before its tension reaches 2 F.
    float CalcHaulLimit(int32_t h, float force);
    SRopeLaw Law() const { return {StiffnessFactor, EFactor, MatE, MatStrainMax, MatStressMax}; }
    void SetMaterial(float eFactor, float matE, const StrW& name, float strainMax, float stressMax);

    CSimPhysFrame* PhysicsRoot;
    float EFactor = 1.0f;
    float StiffnessFactor = 1.0f;
    float MatE = 3.9e8f;
    StrW MatName;
    float MatStrainMax = 0.16f;
    float MatStressMax = 1.01e8f;
    CItemArray<SPhysRopeLink> Links;
    CSimRope* Rope;

private:
    CSimForce* FindLinkForce(CSimFrame* frame);
    void RepointLinks(int32_t from);
};

class CPhysSheet : public CPhysRope {
public:
    CPhysSheet(CSimPhysFrame* boatPhysics, CSimSheet* sheet);
    ~CPhysSheet() override;

    void Update(const SSimStep* /*step*/) override {}
    void PrepareStep() override {}

    // d < 0 hauls in, d > 0 eases out at the hand point.
    void Haul(float d, bool onlyBeyondSlack);
    // 0 hand and pulley held, 1 hand only, 2 neither.
    void SetHaulMode(int32_t mode);
    // Lets up to len of slack at the hand point through to the span after it; false when none.
    bool PayOut(float len);
    void OnHaulControl(float change);
    void SetSensFactor(float value);
    void SetMaxPullForce(float value) { MaxPullForce = value; }
    // True when the span from point 0 to the pulley is taut (its rope shorter than its chord). An
    // inert sheet (no such points) never pulls.
    bool Pulls() const;
    // Angle factor of the jib's added inertia: 0 when the sheet leads across, 1 along its frame's x.
    float LeadFactor();
    // The hand (or pulley) index, or -1 when it lies outside the rope's points.
    int32_t HandPoint() const;
    int32_t PulleyPoint() const;
    // N of the span that ends at the hand point; 0 without one.
    float HandTension() const;

    CControllerRel* HaulController = nullptr; // null without a controller manager
    bool TakeUpSlackOnly = false;
    float MaxPullForce = 700.0f; // N
    int32_t HaulMode = 2;
    CSimSheet* Sheet;
};

#define PHYS_SHEET_CLASS(Name)                                                                     \
    class Name final : public CPhysSheet {                                                         \
    public:                                                                                        \
        using CPhysSheet::CPhysSheet;                                                              \
        ~Name() override = default;                                                                \
    };
PHYS_SHEET_CLASS(CPhysForesheetP)
PHYS_SHEET_CLASS(CPhysForesheetS)
PHYS_SHEET_CLASS(CPhysSelfTackingJibSheet)
PHYS_SHEET_CLASS(CPhysGennakerSheetP)
PHYS_SHEET_CLASS(CPhysGennakerSheetS)
PHYS_SHEET_CLASS(CPhysSpinnakerSheetP)
PHYS_SHEET_CLASS(CPhysSpinnakerSheetS)
#undef PHYS_SHEET_CLASS

class CPhysMainsheet final : public CPhysSheet {
public:
    using CPhysSheet::CPhysSheet;
    ~CPhysMainsheet() override = default;

    // The first rope point fastened on the boom; -1 when none is (or there is no boom). Looked up each
    // time: points come and go as the sheet is hauled.
    int32_t BoomPoint(const CSimFrame* boom) const;
    // True when the rope that holds the boom at point k is taut: from the sheet's start to k, or, for a
    // sheet made fast on the boom itself (k 0), from the boom to the next held point.
    bool HoldsBoomTaut(int32_t k) const;
};
