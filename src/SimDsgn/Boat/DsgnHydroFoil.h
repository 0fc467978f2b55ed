// The foil design parts: what every foil keeps for the exported physics (profile coefficients,
// clipping plane, hydro mesh), the propulsion unit's plain hydrofoil, the five keel kinds of a hull
// and the blade of a rudder.
#pragma once

#include "SimDsgn/Frame/DsgnRootFrame.h"

#include "SimDsgn/Boat/DsgnHydroMesh.h"

#include "Sim/Sea/SimHydro.h"
#include "korvanel/DsgnBoat.hpp"

class CSimCantingKeel;
class CSimDaggerboard;
class CSimLeeboard;
class CSimRudderFoil;
class CSimSwingKeel;

// The work every foil shares. The clipping plane's frame is held through the root's frame-deletion
// notice, so that a deleted frame leaves the plane without one.
class CDsgnHydroFoilCore : public CDsgnFrame, public IDsgnFrameHolder {
public:
    using CDsgnFrame::CDsgnFrame;
    ~CDsgnHydroFoilCore() override;

    // A hydro mesh wound inside out would sink the foil instead of floating it.
    void Check(CStrWList<void>* messages, void* context) override;
    // The class name the design file gives this kind.
    virtual const char16_t* FileClassName() const = 0;
    virtual IDsgnHydroFoil* FoilFace() = 0;

    float GetARCorrection() { return arCorrection; }
    float GetCd0() { return cd0; }
    float GetCl90() { return cl90; }
    const SHydroFoilClippingPlane* GetClippingPlane() { return &plane; }
    const SHydroFoilClippingPlane* GetClippingPlaneNormalized() { return &planeUnit; }
    CSimHydro* GetHydroMesh() { return hydro.Simulated(); }
    const StrW* GetSourceFileName() { return &hydro.SourceName(); }
    void SetARCorrection(float value);
    void SetCd0(float value);
    void SetCl90(float value);
    void SetClippingPlane(const SHydroFoilClippingPlane* value);
    bool SetHydroMesh(const StrW* sourceName, const SFloat3* vertices, int32_t vertexCount, const uint32_t* indices,
                      int32_t indexCount);
    // The reader's way in, which hands over its index copy; false keeps the mesh.
    bool TakeHydroMesh(const StrW& sourceName, CHeapBuffer<SFloat3>& vertices, CHeapBuffer<uint32_t>& indices);
    const CDsgnHydroMesh& HydroArrays() const { return hydro; }
    // The plane's frame as a design frame; null for none.
    CDsgnFrame* ClippingFrame() const { return clipFrame; }

    void DropFrame(CDsgnFrame* frame) override;

protected:
    float arCorrection = 2.0f;
    float cd0 = 0.005f;
    float cl90 = 0.12f;
    SHydroFoilClippingPlane plane = {nullptr, {0, 0, 0}, {0, 0, 0}};
    SHydroFoilClippingPlane planeUnit = {nullptr, {0, 0, 0}, {0, 0, 0}};
    CDsgnHydroMesh hydro;

private:
    void HoldFrame(CDsgnFrame* frame);

    CDsgnFrame* clipFrame = nullptr; // registered with the root while set
};

// A foil's host interface I on top of the shared work.
template <typename I>
class TDsgnHydroFoilFace : public TDsgnFrameFace<I, CDsgnHydroFoilCore> {
    using Core = CDsgnHydroFoilCore;

public:
    using TDsgnFrameFace<I, CDsgnHydroFoilCore>::TDsgnFrameFace;

    IDsgnHydroFoil* FoilFace() override { return this; }
    float GetARCorrection() override { return Core::GetARCorrection(); }
    float GetCd0() override { return Core::GetCd0(); }
    float GetCl90() override { return Core::GetCl90(); }
    const SHydroFoilClippingPlane* GetClippingPlane() override { return Core::GetClippingPlane(); }
    const SHydroFoilClippingPlane* GetClippingPlaneNormalized() override {
        return Core::GetClippingPlaneNormalized();
    }
    CSimHydro* GetHydroMesh() override { return Core::GetHydroMesh(); }
    const StrW* GetSourceFileName() override { return Core::GetSourceFileName(); }
    void SetARCorrection(float value) override { Core::SetARCorrection(value); }
    void SetCd0(float value) override { Core::SetCd0(value); }
    void SetCl90(float value) override { Core::SetCl90(value); }
    void SetClippingPlane(const SHydroFoilClippingPlane* value) override { Core::SetClippingPlane(value); }
    bool SetHydroMesh(const StrW* sourceName, const SFloat3* vertices, int32_t vertexCount, const uint32_t* indices,
                      int32_t indexCount) override {
        return Core::SetHydroMesh(sourceName, vertices, vertexCount, indices, indexCount);
    }
};

// The propulsion unit's hydrofoil: a foil and nothing more.
class CDsgnHydroFoil final : public TDsgnHydroFoilFace<IDsgnHydroFoil> {
public:
    using TDsgnHydroFoilFace::TDsgnHydroFoilFace;
    const char16_t* FileClassName() const override { return u"CDsgnHydroFoil"; }
};

class CDsgnFixedKeel final : public TDsgnHydroFoilFace<IDsgnFixedKeel> {
public:
    using TDsgnHydroFoilFace::TDsgnHydroFoilFace;
    const char16_t* FileClassName() const override { return u"CDsgnFixedKeel"; }
};

// Rest angle and limits about x go to the simulated keel, which clamps its own copy.
class CDsgnCantingKeel final : public TDsgnHydroFoilFace<IDsgnCantingKeel> {
public:
    CDsgnCantingKeel(CDsgnFrame* parent, CSimCantingKeel* sim, const GUID& guid);
    const char16_t* FileClassName() const override { return u"CDsgnCantingKeel"; }
    float GetCtrlSensDsgn() override { return ctrlSensDsgn; }
    float GetRx0() override { return rx0; }
    float GetRxMax() override { return rxMax; }
    float GetRxMin() override { return rxMin; }
    void SetCtrlSensDsgn(float value) override;
    void SetRx0(float value) override;
    void SetRxMax(float value) override;
    void SetRxMin(float value) override;

private:
    CSimCantingKeel* Sim() const;

    float ctrlSensDsgn = 0.7f;
    float rx0, rxMax, rxMin; // radians
};

// Its own travel vector and rest position stand in for the frame's.
class CDsgnDaggerboard final : public TDsgnHydroFoilFace<IDsgnDaggerboard> {
public:
    CDsgnDaggerboard(CDsgnFrame* parent, CSimDaggerboard* sim, const GUID& guid);
    const char16_t* FileClassName() const override { return u"CDsgnDaggerboard"; }
    const SFloat3* GetPosDelta() override { return &travel; }
    float GetPosRel0() override { return rest; }
    void SetPosDelta(const SFloat3* value) override;
    void SetPosRel0(float value) override;
    float GetPosRel() override;
    void SetPosRel(float value) override;

private:
    CSimDaggerboard* Sim() const;

    SFloat3 travel = {0, 0, 0}; // m
    float rest;                 // 0..1 in the simulated twin
};

// Swings about y and slides along the frame's travel vector; its rest position stands in for the
// frame's.
class CDsgnLeeboard final : public TDsgnHydroFoilFace<IDsgnLeeboard> {
public:
    CDsgnLeeboard(CDsgnFrame* parent, CSimLeeboard* sim, const GUID& guid);
    const char16_t* FileClassName() const override { return u"CDsgnLeeboard"; }
    float GetPosRel0() override { return rest; }
    void SetPosRel0(float value) override;
    float GetRy0() override { return ry0; }
    float GetRyMax() override { return ryMax; }
    float GetRyMin() override { return ryMin; }
    void SetPosRel(float value) override;
    void SetRy(float value) override;
    void SetRy0(float value) override;
    void SetRyMax(float value) override;
    void SetRyMin(float value) override;

private:
    CSimLeeboard* Sim() const;

    float rest, ry0, ryMax, ryMin;
};

class CDsgnSwingKeel final : public TDsgnHydroFoilFace<IDsgnSwingKeel> {
public:
    CDsgnSwingKeel(CDsgnFrame* parent, CSimSwingKeel* sim, const GUID& guid);
    const char16_t* FileClassName() const override { return u"CDsgnSwingKeel"; }
    float GetRy() override;
    float GetRy0() override { return ry0; }
    float GetRyMax() override { return ryMax; }
    float GetRyMin() override { return ryMin; }
    void SetRy(float value) override;
    void SetRy0(float value) override;
    void SetRyMax(float value) override;
    void SetRyMin(float value) override;

private:
    CSimSwingKeel* Sim() const;

    float ry0, ryMax, ryMin;
};

class CDsgnRudderFoil final : public TDsgnHydroFoilFace<IDsgnRudderFoil> {
public:
    CDsgnRudderFoil(CDsgnFrame* parent, CSimRudderFoil* sim, const GUID& guid);
    const char16_t* FileClassName() const override { return u"CDsgnRudderFoil"; }
    float GetRy() override;
    float GetRyMax() override { return ryMax; }
    float GetRyMin() override { return ryMin; }
    void SetRy(float value) override;
    void SetRyMax(float value) override;
    void SetRyMin(float value) override;

private:
    CSimRudderFoil* Sim() const;

    float ryMax, ryMin;
};
