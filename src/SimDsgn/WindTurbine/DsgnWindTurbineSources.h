// What the writers of the wind turbine's two simulation files read of a wind-turbine design: each
// design part carries its own reading face.
#pragma once

#include "phys/WindTurbines/PhysWindTurbineFile.h"
#include "SimObj/WindTurbines/SimWindTurbineFile.h"

// Declares adapters that let the simulation-file writers read a design tree through narrow
// interfaces. A template supplies the frame values and meshes shared by the parts, and the hub,
// nacelle and turbine sources derive from it to add their own values and the step to the next part
// down. The physics source stands outside the template, as its interface asks for no frame or
// mesh. The adapters hold plain pointers, so a source must not outlive its design object.
class CDsgnBlade;
class CDsgnFrame;
class CDsgnHub;
class CDsgnNacelle;
class CDsgnWindTurbine;

// The frame values and meshes of any design part.
template <class Base>
class TDsgnTurbinePartSource : public Base {
public:
    // Takes the frame base, so the one constructor serves blade, hub, nacelle and turbine alike.
    explicit TDsgnTurbinePartSource(CDsgnFrame* frame) : part(frame) {}
    const StrW* GetName() override;
    const GUID* GetGUID() override;
    const SDouble4x4* GetMatrix() override;
    CSimFrame* GetSimFrame() override;
    int32_t GetMeshCount() override;
    const StrW* GetMeshName(int32_t index) override;
    const StrW* GetMeshFileName(int32_t index) override;
    CSimVisual* GetMeshSimVisual(int32_t index) override;

protected:
    // Not owned; the derived sources keep a second, typed pointer to the same object for the
    // getters a frame does not have.
    CDsgnFrame* part;
};

// A blade has nothing to add to the shared frame and mesh getters, so only the constructor is
// inherited.
class CDsgnBladeSource final : public TDsgnTurbinePartSource<IWindTurbineDesignPart> {
public:
    using TDsgnTurbinePartSource::TDsgnTurbinePartSource;
};

class CDsgnHubSource final : public TDsgnTurbinePartSource<IWindTurbineHubSource> {
public:
    explicit CDsgnHubSource(CDsgnHub* hub);
    const StrW* GetBladeMeshFileName() override;
    float GetBladeRadius() override;
    float GetBladeX() override;
    int32_t GetBladeCount() override;
    IWindTurbineDesignPart* GetBlade(int32_t index) override;
    const StrW* GetBladeTipSound(int32_t index) override;

private:
    CDsgnHub* hub;
};

class CDsgnNacelleSource final : public TDsgnTurbinePartSource<IWindTurbineNacelleSource> {
public:
    explicit CDsgnNacelleSource(CDsgnNacelle* nacelle);
    // Null when the nacelle has no hub, so the writer must test it before descending.
    IWindTurbineHubSource* GetHub() override;

private:
    CDsgnNacelle* nacelle;
};

class CDsgnWindTurbineSimSource final : public TDsgnTurbinePartSource<IWindTurbineDesignSource> {
public:
    explicit CDsgnWindTurbineSimSource(CDsgnWindTurbine* turbine);
    IWindTurbineNacelleSource* GetNacelle() override;

private:
    CDsgnWindTurbine* turbine;
};

class CDsgnWindTurbinePhysSource final : public IWindTurbinePhysDesignSource {
public:
    explicit CDsgnWindTurbinePhysSource(CDsgnWindTurbine* turbine) : turbine(turbine) {}
    bool HasNacelle() override;
    bool HasHub() override;
    // Fills count and pairs from the nacelle's table; without a nacelle they become 0 and null.
    void GetLookup(EPhysTurbineTable table, int32_t* count, const SFloat2** pairs) override;
    int32_t GetDirection() override;

private:
    CDsgnWindTurbine* turbine;
};
