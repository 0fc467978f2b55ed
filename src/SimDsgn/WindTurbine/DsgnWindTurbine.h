// CDsgnWindTurbine: the editable wind turbine, a small tree of design parts each linked to the
// simulated frame that shows it: turbine (its display frame), nacelle, hub and blades.
#pragma once

#include "SimDsgn/Frame/DsgnRootFrame.h"
#include "SimDsgn/WindTurbine/DsgnWindTurbineSources.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "korvanel/DsgnFloater.hpp"

class CPhysWindTurbine;
class CSimHub;
class CSimManager;
class CSimNacelle;
class CSimWindTurbine;

class CDsgnBlade final : public TDsgnFrameFace<IDsgnBlade> {
public:
    // Without a simulated frame: the hub links it.
    CDsgnBlade(CDsgnFrame* hub, const GUID& guid) : TDsgnFrameFace(hub, nullptr, guid) {}

    const StrW* GetSndTip() override { return &sndTip; }
    void SetSndTip(const StrW* value) override;

    // Linked to the simulated blade, which takes the blade's name (the blade the simulated one's when
    // it has none); null unlinks.
    void Link(CSimFrame* simBlade);
    IWindTurbineDesignPart* Source() { return &source; }

private:
    StrW sndTip;
    CDsgnBladeSource source{this};
};

class CDsgnHub final : public TDsgnFrameFace<IDsgnHub> {
public:
    CDsgnHub(CDsgnFrame* nacelle, CSimHub* simHub, const GUID& guid);
    // The blades go with the children.
    ~CDsgnHub() override;

    CDsgnBlade* AddBlade(const KvGUID* guid) override;
    void DeleteBlade(int32_t index) override;
    CDsgnBlade* GetBlade(int32_t index) override;
    int32_t GetBladeCount() override { return blades.count; }
    const StrW* GetBladeMeshFileName() override { return &bladeMeshFileName; }
    float GetBladeRadius() override { return bladeRadius; }
    float GetBladeX() override { return bladeX; }
    int32_t GetDirection() override { return direction; }
    void RemoveBlade(IDsgnBlade* blade) override;
    void SetBladeMeshFileName(const StrW* value) override;
    void SetBladeRadius(float value) override;
    void SetBladeX(float value) override;
    void SetDirection(int32_t value) override;

    // The simulated blades again, one per design blade, spaced 2 pi / count about the hub's x axis.
    // Without a blade mesh the design blades stay unlinked. A mesh that does not load throws
    // CException and leaves every design blade unlinked.
    void UpdateBlades();
    IWindTurbineHubSource* Source() { return &source; }

private:
    StrW bladeMeshFileName;
    float bladeRadius = 0;
    CPtrList<CDsgnBlade> blades; // not owning: the blades are children; in order
    float bladeX = 1.25f;
    int32_t direction = 1;
    CDsgnHubSource source{this};
};

class CDsgnNacelle final : public TDsgnFrameFace<IDsgnNacelle> {
public:
    CDsgnNacelle(CDsgnFrame* turbine, CSimNacelle* simNacelle, const GUID& guid);

    void AddLookupPitch(const SFloat2* pair) override {
        if (pair)
            lookupPitch.Add(*pair);
    }
    void AddLookupPower(const SFloat2* pair) override {
        if (pair)
            lookupPower.Add(*pair);
    }
    void AddLookupVRotor(const SFloat2* pair) override {
        if (pair)
            lookupVRotor.Add(*pair);
    }
    // An existing hub with its blades is destroyed first.
    CDsgnHub* CreateHub(const KvGUID* guid) override;
    void DeleteLookupPitch(int32_t index) override { DeletePair(lookupPitch, index); }
    void DeleteLookupPower(int32_t index) override { DeletePair(lookupPower, index); }
    void DeleteLookupVRotor(int32_t index) override { DeletePair(lookupVRotor, index); }
    void DestroyHub() override;
    CDsgnHub* GetHub() override { return hub; }
    const SFloat2* GetLookupPitch(int32_t index) override { return PairAt(lookupPitch, index); }
    int32_t GetLookupPitchCount() override { return lookupPitch.count; }
    const SFloat2* GetLookupPower(int32_t index) override { return PairAt(lookupPower, index); }
    int32_t GetLookupPowerCount() override { return lookupPower.count; }
    const SFloat2* GetLookupVRotor(int32_t index) override { return PairAt(lookupVRotor, index); }
    int32_t GetLookupVRotorCount() override { return lookupVRotor.count; }

    const CItemArray<SFloat2>& Table(EPhysTurbineTable table) const;
    IWindTurbineNacelleSource* Source() { return &source; }

private:
    static void DeletePair(CItemArray<SFloat2>& table, int32_t index);
    static const SFloat2* PairAt(const CItemArray<SFloat2>& table, int32_t index) {
        return index >= 0 && index < table.count ? &table[index] : nullptr;
    }

    CDsgnHub* hub = nullptr; // a child
    CItemArray<SFloat2> lookupPitch;
    CItemArray<SFloat2> lookupPower;
    CItemArray<SFloat2> lookupVRotor;
    CDsgnNacelleSource source{this};
};

class CDsgnWindTurbine final : public TDsgnRootFace<IDsgnWindTurbine> {
public:
    explicit CDsgnWindTurbine(CSimManager* manager);
    // Ends a simulation still built, then deletes the display frame with the simulated parts.
    ~CDsgnWindTurbine() override;

    // A simulation still built from an earlier call is deleted first.
    void CreateSim(const StrW* simPath, CSimScene* scene, const SDouble2* geoPosition, float heading,
                   int32_t* error) override;
    void FillProperties(CPropertyTree*) override {}
    void LoadFile(const StrW* fileName, int32_t* error) override;
    // Takes the physics off its scene first; the scene must still exist.
    void DeleteSim() override;
    void SaveFile(const StrW* fileName, bool asText, int32_t* error) override;
    void ExportSim(const StrW* simPath, int32_t* error) override;
    void CopySimState() override {}

    // An existing nacelle with its hub and blades is destroyed first.
    CDsgnNacelle* CreateNacelle(const KvGUID* guid) override;
    void DestroyNacelle() override;
    CDsgnNacelle* GetNacelle() override { return nacelle; }

    CSimWindTurbine* DisplayFrame() const;
    CSimWindTurbine* SimTurbine() const { return simTurbine; }
    CPhysWindTurbine* PhysTurbine() const { return physTurbine; }
    IWindTurbineDesignSource* SimSource() { return &simSource; }
    IWindTurbinePhysDesignSource* PhysSource() { return &physSource; }

private:
    CDsgnNacelle* nacelle = nullptr;           // a child
    CPhysWindTurbine* physTurbine = nullptr;   // owned while a simulation is built
    CSimWindTurbine* simTurbine = nullptr;     // owned while a simulation is built
    CDsgnWindTurbineSimSource simSource{this};
    CDsgnWindTurbinePhysSource physSource{this};
};
