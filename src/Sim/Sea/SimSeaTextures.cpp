/*
 * Creates four-channel textures and fills them with signed values, mapped so that -1 becomes 0 and
 * 1 becomes 1. Creation settles on a format the device accepts; an upload asks the texture for
 * that format and encodes to match, so callers pass the same floats whichever was chosen.
 */
#include "Sim/Sea/SimSeaTextures.h"

#include "Sim/Frame/SimLinks.h"

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DTextures.h"
#include "foundation/core/Exception.h"
#include "platform/d3d9/D3DX9.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void ThrowUnsupported() { throw CException(u"Unsupported texture format"); }

} // namespace

CQ3DTexture* SimSeaCreateTexture(CSimManager* manager, uint32_t width, uint32_t height, int32_t kind) {
    CQ3DDevice* device = manager ? manager->GetDevice() : nullptr;
    if (!device)
        return nullptr;
    CQ3DTextureManager* textures = device->GetTextureManager();
    // Order of preference: a format that yields no texture passes the turn to the next.
    for (D3DFORMAT format : {D3DFMT_A16B16G16R16, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F})
        if (CQ3DTexture* texture = textures->CreateTexture(width, height, format, kQ3DTextureMipChain, kind))
            return texture;
    ThrowUnsupported();
}

void SimSeaReleaseTexture(CQ3DTexture* texture) {
    if (texture)
        texture->manager->ReleaseTexture(texture);
}

void SimSeaEncodeTexels(D3DFORMAT format, void* out, const float* values, int32_t count) {
    switch (format) {
    case D3DFMT_A16B16G16R16: {
        auto* words = static_cast<uint16_t*>(out);
        for (int32_t i = 0; i < count; ++i) {
            const float v = std::clamp(values[i], -1.0f, 1.0f);
            // -1 gives 0 and 1 gives 65535; 0 gives 32767.5, which the default rounding mode takes
            // to the even 32768.
            words[i] = uint16_t(std::nearbyint(((v + 1.0f) * 0.5f) * 65535.0f));
        }
        return;
    }
    case D3DFMT_A16B16G16R16F: {
        // The D3DX conversion reads a float array, so the shifted values need a buffer of their
        // own.
        std::vector<float> shifted(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            shifted[size_t(i)] = (values[i] + 1.0f) * 0.5f;
        D3DXFloat32To16Array(static_cast<uint16_t*>(out), shifted.data(), uint32_t(count));
        return;
    }
    case D3DFMT_A32B32G32R32F: {
        auto* floats = static_cast<float*>(out);
        for (int32_t i = 0; i < count; ++i)
            floats[i] = (values[i] + 1.0f) * 0.5f;
        return;
    }
    default:
        ThrowUnsupported();
    }
}

void SimSeaUploadTexture(CQ3DTexture* texture, const float* values, int32_t texelCount) {
    const D3DFORMAT format = texture->GetFormat();
    // Checked before the lock, so a refused texture is never left locked.
    if (format != D3DFMT_A16B16G16R16 && format != D3DFMT_A16B16G16R16F && format != D3DFMT_A32B32G32R32F)
        ThrowUnsupported();
    int32_t pitch = 0;
    void* bits = texture->LockRect(nullptr, &pitch);
    try {
        SimSeaEncodeTexels(format, bits, values, texelCount * 4);
    } catch (...) {
        // The half-float path allocates and may throw; the texture must not stay locked then.
        texture->UnlockRect();
        throw;
    }
    texture->UnlockRect();
    // The lower levels derive from the top one, so it must be written and unlocked first.
    texture->GenerateMipmaps();
}
