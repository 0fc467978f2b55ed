// A manager stand-in and the matrices with which tests and benchmarks draw the world's effects.
#pragma once

#include "Sim/Frame/SimLinks.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

// Answers the device and render flags an effect asks for, nothing else.
class EffectManager : public CSimManager {
public:
    explicit EffectManager(uint32_t renderFlags = 7) : flags(renderFlags) {}
    CSimSound* CreateSound(CSimFrame*) override { return nullptr; }
    CQ3DDevice* GetDevice() override { return device; }
    uint32_t GetRenderFlags() override { return flags; }
    void SetRenderFlags(uint32_t value) override { flags = value; }
    CSimMeshManager* GetMeshManager() override { return nullptr; }
    CControllerManager* GetControllerManager() override { return nullptr; }
    CQ3DDevice* device = nullptr;
    uint32_t flags;
};

inline SDouble4x4 Identity() {
    SDouble4x4 m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1;
    return m;
}

// Row vectors: a, then b.
inline SDouble4x4 Times(const SDouble4x4& a, const SDouble4x4& b) {
    SDouble4x4 out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                out.m[r][c] += a.m[r][k] * b.m[k][c];
    return out;
}

// Left-handed perspective looking along +z: x scaled by focal / aspect, depth 0 at zn and 1 at zf.
inline SDouble4x4 PerspectiveLH(double focal, double aspect, double zn, double zf) {
    const double q = zf / (zf - zn);
    SDouble4x4 m{};
    m.m[0][0] = focal / aspect;
    m.m[1][1] = focal;
    m.m[2][2] = q;
    m.m[2][3] = 1;
    m.m[3][2] = -q * zn;
    return m;
}
