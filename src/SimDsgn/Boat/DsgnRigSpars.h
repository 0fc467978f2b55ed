// The spars' design parts: the boom bracket with its boom, the gaff, the sprit, the spinnaker pole on
// the mast and the boat's gennaker pole. Each keeps its own copies of its values and passes changes to
// its simulated twin, which adjusts its own limits; the design never takes a value back from it.
#pragma once

#include "SimDsgn/Boat/DsgnDownwindSail.h"
#include "SimDsgn/Boat/DsgnSail.h"
#include "SimDsgn/Frame/DsgnRootFrame.h"
#include "korvanel/DsgnBoat.hpp"

class CSimBoom;
class CSimBoomBracket;
class CSimGaff;
class CSimGennakerPole;
class CSimSpinnakerPole;
class CSimSprit;

// Length, mass, drag and the four section radii of a round spar, as the physics export reads them.
struct SDsgnSparParams {
    float len, radiusStartY, radiusStartZ, radiusEndY, radiusEndZ, mass, cd;
};

// Holds the parameters for a design spar class whose interface has the seven getters.
template <typename I>
class TDsgnSparFace : public TDsgnFrameFace<I> {
public:
    using TDsgnFrameFace<I>::TDsgnFrameFace;
    float GetCd() override { return spar.cd; }
    float GetLen() override { return spar.len; }
    float GetMass() override { return spar.mass; }
    float GetRadiusStartY() override { return spar.radiusStartY; }
    float GetRadiusStartZ() override { return spar.radiusStartZ; }
    float GetRadiusEndY() override { return spar.radiusEndY; }
    float GetRadiusEndZ() override { return spar.radiusEndZ; }

protected:
    SDsgnSparParams spar = {0, 0.03f, 0.03f, 0.03f, 0.03f, 0, 1.0f};
};

class CDsgnBoom final : public TDsgnSparFace<IDsgnBoom> {
public:
    CDsgnBoom(CDsgnFrame* parent, CSimBoom* sim, const GUID& guid);
    float GetRy() override { return ry; }
    float GetRy0() override { return ry0; }
    float GetRyMax() override { return ryMax; }
    float GetRyMin() override { return ryMin; }
    // Stored only: the physics export reads them.
    void SetParams(float len, float radiusStartY, float radiusStartZ, float radiusEndY, float radiusEndZ,
                   float mass, float cd) override;
    // Moves the simulated boom within its limits; the document stays unmarked.
    void SetRy(float value) override;
    void SetRy0(float value) override;
    void SetRyMax(float value) override;
    void SetRyMin(float value) override;

private:
    CSimBoom* Sim() const;

    float ry = 0, ry0, ryMax, ryMin;
};

class CDsgnBoomBracket final : public TDsgnFrameFace<IDsgnBoomBracket> {
public:
    // Makes the design boom for the simulated bracket's boom.
    CDsgnBoomBracket(CDsgnFrame* parent, CSimBoomBracket* sim, const GUID& guid, const GUID& boomGuid);
    // Null, nothing changed, when the bracket already carries one.
    CDsgnMainsail* CreateMainsail(const KvGUID* guid) override;
    void DeleteMainsail() override;
    CDsgnBoom* GetBoom() override { return boom; }
    float GetInertiaAddZ() override { return inertiaAddZ; }
    CDsgnMainsail* GetMainsail() override { return mainsail; }
    float GetRz() override;
    float GetRzMax() override { return rzMax; }
    float GetRzMin() override { return rzMin; }
    void SetInertiaAddZ(float value) override;
    void SetRz(float value) override;
    void SetRzMax(float value) override;
    void SetRzMin(float value) override;

private:
    CSimBoomBracket* Sim() const;

    CDsgnBoom* boom;
    CDsgnMainsail* mainsail = nullptr; // a child
    float inertiaAddZ = 0;
    float rzMax, rzMin;
};

class CDsgnGaff final : public TDsgnFrameFace<IDsgnGaff> {
public:
    CDsgnGaff(CDsgnFrame* parent, CSimGaff* sim, const GUID& guid);
    float GetRy0() override { return ry0; }
    void SetRy0(float value) override;

private:
    float ry0;
};

class CDsgnSprit final : public TDsgnFrameFace<IDsgnSprit> {
public:
    CDsgnSprit(CDsgnFrame* parent, CSimSprit* sim, const GUID& guid);
    float GetGaffDistance() override { return gaffDistance; }
    const SFloat3* GetGaffPos() override { return &gaffPos; }
    float GetMastDistance() override { return mastDistance; }
    const SFloat3* GetMastPos() override { return &mastPos; }
    void SetGaffDistance(float value) override;
    void SetGaffPos(const SFloat3* value) override;
    void SetMastDistance(float value) override;
    void SetMastPos(const SFloat3* value) override;

private:
    CSimSprit* Sim() const;

    SFloat3 gaffPos = {0, 0, 0};
    float gaffDistance = 0;
    SFloat3 mastPos = {0, 0, 0};
    float mastDistance;
};

class CDsgnSpinnakerPole final : public TDsgnSparFace<IDsgnSpinnakerPole> {
public:
    // gybeFrameGuid: the one the simulated pole's gybe frame was made with.
    CDsgnSpinnakerPole(CDsgnFrame* parent, CSimSpinnakerPole* sim, const GUID& guid, const GUID& gybeFrameGuid);
    // Null, nothing changed, when the pole already carries one.
    CDsgnSpinnaker* CreateSpinnaker(const KvGUID* guid) override;
    void DeleteSpinnaker() override;
    float GetInertiaAddZ() override { return inertiaAddZ; }
    CDsgnSpinnaker* GetSpinnaker() override { return spinnaker; }
    float GetRy0() override { return ry0; }
    float GetRzMax() override { return rzMax; }
    float GetRzMin() override { return rzMin; }
    void SetParams(float len, float radiusStartY, float radiusStartZ, float radiusEndY, float radiusEndZ,
                   float mass, float cd) override;
    void SetInertiaAddZ(float value) override;
    void SetRy0(float value) override;
    void SetRzMax(float value) override;
    void SetRzMin(float value) override;

    const GUID& GybeFrameGUID() const { return gybeFrameGuid; }

private:
    CSimSpinnakerPole* Sim() const;

    GUID gybeFrameGuid;
    CDsgnSpinnaker* spinnaker = nullptr; // a child
    float inertiaAddZ = 0;
    float ry0 = 0;
    float rzMax, rzMin;
};

// Its travel and start are the frame's own PosDelta and PosRel0, which the frame record carries.
class CDsgnGennakerPole final : public TDsgnSparFace<IDsgnGennakerPole> {
public:
    CDsgnGennakerPole(CDsgnFrame* parent, CSimGennakerPole* sim, const GUID& guid);
    // Writes the length into the simulated pole when it differs.
    void SetParams(float len, float radiusStartY, float radiusStartZ, float radiusEndY, float radiusEndZ,
                   float mass, float cd) override;
    // Both saved: each marks the document modified. The simulated pole starts at the start clamped
    // into 0..1; the design keeps it as given.
    void SetPosDelta(const SFloat3* value) override;
    void SetPosRel0(float value) override;

private:
    CSimGennakerPole* Sim() const;
};
