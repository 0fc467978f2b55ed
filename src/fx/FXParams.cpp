// The world effects' one-texel default textures.
#include "fx/FXParams.h"

#include <cstring>

// Fills the single texel through a lock; if the lock fails, the texture is still returned, its
// texel unwritten.
CQ3DTexture* FXMakeTexel(CQ3DDevice* device, uint32_t texel) {
    CQ3DTexture* texture =
        device->GetTextureManager()->CreateTexture(1, 1, D3DFMT_A8R8G8B8, 0, kQ3DTextureStatic);
    if (!texture)
        return nullptr;
    int32_t pitch = 0;
    if (void* bits = texture->LockRect(nullptr, &pitch)) {
        // One row needs no pitch; 0xFF0000FF, for example, is opaque blue.
        std::memcpy(bits, &texel, 4);
        texture->UnlockRect();
    }
    return texture;
}
