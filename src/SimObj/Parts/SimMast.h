// CSimMast and the spars that hang on it: boom bracket and boom, gaff, sprit, vane, spinnaker pole,
// and the gennaker pole on the boat.
#pragma once

#include "SimObj/Parts/SimAngleLimits.h"
#include "SimObj/Parts/SimHull.h"

class CSimBoat;
class CSimMainsail;
class CSimSpinnaker;

class CSimBoom : public CSimPartFrame {
public:
    using CSimPartFrame::CSimPartFrame;
    // The boom turns about y by the rest angle; its translation stays.
    void SetRy0(float value);
    // These two do not adjust each other.
    void SetRyMax(float value);
    void SetRyMin(float value);

    float ry0 = 0;            // radians
    SSimAngleLimits ry;       // max and min independent
};

class CSimBoomBracket : public CSimPartFrame {
public:
    CSimBoomBracket(CSimManager* manager, const GUID& guid, const GUID& boomGuid);
    void SetRzMax(float value) { rz.SetMax(this, value); }
    void SetRzMin(float value) { rz.SetMin(this, value); }
    CSimMainsail* CreateMainsail(const GUID& guid);

    SSimAngleLimits rz;
    CSimBoom* boom = nullptr;         // child, made with the bracket
    CSimMainsail* mainsail = nullptr; // child once created
};

class CSimGaff : public CSimPartFrame {
public:
    using CSimPartFrame::CSimPartFrame;
    void SetRy0(float value);

    float ry0 = 0;
};

class CSimSprit : public CSimPartFrame {
public:
    using CSimPartFrame::CSimPartFrame;
    void SetGaffDistance(float value);
    void SetMastDistance(float value);
    void SetGaffPos(const SFloat3& value);
    void SetMastPos(const SFloat3& value);

    float gaffDistance = 0, mastDistance = 0; // m
    SFloat3 gaffPos = {0, 0, 0}, mastPos = {0, 0, 0};
};

class CSimVane : public CSimPartFrame {
public:
    using CSimPartFrame::CSimPartFrame;
};

class CSimSpinnakerPoleGybeFrame : public CSimPartFrame {
public:
    using CSimPartFrame::CSimPartFrame;
};

class CSimSpinnakerPole : public CSimPartFrame {
public:
    CSimSpinnakerPole(CSimManager* manager, const GUID& guid, const GUID& gybeGuid);
    void SetRzMax(float value) { rz.SetMax(this, value); }
    void SetRzMin(float value) { rz.SetMin(this, value); }
    void SetLen(float value);
    void SetRy0(float value);
    CSimSpinnaker* CreateSpinnaker(const GUID& guid);

    SSimAngleLimits rz;
    float length = 0; // m
    float ry0 = 0;    // radians
    SFloat3 poleEnd = {0, 0, 0};
    CSimSpinnakerPoleGybeFrame* gybeFrame = nullptr; // child, made with the pole
    CSimSpinnaker* spinnaker = nullptr;

private:
    void UpdatePoleEnd();
};

class CSimGennakerPole : public CSimPartFrame {
public:
    using CSimPartFrame::CSimPartFrame;
    void SetPosDelta(const SFloat3& value);
    void SetPosRel0(float value) { posRel0 = SimClampRel(value); }
    void SetLen(float value) { length = value; }

    SFloat3 posDelta = {0, 0, 0};
    float posRel0 = 0;
    float length = 0;
};

class CSimMast : public CSimPartFrame {
public:
    CSimMast(CSimManager* manager, CSimBoat* boat, const GUID& guid) : CSimPartFrame(manager, guid), boat(boat) {}

    CSimBoomBracket* CreateBoomBracket(const GUID& guid, const GUID& boomGuid);
    CSimGaff* CreateGaff(const GUID& guid);
    CSimSprit* CreateSprit(const GUID& guid);
    CSimVane* CreateVane(const GUID& guid);
    CSimSpinnakerPole* CreateSpinnakerPole(const GUID& guid, const GUID& gybeGuid);
    void SetBendParams0(const SFloat3& value);

    CSimBoat* boat;
    float length = 0; // m, stored by the boat file
    SFloat3 bendParams0 = {0, 0, 0};
    CSimBoomBracket* boomBracket = nullptr;
    CSimGaff* gaff = nullptr;
    CSimSprit* sprit = nullptr;
    CSimVane* vane = nullptr;
    CSimSpinnakerPole* spinnakerPole = nullptr;
};
