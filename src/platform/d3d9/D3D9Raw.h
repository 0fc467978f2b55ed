// The layer's one extension interface beside Direct3D's own: raw access to the memory behind an
// object, for D3DX and the control hooks. They reach resources through the interfaces and this one
// alone, so that any device answering it (the software device, a later one over OpenGL) serves them.
#pragma once

#include "platform/CacheAligned.h"
#include "platform/PrivateHeap.h"
#include "platform/d3d9/D3D9.h"

#include <cstdint>
#include <vector>

namespace d3d9 {

// Pixels of one surface or one volume slice stack; rows of block formats are rows of 4x4 blocks.
struct PixelStore {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    uint32_t width = 0, height = 0, depth = 1;
    int32_t pitch = 0;      // bytes per row
    int32_t slicePitch = 0; // bytes per depth slice
    // Aligned so that the tiles the raster threads draw side by side share no cache line.
    std::vector<uint8_t, platform::CacheAlignedAllocator<uint8_t>> bytes;
    uint32_t pixelBytes = 0; // set by Allocate for formats of whole pixels; 0 otherwise

    bool Allocate(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t depth);
    uint8_t* At(uint32_t x, uint32_t y, uint32_t z = 0) {
        if (pixelBytes)
            return bytes.data() + int64_t(z) * slicePitch + int64_t(y) * pitch + int64_t(x) * pixelBytes;
        return AtSlow(x, y, z);
    }
    uint8_t* AtSlow(uint32_t x, uint32_t y, uint32_t z);
    // The top level as a rectangle.
    RECT Bounds() const { return RECT{0, 0, int32_t(width), int32_t(height)}; }
    // A rectangle of at least one pixel wholly inside the top level.
    bool Holds(const RECT& r) const {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
               uint32_t(r.right) <= width && uint32_t(r.bottom) <= height;
    }
};

// Copies a rectangle into another, scaled with point or bilinear sampling.
void StretchPixels(const PixelStore& source, const RECT& sourceRect, PixelStore& dest, const RECT& destRect,
                   bool linear);

// The bytes of a vertex or index buffer. A mesh's buffers are freed and made again in the same
// sizes (a figure or boat loaded anew): their blocks are kept for the next buffer of about their size.
using BufferBytes = std::vector<uint8_t, platform::ReusedBlockAllocator<uint8_t>>;

// Asked for with QueryInterface(IID_ID3D9Raw) (AddRef'ed like any interface; RawOf below does not
// keep the reference). Surfaces, volume textures, vertex and index buffers, swap chains and devices
// answer it; each operation answers null, false or nothing where the object has no such memory.
inline constexpr D3DGUID IID_ID3D9Raw = {
    0x6b0f3c1e, 0x5a7d, 0x4e28, {0x9c, 0x41, 0x2d, 0x8e, 0x70, 0x13, 0xa5, 0x62}};

class ID3D9Raw {
public:
    // The pixels of a surface (level 0) or of a volume texture's level.
    virtual PixelStore* RawPixels(uint32_t level) {
        (void)level;
        return nullptr;
    }
    // The bytes of a vertex or index buffer.
    virtual BufferBytes* RawBytes() { return nullptr; }
    // The last frame presented through a swap chain (`chain` 0) or through a device's implicit swap
    // chain `chain`: 0xAARRGGBB rows, empty before the first present; its size and the number of
    // presents. Null when there is no such chain.
    virtual const std::vector<uint32_t>* RawFrame(uint32_t chain, uint32_t* width, uint32_t* height,
                                                  uint32_t* presents) {
        (void)chain;
        *width = *height = *presents = 0;
        return nullptr;
    }
    // A device: lost as a lost focus would lose it; present answers D3DERR_DEVICELOST and
    // TestCooperativeLevel D3DERR_DEVICELOST until `canReset`, then D3DERR_DEVICENOTRESET.
    virtual void RawLose(bool canReset) { (void)canReset; }
    // A device: whether textures (or render targets, depth buffers by `usage`) of a format can be made.
    virtual bool RawFormatAllowed(uint32_t usage, D3DRESOURCETYPE type, D3DFORMAT format) {
        (void)usage, (void)type, (void)format;
        return false;
    }

protected:
    ~ID3D9Raw() = default;
};

// The raw interface of an object the caller holds (valid while it does); null when it has none.
inline ID3D9Raw* RawOf(IUnknownD3D* object) {
    void* raw = nullptr;
    if (!object || object->QueryInterface(IID_ID3D9Raw, &raw) != D3D_OK || !raw)
        return nullptr;
    object->Release();
    return static_cast<ID3D9Raw*>(raw);
}

} // namespace d3d9
