// A wind turbine of a scenery: the turbine frame, its nacelle turning about z to face the wind, the hub
// turning about the rotor axis x, and blades pitching about their own y axes. The physics writes the
// three angles; these frames store and apply them, and the blades drive their tip sounds.
#pragma once

#include "Sim/Frame/SimGlobalFrame.h"

#include "foundation/containers/PtrList.h"

#include <cstdint>

class CSimBlade;
class CSimHub;
class CSimNacelle;

// Hundredths of a decibel for the apparent wind at a blade tip: -7000 at rest, -750 from 90 m/s.
int32_t SimBladeTipVolume(float speed);

class CSimWindTurbine : public CSimGlobalFrame {
public:
    CSimWindTurbine(CSimManager* manager, const GUID& guid);
    // An existing nacelle stays as a child.
    CSimNacelle* CreateNacelle(const GUID& guid);

    CSimNacelle* nacelle = nullptr; // a child
};

class CSimNacelle : public CSimFrame {
public:
    CSimNacelle(CSimManager* manager, const GUID& guid);
    void StepUpdate(const SSimStep* step) override;
    void Start(const SSimStep* step) override;
    void ApplyRotation(SDouble4x4& m) override;
    CSimHub* CreateHub(const GUID& guid);
    // Stores the angle and marks the frame dirty when it differs.
    void SetYaw(float value);

    CSimHub* hub = nullptr;  // a child
    float yaw = 0;           // about z
    SFloat3 wind = {0, 0, 0}; // horizontal wind at the nacelle, global axes

private:
    void RefreshWind();
};

class CSimHub : public CSimFrame {
public:
    CSimHub(CSimManager* manager, const GUID& guid, CSimNacelle* nacelle);
    // The blades go with the children.
    ~CSimHub() override;
    void ApplyRotation(SDouble4x4& m) override;
    // Blade i at i x 2 pi / count about x, bladeRadius from the axis and bladeX along it, each with
    // the mesh. A mesh that does not load throws CException with its code; earlier blades stay.
    void CreateBlades(const GUID* guids, int32_t count, float bladeX, float bladeRadius, const StrW& meshFileName);
    void DeleteBlades();
    void SetRotorAngle(float value);
    // Twice the first blade's bounding radius; 1 without blades.
    float GetRotorDiameter();

    CPtrList<CSimBlade> blades; // not owning: the blades are children
    CSimNacelle* nacelle;
    float tipRadius = 1.0f;
    float rotorAngle = 0; // about x
};

class CSimBlade : public CSimFrame {
public:
    CSimBlade(CSimManager* manager, const GUID& guid, CSimNacelle* nacelle);
    void StepUpdate(const SSimStep* step) override;
    void Start(const SSimStep* step) override;
    void ApplyRotation(SDouble4x4& m) override;
    void SetPitch(float value);

    CSimNacelle* nacelle;
    float pitch = 0;            // about y; the blade lies along -y
    CSimSound* tipSound = nullptr; // owned by the frame; null without a sound manager
    SFloat3 tipPoint = {0, -1, 0}; // the sound's place, blade coordinates
    SDouble3 previousTip = {0, 0, 0};
    int32_t tipVolume = -10000;    // the last volume set
};
