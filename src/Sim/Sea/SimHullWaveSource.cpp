/*
 * Models the waves of a moving hull as a height field in a frame that follows it: a crest falling
 * off towards the front, a wave train behind, and fades at the sides and rear. The constructor
 * derives the fixed extents and tables from the hull's size. Update turns the current wave and
 * hull pose into the wake table, the front extent and glbToSource, which have to be in place
 * before heights are queried. It also marks the texture stale, and UpdateTexture then refills it
 * from the same wave values.
 */
#include "Sim/Sea/SimHullWaveSource.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Sea/SimSeaTextures.h"

#include "Q3D/Q3DTextures.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"
#include "korvanel/foundation/Angles.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace {

constexpr float kSimHullWaveSourceTwoPi = 6.2831855f;

inline int32_t SimHullWaveSourcePhaseIndex(float cycles) {
    return int32_t(_mm_cvtss_si64(_mm_set_ss(cycles * 1024.0f)) & 1023);
}

// The global-to-horizontal matrix at latitude 0, longitude 0.
void ResetMatrix(SDouble4x4& m) {
    m = {};
    m.m[0][2] = 1;
    m.m[1][1] = -1;
    m.m[2][0] = 1;
    m.m[3][2] = -6371007.181;
    m.m[3][3] = 1;
}

} // namespace

// These limits keep the constructor's divisions valid, which it does not check itself. A positive
// length keeps s1 finite, and a width below 2.5 lengths keeps 0.6 width under 1.5 length, so s2 is
// positive. NaN fails the comparisons.
bool SimHullWaveSourceSizeValid(float waterlineLength, float waterlineWidth) {
    return waterlineLength > 0 && waterlineWidth >= 0 && waterlineWidth < 2.5f * waterlineLength &&
           std::isfinite(waterlineLength);
}

SHullWaveSource::SHullWaveSource(CSimManager* simManager, float length, float width)
    : manager(simManager), waterlineLength(length) {
    cos38 = std::cos(kHullWaveAngle);
    sin38 = std::sin(kHullWaveAngle);
    cot38 = 1.0f / std::tan(kHullWaveAngle);
    // A length of 80 and a width of 10 give lambda0 10, a rear fade from -160 to -320, a half
    // width of 120 and a core half width of 6.
    lambda0 = length / 8.0f;
    lambda = lambda0;
    rampStart = -2.0f * length;
    rearLimit = -4.0f * length;
    halfWidth = 1.5f * length;
    coreHalfWidth = 0.6f * width;
    s1 = 1.0f / (rampStart - rearLimit);
    s2 = 1.0f / (halfWidth - coreHalfWidth);
    for (int32_t i = 0; i < 1024; ++i) {
        const float theta = kSimHullWaveSourceTwoPi * float(i) / 1024.0f;
        cosTable[i] = std::cos(theta);
        cos2Table[i] = std::cos(2.0f * theta);
        bowTable[i] = 0.5f + 0.5f * cosTable[i];
    }
    // The same wave sampled at 32 phases, one per texel; rampPhi already includes the side fade's
    // slope s2.
    for (int32_t j = 0; j < 32; ++j) {
        const float phi = kSimHullWaveSourceTwoPi * float(j) / 32.0f;
        sinPhi[j] = std::sin(phi);
        sin2Phi[j] = std::sin(2.0f * phi);
        cosPhi[j] = std::cos(phi);
        cos2Phi[j] = std::cos(2.0f * phi);
        halfSinPhi[j] = -0.5f * sinPhi[j];
        rampPhi[j] = (0.5f + 0.5f * cosPhi[j]) * s2;
    }
    ResetMatrix(glbToSource);
    texture = SimSeaCreateTexture(manager, 32, 1, kQ3DTextureDynamic);
}

SHullWaveSource::~SHullWaveSource() { SimSeaReleaseTexture(texture); }

void SHullWaveSource::Reset() {
    lambdaIn = 0;
    lambda = lambda0;
    amplitudeIn = 0;
    originX = 0;
    // Mode 0 matches neither direction, so the next Update takes its heading at once instead of
    // turning towards it.
    motionMode = 0;
    ResetMatrix(glbToSource);
}

void SHullWaveSource::Update(float lambdaNew, float amplitudeNew, bool astern, float xBow, float xStern, float dt,
                             const float* crestHint, CSimFrame* hullFrame) {
    // A soft floor: lambda0 at 0, smallest 0.875 lambda0 at lambda0 / 2, the input from 2 lambda0 on.
    lambdaIn = lambdaNew;
    lambda = lambdaIn > 2.0f * lambda0 ? lambdaIn : lambda0 + (lambdaIn - lambda0) * lambdaIn / (2.0f * lambda0);
    amplitudeIn = amplitudeNew;
    const int32_t mode = astern ? 1 : 2;
    const bool modeChanged = mode != motionMode;
    motionMode = mode;
    // Where the floor has lengthened the wave, the amplitude shrinks by the same ratio and so
    // reaches 0 with the input length.
    const float a = lambda >= lambdaIn ? amplitudeIn * lambdaIn / lambda : amplitudeIn;

    const float k = kSimHullWaveSourceTwoPi / lambda;
    // The second harmonic sharpens crests and flattens troughs: a = 0.5 at lambda 10 gives b2 of
    // about 0.079, so crests near 0.58 and troughs near -0.42. crestAmplitude equals wakeTable[0],
    // which lets bow and wake meet without a step.
    const float b2 = 0.5f * k * a * a;
    crestAmplitude = a + b2;
    for (int32_t i = 0; i < 1024; ++i)
        wakeTable[i] = a * cosTable[i] + b2 * cos2Table[i];

    const float p = *crestHint;
    float q;
    // The target lies 0.3 of the way from the hint to the leading end, but at least a quarter wave
    // inside that end. With xBow -40, a hint of -30 and lambdaIn 20 the candidates are -33 and
    // -35, and -33 is taken. Astern mirrors this at the stern.
    if (!astern)
        q = std::max(p + 0.3f * (xBow - p), xBow + lambdaIn / 4.0f);
    else
        q = std::min(p + 0.3f * (xStern - p), xStern - lambdaIn / 4.0f);
    // Follows the target gradually: dt 0.15 closes a tenth of the gap. The cap of 0.9 keeps a long
    // step from overshooting.
    originX += std::min(dt / 1.5f, 0.9f) * (q - originX);
    frontExtent = astern ? xStern - originX : originX - xBow;
    // originX lags behind, so the difference can be tiny or negative; GetHeightAt divides by this
    // value, so it must stay positive.
    frontExtent = std::max(frontExtent, std::max(4.0f * amplitudeIn, 0.001f));

    // The source's x axis points the way the hull moves, which is the hull's -x when going ahead.
    const SFloat3 forward = {astern ? 1.0f : -1.0f, 0, 0};
    SFloat3 global, horizontal;
    VecRotate_f3_d4x4(forward, *hullFrame->GetGlobalMatrix(), global);
    VecRotate_f3_d4x4(global, *hullFrame->GetGlbToHorMatrix(), horizontal);
    const float psi = std::atan2(horizontal.y, horizontal.x);
    // A change of direction flips the axis by half a turn, so the heading jumps then; smoothing it
    // would sweep the waves round the hull.
    heading = modeChanged ? psi : ReduceAngleF(heading + std::min(dt * 0.5f, 0.9f) * ReduceAngleF(psi - heading));

    const SDouble4x4& horToGlb = *hullFrame->GetHorToGlbMatrix();
    const SDouble3 headingAxis = {std::cos(double(heading)), std::sin(double(heading)), 0};
    SDouble3 xAxis;
    VecRotate_d3_d4x4(headingAxis, horToGlb, xAxis);
    // The vertical comes from the horizontal frame, so the field does not tilt when the hull
    // pitches or rolls.
    const SDouble3 zAxis = {horToGlb.m[2][0], horToGlb.m[2][1], horToGlb.m[2][2]};
    SDouble3 origin;
    VecTransform_f3_d4x4_d3({originX, 0, 0}, *hullFrame->GetGlobalMatrix(), origin);
    SDouble4x4 sourceToGlb;
    MatrixFromAxes_d4x4(origin, xAxis, zAxis, sourceToGlb);
    MatrixInvert_d4x4(sourceToGlb, glbToSource);
    textureStale = true;
}

// The matrix must lead from the point's frame to the source's. Outside the field the height is 0
// and the result false; inside, the result is true even where the height is 0.
bool SHullWaveSource::GetHeightAt(const SDouble4x4* m, const SFloat3* point, float* height) const {
    const float x = float(point->x * m->m[0][0] + point->y * m->m[1][0] + point->z * m->m[2][0] + m->m[3][0]);
    const float y = float(point->x * m->m[0][1] + point->y * m->m[1][1] + point->z * m->m[2][1] + m->m[3][1]);
    const float ay = std::fabs(y);
    *height = 0;
    if (!(ay < halfWidth) || !(x > rearLimit) || !(x < frontExtent))
        return false;
    // With the length of 80, x = -240 is halfway down the rear fade and gives 0.5.
    float f = x >= rampStart ? 1.0f : (x - rearLimit) * s1;
    float shift = 0;
    if (ay > coreHalfWidth) {
        f = f * (halfWidth - ay) * s2;
        // Moving the phase forward with distance from the core sweeps the crests back, at
        // kHullWaveAngle to the x axis.
        shift = (ay - coreHalfWidth) * cot38;
    }
    const float xs = x + shift;
    // Half a cosine period falls from the full crest at 0 to nothing at frontExtent. The shift can
    // carry xs past that end, and the height then stays 0.
    if (xs > 0) {
        if (xs < frontExtent)
            *height = bowTable[SimHullWaveSourcePhaseIndex(xs * 0.5f / frontExtent)] * crestAmplitude * f;
    } else {
        *height = wakeTable[SimHullWaveSourcePhaseIndex(xs / lambda)] * f;
    }
    return true;
}

void SHullWaveSource::AddHeights(const SDouble4x4* localToSource, SHydroPoint* points, int32_t count,
                                 const float bounds[6]) const {
    // The box's image in the source's frame, bounded through the matrix's absolute values; the
    // margin covers the rounding of each point's coordinates to float.
    const SDouble4x4& m = *localToSource;
    // Bounds are the three minima, then the three maxima, and must enclose all the points, since
    // the whole set is skipped on the box alone.
    const double c[3] = {0.5 * (double(bounds[0]) + bounds[3]), 0.5 * (double(bounds[1]) + bounds[4]),
                         0.5 * (double(bounds[2]) + bounds[5])};
    const double e[3] = {0.5 * (double(bounds[3]) - bounds[0]), 0.5 * (double(bounds[4]) - bounds[1]),
                         0.5 * (double(bounds[5]) - bounds[2])};
    const double x = c[0] * m.m[0][0] + c[1] * m.m[1][0] + c[2] * m.m[2][0] + m.m[3][0];
    const double y = c[0] * m.m[0][1] + c[1] * m.m[1][1] + c[2] * m.m[2][1] + m.m[3][1];
    const double ex = e[0] * std::fabs(m.m[0][0]) + e[1] * std::fabs(m.m[1][0]) + e[2] * std::fabs(m.m[2][0]);
    const double ey = e[0] * std::fabs(m.m[0][1]) + e[1] * std::fabs(m.m[1][1]) + e[2] * std::fabs(m.m[2][1]);
    const double margin = 1e-5 * (std::fabs(x) + std::fabs(y) + ex + ey) + 1e-3;
    if (x + ex < rearLimit - margin || x - ex > frontExtent + margin || std::fabs(y) - ey > halfWidth + margin)
        return;
    for (int32_t i = 0; i < count; ++i) {
        float h;
        // The result can be ignored because h is 0 outside the field. Heights are added, so
        // several sources can contribute to one point.
        GetHeightAt(localToSource, &points[i].position, &h);
        points[i].waterHeight += h;
    }
}

// Takes j from 0 to 31 and repeats Update's amplitude steps from the stored inputs. Values 1 and 3
// carry s2, the slope of the side fade, and all four are stored at half size.
void SHullWaveSource::GetTexelValues(int32_t j, float values[4]) const {
    const float a = lambda >= lambdaIn ? amplitudeIn * lambdaIn / lambda : amplitudeIn;
    const float k = kSimHullWaveSourceTwoPi / lambda;
    const float b2 = 0.5f * k * a * a;
    const float c = 0.5f * (k * a) * (k * a);
    const float h = a * cosPhi[j] + b2 * cos2Phi[j];
    values[0] = -(k * a * sinPhi[j] + c * sin2Phi[j]) * 0.5f;
    values[1] = h * s2 * 0.5f;
    values[2] = halfSinPhi[j] * 0.5f;
    values[3] = rampPhi[j] * 0.5f;
}

void SHullWaveSource::UpdateTexture() {
    // Uploads at most once per Update, however often it is called.
    if (!textureStale)
        return;
    if (texture) {
        float values[32 * 4];
        for (int32_t j = 0; j < 32; ++j)
            GetTexelValues(j, values + 4 * j);
        SimSeaUploadTexture(texture, values, 32);
    }
    textureStale = false;
}
