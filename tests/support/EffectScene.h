// A manager stand-in and the matrices with which tests and benchmarks draw the world's effects.
#pragma once

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DTextures.h"
#include "Sim/Frame/SimLinks.h"
#include "support/RasterScene.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>
#include <vector>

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

// The raster scene's 64 x 64 RGBA texture as a static A8R8G8B8 texture of the device; opaque: every
// alpha 255.
inline CQ3DTexture* UploadRasterSceneTexture(CQ3DDevice* device, bool opaque = false) {
    CQ3DTexture* texture = device->GetTextureManager()->CreateTexture(64, 64, D3DFMT_A8R8G8B8, 0, kQ3DTextureStatic);
    int32_t pitch = 0;
    std::vector<uint8_t> rgba = rasterscene::Texture();
    if (opaque)
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = 255;
    auto* bits = static_cast<uint8_t*>(texture->LockRect(nullptr, &pitch));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint8_t* s = &rgba[size_t(y * 64 + x) * 4];
            uint8_t* t = bits + y * pitch + x * 4;
            t[0] = s[2], t[1] = s[1], t[2] = s[0], t[3] = s[3];
        }
    texture->UnlockRect();
    return texture;
}
