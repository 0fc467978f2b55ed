// The jib and the mainsail: the sail values they share (aerodynamics and sounds for the exported files,
// battens, the trim the design tool shows, five band nodes and the cloth) and each one's own. Every
// change that shapes the sail reaches the simulated sail at once.
#pragma once

#include "SimDsgn/Boat/DsgnSailVisual.h"
#include "SimDsgn/Frame/DsgnRootFrame.h"

#include "foundation/containers/ItemArray.h"
#include "korvanel/DsgnBoat.hpp"

class CDsgnRope;
class CSimJib;
class CSimMainsail;
class CSimSail;
class CSimSailSegment;

// One band of the sail: mirrors the band's shape state, which the sail physics moves.
class CDsgnSailSegment final : public TDsgnFrameFace<IDsgnSailSegment> {
public:
    CDsgnSailSegment(CDsgnFrame* parent, CSimSailSegment* sim, const GUID& guid);
    float GetSegmentState() override { return state; }
    void SetSegmentState(float value) override;

private:
    float state;
};

// The shared work of the jib and the mainsail. The simulated sail must hold its cloth visual and
// bands when the part is made; segments whose band is missing stay null.
class CDsgnSail : public CDsgnFrame {
public:
    CDsgnSail(CDsgnFrame* parent, CSimSail* sim, const GUID& guid);
    ~CDsgnSail() override;

    void AddBatten(const SSailBatten* batten);
    void DeleteAllBattens();
    void DeleteBatten(int32_t index);
    float GetARCorrection() { return arCorrection; }
    float GetArea();
    const SSailBatten* GetBatten(int32_t index);
    int32_t GetBattenCount() { return battens.count; }
    float GetCd0() { return cd0; }
    float GetCl90() { return cl90; }
    float GetHoist() { return hoist; }
    CDsgnSailVisual* GetSailVisual() { return visual; }
    CDsgnSailSegment* GetSegment(int32_t index);
    const StrW* GetSndFlapping() { return &sndFlapping; }
    const StrW* GetSndNotHoisted() { return &sndNotHoisted; }
    float GetTwistAbs() { return twist; }
    float GetTwistAbsMax() { return twistAbsMax; }
    float GetSmoothedValue() { return smoothed; }
    void SetARCorrection(float value);
    void SetBatten(const SSailBatten* batten, int32_t index);
    void SetCd0(float value);
    void SetCl90(float value);
    void SetHoist(float value);
    void SetSndFlapping(const StrW* value);
    void SetSndNotHoisted(const StrW* value);
    void SetTwistAbs(float value);
    void SetTwistAbsMax(float value);
    void AddSmoothingSample(float value);

    CSimSail* SimSail() const;
    // Without a cloth mesh the sail has no area and drives nothing.
    void Check(CStrWList<void>* messages, void* context) override;
    // The batten list's storage, for its growth.
    int32_t BattenCapacity() const { return battens.capacity; }

protected:
    // The simulated sail's two batten lists (current, then as designed).
    virtual CItemArray<SSailBatten>* SimBattenLists() = 0;

private:
    // Both simulated lists become copies of the design's, then the bands are shaped anew.
    void PassBattens();

    float arCorrection = 1.0f;
    CItemArray<SSailBatten> battens;
    float cd0 = 0;
    float cl90 = 0;
    float hoist;
    CDsgnSailVisual* visual;                     // owned
    CDsgnSailSegment* segments[5] = {};          // children
    StrW sndFlapping;
    StrW sndNotHoisted;
    float twist;
    float twistAbsMax;
    float smoothed = 1.0f;
};

// The sail's host interface I on top of the sail's work Core.
template <typename I, typename Core = CDsgnSail>
class TDsgnSailFace : public TDsgnFrameFace<I, Core> {
public:
    using TDsgnFrameFace<I, Core>::TDsgnFrameFace;

    void AddBatten(const SSailBatten* batten) override { Core::AddBatten(batten); }
    void DeleteAllBattens() override { Core::DeleteAllBattens(); }
    void DeleteBatten(int32_t index) override { Core::DeleteBatten(index); }
    float GetARCorrection() override { return Core::GetARCorrection(); }
    float GetArea() override { return Core::GetArea(); }
    const SSailBatten* GetBatten(int32_t index) override { return Core::GetBatten(index); }
    int32_t GetBattenCount() override { return Core::GetBattenCount(); }
    float GetCd0() override { return Core::GetCd0(); }
    float GetCl90() override { return Core::GetCl90(); }
    float GetHoist() override { return Core::GetHoist(); }
    CDsgnSailVisual* GetSailVisual() override { return Core::GetSailVisual(); }
    CDsgnSailSegment* GetSegment(int32_t index) override { return Core::GetSegment(index); }
    const StrW* GetSndFlapping() override { return Core::GetSndFlapping(); }
    const StrW* GetSndNotHoisted() override { return Core::GetSndNotHoisted(); }
    float GetTwistAbs() override { return Core::GetTwistAbs(); }
    float GetTwistAbsMax() override { return Core::GetTwistAbsMax(); }
    float GetSmoothedValue() override { return Core::GetSmoothedValue(); }
    void SetARCorrection(float value) override { Core::SetARCorrection(value); }
    void SetBatten(const SSailBatten* batten, int32_t index) override { Core::SetBatten(batten, index); }
    void SetCd0(float value) override { Core::SetCd0(value); }
    void SetCl90(float value) override { Core::SetCl90(value); }
    void SetHoist(float value) override { Core::SetHoist(value); }
    void SetSndFlapping(const StrW* value) override { Core::SetSndFlapping(value); }
    void SetSndNotHoisted(const StrW* value) override { Core::SetSndNotHoisted(value); }
    void SetTwistAbs(float value) override { Core::SetTwistAbs(value); }
    void SetTwistAbsMax(float value) override { Core::SetTwistAbsMax(value); }
    void AddSmoothingSample(float value) override { Core::AddSmoothingSample(value); }
};

class CDsgnJib final : public TDsgnSailFace<IDsgnJib> {
public:
    CDsgnJib(CDsgnFrame* parent, CSimJib* sim, const GUID& guid);
    float GetInertiaAddZ() override { return inertiaAddZ; }
    float GetMass() override { return massValue; }
    float GetPosZ0() override { return posZ0; }
    // Any rope but the boat's jib stay is taken as none.
    void SetJibStay(IDsgnRope* stay) override;
    void SetInertiaAddZ(float value) override;
    void SetMass(float value) override;
    void SetPosZ0(float value) override;

    // The stay the jib stands on; null when none.
    CDsgnRope* JibStay() const { return jibStay; }
    CSimJib* Sim() const;

protected:
    CItemArray<SSailBatten>* SimBattenLists() override;

private:
    float inertiaAddZ = 0;
    float massValue = 0;
    float posZ0 = 0;
    CDsgnRope* jibStay = nullptr; // the boat's; cleared before the stay goes
};

class CDsgnMainsail final : public TDsgnSailFace<IDsgnMainsail> {
public:
    CDsgnMainsail(CDsgnFrame* parent, CSimMainsail* sim, const GUID& guid);
    bool GetCanReef() override { return canReef; }
    float GetCurvatureBottom() override { return curvatureBottom; }
    float GetCurvatureTop() override { return curvatureTop; }
    float GetMass() override { return massValue; }
    const SFloat3* GetShroudBoatPos1() override { return &shroud[0]; }
    const SFloat3* GetShroudMastPos2() override { return &shroud[1]; }
    const SFloat3* GetShroudMastPos3() override { return &shroud[2]; }
    int32_t GetShroudPosCount() override { return shroudCount; }
    void SetCanReef(bool value) override;
    void SetCurvature(float bottom, float top) override;
    void SetMass(float value) override;
    void ClearShroudPositions() override;
    void SetShroudPositions2(const SFloat3* point1, const SFloat3* point2) override;
    void SetShroudPositions3(const SFloat3* point1, const SFloat3* point2, const SFloat3* point3) override;

    // All three points as read from a file; the simulated sail gets the first count of them. False,
    // nothing changed, for a count other than 0, 2 or 3.
    bool ApplyShroudPositions(int32_t count, const SFloat3 points[3]);
    CSimMainsail* Sim() const;

protected:
    CItemArray<SSailBatten>* SimBattenLists() override;

private:
    bool canReef;
    float curvatureBottom;
    float curvatureTop;
    float massValue = 0;
    SFloat3 shroud[3] = {{0.5f, 0, 1.0f}, {0.3f, 0, 2.0f}, {0, 0, 3.0f}};
    int32_t shroudCount = 0;
};
