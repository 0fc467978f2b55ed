// The sails as the boat sees them: frames with a hoisted fraction, a size and an outline for the
// wind shadow. Their cloth, segments and shaping come with the sails themselves.
#pragma once

#include "Sim/Frame/SimFrame.h"

#include "foundation/containers/ItemArray.h"

class CSimBoat;
class CSimRope;

// A sail's outline in the boat's horizontal frame.
struct SSailOutline {
    SFloat3 corners[3];  // m
    SFloat3 centreOfEffort;
    float blocking;      // 0.25..1: how much of the wind the sail stops
};

struct SSailBatten {
    SFloat3 P1, P2;
    float Influence;
    float InfluenceRadius;
    bool FullBatten;
};

class CSimSail : public CSimFrame {
public:
    CSimSail(CSimManager* manager, const GUID& guid) : CSimFrame(guid, manager, 0) {}

    void SetTwistAbsMax(float value);
    // Recomputes the sail's segments; the boat file calls it after the battens.
    virtual void UpdateSegments() {}

    float hoisted = 1;   // 0 lowered .. 1 fully hoisted
    float size = 0;      // m: the height the cloth visual sets
    SSailOutline outline = {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}, 1};
    float twistAbsMax = 0; // radians
};

class CSimJib : public CSimSail {
public:
    CSimJib(CSimManager* manager, CSimBoat* boat, const GUID& guid) : CSimSail(manager, guid), boat(boat) {}
    void SetPosZ0(float value);

    CSimBoat* boat;
    CSimRope* stay = nullptr; // the boat's jib stay when the file names it
    float posZ0 = 0;          // m
    CItemArray<SSailBatten> battens[2];
};

class CSimMainsail : public CSimSail {
public:
    using CSimSail::CSimSail;
    void SetShroudPositions2(const SFloat3& value);
    void SetShroudPositions3(const SFloat3& value);

    bool reefed = false;
    SFloat3 shroudPositions2 = {0, 0, 0}, shroudPositions3 = {0, 0, 0};
    CItemArray<SSailBatten> battens[2];
};

// The two sails set from a point: the gennaker on its pole, the spinnaker on the spinnaker pole.
class CSimPointedSail : public CSimSail {
public:
    using CSimSail::CSimSail;
    void SetBoatReefPos(const SFloat3& value);
    void SetMastPos(const SFloat3& value);

    SFloat3 boatReefPos = {0, 0, 0}, mastPos = {0, 0, 0};
};

class CSimGennaker : public CSimPointedSail {
public:
    CSimGennaker(CSimManager* manager, CSimBoat* boat, const GUID& guid) : CSimPointedSail(manager, guid), boat(boat) {}
    void SetBoatOrigin0(const SFloat3& value);

    CSimBoat* boat;
    SFloat3 boatOrigin0 = {0, 0, 0};
};

class CSimSpinnaker : public CSimPointedSail {
public:
    using CSimPointedSail::CSimPointedSail;

    bool sheetAttached = false;
    SFloat3 sheetAttach[2] = {{0, 0, 0}, {0, 0, 0}};
};
