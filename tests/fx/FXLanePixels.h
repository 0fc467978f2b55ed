// What a run program's lanes must give: each covered pixel of a run's quad through the program's
// quad form and its per-pixel form, for the lane tests to compare bit for bit.
#pragma once

#include "platform/d3d9/SoftRaster.h"

#include <cstdint>
#include <cstring>

namespace fxlanes {

// Calls check(lane, expected, quadColour) for every pixel the quad q of `original` covers:
// expected from the per-pixel program at that pixel, quadColour from the quad program.
template <class Check>
void ForEachCoveredPixel(const d3d9::BuiltinProgram& program, const d3d9::PixelContext& base,
                         const d3d9::QuadRun& original, uint32_t q, Check check) {
    constexpr int kCount = d3d9::kVaryingCount;
    float varyings[kCount][4][4] = {};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i)
            std::memcpy(varyings[k][i], &original.varyings[k][i][4 * q], sizeof varyings[k][i]);
    d3d9::PixelContext context = base;
    context.ddx = &original.ddx[q];
    context.ddy = &original.ddy[q];
    context.x = original.x[q];
    context.y = original.y[q];
    uint32_t quadMask = original.mask[q];
    float quad[4][4];
    program.runQuad(varyings, context, quadMask, quad);
    for (uint32_t p = 0; p < 4; ++p) {
        if (!(original.mask[q] & (1u << p)))
            continue;
        float pixel[kCount][4] = {};
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 4; ++i)
                pixel[k][i] = varyings[k][i][p];
        context.x = original.x[q] + int32_t(p & 1);
        context.y = original.y[q] + int32_t(p >> 1);
        float expected[4];
        program.runPixel(pixel, context, expected);
        check(4 * q + p, static_cast<const float*>(expected), static_cast<const float*>(quad[p]));
    }
}

} // namespace fxlanes
