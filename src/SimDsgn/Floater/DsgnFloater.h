// CDsgnFloater: the editable floating object. A design document without child parts: display meshes
// and collision spheres on its linked frame, a calculation mesh of its hull, the values the designer
// enters and those the hydrostatics derive from the hull and where Pos0 and R0 put it in the water.
#pragma once

#include "SimDsgn/Floater/DsgnFloaterSources.h"
#include "SimDsgn/Frame/DsgnRootFrame.h"

#include "korvanel/DsgnFloater.hpp"

class CPhysFloaterImpl;
class CSimCalcMesh;
class CSimFloater;
class CSimManager;

// Constants of the hydrostatics.
inline constexpr float kDsgnWaterDensity = 1024.0f;   // kg/m^3
inline constexpr float kDsgnHeaveProbe = 0.05f;       // m: each of the two displaced waterlines
inline constexpr float kDsgnEmptyWaterline = 1.0e32f; // extents before the first segment

// 2 ratio sqrt(k m): the damping of ratio `ratio` for stiffness k and mass (or moment) m; 0 when
// either is not positive, so that a new design or a hull that tips gives no NaN.
float DsgnCriticalDamping(float ratio, float stiffness, float mass);

class CDsgnFloater : public TDsgnRootFace<IDsgnFloater> {
public:
    explicit CDsgnFloater(CSimManager* manager);
    // Ends a simulation still built, then deletes the calculation mesh and the display frame.
    ~CDsgnFloater() override;

    void Check(CStrWList<void>* messages, void* context) override;
    void SetPos0(const SFloat3* value) override;
    void SetR0(const SFloat3* value) override;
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

    const SFloat3* GetAeroArea() override { return &aeroArea; }
    const SFloat3* GetAeroCd() override { return &aeroCd; }
    const SFloat3* GetAeroCenter() override { return &aeroCenter; }
    CSimCalcMesh* GetCalcMesh() override { return calcMesh; }
    const SFloat3* GetCG() override { return &cg; }
    float GetEFactor() override { return eFactor; }
    int32_t GetFaceCount() override { return faceCount; }
    bool GetHasAnchor() override { return hasAnchor; }
    float GetHydroArea() override { return hydroArea; }
    const SFloat3* GetHydroAreaProj() override { return &hydroAreaProj; }
    const SFloat3* GetHydroCd() override { return &hydroCd; }
    float GetHydroCdRz() override { return hydroCdRz; }
    const SFloat3* GetHydroCenter() override { return &hydroCenter; }
    const SFloat2* GetHydroDR() override { return &hydroDR; }
    const SFloat2* GetHydroDRFactor() override { return &hydroDRFactor; }
    float GetHydroDz() override { return hydroDz; }
    float GetHydroDzFactor() override { return hydroDzFactor; }
    const SFloat2* GetHydroKR() override { return &hydroKR; }
    float GetHydroKz() override { return hydroKz; }
    const SFloat3* GetInertia() override { return &inertia; }
    float GetMass() override { return massValue; }
    float GetMassCalc() override { return massCalc; }
    float GetMatE() override { return matE; }
    const StrW* GetMatName() override { return &matName; }
    float GetMatStrainMax() override { return matStrainMax; }
    float GetMatStressMax() override { return matStressMax; }
    const SFloat3* GetPosFloater() override { return &posFloater; }
    float GetRadius() override { return radius; }
    bool GetShowAnchorLine() override { return showAnchorLine; }
    const StrW* GetTextureFileName() override { return &textureFileName; }
    float GetTextureRepeat() override { return textureRepeat; }
    const SDsgnWaterline* GetWaterline() override { return &waterline; }

    void SetAeroCd(const SFloat3* value) override {
        if (value)
            Store(aeroCd, *value);
    }
    void SetCalcMesh(const SFloat3* vertices, int32_t vertexCount, const uint32_t* indices,
                     int32_t indexCount) override;
    void SetEFactor(float value) override { Store(eFactor, value); }
    void SetFaceCount(int32_t value) override { StoreNew(faceCount, value); }
    void SetHasAnchor(bool value) override { Store(hasAnchor, value); }
    void SetHydroCd(const SFloat3* value) override {
        if (value)
            Store(hydroCd, *value);
    }
    void SetHydroCdRz(float value) override { Store(hydroCdRz, value); }
    void SetHydroDRFactor(const SFloat2* value) override;
    void SetHydroDzFactor(float value) override;
    void SetMassCGInertia(float mass, const SFloat3* centre, const SFloat3* moments) override;
    void SetMatE(float value) override { Store(matE, value); }
    void SetMatName(const StrW* value) override;
    void SetMatStrainMax(float value) override { Store(matStrainMax, value); }
    void SetMatStressMax(float value) override { Store(matStressMax, value); }
    void SetPosFloater(const SFloat3* value) override;
    void SetRadius(float value) override { StoreNew(radius, value); }
    void SetShowAnchorLine(bool value) override { Store(showAnchorLine, value); }
    void SetTextureFileName(const StrW* value) override {
        if (value)
            StoreNew(textureFileName, *value);
    }
    void SetTextureRepeat(float value) override { StoreNew(textureRepeat, value); }

    // Recomputes every derived value from the calculation mesh and the frame's matrix; without a
    // calculation mesh the values stay and only the document is marked modified.
    void UpdateHydrostatics();
    // The two writers of the simulation files read the design through these.
    IFloaterDesignSource* SimSource() { return &simSource; }
    IFloaterPhysDesignSource* PhysSource() { return &physSource; }
    CSimFloater* SimFloater() const { return simFloater; }
    CPhysFloaterImpl* PhysFloater() const { return physFloater; }

private:
    // HydroDz and HydroDR from the stiffness of the last run and the current mass and ratios.
    void UpdateDamping();
    // The setters' rules: store and mark the document modified always, or only for a new value.
    template <typename T>
    void Store(T& field, const T& value) {
        field = value;
        Modified();
    }
    template <typename T>
    void StoreNew(T& field, const T& value) {
        if (field == value)
            return;
        field = value;
        Modified();
    }

    SFloat3 aeroArea = {0, 0, 0};
    SFloat3 aeroCd = {0.3f, 0.3f, 0.3f};
    SFloat3 aeroCenter = {0, 0, 0};
    CSimCalcMesh* calcMesh = nullptr; // owned
    SFloat3 cg = {0, 0, 0};
    float eFactor = 1.0f;
    int32_t faceCount = 5;
    bool hasAnchor = false;
    float hydroArea = 0;
    SFloat3 hydroAreaProj = {0, 0, 0};
    SFloat3 hydroCd = {0.2f, 0.2f, 0.2f};
    float hydroCdRz = 0.1f;
    SFloat3 hydroCenter = {0, 0, 0};
    float hydroDz = 0;
    float hydroDzFactor = 0.4f;
    SFloat2 hydroDR = {0, 0};
    SFloat2 hydroDRFactor = {0.5f, 0.5f};
    SFloat2 hydroKR = {0, 0};
    float hydroKz = 0;
    SFloat3 inertia = {0, 0, 0};
    float massValue = 1.0f;
    float massCalc = 0;
    float matE = 3.9e8f;
    StrW matName{u"Manilla"};
    float matStrainMax = 0.16f;
    float matStressMax = 1.01e8f;
    CPhysFloaterImpl* physFloater = nullptr; // owned while a simulation is built
    SFloat3 posFloater = {0, 0, 0};
    float radius = 0.005f;
    CSimFloater* simFloater = nullptr;       // owned while a simulation is built
    bool showAnchorLine = false;
    StrW textureFileName;
    float textureRepeat = 1.0f;
    SDsgnWaterline waterline = {0, 0, 0, 0};
    CDsgnFloaterSimSource simSource{this};
    CDsgnFloaterPhysSource physSource{this};
};
