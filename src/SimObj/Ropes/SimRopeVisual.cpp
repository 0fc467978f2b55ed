// The rope's tube: its buffers, its rings along the sagging spans and its draw.
#include "SimObj/Ropes/SimRopeVisual.h"

#include "SimObj/Ropes/SimRope.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimGeometry.h"

#include "Q3D/Q3DBuffers.h"
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DTextures.h"
#include "foundation/core/Exception.h"
#include "fx/FXSail.h"
#include "foundation/maths/Vectors.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kTubeStraightSag = 0.001f;     // m: a span with no more slack is drawn straight
// Below a turn of 0.001 radians the frame is only squared again; beyond 3.1405928 the rope doubles
// back. Both as the cosines of those angles.
const float kTubeTurnMinCos = std::cos(0.001f);
const float kTubeReversalCos = std::cos(3.1405928f);

SFloat3 TubeAdd(const SFloat3& a, const SFloat3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
SFloat3 TubeSub(const SFloat3& a, const SFloat3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
SFloat3 TubeScale(const SFloat3& a, float f) { return {a.x * f, a.y * f, a.z * f}; }
float TubeDot(const SFloat3& a, const SFloat3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The tube's own single-precision forms: the shared helpers work in wider precision, which the tube's
// few thousand rings a frame do not need.
SFloat3 TubeCross(const SFloat3& u, const SFloat3& v) {
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}
bool TubeNormalize(const SFloat3& v, SFloat3& out) {
    const float squared = TubeDot(v, v);
    if (!(squared >= kVecLengthSquaredMin))
        return false;
    out = TubeScale(v, 1 / std::sqrt(squared));
    return true;
}
float TubeDistance(const SFloat3& a, const SFloat3& b) {
    const SFloat3 d = TubeSub(a, b);
    return std::sqrt(TubeDot(d, d));
}

// A right-handed turn about the unit axis by the angle of cosine c and sine s (Rodrigues).
SFloat3 TubeTurn(const SFloat3& axis, const SFloat3& v, float c, float s) {
    const SFloat3 across = TubeCross(axis, v);
    const float along = TubeDot(axis, v) * (1 - c);
    return {v.x * c + across.x * s + axis.x * along, v.y * c + across.y * s + axis.y * along,
            v.z * c + across.z * s + axis.z * along};
}

// m with its t component removed, normalised; any perpendicular of t when nothing is left.
SFloat3 TubeSquare(const SFloat3& m, const SFloat3& t) {
    SFloat3 out = TubeSub(m, TubeScale(t, TubeDot(m, t)));
    // The carried normal is within a few rounding steps of unit length: one Newton step from 1
    // restores it without the square root and division that would hold up every span's rings.
    const float squared = TubeDot(out, out);
    if (squared > 0.9999f && squared < 1.0001f) // off by less than 4e-9
        return TubeScale(out, 1.5f - 0.5f * squared);
    if (TubeNormalize(out, out))
        return out;
    VecPerpendicular_f3(t, out);
    return TubeNormalize(out, out) ? out : SFloat3{0, 0, 1};
}

// The rotation-minimising frame: tangent and normal carried to the next piece, with the ring's
// frame half way for a ring that stands on the bisector of a bend. The turn's angle is taken by its
// cosine and sine, and the half turn by the half-angle formulas: no angle is ever formed, since the
// tube turns a little at every piece of every sagging span. Each vector on 16 bytes of its own, for
// the ring's four-lane loads.
struct STubeFrame {
    alignas(16) SFloat3 t;
    alignas(16) SFloat3 m;
};

void TubeCarry(STubeFrame& frame, const SFloat3& from, const SFloat3& to, STubeFrame* half) {
    SFloat3 next = TubeSub(to, from);
    if (!TubeNormalize(next, next))
        next = {0, 0, 1};
    const float c = std::clamp(TubeDot(frame.t, next), -1.0f, 1.0f);
    if (c > kTubeTurnMinCos) {
        // Hardly a turn: the normal loses its tiny part along the new tangent; its length, short by
        // at most 1e-6, is restored at the next span's start.
        const SFloat3 squared = TubeSub(frame.m, TubeScale(next, TubeDot(frame.m, next)));
        if (half)
            *half = {next, squared};
        frame = {next, squared};
        return;
    }
    if (c < kTubeReversalCos || !std::isfinite(c)) {
        const SFloat3 squared = TubeSquare(frame.m, next);
        if (half) {
            // Half of a reversal: the ring turns a quarter about the normal.
            half->t = std::isfinite(c) ? TubeTurn(squared, frame.t, 0, 1) : next;
            half->m = squared;
        }
        frame = {next, squared};
        return;
    }
    SFloat3 axis = TubeCross(frame.t, next);
    const float s = std::sqrt(TubeDot(axis, axis));
    axis = TubeScale(axis, 1 / s);
    if (half) {
        const float halfC = std::sqrt((1 + c) / 2), halfS = std::sqrt((1 - c) / 2);
        *half = {TubeTurn(axis, frame.t, halfC, halfS), TubeTurn(axis, frame.m, halfC, halfS)};
    }
    frame = {next, TubeTurn(axis, frame.m, c, s)}; // a turn keeps the normal square to the tangent
}

struct STubeEntry {
    SFloat3 position;
    float length; // m along the rope from its start
};

// The first three lanes of a four-lane load, as (x, y, z, x): the fourth lane may hold anything.
inline __m128 TubeLanesXYZX(const float* xyz) {
    const __m128 raw = _mm_loadu_ps(xyz);
    return _mm_shuffle_ps(raw, raw, _MM_SHUFFLE(0, 2, 1, 0));
}

// One ring: each vertex is two four-lane stores, (position, normal x) and (normal y, z, u, v). The
// normal r = side cos + m sin is formed in the lanes (x, y, z, x), so that the position centre + r
// radius fills the first store with r.x riding along (times 1, plus -0, which keeps even a -0), and
// the second store takes r.y and r.z from it beside u and v. lanes: the cross-section as FillVertices
// spreads it; scale: (radius, radius, radius, 1).
inline SRopeTubeVertex* TubeRing(SRopeTubeVertex* out, const SFloat4* lanes, int32_t count, __m128 scale,
                                 const STubeEntry& centre, const STubeFrame& f, float v) {
    const __m128 t = TubeLanesXYZX(&f.t.x), m = TubeLanesXYZX(&f.m.x);
    // side = m x t, lane by lane as TubeCross forms it.
    const __m128 mYZX = _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 2, 1)),
                 tYZX = _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 0, 2, 1));
    const __m128 mZXY = _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 1, 0, 2)),
                 tZXY = _mm_shuffle_ps(t, t, _MM_SHUFFLE(2, 1, 0, 2));
    const __m128 sideLanes = _mm_sub_ps(_mm_mul_ps(mYZX, tZXY), _mm_mul_ps(mZXY, tYZX));
    const __m128 centreRaw = _mm_loadu_ps(&centre.position.x);
    const __m128 centreLanes = _mm_or_ps(
        _mm_and_ps(centreRaw, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))), _mm_setr_ps(0, 0, 0, -0.0f));
    const __m128 vLane = _mm_setr_ps(0, v, 0, 0);
    for (int32_t j = count - 1; j >= 0; --j, ++out) {
        const __m128 cosLanes = _mm_loadu_ps(&lanes[3 * j].x), sinLanes = _mm_loadu_ps(&lanes[3 * j + 1].x);
        const __m128 uLane = _mm_loadu_ps(&lanes[3 * j + 2].x);
        const __m128 r = _mm_add_ps(_mm_mul_ps(sideLanes, cosLanes), _mm_mul_ps(m, sinLanes));
        const __m128 first = _mm_add_ps(centreLanes, _mm_mul_ps(r, scale)); // px, py, pz, rx
        const __m128 second =
            _mm_shuffle_ps(r, _mm_or_ps(uLane, vLane), _MM_SHUFFLE(1, 0, 2, 1)); // ry, rz, u, v
        _mm_storeu_ps(&out->position.x, first);
        _mm_storeu_ps(&out->normal.y, second);
    }
    return out;
}

// The span from point k - 1 to k cut into its pieces, sagging by its slack along down.
int32_t TubeSpanEntries(const CSimRope& rope, int32_t k, float start, const SFloat3& down, STubeEntry* entries,
                        bool& straight) {
    const SSimRopePoint& a = rope.points[k - 1];
    const SSimRopePoint& b = rope.points[k];
    const int32_t n = b.segments;
    const float inSpan = b.len - a.len;
    const float sag = inSpan - b.dist;
    const SFloat3 chord = TubeSub(b.posRope, a.posRope);
    straight = !(sag > kTubeStraightSag) || n < 2;
    // sin(i pi / n) by turning (cos, sin) one step at a time.
    const float stepC = straight ? 1 : std::cos(float(M_PI) / float(n));
    const float stepS = straight ? 0 : std::sin(float(M_PI) / float(n));
    float waveC = 1, waveS = 0;
    for (int32_t i = 0; i < n; ++i) {
        const float f = float(i) / float(n);
        entries[i].position = TubeAdd(a.posRope, TubeScale(chord, f));
        if (!straight)
            entries[i].position = TubeAdd(entries[i].position, TubeScale(down, waveS * sag));
        entries[i].length = start + float(i) * inSpan / float(n);
        const float turnedC = waveC * stepC - waveS * stepS;
        waveS = waveS * stepC + waveC * stepS;
        waveC = turnedC;
    }
    entries[n] = {b.posRope, start + inSpan};
    if (straight)
        return n;
    // Texture lengths along the sagging line, scaled so that the span still holds its rope length.
    float run = 0;
    entries[0].length = 0;
    for (int32_t i = 1; i <= n; ++i) {
        run += TubeDistance(entries[i].position, entries[i - 1].position);
        entries[i].length = run;
    }
    const float scale = run > 0 ? inSpan / run : 0;
    for (int32_t i = 0; i <= n; ++i)
        entries[i].length = start + entries[i].length * scale;
    return n;
}

// A sagging span lies in the plane of its chord and the down direction, so every turn inside it is
// about the plane's normal n: the frame keeps its n part and turns the rest with the tangent. Each
// ring's normal is then m = a n + b (n x t) for the span's first (a, b), with no chain from ring to
// ring. False, with nothing written, for a chord too near the down direction to give the plane.
bool TubePlanarFrames(const STubeEntry* entries, int32_t pieces, const SFloat3& down, STubeFrame* frames) {
    const SFloat3 chord = TubeSub(entries[pieces].position, entries[0].position);
    SFloat3 n = TubeCross(chord, down);
    if (!(TubeDot(n, n) > 1e-6f * TubeDot(chord, chord)) || !TubeNormalize(n, n))
        return false;
    const STubeFrame& first = frames[0];
    const float a = TubeDot(first.m, n), b = TubeDot(first.m, TubeCross(n, first.t));
    const auto normal = [&](const SFloat3& t) {
        return TubeAdd(TubeScale(n, a), TubeScale(TubeCross(n, t), b));
    };
    SFloat3 previous = first.t;
    for (int32_t i = 1; i < pieces; ++i) {
        SFloat3 t = TubeSub(entries[i + 1].position, entries[i].position);
        if (!TubeNormalize(t, t))
            t = previous;
        // The ring on the bisector; a quarter turn where the rope doubles back.
        SFloat3 half = TubeAdd(previous, t);
        if (!TubeNormalize(half, half))
            half = TubeCross(n, previous);
        frames[i] = {half, normal(half)};
        previous = t;
    }
    frames[pieces] = {previous, normal(previous)};
    return true;
}

} // namespace

SRopeTubeCounts RopeTubeCounts(const CSimRope& rope) {
    const int32_t n = rope.points.count;
    const int64_t faces = rope.crossSection.count - 1;
    if (n < 2 || faces < 1)
        return {0, 0};
    int64_t vertices = 0, pieces = 0;
    for (int32_t k = 1; k < n; ++k) {
        vertices += (rope.points[k].segments + 1) * (faces + 1);
        pieces += rope.points[k].segments;
    }
    return {vertices, 6 * faces * (pieces + n - 2)};
}

void RopeTubeFillIndices(const CSimRope& rope, const SRopeTubeCounts& counts, void* out, bool wide) {
    const int64_t faces = rope.crossSection.count - 1;
    if (counts.indices == 0)
        return;
    const int64_t ring = faces + 1;
    const int64_t rings = counts.vertices / ring;
    auto* narrow = static_cast<uint16_t*>(out);
    auto* broad = static_cast<uint32_t*>(out);
    int64_t w = 0;
    for (int64_t r = 0; r + 1 < rings; ++r) {
        const int64_t b = r * ring;
        for (int64_t i = 0; i < faces; ++i) {
            const int64_t triangle[6] = {b + i, b + ring + i, b + 1 + i, b + 1 + i, b + ring + i, b + ring + 1 + i};
            for (int64_t index : triangle) {
                if (wide)
                    broad[w++] = uint32_t(index);
                else
                    narrow[w++] = uint16_t(index);
            }
        }
    }
}

CSimRopeVisual::CSimRopeVisual(CSimManager* managerValue, CSimRope* ropeValue)
    : CSimVisual(managerValue), rope(ropeValue) {}

CSimRopeVisual::~CSimRopeVisual() {
    ReleaseBuffers();
    ReleaseTexture();
}

void CSimRopeVisual::ReleaseBuffers() {
    CQ3DDevice* device = manager ? manager->GetDevice() : nullptr;
    if (device) {
        device->bufferManager->ReleaseBuffer(indexBuffer);
        device->bufferManager->ReleaseBuffer(vertexBuffer);
    }
    indexBuffer = nullptr;
    vertexBuffer = nullptr;
    indexCount = 0;
    vertexCount = 0;
}

void CSimRopeVisual::ReleaseTexture() {
    CQ3DDevice* device = manager ? manager->GetDevice() : nullptr;
    if (device && texture)
        device->GetTextureManager()->ReleaseTexture(texture);
    texture = nullptr;
}

void CSimRopeVisual::SetTextureFileName(const StrW& fileName) {
    if (!fileName.Equals(textureFileName))
        textureFileName = fileName;
    ReleaseTexture();
    CQ3DDevice* device = manager ? manager->GetDevice() : nullptr;
    if (!device || textureFileName.length == 0)
        return;
    try {
        texture = device->GetTextureManager()->LoadTexture(textureFileName, D3DFMT_UNKNOWN, 3, 0, true);
    } catch (const CException&) {
        texture = nullptr; // drawn untextured
    }
}

bool CSimRopeVisual::RebuildBuffers() {
    ReleaseBuffers();
    rebuildBuffers = false;
    CQ3DDevice* device = manager ? manager->GetDevice() : nullptr;
    const SRopeTubeCounts counts = RopeTubeCounts(*rope);
    if (!device || counts.vertices == 0 || counts.indices > INT32_MAX)
        return device != nullptr;
    const bool wide = RopeTubeWideIndices(counts);
    CQ3DBufferManager* buffers = device->bufferManager;
    indexBuffer = buffers->CreateIndexBuffer(uint32_t(counts.indices), wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16, false);
    RopeTubeFillIndices(*rope, counts, indexBuffer->buffer->Lock(0, 0, 0), wide);
    indexBuffer->buffer->Unlock();
    vertexBuffer = buffers->CreateVertexBuffer(uint32_t(counts.vertices), sizeof(SRopeTubeVertex), true);
    indexCount = int32_t(counts.indices);
    vertexCount = int32_t(counts.vertices);
    return true;
}

void CSimRopeVisual::FillVertices(SRopeTubeVertex* out) const {
    const int32_t n = rope->points.count;
    if (RopeTubeCounts(*rope).vertices == 0)
        return;
    // A texture repeat of 0 (or a tube without radius) gives v = 0 rather than a division by 0.
    const float circumference = 2 * float(M_PI) * rope->radius;
    const float vScale = circumference > 0 && std::isfinite(textureRepeat) ? textureRepeat / circumference : 0;
    const SFloat3 down = *rope->GetDownDirection();
    const int32_t ringCount = rope->crossSection.count;
    ringLanes.SetCount(3 * ringCount);
    for (int32_t j = 0; j < ringCount; ++j) {
        const SFloat4& e = rope->crossSection[j];
        ringLanes[3 * j] = {e.x, e.x, e.x, e.x};
        ringLanes[3 * j + 1] = {e.y, e.y, e.y, e.y};
        ringLanes[3 * j + 2] = {e.w, 0, 0, 0};
    }
    const __m128 scale = _mm_setr_ps(rope->radius, rope->radius, rope->radius, 1);
    STubeEntry entries[65];
    STubeFrame frames[65]; // a span's, found before its rings are written
    STubeFrame carried = {{1, 0, 0}, {0, 0, 1}};
    float start = 0;
    for (int32_t k = 1; k < n; ++k) {
        bool straight = false;
        const int32_t pieces = TubeSpanEntries(*rope, k, start, down, entries, straight);
        TubeCarry(carried, entries[0].position, entries[straight ? pieces : 1].position, nullptr);
        carried.m = TubeSquare(carried.m, carried.t); // what rounding took from the normal, once a span
        start = entries[pieces].length;
        frames[0] = carried;
        // A straight span's pieces all run along its chord: its rings share the frame carried to it.
        if (!straight && TubePlanarFrames(entries, pieces, down, frames)) {
            carried = frames[pieces];
        } else if (!straight) {
            for (int32_t i = 1; i < pieces; ++i)
                TubeCarry(carried, entries[i].position, entries[i + 1].position, &frames[i]);
            frames[pieces] = carried;
        }
        for (int32_t i = 0; i <= pieces; ++i)
            out = TubeRing(out, ringLanes.data, ringCount, scale, entries[i], frames[straight ? 0 : i],
                           entries[i].length * vScale);
    }
}

void CSimRopeVisual::Render(const SViewDrawContext* context, const SDrawRecord* record, int32_t pass,
                            int32_t /*flag*/, CPtrList<CSimMeshDrawQueue>* /*queues*/) {
    if (rebuildBuffers)
        RebuildBuffers();
    CFXRope* effect = scene ? scene->GetRopeEffect() : nullptr;
    if (vertexCount == 0 || !effect)
        return;
    CQ3DDevice* device = manager->GetDevice();
    FillVertices(static_cast<SRopeTubeVertex*>(vertexBuffer->buffer->Lock(0, 0, D3DLOCK_DISCARD)));
    vertexBuffer->buffer->Unlock();
    device->SetIndices(indexBuffer);
    device->SetStreamSource(vertexBuffer, 0);
    SDouble4x4 objToCamera;
    SFloat3 cameraPos, dirFromLight;
    SimCalcRenderMatrices(&objToCamera, &cameraPos, &dirFromLight, context, pass, frame);
    effect->Render(objToCamera, texture, dirFromLight, *frame->GetDownDirection(), cameraPos,
                   context->groundLightColour, record->opacity, vertexCount, indexCount / 3);
}

void CSimRopeVisual::CalcBounds(SFloat3& centre, float& radius, float& maxExtent) {
    const int32_t n = rope->points.count;
    if (n < 2) {
        centre = {0, 0, 0};
        radius = 0;
        maxExtent = 0;
        return;
    }
    SFloat3 low = rope->points[0].posRope, high = low;
    for (int32_t k = 1; k < n; ++k) {
        const SFloat3& p = rope->points[k].posRope;
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    centre = TubeScale(TubeAdd(low, high), 0.5f);
    radius = VecDistance_f3(centre, high);
    maxExtent = 2 * rope->radius;
}
