// CDsgnAnchor: the anchor line's cross section, texture and attach point, which go to the simulated
// anchor's rope at once, and its rope material, which the exported physics file carries.
#pragma once

#include "SimDsgn/Frame/DsgnRootFrame.h"

#include "korvanel/DsgnBoat.hpp"

class CSimAnchor;

class CDsgnAnchor final : public TDsgnFrameFace<IDsgnAnchor> {
public:
    // The start values are not sent to the simulated anchor.
    CDsgnAnchor(CDsgnFrame* parent, CSimAnchor* sim, const GUID& guid);

    float GetEFactor() override { return eFactor; }
    int32_t GetFaceCount() override { return faceCount; }
    float GetMatE() override { return matE; }
    const StrW* GetMatName() override { return &matName; }
    float GetMatStrainMax() override { return matStrainMax; }
    float GetMatStressMax() override { return matStressMax; }
    const SFloat3* GetPosBoat() override { return &posBoat; }
    float GetRadius() override { return radius; }
    const StrW* GetTextureFileName() override { return &textureFileName; }
    float GetTextureRepeat() override { return textureRepeat; }
    void SetEFactor(float value) override;
    void SetFaceCount(int32_t value) override;
    void SetMatE(float value) override;
    void SetMatName(const StrW* value) override;
    void SetMatStrainMax(float value) override;
    void SetMatStressMax(float value) override;
    void SetPosBoat(const SFloat3* value) override;
    void SetRadius(float value) override;
    void SetTextureFileName(const StrW* value) override;
    void SetTextureRepeat(float value) override;

private:
    CSimAnchor* Sim() const;

    float eFactor = 1.0f;
    int32_t faceCount = 5;
    float matE = 3.9e8f;       // Pa
    StrW matName{u"Manilla"};
    float matStrainMax = 0.16f;
    float matStressMax = 1.01e8f; // Pa
    SFloat3 posBoat = {0, 0, 0};
    float radius = 0.005f; // m
    StrW textureFileName;
    float textureRepeat = 1.0f;
};
