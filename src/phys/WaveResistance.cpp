// Wave-making resistance.
#include "phys/WaveResistance.h"

#include <algorithm>
#include <cmath>

namespace {

// The cubic law with its pole at F = 1.4 (0.5102041 is 1 / 1.96).
float CubicLaw(float F, float scale) {
    float F2 = F * F;
    return -0.02f * (F2 * F) / (1.0f - 0.5102041f * F2) * scale;
}

} // namespace

// Positive root of 0.02 F = x (1 - F^2 / 1.96), which is the cubic law set equal to x F^2. For x =
// 0.1 it is 0.1243 / 0.1020 = 1.218. x must be above 0.
float WaveMakingCrossover(float x) {
    float r = (std::sqrt(2.0408163f * (x * x) + 0.0004f) - 0.02f) / (1.0204082f * x);
    return std::min(r, 1.3986f);
}

float WaveMakingResistance(float coefficient, float length, float scale, float flow) {
    if (scale <= 0.001f || std::fabs(flow) <= 0.001f)
        return 0.0f;
    float F = -flow / std::sqrt(length);
    float A = WaveMakingCrossover(coefficient);
    float B = -WaveMakingCrossover(2.0f * coefficient);
    if (F >= 1.4f)
        return -3.8416f * coefficient / (F * F) * scale; // 3.8416 = 1.96^2: joins the quadratic law at 1.4
    // F is below 1.4 here. As A is at most 1.3986, the cubic law below stays off its pole.
    if (F >= A)
        return -coefficient * (F * F) * scale;
    if (F >= B)
        return CubicLaw(F, scale);
    return CubicLaw(B, scale);
}
