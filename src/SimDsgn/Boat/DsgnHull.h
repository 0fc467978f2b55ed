// CDsgnHull: one hull of a boat design, with the hydro mesh, waterline box and coefficients that the
// exported physics reads, and the keels, rudders and wheels it owns on both sides.
#pragma once

#include "SimDsgn/Boat/DsgnSteering.h"

#include "foundation/containers/PtrList.h"

class CSimHull;

class CDsgnHull final : public TDsgnFrameFace<IDsgnHull> {
public:
    CDsgnHull(CDsgnFrame* parent, CSimHull* sim, const GUID& guid);

    // "<name> has no hydro hull." while the hydro mesh has no vertices; an unnamed hull is "Hull <n>".
    void Check(CStrWList<void>* messages, void* context) override;

    CDsgnCantingKeel* CreateCantingKeel(const KvGUID* guid) override;
    CDsgnDaggerboard* CreateDaggerboard(const KvGUID* guid) override;
    CDsgnFixedKeel* CreateFixedKeel(const KvGUID* guid) override;
    CDsgnLeeboard* CreateLeeboard(const KvGUID* guid) override;
    CDsgnRudder* CreateRudder(const KvGUID* guid) override;
    CDsgnSwingKeel* CreateSwingKeel(const KvGUID* guid) override;
    CDsgnWheel* CreateWheel(const KvGUID* guid) override;
    void DeleteKeel(IDsgnHydroFoil* keel) override;
    void DeleteRudder(IDsgnRudder* rudder) override;
    void DeleteWheel(IDsgnWheel* wheel) override;
    const SFloat3* GetACStatic() override { return &acStatic; }
    const SFloat3* GetCdAero() override { return &cdAero; }
    float GetCw() override { return cw; }
    const SFloat3* GetHCStatic() override { return &hcStatic; }
    CSimHydro* GetHydroMesh() override { return hydro.Simulated(); }
    IDsgnHydroFoil* GetKeel(int32_t index) override;
    int32_t GetKeelCount() override { return keels.count; }
    CDsgnRudder* GetRudder(int32_t index) override;
    int32_t GetRudderCount() override { return rudders.count; }
    const StrW* GetSourceFileName() override { return &hydro.SourceName(); }
    float GetWaterlineXMax() override { return waterlineXMax; }
    float GetWaterlineXMin() override { return waterlineXMin; }
    float GetWaterlineYMax() override { return waterlineYMax; }
    float GetWaterlineYMin() override { return waterlineYMin; }
    const StrW* GetWaveFieldClipMesh() override { return &waveFieldClipMesh; }
    CDsgnWheel* GetWheel(int32_t index) override;
    int32_t GetWheelCount() override { return wheels.count; }
    void SetACStatic(const SFloat3* value) override;
    void SetCdAero(const SFloat3* value) override;
    void SetCw(float value) override;
    void SetHCStatic(const SFloat3* value) override;
    bool SetHydroMesh(const StrW* sourceName, const SFloat3* vertices, int32_t vertexCount, const uint32_t* indices,
                      int32_t indexCount) override;
    void SetWaterline(float xMin, float xMax, float yMin, float yMax) override;
    void SetWaveFieldClipMesh(const StrW* fileName, int32_t* error) override;

    // The reader's way in, which hands over its index copy; false keeps the mesh.
    bool TakeHydroMesh(const StrW& sourceName, CHeapBuffer<SFloat3>& vertices, CHeapBuffer<uint32_t>& indices);
    const CDsgnHydroMesh& HydroArrays() const { return hydro; }
    CDsgnHydroFoilCore* KeelAt(int32_t index) const { return keels[index]; }

private:
    StrW KindText() const;
    CSimHull* Sim() const;
    // The twin first, then the design part, which joins the list.
    template <typename Design, typename Listed, typename SimPart>
    Design* AddPart(CPtrList<Listed>& list, SimPart* (CSimHull::*factory)(const GUID&), const KvGUID* guid);

    SFloat3 acStatic = {0, 0, 0};
    SFloat3 cdAero = {0, 0, 0};
    float cw = 0.26f;
    SFloat3 hcStatic = {0, 0, 0};
    CDsgnHydroMesh hydro;
    CPtrList<CDsgnHydroFoilCore> keels; // not owning: children; creation order
    CPtrList<CDsgnRudder> rudders;
    float waterlineXMax, waterlineXMin, waterlineYMax, waterlineYMin; // m, hull axes
    StrW waveFieldClipMesh;
    CPtrList<CDsgnWheel> wheels;
};
