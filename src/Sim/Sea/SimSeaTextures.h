// The small textures of the sea: a wave train's profile and a hull wave source's pattern, four
// channels a texel in the first of three formats the device offers.
#pragma once

#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

class CQ3DTexture;
class CSimManager;

// A texture with a full mip chain in A16B16G16R16, else A16B16G16R16F, else A32B32G32R32F; null
// without a manager or device. Throws "Unsupported texture format" when none of them can be made.
CQ3DTexture* SimSeaCreateTexture(CSimManager* manager, uint32_t width, uint32_t height, int32_t kind);
// Null is ignored.
void SimSeaReleaseTexture(CQ3DTexture* texture);
// How a texture stores channel values v: UNORM16 keeps round-even(((clamp(v, -1, 1) + 1) x 0.5) x
// 65535); the float formats keep (v + 1) x 0.5 unclamped, as half or single precision. Any other
// format throws "Unsupported texture format". count: values, not texels.
void SimSeaEncodeTexels(D3DFORMAT format, void* out, const float* values, int32_t count);
// Writes the top level from four values a texel (red, green, blue, alpha) and regenerates the lower
// levels.
void SimSeaUploadTexture(CQ3DTexture* texture, const float* values, int32_t texelCount);
