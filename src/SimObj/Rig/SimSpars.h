// The spars with one degree of freedom: the boom bracket that swings the boom about the mast, the
// boom, the gaff, the rail and the gennaker pole that slide, and the spinnaker pole and sprit.
#pragma once

#include "SimObj/Parts/SimAngleLimits.h"
#include "SimObj/Parts/SimHull.h"

#include "korvanel/SimObj.hpp"

class CSimMainsail;
class CSimMast;
class CSimSpinnaker;

class CSimBoom : public CSimFrame {
public:
    CSimBoom(CSimManager* manager, const GUID& guid) : CSimFrame(guid, manager, 0) {}
    void ApplyRotation(SDouble4x4& m) override;
    void SetRy(float value) { ry.SetCurrent(this, value); }
    // The set matrix becomes a turn about y by the rest angle; its translation stays.
    void SetRy0(float value);
    // These two do not adjust each other; the current angle is clamped again.
    void SetRyMax(float value);
    void SetRyMin(float value);

    float ry0 = 0;      // radians
    SSimAngleLimits ry; // max and min independent
};

// Swings about its z axis: a positive angle takes the boom end (aft, at -x) to port (-y).
class CSimBoomBracket : public CSimFrame {
public:
    CSimBoomBracket(CSimManager* manager, const GUID& guid, const GUID& boomGuid, CSimMast* mast = nullptr);
    void ApplyRotation(SDouble4x4& m) override;
    // Clamped into the limits when asked; the gaff follows the swing.
    void SetRz(float value, bool clamp = true);
    // A limit that moves the swing moves it through SetRz, so that the gaff follows.
    void SetRzMax(float value);
    void SetRzMin(float value);
    CSimMainsail* CreateMainsail(const GUID& guid);

    SSimAngleLimits rz;
    CSimBoom* boom = nullptr;         // child, made with the bracket
    CSimMainsail* mainsail = nullptr; // child once created
    CSimMast* mast;                   // not owned
};

// Peaks about its y axis, swings about the mast axis and rides up the mast with the hoist.
class CSimGaff : public CSimFrame {
public:
    CSimGaff(CSimManager* manager, const GUID& guid, CSimMast* mast = nullptr)
        : CSimFrame(guid, manager, 0), mast(mast) {}
    void ApplyRotation(SDouble4x4& m) override;
    void ApplyTranslation(SDouble4x4& m) override;
    void SetPosZ(float value);
    void SetPeakOffset(float value);
    void SetRy0(float value);
    // Clamped to the shroud limit: pi without the mainsail's shroud positions.
    void SetRz(float value);
    float ShroudLimit();

    CSimMast* mast;
    float heightOffset = 0; // m up the mast
    float ry0 = 0;          // radians: rest peak angle
    float peakOffset = 0;   // radians added to ry0
    float rz = 0;           // radians: swing
};

// A spar that slides along posDelta by posRel (0..1).
class CSimSlidingSpar : public CSimFrame {
public:
    CSimSlidingSpar(CSimManager* manager, const GUID& guid) : CSimFrame(guid, manager, 0) {}
    void ApplyTranslation(SDouble4x4& m) override;
    void SetPosDelta(const SFloat3& value);
    // Both clamped to 0..1, NaN to 0.
    void SetPosRel(float value);
    void SetPosRel0(float value) { posRel0 = SimClampRel(value); }

    SFloat3 posDelta = {0, 0, 0}; // m: the full travel
    float posRel = 0, posRel0 = 0;
};

class CSimRail : public CSimSlidingSpar {
public:
    using CSimSlidingSpar::CSimSlidingSpar;
};

class CSimGennakerPole : public CSimSlidingSpar {
public:
    using CSimSlidingSpar::CSimSlidingSpar;
    void SetLen(float value) { length = value; }

    float length = 0; // m: the gennaker's tack is (length, 0, 0) of the pole
};

// A spar between mast and gaff that follows the gaff: its ends slide sideways by up to their
// distances as the gaff swings more than 5 degrees off the boom bracket.
class CSimSprit : public CSimPartFrame {
public:
    CSimSprit(CSimManager* manager, const GUID& guid, CSimMast* mast = nullptr)
        : CSimPartFrame(manager, guid), mast(mast) {}
    void StepUpdate(const SSimStep* step) override;
    // Replaces the whole matrix: the sprit runs from the gaff end towards the mast end.
    void ApplyRotation(SDouble4x4& m) override;
    void ApplyTranslation(SDouble4x4&) override {}
    void SetGaffDistance(float value);
    void SetMastDistance(float value);
    void SetGaffPos(const SFloat3& value);
    void SetMastPos(const SFloat3& value);

    float gaffDistance = 0, mastDistance = 0; // m
    SFloat3 gaffPos = {0, 0, 0}, mastPos = {0, 0, 0};
    CSimMast* mast; // not owned; its boom bracket and gaff are read
};

class CSimSpinnakerPole;

// Turns the pole's fittings about z inside the pole's tilted frame while a gybe runs.
class CSimSpinnakerPoleGybeFrame : public CSimPartFrame {
public:
    CSimSpinnakerPoleGybeFrame(CSimManager* manager, const GUID& guid, CSimSpinnakerPole* pole = nullptr)
        : CSimPartFrame(manager, guid), pole(pole) {}
    void ApplyRotation(SDouble4x4& m) override;

    float swing = 0; // radians the gybe has turned the pole end so far; the pole physics writes it
    CSimSpinnakerPole* pole; // the parent; not owned
};

// ISimSpinnakerPole answered for a pole: the pole's frame already is its one CObject.
class CSimSpinnakerPoleFacet final : public ISimSpinnakerPole {
public:
    explicit CSimSpinnakerPoleFacet(CSimSpinnakerPole* pole) : pole(pole) {}
    ISimDownwindSail* GetSpinnaker() override;
    int32_t GetSide() override;
    float GetRz() override;
    void GetRzLimits(float* min, float* max) override;
    void Gybe(float angle, float sailAngle) override;

private:
    CSimSpinnakerPole* pole;
};

class CSimSpinnakerPole : public CSimPartFrame {
public:
    CSimSpinnakerPole(CSimManager* manager, const GUID& guid, const GUID& gybeGuid, CSimMast* mast = nullptr);
    // Turns about z by the swing, then tilts about y by the rest tilt.
    void ApplyRotation(SDouble4x4& m) override;
    void SetRzMax(float value) { rz.SetMax(this, value); }
    void SetRzMin(float value) { rz.SetMin(this, value); }
    void SetRz0(float value) { rz.SetRest(value); }
    // Ends a gybe: the limits mirror, the swing is clamped into them, the side toggles and the
    // spinnaker mirrors itself with sailAngle as its new rotation.
    void Gybe(float angle, float sailAngle);
    // The fittings of the gybe frame fade in over the last fifth of the spinnaker's hoist.
    void UpdateVisibility();
    void SetLen(float value);
    void SetRy0(float value);
    CSimSpinnaker* CreateSpinnaker(const GUID& guid);

    SSimAngleLimits rz;
    float length = 0; // m
    float ry0 = 0;    // radians
    SFloat3 poleEnd = {0, 0, 0};
    CSimSpinnakerPoleGybeFrame* gybeFrame = nullptr; // child, made with the pole
    CSimSpinnaker* spinnaker = nullptr;
    int32_t side = 0;        // 0: the guy is the port spinnaker sheet, else the starboard one
    float gybeProgress = 0;  // 0..1 through a running gybe
    CSimMast* mast;          // not owned; carries the halyard point
    void SetGybeProgress(float value) { gybeProgress = value > 0 ? (value < 1 ? value : 1.0f) : 0.0f; }
    // The horizontal distance from the hinge to the pole end.
    float Reach() const;
    CSimSpinnakerPoleFacet facet{this}; // what hosts see of the pole

private:
    void UpdatePoleEnd();
};
