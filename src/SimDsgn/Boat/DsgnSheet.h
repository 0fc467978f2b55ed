// The sheets: ropes the crew hauls, with the point indices of the pulley and the hand, the pulling
// force, the control's sensitivity and the running rope's sound, and a design check. Their own values
// reach the exported files only.
#pragma once

#include "SimDsgn/Boat/DsgnRope.h"

class CSimSheet;

class CDsgnSheetCore : public CDsgnRopeCore {
public:
    using CDsgnRopeCore::CDsgnRopeCore;

    // The pulley and hand indices follow the points; -1 when their point goes.
    void DeletePoint(int32_t index) override;
    SDsgnRopePoint* InsertPoint(int32_t index, IDsgnFrame* frame, const SFloat3* pos, int32_t segmentCount) override;
    void Check(CStrWList<void>* messages, void* context) override;

    int32_t GetHandIndex() { return handIndex; }
    float GetMaxPullForce() { return maxPullForce; }
    int32_t GetPullyIndex() { return pullyIndex; }
    float GetSensFactor() { return sensFactor; }
    const StrW* GetSndRope() { return &sndRope; }
    void SetHandIndex(int32_t value);
    void SetMaxPullForce(float value);
    void SetPullyIndex(int32_t value);
    void SetSensFactor(float value);
    void SetSndRope(const StrW* value);

private:
    int32_t handIndex = -1;
    float maxPullForce = 700.0f; // N
    int32_t pullyIndex = -1;
    float sensFactor = 1.0f;
    StrW sndRope;
};

template <typename I>
class TDsgnSheetFace : public TDsgnRopeFace<I, CDsgnSheetCore> {
    using Core = CDsgnSheetCore;

public:
    using TDsgnRopeFace<I, CDsgnSheetCore>::TDsgnRopeFace;

    int32_t GetHandIndex() override { return Core::GetHandIndex(); }
    float GetMaxPullForce() override { return Core::GetMaxPullForce(); }
    int32_t GetPullyIndex() override { return Core::GetPullyIndex(); }
    float GetSensFactor() override { return Core::GetSensFactor(); }
    const StrW* GetSndRope() override { return Core::GetSndRope(); }
    void SetHandIndex(int32_t value) override { Core::SetHandIndex(value); }
    void SetMaxPullForce(float value) override { Core::SetMaxPullForce(value); }
    void SetPullyIndex(int32_t value) override { Core::SetPullyIndex(value); }
    void SetSensFactor(float value) override { Core::SetSensFactor(value); }
    void SetSndRope(const StrW* value) override { Core::SetSndRope(value); }
};

#define DSGN_SHEET_CLASS(Name)                                                                      \
    class CDsgn##Name final : public TDsgnSheetFace<IDsgn##Name> {                                 \
    public:                                                                                         \
        using TDsgnSheetFace::TDsgnSheetFace;                                                       \
    };
DSGN_SHEET_CLASS(ForesheetP)
DSGN_SHEET_CLASS(ForesheetS)
DSGN_SHEET_CLASS(SelfTackingJibSheet)
DSGN_SHEET_CLASS(GennakerSheetP)
DSGN_SHEET_CLASS(GennakerSheetS)
DSGN_SHEET_CLASS(Mainsheet)
DSGN_SHEET_CLASS(SpinnakerSheetP)
DSGN_SHEET_CLASS(SpinnakerSheetS)
#undef DSGN_SHEET_CLASS
