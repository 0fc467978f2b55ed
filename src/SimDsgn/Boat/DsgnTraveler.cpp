// The traveler design part.
#include "SimDsgn/Boat/DsgnTraveler.h"

#include "SimObj/Ropes/SimTraveler.h"

#include "foundation/core/NullArgs.h"

// Keeps the traveler's measurements for the design and hands them to the simulated traveler, from
// which they are first read. A setter checks all its values, then stores them, sends them on and
// marks the document. Two values stand apart: the position is held by the twin alone, the control
// sensitivity here alone.
CDsgnTraveler::CDsgnTraveler(CDsgnFrame* parentFrame, CSimTraveler* sim, const GUID& guidValue)
    : TDsgnRopeFace(parentFrame, sim, guidValue), blockHeightMax(sim->blockHeightMax),
      blockHeightMin(sim->blockHeightMin), loopLen(sim->loopLen), pBoom(sim->pBoom), pDeckCenter(sim->pDeckCenter),
      pDeckP(sim->pDeckP), pDeckS(sim->pDeckS), pTiller1(sim->pTiller1), pTiller2(sim->pTiller2) {}

CSimTraveler* CDsgnTraveler::Sim() const { return static_cast<CSimTraveler*>(simFrame); }

float CDsgnTraveler::GetActualPos() { return Sim()->pos; }

void CDsgnTraveler::SetActualPos(float value) {
    // Nothing is stored in the design, so moving the traveler doesn't mark the document modified.
    if (DsgnFinite(value))
        Sim()->SetPos(value);
}

void CDsgnTraveler::SetBlockHeights(float minimum, float maximum) {
    // Both are checked before either is stored: a minimum of 0.1 with a maximum that is not finite
    // changes neither.
    if (!DsgnFinite(minimum, maximum))
        return;
    blockHeightMin = minimum;
    blockHeightMax = maximum;
    Sim()->SetBlockHeights(minimum, maximum);
    Modified();
}

void CDsgnTraveler::SetCtrlSensDsgn(float value) {
    if (!DsgnFinite(value))
        return;
    ctrlSensDsgn = value;
    Modified();
}

void CDsgnTraveler::SetLoopLen(float value) {
    if (!DsgnFinite(value))
        return;
    loopLen = value;
    Sim()->SetLoopLen(value);
    Modified();
}

void CDsgnTraveler::SetPBoom(const SFloat3* value) {
    if (!DsgnFinite(value))
        return;
    pBoom = *value;
    Sim()->SetPBoom(pBoom);
    Modified();
}

void CDsgnTraveler::SetPDecks(const SFloat3* port, const SFloat3* starboard, const SFloat3* centre) {
    if (!DsgnFinite(port, starboard, centre))
        return;
    pDeckP = *port;
    pDeckS = *starboard;
    pDeckCenter = *centre;
    // The three points go over in one call, so the twin never gets a new port point with an old
    // starboard one.
    Sim()->SetDeckPoints(pDeckP, pDeckS, pDeckCenter);
    Modified();
}

void CDsgnTraveler::SetPTillers(const SFloat3* first, const SFloat3* second) {
    if (!DsgnFinite(first, second))
        return;
    pTiller1 = *first;
    pTiller2 = *second;
    Sim()->SetPTillers(pTiller1, pTiller2);
    Modified();
}
