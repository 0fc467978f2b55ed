// The run interpolation sixteen lanes at a time; compiled with -mavx512f and called only where the
// processor has it.
#include "platform/d3d9/SoftRasterRun.inl"

namespace d3d9::run {

void InterpolateAvx512(const Corners& corners, const float* const weights[3], uint32_t lanes, float* out,
                       size_t stride, float (*ddx)[4], float (*ddy)[4]) {
    Interpolate(corners, weights, lanes, out, stride, ddx, ddy);
}

} // namespace d3d9::run
