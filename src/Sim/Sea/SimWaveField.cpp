/*
 * Builds the polar mesh of the visible sea around the point below the camera, as plain arrays and,
 * with a device, as buffers. SetDetail fixes the topology and must come before the first useful
 * Prepare, which finds the visible sector, spaces the rings, lets the engine fill in heights and
 * copies the samples to vertices. SetWaveParams stores the wind that StepLayers later needs to
 * drift the three texture layers. StepLayers also re-centres the grid, so Prepare works in the
 * frame of the latest step. The engine's batch query for the samples stands at the end, as it
 * shares the sample layout and slot count.
 */
#include "Sim/Sea/SimWaveField.h"

#include "Q3D/Q3DBuffers.h"
#include "Q3D/Q3DDevice.h"
#include "Sim/Sea/SimWaveEngine.h"

#include "foundation/maths/Matrix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr double kSimWaveFieldPi = 3.14159265358979323846;
constexpr double kSimWaveFieldEarthRadius = 6371007.181;

// Row-vector convention: the translation sits in row 3, so a product frame x next applies frame
// first.
SDouble3 SimWaveFieldTransform(const SDouble4x4& m, const SDouble3& p) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// For directions: leaves out the translation row, which would otherwise add a shift of about an
// earth radius.
SDouble3 SimWaveFieldRotate(const SDouble4x4& m, const SDouble3& p) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0], p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2]};
}

double SimWaveFieldDot(const SDouble3& a, const SDouble3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The one point of segment a-b on the sphere of radius r about the origin, when exactly one of the
// line's two points lies on the segment.
bool SegmentHit(const SDouble3& a, const SDouble3& b, double r, SDouble3* hit) {
    const SDouble3 d = {b.x - a.x, b.y - a.y, b.z - a.z};
    const double qa = SimWaveFieldDot(d, d), qb = 2 * SimWaveFieldDot(a, d),
                 qc = SimWaveFieldDot(a, a) - r * r;
    // Written as a negation so that a NaN is refused along with a segment of zero length, which
    // would divide by zero below.
    if (!(qa > 0))
        return false;
    const double disc = qb * qb - 4 * qa * qc;
    if (!(disc >= 0))
        return false;
    const double root = std::sqrt(disc);
    const double t1 = (-qb - root) / (2 * qa), t2 = (-qb + root) / (2 * qa);
    const bool in1 = t1 >= 0 && t1 <= 1, in2 = t2 >= 0 && t2 <= 1;
    // A segment that enters and leaves the sphere gives no hit, nor does one that misses it. From
    // (2,0,0) to the centre with r = 1: qa = 4, qb = -8, qc = 3, so t1 = 0.5 and t2 = 1.5, and the
    // hit is (1,0,0).
    if (in1 == in2)
        return false;
    const double t = in1 ? t1 : t2;
    *hit = {a.x + t * d.x, a.y + t * d.y, a.z + t * d.z};
    return true;
}

float SimWaveFieldClamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

} // namespace

// Step gives both matrices a valid value before any camera is known; it rescales the point to the
// engine's sea radius, so the constant here sets just a direction. Taking the current generation
// means TrainsChanged stays false until the next SetConditions.
CSimWaveFieldGrid::CSimWaveFieldGrid(CSimWaveEngineImpl* waveEngine) : engine(waveEngine) {
    const SDouble3 origin = {kSimWaveFieldEarthRadius, 0, 0};
    Step(origin);
    boundGeneration = engine ? engine->GetGeneration() : 0;
}

CSimWaveFieldGrid::~CSimWaveFieldGrid() { ReleaseBuffers(); }

// The old buffers must go back through the old device's manager, so the release comes before the
// pointer changes; the old device must still be alive here. With no detail set yet, the buffers
// wait for SetDetail.
void CSimWaveFieldGrid::AttachDevice(CQ3DDevice* q3dDevice) {
    ReleaseBuffers();
    device = q3dDevice;
    MakeBuffers();
}

void CSimWaveFieldGrid::ReleaseBuffers() {
    if (device) {
        device->bufferManager->ReleaseBuffer(indexBuffer);
        device->bufferManager->ReleaseBuffer(vertexBuffer);
    }
    indexBuffer = nullptr;
    vertexBuffer = nullptr;
}

// The index buffer is filled once here, as the topology depends on the detail alone. The vertex
// buffer stays unfilled until a Prepare that finds the sea visible.
void CSimWaveFieldGrid::MakeBuffers() {
    if (!device || detail < 0)
        return;
    vertexBuffer = device->bufferManager->CreateVertexBuffer(uint32_t(VertexCount()), sizeof(SWaveFieldVertex), true);
    indexBuffer = device->bufferManager->CreateIndexBuffer(uint32_t(indices.count), D3DFMT_INDEX16, false);
    void* out = indexBuffer->buffer->Lock(0, 0, 0);
    std::memcpy(out, indices.data, size_t(indices.count) * sizeof(uint16_t));
    indexBuffer->buffer->Unlock();
}

// Lays out m rays of n rings, with sample a * n + r on ray a and ring r, followed by m skirt
// vertices, one per ray. Level 0 gives m = 20 and n = 40: 800 samples, 820 vertices and 1520
// triangles. Indices are 16 bits wide, so m * n + m must not exceed 65536 at the highest level.
void CSimWaveFieldGrid::SetDetail(int32_t level) {
    level = std::clamp(level, 0, kWaveFieldMaxDetail);
    if (level == detail)
        return;
    const int32_t m = 8 * level + 20, n = 14 * level + 40;
    const SWaveFieldSample zeroSample = {};
    const SWaveFieldRing zeroRing = {};
    samples.SetSize(m * n);
    samples.Fill(zeroSample);
    rings.SetSize(n);
    rings.Fill(zeroRing);
    vertices.SetSize(m * n + m);
    // 2(m - 1)(n - 1) triangles between the rings plus 2(m - 1) for the skirt; the count must
    // match the put calls below, which fill the array exactly.
    triangleCount = 2 * n * (m - 1);
    indices.SetSize(3 * triangleCount);
    int32_t k = 0;
    auto put = [&](int32_t a, int32_t b, int32_t c) {
        indices[k++] = uint16_t(a);
        indices[k++] = uint16_t(b);
        indices[k++] = uint16_t(c);
    };
    for (int32_t a = 0; a + 1 < m; ++a)
        for (int32_t r = 0; r + 1 < n; ++r) {
            const int32_t p = a * n + r, q = p + 1, s = (a + 1) * n + r, t = s + 1;
            // The quad's diagonal runs p-t in the first half of the rays and q-s in the second,
            // which mirrors the mesh about its middle. Both cases keep the same winding, and so
            // does the skirt; a changed order would turn triangles over.
            if (a < m / 2) {
                put(t, q, p);
                put(p, s, t);
            } else {
                put(q, p, s);
                put(s, t, q);
            }
        }
    for (int32_t a = 0; a + 1 < m; ++a) {
        const int32_t s = m * n + a, o1 = (a + 1) * n - 1, o2 = (a + 2) * n - 1;
        put(s + 1, s, o1);
        put(o1, o2, s + 1);
    }
    angles = m;
    ringCount = n;
    sampleCount = m * n;
    // Set before MakeBuffers, which does nothing while detail is negative.
    detail = level;
    ReleaseBuffers();
    MakeBuffers();
}

// Moves the grid's origin to the point of the sea sphere straight below or above p. At the earth's
// centre there is no such direction, so a fixed point on the x axis is taken instead of dividing
// by zero.
void CSimWaveFieldGrid::Step(const SDouble3& p) {
    const double radius = engine ? engine->GetSeaRadius() : kSimWaveFieldEarthRadius;
    const double length = std::sqrt(SimWaveFieldDot(p, p));
    const double scale = length > 0 ? radius / length : 1;
    const SDouble3 origin = length > 0 ? SDouble3{p.x * scale, p.y * scale, p.z * scale} : SDouble3{radius, 0, 0};
    SimMatrixCreateHorToGlb(&gridToGlobal, &origin);
    MatrixInvert_d4x4(gridToGlobal, globalToGrid);
}

// Headings of the bump, foam and breaker layers, in that order: current plus a tenth of the wind
// over water, current alone, and the engine's orbital sum. StepLayers takes its drift speeds from
// the same vectors, so the two must change together.
void CSimWaveFieldGrid::FlowDirections(float directions[3]) const {
    const SFloat3 c = engine ? engine->GetWaterCurrent() : SFloat3{0, 0, 0};
    const float* o = engine ? engine->orbitalSum : nullptr;
    directions[0] = std::atan2(c.y + 0.1f * windOverWater[1], c.x + 0.1f * windOverWater[0]);
    directions[1] = std::atan2(c.y, c.x);
    directions[2] = o ? std::atan2(o[1], o[0]) : 0.0f;
}

void CSimWaveFieldGrid::SetWaveParams(float windSpeed, float windDirection, float values[13]) {
    const SFloat3 c = engine ? engine->GetWaterCurrent() : SFloat3{0, 0, 0};
    // The wind is taken relative to the moving water: a wind equal to the current leaves 0 and a
    // flat result in the strength values below.
    windOverWater[0] = windSpeed * std::cos(windDirection) - c.x;
    windOverWater[1] = windSpeed * std::sin(windDirection) - c.y;
    const float w = std::hypot(windOverWater[0], windOverWater[1]);
    float directions[3];
    FlowDirections(directions);
    // Each layer gets cosine, sine and reciprocal tile size among its four values. The strengths
    // saturate: a relative wind of 10 gives 10 / 40 = 0.25 in the third value, which stops at 0.5
    // from 20 on, and 1 in the eighth, which is full from 8 on.
    const float result[13] = {std::cos(directions[0]), std::sin(directions[0]), std::min(w, 20.0f) / 40,
                              bump.reciprocalTileSize, std::cos(directions[1]), std::sin(directions[1]),
                              foam.reciprocalTileSize, std::min(w, 8.0f) / 8, std::cos(directions[2]),
                              std::sin(directions[2]), breakers.reciprocalTileSize, 0.5f, 1.1f};
    std::copy(result, result + 13, values);
}

void CSimWaveFieldGrid::StepLayers(float dt, const SDouble3& cameraPosition) {
    bumpPhase = WaveFieldFrac(double(bumpPhase) + 0.025 * dt);
    const SFloat3 c = engine ? engine->GetWaterCurrent() : SFloat3{0, 0, 0};
    const float ox = engine ? engine->orbitalSum[0] : 0, oy = engine ? engine->orbitalSum[1] : 0;
    const float bx = c.x + 0.1f * windOverWater[0], by = c.y + 0.1f * windOverWater[1];
    // Drift runs along the layer's own first axis, so the speed alone is enough here; the heading
    // enters through FlowDirections.
    bump.offset[0] = WaveFieldFrac(bump.offset[0] - std::hypot(bx, by) * dt / bump.tileSize);
    foam.offset[0] = WaveFieldFrac(foam.offset[0] - std::hypot(c.x, c.y) * dt / foam.tileSize);
    breakers.offset[0] = WaveFieldFrac(breakers.offset[0] - 1.25f * std::hypot(ox, oy) * dt / breakers.tileSize);

    // Must be read before Step overwrites the matrix: the old origin seen from the new grid is the
    // shift that the layers have to make up for.
    const SDouble3 oldOrigin = {gridToGlobal.m[3][0], gridToGlobal.m[3][1], gridToGlobal.m[3][2]};
    Step(cameraPosition);
    const SDouble3 shift = SimWaveFieldTransform(globalToGrid, oldOrigin);
    float directions[3];
    FlowDirections(directions);
    SWaveFieldLayer* layers[3] = {&bump, &foam, &breakers};
    for (int32_t i = 0; i < 3; ++i) {
        const double cs = std::cos(directions[i]), sn = std::sin(directions[i]);
        // The shift is turned into the layer's axes and taken off the offsets, so the pattern
        // stays put on the water while the grid follows the camera. If the grid moves 3 m along
        // the heading, du is -3, and a 12 m tile gains 0.25.
        const double du = shift.x * cs + shift.y * sn, dv = -shift.x * sn + shift.y * cs;
        SWaveFieldLayer& layer = *layers[i];
        layer.offset[0] = WaveFieldFrac(layer.offset[0] - du / layer.tileSize);
        layer.offset[1] = WaveFieldFrac(layer.offset[1] - dv / layer.tileSize);
    }
}

// Cuts the view pyramid's four side edges and the four edges of its far face with the spheres at
// crest and trough height, and takes the range of angle and distance of the hits in the grid's
// plane. With no hit, a0 equals a1 and the window is not visible.
void CSimWaveFieldGrid::ComputeWindow(const SWaveFieldCamera& camera, int32_t nearMode,
                                      SWaveFieldWindow* window) const {
    const double amplitude = engine ? engine->GetTotalAmplitude() : 0;
    const double r0Sea = engine ? engine->GetSeaRadius() : kSimWaveFieldEarthRadius;
    const SDouble3 xAxis = SimWaveFieldRotate(globalToGrid, camera.xAxis);
    const double reference = std::atan2(xAxis.y, xAxis.x);
    double a0 = reference, a1 = reference, r0 = DBL_MAX, r1 = 0;
    for (const double radius : {r0Sea + amplitude, r0Sea - amplitude})
        for (int32_t i = 0; i < 8; ++i) {
            const SDouble3& a = i < 4 ? camera.position : camera.farCorners[i - 4];
            const SDouble3& b = i < 4 ? camera.farCorners[i] : camera.farCorners[(i - 3) % 4];
            SDouble3 hit;
            if (!SegmentHit(a, b, radius, &hit))
                continue;
            const SDouble3 g = SimWaveFieldTransform(globalToGrid, hit);
            const double distance = std::sqrt(g.x * g.x + g.y * g.y);
            r0 = std::min(r0, distance);
            r1 = std::max(r1, distance);
            // A hit almost at the origin has no usable angle, but its distance still counts.
            if (distance > 0.001) {
                double angle = std::atan2(g.y, g.x);
                // Angles are brought within half a turn of the camera's x axis heading, so a
                // sector across the ±pi seam keeps its true width.
                while (angle <= reference - kSimWaveFieldPi)
                    angle += 2 * kSimWaveFieldPi;
                while (angle > reference + kSimWaveFieldPi)
                    angle -= 2 * kSimWaveFieldPi;
                a0 = std::min(a0, angle);
                a1 = std::max(a1, angle);
            }
        }
    window->fullCircle = a1 - a0 >= kSimWaveFieldPi;
    if (window->fullCircle) {
        a0 = -kSimWaveFieldPi;
        a1 = kSimWaveFieldPi;
        r0 = 0;
    } else {
        if (nearMode == 1) {
            r0 = DBL_MAX;
            for (const SDouble3& corner : camera.nearCorners) {
                const SDouble3 g = SimWaveFieldTransform(globalToGrid, corner);
                r0 = std::min(r0, std::sqrt(g.x * g.x + g.y * g.y));
            }
        }
        // The straight line between two hits passes nearer to the origin than its ends: for a span
        // of 120 degrees and r0 = 100 it comes as near as 50. The span is below pi here, so the
        // cosine stays positive.
        r0 *= std::cos((a1 - a0) / 2);
    }
    const double h = std::sqrt(SimWaveFieldDot(camera.position, camera.position)) - r0Sea;
    if (nearMode == 0) {
        // Horizon of the trough sphere: the squared tangent length is (r + h)² - r² = h(h + 2r),
        // then scaled by r / (r + h) to a distance in the grid's plane. At h = 10 m and no waves
        // this is about 11.3 km. Below the surface reach is negative and no horizon applies.
        const double r = r0Sea - amplitude, reach = h * (h + 2 * r);
        if (reach >= 0 && r + h > 0)
            r1 = std::min(r1, std::sqrt(reach) * r / (r + h));
    }
    r1 = std::min(r1, double(camera.farDistance));
    window->a0 = float(a0);
    window->a1 = float(a1);
    // r0 can still be DBL_MAX when nothing was hit; the cap keeps the conversion to float in
    // range.
    window->r0 = float(std::min(r0, double(FLT_MAX)));
    window->r1 = float(r1);
    window->visible = a0 < a1 && r0 < r1;
    window->cameraHeight = float(h);
    const double pixel = camera.viewportFactor > 0 ? 4 * std::max(r1, 0.001) / camera.viewportFactor : 0;
    // Below the deepest trough by a margin that grows with distance: amplitude 2, r1 = 1000 and
    // viewportFactor 2000 give -2 - 2 = -4.
    window->skirtDepth = float(-amplitude - pixel);
}

// A full circle gets even rings from the centre to r1. A sector gets rings that follow the
// wavelengths near the camera and then spread out to r1. The distance weights are then found per
// ring, since they depend on the radius alone.
void CSimWaveFieldGrid::BuildRings(const SWaveFieldWindow& w) {
    const int32_t n = ringCount;
    if (w.fullCircle) {
        for (int32_t i = 0; i < n; ++i)
            rings[i].radius = float(double(i) * w.r1 / (n - 1));
    } else {
        float shortest = std::max(engine ? engine->GetShortestTrainLength() : 0.0f, 1.0f);
        float longest = std::max(engine ? engine->GetLongestTrainLength() : 0.0f, 1.0f);
        if (engine && engine->sources.count > 0) {
            float smallest = FLT_MAX, largest = 0;
            for (int32_t j = 0; j < engine->sources.count; ++j) {
                smallest = std::min(smallest, engine->sources[j]->lambda);
                largest = std::max(largest, engine->sources[j]->lambda);
            }
            // Hull waves pull the spacing towards their own lengths. Even a lambda of 0 leaves a
            // quarter of the shortest length, so the step stays above 0.
            if (smallest < shortest)
                shortest = 0.25f * shortest + 0.75f * smallest;
            if (largest > longest)
                longest = 0.75f * longest + 0.25f * largest;
        }
        const int32_t k = 7 * n / 8;
        float step = shortest / 8;
        // Over seven eighths of the rings the step grows linearly from an eighth of the shortest
        // length to a sixth of the mean of both. Lengths 8 and 40 give steps from 1 to 4.
        const float increment = ((shortest + longest) / 2 / 6 - shortest / 8) / float(k);
        float r = w.r0 - step;
        for (int32_t i = 0; i < k; ++i) {
            r += step;
            rings[i].radius = r;
            step += increment;
        }
        // q is chosen so that the last ring lands on r1: with 5 rings left and 32 steps to go, q =
        // 2 and the offsets are 2, 4, 8, 16 and 32 steps. When r already reaches r1, q is 0 and
        // the remaining rings stay at r.
        const double q = std::pow(std::max(double(w.r1 - r) / step, 0.0), 1.0 / double(n - k));
        for (int32_t j = 0; j < n - k; ++j)
            rings[k + j].radius = float(r + step * std::pow(q, j + 1));
    }
    const int32_t trainCount = engine ? std::min(engine->trains.count, kWaveFieldSlots) : 0;
    const int32_t sourceCount = engine ? std::min(engine->sources.count, kWaveFieldSlots) : 0;
    for (int32_t i = 0; i < n; ++i) {
        SWaveFieldRing& ring = rings[i];
        const float rho = ring.radius;
        for (int32_t j = 0; j < kWaveFieldSlots; ++j) {
            ring.trainWeight[j] = 0;
            ring.sourceWeight[j] = 0;
        }
        for (int32_t j = 0; j < trainCount; ++j) {
            const float l = engine->trains[j]->length;
            // Full up to 8 wavelengths, gone at 16: a 50 m train has weight 1 to 400 m, 0.5 at 600
            // m and 0 from 800 m, where the rings grow too coarse to carry it.
            ring.trainWeight[j] = SimWaveFieldClamp01(1 - (rho - 8 * l) / (8 * l));
        }
        for (int32_t j = 0; j < sourceCount; ++j) {
            const SHullWaveSource* s = engine->sources[j];
            ring.sourceWeight[j] =
                s->lambda > 0 ? SimWaveFieldClamp01(1 - (rho - 8 * s->lambdaIn) / (8 * s->lambda)) : 0;
        }
    }
}

void CSimWaveFieldGrid::Prepare(const SWaveFieldCamera& camera, int32_t nearMode, int32_t skirtMode,
                                SWaveFieldWindow* window) {
    ComputeWindow(camera, nearMode, window);
    if (window->visible && detail >= 0) {
        BuildRings(*window);
        const int32_t n = ringCount, m = angles;
        for (int32_t a = m - 1; a >= 0; --a) {
            // The first and last ray lie exactly on a0 and a1; in a full circle they coincide and
            // close the ring.
            const double theta = window->a0 + double(a) * (window->a1 - window->a0) / (m - 1);
            const float c = float(std::cos(theta)), s = float(std::sin(theta));
            for (int32_t r = 0; r < n; ++r) {
                SWaveFieldSample& sample = samples[a * n + r];
                const SWaveFieldRing& ring = rings[r];
                sample.position = {ring.radius * c, ring.radius * s, 0};
                for (int32_t j = 0; j < kWaveFieldSlots; ++j) {
                    sample.sourceWeight[j] = ring.sourceWeight[j];
                    sample.trainWeight[j] = ring.trainWeight[j];
                    // Cleared on each call, because the engine writes just the slots in use and
                    // returns early on a sea without waves.
                    sample.sourceFlag[j] = 0;
                    sample.trainFactor[j] = 0;
                }
            }
        }
        if (engine)
            engine->FillFieldSamples(&gridToGlobal, samples.data, sampleCount);
        for (int32_t i = 0; i < sampleCount; ++i) {
            const SWaveFieldSample& sample = samples[i];
            SWaveFieldVertex& v = vertices[i];
            v = {sample.position.x, sample.position.y, sample.height, {}, {}};
            for (int32_t j = 0; j < kWaveFieldSlots; ++j) {
                v.sourceFlag[j] = sample.sourceFlag[j];
                v.trainFactor[j] = sample.trainFactor[j];
            }
        }
        // The skirt starts as a copy of the outermost ring, so its triangles have no area. It
        // hangs down only when asked for and with the camera below sea level.
        const bool dropSkirt = skirtMode != 0 && window->cameraHeight < 0;
        for (int32_t a = 0; a < m; ++a) {
            vertices[sampleCount + a] = vertices[(a + 1) * n - 1];
            if (dropSkirt)
                vertices[sampleCount + a].height = window->skirtDepth;
        }
        if (vertexBuffer) {
            // Discarding drops the old contents, so the whole vertex array has to be copied each
            // time.
            void* out = vertexBuffer->buffer->Lock(0, 0, D3DLOCK_DISCARD);
            std::memcpy(out, vertices.data, size_t(vertices.count) * sizeof(SWaveFieldVertex));
            vertexBuffer->buffer->Unlock();
        }
    }
    visible = window->visible;
    mode = nearMode;
}

// Compares for inequality, so a wrapped counter still shows as a change. After renewing whatever
// depends on the trains, call MarkTrainsBound, or this stays true.
bool CSimWaveFieldGrid::TrainsChanged() const { return engine && engine->GetGeneration() != boundGeneration; }

void CSimWaveFieldGrid::MarkTrainsBound() { boundGeneration = engine ? engine->GetGeneration() : 0; }

// --- the engine's batch query for the samples ---

void CSimWaveEngineImpl::FillFieldSamples(const SDouble4x4* frame, SWaveFieldSample* points, int32_t count) {
    // A calm sea returns before cells, flags and factors are touched; the caller must have cleared
    // them, as Prepare does.
    if (sources.count == 0 && trains.count == 0) {
        for (int32_t i = 0; i < count; ++i)
            points[i].height = 0;
        return;
    }
    LocateCells(*frame, points, count);
    for (int32_t i = 0; i < count; ++i)
        points[i].height = 0;
    for (int32_t s = 0; s < std::min(sources.count, kWaveFieldSlots); ++s) {
        const SHullWaveSource* source = sources[s];
        SDouble4x4 localToSource;
        // Grid to global first, then global to source, so each sample needs a single transform.
        MatrixMultiplyAffine_d4x4(*frame, source->glbToSource, localToSource);
        for (int32_t i = 0; i < count; ++i) {
            float hs = 0;
            source->GetHeightAt(&localToSource, &points[i].position, &hs);
            points[i].height += hs * points[i].sourceWeight[s];
            points[i].sourceFlag[s] = 1;
        }
    }
    TrainSetup setups[kSimWaveTrainSlots];
    SetupTrains(*frame, setups);
    for (int32_t j = 0; j < std::min(trains.count, kWaveFieldSlots); ++j) {
        const SWaveTrain* t = trains[j];
        const float w = setups[j].w;
        // Also catches a NaN weight, which would otherwise spread into the heights.
        if (!(w > 0)) {
            for (int32_t i = 0; i < count; ++i)
                points[i].trainFactor[j] = 0;
            continue;
        }
        const bool exposed = grid && t->exposure.count > 0;
        for (int32_t i = 0; i < count; ++i) {
            SWaveFieldSample& point = points[i];
            const int32_t n = t->TableIndex(point.position.x, point.position.y, setups[j].p);
            const float we = exposed ? w * t->GetExposure(point.cell) : w;
            point.height += t->elevation[n] * we * point.trainWeight[j];
            // The factor leaves out the distance weight, which fades the mesh height alone. With w
            // = 1, exposure 0.5, elevation 2 and distance weight 0.5, the height gains 0.5 while
            // the factor stays 0.5 at any distance weight.
            point.trainFactor[j] = we;
        }
    }
}
