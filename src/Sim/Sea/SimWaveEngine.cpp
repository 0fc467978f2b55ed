/*
 * Builds wave trains from the sea settings and adds them, with the waves of hulls, into water
 * height, flow and pressure at given points. SetConditions replaces the trains, and each one
 * tabulates a single wavelength of its profile. Stepping then changes just a train's phase and
 * weight. A query first turns the frame's origin into one weight and phase per train, cached for
 * the last origin, and then looks up the tables per point. AddWaveHeights leaves each train's
 * factor and table index in the points, and FinishHydroPoints needs them there to add velocity and
 * pressure.
 */
#include "Sim/Sea/SimWaveEngine.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Phys/SimExpTable.h"
#include "Sim/Scenery/SceneryGrid.h"
#include "Sim/Sea/SimSeaTextures.h"
#include "Sim/Sea/SimWaveConditions.h"

#include "Q3D/Q3DTextures.h"
#include "foundation/core/ArgumentChecks.h"
#include "foundation/core/Exception.h"
#include "foundation/core/NullArgs.h"
#include "foundation/maths/Matrix.h"
#include "korvanel/foundation/Angles.h"
#include "platform/d3d9/D3DX9.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <limits>

namespace {

constexpr float kSimWaveEngineGravity = 9.80665f;
constexpr float kSimWaveEngineTwoPi = 6.2831855f;

// 1024 x cycles rounded half to even, modulo 1024; the processor's rounding is the default
// nearest-even one, and 64 bits keep large phases from overflowing.
inline int32_t SimWaveEnginePhaseIndex(float cycles) {
    // The mask wraps negative phases upward as well: -0.25 cycles gives -256, and -256 & 1023 is
    // 768, the entry that 0.75 cycles gives.
    return int32_t(_mm_cvtss_si64(_mm_set_ss(cycles * 1024.0f)) & 1023);
}

// fmod(x, 1.0) bit for bit: below 2^52 the fraction x - trunc(x) is exact, and the sign follows x
// as fmod's does (an integral negative x gives -0).
inline double WaveFraction(double x) {
    // Written as a negated comparison so that NaN and infinity also go to fmod; converting them to
    // int64_t below would be undefined.
    if (!(std::fabs(x) < 4503599627370496.0))
        return std::fmod(x, 1.0);
    // For x = -2.25 the truncated value is -2, which leaves -0.25.
    return std::copysign(x - double(int64_t(x)), x);
}

// Compares representations, not values: +0 and -0 differ, and a NaN matches a NaN with the same
// bits.
inline bool WaveSameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Takes the translation row as the frame's origin, measured from the Earth's centre. Callers
// subtract the result from the sea's radius, so a frame 5 m above the sea sphere gets a base water
// height of -5.
inline double SimWaveEngineLength(const SDouble4x4& m) {
    return std::sqrt(m.m[3][0] * m.m[3][0] + m.m[3][1] * m.m[3][1] + m.m[3][2] * m.m[3][2]);
}

// p x m of a float point through a double matrix, kept in double.
inline void SimWaveEngineTransform(const SFloat3& p, const SDouble4x4& m, double& x, double& y) {
    x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
}

} // namespace

// --- The scenery's grid ---

void CSimSceneryWaveGrid::LocatePoint(const SFloat3* point, const SDouble4x4* frameToHor, SSceneryGridCell* cell) {
    // The grid's tile frame is the scenery origin's horizontal frame, which is the engine's reference.
    SDouble4x4 frameToGrid;
    MatrixMultiplyAffine_d4x4(*frameToHor, grid->pointToGrid, frameToGrid);
    *cell = {0, 0, -1, 0};
    // The cell is preset to index -1, which GetExposure answers with a factor of 1.
    SceneryGridLocatePoint(grid, point, &frameToGrid, cell);
}

void CSimSceneryWaveGrid::SweepFactors(CHeapBuffer<uint8_t>& bytes, float direction, float reach, float spread,
                                       float height, float seaLevel) {
    SceneryGridSweepFactors(grid, &bytes, direction, reach, spread, height, seaLevel);
}

CSimWaveEngineImpl* CSimWaveEngineImpl::CreateForScenery(CSimManager* simManager, const SceneryGrid* heightGrid) {
    // The engine is built with a plain pointer to the adapter and takes ownership afterwards. If
    // no engine comes back, the adapter is freed on return. A null height grid gives an engine
    // without one, whose trains are unsheltered.
    std::unique_ptr<CSimWaveGrid> adapter;
    if (heightGrid)
        adapter = std::make_unique<CSimSceneryWaveGrid>(heightGrid);
    CSimWaveEngineImpl* engine = ObjectCreate<CSimWaveEngineImpl>(simManager, adapter.get());
    if (engine)
        engine->ownedGrid = std::move(adapter);
    return engine;
}

// --- Trains ---

void WaveTrainFromWind(float depth, float windFactor, float steepness, float windSpeed, float* length,
                       float* height, float* period) {
    // The floor keeps the shallow-water speed above zero, since the next lines divide by it.
    const float d = std::max(depth, 1e-6f);
    const float shallow = std::sqrt(kSimWaveEngineGravity * d);
    // The tanh limits the wave speed to 0.8 of the shallow-water speed; in light wind it is close
    // to 0.8 x windFactor x windSpeed. With depth 100, factor 1 and wind 10, shallow is about 31.3
    // and c about 7.7.
    const float c = 0.8f * shallow * std::tanh(windFactor * windSpeed / shallow);
    const float c2 = c * c;
    // The length follows from finite-depth dispersion without iteration, because the deep-water
    // length is used inside the tanh. A c of 7.74 in depth 100 gives about 38 m and a period near
    // 5 s. Below about 1 mm/s all three results are zero, which avoids dividing by a vanishing c.
    if (c2 > 1e-6f) {
        *length =
            (kSimWaveEngineTwoPi * c2 / kSimWaveEngineGravity) / std::tanh(kSimWaveEngineGravity * d / c2);
        *height = steepness * *length;
        *period = *length / c;
    } else {
        *length = *height = *period = 0;
    }
}

SWaveTrain::SWaveTrain(CSimWaveEngineImpl* owner, CSimManager* simManager) : manager(simManager), engine(owner) {
    texture = SimSeaCreateTexture(manager, kSimWaveTableSize, 1, kQ3DTextureStatic);
}

SWaveTrain::~SWaveTrain() { SimSeaReleaseTexture(texture); }

// The length is raised to the minimum before Build, because the profile and the phase both divide
// by it. A calm wind's zero length and height therefore become a flat train of the minimum length.
void SWaveTrain::Setup(float angle, float h, float l, bool isNonlinear) {
    direction = ReduceAngleF(angle);
    height = h;
    length = std::max(l, kSimWaveMinLength);
    nonlinear = isNonlinear;
    Build();
}

// The order matters: the profile needs the direction's cosine and sine, and the texture is packed
// from the tables that the profile fills.
void SWaveTrain::Build() {
    directionCos = std::cos(direction);
    directionSin = std::sin(direction);
    // The train fades out over the last 100 wavelengths before the reach. When 100 wavelengths
    // exceed the reach this radius is negative, and the train is already weakened at the reference
    // point, to reach / (100 x length).
    fadeRadius = kSimWaveReach - 100.0f * length;
    ComputeProfile();
    WriteTexture();
    ComputeExposure();
}

// Sums four harmonics of a steep wave, each with an amplitude that is a higher power of k x a. For
// height 2 and length 40, a is 1, k about 0.157, b2 0.079, b3 0.009 and b4 0.001, so the amplitude
// is about 1.089. That sum bounds the elevation, because the harmonics need not peak together.
void SWaveTrain::ComputeProfile() {
    k = kSimWaveEngineTwoPi / length;
    const float a = height * 0.5f;
    const float b2 = 0.5f * k * a * a;
    const float b3 = 0.375f * k * k * a * a * a;
    const float b4 = 0.25f * k * k * k * a * a * a * a;
    amplitude = a + b2 + b3 + b4;
    const float s = std::min(k * a, 1.0f);
    // The higher harmonics are shifted against the first by an amount that grows with steepness,
    // which makes the wave lopsided. All three shifts reach their limits at the same point, s * s
    // = 0.5, or k x a of about 0.71.
    const float phi2 = -std::min(1.4f * s * s, 0.7f);
    const float phi3 = -std::min(1.9f * s * s, 0.95f);
    const float phi4 = -std::min(2.356f * s * s, 1.178f);
    const float ak = amplitude * k;
    // Deep-water dispersion with a steepness term: a steeper wave of the same length runs faster.
    // The term uses the summed amplitude, not a.
    omega = std::sqrt(kSimWaveEngineGravity * k * (1.0f + ak * ak));
    period = kSimWaveEngineTwoPi / omega;
    const float us = a * a * k * omega;
    drift[0] = us * directionCos;
    drift[1] = us * directionSin;
    // Adds the drift to the horizontal speeds of all harmonics as if they peaked together, so this
    // is an upper bound for the orbital part.
    const float peak = us + omega * (a + 2.0f * b2 + 3.0f * b3 + 4.0f * b4);
    peakVelocity[0] = peak * directionCos;
    peakVelocity[1] = peak * directionSin;
    // The flag switches the pressure table and the cubic part of the curvature. The harmonics in
    // elevation and velocity are there for linear trains too.
    const float f = nonlinear ? 1.0f : 0.0f;
    const float ka = k * a;
    // Every table is filled at the same theta, so one index from TableIndex serves elevation,
    // velocity and pressure alike.
    for (int32_t i = kSimWaveTableSize - 1; i >= 0; --i) {
        const float theta = kSimWaveEngineTwoPi * float(i) / float(kSimWaveTableSize);
        const float c1 = std::cos(theta), s1 = std::sin(theta);
        const float c2 = std::cos(2.0f * (theta + phi2)), s2 = std::sin(2.0f * (theta + phi2));
        const float c3 = std::cos(3.0f * (theta + phi3)), s3 = std::sin(3.0f * (theta + phi3));
        const float c4 = std::cos(4.0f * (theta + phi4)), s4 = std::sin(4.0f * (theta + phi4));
        const float eta = a * c1 + b2 * c2 + b3 * c3 + b4 * c4;
        elevation[i] = eta;
        quadrature[i] = a * s1 + b2 * s2 + b3 * s3 + b4 * s4;
        const float u = omega * (a * c1 + 2.0f * b2 * c2 + 3.0f * b3 * c3 + 4.0f * b4 * c4);
        const float w = omega * (a * s1 + 2.0f * b2 * s2 + 3.0f * b3 * s3 + 4.0f * b4 * s4);
        velocity[i] = {u * directionCos, u * directionSin, w};
        // Horizontal orbital speed times the phase speed omega / k, negated: below a crest the
        // correction is negative, below a trough positive.
        pressure[i] = -f * u * omega / k;
        const float e = k * eta;
        curvature[i] = e + f * e * e * e;
        // This is the derivative of the elevation along the direction of travel. Each factor is
        // the harmonic's number times its amplitude coefficient: 2 x 0.5 = 1, 3 x 0.375 = 1.125
        // and 4 x 0.25 = 1. A change to b2, b3 or b4 has to be repeated here.
        slope[i] = -(ka * s1 + ka * ka * s2 + 1.125f * ka * ka * ka * s3 + ka * ka * ka * ka * s4);
    }
}

// Whoever reads the texture gets the values back by multiplying by 2, 2, 2 and 10; an elevation of
// 3 is stored as 0.3.
void SWaveTrain::GetTexelValues(int32_t i, float values[4]) const {
    values[0] = slope[i] * 0.5f;
    values[1] = quadrature[i] * 0.5f;
    values[2] = curvature[i] * 0.5f;
    values[3] = elevation[i] * 0.1f;
}

void SWaveTrain::WriteTexture() {
    if (!texture)
        return;
    float values[kSimWaveTableSize * 4];
    for (int32_t i = 0; i < kSimWaveTableSize; ++i)
        GetTexelValues(i, values + 4 * i);
    SimSeaUploadTexture(texture, values, kSimWaveTableSize);
}

void SWaveTrain::ComputeExposure() {
    CSimWaveGrid* grid = engine->GetGrid();
    // Without a grid the exposure bytes stay empty, and GetExposure then returns 1 for any cell.
    if (!grid)
        return;
    const float pi = 3.1415927f;
    grid->SweepFactors(exposure, direction, 75.0f * length, length / pi, 1.5f * height, engine->GetSeaLevel());
}

void SWaveTrain::Step(const SSimStep* step) {
    if (fadingIn) {
        fadeLeft -= step->dt;
        if (fadeLeft > 0) {
            // With a duration of 10 and 4 left, the weight is 0.6.
            weight = (fadeDuration - fadeLeft) / fadeDuration;
        } else {
            fadingIn = false;
            weight = 1.0f;
        }
    }
    // The phase comes from the absolute time rather than from summed steps, so rounding does not
    // build up. It is reduced in double before it is narrowed to float, which keeps it precise
    // late in a long run.
    phase = float(std::fmod(double(omega) * step->time / (2.0 * 3.14159265358979323846), 1.0));
}

// Moves the origin radially onto the sea sphere, so altitude does not affect the phase, and then
// into the horizontal reference frame. The result's z is not a height but the horizontal distance
// from the reference. An origin at the Earth's centre has no direction and gets a NaN distance,
// which GetLocalPhaseAt turns into zero attenuation.
SDouble3 SimWaveReferencePlace(const SDouble3& origin, double radius, const SDouble4x4& m) {
    const double length0 = std::sqrt(origin.x * origin.x + origin.y * origin.y + origin.z * origin.z);
    if (!(length0 > 0))
        return {0, 0, std::numeric_limits<double>::quiet_NaN()};
    const double scale = radius / length0;
    const double qx = origin.x * scale, qy = origin.y * scale, qz = origin.z * scale;
    const double hx = qx * m.m[0][0] + qy * m.m[1][0] + qz * m.m[2][0] + m.m[3][0];
    const double hy = qx * m.m[0][1] + qy * m.m[1][1] + qz * m.m[2][1] + m.m[3][1];
    return {hx, hy, std::sqrt(hx * hx + hy * hy)};
}

void SWaveTrain::GetLocalPhase(const SDouble3& origin, double* offset, float* attenuation) const {
    GetLocalPhaseAt(SimWaveReferencePlace(origin, engine->radius, engine->glbToHor), offset, attenuation);
}

void SWaveTrain::GetLocalPhaseAt(const SDouble3& place, double* offset, float* attenuation) const {
    *offset = 0;
    *attenuation = 0;
    const double d = place.z;
    // The negated test also catches a NaN distance. Between fadeRadius and the reach the
    // attenuation falls linearly, so halfway it is 0.5. The offset is in cycles and negative along
    // the direction of travel, because TableIndex subtracts it.
    if (!(d < kSimWaveReach))
        return;
    *attenuation = d <= fadeRadius ? 1.0f : float(1.0 - (d - fadeRadius) / (kSimWaveReach - fadeRadius));
    *offset = -(place.x * directionCos + place.y * directionSin) / length;
}

float SWaveTrain::GetExposure(const SSceneryGridCell& cell) const {
    const int32_t c = cell.index;
    const int32_t size = exposure.count;
    // An index of -1, an index beyond the bytes and a cell without columns all count as fully
    // exposed. The last test also protects the modulo below from a zero divisor.
    if (c < 0 || c >= size || cell.columns <= 0)
        return 1.0f;
    // Neighbours past the last row or column clamp to the cell itself.
    const int32_t right = (c % cell.columns) + 1 < cell.columns ? c + 1 : c;
    // With 10 columns and 100 cells, cell 19 is the last of its row: right stays 19, and below and
    // diagonal are both 29, so no neighbour is taken from the next row.
    const int32_t below = c + cell.columns < size ? c + cell.columns : c;
    const int32_t diagonal = below + (right - c);
    const float fr = cell.rowFraction, fc = cell.columnFraction;
    const uint8_t* b = exposure.data;
    const float mix = float(b[c]) * (1.0f - fr) * (1.0f - fc) + float(b[below]) * fr * (1.0f - fc) +
                      float(b[right]) * (1.0f - fr) * fc + float(b[diagonal]) * fr * fc;
    // A byte of 204 is a factor of 1, and 255 gives 1.25, so the factor can exceed 1.
    return mix / 204.0f;
}

int32_t SWaveTrain::TableIndex(float x, float y, float p) const {
    return SimWaveEnginePhaseIndex((x * directionCos + y * directionSin) / length - p);
}

// --- Engine ---

CSimWaveEngineImpl::CSimWaveEngineImpl(CSimManager* simManager, CSimWaveGrid* heightGrid)
    : grid(heightGrid), manager(simManager) {
    sources.ownsItems = true;
    trains.ownsItems = true;
    radius = kSimEarthRadius;
    settings.mode = 0;
    UpdateReference();
}

CSimWaveEngineImpl::~CSimWaveEngineImpl() {
    sources.Clear();
    trains.Clear();
}

// Must follow any change of latitude, longitude or sea level, since both matrices depend on them.
// The setup cache needs no reset, because glbToHor is part of its key.
void CSimWaveEngineImpl::UpdateReference() {
    const SDouble3 geo = {latitude, longitude, double(seaLevel)};
    SDouble3 point;
    SimGeoToGlobal3(&point, &geo);
    SimMatrixCreateHorToGlb(&horToGlb, &point);
    MatrixInvert_d4x4(horToGlb, glbToHor);
}

void CSimWaveEngineImpl::SetSeaLevel(float level) {
    if (!AllFinite({level}))
        ThrowInvalidArgument(u"ISimWaveEngine::SetSeaLevel: the level is not a finite number", u"" __FILE__,
                             __LINE__);
    if (level == seaLevel)
        return;
    seaLevel = level;
    // The radius and the reference have to move with the level: base heights use the radius, and
    // train phases use both.
    radius = kSimEarthRadius + double(level);
    UpdateReference();
}

void CSimWaveEngineImpl::SetConditions(const double* geo, const SWaveSettings* newSettings, const float* wind,
                                       float depth) {
    if (AnyNull(geo, newSettings, wind))
        return;
    // Checked before anything changes: a NaN would reach every body in the sea.
    if (!AllFinite({geo[0], geo[1], wind[0], wind[1], depth}) || !SimWaveSettingsFinite(*newSettings))
        ThrowInvalidArgument(u"ISimWaveEngine::SetConditions: a value is not a finite number", u"" __FILE__,
                             __LINE__);
    latitude = geo[0];
    longitude = geo[1];
    UpdateReference();
    settings = *newSettings;
    // The old trains go before the new ones are made, so a failure further down leaves the new
    // trains added so far, not the old sea.
    while (trains.count > 0)
        trains.Delete(trains.count - 1);
    ++generation;
    try {
        if (settings.mode == 1) {
            float length, height, period;
            WaveTrainFromWind(depth, settings.windFactor[0], settings.steepness[0], wind[0], &length, &height, &period);
            // The two wind trains lie half the spread to either side of the wind: a wind direction
            // of 1.0 and a spread of 0.6 give 0.7 and 1.3.
            AddTrain(wind[1] - settings.spread * 0.5f, height, length, true);
            WaveTrainFromWind(depth, settings.windFactor[1], settings.steepness[1], wind[0], &length, &height, &period);
            AddTrain(wind[1] + settings.spread * 0.5f, height, length, true);
        } else if (settings.mode == 2) {
            for (const SWaveTrainSetting& manual : settings.manual)
                if (manual.enabled)
                    AddTrain(manual.direction, manual.height, manual.length, settings.nonlinear);
        }
    } catch (...) {
        // Makes the totals match the trains that did get built before the error goes on to the
        // caller.
        SumTrains();
        throw;
    }
    SumTrains();
    // A running sea fades its new trains in rather than staying flat until the next start.
    if (started)
        FadeInTrains(kSimWaveFadeTime);
}

void CSimWaveEngineImpl::AddTrain(float angle, float height, float length, bool nonlinear) {
    auto* train = new SWaveTrain(this, manager);
    // Until Append succeeds the list does not own the train, so it is deleted here. After that the
    // list owns it, and a failed Setup has to remove it through the list.
    try {
        trains.Append(train);
    } catch (...) {
        delete train;
        throw;
    }
    // A train whose build failed is not kept half made.
    try {
        train->Setup(angle, height, length, nonlinear);
    } catch (...) {
        trains.Delete(trains.count - 1);
        throw;
    }
}

// Adds up the trains at full strength, regardless of their fade weights. With no trains the
// lengths and sums are zero, and the current is the set one alone.
void CSimWaveEngineImpl::SumTrains() {
    totalAmplitude = 0;
    driftSum[0] = driftSum[1] = orbitalSum[0] = orbitalSum[1] = 0;
    shortestLength = longestLength = 0;
    for (int32_t i = 0; i < trains.count; ++i) {
        const SWaveTrain* t = trains[i];
        totalAmplitude += t->amplitude;
        driftSum[0] += t->drift[0];
        driftSum[1] += t->drift[1];
        orbitalSum[0] += t->peakVelocity[0];
        orbitalSum[1] += t->peakVelocity[1];
        shortestLength = i == 0 ? t->length : std::min(shortestLength, t->length);
        longestLength = i == 0 ? t->length : std::max(longestLength, t->length);
    }
    // The trains' drift is part of the current, so still-water points and points between waves are
    // carried by both.
    current = {settings.currentSpeed * std::cos(settings.currentDirection) + driftSum[0],
               settings.currentSpeed * std::sin(settings.currentDirection) + driftSum[1], 0};
}

void CSimWaveEngineImpl::FadeInTrains(float duration) {
    for (int32_t i = 0; i < trains.count; ++i) {
        SWaveTrain* t = trains[i];
        // Full trains and trains already fading are left alone, so a repeated call does not
        // restart a fade.
        if (t->weight < 1.0f && !t->fadingIn) {
            t->fadingIn = true;
            // Starting from the present weight avoids a jump: at weight 0.4 and duration 10, 6 are
            // left, and (10 - 6) / 10 is 0.4 again.
            t->fadeLeft = (1.0f - t->weight) * duration;
            t->fadeDuration = duration;
        }
    }
}

void CSimWaveEngineImpl::Start(const SSimStep* step) {
    for (int32_t i = sources.count - 1; i >= 0; --i)
        sources[i]->Reset();
    // Stepping first gives each train its phase for the start time. A fade begun afterwards keeps
    // its full duration, since this step's dt is not taken from it.
    for (int32_t i = trains.count - 1; i >= 0; --i)
        trains[i]->Step(step);
    FadeInTrains(kSimWaveFadeTime);
    started = true;
}

void CSimWaveEngineImpl::FrameToHor(const SDouble4x4& frame, SDouble4x4& out) const {
    MatrixMultiplyAffine_d4x4(frame, glbToHor, out);
}

void CSimWaveEngineImpl::ComputeTrainSetups(const SDouble3& origin, TrainSetup* setups) const {
    // The origin's place is the same for every train; only the phase along each differs.
    const SDouble3 place = SimWaveReferencePlace(origin, radius, glbToHor);
    for (int32_t j = 0; j < trains.count; ++j) {
        const SWaveTrain* t = trains[j];
        double offset;
        float attenuation;
        t->GetLocalPhaseAt(place, &offset, &attenuation);
        setups[j].w = t->weight * attenuation;
        // The sum is reduced in double because the offset can be thousands of cycles, where a
        // float would lose fine phase: 0.5 - 5000.25 is -4999.75, stored as -0.75. The sign does
        // no harm, since TableIndex wraps it.
        setups[j].p = float(WaveFraction(double(t->phase) + offset));
    }
}

bool CSimWaveEngineImpl::TrainSetupKeyMatches(const SDouble3& origin) const {
    // Bytewise, so that a NaN among the values never matches and -0 is not +0.
    const TrainSetupKey& key = setupKey;
    // The key has to hold every value that ComputeTrainSetups reads. A new input there must be
    // added to TrainSetupKey and compared here, or stale setups would be returned.
    if (!setupCached || key.count != trains.count || std::memcmp(&key.origin, &origin, sizeof origin) != 0 ||
        std::memcmp(&key.radius, &radius, sizeof radius) != 0 ||
        std::memcmp(&key.glbToHor, &glbToHor, sizeof glbToHor) != 0)
        return false;
    for (int32_t j = 0; j < trains.count; ++j) {
        const SWaveTrain* t = trains[j];
        const TrainSetupKey::Train& k = key.trains[j];
        if (k.train != t || !WaveSameBits(k.weight, t->weight) || !WaveSameBits(k.phase, t->phase) ||
            !WaveSameBits(k.fadeRadius, t->fadeRadius) || !WaveSameBits(k.directionCos, t->directionCos) ||
            !WaveSameBits(k.directionSin, t->directionSin) || !WaveSameBits(k.length, t->length))
            return false;
    }
    return true;
}

void CSimWaveEngineImpl::SetupTrains(const SDouble4x4& frame, TrainSetup* setups) const {
    // Just the origin enters the setups, so frames that differ only in rotation share a cache
    // entry.
    const SDouble3 origin = {frame.m[3][0], frame.m[3][1], frame.m[3][2]};
    if (trains.count > kSimWaveTrainSlots) {
        ComputeTrainSetups(origin, setups);
        return;
    }
    // One entry is kept, so a query from another origin, or a step that changes a phase or weight,
    // replaces it.
    if (!TrainSetupKeyMatches(origin)) {
        ComputeTrainSetups(origin, setupCache);
        TrainSetupKey& key = setupKey;
        key.origin = origin;
        key.radius = radius;
        key.glbToHor = glbToHor;
        key.count = trains.count;
        for (int32_t j = 0; j < trains.count; ++j) {
            const SWaveTrain* t = trains[j];
            key.trains[j] = {t, t->weight, t->phase, t->fadeRadius, t->directionCos, t->directionSin, t->length};
        }
        setupCached = true;
    }
    std::copy(setupCache, setupCache + trains.count, setups);
}

float CSimWaveEngineImpl::GetWaterHeightAt(SSceneryGridCell* cellOut, const SDouble4x4* frame, const SFloat3* point) {
    if (AnyNull(frame, point))
        return 0;
    const float offset[2] = {point->x, point->y};
    // The large radii are subtracted in double and narrowed at the end; a float near the Earth's
    // radius resolves only about half a metre.
    double h = (radius - SimWaveEngineLength(*frame)) + SimEarthCurvatureDrop(&radius, offset);
    if (sources.count == 0 && trains.count == 0 && !cellOut)
        return float(h);
    SSceneryGridCell cell = {0, 0, -1, 0};
    if (grid) {
        SDouble4x4 frameToHor;
        FrameToHor(*frame, frameToHor);
        grid->LocatePoint(point, &frameToHor, &cell);
    }
    if (cellOut)
        *cellOut = cell;
    for (int32_t i = sources.count - 1; i >= 0; --i) {
        SDouble4x4 localToSource;
        MatrixMultiplyAffine_d4x4(*frame, sources[i]->glbToSource, localToSource);
        float hs;
        sources[i]->GetHeightAt(&localToSource, point, &hs);
        h += hs;
    }
    TrainSetup setups[kSimWaveTrainSlots];
    SetupTrains(*frame, setups);
    for (int32_t j = trains.count - 1; j >= 0; --j) {
        // Skips trains that are out of reach or have not begun to fade in, and a NaN weight as
        // well.
        if (!(setups[j].w > 0))
            continue;
        const SWaveTrain* t = trains[j];
        const int32_t n = t->TableIndex(point->x, point->y, setups[j].p);
        h += t->elevation[n] * t->GetExposure(cell) * setups[j].w;
    }
    return float(h);
}

// Needs at least one point when there are hull sources, because the bounds start from points[0];
// the callers return early on an empty count. Cells are located before the trains are added, since
// the exposure is read from them.
void CSimWaveEngineImpl::AddWaveHeights(const SDouble4x4& frame, SHydroPoint* points, int32_t count,
                                        TrainSetup* setups) {
    const float base = float(radius - SimWaveEngineLength(frame));
    LocateCells(frame, points, count);
    for (int32_t i = 0; i < count; ++i)
        points[i].waterHeight = base;
    // The points' bounding box is for the hull wave sources only.
    if (sources.count > 0) {
        float bounds[6] = {points[0].position.x, points[0].position.y, points[0].position.z,
                           points[0].position.x, points[0].position.y, points[0].position.z};
        for (int32_t i = 0; i < count; ++i) {
            const SFloat3& q = points[i].position;
            bounds[0] = std::min(bounds[0], q.x);
            bounds[1] = std::min(bounds[1], q.y);
            bounds[2] = std::min(bounds[2], q.z);
            bounds[3] = std::max(bounds[3], q.x);
            bounds[4] = std::max(bounds[4], q.y);
            bounds[5] = std::max(bounds[5], q.z);
        }
        for (int32_t s = sources.count - 1; s >= 0; --s) {
            const SHullWaveSource* source = sources[s];
            if (source->excluded)
                continue;
            SDouble4x4 localToSource;
            MatrixMultiplyAffine_d4x4(frame, source->glbToSource, localToSource);
            source->AddHeights(&localToSource, points, count, bounds);
        }
    }
    SetupTrains(frame, setups);
    for (int32_t j = trains.count - 1; j >= 0; --j) {
        const SWaveTrain* t = trains[j];
        const float w = setups[j].w;
        if (!(w > 0)) {
            for (int32_t i = 0; i < count; ++i) {
                // Clears what an earlier fill may have left in the points for this train.
                points[i].trainFactor[j] = 0;
                points[i].trainIndex[j] = 0;
            }
            continue;
        }
        const float p = setups[j].p;
        const bool exposed = grid && t->exposure.count > 0;
        for (int32_t i = 0; i < count; ++i) {
            SHydroPoint& point = points[i];
            const int32_t n = t->TableIndex(point.position.x, point.position.y, p);
            const float we = exposed ? w * t->GetExposure(point.cell) : w;
            point.waterHeight += t->elevation[n] * we;
            // Stored so that FinishHydroPoints can reuse weight, exposure and index without a
            // second lookup. A weight of 0.5 at exposure 0.8 is kept as 0.4.
            point.trainFactor[j] = we;
            point.trainIndex[j] = uint16_t(n);
        }
    }
}

void CSimWaveEngineImpl::FillWaterHeights(const SDouble4x4* frame, SHydroPoint* points, int32_t count) {
    if (sources.count == 0 && trains.count == 0) {
        const float base = float(radius - SimWaveEngineLength(*frame));
        for (int32_t i = 0; i < count; ++i)
            points[i].waterHeight = base;
        return;
    }
    if (count <= 0)
        return;
    TrainSetup setups[kSimWaveTrainSlots];
    AddWaveHeights(*frame, points, count, setups);
}

void CSimWaveEngineImpl::FillHydroPoints(const SDouble4x4* frame, SHydroPoint* points, int32_t count,
                                         const float* plane) {
    const float base = float(radius - SimWaveEngineLength(*frame));
    if (sources.count == 0 && trains.count == 0) {
        for (int32_t i = 0; i < count; ++i) {
            SHydroPoint& p = points[i];
            float h = base;
            // The plane adds a tilt and an offset to the water height; plane[2] is not read.
            if (plane)
                h += plane[0] * p.position.x + plane[1] * p.position.y + plane[3];
            p.waterHeight = h;
            p.depth = h - p.position.z;
            // Depth is positive below the surface: water at -1 over a point at -3 gives depth 2
            // and side 1. A point on the surface, or one with a NaN depth, gets side 0.
            p.side = p.depth > 0 ? 1 : p.depth < 0 ? -1 : 0;
            p.waterVelocity = current;
            p.pressureCorrection = 0;
        }
        return;
    }
    if (count <= 0)
        return;
    TrainSetup setups[kSimWaveTrainSlots];
    AddWaveHeights(*frame, points, count, setups);
    FinishHydroPoints(points, count, plane, setups);
}

void CSimWaveEngineImpl::FinishHydroPoints(SHydroPoint* points, int32_t count, const float* plane,
                                           const TrainSetup* setups) const {
    for (int32_t i = 0; i < count; ++i) {
        SHydroPoint& p = points[i];
        // The plane has to be added before the depth is taken, because side and the decay below
        // depend on it.
        if (plane)
            p.waterHeight += plane[0] * p.position.x + plane[1] * p.position.y + plane[3];
        p.depth = p.waterHeight - p.position.z;
        p.side = p.depth > 0 ? 1 : p.depth < 0 ? -1 : 0;
        p.waterVelocity = current;
        p.pressureCorrection = 0;
    }
    for (int32_t j = trains.count - 1; j >= 0; --j) {
        if (!(setups[j].w > 0))
            continue;
        const SWaveTrain* t = trains[j];
        // Converts depth to a table position, 102.4 entries per unit of k x depth. The end at
        // 1023.5 is reached near k x depth = 10, about 64 m down for a 40 m wave. Anything below
        // 1023.5 rounds to 1023 at most.
        const float decay = 102.4f * t->k;
        for (int32_t i = 0; i < count; ++i) {
            SHydroPoint& p = points[i];
            float e = p.trainFactor[j];
            const int32_t n = p.trainIndex[j];
            if (p.side > 0) {
                const float x = decay * p.depth;
                // Past the table's end the decay is taken as complete.
                const float g = x < 1023.5f ? SimExpTable[_mm_cvtss_si32(_mm_set_ss(x))] : 0.0f;
                // Uses the factor before the decay is applied to it: the correction grows from
                // zero at the surface to its full value deep down, while the velocity below fades
                // with depth. Points at or above the surface keep g = 1 and get no correction.
                p.pressureCorrection += (1.0f - g) * t->pressure[n] * e;
                e *= g;
            }
            p.waterVelocity.x += t->velocity[n].x * e;
            p.waterVelocity.y += t->velocity[n].y * e;
            p.waterVelocity.z += t->velocity[n].z * e;
        }
    }
}

// Fills heights for all points but flow for the last one alone, so the count must be at least 1.
SFloat3 CSimWaveEngineImpl::FillWaterHeightsAndFlow(const SDouble4x4* frame, SHydroPoint* points, int32_t count) {
    SHydroPoint& last = points[count - 1];
    if (sources.count == 0 && trains.count == 0) {
        FillWaterHeights(frame, points, count);
        // As GetFlowAt: only a point above the water (a NaN depth is not) gets no flow.
        const float depth = last.waterHeight - last.position.z;
        return depth < 0 ? SFloat3{0, 0, 0} : current;
    }
    TrainSetup setups[kSimWaveTrainSlots];
    AddWaveHeights(*frame, points, count, setups);
    // Works on the last point in place, using the factors and indices that AddWaveHeights has just
    // stored there.
    FinishHydroPoints(&last, 1, nullptr, setups);
    if (last.side >= 0)
        return last.waterVelocity;
    return {0, 0, 0};
}

SFloat3 CSimWaveEngineImpl::GetFlowAt(const SDouble4x4* frame, const SFloat3* point) {
    if (AnyNull(frame, point))
        return {0, 0, 0};
    SHydroPoint p = {};
    p.position = *point;
    FillHydroPoints(frame, &p, 1, nullptr);
    if (p.side >= 0)
        return p.waterVelocity;
    return {0, 0, 0};
}

void CSimWaveEngineImpl::GetWaterVelocity(const SDouble4x4* horToGlbMatrix, const SFloat3* point, SFloat3* out) {
    *out = GetFlowAt(horToGlbMatrix, point);
}

// --- Hull wave sources ---

SHullWaveSource* CSimWaveEngineImpl::AddHullWaveSource(float waterlineLength, float waterlineWidth) {
    if (!SimHullWaveSourceSizeValid(waterlineLength, waterlineWidth))
        return nullptr;
    // The list becomes the owner once Append succeeds; the caller holds a borrowed pointer until
    // RemoveHullWaveSource.
    auto* source = new SHullWaveSource(manager, waterlineLength, waterlineWidth);
    try {
        sources.Append(source);
    } catch (...) {
        delete source;
        throw;
    }
    return source;
}

void CSimWaveEngineImpl::UpdateHullWaveSource(SHullWaveSource* source, float lambdaIn, float amplitudeIn, bool astern,
                                              float xBow, float xStern, const SSimStep* step, const float* crestHint,
                                              CSimFrame* hullFrame) {
    source->Update(lambdaIn, amplitudeIn, astern, xBow, xStern, step->dt, crestHint, hullFrame);
}

void CSimWaveEngineImpl::RemoveHullWaveSource(SHullWaveSource* source) { sources.Remove(source); }
