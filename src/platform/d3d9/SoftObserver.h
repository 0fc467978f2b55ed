// The raster observer: what the rasterizer does to pixels, handed to a benchmark (SetRasterObserver).
#pragma once

#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/SoftObjects.h"

#include <atomic>
#include <vector>

namespace d3d9 {

extern std::atomic<RasterObserver> gRasterObserver;

// One load: the drawing code asks before it builds anything for the observer.
inline bool RasterObserved() { return gRasterObserver.load(std::memory_order_relaxed) != nullptr; }

// A batch of triangles into the device's target (vertices as RasterEvent describes them).
void ObserveDraw(SoftDevice& device, bool depthUsed, const int32_t bounds[4], uint32_t varyings,
                 const std::vector<float>& vertices, uint32_t lines, uint32_t points);
void ObserveClear(SoftDevice& device, const RECT& rect, uint32_t flags, uint32_t color, float z);
void ObserveFill(SoftSurface* surface, const RECT& rect, uint32_t color);
void ObserveCopy(SoftSurface* source, const RECT& sourceRect, SoftSurface* dest, const RECT& destRect, bool linear);
// An effect pass set this pixel program with textures for these stages (bit k: stage k): the draws
// with it sample those and not the textures earlier passes left on other stages.
void ObserveEffectPass(const IDirect3DPixelShader9* shader, uint32_t stages);

} // namespace d3d9
