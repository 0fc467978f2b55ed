// The software rasterizer: vertex fetch, built-in programs, clipping, triangle and line coverage,
// depth test, alpha test and blending.
//
// Coverage follows Direct3D 9's rules: pixel centres lie at whole screen coordinates, and a pixel on
// a shared edge belongs to the triangle for which that edge is a top or a left edge. Attributes are
// interpolated perspective-correctly; depth is interpolated linearly in screen space.
#include "platform/d3d9/SoftRaster.h"
#include "platform/d3d9/SoftRasterCrowding.h"
#include "platform/d3d9/SoftRasterGuardBand.h"
#include "platform/d3d9/SoftRasterMerge.h"
#include "platform/d3d9/SoftRasterRun.h"
#include "platform/d3d9/SoftRasterSpan.h"

#include "platform/d3d9/PixelCodec.h"
#include "platform/d3d9/SoftObserver.h"
#include "platform/d3d9/SoftRasterQuad.h"
#include "platform/FloatEnv.h"
#include "platform/LibraryThread.h"
#include "platform/SystemFacts.h"
#include "platform/ThreadStack.h"
#include "platform/d3d9/D3D9Control.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <span>
#include <cmath>
#include <climits>
#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <limits>
#include <memory>
#include <thread>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h> // the quad lookups' AVX2 way, chosen at run time
#endif

namespace d3d9 {
namespace {

// Whether the processor (and its system) takes AVX-512's foundation, for the copies built with it.
bool ProcessorHasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}

// --- Vertex fetch ---

struct FetchElement {
    uint32_t stream;
    uint32_t offset;
    uint8_t type;
    uint8_t usage;
    uint8_t usageIndex;
};

// The float types are written with one store each: the vertex program reads the value as a whole
// soon after, which waits long for several smaller stores.
[[gnu::always_inline]] inline void ReadElement(uint8_t type, const uint8_t* p, float out[4]) {
    float f[4] = {0, 0, 0, 1};
    switch (type) {
    case D3DDECLTYPE_FLOAT1: std::memcpy(f, p, 4); _mm_storeu_ps(out, _mm_loadu_ps(f)); return;
    case D3DDECLTYPE_FLOAT2: std::memcpy(f, p, 8); _mm_storeu_ps(out, _mm_loadu_ps(f)); return;
    case D3DDECLTYPE_FLOAT3: std::memcpy(f, p, 12); _mm_storeu_ps(out, _mm_loadu_ps(f)); return;
    case D3DDECLTYPE_FLOAT4: std::memcpy(out, p, 16); return;
    default: break;
    }
    out[0] = out[1] = out[2] = 0;
    out[3] = 1;
    switch (type) {
    case D3DDECLTYPE_D3DCOLOR: // bytes B, G, R, A
        out[0] = p[2] / 255.0f; out[1] = p[1] / 255.0f; out[2] = p[0] / 255.0f; out[3] = p[3] / 255.0f;
        break;
    case D3DDECLTYPE_UBYTE4:
        for (int i = 0; i < 4; ++i) out[i] = p[i];
        break;
    case D3DDECLTYPE_UBYTE4N:
        for (int i = 0; i < 4; ++i) out[i] = p[i] / 255.0f;
        break;
    case D3DDECLTYPE_SHORT2: case D3DDECLTYPE_SHORT4: {
        int16_t s[4] = {0, 0, 0, 1};
        std::memcpy(s, p, type == D3DDECLTYPE_SHORT2 ? 4 : 8);
        for (int i = 0; i < (type == D3DDECLTYPE_SHORT2 ? 2 : 4); ++i) out[i] = s[i];
        break;
    }
    default:
        break;
    }
}

// The flexible vertex format bits the engine's fixed-function paths use.
std::vector<FetchElement> ElementsOfFvf(uint32_t fvf) {
    std::vector<FetchElement> list;
    uint32_t offset = 0;
    auto add = [&](uint8_t type, uint8_t usage, uint8_t index) {
        list.push_back({0, offset, type, usage, index});
        offset += DeclTypeSize(type);
    };
    switch (fvf & 0xE) {
    case 0x2: add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0); break;
    case 0x4: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0); break;
    default: break;
    }
    if (fvf & 0x10) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (fvf & 0x40) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (fvf & 0x80) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    uint32_t textures = (fvf >> 8) & 15;
    for (uint32_t t = 0; t < textures; ++t)
        add(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, uint8_t(t));
    return list;
}

std::vector<FetchElement> ElementsOf(const PipelineState& s) {
    if (!s.declaration)
        return ElementsOfFvf(s.fvf);
    std::vector<FetchElement> list;
    for (const D3DVERTEXELEMENT9& e : s.declaration->elements)
        if (e.Stream != 0xFF)
            list.push_back({e.Stream, e.Offset, e.Type, e.Usage, e.UsageIndex});
    return list;
}

// --- Built-in programs ---

float Dot4(const float a[4], const std::array<float, 4>& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

void CopyVaryings(const VertexInput& in, VertexOutput& out) {
    std::memcpy(out.varyings[0], in.texcoord[0], sizeof out.varyings[0]);
    std::memcpy(out.varyings[1], in.color[0], sizeof out.varyings[1]);
    std::memcpy(out.varyings[2], in.texcoord[1], sizeof out.varyings[2]);
    std::memcpy(out.varyings[3], in.normal, sizeof out.varyings[3]);
}

void PretransformedToClip(const VertexInput& in, const PipelineState& s, VertexOutput& out) {
    const D3DVIEWPORT9& v = s.viewport;
    float w = in.position[3] != 0 ? 1.0f / in.position[3] : 1.0f;
    float ndcX = (in.position[0] - float(v.X)) / float(v.Width) * 2 - 1;
    float ndcY = 1 - (in.position[1] - float(v.Y)) / float(v.Height) * 2;
    float depth = v.MaxZ > v.MinZ ? (in.position[2] - v.MinZ) / (v.MaxZ - v.MinZ) : in.position[2];
    out.position[0] = ndcX * w;
    out.position[1] = ndcY * w;
    out.position[2] = depth * w;
    out.position[3] = w;
}

void VsTransform(const VertexInput& in, const PipelineState& s, VertexOutput& out) {
    CopyVaryings(in, out);
    if (in.pretransformed) {
        PretransformedToClip(in, s, out);
        return;
    }
    // A three-component position has w = 1 from the fetch; a four-component one keeps its own.
    for (int i = 0; i < 4; ++i)
        out.position[i] = Dot4(in.position, s.vsConstF[size_t(i)]);
}

void MultiplyRow(const float p[4], const D3DMATRIX& m, float out[4]) {
    for (int c = 0; c < 4; ++c)
        out[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + p[3] * m.m[3][c];
}

// Without a vertex program: the world, view and projection transforms, no lighting.
void VsFixedFunction(const VertexInput& in, const PipelineState& s, VertexOutput& out) {
    CopyVaryings(in, out);
    if (in.pretransformed) {
        PretransformedToClip(in, s, out);
        return;
    }
    float p[4] = {in.position[0], in.position[1], in.position[2], 1}, a[4], b[4];
    MultiplyRow(p, s.transforms.at(256), a);
    MultiplyRow(a, s.transforms.at(2), b);
    MultiplyRow(b, s.transforms.at(3), out.position);
}

void PsColor(const float v[kVaryingCount][4], const PixelContext&, float c[4]) { std::memcpy(c, v[1], 16); }

void PsTexture(const float v[kVaryingCount][4], const PixelContext& context, float c[4]) {
    SampleTexture(context, 0, v[0][0], v[0][1], c);
}

void PsTextureColor(const float v[kVaryingCount][4], const PixelContext& context, float c[4]) {
    SampleTexture(context, 0, v[0][0], v[0][1], c);
    for (int i = 0; i < 4; ++i)
        c[i] *= v[1][i];
}

// A cube map looked up along texture coordinate 0 (a direction), times colour 0.
void PsCubeColor(const float v[kVaryingCount][4], const PixelContext& context, float c[4]) {
    SampleCube(context, 0, v[0], c);
    for (int i = 0; i < 4; ++i)
        c[i] *= v[1][i];
}

void PsConstant(const float[kVaryingCount][4], const PixelContext& context, float c[4]) {
    for (int i = 0; i < 4; ++i)
        c[i] = context.state->psConstF[0][size_t(i)];
}

void PsFixedFunction(const float v[kVaryingCount][4], const PixelContext& context, float c[4]) {
    if (context.state->textures[0])
        PsTextureColor(v, context, c);
    else
        PsColor(v, context, c);
}

const BuiltinProgram kPrograms[] = {
    {"vs_transform", true, VsTransform, nullptr},
    {"ps_color", false, nullptr, PsColor},
    {"ps_texture", false, nullptr, PsTexture},
    {"ps_texture_color", false, nullptr, PsTextureColor},
    {"ps_constant", false, nullptr, PsConstant},
    {"ps_cube_color", false, nullptr, PsCubeColor},
};
const BuiltinProgram kFixedVertex = {"fixed", true, VsFixedFunction, nullptr};
const BuiltinProgram kFixedPixel = {"fixed", false, nullptr, PsFixedFunction};

// --- Texture sampling ---

[[gnu::always_inline]] inline int32_t Address(int32_t i, int32_t size, uint32_t mode, bool& border) {
    if (uint32_t(i) < uint32_t(size))
        return i;
    if (mode == D3DTADDRESS_WRAP && (size & (size - 1)) == 0)
        return i & (size - 1);
    switch (mode) {
    case D3DTADDRESS_CLAMP:
        return std::clamp(i, 0, size - 1);
    case D3DTADDRESS_MIRROR: {
        int32_t period = 2 * size, m = ((i % period) + period) % period;
        return m < size ? m : period - 1 - m;
    }
    case D3DTADDRESS_BORDER:
        if (i < 0 || i >= size)
            border = true;
        return std::clamp(i, 0, size - 1);
    default:
        return ((i % size) + size) % size;
    }
}

float FloatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}


void ArgbToFloat(uint32_t p, float c[4]) {
    c[0] = float((p >> 16) & 255) * (1 / 255.0f);
    c[1] = float((p >> 8) & 255) * (1 / 255.0f);
    c[2] = float(p & 255) * (1 / 255.0f);
    c[3] = float(p >> 24) * (1 / 255.0f);
}

uint32_t FloatToArgb(const float c[4]) {
    auto unorm = [](float v) { return v > 0 ? (v >= 1 ? 255u : uint32_t(v * 255.0f + 0.5f)) : 0u; };
    return unorm(c[3]) << 24 | unorm(c[0]) << 16 | unorm(c[1]) << 8 | unorm(c[2]);
}

} // namespace

// A block-compressed level decoded to 0xAARRGGBB, block by block as texels are first read.
struct DecodedLevel {
    std::vector<uint32_t> pixels; // rows of `stride` texels
    std::vector<uint8_t> done;    // per block
    uint32_t stride = 0, blocksWide = 0;
};

// The levels a drawing thread decoded, kept while no texture can change: for the draws drawn
// together, which the device draws before anything locks, copies into or frees a texture.
using DecodedLevels = std::unordered_map<const PixelStore*, DecodedLevel>;

// A draw's textures as its drawing thread samples them.
struct DecodedTextures {
    DecodedLevels* levels = nullptr; // the thread's
    // The stages as the four-lane sampler takes them: kept here, outside the sampler caches, which
    // every draw resets, as they are large.
    quad::Texture lanes[kSamplerCount];

    DecodedLevel* Of(const PixelStore& store) {
        if (!IsBlockFormat(store.format))
            return nullptr;
        auto [it, added] = levels->try_emplace(&store);
        if (added) {
            DecodedLevel& d = it->second;
            d.blocksWide = (store.width + 3) / 4;
            d.stride = d.blocksWide * 4;
            d.pixels.resize(size_t(d.stride) * ((store.height + 3) / 4 * 4));
            d.done.assign(size_t(d.blocksWide) * ((store.height + 3) / 4), 0);
        }
        return &it->second;
    }
};

namespace {

[[gnu::always_inline]] inline void Texel(const PixelStore& s, DecodedLevel* decoded, int32_t x, int32_t y, float c[4]) {
    if (s.format == D3DFMT_A8R8G8B8) {
        const uint8_t* p = s.bytes.data() + int64_t(y) * s.pitch + int64_t(x) * 4;
        c[0] = p[2] * (1 / 255.0f); c[1] = p[1] * (1 / 255.0f); c[2] = p[0] * (1 / 255.0f); c[3] = p[3] * (1 / 255.0f);
        return;
    }
    if (decoded) {
        const size_t block = size_t(y / 4) * decoded->blocksWide + size_t(x / 4);
        if (!decoded->done[block]) {
            float texels[16][4];
            DecodeBlock(s.format, s.bytes.data() + int64_t(y / 4) * s.pitch + (x / 4) * FormatBytes(s.format), texels);
            uint32_t* row = decoded->pixels.data() + size_t(y / 4 * 4) * decoded->stride + size_t(x / 4 * 4);
            for (int i = 0; i < 16; ++i)
                row[size_t(i / 4) * decoded->stride + size_t(i % 4)] = FloatToArgb(texels[i]);
            decoded->done[block] = 1;
        }
        ArgbToFloat(decoded->pixels[size_t(y) * decoded->stride + size_t(x)], c);
        return;
    }
    DecodePixel(s.format, s.bytes.data() + int64_t(y) * s.pitch + int64_t(x) * FormatBytes(s.format), c);
}

// Texel coordinates far beyond any texture are held where the conversion to integers is defined.
float Bounded(float value) { return value > 1e7f ? 1e7f : value < -1e7f ? -1e7f : value == value ? value : 0.0f; }

// Bilinear weighing of four A8R8G8B8 texels at columns xs and rows ys, in bytes, scaled once.
[[gnu::always_inline]] inline void BilinearArgb(const PixelStore& s, const int32_t xs[2], const int32_t ys[2], float ax,
                                                float ay, float c[4]) {
    const uint8_t* r0 = s.bytes.data() + int64_t(ys[0]) * s.pitch;
    const uint8_t* r1 = s.bytes.data() + int64_t(ys[1]) * s.pitch;
    const uint8_t *p00 = r0 + xs[0] * 4, *p01 = r0 + xs[1] * 4, *p10 = r1 + xs[0] * 4, *p11 = r1 + xs[1] * 4;
    const float w00 = (1 - ax) * (1 - ay) * (1 / 255.0f), w01 = ax * (1 - ay) * (1 / 255.0f);
    const float w10 = (1 - ax) * ay * (1 / 255.0f), w11 = ax * ay * (1 / 255.0f);
#if defined(__SSE2__)
    // The four channels at once, in the same order of operations as the loop below.
    auto channels = [](const uint8_t* p) {
        int32_t word;
        std::memcpy(&word, p, 4);
        const __m128i zero = _mm_setzero_si128();
        const __m128i bytes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
        return _mm_cvtepi32_ps(bytes); // B G R A
    };
    __m128 sum = _mm_mul_ps(channels(p00), _mm_set1_ps(w00));
    sum = _mm_add_ps(sum, _mm_mul_ps(channels(p01), _mm_set1_ps(w01)));
    sum = _mm_add_ps(sum, _mm_mul_ps(channels(p10), _mm_set1_ps(w10)));
    sum = _mm_add_ps(sum, _mm_mul_ps(channels(p11), _mm_set1_ps(w11)));
    _mm_storeu_ps(c, _mm_shuffle_ps(sum, sum, _MM_SHUFFLE(3, 0, 1, 2)));
#else
    static constexpr int kByteOf[4] = {2, 1, 0, 3}; // red, green, blue, alpha in memory order B G R A
    for (int i = 0; i < 4; ++i) {
        const int b = kByteOf[i];
        c[i] = float(p00[b]) * w00 + float(p01[b]) * w01 + float(p10[b]) * w10 + float(p11[b]) * w11;
    }
#endif
}

// Point or bilinear sampling of one level with the sampler's addressing.
[[gnu::noinline]] void SampleStoreGeneral(const SamplerCache& cache, const PixelStore& s, DecodedLevel* decoded,
                                          bool linear, uint32_t addressU, uint32_t addressV, float u, float v,
                                          float c[4]) {
    const int32_t w = int32_t(s.width), h = int32_t(s.height);
    bool border = false;
    if (!linear) {
        int32_t x = Address(int32_t(std::floor(Bounded(u * float(w)))), w, addressU, border);
        int32_t y = Address(int32_t(std::floor(Bounded(v * float(h)))), h, addressV, border);
        Texel(s, decoded, x, y, c);
    } else {
        float fx = Bounded(u * float(w) - 0.5f), fy = Bounded(v * float(h) - 0.5f);
        float x0f = std::floor(fx), y0f = std::floor(fy);
        float ax = fx - x0f, ay = fy - y0f;
        int32_t x0 = int32_t(x0f), y0 = int32_t(y0f);
        int32_t xs[2], ys[2];
        if (addressU == D3DTADDRESS_WRAP && addressV == D3DTADDRESS_WRAP && (w & (w - 1)) == 0 && (h & (h - 1)) == 0) {
            // Tiled textures of power-of-two sizes, the common case: what Address gives, without its branches.
            xs[0] = x0 & (w - 1), xs[1] = (x0 + 1) & (w - 1);
            ys[0] = y0 & (h - 1), ys[1] = (y0 + 1) & (h - 1);
        } else {
            xs[0] = Address(x0, w, addressU, border), xs[1] = Address(x0 + 1, w, addressU, border);
            ys[0] = Address(y0, h, addressV, border), ys[1] = Address(y0 + 1, h, addressV, border);
        }
        if (s.format == D3DFMT_A8R8G8B8 && !border) {
            BilinearArgb(s, xs, ys, ax, ay, c);
            return;
        }
        float t[4][4];
        Texel(s, decoded, xs[0], ys[0], t[0]);
        Texel(s, decoded, xs[1], ys[0], t[1]);
        Texel(s, decoded, xs[0], ys[1], t[2]);
        Texel(s, decoded, xs[1], ys[1], t[3]);
        for (int i = 0; i < 4; ++i)
            c[i] = (t[0][i] * (1 - ax) + t[1][i] * ax) * (1 - ay) + (t[2][i] * (1 - ax) + t[3][i] * ax) * ay;
    }
    if (border)
        ArgbToFloat(cache.border, c);
}

// The common case inline: bilinear A8R8G8B8 texels tiled at a power-of-two size, where Address is a
// mask; the same operations as the general path.
inline void SampleStore(const SamplerCache& cache, const PixelStore& s, DecodedLevel* decoded, bool linear,
                        uint32_t addressU, uint32_t addressV, float u, float v, float c[4]) {
    const int32_t w = int32_t(s.width), h = int32_t(s.height);
    if (linear && s.format == D3DFMT_A8R8G8B8 && addressU == D3DTADDRESS_WRAP && addressV == D3DTADDRESS_WRAP &&
        (w & (w - 1)) == 0 && (h & (h - 1)) == 0) {
        const float fx = Bounded(u * float(w) - 0.5f), fy = Bounded(v * float(h) - 0.5f);
        const float x0f = std::floor(fx), y0f = std::floor(fy);
        const float ax = fx - x0f, ay = fy - y0f;
        const int32_t x0 = int32_t(x0f), y0 = int32_t(y0f);
        const int32_t xs[2] = {x0 & (w - 1), (x0 + 1) & (w - 1)}, ys[2] = {y0 & (h - 1), (y0 + 1) & (h - 1)};
        BilinearArgb(s, xs, ys, ax, ay, c);
        return;
    }
    SampleStoreGeneral(cache, s, decoded, linear, addressU, addressV, u, v, c);
}

// The level of detail of a footprint: log2 of the longer of its two sides in texels of the top
// level (the major axis, also for anisotropic filtering). Minus infinity for no footprint.
float LodOf(const SamplerCache& cache, float dudx, float dvdx, float dudy, float dvdy) {
    // Held where the squares below cannot overflow.
    auto bounded = [](float v) { return std::fabs(v) < 1e12f ? v : v == v ? (v > 0 ? 1e12f : -1e12f) : 0.0f; };
    const float ax = bounded(dudx) * cache.width, bx = bounded(dvdx) * cache.height;
    const float ay = bounded(dudy) * cache.width, by = bounded(dvdy) * cache.height;
    const float rho2 = std::max(ax * ax + bx * bx, ay * ay + by * by);
    if (!(rho2 > 0))
        return -std::numeric_limits<float>::infinity();
    // log2 taken piecewise linearly between powers of two (exponent plus mantissa), as samplers
    // commonly do: exact at whole levels, and cheap.
    uint32_t bits;
    std::memcpy(&bits, &rho2, 4);
    const uint32_t biased = bits >> 23; // rho2 > 0: no sign bit
    if (biased == 0 || biased == 255) {
        int exponent;
        const float mantissa = std::frexp(rho2, &exponent); // 0.5 <= mantissa < 1
        return 0.5f * (float(exponent - 1) + (2 * mantissa - 1));
    }
    // The same figure from the bits of a normal number: 2 mantissa - 1 is the fraction field.
    const float fraction = float(bits & 0x7FFFFF) * (1.0f / 8388608.0f);
    return 0.5f * (float(int32_t(biased) - 127) + fraction);
}

// Samples at a level of detail with the stage's filters: the magnification filter at the top level
// up to level 0, else the minification filter on the nearest level or between the two nearest.
// `levelOf(i)` gives level i's store and its decoded texels.
template <typename LevelOf>
void SampleAtLod(const SamplerCache& cache, const LevelOf& levelOf, uint32_t addressU, uint32_t addressV, float u,
                 float v, float lod, float c[4]) {
    const uint32_t last = cache.levelCount - 1;
    const uint32_t top = std::min(cache.maxLevel, last);
    const bool magnify = !(lod > 0);
    const bool linear = (magnify ? cache.magFilter : cache.minFilter) >= D3DTEXF_LINEAR;
    if (magnify || cache.mipFilter == D3DTEXF_NONE || top == last) {
        auto [store, decoded] = levelOf(top);
        SampleStore(cache, *store, decoded, linear, addressU, addressV, u, v, c);
        return;
    }
    const float l = std::clamp(lod, float(top), float(last));
    if (cache.mipFilter == D3DTEXF_POINT) {
        const uint32_t level = l <= 0.5f ? 0 : std::min(last, uint32_t(std::ceil(l + 0.5f)) - 1);
        auto [store, decoded] = levelOf(std::max(level, top));
        SampleStore(cache, *store, decoded, linear, addressU, addressV, u, v, c);
        return;
    }
    const uint32_t l0 = uint32_t(l);
    const float f = l - float(l0);
    auto [store0, decoded0] = levelOf(l0);
    SampleStore(cache, *store0, decoded0, linear, addressU, addressV, u, v, c);
    if (f > 0 && l0 < last) {
        float d[4];
        auto [store1, decoded1] = levelOf(l0 + 1);
        SampleStore(cache, *store1, decoded1, linear, addressU, addressV, u, v, d);
        for (int i = 0; i < 4; ++i)
            c[i] += (d[i] - c[i]) * f;
    }
}

void White(float c[4]) { c[0] = c[1] = c[2] = c[3] = 1; }

void Sample2D(const PixelContext& context, uint32_t stage, float u, float v, float lod, float c[4]) {
    if (stage >= kSamplerCount || !context.samplers[stage].texture || context.samplers[stage].cube) {
        White(c);
        return;
    }
    const SamplerCache& cache = context.samplers[stage];
    auto levelOf = [&](uint32_t level) { return std::make_pair(cache.levels[level], cache.decoded[level]); };
    SampleAtLod(cache, levelOf, cache.addressU, cache.addressV, u, v, lod, c);
}

// Cube faces and face coordinates by the major axis, as Direct3D lays out cube maps; false for a
// null direction.
bool CubeFace(const float d[3], uint32_t& face) {
    const float ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    if (ax >= ay && ax >= az)
        face = d[0] >= 0 ? 0 : 1;
    else if (ay >= az)
        face = d[1] >= 0 ? 2 : 3;
    else
        face = d[2] >= 0 ? 4 : 5;
    return std::max({ax, ay, az}) > 0;
}

// Coordinates (0 to 1) of a direction on a given face.
void FaceCoordinates(uint32_t face, const float d[3], float& s, float& t) {
    float sc, tc, ma;
    switch (face) {
    case 0: sc = -d[2]; tc = -d[1]; ma = d[0]; break;
    case 1: sc = d[2]; tc = -d[1]; ma = -d[0]; break;
    case 2: sc = d[0]; tc = d[2]; ma = d[1]; break;
    case 3: sc = d[0]; tc = -d[2]; ma = -d[1]; break;
    case 4: sc = d[0]; tc = -d[1]; ma = d[2]; break;
    default: sc = -d[0]; tc = -d[1]; ma = -d[2]; break;
    }
    if (!(std::fabs(ma) > 1e-30f)) {
        s = t = 0.5f;
        return;
    }
    s = Bounded((sc / ma + 1) * 0.5f);
    t = Bounded((tc / ma + 1) * 0.5f);
}

// A cube lookup; with `derivatives` the level follows from them, else `lod` is the level.
void SampleCubeAt(const PixelContext& context, uint32_t stage, const float d[3], const float* ddx, const float* ddy,
                  float lod, float c[4]) {
    if (stage >= kSamplerCount || !context.samplers[stage].texture || !context.samplers[stage].cube) {
        White(c);
        return;
    }
    const SamplerCache& cache = context.samplers[stage];
    uint32_t face;
    if (!CubeFace(d, face)) {
        c[0] = c[1] = c[2] = c[3] = 0;
        return;
    }
    float s, t;
    FaceCoordinates(face, d, s, t);
    if (ddx && ddy) {
        const float dx[3] = {d[0] + ddx[0], d[1] + ddx[1], d[2] + ddx[2]};
        const float dy[3] = {d[0] + ddy[0], d[1] + ddy[1], d[2] + ddy[2]};
        float sx, tx, sy, ty;
        FaceCoordinates(face, dx, sx, tx);
        FaceCoordinates(face, dy, sy, ty);
        lod = LodOf(cache, sx - s, tx - t, sy - s, ty - t) + cache.lodBias;
    }
    SoftCubeTexture* cube = cache.cubeTexture;
    auto levelOf = [&](uint32_t level) {
        const PixelStore& store = cube->Face(face, level)->store;
        return std::make_pair(&store, context.decoded->Of(store));
    };
    // Faces meet at their edges.
    SampleAtLod(cache, levelOf, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, s, t, lod, c);
}

} // namespace

namespace {

// Programs registered from outside the platform; entries never move, as shaders point at them.
struct RegisteredProgram {
    std::string name;
    BuiltinProgram program;
};
std::mutex gRegistryMutex;
std::deque<RegisteredProgram> gRegistry;

// With gRegistryMutex held.
const BuiltinProgram* FindLocked(const char* name, bool vertex) {
    for (const BuiltinProgram& p : kPrograms)
        if (p.vertex == vertex && std::strcmp(p.name, name) == 0)
            return &p;
    for (const RegisteredProgram& r : gRegistry)
        if (r.program.vertex == vertex && r.name == name)
            return &r.program;
    return nullptr;
}

} // namespace

const BuiltinProgram* FindBuiltinProgram(const char* name, bool vertex) {
    if (!name)
        return nullptr;
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    return FindLocked(name, vertex);
}

bool RegisterProgram(const BuiltinProgram& program) {
    if (!program.name || !*program.name || (program.vertex ? !program.runVertex : !program.runPixel) ||
        program.varyings > uint32_t(kVaryingCount))
        return false;
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    if (FindLocked(program.name, program.vertex))
        return false;
    gRegistry.push_back({program.name, program});
    gRegistry.back().program.name = gRegistry.back().name.c_str();
    return true;
}

namespace {

// The SIMD samplers take 2D textures whose levels all hold A8R8G8B8 texels, addressed by wrapping
// (power-of-two sizes) or clamping. Fills out's levels and filters and tells whether the texture is
// such a one; out is left partly filled when it is not.
bool DescribeA8R8G8B8Levels(const SamplerCache& cache, quad::Texture& out) {
    if (cache.cube)
        return false;
    auto addressable = [](uint32_t mode, uint32_t size) {
        return mode == D3DTADDRESS_CLAMP || (mode == D3DTADDRESS_WRAP && size && (size & (size - 1)) == 0);
    };
    for (uint32_t level = 0; level < cache.levelCount; ++level) {
        const PixelStore& store = *cache.levels[level];
        if (store.format != D3DFMT_A8R8G8B8 || store.pixelBytes != 4 || store.bytes.size() >= (1u << 31) ||
            !addressable(cache.addressU, store.width) || !addressable(cache.addressV, store.height))
            return false;
        out.levels[level] = {store.bytes.data(), store.pitch, int32_t(store.width), int32_t(store.height)};
    }
    out.levelCount = cache.levelCount;
    out.maxLevel = cache.maxLevel;
    out.minFilter = cache.minFilter;
    out.magFilter = cache.magFilter;
    out.mipFilter = cache.mipFilter;
    out.addressU = cache.addressU;
    out.addressV = cache.addressV;
    const uint32_t last = out.levelCount - 1, top = std::min(out.maxLevel, last);
    out.levelFree = out.levelCount > 0 && (out.mipFilter == 0 || top == last) &&
                    (out.minFilter >= D3DTEXF_LINEAR) == (out.magFilter >= D3DTEXF_LINEAR);
    return true;
}

// The four-lane sampler of the registered quad programs.
void MakeLaneTexture(SamplerCache& cache, quad::Texture& out) {
    out.fast = false;
    if (!DescribeA8R8G8B8Levels(cache, out))
        return;
    out.width = cache.width;
    out.height = cache.height;
    out.lodBias = cache.lodBias;
    out.fast = true;
    cache.lanes = &out;
}

using LaneSampler = void (*)(const quad::Texture&, const float*, const float*, float, float (*)[4]);

LaneSampler LaneSamplerWanted();

using PairSampler = void (*)(const quad::Texture&, const quad::Texture&, const float*, const float*, float,
                             float (*)[4], float (*)[4]);

PairSampler PairSamplerWanted();

// Whether two fast stages sample alike: the same levels' sizes, filters, addressing and bias.
bool SameShape(const SamplerCache& a, const SamplerCache& b) {
    const quad::Texture &x = *a.lanes, &y = *b.lanes;
    if (x.levelCount != y.levelCount || x.maxLevel != y.maxLevel || x.minFilter != y.minFilter ||
        x.magFilter != y.magFilter || x.mipFilter != y.mipFilter || x.addressU != y.addressU ||
        x.addressV != y.addressV || x.lodBias != y.lodBias || x.width != y.width || x.height != y.height)
        return false;
    for (uint32_t level = 0; level < x.levelCount; ++level)
        if (x.levels[level].width != y.levels[level].width || x.levels[level].height != y.levels[level].height)
            return false;
    return true;
}

} // namespace

void MakeSamplerCaches(const PipelineState& state, DecodedTextures& decoded, SamplerCache caches[kSamplerCount]) {
    for (uint32_t stage = 0; stage < kSamplerCount; ++stage) {
        SamplerCache& cache = caches[stage];
        cache = SamplerCache{};
        IDirect3DBaseTexture9* texture = state.textures[stage];
        if (!texture)
            continue;
        const D3DRESOURCETYPE type = texture->GetType();
        if (type == D3DRTYPE_TEXTURE) {
            auto* t = SoftOf<SoftTexture>(texture);
            if (!t)
                continue;
            cache.levelCount = uint32_t(std::min<size_t>(t->levels.size(), 16));
            for (uint32_t level = 0; level < cache.levelCount; ++level) {
                cache.levels[level] = &t->levels[level]->store;
                cache.decoded[level] = decoded.Of(t->levels[level]->store);
            }
            cache.width = float(cache.levels[0]->width);
            cache.height = float(cache.levels[0]->height);
        } else if (type == D3DRTYPE_CUBETEXTURE) {
            auto* cube = SoftOf<SoftCubeTexture>(texture);
            if (!cube)
                continue;
            cache.cube = true;
            cache.cubeTexture = cube;
            cache.levelCount = std::min<uint32_t>(cube->GetLevelCount(), 16);
            cache.width = cache.height = float(cube->Face(0, 0)->store.width);
        } else {
            continue; // volume textures read as white
        }
        if (cache.levelCount == 0)
            continue;
        cache.texture = texture;
        const auto& ss = state.samplerStates[stage];
        cache.minFilter = ss[D3DSAMP_MINFILTER];
        cache.magFilter = ss[D3DSAMP_MAGFILTER];
        cache.mipFilter = ss[D3DSAMP_MIPFILTER];
        cache.addressU = ss[D3DSAMP_ADDRESSU];
        cache.addressV = ss[D3DSAMP_ADDRESSV];
        cache.border = ss[D3DSAMP_BORDERCOLOR];
        const float bias = FloatOf(ss[D3DSAMP_MIPMAPLODBIAS]);
        cache.lodBias = std::isfinite(bias) ? std::clamp(bias, -16.0f, 16.0f) : 0.0f;
        cache.maxLevel = ss[D3DSAMP_MAXMIPLEVEL];
        MakeLaneTexture(cache, decoded.lanes[stage]);
    }
    for (uint32_t a = 0; a < kSamplerCount; ++a)
        for (uint32_t b = 0; b < kSamplerCount; ++b)
            if (caches[a].lanes && caches[b].lanes && SameShape(caches[a], caches[b]))
                caches[a].sameShape |= uint16_t(1u << b);
}

void SampleTextureGrad(const PixelContext& context, uint32_t stage, float u, float v, const float ddx[2],
                       const float ddy[2], float c[4]) {
    const float lod = stage < kSamplerCount ? LodOf(context.samplers[stage], ddx[0], ddx[1], ddy[0], ddy[1]) +
                                                  context.samplers[stage].lodBias
                                            : 0.0f;
    Sample2D(context, stage, u, v, lod, c);
}

namespace {

// SampleStore at four points (lanes whose bit is set in `mask`). The short way's coordinates are
// worked out for the four at once, with the operations of the one-point path.
void SampleStoreQuad(const SamplerCache& cache, const PixelStore& s, DecodedLevel* decoded, bool linear,
                     const float u[4], const float v[4], uint32_t mask, float c[4][4]) {
    const int32_t w = int32_t(s.width), h = int32_t(s.height);
#if defined(__SSE2__)
    if (linear && s.format == D3DFMT_A8R8G8B8 && cache.addressU == D3DTADDRESS_WRAP &&
        cache.addressV == D3DTADDRESS_WRAP && (w & (w - 1)) == 0 && (h & (h - 1)) == 0) {
        // Bounded: not a number is 0, and values are held within 1e7 where truncation is exact.
        auto bounded = [](__m128 value) {
            __m128 r = _mm_and_ps(value, _mm_cmpeq_ps(value, value));
            const __m128 high = _mm_cmpgt_ps(value, _mm_set1_ps(1e7f)), low = _mm_cmplt_ps(value, _mm_set1_ps(-1e7f));
            r = _mm_or_ps(_mm_andnot_ps(high, r), _mm_and_ps(high, _mm_set1_ps(1e7f)));
            return _mm_or_ps(_mm_andnot_ps(low, r), _mm_and_ps(low, _mm_set1_ps(-1e7f)));
        };
        auto floor = [](__m128 value) {
            const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(value));
            return _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, value), _mm_set1_ps(1)));
        };
        const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1), scale = _mm_set1_ps(1 / 255.0f);
        const __m128 fx = bounded(_mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(u), _mm_set1_ps(float(w))), half));
        const __m128 fy = bounded(_mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(v), _mm_set1_ps(float(h))), half));
        const __m128 x0f = floor(fx), y0f = floor(fy);
        const __m128 ax = _mm_sub_ps(fx, x0f), ay = _mm_sub_ps(fy, y0f);
        const __m128i x0 = _mm_cvttps_epi32(x0f), y0 = _mm_cvttps_epi32(y0f);
        const __m128i wm = _mm_set1_epi32(w - 1), hm = _mm_set1_epi32(h - 1), step = _mm_set1_epi32(1);
        alignas(16) int32_t xs0[4], xs1[4], ys0[4], ys1[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(xs0), _mm_and_si128(x0, wm));
        _mm_store_si128(reinterpret_cast<__m128i*>(xs1), _mm_and_si128(_mm_add_epi32(x0, step), wm));
        _mm_store_si128(reinterpret_cast<__m128i*>(ys0), _mm_and_si128(y0, hm));
        _mm_store_si128(reinterpret_cast<__m128i*>(ys1), _mm_and_si128(_mm_add_epi32(y0, step), hm));
        const __m128 bx = _mm_sub_ps(one, ax), by = _mm_sub_ps(one, ay);
        alignas(16) float w00[4], w01[4], w10[4], w11[4];
        _mm_store_ps(w00, _mm_mul_ps(_mm_mul_ps(bx, by), scale));
        _mm_store_ps(w01, _mm_mul_ps(_mm_mul_ps(ax, by), scale));
        _mm_store_ps(w10, _mm_mul_ps(_mm_mul_ps(bx, ay), scale));
        _mm_store_ps(w11, _mm_mul_ps(_mm_mul_ps(ax, ay), scale));
        const __m128i zero = _mm_setzero_si128();
        auto channels = [&](const uint8_t* p) {
            int32_t word;
            std::memcpy(&word, p, 4);
            return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero));
        };
        for (int p = 0; p < 4; ++p) {
            if (!(mask & (1u << p)))
                continue;
            const uint8_t* r0 = s.bytes.data() + int64_t(ys0[p]) * s.pitch;
            const uint8_t* r1 = s.bytes.data() + int64_t(ys1[p]) * s.pitch;
            __m128 sum = _mm_mul_ps(channels(r0 + xs0[p] * 4), _mm_set1_ps(w00[p]));
            sum = _mm_add_ps(sum, _mm_mul_ps(channels(r0 + xs1[p] * 4), _mm_set1_ps(w01[p])));
            sum = _mm_add_ps(sum, _mm_mul_ps(channels(r1 + xs0[p] * 4), _mm_set1_ps(w10[p])));
            sum = _mm_add_ps(sum, _mm_mul_ps(channels(r1 + xs1[p] * 4), _mm_set1_ps(w11[p])));
            _mm_storeu_ps(c[p], _mm_shuffle_ps(sum, sum, _MM_SHUFFLE(3, 0, 1, 2)));
        }
        return;
    }
#endif
    for (int p = 0; p < 4; ++p)
        if (mask & (1u << p))
            SampleStore(cache, s, decoded, linear, cache.addressU, cache.addressV, u[p], v[p], c[p]);
}

// SampleAtLod of a 2D texture at four points with one level of detail.
void SampleAtLodQuad(const SamplerCache& cache, const float u[4], const float v[4], float lod, uint32_t mask,
                     float c[4][4]) {
    const uint32_t last = cache.levelCount - 1;
    const uint32_t top = std::min(cache.maxLevel, last);
    const bool magnify = !(lod > 0);
    const bool linear = (magnify ? cache.magFilter : cache.minFilter) >= D3DTEXF_LINEAR;
    auto sampleLevel = [&](uint32_t level, float out[4][4]) {
        SampleStoreQuad(cache, *cache.levels[level], cache.decoded[level], linear, u, v, mask, out);
    };
    if (magnify || cache.mipFilter == D3DTEXF_NONE || top == last) {
        sampleLevel(top, c);
        return;
    }
    const float l = std::clamp(lod, float(top), float(last));
    if (cache.mipFilter == D3DTEXF_POINT) {
        const uint32_t level = l <= 0.5f ? 0 : std::min(last, uint32_t(std::ceil(l + 0.5f)) - 1);
        sampleLevel(std::max(level, top), c);
        return;
    }
    const uint32_t l0 = uint32_t(l);
    const float f = l - float(l0);
    sampleLevel(l0, c);
    if (f > 0 && l0 < last) {
        float d[4][4];
        sampleLevel(l0 + 1, d);
        for (int p = 0; p < 4; ++p)
            if (mask & (1u << p))
                for (int i = 0; i < 4; ++i)
                    c[p][i] += (d[p][i] - c[p][i]) * f;
    }
}

} // namespace

void SampleTextureGradQuad(const PixelContext& context, uint32_t stage, const float u[4], const float v[4],
                           const float ddx[2], const float ddy[2], uint32_t mask, float c[4][4]) {
    if (stage >= kSamplerCount || !context.samplers[stage].texture || context.samplers[stage].cube) {
        for (int p = 0; p < 4; ++p)
            if (mask & (1u << p))
                White(c[p]);
        return;
    }
    const SamplerCache& cache = context.samplers[stage];
    SampleAtLodQuad(cache, u, v, LodOf(cache, ddx[0], ddx[1], ddy[0], ddy[1]) + cache.lodBias, mask, c);
}

namespace {

// The level of detail of a lane sampler's lookup; 0 where none changes it.
float LaneLodOf(const SamplerCache& cache, const float ddx[2], const float ddy[2]) {
    return cache.lanes->levelFree ? 0.0f : LodOf(cache, ddx[0], ddx[1], ddy[0], ddy[1]) + cache.lodBias;
}

} // namespace

void SampleTextureGradLanes(const PixelContext& context, uint32_t stage, const float u[4], const float v[4],
                            const float ddx[2], const float ddy[2], uint32_t mask, float c[4][4]) {
    if (stage < kSamplerCount && context.samplers[stage].lanes) {
        const SamplerCache& cache = context.samplers[stage];
        LaneSamplerWanted()(*cache.lanes, u, v, LaneLodOf(cache, ddx, ddy), c);
        return;
    }
    float pixels[4][4] = {};
    SampleTextureGradQuad(context, stage, u, v, ddx, ddy, mask, pixels);
    for (int i = 0; i < 4; ++i)
        for (int p = 0; p < 4; ++p)
            c[i][p] = pixels[p][i];
}

void SampleTexturePairLanes(const PixelContext& context, uint32_t stageA, uint32_t stageB, const float u[4],
                            const float v[4], const float ddx[2], const float ddy[2], uint32_t mask,
                            float colorA[4][4], float colorB[4][4]) {
    if (stageA < kSamplerCount && stageB < kSamplerCount && (context.samplers[stageA].sameShape >> stageB & 1)) {
        const SamplerCache& cache = context.samplers[stageA];
        PairSamplerWanted()(*cache.lanes, *context.samplers[stageB].lanes, u, v, LaneLodOf(cache, ddx, ddy),
                            colorA, colorB);
        return;
    }
    SampleTextureGradLanes(context, stageA, u, v, ddx, ddy, mask, colorA);
    SampleTextureGradLanes(context, stageB, u, v, ddx, ddy, mask, colorB);
}

namespace {

using Lane8Sampler = void (*)(const quad::Texture&, const float*, const float*, const float (*)[2],
                              const float (*)[2], uint32_t, float (*)[8]);
using Pair8Sampler = void (*)(const quad::Texture&, const quad::Texture&, const float*, const float*,
                              const float (*)[2], const float (*)[2], uint32_t, float (*)[8], float (*)[8]);

// The eight-lane samplers of the pixel path chosen.
Lane8Sampler Lane8SamplerWanted() {
    return LaneSamplerWanted() == quad::SampleLanesAvx2 ? quad::SampleLanes8Avx2 : quad::SampleLanes8Sse2;
}

Pair8Sampler Pair8SamplerWanted() {
    return PairSamplerWanted() == quad::SamplePairLanesAvx2 ? quad::SamplePairLanes8Avx2
                                                            : quad::SamplePairLanes8Sse2;
}

} // namespace

Lanes8Sampler Lanes8SamplerOf(const PixelContext& context, uint32_t stage) {
    if (stage < kSamplerCount && context.samplers[stage].lanes)
        return {Lane8SamplerWanted(), context.samplers[stage].lanes};
    return {};
}

PairLanes8Sampler PairLanes8SamplerOf(const PixelContext& context, uint32_t stageA, uint32_t stageB) {
    if (stageA < kSamplerCount && stageB < kSamplerCount && (context.samplers[stageA].sameShape >> stageB & 1)) {
        return {Pair8SamplerWanted(), context.samplers[stageA].lanes, context.samplers[stageB].lanes,
                QuadProgramsMayUseAvx512() ? quad::SamplePairLanes16Avx512 : nullptr};
    }
    return {};
}

void SampleTextureGradLanes8(const PixelContext& context, uint32_t stage, const float u[8], const float v[8],
                             const float ddx[2][2], const float ddy[2][2], uint32_t mask, float c[4][8]) {
    if (const Lanes8Sampler lanes = Lanes8SamplerOf(context, stage); lanes.sample) {
        lanes.sample(*lanes.texture, u, v, ddx, ddy, QuadsOf(mask), c);
        return;
    }
    // As two four-lane lookups.
    for (int q = 0; q < 2; ++q) {
        alignas(16) float lanes[4][4];
        SampleTextureGradLanes(context, stage, u + 4 * q, v + 4 * q, ddx[q], ddy[q], (mask >> (4 * q)) & 15u, lanes);
        for (int i = 0; i < 4; ++i)
            std::memcpy(&c[i][4 * q], lanes[i], sizeof lanes[i]);
    }
}

// Stages of different shapes are sampled one after the other, as SampleTexturePairLanes does.
void SampleTexturePairLanes8(const PixelContext& context, uint32_t stageA, uint32_t stageB, const float u[8],
                             const float v[8], const float ddx[2][2], const float ddy[2][2], uint32_t mask,
                             float colorA[4][8], float colorB[4][8]) {
    if (const PairLanes8Sampler pair = PairLanes8SamplerOf(context, stageA, stageB); pair.sample) {
        pair.sample(*pair.a, *pair.b, u, v, ddx, ddy, QuadsOf(mask), colorA, colorB);
        return;
    }
    SampleTextureGradLanes8(context, stageA, u, v, ddx, ddy, mask, colorA);
    SampleTextureGradLanes8(context, stageB, u, v, ddx, ddy, mask, colorB);
}

void SampleTexture(const PixelContext& context, uint32_t stage, float u, float v, float c[4]) {
    SampleTextureBias(context, stage, u, v, 0, c);
}

void SampleTextureBias(const PixelContext& context, uint32_t stage, float u, float v, float bias, float c[4]) {
    if (!context.ddx) {
        Sample2D(context, stage, u, v, -std::numeric_limits<float>::infinity(), c);
        return;
    }
    const float dx[2] = {context.ddx[0][0], context.ddx[0][1]}, dy[2] = {context.ddy[0][0], context.ddy[0][1]};
    const float lod = stage < kSamplerCount ? LodOf(context.samplers[stage], dx[0], dx[1], dy[0], dy[1]) +
                                                  context.samplers[stage].lodBias + bias
                                            : 0.0f;
    Sample2D(context, stage, u, v, lod, c);
}

void SampleTextureLod(const PixelContext& context, uint32_t stage, float u, float v, float lod, float c[4]) {
    Sample2D(context, stage, u, v, lod, c);
}

void SampleTextureProj(const PixelContext& context, uint32_t stage, const float q[4], const float ddx[4],
                       const float ddy[4], float c[4]) {
    if (!(std::fabs(q[3]) > 1e-30f)) {
        Sample2D(context, stage, 0, 0, 0, c);
        return;
    }
    const float inv = 1 / q[3], u = Bounded(q[0] * inv), v = Bounded(q[1] * inv);
    // The quotient's derivatives.
    const float dx[2] = {Bounded((ddx[0] - u * ddx[3]) * inv), Bounded((ddx[1] - v * ddx[3]) * inv)};
    const float dy[2] = {Bounded((ddy[0] - u * ddy[3]) * inv), Bounded((ddy[1] - v * ddy[3]) * inv)};
    SampleTextureGrad(context, stage, u, v, dx, dy, c);
}

void SampleCube(const PixelContext& context, uint32_t stage, const float direction[3], float c[4]) {
    SampleCubeAt(context, stage, direction, context.ddx ? context.ddx[0] : nullptr,
                 context.ddy ? context.ddy[0] : nullptr, -std::numeric_limits<float>::infinity(), c);
}

void SampleCubeLod(const PixelContext& context, uint32_t stage, const float direction[3], float lod, float c[4]) {
    SampleCubeAt(context, stage, direction, nullptr, nullptr, lod, c);
}

#include "platform/d3d9/SoftRasterQuadSampling.inl"

namespace {

// --- Output merger ---

struct Target {
    PixelStore* color;
    PixelStore* depth;
    const PipelineState* state;
    int32_t x0, y0, x1, y1; // inclusive-exclusive drawing bounds
    const SamplerCache* samplers;
    DecodedTextures* decoded;
    // The set-up of the quad loop when triangles of the draw can take it; null otherwise.
    const quad::Draw* quad = nullptr;
    void (*quadLoop)(const quad::Draw&, const quad::Triangle&) = nullptr;
    // How WriteColor writes this draw's pixels (ColorWriteOf).
    uint8_t colorWrite = 0;
    // The drawing thread's run of quads for programs that shade runs; null where there is none.
    struct RunScratch* run = nullptr;
    // What such a program works out from the draw's constants, kept by the drawing thread.
    DrawScratch* drawScratch = nullptr;
};

// The colour writes WriteColor takes a short way for: a 32-bit target written whole, without
// blending, adding (one, one) or weighing by source alpha, alpha channels alike.
enum ColorWrite : uint8_t { kWriteGeneral, kWriteArgb, kWriteArgbAdd, kWriteArgbAlpha };

bool Compare(uint32_t func, float a, float b) {
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return a < b;
    case D3DCMP_EQUAL: return a == b;
    case D3DCMP_LESSEQUAL: return a <= b;
    case D3DCMP_GREATER: return a > b;
    case D3DCMP_NOTEQUAL: return a != b;
    case D3DCMP_GREATEREQUAL: return a >= b;
    default: return true;
    }
}

// Depth in the format's own units, so that the test compares what the buffer can hold.
uint32_t QuantizeDepth(D3DFORMAT f, float z) {
    z = std::clamp(z, 0.0f, 1.0f);
    switch (f) {
    case D3DFMT_D16: case D3DFMT_D16_LOCKABLE: return uint32_t(z * 65535.0f + 0.5f);
    case D3DFMT_D32F_LOCKABLE: case D3DFMT_D24FS8: { uint32_t bits; std::memcpy(&bits, &z, 4); return bits; }
    case D3DFMT_D32: case D3DFMT_D32_LOCKABLE: return uint32_t(std::llround(double(z) * 4294967295.0));
    default: return uint32_t(double(z) * 16777215.0 + 0.5);
    }
}

uint32_t ReadDepth(PixelStore& s, int32_t x, int32_t y) {
    uint8_t* p = s.At(uint32_t(x), uint32_t(y));
    if (s.pixelBytes == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    if (s.format == D3DFMT_D24S8 || s.format == D3DFMT_D24X8 || s.format == D3DFMT_D24X4S4 || s.format == D3DFMT_D24FS8)
        return v >> 8;
    return v;
}

// A 32-bit word of 24-bit integer depth above a stencil (or unused) byte.
bool IsDepth24Word(const PixelStore& s) {
    return s.pixelBytes == 4 && (s.format == D3DFMT_D24S8 || s.format == D3DFMT_D24X8 || s.format == D3DFMT_D24X4S4);
}

void WriteDepth(PixelStore& s, int32_t x, int32_t y, uint32_t value) {
    uint8_t* p = s.At(uint32_t(x), uint32_t(y));
    if (s.pixelBytes == 2) {
        uint16_t v = uint16_t(value);
        std::memcpy(p, &v, 2);
        return;
    }
    if (s.format == D3DFMT_D24S8 || s.format == D3DFMT_D24X8 || s.format == D3DFMT_D24X4S4) {
        uint32_t old;
        std::memcpy(&old, p, 4);
        value = (value << 8) | (old & 0xFF);
    } else if (s.format == D3DFMT_D24FS8) {
        uint32_t old;
        std::memcpy(&old, p, 4);
        value = (value & 0xFFFFFF00u) | (old & 0xFF); // keeps 24 bits of the float
    }
    std::memcpy(p, &value, 4);
}

float BlendFactor(uint32_t factor, const float src[4], const float dst[4], const float constant[4], int i) {
    switch (factor) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 1;
    case D3DBLEND_SRCCOLOR: return src[i];
    case D3DBLEND_INVSRCCOLOR: return 1 - src[i];
    case D3DBLEND_SRCALPHA: return src[3];
    case D3DBLEND_INVSRCALPHA: return 1 - src[3];
    case D3DBLEND_DESTALPHA: return dst[3];
    case D3DBLEND_INVDESTALPHA: return 1 - dst[3];
    case D3DBLEND_DESTCOLOR: return dst[i];
    case D3DBLEND_INVDESTCOLOR: return 1 - dst[i];
    case D3DBLEND_SRCALPHASAT: return i == 3 ? 1 : std::min(src[3], 1 - dst[3]);
    case D3DBLEND_BLENDFACTOR: return constant[i];
    case D3DBLEND_INVBLENDFACTOR: return 1 - constant[i];
    default: return 1;
    }
}

float BlendOp(uint32_t op, float s, float d) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return s - d;
    case D3DBLENDOP_REVSUBTRACT: return d - s;
    case D3DBLENDOP_MIN: return std::min(s, d);
    case D3DBLENDOP_MAX: return std::max(s, d);
    default: return s + d;
    }
}

// Depth test, pixel program, alpha test, blending and the write of one pixel.
// Stencil bits of a depth format: 8 or 4 in the low byte, 0 when it has none.
uint32_t StencilMaskOf(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_D24S8: case D3DFMT_D24FS8: return 0xFF;
    case D3DFMT_D24X4S4: return 0x0F;
    default: return 0;
    }
}

uint8_t StencilOp(uint32_t op, uint8_t value, uint8_t ref, uint8_t max) {
    switch (op) {
    case 2: return 0;                                          // ZERO
    case 3: return ref;                                        // REPLACE
    case 4: return value < max ? uint8_t(value + 1) : max;     // INCRSAT
    case 5: return value > 0 ? uint8_t(value - 1) : 0;         // DECRSAT
    case 6: return uint8_t(~value & max);                      // INVERT
    case 7: return value < max ? uint8_t(value + 1) : 0;       // INCR
    case 8: return value > 0 ? uint8_t(value - 1) : max;       // DECR
    default: return value;                                     // KEEP
    }
}

void WriteColor(const Target& t, int32_t x, int32_t y, float c[4]);

bool DepthPasses(const Target& t, int32_t x, int32_t y, uint32_t depthValue) {
    const auto& rs = t.state->renderStates;
    uint32_t stored = ReadDepth(*t.depth, x, y);
    return t.depth->format == D3DFMT_D32F_LOCKABLE ? Compare(rs[D3DRS_ZFUNC], FloatOf(depthValue), FloatOf(stored))
                                                   : Compare(rs[D3DRS_ZFUNC], float(depthValue), float(stored));
}

// With a stencil test the pixel program and alpha test come first, as the stencil operations
// depend on the pixel surviving them.
// Runs the pixel program; false when it discards the pixel. A depth it writes replaces z.
bool RunPixelProgram(const BuiltinProgram& program, const float varyings[kVaryingCount][4],
                     const PixelContext& context, int32_t x, int32_t y, float& z, float c[4]) {
    PixelContext& pixel = const_cast<PixelContext&>(context); // the context belongs to this tile's loop
    pixel.x = x;
    pixel.y = y;
    pixel.discarded = false;
    pixel.depthWritten = false;
    program.runPixel(varyings, context, c);
    if (context.discarded)
        return false;
    if (context.depthWritten)
        z = context.depth == context.depth ? context.depth : 0.0f;
    return true;
}

void ShadePixelStencil(const Target& t, const PixelContext& context, const BuiltinProgram& program, int32_t x,
                       int32_t y, float z, const float varyings[kVaryingCount][4], uint32_t bits) {
    const auto& rs = t.state->renderStates;
    float c[4];
    if (!RunPixelProgram(program, varyings, context, x, y, z, c))
        return;
    if (rs[D3DRS_ALPHATESTENABLE] &&
        !Compare(rs[D3DRS_ALPHAFUNC], std::round(std::clamp(c[3], 0.0f, 1.0f) * 255.0f), float(rs[D3DRS_ALPHAREF] & 255)))
        return;
    const bool ccw = context.counterClockwise && rs[D3DRS_TWOSIDEDSTENCILMODE];
    const uint32_t func = rs[ccw ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC];
    const uint32_t failOp = rs[ccw ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL];
    const uint32_t zFailOp = rs[ccw ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL];
    const uint32_t passOp = rs[ccw ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS];
    uint8_t* stencil = t.depth->At(uint32_t(x), uint32_t(y)); // the low byte of the depth word
    const uint8_t stored = uint8_t(*stencil & bits), ref = uint8_t(rs[D3DRS_STENCILREF] & bits);
    const uint8_t mask = uint8_t(rs[D3DRS_STENCILMASK] & bits);
    const uint8_t writeMask = uint8_t(rs[D3DRS_STENCILWRITEMASK] & bits);
    auto apply = [&](uint32_t op) {
        uint8_t value = StencilOp(op, stored, ref, uint8_t(bits));
        *stencil = uint8_t((*stencil & ~writeMask) | (value & writeMask));
    };
    if (!Compare(func, float(ref & mask), float(stored & mask))) {
        apply(failOp);
        return;
    }
    uint32_t depthValue = 0;
    if (rs[D3DRS_ZENABLE]) {
        depthValue = QuantizeDepth(t.depth->format, z);
        if (!DepthPasses(t, x, y, depthValue)) {
            apply(zFailOp);
            return;
        }
    }
    apply(passOp);
    if (rs[D3DRS_ZENABLE] && rs[D3DRS_ZWRITEENABLE])
        WriteDepth(*t.depth, x, y, depthValue);
    WriteColor(t, x, y, c);
}

// Whether ShadePixel tests the depth before the pixel program and without stencil: then the
// caller may test it early (EarlyDepth) and skip the pixels that fail.
#if defined(__SSE2__)
// DepthPasses on a 2x2 quad of a 24-bit depth buffer, four pixels at once: the quantized depths in
// `values` and the failing pixels cleared from `covered`. False (nothing done) for a depth that is
// not a number, which QuantizeDepth takes its own way. `top`: the quad's top-left depth word, rows
// `pitch` bytes apart; `whole`: all four pixels lie within the drawing bounds; `func`: D3DRS_ZFUNC.
__attribute__((always_inline)) inline bool DepthTest24(const uint8_t* top, int32_t pitch, bool whole, uint32_t func,
                                                       __m128 zs, unsigned& covered, uint32_t values[4]) {
    if (_mm_movemask_ps(_mm_cmpord_ps(zs, zs)) != 15)
        return false;
    const __m128 clamped = _mm_min_ps(_mm_max_ps(zs, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128d scale = _mm_set1_pd(16777215.0), half = _mm_set1_pd(0.5);
    const __m128i lo = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(clamped), scale), half));
    const __m128i hi =
        _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(clamped, clamped)), scale), half));
    const __m128i value = _mm_unpacklo_epi64(lo, hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(values), value);
    __m128i stored;
    // Pixels within the bounds belong to the tile's thread: those not covered are read too, and
    // their lanes are dropped with `covered`.
    if (whole) {
        stored = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)),
                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + pitch)));
    } else {
        // Pixels outside the target are not read.
        uint32_t words[4] = {};
        for (int p = 0; p < 4; ++p)
            if (covered & (1u << p))
                std::memcpy(&words[p], top + (p >> 1) * pitch + (p & 1) * 4, 4);
        stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
    }
    stored = _mm_srli_epi32(stored, 8);
    // Both below 2^24: compared as integers they compare as the floats DepthPasses takes.
    __m128i pass;
    switch (func) {
    case D3DCMP_NEVER: pass = _mm_setzero_si128(); break;
    case D3DCMP_LESS: pass = _mm_cmplt_epi32(value, stored); break;
    case D3DCMP_EQUAL: pass = _mm_cmpeq_epi32(value, stored); break;
    case D3DCMP_LESSEQUAL: pass = _mm_andnot_si128(_mm_cmpgt_epi32(value, stored), _mm_set1_epi32(-1)); break;
    case D3DCMP_GREATER: pass = _mm_cmpgt_epi32(value, stored); break;
    case D3DCMP_NOTEQUAL: pass = _mm_andnot_si128(_mm_cmpeq_epi32(value, stored), _mm_set1_epi32(-1)); break;
    case D3DCMP_GREATEREQUAL: pass = _mm_andnot_si128(_mm_cmplt_epi32(value, stored), _mm_set1_epi32(-1)); break;
    default: pass = _mm_set1_epi32(-1); break;
    }
    covered &= unsigned(_mm_movemask_ps(_mm_castsi128_ps(pass)));
    return true;
}
#endif

bool EarlyDepthTest(const Target& t, const BuiltinProgram& program) {
    const auto& rs = t.state->renderStates;
    return t.depth && rs[D3DRS_ZENABLE] && !program.writesDepth &&
           !(rs[D3DRS_STENCILENABLE] && StencilMaskOf(t.depth->format));
}

bool AlphaPasses(const Target& t, const float c[4]) {
    const auto& rs = t.state->renderStates;
    return !rs[D3DRS_ALPHATESTENABLE] ||
           Compare(rs[D3DRS_ALPHAFUNC], std::round(std::clamp(c[3], 0.0f, 1.0f) * 255.0f), float(rs[D3DRS_ALPHAREF] & 255));
}

// The alpha test, the depth write of a pixel whose depth test passed and the colour write.
void MergePixel(const Target& t, int32_t x, int32_t y, float c[4], bool depthOn, uint32_t depthValue) {
    if (!AlphaPasses(t, c))
        return;
    if (depthOn && t.state->renderStates[D3DRS_ZWRITEENABLE])
        WriteDepth(*t.depth, x, y, depthValue);
    WriteColor(t, x, y, c);
}

// `depthValue`: the quantized depth of a pixel whose test passed early; UINT64_MAX to test it here.
void ShadePixel(const Target& t, const PixelContext& context, const BuiltinProgram& program, int32_t x, int32_t y,
                float z, const float varyings[kVaryingCount][4], uint64_t earlyDepth = UINT64_MAX) {
    const auto& rs = t.state->renderStates;
    if (t.depth && rs[D3DRS_STENCILENABLE]) {
        if (uint32_t bits = StencilMaskOf(t.depth->format)) {
            ShadePixelStencil(t, context, program, x, y, z, varyings, bits);
            return;
        }
    }
    uint32_t depthValue = 0;
    const bool depthOn = t.depth && rs[D3DRS_ZENABLE];
    // The depth test comes first unless the program may write the depth.
    if (depthOn && !program.writesDepth) {
        if (earlyDepth != UINT64_MAX) {
            depthValue = uint32_t(earlyDepth);
        } else {
            depthValue = QuantizeDepth(t.depth->format, z);
            if (!DepthPasses(t, x, y, depthValue))
                return;
        }
    }
    float c[4];
    if (!RunPixelProgram(program, varyings, context, x, y, z, c))
        return;
    if (depthOn && program.writesDepth) {
        depthValue = QuantizeDepth(t.depth->format, z);
        if (!DepthPasses(t, x, y, depthValue))
            return;
    }
    MergePixel(t, x, y, c, depthOn, depthValue);
}

uint8_t ColorWriteOf(const PixelStore& color, const PipelineState& state) {
    const auto& rs = state.renderStates;
    const D3DFORMAT f = color.format;
    if ((f != D3DFMT_A8R8G8B8 && f != D3DFMT_X8R8G8B8) || color.pixelBytes != 4 || (rs[D3DRS_COLORWRITEENABLE] & 0xF) != 0xF)
        return kWriteGeneral;
    if (!rs[D3DRS_ALPHABLENDENABLE])
        return kWriteArgb;
    if (rs[D3DRS_BLENDOP] != D3DBLENDOP_ADD)
        return kWriteGeneral;
    // Separate alpha factors change only what an alpha channel keeps.
    if (rs[D3DRS_SEPARATEALPHABLENDENABLE] && f == D3DFMT_A8R8G8B8 &&
        (rs[D3DRS_SRCBLENDALPHA] != rs[D3DRS_SRCBLEND] || rs[D3DRS_DESTBLENDALPHA] != rs[D3DRS_DESTBLEND] ||
         rs[D3DRS_BLENDOPALPHA] != D3DBLENDOP_ADD))
        return kWriteGeneral;
    if (rs[D3DRS_SRCBLEND] == D3DBLEND_ONE && rs[D3DRS_DESTBLEND] == D3DBLEND_ONE)
        return kWriteArgbAdd;
    if (rs[D3DRS_SRCBLEND] == D3DBLEND_SRCALPHA && rs[D3DRS_DESTBLEND] == D3DBLEND_INVSRCALPHA)
        return kWriteArgbAlpha;
    return kWriteGeneral;
}

#if defined(__SSE2__)
// The short ways of WriteColor, four channels at once with the same operations as its loops.
// Inlined: called once per pixel of every quad.
__attribute__((always_inline)) inline void WriteColorArgb(const Target& t, int32_t x, int32_t y, const float c[4]) {
    uint8_t* p = t.color->At(uint32_t(x), uint32_t(y));
    const bool alphaOut = t.color->format == D3DFMT_A8R8G8B8;
    __m128 v = _mm_setr_ps(c[2], c[1], c[0], c[3]); // B G R A, as stored
    if (t.colorWrite != kWriteArgb) {
        int32_t word;
        std::memcpy(&word, p, 4);
        const __m128i zero = _mm_setzero_si128();
        // The alpha of a target without one is not kept, so its stored byte may take part here.
        const __m128 d = _mm_mul_ps(
            _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero)),
            _mm_set1_ps(1 / 255.0f));
        // std::clamp(v, 0, 1): not a number stays.
        v = _mm_min_ps(_mm_set1_ps(1), _mm_max_ps(_mm_setzero_ps(), v));
        if (t.colorWrite == kWriteArgbAdd) {
            v = _mm_add_ps(v, d);
        } else {
            const __m128 a = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
            v = _mm_add_ps(_mm_mul_ps(v, a), _mm_mul_ps(d, _mm_sub_ps(_mm_set1_ps(1), a)));
        }
    }
    // v > 0 ? (v >= 1 ? 255 : v * 255 + 0.5 truncated) : 0, by holding v to 0 to 1 first: maxps
    // answers its second operand, 0, for not a number and for -0.
    const __m128 held = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1));
    __m128i bytes = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(held, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    if (!alphaOut)
        bytes = _mm_or_si128(_mm_and_si128(bytes, _mm_setr_epi32(-1, -1, -1, 0)), _mm_setr_epi32(0, 0, 0, 255));
    bytes = _mm_packs_epi32(bytes, bytes);
    const int32_t out = _mm_cvtsi128_si32(_mm_packus_epi16(bytes, bytes));
    std::memcpy(p, &out, 4);
}

// WriteColorArgb of the four pixels of a quad that lies within the drawing bounds, those in `lanes`,
// by channel with the same operations lane for lane. `colors` by pixel, as quad programs give them.
// The same with the colours by channel.
__attribute__((always_inline)) inline void WriteQuadArgbLanes(const Target& t, int32_t qx, int32_t qy, __m128 r,
                                                               __m128 g, __m128 b, __m128 a, unsigned lanes) {
    __m128 v[4] = {b, g, r, a}; // as stored
    merge::MergeQuad(t.color->At(uint32_t(qx), uint32_t(qy)), t.color->pitch, t.colorWrite,
                     t.color->format != D3DFMT_A8R8G8B8, v, lanes);
}

__attribute__((always_inline)) inline void WriteQuadArgb(const Target& t, int32_t qx, int32_t qy,
                                                          const float colors[4][4], unsigned lanes) {
    __m128 r = _mm_loadu_ps(colors[0]), g = _mm_loadu_ps(colors[1]), b = _mm_loadu_ps(colors[2]),
           a = _mm_loadu_ps(colors[3]);
    _MM_TRANSPOSE4_PS(r, g, b, a); // now by channel
    WriteQuadArgbLanes(t, qx, qy, r, g, b, a, lanes);
}
#endif

void WriteColor(const Target& t, int32_t x, int32_t y, float c[4]) {
#if defined(__SSE2__)
    if (t.colorWrite != kWriteGeneral) {
        WriteColorArgb(t, x, y, c);
        return;
    }
#endif
    const auto& rs = t.state->renderStates;
    uint8_t* p = t.color->At(uint32_t(x), uint32_t(y));
    const D3DFORMAT f = t.color->format;
    const bool argb = f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8;
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        float d[4];
        if (argb) {
            d[0] = p[2] * (1 / 255.0f);
            d[1] = p[1] * (1 / 255.0f);
            d[2] = p[0] * (1 / 255.0f);
            d[3] = f == D3DFMT_A8R8G8B8 ? p[3] * (1 / 255.0f) : 1.0f;
        } else {
            DecodePixel(f, p, d);
        }
        for (int i = 0; i < 4; ++i)
            c[i] = std::clamp(c[i], 0.0f, 1.0f);
        float out[4];
        const bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
        // Channels [from, to) with one set of factors; the common transparency and additive cases
        // without the general factor tables (the same products: a factor of one leaves a value as is).
        auto blend = [&](uint32_t sf, uint32_t df, uint32_t op, int from, int to) {
            if (op == D3DBLENDOP_ADD && sf == D3DBLEND_ONE && df == D3DBLEND_ONE) {
                for (int i = from; i < to; ++i)
                    out[i] = c[i] + d[i];
            } else if (op == D3DBLENDOP_ADD && sf == D3DBLEND_SRCALPHA && df == D3DBLEND_INVSRCALPHA) {
                const float a = c[3];
                for (int i = from; i < to; ++i)
                    out[i] = c[i] * a + d[i] * (1 - a);
            } else {
                float k[4];
                ArgbToFloat(rs[D3DRS_BLENDFACTOR], k);
                for (int i = from; i < to; ++i)
                    out[i] = BlendOp(op, c[i] * BlendFactor(sf, c, d, k, i), d[i] * BlendFactor(df, c, d, k, i));
            }
        };
        blend(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], rs[D3DRS_BLENDOP], 0, separate ? 3 : 4);
        if (separate)
            blend(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], rs[D3DRS_BLENDOPALPHA], 3, 4);
        std::memcpy(c, out, 16);
    }
    uint32_t mask = rs[D3DRS_COLORWRITEENABLE];
    if ((mask & 0xF) != 0xF) {
        float d[4];
        DecodePixel(f, p, d);
        // Bits: 1 red, 2 green, 4 blue, 8 alpha.
        for (int i = 0; i < 4; ++i)
            if (!(mask & (1u << i)))
                c[i] = d[i];
    }
    if (argb) {
        auto unorm = [](float v) { return v > 0 ? (v >= 1 ? 255u : uint32_t(v * 255.0f + 0.5f)) : 0u; };
        uint32_t out = (f == D3DFMT_A8R8G8B8 ? unorm(c[3]) : 255u) << 24 | unorm(c[0]) << 16 | unorm(c[1]) << 8 | unorm(c[2]);
        std::memcpy(p, &out, 4);
        return;
    }
    EncodePixel(f, c, p);
}

struct ScreenVertex {
    float x, y, z, invW;
    float varyings[kVaryingCount][4]; // divided by w
};

// Only the first `varyings` varyings are set.
ScreenVertex ToScreen(const VertexOutput& v, const D3DVIEWPORT9& vp, int varyings = kVaryingCount) {
    ScreenVertex s;
    float invW = 1.0f / v.position[3];
    s.x = float(vp.X) + (v.position[0] * invW + 1) * 0.5f * float(vp.Width);
    s.y = float(vp.Y) + (1 - v.position[1] * invW) * 0.5f * float(vp.Height);
    s.z = vp.MinZ + v.position[2] * invW * (vp.MaxZ - vp.MinZ);
    s.invW = invW;
    for (int k = 0; k < varyings; ++k)
        for (int i = 0; i < 4; ++i)
            s.varyings[k][i] = v.varyings[k][i] * invW;
    return s;
}

// ToScreen's values as a screen record: x, y, z, 1/w, then the first `varyings` varyings.
void ToScreenRecord(const VertexOutput& v, const D3DVIEWPORT9& vp, size_t varyings, float* record) {
    const float invW = 1.0f / v.position[3];
    record[0] = float(vp.X) + (v.position[0] * invW + 1) * 0.5f * float(vp.Width);
    record[1] = float(vp.Y) + (1 - v.position[1] * invW) * 0.5f * float(vp.Height);
    record[2] = vp.MinZ + v.position[2] * invW * (vp.MaxZ - vp.MinZ);
    record[3] = invW;
    const __m128 scale = _mm_set1_ps(invW);
    for (size_t k = 0; k < varyings; ++k)
        _mm_storeu_ps(record + 4 + 4 * k, _mm_mul_ps(_mm_loadu_ps(v.varyings[k]), scale));
}

// --- The quad loops ---

// A triangle's corner as the pixel loops read it: 1/w and its varyings divided by w.
struct Corner {
    float invW;
    const float (*varyings)[4];
};

using QuadLoop = void (*)(const quad::Draw&, const quad::Triangle&);
std::atomic<int> gPixelPath{int(RasterPixelPath::kBest)};

// The quad loop of a draw; null for the general loop.
QuadLoop QuadLoopWanted() {
    static const QuadLoop best = __builtin_cpu_supports("avx2") ? quad::DrawTriangleAvx2 : quad::DrawTriangleSse2;
    switch (RasterPixelPath(gPixelPath.load())) {
    case RasterPixelPath::kGeneral: return nullptr;
    case RasterPixelPath::kSse2: return quad::DrawTriangleSse2;
    default: return best;
    }
}

// The four-lane sampler of the pixel path chosen.
LaneSampler LaneSamplerWanted() {
    static const LaneSampler best = __builtin_cpu_supports("avx2") ? quad::SampleLanesAvx2 : quad::SampleLanesSse2;
    return RasterPixelPath(gPixelPath.load(std::memory_order_relaxed)) == RasterPixelPath::kSse2 ? quad::SampleLanesSse2
                                                                                                : best;
}

PairSampler PairSamplerWanted() {
    static const PairSampler best =
        __builtin_cpu_supports("avx2") ? quad::SamplePairLanesAvx2 : quad::SamplePairLanesSse2;
    return RasterPixelPath(gPixelPath.load(std::memory_order_relaxed)) == RasterPixelPath::kSse2
               ? quad::SamplePairLanesSse2
               : best;
}

// The stand-in sampler of the quad loop for textures it does not sample itself.
void SampleForQuad(const void* context, float u, float v, float lod, float c[4]) {
    Sample2D(*static_cast<const PixelContext*>(context), 0, u, v, lod, c);
}

// Texture stage 0 for the quad loop: sampled there when it is an A8R8G8B8 texture the SIMD samplers
// take, else through the general sampler.
void MakeQuadTexture(const SamplerCache& cache, const PixelContext& context, quad::Texture& out) {
    out = quad::Texture{};
    out.sample = SampleForQuad;
    out.context = &context;
    out.width = cache.width;
    out.height = cache.height;
    out.lodBias = cache.lodBias;
    out.fast = cache.texture && DescribeA8R8G8B8Levels(cache, out);
}

// Whether the quad loop can draw the triangles of a draw (a built-in program, a 32-bit colour target
// written whole, at most source-alpha blending, no alpha test, no stencil, 24- or 16-bit depth), and its
// set-up if so.
bool MakeQuadDraw(const Target& t, const BuiltinProgram& program, const PixelContext& context, quad::Draw& out) {
    const auto& rs = t.state->renderStates;
    out = quad::Draw{};
    if (program.runPixel == PsColor)
        out.shader = quad::kShadeColor;
    else if (program.runPixel == PsTexture)
        out.shader = quad::kShadeTexture;
    else if (program.runPixel == PsTextureColor)
        out.shader = quad::kShadeTextureColor;
    else if (program.runPixel == PsConstant)
        out.shader = quad::kShadeConstant;
    else if (program.runPixel == PsFixedFunction)
        out.shader = t.state->textures[0] ? quad::kShadeTextureColor : quad::kShadeColor;
    else
        return false;
    const D3DFORMAT f = t.color->format;
    if ((f != D3DFMT_A8R8G8B8 && f != D3DFMT_X8R8G8B8) || t.color->pixelBytes != 4 ||
        (rs[D3DRS_COLORWRITEENABLE] & 0xF) != 0xF || rs[D3DRS_ALPHATESTENABLE])
        return false;
    out.alphaOut = f == D3DFMT_A8R8G8B8;
    out.color = t.color->bytes.data();
    out.colorPitch = t.color->pitch;
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        if (rs[D3DRS_SRCBLEND] != D3DBLEND_SRCALPHA || rs[D3DRS_DESTBLEND] != D3DBLEND_INVSRCALPHA ||
            rs[D3DRS_BLENDOP] != D3DBLENDOP_ADD)
            return false;
        // Separate alpha factors change only what an alpha channel keeps: the rendering device
        // turns them on for every draw, and its back buffers have no alpha.
        if (rs[D3DRS_SEPARATEALPHABLENDENABLE] && out.alphaOut &&
            (rs[D3DRS_SRCBLENDALPHA] != D3DBLEND_SRCALPHA || rs[D3DRS_DESTBLENDALPHA] != D3DBLEND_INVSRCALPHA ||
             rs[D3DRS_BLENDOPALPHA] != D3DBLENDOP_ADD))
            return false;
        out.blendAlpha = true;
    }
    if (t.depth) {
        if (rs[D3DRS_STENCILENABLE] && StencilMaskOf(t.depth->format))
            return false;
        if (rs[D3DRS_ZENABLE]) {
            const D3DFORMAT d = t.depth->format;
            out.depth16 = d == D3DFMT_D16 || d == D3DFMT_D16_LOCKABLE;
            const bool depth24 = d == D3DFMT_D24S8 || d == D3DFMT_D24X8 || d == D3DFMT_D24X4S4;
            if (out.depth16 ? t.depth->pixelBytes != 2 : (!depth24 || t.depth->pixelBytes != 4))
                return false;
            out.depth = t.depth->bytes.data();
            out.depthPitch = t.depth->pitch;
            out.depthFunc = rs[D3DRS_ZFUNC];
            out.depthWrite = rs[D3DRS_ZWRITEENABLE] != 0;
        }
    }
    for (int i = 0; i < 4; ++i)
        out.constant[i] = t.state->psConstF[0][size_t(i)];
    if (out.shader == quad::kShadeTexture || out.shader == quad::kShadeTextureColor)
        MakeQuadTexture(context.samplers[0], context, out.texture);
    return true;
}

// Screen positions are snapped to 1/256 pixel and the edge functions evaluated exactly in 64-bit
// integers, so that an edge shared by two triangles gives both the same answer at every pixel.
constexpr int64_t kSubpixel = 256;
constexpr float kGuard = 1 << 20; // pixels; farther positions are clamped (a guard band)

// Rounds half away from zero like llround, inline: the product is a float times 256 within 2^28, so
// adding one half is exact, or cannot cross a whole number where it is not (a corner cut to the
// guard band comes in double precision: only its exact halves may round either way).
int64_t Snap(double value) {
    const double v = std::clamp(value, -double(kGuard), double(kGuard)) * kSubpixel;
    if (!(v == v))
        return int64_t(std::llround(v)); // not a number: rejected by the callers
    return int64_t(v + (v < 0 ? -0.5 : 0.5));
}

void DrawQuads(const Target& t, const Corner& a, const Corner& b, const Corner& c, float za,
               float zb, float zc, const int64_t e0[3], const int64_t ex[3], const int64_t ey[3], int32_t minX,
               int32_t maxX, int32_t minY, int32_t maxY, double invArea) {
    quad::Triangle q;
    for (int i = 0; i < 3; ++i) {
        q.e0[i] = e0[i];
        q.ex[i] = ex[i];
        q.ey[i] = ey[i];
    }
    q.minX = minX;
    q.maxX = maxX;
    q.minY = minY;
    q.maxY = maxY;
    q.invArea = invArea;
    q.z[0] = za;
    q.z[1] = zb;
    q.z[2] = zc;
    const Corner* v[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        q.invW[k] = v[k]->invW;
        q.uv[k][0] = v[k]->varyings[0][0];
        q.uv[k][1] = v[k]->varyings[0][1];
        for (int i = 0; i < 4; ++i)
            q.rgba[k][i] = v[k]->varyings[1][i];
    }
    t.quadLoop(*t.quad, q);
}

// The pixels of a quad in `lanes` whose 32-bit colour is white with full alpha. `whole`: all four
// pixels lie within the drawing bounds.
[[gnu::always_inline]] inline uint32_t WhitePixels(PixelStore& color, int32_t qx, int32_t qy, uint32_t lanes, bool whole) {
#if defined(__SSE2__)
    if (whole) {
        const uint8_t* top = color.At(uint32_t(qx), uint32_t(qy));
        const __m128i words = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + color.pitch)));
        return lanes & uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(words, _mm_set1_epi32(-1)))));
    }
#else
    (void)whole;
#endif
    uint32_t white = 0;
    for (int p = 0; p < 4; ++p)
        if (lanes & (1u << p)) {
            uint32_t word;
            std::memcpy(&word, color.At(uint32_t(qx + (p & 1)), uint32_t(qy + (p >> 1))), 4);
            white |= word == 0xFFFFFFFFu ? 1u << p : 0u;
        }
    return white;
}

// Asks for the cache lines of the 24-bit depth (where `depth24`) and of a 32-bit colour target at
// columns x0 to x1 of rows y0 to y1, a quad's width either side and within the drawing bounds.
void PrefetchQuadRows(const Target& t, bool depth24, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    x0 = std::max(x0 - 2, t.x0);
    x1 = std::min(x1 + 2, t.x1 - 1);
    y0 = std::max(y0, t.y0);
    y1 = std::min(y1, t.y1 - 1);
    if (x0 > x1)
        return;
    auto rows = [&](const PixelStore& s) {
        for (int32_t y = y0; y <= y1; ++y) {
            const uint8_t* const row = s.bytes.data() + int64_t(y) * s.pitch;
            const uintptr_t last = uintptr_t(row + int64_t(x1) * 4);
            for (uintptr_t line = uintptr_t(row + int64_t(x0) * 4) & ~uintptr_t(63); line <= last; line += 64)
                __builtin_prefetch(reinterpret_cast<const void*>(line));
        }
    };
    if (depth24)
        rows(*t.depth);
    if (t.color->pixelBytes == 4)
        rows(*t.color);
}

// Quad programs get a quad's varyings pixel by pixel innermost: the same operations as the pixel
// loop, with the barycentric weights in the lanes.
#if defined(__SSE2__)
// A triangle's 1/w and varyings at its three vertices, each broadcast to the lanes once for all its quads.
struct QuadCoefficients {
    __m128 invW[3];
    __m128 varyings[kVaryingCount][4][3];

    // Set apart from the construction: the record is large, and triangles whose quads go another way
    // should not pay for clearing it.
    QuadCoefficients() {} // NOLINT: left unset until Set
    void Set(const Corner& a, const Corner& b, const Corner& c, int varyingCount) {
        const Corner* vertices[3] = {&a, &b, &c};
        for (int j = 0; j < 3; ++j) {
            invW[j] = _mm_set1_ps(vertices[j]->invW);
            for (int v = 0; v < varyingCount; ++v)
                for (int i = 0; i < 4; ++i)
                    varyings[v][i][j] = _mm_set1_ps(vertices[j]->varyings[v][i]);
        }
    }
};
#else
struct QuadCoefficients {
    void Set(const Corner&, const Corner&, const Corner&, int) {}
};
#endif

// The merge of a quad program's colours, by channel (channels[i][p]), into the pixels in `covered`.
// WriteDepth's merge above the stencil byte of 32-bit formats, for the pixels of a quad (wholly inside
// the store) whose bit is set in `covered`.
void WriteQuadDepth24(PixelStore& depth, int32_t qx, int32_t qy, uint32_t covered, const uint32_t depthValues[4]) {
    uint8_t* top = depth.At(uint32_t(qx), uint32_t(qy));
    uint8_t* bottom = top + depth.pitch;
    const __m128i old = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom)));
    __m128i merged = _mm_or_si128(_mm_slli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(depthValues)), 8),
                                  _mm_and_si128(old, _mm_set1_epi32(0xFF)));
    const __m128i keep = _mm_cmpeq_epi32(
        _mm_and_si128(_mm_set1_epi32(int32_t(covered)), _mm_setr_epi32(1, 2, 4, 8)), _mm_setzero_si128());
    merged = _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, merged));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(top), merged);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bottom), _mm_unpackhi_epi64(merged, merged));
}

void MergeQuadProgram(const Target& t, int32_t qx, int32_t qy, uint32_t covered, bool whole, bool earlyDepth,
                      const uint32_t depthValues[4], const float* const channels[4]) {
    float colors[4][4]; // by pixel, for the pixel-by-pixel ways
    auto byPixel = [&] {
        for (int p = 0; p < 4; ++p)
            for (int i = 0; i < 4; ++i)
                colors[p][i] = channels[i][p];
    };
#if defined(__SSE2__)
    const auto& rs = t.state->renderStates;
    if (t.colorWrite != kWriteGeneral && !rs[D3DRS_ALPHATESTENABLE]) {
        // MergePixel's steps for the colour writes that have a short way.
        bool depthWrite = earlyDepth && rs[D3DRS_ZWRITEENABLE];
        if (depthWrite && covered == 15 && IsDepth24Word(*t.depth)) {
            WriteQuadDepth24(*t.depth, qx, qy, 15, depthValues);
            depthWrite = false;
        }
        if (whole && !depthWrite) {
            WriteQuadArgbLanes(t, qx, qy, _mm_loadu_ps(channels[0]), _mm_loadu_ps(channels[1]),
                               _mm_loadu_ps(channels[2]), _mm_loadu_ps(channels[3]), covered);
            return;
        }
        byPixel();
        for (int p = 0; p < 4; ++p)
            if (covered & (1u << p)) {
                if (depthWrite)
                    WriteDepth(*t.depth, qx + (p & 1), qy + (p >> 1), depthValues[p]);
                WriteColorArgb(t, qx + (p & 1), qy + (p >> 1), colors[p]);
            }
        return;
    }
#else
    (void)whole;
#endif
    byPixel();
    for (int p = 0; p < 4; ++p)
        if (covered & (1u << p))
            MergePixel(t, qx + (p & 1), qy + (p >> 1), colors[p], earlyDepth, depthValues[p]);
}

// Pixel p's varyings (the weights of the corners in bary[j][p]), component i of varying k at
// out[(4k + i) * stride].
void InterpolatePixel(const Corner& a, const Corner& b, const Corner& c, const float bary[3][4], int p,
                      int varyingCount, float* out, size_t stride) {
    const float b0 = bary[0][p], b1 = bary[1][p], b2 = bary[2][p];
    const float invW = b0 * a.invW + b1 * b.invW + b2 * c.invW;
    const float correct = invW > 0 ? 1.0f / invW : 0.0f;
    for (int k = 0; k < varyingCount; ++k)
        for (int i = 0; i < 4; ++i)
            out[size_t(4 * k + i) * stride] =
                (b0 * a.varyings[k][i] + b1 * b.varyings[k][i] + b2 * c.varyings[k][i]) * correct;
}

// A quad's varyings, component i of varying k at pixel p in lanes[k][i][p] (`stride` floats from one
// component to the next), the pixel path's operations lane for lane.
void InterpolateQuad([[maybe_unused]] const Corner& a, [[maybe_unused]] const Corner& b,
                     [[maybe_unused]] const Corner& c, [[maybe_unused]] const QuadCoefficients& k,
                     const float bary[3][4], int varyingCount, float* lanes, size_t stride) {
#if defined(__SSE2__)
    const __m128 b0 = _mm_loadu_ps(bary[0]), b1 = _mm_loadu_ps(bary[1]), b2 = _mm_loadu_ps(bary[2]);
    const __m128 invW = _mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, k.invW[0]), _mm_mul_ps(b1, k.invW[1])),
                                   _mm_mul_ps(b2, k.invW[2]));
    // invW > 0 ? 1 / invW : 0
    const __m128 positive = _mm_cmpgt_ps(invW, _mm_setzero_ps());
    const __m128 correct =
        _mm_and_ps(positive, _mm_div_ps(_mm_set1_ps(1), _mm_or_ps(_mm_and_ps(positive, invW), _mm_andnot_ps(positive, _mm_set1_ps(1)))));
    for (int v = 0; v < varyingCount; ++v)
        for (int i = 0; i < 4; ++i) {
            const __m128(&vertex)[3] = k.varyings[v][i];
            _mm_storeu_ps(lanes + size_t(4 * v + i) * stride,
                          _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, vertex[0]), _mm_mul_ps(b1, vertex[1])),
                                                _mm_mul_ps(b2, vertex[2])),
                                     correct));
        }
#else
    for (int p = 0; p < 4; ++p)
        InterpolatePixel(a, b, c, bary, p, varyingCount, lanes + p, stride);
#endif
}

// Interpolates a quad's varyings, takes their derivatives and runs the quad program.
void ShadeQuadProgram(const Target& t, PixelContext& context, const BuiltinProgram& program, const Corner& a,
                      const Corner& b, const Corner& c, const QuadCoefficients& k, const float bary[3][4],
                      int varyingCount, int32_t qx, int32_t qy, uint32_t covered, bool whole, bool earlyDepth,
                      const uint32_t depthValues[4]) {
    alignas(16) float varyings[kVaryingCount][4][4];
    float ddx[kVaryingCount][4], ddy[kVaryingCount][4];
    InterpolateQuad(a, b, c, k, bary, varyingCount, &varyings[0][0][0], 4);
    // The differences across the quad come from the pixels' rows.
    for (int v = 0; v < varyingCount; ++v)
        for (int i = 0; i < 4; ++i) {
            ddx[v][i] = varyings[v][i][1] - varyings[v][i][0];
            ddy[v][i] = varyings[v][i][2] - varyings[v][i][0];
        }
    const float(*const wereDdx)[4] = context.ddx;
    const float(*const wereDdy)[4] = context.ddy;
    context.ddx = ddx;
    context.ddy = ddy;
    context.x = qx;
    context.y = qy;
    float colors[4][4];
    program.runQuad(varyings, context, covered, colors);
    context.ddx = wereDdx;
    context.ddy = wereDdy;
    float channels[4][4];
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 4; ++i)
            channels[i][p] = colors[p][i];
    const float* const lanes[4] = {channels[0], channels[1], channels[2], channels[3]};
    MergeQuadProgram(t, qx, qy, covered, whole, earlyDepth, depthValues, lanes);
}

// What the merge of a quad of a run needs besides its colours.
struct RunQuadMerge {
    bool whole;
    uint32_t depthValues[4];
};

// A drawing thread's run of quads and what the rasterizer keeps of each until the run is shaded:
// the weights of its triangle's corners at its pixels and how to merge it. The quads of one draw's
// triangles in one tile share runs, so that small triangles fill the programs' lanes; a quad that
// would read or write a pixel of a quad waiting in the run has the run shaded and merged first, so
// that every pixel sees the triangles one after the other as they were drawn.
struct RunScratch {
    QuadRun run;
    bool inside = false; // every quad of the run lies whole inside the drawing bounds
    alignas(32) float weights[3][QuadRun::kMaxQuads * 4] = {};
    RunQuadMerge merges[QuadRun::kMaxQuads];
    // The run's triangles, each with its first quad.
    struct Part {
        uint32_t first;
        run::Corners corners;
    };
    Part parts[QuadRun::kMaxQuads];
    uint32_t partCount = 0;
    // The pixels of the run's quads by row and column in the tile (tiles are 64 pixels square and
    // start at multiples of 64); those of the quad row being drawn join at the row's end.
    uint64_t held[64] = {};
    // The draw the run belongs to, and the side its triangles are seen from (in the context).
    const Target* target = nullptr;
    const BuiltinProgram* program = nullptr;
    PixelContext context{};
    bool earlyDepth = false;
    uint32_t limit = QuadRun::kMaxQuads; // quads the run takes for its program (QuadRun::QuadsFor)
};

run::Merger RunMergerWanted() {
    static const run::Merger best = ProcessorHasAvx512()              ? run::MergeAvx512
                                    : __builtin_cpu_supports("avx2")  ? run::MergeAvx2
                                                                       : run::MergeSse2;
    return RasterPixelPath(gPixelPath.load(std::memory_order_relaxed)) == RasterPixelPath::kSse2 ? run::MergeSse2
                                                                                                 : best;
}

run::Interpolator RunInterpolatorWanted() {
    static const run::Interpolator best = ProcessorHasAvx512()              ? run::InterpolateAvx512
                                          : __builtin_cpu_supports("avx2")  ? run::InterpolateAvx2
                                                                             : run::InterpolateSse2;
    return RasterPixelPath(gPixelPath.load(std::memory_order_relaxed)) == RasterPixelPath::kSse2
               ? run::InterpolateSse2
               : best;
}

// `corners`: the quad's triangle's; `inside`: whether all that triangle's quads lie within the bounds.
void AddQuadToRun(RunScratch& scratch, const __m128 bary[3], int32_t qx, int32_t qy, uint32_t covered, bool whole,
                  const uint32_t depthValues[4], const run::Corners& corners, bool inside) {
    QuadRun& run = scratch.run;
    const uint32_t q = run.count++;
    if (scratch.partCount == 0 || scratch.parts[scratch.partCount - 1].corners.varyings[0] != corners.varyings[0]) {
        scratch.parts[scratch.partCount++] = {q, corners};
        scratch.inside = (q == 0 || scratch.inside) && inside;
    }
    for (int j = 0; j < 3; ++j)
        _mm_storeu_ps(&scratch.weights[j][4 * q], bary[j]);
    run.x[q] = qx;
    run.y[q] = qy;
    run.mask[q] = covered;
    scratch.merges[q].whole = whole;
    std::memcpy(scratch.merges[q].depthValues, depthValues, sizeof scratch.merges[q].depthValues);
}

// Interpolates the varyings of the run's `parts`, shades its quads and merges their colours into the
// scratch's target; the run keeps its quads.
void ShadeRun(RunScratch& scratch, uint32_t parts) {
    QuadRun& run = scratch.run;
    const uint32_t count = run.count;
    const Target& t = *scratch.target;
    const BuiltinProgram& program = *scratch.program;
    PixelContext& context = scratch.context;
    const bool earlyDepth = scratch.earlyDepth;
    for (uint32_t k = 0; k < parts; ++k) {
        const uint32_t first = scratch.parts[k].first, end = k + 1 < parts ? scratch.parts[k + 1].first : count;
        const float* const weights[3] = {scratch.weights[0] + 4 * first, scratch.weights[1] + 4 * first,
                                         scratch.weights[2] + 4 * first};
        RunInterpolatorWanted()(scratch.parts[k].corners, weights, 4 * (end - first), &run.varyings[0][0][4 * first],
                                run.varyings.stride, run.ddx + first, run.ddy + first);
    }
    if (count & 1) { // the partner of the last quad in two-quad programs
        run.mask[count] = 0;
        run.x[count] = run.x[count - 1];
        run.y[count] = run.y[count - 1];
        for (int v = 0; v < scratch.parts[0].corners.varyingCount; ++v)
            for (int i = 0; i < 4; ++i)
                std::memset(&run.varyings[v][i][4 * count], 0, 4 * sizeof(float));
        std::memset(run.ddx[count], 0, sizeof run.ddx[count]);
        std::memset(run.ddy[count], 0, sizeof run.ddy[count]);
    }
    context.x = run.x[0];
    context.y = run.y[0];
    context.drawScratch = t.drawScratch;
    program.runQuads(run, context);
    const float* const colors[4] = {run.color[0], run.color[1], run.color[2], run.color[3]};
    const auto& rs = t.state->renderStates;
    const bool depthWrite = earlyDepth && rs[D3DRS_ZWRITEENABLE];
    const bool depth24 = depthWrite && IsDepth24Word(*t.depth);
    if (t.colorWrite != kWriteGeneral && !rs[D3DRS_ALPHATESTENABLE] && (!depthWrite || depth24)) {
        // The quads' colours merged a pair at a time where they are side by side, then their depths
        // (tested before they were shaded; no two of a run's quads share a pixel).
        if (scratch.inside) {
            const run::Merge merge{t.color->bytes.data(), t.color->pitch, t.colorWrite,
                                   t.color->format != D3DFMT_A8R8G8B8};
            RunMergerWanted()(merge, count, run.x, run.y, run.mask, colors);
            if (depthWrite)
                for (uint32_t q = 0; q < count; ++q)
                    if (run.mask[q])
                        WriteQuadDepth24(*t.depth, run.x[q], run.y[q], run.mask[q], scratch.merges[q].depthValues);
            return;
        }
    }
    for (uint32_t q = 0; q < count; ++q) {
        if (!run.mask[q])
            continue;
        const float* const lanes[4] = {&run.color[0][4 * q], &run.color[1][4 * q], &run.color[2][4 * q],
                                       &run.color[3][4 * q]};
        MergeQuadProgram(t, run.x[q], run.y[q], run.mask[q], scratch.merges[q].whole, earlyDepth,
                         scratch.merges[q].depthValues, lanes);
    }
}

// Interpolates the run's varyings, shades its quads and merges their colours.
void FlushQuadRun(RunScratch& scratch) {
    QuadRun& run = scratch.run;
    const uint32_t count = run.count;
    if (count == 0)
        return;
    const uint32_t parts = scratch.partCount;
    scratch.partCount = 0;
    const Target& t = *scratch.target;
    // The merge reads the quads' colours in the target after the run is interpolated and shaded,
    // which has pushed the lines the rasterizer asked for out of the first-level cache: they are
    // asked for again here, while the varyings and programs take their time.
    // (Addresses as integers: a quad's second row may lie past the store, where a prefetch is harmless.)
    const bool prefetch = t.color && t.color->pixelBytes == 4;
    const uintptr_t colorBytes = prefetch ? uintptr_t(t.color->bytes.data()) : 0;
    const intptr_t colorPitch = prefetch ? intptr_t(t.color->pitch) : 0;
    for (uint32_t q = 0; q < count; ++q) {
        const uint64_t pair = uint64_t(3) << (uint32_t(run.x[q]) & 63u);
        scratch.held[uint32_t(run.y[q]) & 63u] &= ~pair;
        scratch.held[uint32_t(run.y[q] + 1) & 63u] &= ~pair;
        if (prefetch) {
            const uintptr_t top = colorBytes + uintptr_t(intptr_t(run.y[q]) * colorPitch + intptr_t(run.x[q]) * 4);
            __builtin_prefetch(reinterpret_cast<const void*>(top));
            __builtin_prefetch(reinterpret_cast<const void*>(top + uintptr_t(colorPitch)));
        }
    }
    ShadeRun(scratch, parts);
    run.count = 0;
}

// A run's program context for triangles seen from `context`'s side: run programs take their
// derivatives from the run; the triangle's arrays are gone by the time the run is shaded.
PixelContext RunContext(PixelContext context) {
    static constexpr float kNoDerivatives[kVaryingCount][4] = {};
    context.ddx = context.ddy = kNoDerivatives;
    return context;
}

// Readies the thread's run for a triangle of the draw `t` seen from `context`'s side.
void JoinRun(RunScratch& run, const Target& t, const BuiltinProgram& program, const PixelContext& context,
             bool earlyDepth, int varyingCount) {
    // Programs see one side per run.
    if (run.run.count &&
        (run.context.counterClockwise != context.counterClockwise || run.context.frontFace != context.frontFace))
        FlushQuadRun(run);
    run.target = &t;
    run.program = &program;
    // A run starts with its draw's length and layout; the draw's runs all take the same.
    if (run.run.count == 0) {
        run.limit = QuadRun::QuadsFor(uint32_t(varyingCount));
        run.run.varyings.stride = QuadRun::Varyings::StrideFor(run.limit);
    }
    run.context = RunContext(context);
    run.earlyDepth = earlyDepth;
}

// A triangle after set-up, drawn tile by tile: its corners snapped and in clockwise order on screen,
// the bounds of its pixels in the draw's bounds (inclusive) and its depths with the bias. Its
// corners' 1/w are here, their varyings in the table of the chunk that holds it.
struct TriangleSetup {
    int32_t x[3], y[3]; // 1/256 pixel, within the guard band (2^28)
    int32_t minX, maxX, minY, maxY;
    float z[3], invW[3];
    double invArea;
    bool counterClockwise; // as submitted (then its second and third corners were swapped)
};
static_assert(sizeof(TriangleSetup) % 16 == 0, "records of set-up triangles keep their varyings aligned");

// Two set-ups that cover the same pixels of a tile with the same depths and weights (their 1/w and
// varyings aside).
bool SameCoverage(const TriangleSetup& a, const TriangleSetup& b) {
    return std::memcmp(a.x, b.x, sizeof a.x) == 0 && std::memcmp(a.y, b.y, sizeof a.y) == 0 && a.minX == b.minX &&
           a.maxX == b.maxX && a.minY == b.minY && a.maxY == b.maxY && std::memcmp(a.z, b.z, sizeof a.z) == 0 &&
           a.counterClockwise == b.counterClockwise;
}

// What a draw's triangles reached in one tile, quad by quad, and which of their pixels passed the depth
// test. Passes that add layers over one mesh draw the same triangles again with the same test and no
// depth writes between them: they take this instead of rasterizing and testing again.
struct CoveredQuad {
    int32_t x, y;
    uint8_t covered; // the triangle's pixels of the quad that passed the depth test
    bool whole;      // all four pixels lie within the bounds
};

struct CoverageRecord {
    size_t draw = SIZE_MAX;  // the queued draw it holds, in the tile being drawn
    size_t first = SIZE_MAX; // the first draw of the run of draws it is kept for (CoverageSources)
    bool valid = false;      // false where some triangle of the draw went another way
    bool overlaps = false;  // some pixel passed for two of the triangles
    std::vector<CoveredQuad> quads;
    std::vector<const TriangleSetup*> triangles; // the draw's triangles in the tile, in order
    std::vector<uint32_t> ends;                  // quads of triangle n end at ends[n]
    uint64_t passed[64] = {};                    // the pixels that passed, by row and column in the tile

    void Start(size_t d, size_t runFirst) {
        draw = d;
        first = runFirst;
        valid = true;
        overlaps = false;
        quads.clear();
        triangles.clear();
        ends.clear();
        std::memset(passed, 0, sizeof passed);
    }
    void Add(int32_t qx, int32_t qy, unsigned covered, bool whole) {
        if (!covered)
            return;
        const uint32_t shift = uint32_t(qx) & 63u;
        uint64_t& top = passed[uint32_t(qy) & 63u];
        uint64_t& bottom = passed[uint32_t(qy + 1) & 63u];
        const uint64_t upper = uint64_t(covered & 3u) << shift, lower = uint64_t(covered >> 2 & 3u) << shift;
        overlaps = overlaps || (top & upper) || (bottom & lower);
        top |= upper;
        bottom |= lower;
        quads.push_back({qx, qy, uint8_t(covered), whole});
    }
};

// A corner as set-up reads it: its screen position, 1/w and where its varyings (divided by w) lie.
// The position is in double precision for corners cut to the guard band.
struct CornerIn {
    double x, y;
    float z, invW;
    const float* varyings;
};

CornerIn CornerOf(const ScreenVertex& v) { return {v.x, v.y, v.z, v.invW, &v.varyings[0][0]}; }
CornerIn CornerOf(const ScreenVertex& v, double x, double y) { return {x, y, v.z, v.invW, &v.varyings[0][0]}; }
// A screen record: x, y, z, 1/w, then the varyings.
CornerIn CornerOf(const float* record) { return {record[0], record[1], record[2], record[3], record + 4}; }

// Rounds towards minus infinity in whole pixels.
int64_t FloorDiv(int64_t v) { return v >= 0 ? v / kSubpixel : -((-v + kSubpixel - 1) / kSubpixel); }

// False when the triangle draws nothing in the target's bounds: degenerate, not finite, culled, or
// no pixel inside the bounds (half of every closed mesh is left out here).
bool SetUpTriangle(const Target& t, const CornerIn& va, const CornerIn& vb, const CornerIn& vc, TriangleSetup& out) {
    const CornerIn* pa = &va;
    const CornerIn* pb = &vb;
    const CornerIn* pc = &vc;
    int64_t ax = Snap(pa->x), ay = Snap(pa->y), bx = Snap(pb->x), by = Snap(pb->y), cx = Snap(pc->x), cy = Snap(pc->y);
    int64_t area2 = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
    if (area2 == 0 || !std::isfinite(pa->x + pb->x + pc->x + pa->y + pb->y + pc->y))
        return false;
    const uint32_t cull = t.state->renderStates[D3DRS_CULLMODE];
    // With y pointing down, a positive area is clockwise on screen.
    if ((cull == D3DCULL_CCW && area2 < 0) || (cull == D3DCULL_CW && area2 > 0))
        return false;
    const bool counterClockwise = area2 < 0;
    if (area2 < 0) {
        std::swap(pb, pc);
        std::swap(bx, cx);
        std::swap(by, cy);
        area2 = -area2;
    }
    out.minX = int32_t(std::max<int64_t>(t.x0, -FloorDiv(-std::min({ax, bx, cx}))));
    out.maxX = int32_t(std::min<int64_t>(t.x1 - 1, FloorDiv(std::max({ax, bx, cx}))));
    out.minY = int32_t(std::max<int64_t>(t.y0, -FloorDiv(-std::min({ay, by, cy}))));
    out.maxY = int32_t(std::min<int64_t>(t.y1 - 1, FloorDiv(std::max({ay, by, cy}))));
    if (out.minX > out.maxX || out.minY > out.maxY)
        return false;
    const CornerIn& a = *pa;
    const CornerIn& b = *pb;
    const CornerIn& c = *pc;
    float za = a.z, zb = b.z, zc = c.z;
    const float bias = FloatOf(t.state->renderStates[D3DRS_DEPTHBIAS]);
    const float slopeScale = FloatOf(t.state->renderStates[D3DRS_SLOPESCALEDEPTHBIAS]);
    if (bias != 0 || slopeScale != 0) {
        // The bias grows with the steeper of the depth's two screen gradients.
        const float ax = float(a.x), ay = float(a.y), bx = float(b.x), by = float(b.y), cx = float(c.x),
                    cy = float(c.y);
        const double det = double(bx - ax) * (cy - ay) - double(cx - ax) * (by - ay);
        double slope = 0;
        if (det != 0) {
            const double dzdx = (double(b.z - a.z) * (cy - ay) - double(c.z - a.z) * (by - ay)) / det;
            const double dzdy = (double(c.z - a.z) * (bx - ax) - double(b.z - a.z) * (cx - ax)) / det;
            slope = std::max(std::fabs(dzdx), std::fabs(dzdy));
        }
        const float offset = float(double(bias) + double(slopeScale) * slope);
        if (std::isfinite(offset)) {
            za += offset;
            zb += offset;
            zc += offset;
        }
    }
    out.x[0] = int32_t(ax), out.x[1] = int32_t(bx), out.x[2] = int32_t(cx);
    out.y[0] = int32_t(ay), out.y[1] = int32_t(by), out.y[2] = int32_t(cy);
    out.z[0] = za, out.z[1] = zb, out.z[2] = zc;
    out.invW[0] = a.invW, out.invW[1] = b.invW, out.invW[2] = c.invW;
    out.invArea = 1.0 / double(area2);
    out.counterClockwise = counterClockwise;
    return true;
}

// The edge functions of a set-up triangle: edge i at pixel (x, y) is e0[i] + ex[i] (x - minX) +
// ey[i] (y - minY). Edge i runs from corner i to corner i + 1; its function is positive inside. A pixel
// exactly on an edge belongs to the triangle when the edge is a top or a left one (the tie is made
// strict by a bias of one for the others).
struct TriangleEdges {
    int64_t e0[3], ex[3], ey[3];

    TriangleEdges(const TriangleSetup& s, int32_t minX, int32_t minY) {
        for (int i = 0; i < 3; ++i) {
            const int64_t x0 = s.x[i], y0 = s.y[i], x1 = s.x[(i + 1) % 3], y1 = s.y[(i + 1) % 3];
            ex[i] = -(y1 - y0) * kSubpixel;
            ey[i] = (x1 - x0) * kSubpixel;
            const bool topLeft = (y1 == y0 && x1 > x0) || y1 < y0;
            e0[i] = (x1 - x0) * (int64_t(minY) * kSubpixel - y0) - (y1 - y0) * (int64_t(minX) * kSubpixel - x0) -
                    (topLeft ? 0 : 1);
        }
    }
    // Whether every value at the quads from (quadX0, quadY0) to (maxX + 1, maxY + 1) fits the exact
    // int64 to double conversion of QuadWeights.
    bool Exact(int32_t quadX0, int32_t maxX, int32_t quadY0, int32_t maxY) const {
        bool exact = true;
        for (int i = 0; i < 3; ++i)
            exact = exact && std::fabs(double(e0[i])) + std::fabs(double(ex[i])) * double(maxX + 2 - quadX0) +
                                     std::fabs(double(ey[i])) * double(maxY + 2 - quadY0) <
                                 0x1p50;
        return exact;
    }
};

// The barycentric weights of the corners at a quad's pixels (bv[i] weighs corner i: edge i + 1 over the
// area, the third one minus the others), from the values of edges 1 and 2 at pixels 0 and 1 (`top`)
// and 2 and 3 (`bottom`).
[[gnu::always_inline]] inline void QuadWeights(const __m128i top[3], const __m128i bottom[3], double invArea,
                                               bool exact, __m128 bv[3]) {
    if (exact) {
        // int64 to double by the exponent trick, exact below 2^51 as the conversion is.
        const __m128i magic = _mm_set1_epi64x(0x4338000000000000);
        const __m128d magicValue = _mm_castsi128_pd(magic), area = _mm_set1_pd(invArea);
        auto weights = [&](int i) {
            const __m128d upper = _mm_sub_pd(_mm_castsi128_pd(_mm_add_epi64(top[i], magic)), magicValue);
            const __m128d lower = _mm_sub_pd(_mm_castsi128_pd(_mm_add_epi64(bottom[i], magic)), magicValue);
            return _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(upper, area)), _mm_cvtpd_ps(_mm_mul_pd(lower, area)));
        };
        bv[0] = weights(1);
        bv[1] = weights(2);
    } else {
        alignas(16) int64_t e[3][4];
        for (int i = 1; i < 3; ++i) {
            _mm_store_si128(reinterpret_cast<__m128i*>(e[i]), top[i]);
            _mm_store_si128(reinterpret_cast<__m128i*>(e[i] + 2), bottom[i]);
        }
        alignas(16) float b[2][4];
        for (int p = 0; p < 4; ++p) {
            b[0][p] = float(double(e[1][p]) * invArea);
            b[1][p] = float(double(e[2][p]) * invArea);
        }
        bv[0] = _mm_load_ps(b[0]);
        bv[1] = _mm_load_ps(b[1]);
    }
    bv[2] = _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(1.0f), bv[0]), bv[1]);
}

// Draws the part of a set-up triangle inside the target's bounds (a tile). `cornerVaryings`: its corners'
// varyings, `stride` floats apart.
// `record`: where the quads that pass the depth test are kept for later draws over the same triangles.
void RasterTriangle(const Target& t, const BuiltinProgram& program, SoftDevice& device, const TriangleSetup& s,
                    const float* cornerVaryings, size_t stride, CoverageRecord* record = nullptr) {
    const int32_t minX = std::max(s.minX, t.x0), maxX = std::min(s.maxX, t.x1 - 1);
    const int32_t minY = std::max(s.minY, t.y0), maxY = std::min(s.maxY, t.y1 - 1);
    if (minX > maxX || minY > maxY)
        return;
    using Varyings = const float (*)[4];
    const Corner a{s.invW[0], reinterpret_cast<Varyings>(cornerVaryings)};
    const Corner b{s.invW[1], reinterpret_cast<Varyings>(cornerVaryings + stride)};
    const Corner c{s.invW[2], reinterpret_cast<Varyings>(cornerVaryings + 2 * stride)};
    const float za = s.z[0], zb = s.z[1], zc = s.z[2];
    const bool counterClockwise = s.counterClockwise;
    const uint32_t cull = t.state->renderStates[D3DRS_CULLMODE];
    PixelContext context{t.state, &device, t.decoded, t.samplers};
    context.counterClockwise = counterClockwise;
    // Clockwise is the front unless clockwise triangles are the ones culled.
    context.frontFace = cull == D3DCULL_CW ? counterClockwise : !counterClockwise;
    const TriangleEdges edges(s, minX, minY);
    const int64_t* const e0 = edges.e0;
    const int64_t* const ex = edges.ex;
    const int64_t* const ey = edges.ey;
    const double invArea = s.invArea;
    if (t.quad) {
        if (record)
            record->valid = false;
        DrawQuads(t, a, b, c, za, zb, zc, e0, ex, ey, minX, maxX, minY, maxY, invArea);
        return;
    }
    // Pixels are shaded in 2x2 quads at even screen positions; the varyings of all four (also those
    // outside the triangle) give the derivatives that choose mip levels.
    const int varyingCount = int(std::min<uint32_t>(program.varyings, kVaryingCount));
    float varyings[4][kVaryingCount][4];
    float ddx[kVaryingCount][4], ddy[kVaryingCount][4];
    context.ddx = ddx;
    context.ddy = ddy;
    const int32_t quadX0 = minX & ~1, quadY0 = minY & ~1;
    const bool earlyDepth = EarlyDepthTest(t, program);
    // A quad program runs where ShadePixel would run the pixel program between an early depth test
    // (or none) and the merge.
    const bool depthOn = t.depth && t.state->renderStates[D3DRS_ZENABLE];
    const bool quadProgram = program.runQuad && RasterPixelPath(gPixelPath.load()) != RasterPixelPath::kGeneral &&
                             !program.writesDepth &&
                             !(t.depth && t.state->renderStates[D3DRS_STENCILENABLE] && StencilMaskOf(t.depth->format)) &&
                             (!depthOn || earlyDepth);
    // Programs that shade runs get the triangle's quads a run at a time; a triangle's quads do not
    // overlap, so the merges can wait for the run.
    RunScratch* const run = quadProgram && program.runQuads ? t.run : nullptr;
    const run::Corners corners{{a.invW, b.invW, c.invW},
                               {&a.varyings[0][0], &b.varyings[0][0], &c.varyings[0][0]},
                               varyingCount};
    // The triangle's quads, from its first even column and row to the odd ones after its last.
    const bool inside = (minX & ~1) >= t.x0 && (maxX | 1) < t.x1 && (minY & ~1) >= t.y0 && (maxY | 1) < t.y1;
    if (run)
        JoinRun(*run, t, program, context, earlyDepth, varyingCount);
    else if (t.run)
        FlushQuadRun(*t.run);
    QuadCoefficients coefficients;
    if (quadProgram && !run)
        coefficients.Set(a, b, c, varyingCount);
    const bool skipWhite = quadProgram && program.colorsAreNumbers && t.colorWrite == kWriteArgbAdd &&
                           !t.state->renderStates[D3DRS_ALPHATESTENABLE] &&
                           !(depthOn && t.state->renderStates[D3DRS_ZWRITEENABLE]);
    // The edge functions at each quad's top-left pixel, stepped a quad at a time (integers: the same
    // values as evaluating them at every pixel).
    int64_t rowW[3];
    for (int i = 0; i < 3; ++i)
        rowW[i] = e0[i] + ex[i] * (quadX0 - minX) + ey[i] * (quadY0 - minY);
    const bool depth24 = earlyDepth && IsDepth24Word(*t.depth);
    // Only runs behind the 24-bit test are kept.
    if (record && !(run && depth24)) {
        record->valid = false;
        record = nullptr;
    }
    // The 24-bit test's buffer and function, looked up once rather than at every quad.
    const uint8_t* const depthBytes = depth24 ? t.depth->bytes.data() : nullptr;
    const int32_t depthPitch = depth24 ? t.depth->pitch : 0;
    const uint32_t depthFunc = depth24 ? t.state->renderStates[D3DRS_ZFUNC] : 0;
    // Runs read the depth and colour of their quads' pixels once per pass, mostly after the previous
    // pass has pushed them out of the cache: the lines of the next row of quads are asked for while
    // a row is drawn (and those of the first row as it starts), so that their loads overlap.
    const bool prefetch = run != nullptr;
    // Whether every edge value of the quads fits the exact int64 to double conversion.
    const bool exactEdges = edges.Exact(quadX0, maxX, quadY0, maxY);
    const __m128i quadStep[3] = {_mm_set1_epi64x(2 * ex[0]), _mm_set1_epi64x(2 * ex[1]), _mm_set1_epi64x(2 * ex[2])};
    for (int32_t qy = quadY0; qy <= maxY; qy += 2) {
        // Rows and columns of the quads inside the bounds, as pixel bits.
        const unsigned rows = (qy >= minY ? 3u : 0u) | (qy + 1 <= maxY ? 12u : 0u);
        const uint8_t* const depthRow = depth24 ? depthBytes + int64_t(qy) * depthPitch : nullptr;
        int64_t w00[3] = {rowW[0], rowW[1], rowW[2]};
        for (int i = 0; i < 3; ++i)
            rowW[i] += 2 * ey[i];
        // Only the quads the triangle may reach: thin and small ones leave most of their bounds empty.
        int64_t reachedFirst = 0, reachedLast = (maxX - quadX0) / 2;
        if (exactEdges) {
            span::ReachedQuads(w00, ex, ey, reachedFirst, reachedLast);
            if (reachedFirst > reachedLast)
                continue;
            for (int i = 0; i < 3; ++i)
                w00[i] += 2 * reachedFirst * ex[i];
        }
        if (prefetch)
            PrefetchQuadRows(t, depth24, quadX0 + 2 * int32_t(reachedFirst), quadX0 + 2 * int32_t(reachedLast) + 1,
                             qy == quadY0 ? qy : qy + 2, std::min(qy + 3, maxY));
        // Edge i at the quad's pixels (0, 1) in top[i] and (2, 3) in bottom[i], stepped a quad at a time.
        __m128i top[3], bottom[3];
        for (int i = 0; i < 3; ++i) {
            top[i] = _mm_set_epi64x(w00[i] + ex[i], w00[i]);
            bottom[i] = _mm_set_epi64x(w00[i] + ey[i] + ex[i], w00[i] + ey[i]);
        }
        // The pixels of the row's two lines held by the run's quads of earlier triangles (`prior`; the
        // triangle's own quads never share a pixel) and by the row's quads (`mine`), kept here and
        // handed to the run at the row's end: through memory each quad would wait for the last one's.
        uint64_t prior[2] = {}, mine[2] = {};
        if (run && run->run.count) {
            prior[0] = run->held[uint32_t(qy) & 63u];
            prior[1] = run->held[uint32_t(qy + 1) & 63u];
        }
        const int32_t lastQuad = quadX0 + 2 * int32_t(reachedLast);
        for (int32_t qx = quadX0 + 2 * int32_t(reachedFirst); qx <= lastQuad; qx += 2) {
            const unsigned columns = (qx >= minX ? 5u : 0u) | (qx + 1 <= maxX ? 10u : 0u);
            // A pixel is in when no edge is negative there: the sign bit of the three edges' or.
            const unsigned outside =
                unsigned(_mm_movemask_pd(_mm_castsi128_pd(_mm_or_si128(_mm_or_si128(top[0], top[1]), top[2])))) |
                unsigned(_mm_movemask_pd(_mm_castsi128_pd(_mm_or_si128(_mm_or_si128(bottom[0], bottom[1]), bottom[2]))))
                    << 2;
            unsigned covered = ~outside & columns & rows;
            const __m128i edgeTop[3] = {top[0], top[1], top[2]}, edgeBottom[3] = {bottom[0], bottom[1], bottom[2]};
            for (int i = 0; i < 3; ++i) {
                top[i] = _mm_add_epi64(top[i], quadStep[i]);
                bottom[i] = _mm_add_epi64(bottom[i], quadStep[i]);
            }
            if (!covered)
                continue;
            // A pixel that a quad waiting in the run may still write is read after that quad's merge.
            const uint32_t shift = uint32_t(qx) & 63u;
            if (((prior[0] >> shift) & (covered & 3u)) | ((prior[1] >> shift) & (covered >> 2 & 3u))) {
                FlushQuadRun(*run);
                prior[0] = prior[1] = mine[0] = mine[1] = 0;
            }
            // White pixels stay white whatever passes the depth test: they are dropped before their
            // weights, depths and depth test are worked out (no depth is written here). A kept
            // record needs the test of every pixel: white ones are dropped after it.
            if (skipWhite && !record) {
                covered &= ~WhitePixels(*t.color, qx, qy, covered, (columns & rows) == 15);
                if (!covered)
                    continue;
            }
            // Barycentric weights by lane (bv[i] weighs corner i: edge i + 1 over the area, the third
            // one minus the others) and depths, kept in registers for the depth test and the run:
            // through memory, each quad's test would wait for its own depths' stores.
            __m128 bv[3];
            QuadWeights(edgeTop, edgeBottom, invArea, exactEdges, bv);
            const __m128 zv =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(bv[0], _mm_set1_ps(za)), _mm_mul_ps(bv[1], _mm_set1_ps(zb))),
                           _mm_mul_ps(bv[2], _mm_set1_ps(zc)));
            // The same in memory, for the paths that read them pixel by pixel.
            alignas(16) float z[4], bary[3][4];
            auto spill = [&] {
                _mm_store_ps(z, zv);
                for (int j = 0; j < 3; ++j)
                    _mm_store_ps(bary[j], bv[j]);
            };
            // Pixels hidden by the depth buffer are dropped before anything is interpolated; a
            // pixel's own test cannot change while its quad's other pixels are drawn.
            uint32_t depthValues[4] = {};
            if (depth24 && DepthTest24(depthRow + int64_t(qx) * 4, depthPitch, (columns & rows) == 15, depthFunc, zv,
                                       covered, depthValues)) {
            } else if (earlyDepth) {
                spill();
                for (int p = 0; p < 4; ++p)
                    if (covered & (1u << p)) {
                        depthValues[p] = QuantizeDepth(t.depth->format, z[p]);
                        if (!DepthPasses(t, qx + (p & 1), qy + (p >> 1), depthValues[p]))
                            covered &= ~(1u << p);
                    }
            }
            if (record) {
                record->Add(qx, qy, covered, (columns & rows) == 15);
                if (skipWhite && covered)
                    covered &= ~WhitePixels(*t.color, qx, qy, covered, (columns & rows) == 15);
            }
            if (!covered)
                continue;
            if (run) {
                AddQuadToRun(*run, bv, qx, qy, covered, (columns & rows) == 15, depthValues, corners, inside);
                mine[0] |= uint64_t(covered & 3u) << shift;
                mine[1] |= uint64_t(covered >> 2 & 3u) << shift;
                if (run->run.count >= run->limit) {
                    FlushQuadRun(*run);
                    prior[0] = prior[1] = mine[0] = mine[1] = 0;
                }
                continue;
            }
            spill();
            if (quadProgram) {
                ShadeQuadProgram(t, context, program, a, b, c, coefficients, bary, varyingCount, qx, qy, covered,
                                 (columns & rows) == 15, earlyDepth, depthValues);
                continue;
            }
            for (int p = 0; p < 4; ++p)
                InterpolatePixel(a, b, c, bary, p, varyingCount, &varyings[p][0][0], 1);
            for (int k = 0; k < varyingCount; ++k)
                for (int i = 0; i < 4; ++i) {
                    ddx[k][i] = varyings[1][k][i] - varyings[0][k][i];
                    ddy[k][i] = varyings[2][k][i] - varyings[0][k][i];
                }
            for (int p = 0; p < 4; ++p)
                if (covered & (1u << p))
                    ShadePixel(t, context, program, qx + (p & 1), qy + (p >> 1), z[p], varyings[p],
                               earlyDepth ? uint64_t(depthValues[p]) : UINT64_MAX);
        }
        if (run) {
            run->held[uint32_t(qy) & 63u] |= mine[0];
            run->held[uint32_t(qy + 1) & 63u] |= mine[1];
        }
    }
}

// A draw over the triangles of a kept coverage: its target, program and the records of its triangles
// (set-up, then varyings `stride` floats a corner), in the order of the coverage's.
struct CoveredLayer {
    const Target* target;
    const BuiltinProgram* program;
    size_t stride;
    const uint8_t* const* records;
};

// The varyings of triangle n (bit k for varying k, below `count`) that `layer` interpolates to what
// `before` left in the run: the same 1/w and the same corner values, bit for bit. Programs leave the
// run's varyings as they were, so those lanes need not be worked out again.
uint32_t VaryingsAsBefore(const CoveredLayer& before, const CoveredLayer& layer, uint32_t n, int count) {
    const uint8_t* was = before.records[n];
    const uint8_t* is = layer.records[n];
    if (std::memcmp(reinterpret_cast<const TriangleSetup*>(was)->invW, reinterpret_cast<const TriangleSetup*>(is)->invW,
                    sizeof TriangleSetup::invW) != 0)
        return 0;
    count = std::min(count, int(std::min<uint32_t>(before.program->varyings, kVaryingCount)));
    const auto* a = reinterpret_cast<const float*>(was + sizeof(TriangleSetup));
    const auto* b = reinterpret_cast<const float*>(is + sizeof(TriangleSetup));
    uint32_t same = 0;
    for (int k = 0; k < count; ++k) {
        bool equal = true;
        for (size_t corner = 0; corner < 3 && equal; ++corner)
            equal = std::memcmp(a + corner * before.stride + 4 * k, b + corner * layer.stride + 4 * k,
                                4 * sizeof(float)) == 0;
        same |= uint32_t(equal) << k;
    }
    return same;
}

// Draws `layers` in turn over the quads of `coverage`: its runs are made once, and each layer's
// program shades and merges every run. No pixel passed for two of the coverage's triangles, so each
// pixel still sees the layers one after the other. The thread's run is empty before and after.
void ShadeCoveredLayers(const CoverageRecord& coverage, const CoveredLayer* layers, size_t layerCount,
                        RunScratch& scratch, SoftDevice& device) {
    QuadRun& run = scratch.run;
    uint32_t limit = QuadRun::kMaxQuads;
    for (size_t l = 0; l < layerCount; ++l)
        limit = std::min(limit, QuadRun::QuadsFor(std::min<uint32_t>(layers[l].program->varyings, kVaryingCount)));
    run.varyings.stride = QuadRun::Varyings::StrideFor(limit);
    uint8_t passed[QuadRun::kMaxQuads];
    uint32_t partFirst[QuadRun::kMaxQuads], partTriangle[QuadRun::kMaxQuads];
    uint32_t parts = 0;
    bool counterClockwise = false, inside = true;
    auto shade = [&] {
        if (run.count == 0)
            return;
        for (size_t l = 0; l < layerCount; ++l) {
            const CoveredLayer& layer = layers[l];
            const Target& t = *layer.target;
            const auto& rs = t.state->renderStates;
            // White pixels stay white when added to (as the rasterizer leaves them out).
            const bool skipWhite =
                layer.program->colorsAreNumbers && t.colorWrite == kWriteArgbAdd && !rs[D3DRS_ALPHATESTENABLE];
            for (uint32_t q = 0; q < run.count; ++q)
                run.mask[q] = skipWhite ? passed[q] & ~WhitePixels(*t.color, run.x[q], run.y[q], passed[q],
                                                                    scratch.merges[q].whole)
                                        : passed[q];
            const int varyingCount = int(std::min<uint32_t>(layer.program->varyings, kVaryingCount));
            for (uint32_t k = 0; k < parts; ++k) {
                const uint8_t* record = layer.records[partTriangle[k]];
                const auto& setup = *reinterpret_cast<const TriangleSetup*>(record);
                const float* varyings = reinterpret_cast<const float*>(record + sizeof(TriangleSetup));
                const uint32_t kept = l ? VaryingsAsBefore(layers[l - 1], layer, partTriangle[k], varyingCount) : 0u;
                scratch.parts[k] = {partFirst[k],
                                    {{setup.invW[0], setup.invW[1], setup.invW[2]},
                                     {varyings, varyings + layer.stride, varyings + 2 * layer.stride},
                                     varyingCount,
                                     kept}};
            }
            PixelContext context{t.state, &device, t.decoded, t.samplers};
            context.counterClockwise = counterClockwise;
            context.frontFace = rs[D3DRS_CULLMODE] == D3DCULL_CW ? counterClockwise : !counterClockwise;
            scratch.target = &t;
            scratch.program = layer.program;
            scratch.context = RunContext(context);
            scratch.earlyDepth = true;
            scratch.inside = inside;
            ShadeRun(scratch, parts);
        }
        run.count = 0;
        parts = 0;
        inside = true;
    };
    const Target& bounds = *layers[0].target; // the layers' bounds are the same
    for (size_t n = 0; n < coverage.triangles.size(); ++n) {
        const uint32_t begin = n ? coverage.ends[n - 1] : 0, end = coverage.ends[n];
        if (begin == end)
            continue;
        const TriangleSetup& s = *coverage.triangles[n];
        // Programs see one side per run.
        if (run.count && s.counterClockwise != counterClockwise)
            shade();
        counterClockwise = s.counterClockwise;
        const int32_t minX = std::max(s.minX, bounds.x0), maxX = std::min(s.maxX, bounds.x1 - 1);
        const int32_t minY = std::max(s.minY, bounds.y0), maxY = std::min(s.maxY, bounds.y1 - 1);
        const bool whole = (minX & ~1) >= bounds.x0 && (maxX | 1) < bounds.x1 && (minY & ~1) >= bounds.y0 &&
                           (maxY | 1) < bounds.y1;
        const TriangleEdges edges(s, minX, minY);
        const bool exact = edges.Exact(minX & ~1, maxX, minY & ~1, maxY);
        for (uint32_t i = begin; i < end; ++i) {
            const CoveredQuad& quad = coverage.quads[i];
            if (run.count == limit)
                shade();
            const uint32_t q = run.count++;
            if (parts == 0 || partTriangle[parts - 1] != n) {
                partFirst[parts] = q;
                partTriangle[parts] = uint32_t(n);
                ++parts;
            }
            inside = inside && whole;
            // The weights as RasterTriangle works them out at the quad.
            __m128i top[3] = {}, bottom[3] = {};
            for (int e = 1; e < 3; ++e) {
                const int64_t w = edges.e0[e] + edges.ex[e] * (quad.x - minX) + edges.ey[e] * (quad.y - minY);
                top[e] = _mm_set_epi64x(w + edges.ex[e], w);
                bottom[e] = _mm_set_epi64x(w + edges.ey[e] + edges.ex[e], w + edges.ey[e]);
            }
            __m128 bv[3];
            QuadWeights(top, bottom, s.invArea, exact, bv);
            for (int j = 0; j < 3; ++j)
                _mm_storeu_ps(&scratch.weights[j][4 * q], bv[j]);
            run.x[q] = quad.x;
            run.y[q] = quad.y;
            passed[q] = quad.covered;
            scratch.merges[q].whole = quad.whole;
        }
    }
    shade();
    scratch.partCount = 0;
}

float ConstantDepthBias(const PipelineState& s) {
    const float bias = FloatOf(s.renderStates[D3DRS_DEPTHBIAS]);
    return std::isfinite(bias) ? bias : 0.0f;
}

// Lines follow the diamond rule: walking along the major axis, a pixel is drawn when the line leaves
// it, which it does on crossing the pixel's far half-way mark; the pixel the line ends in is left
// out. The minor coordinate is taken where the line crosses the pixel's centre.
void RasterLine(const Target& t, const BuiltinProgram& program, SoftDevice& device, const ScreenVertex& a,
                const ScreenVertex& b) {
    if (!std::isfinite(a.x + a.y + b.x + b.y))
        return;
    PixelContext context{t.state, &device, t.decoded, t.samplers};
    const float bias = ConstantDepthBias(*t.state);
    const bool xMajor = std::fabs(b.x - a.x) >= std::fabs(b.y - a.y);
    const double m0 = std::clamp(double(xMajor ? a.x : a.y), -double(kGuard), double(kGuard));
    const double m1 = std::clamp(double(xMajor ? b.x : b.y), -double(kGuard), double(kGuard));
    const double n0 = xMajor ? a.y : a.x, n1 = xMajor ? b.y : b.x;
    if (m0 == m1)
        return;
    int64_t first, last;
    if (m1 > m0) {
        first = int64_t(std::floor(m0 - 0.5)) + 1;
        last = int64_t(std::floor(m1 - 0.5));
    } else {
        first = int64_t(std::ceil(m1 + 0.5));
        last = int64_t(std::ceil(m0 + 0.5)) - 1;
    }
    // Only the span inside the drawing bounds is walked.
    first = std::max<int64_t>(first, xMajor ? t.x0 : t.y0);
    last = std::min<int64_t>(last, (xMajor ? t.x1 : t.y1) - 1);
    float varyings[kVaryingCount][4];
    for (int64_t m = first; m <= last; ++m) {
        const double f = std::clamp((double(m) - m0) / (m1 - m0), 0.0, 1.0);
        const int64_t n = int64_t(std::floor(n0 + (n1 - n0) * f + 0.5));
        const int64_t x = xMajor ? m : n, y = xMajor ? n : m;
        if (x < t.x0 || x >= t.x1 || y < t.y0 || y >= t.y1)
            continue;
        const float ff = float(f);
        const float invW = a.invW + (b.invW - a.invW) * ff;
        for (int k = 0; k < kVaryingCount; ++k)
            for (int i = 0; i < 4; ++i)
                varyings[k][i] = (a.varyings[k][i] + (b.varyings[k][i] - a.varyings[k][i]) * ff) / invW;
        ShadePixel(t, context, program, int32_t(x), int32_t(y), a.z + (b.z - a.z) * ff + bias, varyings);
    }
}

// A point of size one covers the pixel whose centre lies in the unit square around it (left and top
// edges included).
void RasterPoint(const Target& t, const BuiltinProgram& program, SoftDevice& device, const ScreenVertex& a) {
    if (!std::isfinite(a.x + a.y))
        return;
    const double x = std::ceil(double(a.x) - 0.5), y = std::ceil(double(a.y) - 0.5);
    if (x < t.x0 || x >= t.x1 || y < t.y0 || y >= t.y1)
        return;
    PixelContext context{t.state, &device, t.decoded, t.samplers};
    float varyings[kVaryingCount][4];
    for (int k = 0; k < kVaryingCount; ++k)
        for (int i = 0; i < 4; ++i)
            varyings[k][i] = a.varyings[k][i] / a.invW;
    ShadePixel(t, context, program, int32_t(x), int32_t(y), a.z + ConstantDepthBias(*t.state), varyings);
}

// A clipping plane: the part of clip space where p·position + offset is not negative is kept.
struct ClipPlane {
    float p[4];
    float offset;
    float Distance(const VertexOutput& v) const {
        return p[0] * v.position[0] + p[1] * v.position[1] + p[2] * v.position[2] + p[3] * v.position[3] + offset;
    }
};

// The guard band's half width in normalized device units: a square far outside the viewport, so
// that screen positions stay where the fixed-point edge functions are exact (inside it, the drawing
// bounds do the side clipping pixel by pixel).
float GuardOf(const PipelineState& s) {
    return kGuard / float(std::max<uint32_t>({s.viewport.Width, s.viewport.Height, 1u}));
}

// The guard band's sides come first among a draw's planes.
constexpr size_t kGuardPlanes = 4;

// The planes a draw is clipped by. With D3DRS_CLIPPING on: 0 <= z <= w and the enabled user planes.
// Always: w > 0 and the guard band's sides.
std::vector<ClipPlane> ClipPlanesOf(const PipelineState& s) {
    std::vector<ClipPlane> planes;
    const float guard = GuardOf(s);
    planes.push_back({{1, 0, 0, guard}, 0});
    planes.push_back({{-1, 0, 0, guard}, 0});
    planes.push_back({{0, 1, 0, guard}, 0});
    planes.push_back({{0, -1, 0, guard}, 0});
    if (s.renderStates[D3DRS_CLIPPING]) {
        planes.push_back({{0, 0, 1, 0}, 0});
        planes.push_back({{0, 0, -1, 1}, 0});
        const uint32_t enabled = s.renderStates[D3DRS_CLIPPLANEENABLE];
        for (size_t i = 0; i < s.clipPlanes.size(); ++i)
            if (enabled & (1u << i)) {
                const auto& c = s.clipPlanes[i];
                planes.push_back({{c[0], c[1], c[2], c[3]}, 0});
            }
    }
    planes.push_back({{0, 0, 0, 1}, -1e-6f});
    return planes;
}

// The planes four at a time, by component, for testing a vertex against four in one go with the
// operations of ClipPlane::Distance. The lanes past the last plane are all zero, which fail only
// where a component is not finite, as the real planes then do too (each has a zero coefficient).
class PlaneGroups {
public:
    explicit PlaneGroups(const std::vector<ClipPlane>& planes) : groups((planes.size() + 3) / 4) {
        for (size_t i = 0; i < planes.size(); ++i) {
            Group& g = groups[i / 4];
            for (int c = 0; c < 4; ++c)
                g.p[c][i % 4] = planes[i].p[c];
            g.offset[i % 4] = planes[i].offset;
        }
    }
    // Whether the vertex is inside every plane.
    bool Inside(const VertexOutput& v) const {
        const __m128 x = _mm_set1_ps(v.position[0]), y = _mm_set1_ps(v.position[1]);
        const __m128 z = _mm_set1_ps(v.position[2]), w = _mm_set1_ps(v.position[3]);
        for (const Group& g : groups) {
            __m128 d = _mm_mul_ps(_mm_loadu_ps(g.p[0]), x);
            d = _mm_add_ps(d, _mm_mul_ps(_mm_loadu_ps(g.p[1]), y));
            d = _mm_add_ps(d, _mm_mul_ps(_mm_loadu_ps(g.p[2]), z));
            d = _mm_add_ps(d, _mm_mul_ps(_mm_loadu_ps(g.p[3]), w));
            d = _mm_add_ps(d, _mm_loadu_ps(g.offset));
            if (_mm_movemask_ps(_mm_cmpge_ps(d, _mm_setzero_ps())) != 15)
                return false;
        }
        return true;
    }

private:
    struct Group {
        float p[4][4] = {}; // component c of plane lane
        float offset[4] = {};
    };
    std::vector<Group> groups;
};

// Clips a convex polygon by each plane in turn (Sutherland and Hodgman), in place.
void ClipPolygon(std::vector<VertexOutput>& polygon, std::vector<VertexOutput>& scratch,
                 std::span<const ClipPlane> planes) {
    for (const ClipPlane& plane : planes) {
        if (polygon.size() < 3)
            break;
        scratch.clear();
        for (size_t i = 0; i < polygon.size(); ++i) {
            const VertexOutput& p = polygon[i];
            const VertexOutput& q = polygon[(i + 1) % polygon.size()];
            const float dp = plane.Distance(p), dq = plane.Distance(q);
            if (dp >= 0)
                scratch.push_back(p);
            if ((dp >= 0) != (dq >= 0))
                scratch.push_back(Between(p, q, dp / (dp - dq)));
        }
        polygon.swap(scratch);
    }
}

// Clips a segment by the planes; false when nothing is left.
bool ClipSegment(VertexOutput& a, VertexOutput& b, const std::vector<ClipPlane>& planes) {
    float t0 = 0, t1 = 1;
    for (const ClipPlane& plane : planes) {
        const float da = plane.Distance(a), db = plane.Distance(b);
        if (!(da >= 0) && !(db >= 0))
            return false;
        if (da < 0)
            t0 = std::max(t0, da / (da - db));
        else if (db < 0)
            t1 = std::min(t1, da / (da - db));
    }
    if (!(t0 < t1))
        return false;
    const VertexOutput from = a;
    if (t0 > 0)
        a = Between(from, b, t0);
    if (t1 < 1)
        b = Between(from, b, t1);
    return true;
}

// --- Threads and tiles ---

std::atomic<uint32_t> gThreadSetting{0};

std::atomic<int32_t> gBusyElsewhere{-1};
// The last judge of any pool, where a new pool starts: a device made on a crowded machine would
// otherwise draw its first frames as on a free one until its own threads had waited enough to tell.
std::atomic<bool> gLastCrowded{false};
// The count of free looks that frees a crowded machine is the process's too: it follows how long the
// machine's load has lasted, which a new device does not change.
std::mutex gCrowdingMutex;
CrowdingJudge gCrowding;

// The processors the process may run on, looked up again every tenth of a second, not at every draw.
uint32_t UsableProcessors() {
    static std::atomic<uint32_t> usable{0};
    static std::atomic<int64_t> lookedUp{0};
    using Clock = std::chrono::steady_clock;
    const int64_t now = Clock::now().time_since_epoch().count();
    if (usable.load(std::memory_order_relaxed) == 0 ||
        now - lookedUp.load(std::memory_order_relaxed) > Clock::duration(std::chrono::milliseconds(100)).count()) {
        usable.store(platform::UsableProcessorCount(), std::memory_order_relaxed);
        lookedUp.store(now, std::memory_order_relaxed);
    }
    return usable.load(std::memory_order_relaxed);
}

// The setting, or every processor, but never more threads than the processors the process may run
// on: threads beyond those only wait for one another, and a frame waits for the last of them.
uint32_t ThreadsWanted() {
    const uint32_t setting = gThreadSetting.load(), processors = UsableProcessors();
    return std::clamp<uint32_t>(setting ? std::min(setting, processors) : processors, 1, 64);
}

} // namespace

void SetRasterThreadCount(uint32_t count) { gThreadSetting.store(count); }
void SetRasterProcessorsBusyElsewhere(int32_t count) { gBusyElsewhere.store(count); }
void SetRasterPixelPath(RasterPixelPath path) {
    gPixelPath.store(int(path));
    gQuadSamplingWide.store(path == RasterPixelPath::kBest);
}
uint32_t RasterThreadCount() { return ThreadsWanted(); }

// A line or point after clipping and the viewport, waiting to be drawn tile by tile.
struct Primitive {
    Primitive() {} // left unset: batches fill them in place
    enum Kind : uint8_t { kTriangle, kLine, kPoint } kind; // triangles only for the raster observer
    ScreenVertex v[3];
};

constexpr int32_t kTileSize = 64; // even, so that no pixel quad straddles two tiles
// pixels; what a line or point counts for when a batch's work is judged (a short line)
constexpr uint64_t kLinePixels = 16;
// pixels; a batch whose triangles' bounds hold fewer is drawn by the calling thread alone: waking
// the pool costs more than its tiles take (tens of microseconds)
constexpr uint64_t kSmallBatchPixels = 8192;
// pixels; on a crowded machine a draw into bounds (or a clear of a rectangle) holding fewer is done
// by the calling thread alone. There a sleeping worker wakes hundreds of microseconds late, and one
// put aside while it holds a tile keeps the frame waiting for milliseconds: frames of a few hundred
// by a few hundred pixels drew no faster on all threads than on one. Batches of larger bounds are
// shared out as on a free machine: a large frame's many middling draws were slower on the caller
// alone where the machine was only partly busy.
constexpr uint64_t kCrowdedFramePixels = 131072;
// Draws queued at most before their tiles are drawn: each keeps a copy of the device's state.
constexpr size_t kMostQueued = 64;

// Copies `count` floats, a multiple of four: vertex records are a few vectors long, too short for
// the library's copy to pay for its call.
inline void CopyFloats(float* to, const float* from, size_t count) {
    for (size_t i = 0; i < count; i += 4)
        _mm_storeu_ps(to + i, _mm_loadu_ps(from + i));
}

// The tiles of a draw's bounds.
struct TileGrid {
    int32_t tx0 = 0, ty0 = 0, wide = 0, high = 0;
    uint32_t Count() const { return uint32_t(wide) * uint32_t(high); }
};

// Makes room for `more` elements, at least doubling the capacity when it grows.
template <class T>
void Reserve(std::vector<T>& v, size_t more) {
    if (v.size() + more > v.capacity())
        v.reserve(std::max(v.size() + more, 2 * v.capacity()));
}

// A run of consecutive primitives of a draw, set up by one thread, with its own list per tile.
// Chunks are drawn in order, so that every tile sees the primitives in submission order whichever
// thread set them up.
// Each triangle is written as one record (its TriangleSetup, then its three corners' varyings) in
// the order the triangles come, and Sort copies each tile entry's record into tile order: the tiles
// then read their triangles one after the other (reading them in place from the tile lists drew the
// frame more slowly than the copy costs).
struct alignas(64) AssemblyChunk {
    static constexpr uint32_t kOther = 1u << 31; // marks an entry of `others` in the tile lists
    struct AlignedFree {
        void operator()(uint8_t* p) const { ::operator delete(p, std::align_val_t(64)); }
    };
    std::unique_ptr<uint8_t, AlignedFree> records; // `triangleCount` records of `recordBytes` each
    std::unique_ptr<uint8_t, AlignedFree> tileRecords; // the records by tile entry (Sort)
    size_t tileRecordCapacity = 0;
    size_t recordCapacity = 0;                     // bytes
    size_t recordBytes = 0;
    uint32_t triangleCount = 0;
    std::vector<Primitive> others;
    std::vector<Primitive> observed; // with a raster observer: the primitives as they came
    // The tiles of the primitives as they come, then (Sort) each tile's entries by tile:
    // tileItems[tileStart[i]] up to tileItems[tileStart[i + 1]] for tile i.
    std::vector<uint32_t> binnedTile, binnedItem;
    std::vector<uint32_t> tileStart, tileItems;
    // Clipping scratch.
    std::vector<VertexOutput> polygon, scratch;
    std::vector<GuardCorner> corners, cornerScratch;
    std::vector<ScreenVertex> screen;
    std::vector<std::array<double, 2>> exact; // the screen positions of `screen`

    bool sorted = false; // Sort has run since the last entry came
    uint64_t pixels = 0; // the bounds' pixels of its triangles, and kLinePixels per line or point
    // The tiles its entries reach, in tiles of the grid (empty while x0 > x1).
    int32_t x0 = INT32_MAX, x1 = -1, y0 = INT32_MAX, y1 = -1;

    // Empties the chunk for records of triangles with `stride` floats of varyings a corner.
    void Clear(size_t stride) {
        sorted = false;
        pixels = 0;
        x0 = y0 = INT32_MAX;
        x1 = y1 = -1;
        recordBytes = sizeof(TriangleSetup) + 3 * stride * sizeof(float);
        triangleCount = 0;
        others.clear();
        observed.clear();
        binnedTile.clear();
        binnedItem.clear();
    }
    // Makes room for `more` records, at least doubling the room when it grows.
    void ReserveRecords(size_t more) {
        const size_t used = size_t(triangleCount) * recordBytes, wanted = used + more * recordBytes;
        if (wanted <= recordCapacity)
            return;
        const size_t capacity = std::max(wanted, 2 * recordCapacity);
        std::unique_ptr<uint8_t, AlignedFree> grown(static_cast<uint8_t*>(::operator new(capacity, std::align_val_t(64))));
        if (used)
            std::memcpy(grown.get(), records.get(), used);
        records = std::move(grown);
        recordCapacity = capacity;
    }
    // Where the next record goes; it is kept by ++triangleCount.
    uint8_t* NextRecord() {
        ReserveRecords(1);
        return records.get() + size_t(triangleCount) * recordBytes;
    }
    const uint8_t* Record(uint32_t item) const { return records.get() + size_t(item) * recordBytes; }
    // Puts an entry into the tiles its pixels [x0, x1] x [y0, y1] reach (inside the grid's bounds).
    void Bin(const TileGrid& grid, uint32_t item, int32_t left, int32_t right, int32_t top, int32_t bottom) {
        const int32_t tx0 = left / kTileSize - grid.tx0, tx1 = right / kTileSize - grid.tx0;
        const int32_t ty0 = top / kTileSize - grid.ty0, ty1 = bottom / kTileSize - grid.ty0;
        for (int32_t ty = ty0; ty <= ty1; ++ty)
            for (int32_t tx = tx0; tx <= tx1; ++tx) {
                binnedTile.push_back(uint32_t(ty) * uint32_t(grid.wide) + uint32_t(tx));
                binnedItem.push_back(item);
            }
        x0 = std::min(x0, tx0);
        x1 = std::max(x1, tx1);
        y0 = std::min(y0, ty0);
        y1 = std::max(y1, ty1);
    }
    // Orders the entries by tile, keeping their order within each tile (a counting sort), with
    // their records.
    void Sort(uint32_t tiles) {
        tileStart.assign(size_t(tiles) + 1, 0);
        for (uint32_t tile : binnedTile)
            ++tileStart[tile + 1];
        for (uint32_t i = 0; i < tiles; ++i)
            tileStart[i + 1] += tileStart[i];
        tileItems.resize(binnedItem.size());
        const size_t bytes = binnedItem.size() * recordBytes;
        if (bytes > tileRecordCapacity) {
            tileRecordCapacity = std::max(bytes, 2 * tileRecordCapacity);
            tileRecords.reset(static_cast<uint8_t*>(::operator new(tileRecordCapacity, std::align_val_t(64))));
        }
        for (size_t k = 0; k < binnedItem.size(); ++k) {
            const uint32_t at = tileStart[binnedTile[k]]++, item = binnedItem[k];
            tileItems[at] = item;
            if (!(item & kOther))
                CopyFloats(reinterpret_cast<float*>(tileRecords.get() + size_t(at) * recordBytes),
                           reinterpret_cast<const float*>(Record(item)), recordBytes / sizeof(float));
        }
        // The running starts now stand at each tile's end: shift them back.
        for (uint32_t i = tiles; i > 0; --i)
            tileStart[i] = tileStart[i - 1];
        sorted = true;
        tileStart[0] = 0;
    }
};

// What a drawing thread keeps for one queued draw: its samplers and quad set-up, made the first time
// the thread draws a tile of it, and what its program works out from the draw's constants.
struct DrawSetup {
    DecodedTextures decoded;
    SamplerCache samplers[kSamplerCount];
    PixelContext context{};
    quad::Draw quad;
    DrawScratch program;
    bool quadOn = false;
    bool ready = false;
};

// A drawing thread's scratch, so that no two threads write the same cache. The room is kept by the
// pool from flush to flush (made afresh at every draw, its tens of kilobytes a thread were fresh
// pages at every draw).
struct BatchScratch {
    std::unique_ptr<RunScratch> run = std::make_unique<RunScratch>();
    DecodedLevels levels;         // shared by the draws of a flush: no texture changes during one
    std::deque<DrawSetup> setups; // by queued draw
    std::vector<std::pair<uint32_t, uint32_t>> runs; // a tile's entries in each chunk
    std::vector<Target> targets;                     // by queued draw, for the tile being drawn
    CoverageRecord coverage; // of the tile's draw whose coverage later draws take
    std::vector<CoveredLayer> layers;
    std::vector<std::vector<const uint8_t*>> layerRecords;

    // Forgets the last flush's textures and set-ups, with room for `draws` queued draws.
    void StartFlush(size_t draws) {
        levels.clear();
        if (setups.size() < draws)
            setups.resize(draws);
        if (targets.size() < draws)
            targets.resize(draws);
        for (size_t i = 0; i < draws; ++i)
            setups[i].ready = false;
    }
};

// A draw whose primitives wait in the pool's chunks, or a clear. Consecutive draws and clears into
// the same targets are queued and their tiles drawn together: each tile then draws every queued
// draw in turn while its colours and depths stay in the thread's cache, and the pool's threads meet
// once for all of them instead of once a draw.
struct QueuedDraw {
    PipelineState state; // the device's as the draw found it: the device's own moves on
    Target target{};     // of `state`, without the drawing thread's parts
    const BuiltinProgram* program = nullptr;
    size_t stride = 0;
    TileGrid grid;
    size_t firstChunk = 0, endChunk = 0; // of the pool's order
    uint64_t boundsPixels = 0;           // of the drawing bounds
    // A clear of `clearRect` of the targets instead (no state, program or chunks): Clear's flags,
    // colour, depth and stencil.
    bool clear = false;
    RECT clearRect{};
    uint32_t clearFlags = 0, clearColor = 0, clearStencil = 0;
    float clearZ = 0;
};

// Library threads that run the tasks of one job at a time together with the thread that hands it
// out. Tasks are taken in any order; each must touch only what no other task touches. The caller
// waits for the tasks to finish, not for every worker to wake: a worker the system schedules late
// finds the job taken and sleeps again.
class RasterPool {
public:
    explicit RasterPool(uint32_t threads) : size(threads) {
        for (uint32_t i = 1; i < threads; ++i)
            if (platform::LibraryThread* thread = platform::LibraryThreadStart(&RasterPool::Main, this))
                workers.push_back(thread);
    }
    ~RasterPool() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (platform::LibraryThread* thread : workers)
            platform::LibraryThreadJoin(thread);
    }
    RasterPool(const RasterPool&) = delete;
    RasterPool& operator=(const RasterPool&) = delete;

    const uint32_t size;
    // Set while a draw keeps every job on the calling thread (Run runs them as RunHere does).
    bool callerOnly = false;
    // The vertex tables of the device's draws, kept to spare their allocation at every draw.
    // Records of `4 + 4 * varyings` floats: the clip-space position or the screen position and
    // 1/w, then the varyings the draw's pixel program reads.
    std::vector<float> vertexTable, screenTable;
    // The chunks of primitives waiting for the tiles, in submission order.
    std::vector<AssemblyChunk*> order;
    // Where they are kept, by the thread that set them up (worker), from draw to draw: a thread that
    // takes a chunk another thread last filled has to fetch every line of it from that thread's
    // cache (that cost setting up a triangle on eight threads several times what it cost on one).
    std::vector<std::deque<AssemblyChunk>> workerChunks = std::vector<std::deque<AssemblyChunk>>(size);
    std::vector<size_t> workerChunksUsed = std::vector<size_t>(size, 0);
    // An empty chunk from worker's own, in the order until the batch is drawn.
    AssemblyChunk& TakeChunk(uint32_t worker, size_t stride) {
        std::deque<AssemblyChunk>& own = workerChunks[worker];
        if (workerChunksUsed[worker] == own.size())
            own.emplace_back();
        AssemblyChunk& chunk = own[workerChunksUsed[worker]++];
        chunk.Clear(stride);
        return chunk;
    }
    // Gives the chunks of a drawn batch back.
    void ReleaseChunks() {
        order.clear();
        std::fill(workerChunksUsed.begin(), workerChunksUsed.end(), size_t(0));
    }
    // A draw's vertex indices and used-vertex marks, kept likewise.
    std::vector<int64_t> indices;
    std::vector<uint8_t> groupDone;
    // Each thread's scratch for drawing tiles (worker numbers), kept likewise.
    std::vector<BatchScratch> batchScratch = std::vector<BatchScratch>(size);
    // The draws waiting for their tiles, the first `queued` of `queue` (kept likewise), and the
    // primitives of their chunks.
    std::deque<QueuedDraw> queue;
    size_t queued = 0;
    size_t queuedPrimitives = 0;
    // The targets of the queued draws (where the first one drew).
    PixelStore* queuedColor = nullptr;
    PixelStore* queuedDepth = nullptr;

    // The fewest pixels a draw's bounds (or a cleared rectangle) need for its work to be shared out.
    uint64_t SharedFrom() {
        if (workers.empty())
            return UINT64_MAX;
        return Crowded() ? kCrowdedFramePixels : kSmallBatchPixels;
    }

    // Runs task(index, worker) for every index below count; worker numbers the thread (0 is the
    // caller) so that tasks can use per-thread scratch.
    // The same on the calling thread alone, for jobs smaller than waking the workers.
    template <class Task>
    void RunHere(uint32_t count, const Task& task) {
        platform::FloatTrapsSuspend();
        for (uint32_t i = 0; i < count; ++i)
            task(i, 0);
        platform::FloatTrapsResume();
    }

    template <class Task>
    void Run(uint32_t count, const Task& task) {
        const Job job{[](const void* f, uint32_t index, uint32_t worker) { (*static_cast<const Task*>(f))(index, worker); },
                      &task};
        RunJob(count, job);
    }

private:
    // A task without the indirection and allocation of a std::function: the tile loop calls it often.
    struct Job {
        void (*call)(const void* task, uint32_t index, uint32_t worker);
        const void* task;
    };

public:
    // Whether the machine is crowded: the pool's threads waited for a processor a fifth or more of
    // the time they were ready to run (or, where the system does not tell that, other programs'
    // runnable threads and the pool's own are more than the processors). On such a machine a thread
    // that spins between jobs uses up its share of a processor and is then put aside for
    // milliseconds, maybe holding a task the job waits for, while a thread that sleeps is run soon
    // after it is woken: the pool's threads then sleep between draws at once. (Fewer threads are no
    // cure: each thread gets its share of the processors, and one thread drew a frame beside eight
    // busy programs at half the speed of eight.) The waits are what the threads met, not a count of
    // runnable threads: niced programs, which take little from the pool's threads, count too in the
    // system's count. Looked up again every 20 ms. A crowded pool whose caller draws alone counts a
    // look as free only where the system's count also leaves half the processors to the pool
    // (FreeLookCounts): the caller alone may find a processor that the workers would not. A niced load
    // that keeps half of them runnable then keeps the pool's small frames on the caller.
    bool Crowded() {
        using Clock = std::chrono::steady_clock;
        const int32_t pinned = gBusyElsewhere.load(std::memory_order_relaxed);
        const Clock::time_point now = Clock::now();
        if (pinned < 0 && now - lookedAtLoad < std::chrono::milliseconds(20))
            return crowded.load(std::memory_order_relaxed);
        lookedAtLoad = now;
        bool full;
        if (pinned >= 0) {
            full = uint64_t(pinned) + size > UsableProcessors();
        } else {
            // The system's count holds this thread and the workers awake (spinning or drawing).
            auto busyElsewhere = [&] {
                const uint32_t runnable = platform::RunnableThreadCount(), ours = 1 + awake.load(std::memory_order_relaxed);
                return runnable > ours ? runnable - ours : 0;
            };
            if (!WaitedMuch(full))
                full = uint64_t(busyElsewhere()) + size > UsableProcessors();
            else if (!full && crowded.load(std::memory_order_relaxed))
                full = !FreeLookCounts(busyElsewhere(), platform::ProcessorCount());
            std::lock_guard<std::mutex> lock(gCrowdingMutex);
            full = gCrowding.Look(full, crowded.load(std::memory_order_relaxed), now);
        }
        crowded.store(full, std::memory_order_relaxed);
        gLastCrowded.store(full, std::memory_order_relaxed);
        return full;
    }

    // Keeps the workers with a draw between its jobs: open for the whole of a draw that hands jobs
    // to the workers, by the thread that draws. One opened within another leaves it as it is.
    struct DrawSpan {
        DrawSpan(RasterPool& pool, bool open)
            : pool(pool), open(open && pool.draws.load(std::memory_order_relaxed) % 2 == 0) {
            if (open)
                pool.draws.fetch_add(1, std::memory_order_relaxed);
        }
        ~DrawSpan() {
            if (open)
                pool.draws.fetch_add(1, std::memory_order_relaxed);
        }
        DrawSpan(const DrawSpan&) = delete;
        DrawSpan& operator=(const DrawSpan&) = delete;
        RasterPool& pool;
        const bool open;
    };

private:
    void RunJob(uint32_t count, const Job& task) {
        platform::FloatTrapsSuspend();
        if (workers.empty() || count <= 1 || callerOnly) {
            for (uint32_t i = 0; i < count; ++i)
                task.call(task.task, i, 0);
            platform::FloatTrapsResume();
            return;
        }
        const bool sleepAtOnce = Crowded(); // looked up first, for the workers' next waits
        uint32_t generation;
        {
            std::lock_guard<std::mutex> lock(mutex);
            job = &task;
            jobCount = count;
            finished.store(0);
            generation = ++jobGeneration;
            next.store(uint64_t(generation) << 32);
            published.store(generation, std::memory_order_release);
        }
        // On a crowded machine the caller leaves the tasks to the workers, which ask for short
        // slices and so get a processor back soon after the system puts them aside: the caller, put
        // aside while it holds a task, would keep the whole job waiting for the slice of another
        // program. It joins in only when no worker has come for a task within a millisecond.
        if (sleepAtOnce)
            LeaveToWorkers(count);
        // Spinning workers take tasks at once; sleeping ones are woken at once for a job of many
        // tasks, for one of few only where it is long.
        CallerWork(task, count, generation, count >= 4 * size);
        // The tasks still running when the caller runs out are few and mostly short: waking a
        // sleeping caller would take longer than they do, unless the machine is crowded.
        if (!sleepAtOnce)
            SpinUntil(kCallerSpin, [&] { return finished.load(std::memory_order_acquire) == count; });
        {
            std::unique_lock<std::mutex> lock(mutex);
            done.wait(lock, [&] { return finished.load() == count; });
            job = nullptr;
        }
        platform::FloatTrapsResume();
    }

    // Whether the pool's threads (the caller and the workers) waited for a processor a fifth or more
    // of the time they were ready to run since the last look, into `full`; the last answer where
    // they ran too little since then to tell. False when the system does not tell the waits.
    bool WaitedMuch(bool& full) {
        platform::ThreadSchedTimes sum{0, 0}, one;
        const uint32_t caller = platform::CurrentThreadId();
        if (!platform::ThreadSchedTimesOf(caller, one))
            return false;
        sum = one;
        uint32_t counted = 1;
        for (uint32_t i = 0; i + 1 < size; ++i) {
            const uint32_t id = workerIds[i].load(std::memory_order_acquire);
            if (id != 0 && platform::ThreadSchedTimesOf(id, one)) {
                sum.ranNs += one.ranNs;
                sum.waitedNs += one.waitedNs;
                ++counted;
            }
        }
        // Another caller or another set of workers starts the sums again.
        const bool comparable = caller == lastCaller && counted == lastCounted;
        const uint64_t ran = sum.ranNs - lastTimes.ranNs, waited = sum.waitedNs - lastTimes.waitedNs;
        lastCaller = caller;
        lastCounted = counted;
        lastTimes = sum;
        constexpr uint64_t kEnoughNs = 2'000'000;
        full = comparable && ran + waited >= kEnoughNs ? waited * 5 >= ran + waited
                                                       : crowded.load(std::memory_order_relaxed);
        return true;
    }

    // Wakes every worker for the job just published and waits while they take its tasks, until
    // they are done or a millisecond passes in which none was taken.
    void LeaveToWorkers(uint32_t count) {
        wake.notify_all();
        std::unique_lock<std::mutex> lock(mutex);
        uint32_t claimed = 0;
        while (!done.wait_for(lock, std::chrono::milliseconds(1), [&] { return finished.load() == count; })) {
            const uint32_t now = std::min(count, uint32_t(next.load(std::memory_order_relaxed)));
            if (now == claimed)
                return;
            claimed = now;
        }
    }

    // Work on the calling thread. It wakes a sleeping worker (WakeAnother) at once where `soon`, else
    // once its tasks so far say that the rest will take more than a few times what waking one costs
    // it (`wakeCost`, kept here): a worker woken for less only makes the job later.
    void CallerWork(const Job& task, uint32_t count, uint32_t generation, bool soon) {
        using Clock = std::chrono::steady_clock;
        bool woken = false;
        const Clock::time_point start = Clock::now();
        for (uint32_t done = 0;; ++done) {
            if (!woken && (soon || done > 0)) {
                const uint32_t claimed = std::min(count, uint32_t(next.load(std::memory_order_relaxed)));
                const Clock::time_point now = Clock::now();
                if (soon || (now - start) * (count - claimed) > 4 * wakeCost * done) {
                    woken = true;
                    if (WakeAnother(generation, count)) {
                        const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - now);
                        if (took > std::chrono::microseconds(1))
                            wakeCost = (3 * wakeCost + std::min<std::chrono::nanoseconds>(took, std::chrono::milliseconds(1))) / 4;
                    }
                }
            }
            uint64_t claim = next.load();
            do {
                if (uint32_t(claim >> 32) != generation || uint32_t(claim) >= count)
                    return;
            } while (!next.compare_exchange_weak(claim, claim + 1));
            task.call(task.task, uint32_t(claim), 0);
            finished.fetch_add(1);
        }
    }

    // Takes tasks of the job `generation` while it has some left.
    void Work(const Job& task, uint32_t count, uint32_t generation, uint32_t worker) {
        for (;;) {
            uint64_t claim = next.load();
            do {
                if (uint32_t(claim >> 32) != generation || uint32_t(claim) >= count)
                    return;
            } while (!next.compare_exchange_weak(claim, claim + 1));
            task.call(task.task, uint32_t(claim), worker);
            if (finished.fetch_add(1) + 1 == count) {
                std::lock_guard<std::mutex> lock(mutex);
                done.notify_one();
            }
        }
    }

    static void Main(void* argument) {
        auto* pool = static_cast<RasterPool*>(argument);
        // Values from programs may be anything; the drawing code tests finiteness instead of trapping.
        platform::FloatTrapsSuspend();
        uint32_t seen = 0, worker;
        std::chrono::nanoseconds spin = kWorkerSpin;
        {
            std::lock_guard<std::mutex> lock(pool->mutex);
            worker = ++pool->started;
        }
        pool->workerIds[worker - 1].store(platform::CurrentThreadId(), std::memory_order_release);
        // A worker wakes for a job the draw then waits for: on a busy machine it should take a
        // processor at once, not when the program running there ends its slice (milliseconds).
        platform::ThreadRequestShortSlices(kWorkerSliceUs);
        for (;;) {
            const Job* task;
            uint32_t count;
            // A draw hands out several jobs in quick succession (vertices, triangles, tiles): a
            // worker stays with the draw until its end, waiting for its next job on the processor,
            // which spares the caller waking it for every job (that takes longer than many of
            // those jobs' tasks), unless the system puts it aside. Between draws it waits a little
            // for the next one, as long as its last waits found one in time (SpinForJob). On a
            // crowded machine it sleeps at once: there a thread that spins takes the processor
            // from the threads that draw, the process's own among them.
            const bool crowded = pool->crowded.load(std::memory_order_relaxed);
            if (!crowded) {
                pool->SpinWhileDrawing(seen);
                pool->SpinForJob(seen, spin);
            }
            {
                std::unique_lock<std::mutex> lock(pool->mutex);
                // A job of the draw under way that the others finished first: wait for the draw's
                // next job as before, not asleep.
                if (!crowded && !pool->job && pool->jobGeneration != seen &&
                    pool->draws.load(std::memory_order_relaxed) % 2 == 1 && !pool->stopping) {
                    seen = pool->jobGeneration;
                    continue;
                }
                pool->awake.fetch_sub(1, std::memory_order_relaxed);
                pool->wake.wait(lock, [&] { return pool->stopping || (pool->job && pool->jobGeneration != seen); });
                pool->awake.fetch_add(1, std::memory_order_relaxed);
                if (pool->stopping)
                    return;
                seen = pool->jobGeneration;
                task = pool->job;
                count = pool->jobCount;
            }
            if (pool->WakeAnother(seen, count))
                pool->WakeAnother(seen, count);
            pool->Work(*task, count, seen, worker);
        }
    }

    // Wakes one more sleeping worker while the job `generation` has tasks left for it beside the
    // waker's own. The caller wakes the first worker only and each woken worker two more: waking a
    // thread takes a system call (a hundred microseconds each on some virtual machines, most of a
    // small job), which the caller would otherwise spend on every worker before its first task. A
    // job of few tasks so wakes few workers.
    // True when it asked for one.
    bool WakeAnother(uint32_t generation, uint32_t count) {
        const uint64_t claim = next.load(std::memory_order_relaxed);
        if (uint32_t(claim >> 32) != generation || uint64_t(uint32_t(claim)) + 2 > count)
            return false;
        wake.notify_one();
        return true;
    }

    // A worker's wait for the next job on the processor. `spin` is how long it may wait: halved down
    // to kLeastSpin when the wait found nothing (between frames, or a caller that hands out little),
    // so that idle workers soon go to sleep almost at once, and set back to the full wait when a job
    // came in time.
    void SpinForJob(uint32_t seen, std::chrono::nanoseconds& spin) const {
        const bool found = SpinUntil(spin, [&] {
            return published.load(std::memory_order_acquire) != seen || stopping.load(std::memory_order_relaxed);
        });
        spin = found ? kWorkerSpin : std::max(kLeastSpin, spin / 2);
    }

    // A worker's wait on the processor for the next job of the draw under way; it gives up when the
    // draw ends, the system puts it aside or the caller keeps the draw to itself for a millisecond.
    void SpinWhileDrawing(uint32_t seen) const {
        const uint32_t draw = draws.load(std::memory_order_relaxed);
        if (draw % 2 == 0)
            return;
        SpinUntil(std::chrono::milliseconds(1), [&] {
            return published.load(std::memory_order_acquire) != seen || draws.load(std::memory_order_relaxed) != draw ||
                   stopping.load(std::memory_order_relaxed);
        });
    }

    static constexpr std::chrono::nanoseconds kWorkerSpin = std::chrono::microseconds(200);
    static constexpr std::chrono::nanoseconds kCallerSpin = std::chrono::microseconds(200);
    static constexpr std::chrono::nanoseconds kLeastSpin = std::chrono::microseconds(10);
    // The workers' time slice: the shortest the system grants.
    static constexpr uint32_t kWorkerSliceUs = 100;

    // Waits on the processor for up to `limit` until `ready` holds; false when it gave up. It gives
    // up at once when the system put it aside for a while (other programs want the processors):
    // spinning then only takes time from the threads it waits for.
    template <class Ready>
    static bool SpinUntil(std::chrono::nanoseconds limit, const Ready& ready) {
        constexpr auto kPutAside = std::chrono::microseconds(30);
        auto last = std::chrono::steady_clock::now();
        const auto until = last + limit;
        for (;;) {
            for (int i = 0; i < 32; ++i) {
                if (ready())
                    return true;
                _mm_pause();
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= until || now - last > kPutAside)
                return ready();
            last = now;
        }
    }

    std::vector<platform::LibraryThread*> workers;
    std::mutex mutex;
    std::condition_variable wake, done;
    const Job* job = nullptr; // null between jobs
    uint32_t jobCount = 0, started = 0, jobGeneration = 0;
    std::atomic<bool> crowded{gLastCrowded.load(std::memory_order_relaxed)}; // the last Crowded()
    // What waking a sleeping worker took the caller lately.
    std::chrono::nanoseconds wakeCost{std::chrono::microseconds(50)};
    std::atomic<uint32_t> awake{size - 1};     // workers not asleep
    std::chrono::steady_clock::time_point lookedAtLoad{};
    std::atomic<uint64_t> next{0};      // the job's generation above the next task's index
    std::atomic<uint32_t> finished{0}; // tasks of the job done
    std::atomic<uint32_t> published{0}; // jobGeneration, for workers that spin
    std::atomic<bool> stopping{false};
    std::atomic<uint32_t> draws{0}; // opens and closes of DrawSpans: odd while one is open
    // The workers' kernel thread ids (0 until a worker has started) and the sums WaitedMuch last saw.
    std::unique_ptr<std::atomic<uint32_t>[]> workerIds = std::make_unique<std::atomic<uint32_t>[]>(size);
    uint32_t lastCaller = 0, lastCounted = 0;
    platform::ThreadSchedTimes lastTimes{0, 0};
};

namespace {

void DrawQueued(SoftDevice& device, RasterPool& pool);

// The device's pool, started or restarted with the number of threads wanted.
RasterPool& PoolOf(SoftDevice& device) {
    const uint32_t threads = ThreadsWanted();
    if (!device.rasterPool || device.rasterPool->size != threads) {
        if (device.rasterPool)
            DrawQueued(device, *device.rasterPool);
        device.rasterPool = std::make_shared<RasterPool>(threads);
    }
    return *device.rasterPool;
}

// Asks for the cache lines of `bytes` bytes at `p` ahead of their use.
inline void Prefetch(const uint8_t* p, size_t bytes) {
    for (size_t at = 0; at < bytes; at += 64)
        __builtin_prefetch(p + at);
}

// Asks for the rows of the target's colours and depths within the drawing bounds.
void PrefetchTile(const Target& t) {
    if (t.x0 >= t.x1 || t.y0 >= t.y1)
        return;
    auto rows = [&](PixelStore* store) {
        if (!store || store->pixelBytes == 0 || uint32_t(t.x1) > store->width || uint32_t(t.y1) > store->height)
            return;
        const size_t bytes = size_t(t.x1 - t.x0) * store->pixelBytes;
        for (int32_t y = t.y0; y < t.y1; ++y) {
            const uint8_t* row = store->At(uint32_t(t.x0), uint32_t(y));
            for (size_t at = 0; at < bytes; at += 64)
                _mm_prefetch(reinterpret_cast<const char*>(row + at), _MM_HINT_T1);
            _mm_prefetch(reinterpret_cast<const char*>(row + bytes - 1), _MM_HINT_T1);
        }
    };
    rows(t.color);
    rows(t.depth);
}

// Clears `part` of the targets as Clear does with `flags` (the parts inside each store).
void ClearPart(PixelStore* color, PixelStore* depth, const RECT& part, uint32_t flags, D3DCOLOR value, float z,
               uint32_t stencil) {
    if (part.left >= part.right || part.top >= part.bottom)
        return;
    if (color && (flags & D3DCLEAR_TARGET)) {
        RECT r = part;
        if (ClipRect(r, color->Bounds()))
            FillStore(*color, r, value);
    }
    if (depth && (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) {
        RECT r = part;
        if (ClipRect(r, depth->Bounds()))
            ClearDepthStencil(*depth, r, (flags & D3DCLEAR_ZBUFFER) != 0, z, (flags & D3DCLEAR_STENCIL) != 0, stencil);
    }
}

// Whether every triangle of a queued draw goes through runs behind an early 24-bit depth test: what
// it covers in a tile is then its triangles' and the depth buffer's alone.
bool TestsDepthInRuns(const QueuedDraw& q) {
    if (q.clear || !q.program || !q.target.color || !q.target.depth)
        return false;
    const BuiltinProgram& p = *q.program;
    return p.runQuad && p.runQuads && !p.writesDepth &&
           RasterPixelPath(gPixelPath.load()) != RasterPixelPath::kGeneral && EarlyDepthTest(q.target, p) &&
           IsDepth24Word(*q.target.depth);
}

// Whether a draw that writes the depths of the pixels that pass tests with a function that passes a
// depth against itself and orders depths. Then, where no pixel passed for two of its triangles, a
// draw over the same triangles with the same test afterwards passes the same pixels: a pixel keeps
// the depth it had, or takes that of the one triangle that passed there (and failed the others before
// it); discarded pixels and those the alpha test drops keep theirs.
bool PassesItsOwnDepths(const QueuedDraw& q) {
    const uint32_t func = q.state.renderStates[D3DRS_ZFUNC];
    return func == D3DCMP_LESSEQUAL || func == D3DCMP_EQUAL || func == D3DCMP_GREATEREQUAL || func == D3DCMP_ALWAYS;
}

// Whether two queued draws set up as many triangles and the same first and last ones: then keeping the
// first one's coverage is likely to pay (the tiles check every triangle).
bool LikelySameMesh(const RasterPool& pool, const QueuedDraw& a, const QueuedDraw& b) {
    struct Ends {
        uint64_t count = 0;
        const AssemblyChunk *first = nullptr, *last = nullptr;
    };
    auto ends = [&](const QueuedDraw& q) {
        Ends e;
        for (size_t k = q.firstChunk; k < q.endChunk; ++k) {
            const AssemblyChunk* chunk = pool.order[k];
            if (!chunk->triangleCount)
                continue;
            e.count += chunk->triangleCount;
            e.first = e.first ? e.first : chunk;
            e.last = chunk;
        }
        return e;
    };
    const Ends ea = ends(a), eb = ends(b);
    auto setup = [](const AssemblyChunk* chunk, uint32_t item) {
        return *reinterpret_cast<const TriangleSetup*>(chunk->Record(item));
    };
    return ea.count && ea.count == eb.count && SameCoverage(setup(ea.first, 0), setup(eb.first, 0)) &&
           SameCoverage(setup(ea.last, ea.last->triangleCount - 1), setup(eb.last, eb.last->triangleCount - 1));
}

// For each queued draw, the earlier one whose coverage it may take where their triangles in a tile are
// the same (-1 for none): a run of draws without depth writes into one depth buffer with one test and
// bounds takes the first one's, which may write depths where it passes its own. Any other draw or a
// clear ends the run.
std::vector<int32_t> CoverageSources(const RasterPool& pool, size_t drawCount) {
    std::vector<int32_t> from(drawCount, -1);
    int32_t first = -1;
    for (size_t d = 0; d < drawCount; ++d) {
        const QueuedDraw& q = pool.queue[d];
        if (!TestsDepthInRuns(q)) {
            first = -1;
            continue;
        }
        const bool writes = q.state.renderStates[D3DRS_ZWRITEENABLE] != 0;
        if (first >= 0 && !writes) {
            const QueuedDraw& f = pool.queue[size_t(first)];
            if (f.target.depth == q.target.depth && f.target.color == q.target.color &&
                f.target.x0 == q.target.x0 && f.target.y0 == q.target.y0 && f.target.x1 == q.target.x1 &&
                f.target.y1 == q.target.y1 &&
                f.state.renderStates[D3DRS_ZFUNC] == q.state.renderStates[D3DRS_ZFUNC] && LikelySameMesh(pool, f, q)) {
                from[d] = first;
                continue;
            }
        }
        first = !writes || PassesItsOwnDepths(q) ? int32_t(d) : -1;
    }
    return from;
}

// Draws the queued draws: the targets are cut into tiles, and each tile draws every queued draw's
// primitives in submission order, so that the frame is the same whichever thread draws a tile.
void DrawQueued(SoftDevice& device, RasterPool& pool) {
    const size_t drawCount = pool.queued;
    if (drawCount == 0)
        return;
    struct Release {
        RasterPool& pool;
        const bool callerOnly = pool.callerOnly;
        ~Release() {
            pool.ReleaseChunks();
            pool.queued = 0;
            pool.queuedPrimitives = 0;
            pool.callerOnly = callerOnly;
        }
    } release{pool};
    const QuadLoop quadLoop = QuadLoopWanted();
    std::vector<BatchScratch>& scratch = pool.batchScratch;
    // Shared out only where some draw's bounds are worth waking the workers for.
    uint64_t widest = 0;
    for (size_t d = 0; d < drawCount; ++d)
        widest = std::max(widest, pool.queue[d].boundsPixels);
    pool.callerOnly = widest < pool.SharedFrom();
    const RasterPool::DrawSpan drawSpan(pool, !pool.callerOnly);
    // Chunks set up on the pool were sorted by their own task; the others are sorted here.
    std::vector<std::pair<uint32_t, uint32_t>> unsorted; // chunk, tiles of its draw's grid
    for (size_t d = 0; d < drawCount; ++d) {
        const QueuedDraw& q = pool.queue[d];
        for (size_t k = q.firstChunk; k < q.endChunk; ++k)
            if (!pool.order[k]->sorted)
                unsorted.emplace_back(uint32_t(k), q.grid.Count());
    }
    pool.Run(uint32_t(unsorted.size()),
             [&](uint32_t index, uint32_t) { pool.order[unsorted[index].first]->Sort(unsorted[index].second); });
    // Only the tiles some entry reaches are visited (in tiles of the target): a small draw reaches a
    // few of hundreds.
    uint64_t pixels = 0;
    int32_t x0 = INT32_MAX, x1 = -1, y0 = INT32_MAX, y1 = -1;
    for (size_t d = 0; d < drawCount; ++d) {
        const QueuedDraw& q = pool.queue[d];
        if (q.clear) {
            const RECT& r = q.clearRect;
            pixels += q.boundsPixels;
            x0 = std::min(x0, r.left / kTileSize);
            x1 = std::max(x1, (r.right - 1) / kTileSize);
            y0 = std::min(y0, r.top / kTileSize);
            y1 = std::max(y1, (r.bottom - 1) / kTileSize);
            continue;
        }
        for (size_t k = q.firstChunk; k < q.endChunk; ++k) {
            const AssemblyChunk& chunk = *pool.order[k];
            pixels += chunk.pixels;
            if (chunk.x0 > chunk.x1)
                continue;
            x0 = std::min(x0, q.grid.tx0 + chunk.x0);
            x1 = std::max(x1, q.grid.tx0 + chunk.x1);
            y0 = std::min(y0, q.grid.ty0 + chunk.y0);
            y1 = std::max(y1, q.grid.ty0 + chunk.y1);
        }
    }
    if (x0 > x1)
        return;
    for (BatchScratch& own : scratch)
        own.StartFlush(drawCount);
    // Layers over one mesh: what the first of them covers in a tile is kept for the others.
    const std::vector<int32_t> coverageFrom = CoverageSources(pool, drawCount);
    std::vector<uint8_t> coverageKept(drawCount, 0);
    for (int32_t from : coverageFrom)
        if (from >= 0)
            coverageKept[size_t(from)] = 1;
    const size_t chunkCount = pool.order.size();
    const uint32_t reachedWide = uint32_t(x1 - x0 + 1);
    const uint32_t reached = reachedWide * uint32_t(y1 - y0 + 1);
    auto drawTile = [&](uint32_t reachedIndex, uint32_t worker) {
        // Down the columns: the tiles drawn at the same time lie one above the other, where no
        // cache line holds two of them and the processors' prefetching of the next line takes none
        // of a neighbour's lines while it writes them (side by side, that cost a third of the speed
        // of two threads).
        const uint32_t reachedHigh = reached / reachedWide;
        const int32_t tx = x0 + int32_t(reachedIndex / reachedHigh), ty = y0 + int32_t(reachedIndex % reachedHigh);
        BatchScratch& own = scratch[worker];
        // The tile's entries in every chunk are looked up together and their first records asked
        // for at once: other threads wrote them, and taken one after the other each would wait
        // for its own trip to memory.
        own.runs.assign(chunkCount, {0u, 0u});
        const RECT tile = {tx * kTileSize, ty * kTileSize, (tx + 1) * kTileSize, (ty + 1) * kTileSize};
        bool any = false;
        for (size_t d = 0; d < drawCount; ++d) {
            const QueuedDraw& q = pool.queue[d];
            if (q.clear) {
                RECT part = q.clearRect;
                any = ClipRect(part, tile) || any;
                continue;
            }
            const int32_t gx = tx - q.grid.tx0, gy = ty - q.grid.ty0;
            if (gx < 0 || gy < 0 || gx >= q.grid.wide || gy >= q.grid.high)
                continue;
            const uint32_t index = uint32_t(gy) * uint32_t(q.grid.wide) + uint32_t(gx);
            for (size_t k = q.firstChunk; k < q.endChunk; ++k) {
                const AssemblyChunk& chunk = *pool.order[k];
                const uint32_t begin = chunk.tileStart[index], end = chunk.tileStart[index + 1];
                own.runs[k] = {begin, end};
                if (begin != end) {
                    any = true;
                    const uint32_t item = chunk.tileItems[begin];
                    if (!(item & AssemblyChunk::kOther))
                        Prefetch(chunk.tileRecords.get() + size_t(begin) * chunk.recordBytes, chunk.recordBytes);
                }
            }
        }
        if (!any)
            return;
        // The tile's colours and depths were last touched a whole pass of tiles ago: asked for at
        // once, their rows arrive together instead of one wait after the other in the first clear or
        // triangles.
        Target whole{};
        whole.color = pool.queuedColor;
        whole.depth = pool.queuedDepth;
        if (whole.color) {
            RECT r = tile;
            ClipRect(r, whole.color->Bounds());
            whole.x0 = r.left, whole.y0 = r.top, whole.x1 = r.right, whole.y1 = r.bottom;
            PrefetchTile(whole);
        }
        CoverageRecord& coverage = own.coverage;
        auto drawnHere = [&](size_t d) {
            const QueuedDraw& q = pool.queue[d];
            bool drawn = false;
            for (size_t k = q.firstChunk; k < q.endChunk && !drawn; ++k)
                drawn = own.runs[k].first != own.runs[k].second;
            return drawn;
        };
        // The draw's target in the tile, its set-up made the first time the thread draws it.
        auto targetOf = [&](size_t d) -> const Target& {
            const QueuedDraw& q = pool.queue[d];
            Target& t = own.targets[d];
            t = q.target;
            DrawSetup& setup = own.setups[d];
            if (!setup.ready) {
                setup.decoded.levels = &own.levels;
                MakeSamplerCaches(*t.state, setup.decoded, setup.samplers);
                setup.context = PixelContext{t.state, &device, &setup.decoded, setup.samplers};
                setup.quadOn = quadLoop && MakeQuadDraw(t, *q.program, setup.context, setup.quad);
                setup.program.owner = nullptr; // a program's draw scratch starts empty at every draw
                setup.ready = true;
            }
            t.samplers = setup.samplers;
            t.decoded = &setup.decoded;
            t.run = own.run.get();
            t.drawScratch = &setup.program;
            if (setup.quadOn) {
                t.quad = &setup.quad;
                t.quadLoop = quadLoop;
            }
            t.x0 = std::max(t.x0, tx * kTileSize);
            t.y0 = std::max(t.y0, ty * kTileSize);
            t.x1 = std::min(t.x1, (tx + 1) * kTileSize);
            t.y1 = std::min(t.y1, (ty + 1) * kTileSize);
            return t;
        };
        // Whether the draw's triangles in the tile are those of the kept coverage, with their records
        // in `records`.
        auto coveredAgain = [&](size_t d, std::vector<const uint8_t*>& records) {
            const QueuedDraw& q = pool.queue[d];
            records.clear();
            for (size_t k = q.firstChunk; k < q.endChunk; ++k) {
                const AssemblyChunk& chunk = *pool.order[k];
                for (uint32_t n = own.runs[k].first; n < own.runs[k].second; ++n) {
                    const uint8_t* record = chunk.tileRecords.get() + size_t(n) * chunk.recordBytes;
                    if ((chunk.tileItems[n] & AssemblyChunk::kOther) || records.size() >= coverage.triangles.size() ||
                        !SameCoverage(*reinterpret_cast<const TriangleSetup*>(record),
                                      *coverage.triangles[records.size()]))
                        return false;
                    records.push_back(record);
                }
            }
            return records.size() == coverage.triangles.size() && !own.setups[d].quadOn;
        };
        for (size_t d = 0; d < drawCount; ++d) {
            const QueuedDraw& q = pool.queue[d];
            if (coverageKept[d])
                coverage.Start(d, d);
            if (q.clear) {
                RECT part = q.clearRect;
                ClipRect(part, tile);
                ClearPart(q.target.color, q.target.depth, part, q.clearFlags, q.clearColor, q.clearZ, q.clearStencil);
                continue;
            }
            if (!drawnHere(d))
                continue;
            const Target& t = targetOf(d);
            // This draw and the next ones over the kept coverage's triangles shade its quads in turn.
            const int32_t from = coverageFrom[d];
            if (from >= 0 && coverage.first == size_t(from) && coverage.draw < d && coverage.valid &&
                !coverage.overlaps) {
                size_t layers = 0;
                for (size_t next = d; next < drawCount && coverageFrom[next] == from && drawnHere(next); ++next) {
                    if (own.layerRecords.size() <= layers)
                        own.layerRecords.resize(layers + 1);
                    targetOf(next);
                    if (!coveredAgain(next, own.layerRecords[layers]))
                        break;
                    ++layers;
                }
                if (layers) {
                    own.layers.resize(layers);
                    for (size_t l = 0; l < layers; ++l)
                        own.layers[l] = {&own.targets[d + l], pool.queue[d + l].program, pool.queue[d + l].stride,
                                         own.layerRecords[l].data()};
                    ShadeCoveredLayers(coverage, own.layers.data(), layers, *own.run, device);
                    d += layers - 1;
                    continue;
                }
            }
            // A draw of the run that could not take the coverage kept keeps its own for the next ones.
            const bool keeps = coverageKept[d] || (from >= 0 && d + 1 < drawCount && coverageFrom[d + 1] == from);
            if (keeps && !coverageKept[d])
                coverage.Start(d, size_t(from));
            CoverageRecord* const keep = keeps && !own.setups[d].quadOn ? &coverage : nullptr;
            if (keeps && !keep)
                coverage.valid = false;
            for (size_t k = q.firstChunk; k < q.endChunk; ++k) {
                const AssemblyChunk& chunk = *pool.order[k];
                const auto [begin, end] = own.runs[k];
                for (uint32_t n = begin; n < end; ++n) {
                    const uint32_t item = chunk.tileItems[n];
                    if (n + 1 < end && !(chunk.tileItems[n + 1] & AssemblyChunk::kOther))
                        Prefetch(chunk.tileRecords.get() + size_t(n + 1) * chunk.recordBytes, chunk.recordBytes);
                    if (!(item & AssemblyChunk::kOther)) {
                        const uint8_t* record = chunk.tileRecords.get() + size_t(n) * chunk.recordBytes;
                        const auto* setup = reinterpret_cast<const TriangleSetup*>(record);
                        RasterTriangle(t, *q.program, device, *setup,
                                       reinterpret_cast<const float*>(record + sizeof(TriangleSetup)), q.stride,
                                       keep && keep->valid ? keep : nullptr);
                        if (keep) {
                            keep->triangles.push_back(setup);
                            keep->ends.push_back(uint32_t(keep->quads.size()));
                        }
                        continue;
                    }
                    if (keep)
                        keep->valid = false;
                    const Primitive& p = chunk.others[item & ~AssemblyChunk::kOther];
                    FlushQuadRun(*t.run);
                    if (p.kind == Primitive::kLine)
                        RasterLine(t, *q.program, device, p.v[0], p.v[1]);
                    else
                        RasterPoint(t, *q.program, device, p.v[0]);
                }
            }
            FlushQuadRun(*t.run);
        }
    };
    // Tiles are independent: one thread drawing them all draws the same frame.
    if (pixels < kSmallBatchPixels)
        pool.RunHere(reached, drawTile);
    else
        pool.Run(reached, drawTile);
}

// Hands a batch to the raster observer: each triangle's vertices back in clip space (depth from -w
// to w) with the varyings the pixel program reads.
void ObserveBatch(SoftDevice& device, const Target& t, uint32_t varyings, const std::vector<Primitive>& batch) {
    const D3DVIEWPORT9& vp = t.state->viewport;
    const float depthRange = vp.MaxZ - vp.MinZ;
    std::vector<float> vertices;
    uint32_t lines = 0, points = 0;
    for (const Primitive& p : batch) {
        if (p.kind != Primitive::kTriangle) {
            ++(p.kind == Primitive::kLine ? lines : points);
            continue;
        }
        for (const ScreenVertex& v : p.v) {
            const float w = 1 / v.invW;
            const float z = depthRange != 0 ? (v.z - vp.MinZ) / depthRange : 0;
            const float position[4] = {((v.x - float(vp.X)) / (0.5f * float(vp.Width)) - 1) * w,
                                       (1 - (v.y - float(vp.Y)) / (0.5f * float(vp.Height))) * w, (2 * z - 1) * w, w};
            vertices.insert(vertices.end(), position, position + 4);
            for (uint32_t k = 0; k < varyings; ++k)
                for (int i = 0; i < 4; ++i)
                    vertices.push_back(v.varyings[k][i] * w);
        }
    }
    const int32_t bounds[4] = {t.x0, t.y0, t.x1, t.y1};
    ObserveDraw(device, t.depth != nullptr, bounds, varyings, vertices, lines, points);
}

} // namespace

// Stream frequency settings (SetStreamSourceFreq).
constexpr uint32_t kIndexedData = D3DSTREAMSOURCE_INDEXEDDATA;
constexpr uint32_t kInstanceData = D3DSTREAMSOURCE_INSTANCEDATA;
constexpr uint32_t kFrequencyMask = 0x3FFFFFFF;

namespace {

// Where an element's value goes in the vertex program's input; null when no input takes it.
float* ElementSlot(const FetchElement& e, VertexInput& in) {
    switch (e.usage) {
    case D3DDECLUSAGE_POSITION: return e.usageIndex < 2 ? (e.usageIndex ? in.position1 : in.position) : nullptr;
    case D3DDECLUSAGE_POSITIONT: return in.position;
    case D3DDECLUSAGE_NORMAL: return e.usageIndex == 0 ? in.normal : nullptr;
    case D3DDECLUSAGE_TANGENT: return e.usageIndex == 0 ? in.tangent : nullptr;
    case D3DDECLUSAGE_BINORMAL: return e.usageIndex == 0 ? in.binormal : nullptr;
    case D3DDECLUSAGE_BLENDWEIGHT:
        return e.usageIndex == 0 ? in.blendWeight : e.usageIndex < 10 ? in.blendWeightMore[e.usageIndex - 1] : nullptr;
    case D3DDECLUSAGE_BLENDINDICES: return e.usageIndex == 0 ? in.blendIndices : nullptr;
    case D3DDECLUSAGE_TEXCOORD: return e.usageIndex < 9 ? in.texcoord[e.usageIndex] : nullptr;
    case D3DDECLUSAGE_COLOR: return e.usageIndex < 2 ? in.color[e.usageIndex] : nullptr;
    default: return nullptr;
    }
}

// One element's fetch with its stream resolved once per draw.
struct FetchStep {
    const uint8_t* base = nullptr; // null for a stream without a buffer
    uint64_t size = 0;             // bytes readable from base
    uint64_t offset = 0, stride = 0;
    uint32_t typeSize = 0;
    uint32_t divider = 1;    // instances per element of instance data
    int32_t slot = -1;       // byte offset of its input in VertexInput; -1 when no input takes it
    uint8_t type = 0;
    bool perInstance = false; // advances once per `divider` instances instead of once per vertex
    bool cached = false;      // read once per instance (CacheInstance)
};

} // namespace


HRESULT RasterDraw(SoftDevice& device, const DrawCall& call) {
    PipelineState& s = device.state;
    SoftSurface* rt = device.renderTarget;
    if (!CanConvert(rt->desc.Format))
        return D3DERR_INVALIDCALL;
    const BuiltinProgram& vs = s.vertexShader ? *s.vertexShader->program : kFixedVertex;
    const BuiltinProgram& ps = s.pixelShader ? *s.pixelShader->program : kFixedPixel;
    std::vector<FetchElement> elements = ElementsOf(s);

    // Vertex count the primitives need.
    uint32_t count = call.primitiveCount;
    uint32_t needed = 0;
    switch (call.type) {
    case D3DPT_POINTLIST: needed = count; break;
    case D3DPT_LINELIST: needed = 2 * count; break;
    case D3DPT_LINESTRIP: needed = count + 1; break;
    case D3DPT_TRIANGLELIST: needed = 3 * count; break;
    case D3DPT_TRIANGLESTRIP: case D3DPT_TRIANGLEFAN: needed = count + 2; break;
    default: return D3DERR_INVALIDCALL;
    }
    // Held here: a change of the thread count replaces the device's pool at its next draw, once the
    // old pool's queue is drawn.
    PoolOf(device);
    const std::shared_ptr<RasterPool> keeper = device.rasterPool;
    // Indices of the primitives' vertices.
    std::vector<int64_t>& indices = keeper->indices;
    indices.resize(needed);
    int64_t lowest = 0, highest = -1;
    if (call.indexed) {
        SoftIndexBuffer* ib = s.indices;
        const bool narrow = ib->format == D3DFMT_INDEX16;
        if ((uint64_t(call.startIndex) + needed) * (narrow ? 2 : 4) > ib->store.bytes.size())
            return D3DERR_INVALIDCALL;
        // Each width in its own loop, so that its reads and bounds vectorize.
        auto read = [&](auto word) {
            using Word = decltype(word);
            const uint8_t* from = ib->store.bytes.data() + uint64_t(call.startIndex) * sizeof(Word);
            Word low = std::numeric_limits<Word>::max(), high = 0;
            for (uint32_t i = 0; i < needed; ++i) {
                Word index;
                std::memcpy(&index, from + size_t(i) * sizeof(Word), sizeof(Word));
                low = std::min(low, index);
                high = std::max(high, index);
                indices[i] = int64_t(index) + call.baseVertex;
            }
            lowest = int64_t(low) + call.baseVertex;
            highest = int64_t(high) + call.baseVertex;
        };
        if (narrow)
            read(uint16_t{});
        else
            read(uint32_t{});
    } else {
        for (uint32_t i = 0; i < needed; ++i)
            indices[i] = int64_t(call.startVertex) + i;
        lowest = int64_t(call.startVertex);
        highest = lowest + int64_t(needed) - 1;
    }
    // Instancing: stream 0 marked as indexed data repeats the draw for its count of instances.
    const bool instanced = call.indexed && !call.upVertices && (s.streams[0].frequency & kIndexedData);
    const uint32_t instances = instanced ? std::max(1u, s.streams[0].frequency & kFrequencyMask) : 1;
    // Fetch and transform each distinct vertex once per instance: in a table over the indices' range
    // when it is compact, else in a map.
    if (lowest < 0)
        return D3DERR_INVALIDCALL;
    const bool dense = highest - lowest < int64_t(needed) * 4 + 65536;
    // Tables kept by the device's pool from draw to draw; only the entries of used vertices
    // (denseDone) are written and read.
    const size_t denseCount = dense ? size_t(highest - lowest + 1) : 0;
    // Vertices of large draws are processed on the pool in slices of the index range. Instances of
    // small meshes are processed on the pool a group at a time instead, each into its own slot of
    // the tables; their primitives are then put together in instance order.
    constexpr size_t kSlice = 256;
    const size_t slices = (denseCount + kSlice - 1) / kSlice;
    constexpr size_t kGroupBytes = size_t(8) << 20;
    // Triangles keep only the varyings the pixel program reads (and the quad loops the first two),
    // and so do the vertex tables.
    const size_t triangleVaryings = std::clamp<size_t>(ps.varyings, 2, kVaryingCount);
    const size_t recordFloats = 4 + 4 * triangleVaryings;
    const size_t slotBytes = std::max<size_t>(1, denseCount * (2 * recordFloats * sizeof(float) + 1));
    const uint32_t groupSize = dense && slices == 1 && instances > 1
                                   ? uint32_t(std::clamp<size_t>(kGroupBytes / slotBytes, 1, std::min<size_t>(instances, 256)))
                                   : 1;
    if (keeper->vertexTable.size() < denseCount * groupSize * recordFloats) {
        keeper->vertexTable.resize(denseCount * groupSize * recordFloats);
        keeper->screenTable.resize(denseCount * groupSize * recordFloats);
    }
    // A draw of one instance at a time (its vertices too many for one slice, or one instance) has no
    // pass of its own over the vertices: the tasks that set up its primitives transform each vertex
    // the first time one of them needs it, and the others wait for that one. This spares the draw
    // a job on the pool, and a vertex is mostly used where it was transformed.
    const bool lazy = dense && groupSize == 1;
    // A list drawn without indices uses each vertex once: its vertices go straight to the task that
    // sets up their primitive, without the shared tables and their marks.
    const bool unique = lazy && !call.indexed &&
                        (call.type == D3DPT_TRIANGLELIST || call.type == D3DPT_LINELIST || call.type == D3DPT_POINTLIST);
    // Per slot: 0 unused (lazily: not transformed yet), 1 used (lazily: being transformed),
    // 2 transformed, 3 transformed and inside every plane.
    std::vector<uint8_t>& groupDone = keeper->groupDone;
    groupDone.assign(denseCount * groupSize, 0);
    if (dense && !lazy)
        for (uint32_t slot = 0; slot < groupSize; ++slot)
            for (int64_t index : indices)
                groupDone[slot * denseCount + size_t(index - lowest)] = 1;
    std::vector<uint8_t> groupFailed(groupSize, 0);
    // The current instance's slot.
    const float* denseOut = keeper->vertexTable.data();
    const float* denseScreen = keeper->screenTable.data();
    uint8_t* denseDone = groupDone.data();
    std::map<int64_t, VertexOutput> sparseOut;
    // Vertices inside every plane go to the screen once (denseDone 3), not once per primitive.
    const std::vector<ClipPlane> planes = ClipPlanesOf(s);
    const float guard = GuardOf(s);
    const PlaneGroups planeGroups(planes);
    auto inside = [&](const VertexOutput& v) { return planeGroups.Inside(v); };

    Target t{&rt->store, device.depthStencil ? &device.depthStencil->store : nullptr, &s, 0, 0, 0, 0, nullptr, nullptr};
    t.colorWrite = ColorWriteOf(rt->store, s);
    const D3DVIEWPORT9& vp = s.viewport;
    t.x0 = int32_t(vp.X);
    t.y0 = int32_t(vp.Y);
    t.x1 = std::min<int32_t>(int32_t(vp.X + vp.Width), int32_t(rt->store.width));
    t.y1 = std::min<int32_t>(int32_t(vp.Y + vp.Height), int32_t(rt->store.height));
    if (s.renderStates[D3DRS_SCISSORTESTENABLE]) {
        t.x0 = std::max(t.x0, s.scissor.left);
        t.y0 = std::max(t.y0, s.scissor.top);
        t.x1 = std::min(t.x1, s.scissor.right);
        t.y1 = std::min(t.y1, s.scissor.bottom);
    }
    if (t.depth && (t.depth->width < uint32_t(std::max(t.x1, 0)) || t.depth->height < uint32_t(std::max(t.y1, 0))))
        t.depth = nullptr; // a smaller depth buffer is not used
    // Draws queued into other targets are drawn first.
    if (keeper->queued && (keeper->queuedColor != t.color || keeper->queuedDepth != t.depth))
        DrawQueued(device, *keeper);
    // A draw into bounds this small runs on the calling thread alone, its vertices and set-up too:
    // waking the workers costs more than all its pixels take.
    struct CallerOnly {
        RasterPool& pool;
        ~CallerOnly() { pool.callerOnly = false; }
    } callerOnly{*keeper};
    const uint64_t boundsPixels = uint64_t(std::max(t.x1 - t.x0, 0)) * uint64_t(std::max(t.y1 - t.y0, 0));
    keeper->callerOnly = boundsPixels < keeper->SharedFrom();
    const RasterPool::DrawSpan drawSpan(*keeper, !keeper->callerOnly);

    const uint32_t fill = s.renderStates[D3DRS_FILLMODE];
    TileGrid grid;
    if (t.x0 < t.x1 && t.y0 < t.y1) {
        grid.tx0 = t.x0 / kTileSize;
        grid.ty0 = t.y0 / kTileSize;
        grid.wide = (t.x1 - 1) / kTileSize - grid.tx0 + 1;
        grid.high = (t.y1 - 1) / kTileSize - grid.ty0 + 1;
    }
    // The primitives of all instances go to the tiles together, in submission order, so that an
    // instanced draw costs as few batches as the same triangles drawn at once.
    // Large batches give the tiles' threads enough to share when a batch covers little of the
    // target (many small meshes), and keep the layers drawn over one mesh (a terrain's base and detail
    // passes) in one batch, where they share their coverage; their size is held to some megabytes of
    // set-up triangles.
    const size_t stride = triangleVaryings * 4;
    constexpr size_t kBatchBytes = size_t(16) << 20;
    const size_t batchSize = std::max<size_t>(4096, kBatchBytes / (sizeof(TriangleSetup) + 3 * stride * sizeof(float) + 16));
    const bool observing = RasterObserved();
    // The draw's chunks so far are those of the pool's order from here.
    size_t firstChunk = keeper->order.size();
    // Queues the draw's primitives so far, and draws the queue where `now` or where it is full.
    auto flush = [&](bool now) {
        const size_t endChunk = keeper->order.size();
        std::vector<Primitive> observed; // for benchmarks' replays
        if (observing)
            for (size_t k = firstChunk; k < endChunk; ++k)
                observed.insert(observed.end(), keeper->order[k]->observed.begin(), keeper->order[k]->observed.end());
        if (endChunk > firstChunk) {
            if (keeper->queued == keeper->queue.size())
                keeper->queue.emplace_back();
            if (keeper->queued == 0) {
                keeper->queuedColor = t.color;
                keeper->queuedDepth = t.depth;
            }
            QueuedDraw& q = keeper->queue[keeper->queued++];
            q.clear = false;
            q.state = s;
            q.target = t;
            q.target.state = &q.state;
            q.program = &ps;
            q.stride = stride;
            q.grid = grid;
            q.firstChunk = firstChunk;
            q.endChunk = endChunk;
            q.boundsPixels = boundsPixels;
        }
        // The observer may read the draw's textures, which draws the queue: the draw is queued first.
        if (!observed.empty())
            ObserveBatch(device, t, uint32_t(triangleVaryings), observed);
        if (now || keeper->queued >= kMostQueued || keeper->queuedPrimitives >= batchSize)
            DrawQueued(device, *keeper);
        firstChunk = keeper->order.size();
    };
    auto newChunk = [&]() -> AssemblyChunk& {
        AssemblyChunk& chunk = keeper->TakeChunk(0, stride);
        keeper->order.push_back(&chunk);
        return chunk;
    };
    auto pushTriangle = [&](AssemblyChunk& chunk, const CornerIn& a, const CornerIn& b, const CornerIn& c) {
        uint8_t* const record = chunk.NextRecord();
        TriangleSetup& setup = *reinterpret_cast<TriangleSetup*>(record);
        if (!SetUpTriangle(t, a, b, c, setup))
            return;
        const uint32_t item = chunk.triangleCount++;
        float* out = reinterpret_cast<float*>(record + sizeof(TriangleSetup));
        const float* from[3] = {a.varyings, (setup.counterClockwise ? c : b).varyings,
                                (setup.counterClockwise ? b : c).varyings};
        for (int k = 0; k < 3; ++k)
            CopyFloats(out + k * stride, from[k], stride);
        chunk.Bin(grid, item, setup.minX, setup.maxX, setup.minY, setup.maxY);
        chunk.pixels += uint64_t(setup.maxX - setup.minX + 1) * uint64_t(setup.maxY - setup.minY + 1);
        if (observing) {
            Primitive& p = chunk.observed.emplace_back();
            p.kind = Primitive::kTriangle;
            const CornerIn* corners[3] = {&a, &b, &c};
            for (int k = 0; k < 3; ++k) {
                ScreenVertex& v = p.v[k];
                v.x = float(corners[k]->x), v.y = float(corners[k]->y), v.z = corners[k]->z, v.invW = corners[k]->invW;
                CopyFloats(reinterpret_cast<float*>(v.varyings), corners[k]->varyings, stride);
            }
        }
    };
    auto pushOther = [&](AssemblyChunk& chunk, Primitive::Kind kind, const ScreenVertex& a, const ScreenVertex& b) {
        const int n = kind == Primitive::kLine ? 2 : 1;
        const float minX = n == 2 ? std::min(a.x, b.x) : a.x, maxX = n == 2 ? std::max(a.x, b.x) : a.x;
        const float minY = n == 2 ? std::min(a.y, b.y) : a.y, maxY = n == 2 ? std::max(a.y, b.y) : a.y;
        if (!(minX <= maxX && minY <= maxY))
            return; // not finite: nothing is drawn
        const uint32_t item = uint32_t(chunk.others.size()) | AssemblyChunk::kOther;
        chunk.pixels += kLinePixels;
        Primitive& p = chunk.others.emplace_back();
        p.kind = kind;
        p.v[0] = a;
        p.v[1] = b;
        if (observing)
            chunk.observed.push_back(p);
        // A pixel up to one away can be reached (line and point rules).
        chunk.Bin(grid, item, int32_t(std::clamp(std::floor(minX) - 1, float(t.x0), float(t.x1 - 1))),
                  int32_t(std::clamp(std::ceil(maxX) + 1, float(t.x0), float(t.x1 - 1))),
                  int32_t(std::clamp(std::floor(minY) - 1, float(t.y0), float(t.y1 - 1))),
                  int32_t(std::clamp(std::ceil(maxY) + 1, float(t.y0), float(t.y1 - 1))));
    };
    // Fetches and transforms one vertex of an instance; false when its data lies outside its buffer.
    // Elements of instance data read the same value for every vertex of an instance: they are read
    // once per instance (CacheInstance) and taken from there, in their place in the element order.
    // Each element's stream and input are looked up once; the input `in` a thread passes keeps
    // from vertex to vertex what no element writes (MakeInput).
    std::vector<FetchStep> steps(elements.size());
    VertexInput defaults{};
    for (auto& color : defaults.color)
        color[0] = color[1] = color[2] = color[3] = 1;
    defaults.position[3] = defaults.position1[3] = 1;
    for (size_t k = 0; k < elements.size(); ++k) {
        const FetchElement& e = elements[k];
        FetchStep& step = steps[k];
        step.type = e.type;
        step.typeSize = DeclTypeSize(e.type);
        if (float* slot = ElementSlot(e, defaults))
            step.slot = int32_t(reinterpret_cast<uint8_t*>(slot) - reinterpret_cast<uint8_t*>(&defaults));
        if (e.usage == D3DDECLUSAGE_POSITIONT)
            defaults.pretransformed = true;
        if (call.upVertices && e.stream == 0) {
            step.base = call.upVertices; // caller memory: trusted as the call's contract
            step.size = UINT64_MAX;
            step.offset = e.offset;
            step.stride = call.upStride;
            continue;
        }
        const StreamBinding& b = s.streams[e.stream];
        if (!b.buffer)
            continue;
        step.base = b.buffer->store.bytes.data();
        step.size = b.buffer->store.bytes.size();
        step.offset = uint64_t(b.offset) + e.offset;
        step.stride = b.stride;
        step.perInstance = instanced && (b.frequency & kInstanceData);
        step.divider = std::max(1u, b.frequency & kFrequencyMask);
        step.cached = step.perInstance;
    }
    using ElementValues = std::vector<std::array<float, 4>>;
    // False when an element of instance data lies outside its buffer.
    auto CacheInstance = [&](uint32_t instance, ElementValues& values) {
        values.resize(steps.size());
        for (size_t k = 0; k < steps.size(); ++k) {
            const FetchStep& f = steps[k];
            if (!f.cached)
                continue;
            const uint64_t at = f.offset + uint64_t(instance / f.divider) * f.stride;
            if (at + f.typeSize > f.size)
                return false;
            ReadElement(f.type, f.base + at, values[k].data());
        }
        return true;
    };
    auto transform = [&](int64_t index, uint32_t instance, const ElementValues* cached, VertexInput& in,
                         VertexOutput& out) {
        uint8_t* const input = reinterpret_cast<uint8_t*>(&in);
        for (size_t k = 0; k < steps.size(); ++k) {
            const FetchStep& f = steps[k];
            float ignored[4];
            float* value = f.slot >= 0 ? reinterpret_cast<float*>(input + f.slot) : ignored;
            if (cached && f.cached) {
                std::memcpy(value, (*cached)[k].data(), 16);
                continue;
            }
            if (!f.base)
                return false;
            const uint64_t element = f.perInstance ? uint64_t(instance / f.divider) : uint64_t(index);
            const uint64_t at = f.offset + element * f.stride;
            if (at + f.typeSize > f.size)
                return false;
            ReadElement(f.type, f.base + at, value);
        }
        // Cleared with vector stores: the compiler's string instruction for it costs more than the
        // rest of a simple vertex.
        // The zero is hidden from the compiler, which would otherwise turn the loop back into one.
        static_assert(sizeof(VertexOutput) % 16 == 0);
        float* const cleared = reinterpret_cast<float*>(&out);
        __m128 zero = _mm_setzero_ps();
        asm("" : "+x"(zero));
        for (size_t i = 0; i < sizeof(VertexOutput) / sizeof(float); i += 4)
            _mm_storeu_ps(cleared + i, zero);
        vs.runVertex(in, s, out);
        return true;
    };
    // Transforms vertex `i` of the index range for an instance into the records `clip` and
    // `onScreen` (its entries of the dense tables): its state (2 or 3, as in groupDone), 0 when its
    // data lies outside its buffer.
    auto transformInto = [&](size_t i, uint32_t instance, const ElementValues* cached, VertexInput& in,
                             VertexOutput& full, float* clip, float* onScreen) -> uint8_t {
        if (!transform(lowest + int64_t(i), instance, cached, in, full))
            return 0;
        CopyFloats(clip, full.position, 4);
        CopyFloats(clip + 4, reinterpret_cast<const float*>(full.varyings), 4 * triangleVaryings);
        if (!inside(full))
            return 2;
        // Only triangles take vertices from here.
        ToScreenRecord(full, s.viewport, triangleVaryings, onScreen);
        return 3;
    };
    // Whether every vertex of the index range can be fetched for an instance whose instance data
    // `cached` holds: what transform finds for the used vertices, since the indices' extremes are used
    // and an element lies the farther into its buffer the higher the index.
    auto rangeReadable = [&] {
        for (const FetchStep& f : steps)
            if (!f.cached && (!f.base || f.offset + uint64_t(highest) * f.stride + f.typeSize > f.size))
                return false;
        return true;
    };
    ElementValues lazyCached; // the instance data of the instance a lazy draw is at
    for (uint32_t instance = 0; instance < instances; ++instance) {
        if (lazy) {
            if (instance > 0)
                std::fill(groupDone.begin(), groupDone.end(), uint8_t(0));
            if (!CacheInstance(instance, lazyCached) || !rangeReadable()) {
                flush(false); // the instances before this one are drawn
                return D3DERR_INVALIDCALL;
            }
        } else if (dense) {
            const uint32_t slot = instance % groupSize;
            if (slot == 0) {
                // Transforms the used vertices of an instance into a slot; false when one fails.
                auto transformSlot = [&](uint32_t into, uint32_t of, size_t from, size_t to) {
                    float* out = keeper->vertexTable.data() + size_t(into) * denseCount * recordFloats;
                    float* onScreen = keeper->screenTable.data() + size_t(into) * denseCount * recordFloats;
                    uint8_t* done = groupDone.data() + size_t(into) * denseCount;
                    ElementValues cached;
                    if (!CacheInstance(of, cached))
                        return false;
                    VertexInput in = defaults;
                    VertexOutput full;
                    bool ok = true;
                    for (size_t i = from; i < to; ++i)
                        if (done[i]) {
                            const uint8_t state = transformInto(i, of, &cached, in, full, out + i * recordFloats,
                                                                onScreen + i * recordFloats);
                            ok = ok && state != 0;
                            done[i] = state ? state : 1;
                        }
                    return ok;
                };
                const uint32_t count = std::min(groupSize, instances - instance);
                if (count > 1) {
                    keeper->Run(count, [&](uint32_t k, uint32_t) {
                        groupFailed[k] = !transformSlot(k, instance + k, 0, denseCount);
                    });
                } else {
                    std::atomic<bool> failed{false};
                    auto slice = [&](uint32_t k, uint32_t) {
                        if (!transformSlot(0, instance, k * kSlice, std::min(denseCount, (k + 1) * kSlice)))
                            failed.store(true);
                    };
                    if (slices > 1)
                        keeper->Run(uint32_t(slices), slice);
                    else if (slices == 1)
                        slice(0, 0);
                    groupFailed[0] = failed.load();
                }
            }
            if (groupFailed[slot]) {
                flush(false); // the instances before this one are drawn
                return D3DERR_INVALIDCALL;
            }
            denseOut = keeper->vertexTable.data() + size_t(slot) * denseCount * recordFloats;
            denseScreen = keeper->screenTable.data() + size_t(slot) * denseCount * recordFloats;
            denseDone = groupDone.data() + size_t(slot) * denseCount;
        } else {
            sparseOut.clear();
            VertexInput in = defaults;
            for (int64_t index : indices) {
                if (sparseOut.count(index) != 0)
                    continue;
                VertexOutput out;
                if (!transform(index, instance, nullptr, in, out)) {
                    flush(false);
                    return D3DERR_INVALIDCALL;
                }
                sparseOut[index] = out;
            }
        }
        if (t.x0 >= t.x1 || t.y0 >= t.y1)
            return D3D_OK;

        // Sets up primitives [from, to) of this instance into a chunk. Reads only what the
        // transform left, so that chunks can be set up on several threads at once.
        auto assemble = [&](AssemblyChunk& chunk, uint32_t from, uint32_t to) {
            // Room for a triangle a primitive at once: grown step by step, the chunk's tables would
            // take fresh memory several times over in a device's first draws.
            if (call.type >= D3DPT_TRIANGLELIST) {
                chunk.ReserveRecords(to - from);
                Reserve(chunk.binnedTile, size_t(to - from) * 2);
                Reserve(chunk.binnedItem, size_t(to - from) * 2);
            }
            // The fetch's input and the program's output of the vertices this task transforms.
            VertexInput input = defaults;
            VertexOutput output;
            // A dense vertex's state (groupDone) and records, transformed first where the draw is
            // lazy. A vertex another task is still transforming is transformed here again into this
            // task's own records for `slot` (the same bytes) after a short wait: that task's thread
            // may have been put aside, and waiting for it then takes milliseconds. A vertex used
            // once goes into those own records at once.
            struct Looked {
                uint8_t state;
                const float *clip, *screen;
            };
            alignas(16) float ownClip[3][4 + 4 * kVaryingCount], ownScreen[3][4 + 4 * kVaryingCount];
            auto lookUp = [&](int64_t index, int slot) -> Looked {
                const size_t i = size_t(index - lowest);
                const float* clip = denseOut + i * recordFloats;
                const float* screen = denseScreen + i * recordFloats;
                if (!lazy)
                    return {denseDone[i], clip, screen};
                if (unique) {
                    const uint8_t done = transformInto(i, instance, &lazyCached, input, output, ownClip[slot],
                                                       ownScreen[slot]);
                    return {done, ownClip[slot], ownScreen[slot]};
                }
                std::atomic_ref<uint8_t> state(denseDone[i]);
                uint8_t seen = state.load(std::memory_order_acquire);
                if (seen >= 2)
                    return {seen, clip, screen};
                if (seen == 0 && (state.compare_exchange_strong(seen, 1, std::memory_order_acquire))) {
                    // The draw's range was found readable: the fetch cannot fail.
                    const uint8_t done = transformInto(i, instance, &lazyCached, input, output,
                                                       keeper->vertexTable.data() + i * recordFloats,
                                                       keeper->screenTable.data() + i * recordFloats);
                    assert(done != 0 && "a lazy draw's vertex could not be fetched");
                    state.store(done, std::memory_order_release);
                    return {done, clip, screen};
                }
                for (uint32_t spins = 0; spins < 64 && (seen = state.load(std::memory_order_acquire)) < 2; ++spins)
                    _mm_pause();
                if (seen >= 2)
                    return {seen, clip, screen};
                const uint8_t done = transformInto(i, instance, &lazyCached, input, output, ownClip[slot],
                                                   ownScreen[slot]);
                return {done, ownClip[slot], ownScreen[slot]};
            };
            // A vertex's program output; of the dense table's, the varyings it does not keep read 0.
            auto Transformed = [&](int64_t index, int slot) -> VertexOutput {
                if (!dense)
                    return sparseOut.at(index);
                VertexOutput v{};
                const float* record = lookUp(index, slot).clip;
                std::memcpy(v.position, record, sizeof v.position);
                std::memcpy(v.varyings, record + 4, triangleVaryings * sizeof v.varyings[0]);
                return v;
            };
            auto drawTriangle = [&](int64_t i0, int64_t i1, int64_t i2) {
                // All three looked up (transformed) before any is read.
                if (dense && fill != D3DFILL_WIREFRAME) {
                    const Looked a = lookUp(i0, 0), b = lookUp(i1, 1), c = lookUp(i2, 2);
                    if ((a.state & b.state & c.state) == 3) {
                        pushTriangle(chunk, CornerOf(a.screen), CornerOf(b.screen), CornerOf(c.screen));
                        return;
                    }
                }
                const VertexOutput& v0 = Transformed(i0, 0);
                const VertexOutput& v1 = Transformed(i1, 1);
                const VertexOutput& v2 = Transformed(i2, 2);
                if (fill != D3DFILL_WIREFRAME && inside(v0) && inside(v1) && inside(v2)) {
                    const int n = int(triangleVaryings);
                    const ScreenVertex s0 = ToScreen(v0, vp, n), s1 = ToScreen(v1, vp, n), s2 = ToScreen(v2, vp, n);
                    pushTriangle(chunk, CornerOf(s0), CornerOf(s1), CornerOf(s2));
                    return;
                }
                std::vector<VertexOutput>& polygon = chunk.polygon;
                std::vector<ScreenVertex>& screen = chunk.screen;
                std::vector<GuardCorner>& corners = chunk.corners;
                polygon.assign({v0, v1, v2});
                // The guard band last, when every corner has w > 0.
                ClipPolygon(polygon, chunk.scratch, std::span(planes).subspan(kGuardPlanes));
                if (polygon.size() < 3)
                    return;
                ClipToGuardBand(polygon, guard, corners, chunk.cornerScratch);
                if (corners.size() < 3)
                    return;
                screen.clear();
                std::vector<std::array<double, 2>>& at = chunk.exact;
                at.clear();
                for (const GuardCorner& c : corners) {
                    ScreenVertex& v = screen.emplace_back(ToScreen(c.v, vp));
                    if (c.cut)
                        at.push_back({double(vp.X) + (c.x + 1) * 0.5 * double(vp.Width),
                                      double(vp.Y) + (1 - c.y) * 0.5 * double(vp.Height)});
                    else
                        at.push_back({v.x, v.y});
                    v.x = float(at.back()[0]);
                    v.y = float(at.back()[1]);
                }
                if (fill == D3DFILL_WIREFRAME) {
                    // Culling goes by the triangle's winding on screen in every fill mode.
                    double area2 = 0;
                    for (size_t k = 0; k < screen.size(); ++k) {
                        const ScreenVertex& p = screen[k];
                        const ScreenVertex& q = screen[(k + 1) % screen.size()];
                        area2 += double(p.x) * q.y - double(q.x) * p.y;
                    }
                    const uint32_t cull = s.renderStates[D3DRS_CULLMODE];
                    if (area2 == 0 || (cull == D3DCULL_CCW && area2 < 0) || (cull == D3DCULL_CW && area2 > 0))
                        return;
                    for (size_t k = 0; k < screen.size(); ++k)
                        pushOther(chunk, Primitive::kLine, screen[k], screen[(k + 1) % screen.size()]);
                    return;
                }
                for (size_t k = 1; k + 1 < screen.size(); ++k)
                    pushTriangle(chunk, CornerOf(screen[0], at[0][0], at[0][1]),
                                 CornerOf(screen[k], at[k][0], at[k][1]),
                                 CornerOf(screen[k + 1], at[k + 1][0], at[k + 1][1]));
            };
            auto drawLine = [&](int64_t i0, int64_t i1) {
                VertexOutput a = Transformed(i0, 0), b = Transformed(i1, 1);
                if (ClipSegment(a, b, planes))
                    pushOther(chunk, Primitive::kLine, ToScreen(a, vp), ToScreen(b, vp));
            };
            for (uint32_t p = from; p < to; ++p) {
                switch (call.type) {
                case D3DPT_TRIANGLELIST: drawTriangle(indices[3 * p], indices[3 * p + 1], indices[3 * p + 2]); break;
                case D3DPT_TRIANGLESTRIP:
                    if (p & 1)
                        drawTriangle(indices[p + 1], indices[p], indices[p + 2]);
                    else
                        drawTriangle(indices[p], indices[p + 1], indices[p + 2]);
                    break;
                case D3DPT_TRIANGLEFAN: drawTriangle(indices[0], indices[p + 1], indices[p + 2]); break;
                case D3DPT_LINELIST: drawLine(indices[2 * p], indices[2 * p + 1]); break;
                case D3DPT_LINESTRIP: drawLine(indices[p], indices[p + 1]); break;
                case D3DPT_POINTLIST: {
                    const VertexOutput& v = Transformed(indices[p], 0);
                    if (inside(v)) {
                        const ScreenVertex sv = ToScreen(v, vp);
                        pushOther(chunk, Primitive::kPoint, sv, sv);
                    }
                    break;
                }
                default: break;
                }
            }
        };
        // Large runs are set up a chunk per task on the pool; small ones (an instance of a small
        // mesh) go on in the last chunk.
        constexpr uint32_t kChunkPrimitives = 256;
        for (uint32_t from = 0; from < count;) {
            if (keeper->queuedPrimitives >= batchSize)
                flush(true);
            const uint32_t to =
                uint32_t(std::min<size_t>(count, from + (batchSize - std::min(batchSize, keeper->queuedPrimitives))));
            const uint32_t tasks =
                std::min<uint32_t>(4 * keeper->size, (to - from + kChunkPrimitives - 1) / kChunkPrimitives);
            if (keeper->size > 1 && tasks > 1) {
                const size_t first = keeper->order.size();
                keeper->order.resize(first + tasks);
                const uint32_t each = (to - from + tasks - 1) / tasks;
                // Each task also sorts its chunk by tile, sparing the batch a pass on the pool.
                keeper->Run(tasks, [&](uint32_t k, uint32_t worker) {
                    const uint32_t begin = from + k * each;
                    AssemblyChunk& chunk = keeper->TakeChunk(worker, stride);
                    keeper->order[first + k] = &chunk;
                    assemble(chunk, std::min(begin, to), std::min(begin + each, to));
                    chunk.Sort(grid.Count());
                });
            } else {
                AssemblyChunk& chunk = keeper->order.size() == firstChunk ? newChunk() : *keeper->order.back();
                assemble(chunk, from, to);
                chunk.sorted = false;
            }
            keeper->queuedPrimitives += to - from;
            from = to;
        }
    }
    flush(false);
    return D3D_OK;
}

void RasterClear(SoftDevice& device, const RECT& rect, uint32_t flags, D3DCOLOR color, float z, uint32_t stencil) {
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        return;
    PoolOf(device);
    const std::shared_ptr<RasterPool> keeper = device.rasterPool;
    PixelStore* const colorStore = device.renderTarget ? &device.renderTarget->store : nullptr;
    PixelStore* const depthStore = device.depthStencil ? &device.depthStencil->store : nullptr;
    if (keeper->queued && (keeper->queuedColor != colorStore || keeper->queuedDepth != depthStore))
        DrawQueued(device, *keeper);
    if (keeper->queued == 0) {
        // Nothing to keep in order with: cleared at once in bands of rows, which stream through
        // memory faster than tile by tile (a frame's first clear ran a tenth slower in tiles).
        RunOnRowBands(device, rect.top, rect.bottom, rect.right - rect.left, [&](int32_t top, int32_t bottom) {
            ClearPart(colorStore, depthStore, RECT{rect.left, top, rect.right, bottom}, flags, color, z, stencil);
        });
        return;
    }
    if (keeper->queued == keeper->queue.size())
        keeper->queue.emplace_back();
    QueuedDraw& q = keeper->queue[keeper->queued++];
    q.clear = true;
    q.target = Target{};
    q.target.color = (flags & D3DCLEAR_TARGET) ? colorStore : nullptr;
    q.target.depth = (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) ? depthStore : nullptr;
    q.firstChunk = q.endChunk = keeper->order.size();
    q.boundsPixels = uint64_t(rect.right - rect.left) * uint64_t(rect.bottom - rect.top);
    q.clearRect = rect;
    q.clearFlags = flags;
    q.clearColor = color;
    q.clearZ = z;
    q.clearStencil = stencil;
    if (keeper->queued >= kMostQueued)
        DrawQueued(device, *keeper);
}

void FinishDraws(SoftDevice* device) {
    if (device && device->rasterPool && device->rasterPool->queued)
        DrawQueued(*device, *device->rasterPool);
}

void RunOnRowBands(SoftDevice& device, int32_t top, int32_t bottom, int32_t width,
                   void (*rows)(const void* context, int32_t top, int32_t bottom), const void* context) {
    // pixels; below this a band's work is smaller than waking the threads
    constexpr int64_t kBandPixels = 32768;
    const int64_t height = int64_t(bottom) - top;
    const int64_t bands = height > 0 && width > 0 ? std::min<int64_t>(height, height * width / kBandPixels) : 0;
    if (bands <= 1 || ThreadsWanted() <= 1) {
        if (height > 0)
            rows(context, top, bottom);
        return;
    }
    RasterPool& pool = PoolOf(device);
    if (uint64_t(height) * uint64_t(width) < pool.SharedFrom()) {
        rows(context, top, bottom);
        return;
    }
    const int64_t count = std::min<int64_t>(bands, 4 * pool.size);
    pool.Run(uint32_t(count), [&](uint32_t band, uint32_t) {
        rows(context, int32_t(top + height * band / count), int32_t(top + height * (band + 1) / count));
    });
}

void FillStore(PixelStore& s, const RECT& r, D3DCOLOR color) {
    float c[4] = {float((color >> 16) & 255) / 255, float((color >> 8) & 255) / 255, float(color & 255) / 255,
                  float(color >> 24) / 255};
    uint8_t pixel[16];
    EncodePixel(s.format, c, pixel);
    const uint32_t bytes = FormatBytes(s.format);
    if (bytes == 4 && s.pixelBytes == 4) {
        uint32_t value;
        std::memcpy(&value, pixel, 4);
        for (int32_t y = r.top; y < r.bottom; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(s.At(uint32_t(r.left), uint32_t(y)));
            std::fill(row, row + (r.right - r.left), value);
        }
        return;
    }
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            std::memcpy(s.At(uint32_t(x), uint32_t(y)), pixel, bytes);
}

void ClearDepthStencil(PixelStore& store, const RECT& r, bool clearDepth, float z, bool clearStencil,
                       uint32_t stencil) {
    const bool hasStencil = store.format == D3DFMT_D24S8 || store.format == D3DFMT_D24X4S4 ||
                            store.format == D3DFMT_D24FS8 || store.format == D3DFMT_D15S1;
    // 24-bit depth above a stencil byte, row by row.
    if (store.pixelBytes == 4 && (store.format == D3DFMT_D24S8 || store.format == D3DFMT_D24X8 ||
                                  store.format == D3DFMT_D24X4S4)) {
        const uint32_t depthBits = clearDepth ? QuantizeDepth(store.format, z) << 8 : 0;
        const bool writeStencil = clearStencil && hasStencil;
        const uint32_t keep = (clearDepth ? 0u : 0xFFFFFF00u) | (writeStencil ? 0u : 0xFFu);
        const uint32_t stencilBits = writeStencil ? stencil & 0xFF : 0;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(store.At(uint32_t(r.left), uint32_t(y)));
            for (int32_t x = 0; x < r.right - r.left; ++x)
                row[x] = (row[x] & keep) | depthBits | stencilBits;
        }
        return;
    }
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            if (clearDepth)
                WriteDepth(store, x, y, QuantizeDepth(store.format, z));
            if (clearStencil && hasStencil && FormatBytes(store.format) == 4) {
                uint8_t* p = store.At(uint32_t(x), uint32_t(y));
                p[0] = uint8_t(stencil);
            }
        }
}

namespace {

bool IsArgbWord(D3DFORMAT f) { return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8; }

// Whether the bilinear copy samples every destination pixel's source pixel at its centre along one
// axis (`size` pixels each side): then its weights are 0 and 1 and it reads as the point copy.
bool LinearHitsCentres(int32_t size) {
    for (int32_t x = 0; x < size; ++x)
        if ((float(x) + 0.5f) * float(size) / float(size) - 0.5f != float(x))
            return false;
    return true;
}

// Rows [top, bottom) of the destination rectangle of StretchPixels.
void StretchRows(const PixelStore& source, const RECT& sr, PixelStore& dest, const RECT& dr, bool linear,
                 int32_t top, int32_t bottom, bool wordCopy) {
    const int32_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    const int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    const uint32_t sb = FormatBytes(source.format), db = FormatBytes(dest.format);
    if (wordCopy) {
        // Decoded and encoded again, an 8-bit channel comes back as it was; alpha reads as one
        // where the source has none and is written as one where the destination has none.
        const uint32_t alpha = source.format == D3DFMT_A8R8G8B8 && dest.format == D3DFMT_A8R8G8B8 ? 0u : 0xFF000000u;
        for (int32_t y = top; y < bottom; ++y) {
            const auto* from = reinterpret_cast<const uint32_t*>(source.bytes.data() + int64_t(sr.top + y) * source.pitch) + sr.left;
            auto* to = reinterpret_cast<uint32_t*>(dest.bytes.data() + int64_t(dr.top + y) * dest.pitch) + dr.left;
            if (alpha == 0)
                std::memcpy(to, from, size_t(dw) * 4);
            else
                for (int32_t x = 0; x < dw; ++x)
                    to[x] = from[x] | alpha;
        }
        return;
    }
    auto fetch = [&](int32_t x, int32_t y, float c[4]) {
        x = std::clamp(x, sr.left, sr.right - 1);
        y = std::clamp(y, sr.top, sr.bottom - 1);
        DecodePixel(source.format, source.bytes.data() + int64_t(y) * source.pitch + int64_t(x) * sb, c);
    };
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = 0; x < dw; ++x) {
            float c[4];
            float fx = (float(x) + 0.5f) * float(sw) / float(dw) - 0.5f + float(sr.left);
            float fy = (float(y) + 0.5f) * float(sh) / float(dh) - 0.5f + float(sr.top);
            if (!linear) {
                fetch(sr.left + int32_t(int64_t(x) * sw / dw), sr.top + int32_t(int64_t(y) * sh / dh), c);
            } else {
                int32_t x0 = int32_t(std::floor(fx)), y0 = int32_t(std::floor(fy));
                float ax = fx - float(x0), ay = fy - float(y0), t[4][4];
                fetch(x0, y0, t[0]);
                fetch(x0 + 1, y0, t[1]);
                fetch(x0, y0 + 1, t[2]);
                fetch(x0 + 1, y0 + 1, t[3]);
                for (int i = 0; i < 4; ++i)
                    c[i] = (t[0][i] * (1 - ax) + t[1][i] * ax) * (1 - ay) + (t[2][i] * (1 - ax) + t[3][i] * ax) * ay;
            }
            EncodePixel(dest.format, c, dest.bytes.data() + int64_t(dr.top + y) * dest.pitch + int64_t(dr.left + x) * db);
        }
}

// Whether a copy is of 32-bit colour words at the same size, which StretchRows copies word for word.
bool CopiesWords(const PixelStore& source, const RECT& sr, const PixelStore& dest, const RECT& dr, bool linear) {
    const int32_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    return IsArgbWord(source.format) && IsArgbWord(dest.format) && sw == dr.right - dr.left &&
           sh == dr.bottom - dr.top && (!linear || (LinearHitsCentres(sw) && LinearHitsCentres(sh)));
}

} // namespace

void StretchPixels(const PixelStore& source, const RECT& sr, PixelStore& dest, const RECT& dr, bool linear) {
    StretchRows(source, sr, dest, dr, linear, 0, dr.bottom - dr.top, CopiesWords(source, sr, dest, dr, linear));
}

void StretchPixels(SoftDevice& device, const PixelStore& source, const RECT& sr, PixelStore& dest, const RECT& dr,
                   bool linear) {
    const bool words = CopiesWords(source, sr, dest, dr, linear);
    // A word copy moves a row's bytes about as fast as a clear: counted as such; a filtered pixel
    // costs tens of times as much.
    const int32_t width = words ? dr.right - dr.left : 32 * (dr.right - dr.left);
    RunOnRowBands(device, 0, dr.bottom - dr.top, width, [&](int32_t top, int32_t bottom) {
        StretchRows(source, sr, dest, dr, linear, top, bottom, words);
    });
}

} // namespace d3d9
