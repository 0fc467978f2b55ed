// What the writers of the floater's two simulation files read of a floater design.
#pragma once

#include "phys/Floaters/PhysFloaterFile.h"
#include "SimObj/Floaters/SimFloaterFile.h"

// Declares two adapters through which the file writers read a floater design, each behind the
// interface its writer expects. The forward declaration is enough here because the adapters store
// just a pointer; the calls into the floater are made in the source file.
class CDsgnFloater;

class CDsgnFloaterSimSource final : public IFloaterDesignSource {
public:
    explicit CDsgnFloaterSimSource(CDsgnFloater* floater) : floater(floater) {}
    const GUID* GetGUID() override;
    const StrW* GetName() override;
    const SDouble4x4* GetMatrix() override;
    int32_t GetFaceCount() override;
    bool GetHasAnchor() override;
    bool GetShowAnchorLine() override;
    const StrW* GetTextureFileName() override;
    float GetTextureRepeat() override;
    void GetWaterlineArea(float* xMin, float* xMax, float* yMin, float* yMax) override;
    CSimFrame* GetSimFrame() override;

private:
    // Not owned: nothing here deletes it, so the floater has to outlive this source.
    CDsgnFloater* floater;
};

class CDsgnFloaterPhysSource final : public IFloaterPhysDesignSource {
public:
    explicit CDsgnFloaterPhysSource(CDsgnFloater* floater) : floater(floater) {}
    void GetPhysValues(SFloaterPhysValues* values) override;
    SFloat3 GetR0() override;
    SFloat3 GetPos0() override;

private:
    CDsgnFloater* floater;
};
