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

// A short English description of a result code ("Invalid call"), for error messages; "" for unknown codes.
const char16_t* ErrorDescription(HRESULT result);

} // namespace d3d9
