// What a test or a host can do to the software device beyond Direct3D's own calls: lose it, and
// write presented frames and surfaces as PNG files.
#pragma once

#include "platform/d3d9/D3D9.h"

namespace d3d9 {

// Loses the device as a lost focus would: present answers D3DERR_DEVICELOST; TestCooperativeLevel
// answers D3DERR_DEVICELOST until `canReset`, then D3DERR_DEVICENOTRESET until a reset succeeds.
void SetDeviceLost(IDirect3DDevice9* device, bool canReset);
// Writes the frame last presented through an implicit swap chain; false when none was presented or
// the file cannot be written.
bool SavePresentedFramePng(IDirect3DDevice9* device, uint32_t swapChain, const char* path);
bool SaveSwapChainFramePng(IDirect3DSwapChain9* chain, const char* path);
// Number of presents of an implicit swap chain.
uint32_t PresentCount(IDirect3DDevice9* device, uint32_t swapChain);
// The last presented frame: 0xAARRGGBB pixels row by row; empty when none.
bool PresentedFrame(IDirect3DDevice9* device, uint32_t swapChain, const uint32_t** pixels, uint32_t* width,
                    uint32_t* height);
// Any surface in a format the layer converts, as PNG (RGBA, 8 bits per channel).
bool SaveSurfacePng(IDirect3DSurface9* surface, const char* path);

// Threads the software rasterizer draws with (0: one per processor, the default). Frames are the
// same byte for byte whatever the count.
void SetRasterThreadCount(uint32_t count);
uint32_t RasterThreadCount();
// Threads of other programs taken to keep processors busy (negative: as the system tells, the
// default). Where they and the raster threads are more than the processors, the raster threads
// sleep between jobs instead of spinning. Frames are the same byte for byte whatever the count.
void SetRasterProcessorsBusyElsewhere(int32_t count);
// Which pixel loops the rasterizer draws triangles with where they apply: the quad loops with the
// widest instructions the processor has (the default), the quad loops with SSE2 only, or the
// general loop one pixel at a time (which also runs programs' pixel functions rather than their quad
// functions). Frames are the same byte for byte whichever is used.
enum class RasterPixelPath { kBest, kSse2, kGeneral };
void SetRasterPixelPath(RasterPixelPath path);

// Whether a lock with D3DLOCK_DISCARD fills the buffer with a pattern so that code reading what it
// did not write shows up (the default), or hands the old bytes back as a driver renaming the buffer
// would, at no cost.
void SetDiscardFill(bool fill);

// What the rasterizer does to pixels, handed out as it does it, so that a benchmark can replay a
// frame on another renderer. Resources are named by the object that owns the pixels (the texture of
// a texture level, else the surface), which stays the same from draw to draw.
struct RasterEvent {
    enum Kind : uint32_t { kDraw, kClear, kCopy } kind = kDraw;
    const void* target = nullptr; // colour target; of a copy its destination
    uint32_t targetWidth = 0, targetHeight = 0;
    const void* depth = nullptr; // depth-stencil surface in use; null when none is
    uint32_t depthWidth = 0, depthHeight = 0;
    int32_t rect[4] = {}; // pixels touched, left, top, right, bottom (exclusive)
    // kClear: D3DCLEAR_* flags, colour (0xAARRGGBB) and depth.
    uint32_t clearFlags = 0, clearColor = 0;
    float clearZ = 0;
    // kCopy: the source, its rectangle and filter.
    const void* source = nullptr;
    uint32_t sourceWidth = 0, sourceHeight = 0;
    int32_t sourceRect[4] = {};
    bool linear = false;
    // kDraw: the viewport (x, y, width, height, near and far depth), the states that decide which
    // pixels are written and how, and the textures bound to stages 0 to textureCount - 1.
    float viewport[6] = {};
    bool depthTest = false, depthWrite = false, blend = false, alphaTest = false;
    uint32_t depthFunc = 0, sourceBlend = 0, destBlend = 0, colorWrite = 0; // D3DCMP_*, D3DBLEND_*, mask
    struct Texture {
        const void* texture = nullptr; // null: nothing bound
        uint32_t width = 0, height = 0, levels = 0;
        bool cube = false;
        uint32_t minFilter = 0, magFilter = 0, mipFilter = 0; // D3DTEXF_*
    };
    uint32_t textureCount = 0;
    Texture textures[16];
    // The triangles after clipping and culling, three vertices each of 1 + varyings four-float
    // values: the clip-space position (depth from -w to w), then the pixel program's varyings.
    uint32_t varyings = 0;
    const float* vertices = nullptr;
    uint32_t triangles = 0;
    uint32_t lines = 0, points = 0; // drawn but not handed out
};
using RasterObserver = void (*)(void* context, const RasterEvent& event);
// Null stops the observation. The observer is called on the drawing thread, inside the device call.
void SetRasterObserver(RasterObserver observer, void* context);

// A short English description of a result code ("Invalid call"), for error messages; "" for unknown codes.
const char16_t* ErrorDescription(HRESULT result);

} // namespace d3d9
