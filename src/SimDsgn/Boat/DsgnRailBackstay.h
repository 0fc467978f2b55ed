// The rail that slides along its travel, and the running backstay with a rope from each side's boat
// point to every mast position.
#pragma once

#include "SimDsgn/Frame/DsgnRootFrame.h"
#include "korvanel/DsgnBoat.hpp"

#include "foundation/containers/ItemArray.h"

class CSimDualBackstay;
class CSimRail;

// Its travel and start are the frame's own PosDelta and PosRel0, which the frame record carries.
class CDsgnRail final : public TDsgnFrameFace<IDsgnRail> {
public:
    CDsgnRail(CDsgnFrame* parent, CSimRail* sim, const GUID& guid);
    float GetCtrlSensDsgn() override { return ctrlSensDsgn; }
    float GetPosRel() override { return posRel; }
    void SetCtrlSensDsgn(float value) override;
    void SetPosRel(float value) override;
    void SetPosDelta(const SFloat3* value) override;
    void SetPosRel0(float value) override;

private:
    CSimRail* Sim() const;

    float ctrlSensDsgn = 0.7f;
    float posRel;
};

class CDsgnDualBackstay final : public TDsgnFrameFace<IDsgnDualBackstay> {
public:
    CDsgnDualBackstay(CDsgnFrame* parent, CSimDualBackstay* sim, const GUID& guid);

    void AddMastPosition(const SFloat3* point) override;
    void RemoveMastPosition(int32_t index) override;
    const SFloat3* GetBoatPosP() override { return &boatPosP; }
    const SFloat3* GetBoatPosS() override { return &boatPosS; }
    const SFloat3* GetMastPosition(int32_t index) override;
    int32_t GetMastPositionCount() override { return mastPositions.count; }
    int32_t GetRopeFaceCount() override { return ropeFaceCount; }
    float GetRopeRadius() override { return ropeRadius; }
    int32_t GetRopeSegmentCount() override { return ropeSegmentCount; }
    const StrW* GetRopeTexture() override { return &ropeTexture; }
    float GetRopeTextureRepeat() override { return ropeTextureRepeat; }
    void SetBoatPosP(const SFloat3* point) override;
    void SetBoatPosS(const SFloat3* point) override;
    void SetMastPosition(const SFloat3* point, int32_t index) override;
    void SetRopeFaceCount(int32_t value) override;
    void SetRopeRadius(float value) override;
    void SetRopeSegmentCount(int32_t value) override;
    void SetRopeTexture(const StrW* value) override;
    void SetRopeTextureRepeat(float value) override;

private:
    CSimDualBackstay* Sim() const;
    // The simulated backstay keeps its positions sorted by height: the index of this list's point there.
    int32_t SimIndexOf(int32_t index) const;
    void SetBoatPos(SFloat3& stored, int32_t side, const SFloat3& point);

    SFloat3 boatPosP = {0, 0, 0};
    SFloat3 boatPosS = {0, 0, 0};
    CItemArray<SFloat3> mastPositions; // in the order they were added
    int32_t ropeFaceCount;
    float ropeRadius;
    int32_t ropeSegmentCount;
    StrW ropeTexture;
    float ropeTextureRepeat = 1.0f;
};
