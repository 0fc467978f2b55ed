// The gennaker and the spinnaker: shaped by a few points in boat coordinates, which reach the
// simulated sail at once; their aerodynamic values, masses and sounds are for the exported files.
#pragma once

#include "SimDsgn/Boat/DsgnSailVisual.h"
#include "SimDsgn/Frame/DsgnRootFrame.h"

#include "korvanel/DsgnBoat.hpp"

// Builds each sail in three layers. CDsgnDownwindSail holds the shared values and the logic of
// their setters without knowing the public interfaces. TDsgnDownwindFace joins it to one interface
// by forwarding each call, and the two final classes add their own points, their hoist rule and
// their visual. A call through the interface thus runs down to the shared setter, which may pass
// the value on to the simulated sail, while Check goes the other way and reaches the visual
// through the virtual Cloth().
class CSimGennaker;
class CSimPointedSail;
class CSimSpinnaker;

// What both share. Every setter but the hoist marks the document modified, also when unchanged.
class CDsgnDownwindSail : public CDsgnFrame {
public:
    // Start values are not handed to the simulated sail here, so a point reaches it only once its
    // setter is called.
    CDsgnDownwindSail(CDsgnFrame* parent, CSimPointedSail* sim, const GUID& guid);

    float GetARCorrection() { return arCorrection; }
    // Asked from the simulated sail on each call and never stored here, which is why there is no
    // setter.
    float GetArea();
    // Points and strings are returned as addresses of the members, so they show later changes and
    // end with the sail.
    const SFloat3* GetBoatReefPos() { return &boatReefPos; }
    float GetCd0() { return cd0; }
    float GetCl90() { return cl90; }
    float GetHoist() { return hoist; }
    float GetInertiaAddZ() { return inertiaAddZ; }
    float GetMass() { return massValue; }
    const SFloat3* GetMastPos() { return &mastPos; }
    const StrW* GetSndFlapping() { return &sndFlapping; }
    const StrW* GetSndNotHoisted() { return &sndNotHoisted; }
    void SetARCorrection(float value);
    // The simulated sail reshapes itself for a changed point; the reef point leaves its frame clean.
    void SetBoatReefPos(const SFloat3* value);
    void SetCd0(float value);
    void SetCl90(float value);
    void SetInertiaAddZ(float value);
    void SetMass(float value);
    void SetMastPos(const SFloat3* value);
    void SetSndFlapping(const StrW* value);
    void SetSndNotHoisted(const StrW* value);

    // The same object as the frame's simFrame, seen as a pointed sail.
    CSimPointedSail* SimSail() const;
    // Without a cloth mesh the sail has no area and drives nothing.
    void Check(CStrWList<void>* messages, void* context) override;

protected:
    // Stores the hoist and hands it to the simulated sail.
    void PassHoist(float value);
    // Lets the shared Check reach the mesh of either kind. It must not be called from a
    // constructor of the shared part, as the final class and its visual do not exist yet at that
    // time.
    virtual CDsgnClothVisualCore* Cloth() const = 0;

private:
    // Starts at 1, unlike the other numbers here, which start at 0.
    float arCorrection = 1.0f;
    SFloat3 boatReefPos = {0, 0, 0};
    float cd0 = 0;
    float cl90 = 0;
    // Kept here as well as in the simulated sail, so GetHoist answers without asking it.
    float hoist = 0;
    float inertiaAddZ = 0;
    float massValue = 0;
    SFloat3 mastPos = {0, 0, 0};
    StrW sndFlapping;
    StrW sndNotHoisted;
};

// The shared part is no implementation of I, so equal names alone would leave the interface's
// methods abstract; each override here closes that gap. A new shared value needs its accessor in
// CDsgnDownwindSail and a forwarder here. SetHoist has no forwarder, because each final class
// decides for itself whether the document is marked.
template <typename I>
class TDsgnDownwindFace : public TDsgnFrameFace<I, CDsgnDownwindSail> {
    using Core = CDsgnDownwindSail;

public:
    using TDsgnFrameFace<I, CDsgnDownwindSail>::TDsgnFrameFace;

    // The Core:: prefix is essential in all of these: without it the call would find this override
    // again and recurse without end.
    float GetARCorrection() override { return Core::GetARCorrection(); }
    float GetArea() override { return Core::GetArea(); }
    const SFloat3* GetBoatReefPos() override { return Core::GetBoatReefPos(); }
    float GetCd0() override { return Core::GetCd0(); }
    float GetCl90() override { return Core::GetCl90(); }
    float GetHoist() override { return Core::GetHoist(); }
    float GetInertiaAddZ() override { return Core::GetInertiaAddZ(); }
    float GetMass() override { return Core::GetMass(); }
    const SFloat3* GetMastPos() override { return Core::GetMastPos(); }
    const StrW* GetSndFlapping() override { return Core::GetSndFlapping(); }
    const StrW* GetSndNotHoisted() override { return Core::GetSndNotHoisted(); }
    void SetARCorrection(float value) override { Core::SetARCorrection(value); }
    void SetBoatReefPos(const SFloat3* value) override { Core::SetBoatReefPos(value); }
    void SetCd0(float value) override { Core::SetCd0(value); }
    void SetCl90(float value) override { Core::SetCl90(value); }
    void SetInertiaAddZ(float value) override { Core::SetInertiaAddZ(value); }
    void SetMass(float value) override { Core::SetMass(value); }
    void SetMastPos(const SFloat3* value) override { Core::SetMastPos(value); }
    void SetSndFlapping(const StrW* value) override { Core::SetSndFlapping(value); }
    void SetSndNotHoisted(const StrW* value) override { Core::SetSndNotHoisted(value); }
};

// Adds the point boatOrigin0 to the shared values. Its hoist is passed on without a test of its
// own, as PassHoist already drops a value that is not finite.
class CDsgnGennaker final : public TDsgnDownwindFace<IDsgnGennaker> {
public:
    CDsgnGennaker(CDsgnFrame* parent, CSimGennaker* sim, const GUID& guid);
    ~CDsgnGennaker() override;
    const SFloat3* GetBoatOrigin0() override { return &boatOrigin0; }
    CDsgnGennakerVisual* GetGennakerVisual() override { return visual; }
    void SetBoatOrigin0(const SFloat3* value) override;
    // Trim only: the document stays unmarked.
    void SetHoist(float value) override { PassHoist(value); }

    CSimGennaker* Sim() const;

protected:
    // The visual is returned as its cloth base, which is all that the shared Check needs.
    CDsgnClothVisualCore* Cloth() const override { return visual; }

private:
    SFloat3 boatOrigin0 = {0, 0, 0};
    CDsgnGennakerVisual* visual; // owned
};

// Adds the sheet attachment: a switch and one point for each side. The points are kept whether the
// switch is on or off, so turning it off loses nothing.
class CDsgnSpinnaker final : public TDsgnDownwindFace<IDsgnSpinnaker> {
public:
    CDsgnSpinnaker(CDsgnFrame* parent, CSimSpinnaker* sim, const GUID& guid);
    ~CDsgnSpinnaker() override;
    bool GetSpinnakerSheetAttach() override { return sheetAttach; }
    // The P accessors use index 0 and the S accessors index 1 of the same array.
    const SFloat3* GetSpinnakerSheetAttachPosP() override { return &sheetAttachPos[0]; }
    const SFloat3* GetSpinnakerSheetAttachPosS() override { return &sheetAttachPos[1]; }
    CDsgnSpinnakerVisual* GetSpinnakerVisual() override { return visual; }
    // Marks the document modified.
    void SetHoist(float value) override;
    void SetSpinnakerSheetAttach(bool value) override;
    void SetSpinnakerSheetAttachPosP(const SFloat3* value) override;
    void SetSpinnakerSheetAttachPosS(const SFloat3* value) override;

    CSimSpinnaker* Sim() const;

protected:
    CDsgnClothVisualCore* Cloth() const override { return visual; }

private:
    // Off at the start; the simulated sail hears of it only when the setter is called.
    bool sheetAttach = false;
    SFloat3 sheetAttachPos[2] = {{0, 0, 0}, {0, 0, 0}}; // port, starboard
    CDsgnSpinnakerVisual* visual; // owned
};
