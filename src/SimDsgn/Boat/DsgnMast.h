// The mast's design part with the visual of its bent mesh, and the parts the mast carries.
#pragma once

#include "SimDsgn/Boat/DsgnFittings.h"
#include "SimDsgn/Boat/DsgnRigSpars.h"
#include "SimDsgn/Frame/DsgnVisual.h"

class CSimMast;
class CSimMastVisual;

class CDsgnMastVisual final : public CDsgnVisual {
public:
    CDsgnMastVisual(CDsgnFrame* owner, CSimMastVisual* sim);
    // Loads the mesh into the simulated mast's visual, which keeps a mesh of the same name.
    void SetFileNames(const StrW* file, const StrW* source, int32_t* error) override;
    // The simulated visual keeps its own name.
    void SetName(const StrW* value) override;

private:
    CSimMastVisual* simMastVisual; // the simulated mast's; null when it could not be made
};

class CDsgnMast final : public TDsgnFrameFace<IDsgnMast> {
public:
    CDsgnMast(CDsgnFrame* parent, CSimMast* sim, const GUID& guid);
    ~CDsgnMast() override;

    // Puts the simulated mast's rake and its limits back to those it had when this part was made.
    void UpdateSim() override;

    CDsgnBoomBracket* CreateBoomBracket(const KvGUID* guid, const KvGUID* boomGuid) override;
    CDsgnGaff* CreateGaff(const KvGUID* guid) override;
    CDsgnSpinnakerPole* CreateSpinnakerPole(const KvGUID* guid, const KvGUID* gybeFrameGuid) override;
    CDsgnSprit* CreateSprit(const KvGUID* guid) override;
    CDsgnVane* CreateVane(const KvGUID* guid) override;
    void DeleteBoomBracket() override;
    void DeleteGaff() override;
    void DeleteSpinnakerPole() override;
    void DeleteVane() override;
    void DeleteSprit() override;
    float GetBending() override { return bending; }
    const SFloat3* GetBendParams0() override { return &bendParams0; }
    CDsgnBoomBracket* GetBoomBracket() override { return boomBracket; }
    float GetCd() override { return cd; }
    CDsgnGaff* GetGaff() override { return gaff; }
    float GetLen() override { return len; }
    float GetMass() override { return massValue; }
    CDsgnMastVisual* GetMastVisual() override { return visual; }
    const SFloat2* GetRadiusFoot() override { return &radiusFoot; }
    const SFloat2* GetRadiusTop() override { return &radiusTop; }
    CDsgnSpinnakerPole* GetSpinnakerPole() override { return spinnakerPole; }
    CDsgnSprit* GetSprit() override { return sprit; }
    CDsgnVane* GetVane() override { return vane; }
    // Marks the document modified also when unchanged.
    void SetBending(float value) override;
    // Both saved: each marks the document modified.
    void SetBendParams0(const SFloat3* value) override;
    void SetParams(float len, const SFloat2* radiusFoot, const SFloat2* radiusTop, float mass, float cd) override;

    CSimMast* Sim() const;

private:
    template <typename Design, typename SimPart>
    void DeleteChild(Design*& part, SimPart*& simPart);

    float bending;
    SFloat3 bendParams0;
    CDsgnBoomBracket* boomBracket = nullptr;
    float cd = 1.0f;
    CDsgnGaff* gaff = nullptr;
    float len = 10.0f;
    float massValue = 0;
    CDsgnMastVisual* visual;
    SFloat2 radiusFoot = {0.05f, 0.05f};
    SFloat2 radiusTop = {0.03f, 0.03f};
    CDsgnSprit* sprit = nullptr;
    float ry0, ryMax, ryMin; // the simulated mast's when this part was made
    CDsgnSpinnakerPole* spinnakerPole = nullptr;
    CDsgnVane* vane = nullptr;
};
