// CDsgnTraveler: the main-sheet traveler, a rope that its simulated twin lays out from the deck, boom
// and tiller points and the block heights kept here. The design keeps every value as given; the
// simulated traveler holds its own copy within its limits.
#pragma once

#include "SimDsgn/Boat/DsgnRope.h"

class CSimTraveler;

class CDsgnTraveler final : public TDsgnRopeFace<IDsgnTraveler> {
public:
    // The values start as the simulated traveler's, the control sensitivity at 0.7.
    CDsgnTraveler(CDsgnFrame* parent, CSimTraveler* sim, const GUID& guid);

    float GetActualPos() override;
    float GetBlockHeightMax() override { return blockHeightMax; }
    float GetBlockHeightMin() override { return blockHeightMin; }
    float GetCtrlSensDsgn() override { return ctrlSensDsgn; }
    float GetLoopLen() override { return loopLen; }
    const SFloat3* GetPBoom() override { return &pBoom; }
    const SFloat3* GetPDeckCenter() override { return &pDeckCenter; }
    const SFloat3* GetPDeckP() override { return &pDeckP; }
    const SFloat3* GetPDeckS() override { return &pDeckS; }
    const SFloat3* GetPTiller1() override { return &pTiller1; }
    const SFloat3* GetPTiller2() override { return &pTiller2; }
    void SetActualPos(float value) override;
    void SetBlockHeights(float minimum, float maximum) override;
    void SetCtrlSensDsgn(float value) override;
    void SetLoopLen(float value) override;
    void SetPBoom(const SFloat3* value) override;
    void SetPDecks(const SFloat3* port, const SFloat3* starboard, const SFloat3* centre) override;
    void SetPTillers(const SFloat3* first, const SFloat3* second) override;

private:
    CSimTraveler* Sim() const;

    float blockHeightMax;
    float blockHeightMin;
    float ctrlSensDsgn = 0.7f;
    float loopLen;
    SFloat3 pBoom;
    SFloat3 pDeckCenter;
    SFloat3 pDeckP;
    SFloat3 pDeckS;
    SFloat3 pTiller1;
    SFloat3 pTiller2;
};
