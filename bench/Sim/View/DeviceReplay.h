// A recorded frame (RasterReplay.h) replayed on a fresh software device with the same stand-in
// programs as on llvmpipe: the same triangles, targets, textures and states, so that the two
// rasterizers compare on equal shading, apart from the device's own programs.
#pragma once

#include "RasterReplay.h"

#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/SoftRaster.h"

#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace replay {

// The stand-in programs: the vertex program hands texture coordinates 0 to 8, the normal, tangent
// and binormal on as varyings 0 to 11; the pixel program reading V of them adds them up with every
// bound texture sampled at varying 0, as the llvmpipe program does.
inline void StandInVertex(const d3d9::VertexInput& in, const d3d9::PipelineState&, d3d9::VertexOutput& out) {
    // Positions arrive already in clip space, so they are passed on without a transform; Prepare
    // has only remapped their depth.
    std::memcpy(out.position, in.position, sizeof out.position);
    for (int k = 0; k < 9; ++k)
        std::memcpy(out.varyings[k], in.texcoord[k], 16);
    std::memcpy(out.varyings[9], in.normal, 16);
    std::memcpy(out.varyings[10], in.tangent, 16);
    std::memcpy(out.varyings[11], in.binormal, 16);
}

// The colour is a sixteenth of the sum of the first V varyings plus one sample per bound texture.
// With V = 2 and both varyings at 1 the varyings give 0.125, and a white texture then adds 1;
// nothing is clamped here.
template <int V>
void StandInPixel(const float v[d3d9::kVaryingCount][4], const d3d9::PixelContext& context, float c[4]) {
    for (int i = 0; i < 4; ++i)
        c[i] = 0;
    for (int k = 0; k < V; ++k)
        for (int i = 0; i < 4; ++i)
            c[i] += 0.0625f * v[k][i];
    for (uint32_t stage = 0; stage < d3d9::kSamplerCount; ++stage)
        if (context.state->textures[stage]) {
            float s[4];
            d3d9::SampleTexture(context, stage, v[0][0], v[0][1], s);
            for (int i = 0; i < 4; ++i)
                c[i] += s[i];
        }
    // The alpha test is a fixed one: only the enable state is read, and a summed alpha below 0.5
    // drops the pixel. The colour has been written by then, so the flag alone marks it as dropped.
    if (context.state->renderStates[D3DRS_ALPHATESTENABLE] && c[3] < 0.5f)
        context.discarded = true;
}

// The sampler stages with a texture bound, in order; their count.
inline uint32_t StandInStages(const d3d9::PixelContext& context, uint32_t stages[d3d9::kSamplerCount]) {
    // Textures bound at stages 0 and 3 give stages = {0, 3} and a count of 2. Entries from the
    // count on are left unwritten, so callers must stay below it.
    uint32_t count = 0;
    for (uint32_t stage = 0; stage < d3d9::kSamplerCount; ++stage)
        if (context.state->textures[stage])
            stages[count++] = stage;
    return count;
}

// The lanes and runs built twice, for the baseline and with AVX2, as the effects' own lane programs
// are: llvmpipe compiles its program for the processor it runs on.
namespace sse2 {
#include "StandInLanes.inl"
} // namespace sse2

#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
#include "StandInLanes.inl"
} // namespace avx2
#pragma GCC pop_options

// Four pixels of a quad at once, as the programs the device shades quads with.
template <int V>
void StandInQuad(const float v[d3d9::kVaryingCount][4][4], const d3d9::PixelContext& context, uint32_t& mask,
                 float color[4][4]) {
    // The input is laid out as varying, component, pixel, so each pointer leads to one component
    // of one varying for the four pixels. The array keeps at least one row because C++ has no
    // zero-length arrays.
    const float* lanes[V > 0 ? V : 1][4];
    for (int k = 0; k < V; ++k)
        for (int i = 0; i < 4; ++i)
            lanes[k][i] = v[k][i];
    // Results are gathered per component, four pixels side by side, and aligned to 16 bytes to
    // suit SSE registers.
    alignas(16) float c[4][4];
    float* const out[4] = {c[0], c[1], c[2], c[3]};
    uint32_t stages[d3d9::kSamplerCount];
    const uint32_t stageCount = StandInStages(context, stages);
    // Here n counts bound textures and is turned into the real sampler stage through the stages
    // list. Coordinates and gradients are those of varying 0, as in StandInPixel, so the two forms
    // sample alike.
    auto sample = [&](uint32_t n, float s[4][4], float(*)[4]) {
        d3d9::SampleTextureGradLanes(context, stages[n], v[0][0], v[0][1], context.ddx[0], context.ddy[0], mask, s);
        return 1u;
    };
    sse2::StandInLanes<V, 4>(lanes, context, stageCount, sample, mask, out);
    // The lanes are component by pixel while the caller wants pixel by component, hence the
    // transposition.
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 4; ++i)
            color[p][i] = c[i][p];
}

// A run through the copy the device's own lane programs would take.
template <int V>
void StandInRun(d3d9::QuadRun& run, const d3d9::PixelContext& context) {
    // The AVX2 copy may be entered only after this check, since its instructions fault on a
    // processor without them.
    if (d3d9::QuadProgramsMayUseAvx2())
        avx2::StandInQuads<V>(run, context);
    else
        sse2::StandInQuads<V>(run, context);
}

// The fold expression registers one pixel program for each V in the sequence, under names such as
// replay_ps_2. Program builds the same name from an event's varying count, so the two spellings
// must stay in step.
template <int... V>
void RegisterStandIns(std::integer_sequence<int, V...>) {
    d3d9::RegisterProgram({"replay_vs", true, StandInVertex, nullptr});
    (d3d9::RegisterProgram({("replay_ps_" + std::to_string(V)).c_str(), false, nullptr, StandInPixel<V>, uint32_t(V),
                            false, StandInQuad<V>, false, StandInRun<V>}),
     ...);
}

// Replays recorded events on its own device. Prepare must have succeeded before Play or Save is
// called; Play can then run repeatedly on the same resources. The recorded events are borrowed and
// have to outlive the player.
class DevicePlayer {
public:
    ~DevicePlayer() {
        // What the device made is released first, then the device, then the Direct3D object that
        // made the device.
        for (auto& [id, t] : textures)
            t->Release();
        for (auto& [key, d] : depths)
            d->Release();
        for (auto& [v, d] : declarations)
            d->Release();
        for (auto& [v, p] : pixelPrograms)
            p->Release();
        // These three stay null when Prepare stops early, hence the tests.
        if (vertexProgram)
            vertexProgram->Release();
        if (device)
            device->Release();
        if (root)
            root->Release();
    }

    // Makes the textures, depth buffers, programs and converted vertices in advance, so that none
    // of that work falls into the time measured by Play. On failure it returns false with the
    // reason in `error`.
    bool Prepare(const std::vector<Event>& recorded, std::string& error) {
        // Registration comes first because the programs are created by name further down. Pixel
        // programs are registered for 2 to 12 varyings, twelve being as many as StandInVertex
        // writes.
        RegisterStandIns(std::integer_sequence<int, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12>{});
        root = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p{};
        // The back buffer is a token one: clears, draws and copies go to the recorded targets' own
        // textures.
        p.BackBufferWidth = p.BackBufferHeight = 16;
        p.BackBufferFormat = D3DFMT_A8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = 1;
        if (!root || root->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device) != D3D_OK)
            return (error = "no software device", false);
        if (device->CreateVertexShaderByName("replay_vs", &vertexProgram) != D3D_OK)
            return (error = "no stand-in vertex program", false);
        events = &recorded;
        std::map<const void*, std::tuple<uint32_t, uint32_t, uint32_t, bool>> wanted; // size, levels, cube
        // Merges the sightings of one surface: the last size wins, the level count is the largest
        // seen, and one sighting as a cube makes it a cube. A target first seen with 1 level and
        // later sampled with 5 gets 5. The lower bound of 1 keeps sizes and levels valid for
        // creation.
        auto want = [&](const void* id, uint32_t w, uint32_t h, uint32_t levels, bool cube) {
            auto& [ww, wh, wl, wc] = wanted[id];
            ww = std::max<uint32_t>(1, w);
            wh = std::max<uint32_t>(1, h);
            wl = std::max<uint32_t>({1, wl, levels});
            wc = wc || cube;
        };
        // The whole recording is gathered before a texture is made, because a later event may
        // still raise a surface's level count.
        ForEachSurface(recorded, want);
        for (auto& [id, w] : wanted) {
            const auto [width, height, levels, cube] = w;
            IDirect3DBaseTexture9* made = nullptr;
            HRESULT hr;
            // Cubes are in the managed pool because Start fills them through LockRect; the other
            // textures are render targets in the default pool, which Start fills with ColorFill. A
            // cube's faces are square, so only the width is used.
            if (cube) {
                IDirect3DCubeTexture9* c = nullptr;
                hr = device->CreateCubeTexture(width, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &c, nullptr);
                made = c;
            } else {
                IDirect3DTexture9* t = nullptr;
                // Render targets have one level; a texture drawn into and sampled keeps its sampled levels.
                hr = device->CreateTexture(width, height, levels, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                           D3DPOOL_DEFAULT, &t, nullptr);
                made = t;
            }
            // The result is tested first, so Start is not handed a texture that was never made.
            if (hr != D3D_OK || !Start(made, levels, cube))
                return (error = "a stand-in texture cannot be made", false);
            textures[id] = made;
            // Addressed as the llvmpipe replay addresses it: tiled at power-of-two sizes, else clamped.
            clamped[id] = cube || (width & (width - 1)) != 0 || (height & (height - 1)) != 0;
        }
        for (const Event& e : recorded) {
            const d3d9::RasterEvent& r = e.event;
            // The buffer is made at the target's size, and Bind later looks it up by the same id,
            // width and height.
            if (r.depth && !Depth(r.depth, r.targetWidth, r.targetHeight))
                return (error = "a stand-in depth buffer cannot be made", false);
            std::vector<float> v;
            if (r.kind == d3d9::RasterEvent::kDraw) {
                if (!Program(r.varyings, error))
                    return false;
                // Depth back from OpenGL's -w..w to Direct3D's 0..w.
                const size_t stride = 4 * (1 + size_t(r.varyings));
                // Works on a copy, as the recording is const. Halving z + w takes z = -w to 0 and
                // z = w to w: with w = 2, z = -2 becomes 0 and z = 2 stays 2. With 2 varyings the
                // stride is 12 floats, so only each vertex's position is touched.
                v = e.vertices;
                for (size_t i = 0; i + 3 < v.size(); i += stride)
                    v[i + 2] = 0.5f * (v[i + 2] + v[i + 3]);
            }
            // Clears and copies add an empty entry too, which keeps this list's indices equal to
            // the events' indices in Play.
            vertices.push_back(std::move(v));
        }
        return true;
    }

    void Play() { Play(nullptr); }

    // Play, adding each event's wall-clock seconds to `seconds` (one entry per event) when given.
    void Play(std::vector<double>* seconds) {
        const std::vector<Event>& list = *events;
        // Existing entries are kept and only new ones start at 0, so passing the same vector to
        // several Plays sums their times per event.
        if (seconds)
            seconds->resize(list.size(), 0.0);
        device->BeginScene();
        for (size_t i = 0; i < list.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            const d3d9::RasterEvent& r = list[i].event;
            // Draws take the vertices converted by Prepare, not those in the recording.
            switch (r.kind) {
            case d3d9::RasterEvent::kClear: Clear(r); break;
            case d3d9::RasterEvent::kCopy: Copy(r); break;
            case d3d9::RasterEvent::kDraw: Draw(r, vertices[i]); break;
            }
            if (seconds) {
                // The event's own tiles drawn before the clock stops: queued, they would be drawn
                // with a later event's.
                device->EndScene();
                // A scene is open again before the next event, and the EndScene after the loop
                // always has one to close.
                device->BeginScene();
                (*seconds)[i] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
        }
        device->EndScene();
    }

    // A target as PNG after Play; false when it cannot be written.
    bool Save(const void* target, const std::string& path) { return d3d9::SaveSurfacePng(Level0(target), path.c_str()); }

private:
    // Returns a borrowed surface that callers must not release. The result is null for a cube
    // texture, and an id that Prepare did not see throws from at().
    IDirect3DSurface9* Level0(const void* id) {
        IDirect3DSurface9* s = nullptr;
        if (auto* t = dynamic_cast<IDirect3DTexture9*>(textures.at(id)))
            t->GetSurfaceLevel(0, &s);
        if (s)
            s->Release(); // the texture keeps it
        return s;
    }

    // Every level of a new texture filled as the llvmpipe player fills its own (StartTexel).
    bool Start(IDirect3DBaseTexture9* made, uint32_t levels, bool cube) {
        for (uint32_t level = 0; level < levels; ++level) {
            // The multiplication copies one byte into all four channels: 0x40 becomes 0x40404040.
            // The cube branch gets the same texels by setting bytes.
            const uint32_t grey = StartTexel(level) * 0x01010101u;
            if (!cube) {
                IDirect3DSurface9* s = nullptr;
                if (static_cast<IDirect3DTexture9*>(made)->GetSurfaceLevel(level, &s) != D3D_OK)
                    return false;
                const HRESULT hr = device->ColorFill(s, nullptr, grey);
                // Released before the result is tested, so the reference is dropped on failure as
                // well.
                s->Release();
                if (hr != D3D_OK)
                    return false;
                continue;
            }
            auto* c = static_cast<IDirect3DCubeTexture9*>(made);
            for (uint32_t face = 0; face < 6; ++face) {
                D3DLOCKED_RECT locked{};
                if (c->LockRect(D3DCUBEMAP_FACES(face), level, &locked, nullptr, 0) != D3D_OK)
                    return false;
                D3DSURFACE_DESC desc{};
                c->GetLevelDesc(level, &desc);
                // Filled row by row, because the pitch may be larger than the four bytes per texel
                // of the width.
                for (uint32_t y = 0; y < desc.Height; ++y)
                    std::memset(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch), StartTexel(level),
                                size_t(desc.Width) * 4);
                c->UnlockRect(D3DCUBEMAP_FACES(face), level);
            }
        }
        return true;
    }

    // The size is part of the key, so one recorded depth buffer used with two target sizes gets a
    // separate surface for each.
    bool Depth(const void* id, uint32_t w, uint32_t h) {
        IDirect3DSurface9*& d = depths[{id, w, h}];
        return d || device->CreateDepthStencilSurface(w, h, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 0, &d, nullptr) == D3D_OK;
    }

    // Makes the pixel program and the matching vertex declaration once per varying count; later
    // events with that count reuse them.
    bool Program(uint32_t varyings, std::string& error) {
        if (pixelPrograms.count(varyings))
            return true;
        IDirect3DPixelShader9* ps = nullptr;
        if (device->CreatePixelShaderByName(("replay_ps_" + std::to_string(varyings)).c_str(), &ps) != D3D_OK)
            return (error = "no stand-in pixel program", false);
        pixelPrograms[varyings] = ps;
        std::vector<D3DVERTEXELEMENT9> elements = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0}};
        for (uint32_t k = 0; k < varyings; ++k) {
            // The usages mirror StandInVertex's order, so input k comes out as varying k. Each
            // takes 16 bytes after the position: the normal (k = 9) lies at offset 160 and the
            // binormal (k = 11) at 192.
            const uint8_t usage = k < 9 ? D3DDECLUSAGE_TEXCOORD : k == 9 ? D3DDECLUSAGE_NORMAL
                                                               : k == 10 ? D3DDECLUSAGE_TANGENT
                                                                         : D3DDECLUSAGE_BINORMAL;
            elements.push_back({0, uint16_t(16 * (k + 1)), D3DDECLTYPE_FLOAT4, 0, usage, uint8_t(k < 9 ? k : 0)});
        }
        elements.push_back(D3DDECL_END);
        IDirect3DVertexDeclaration9* d = nullptr;
        if (device->CreateVertexDeclaration(elements.data(), &d) != D3D_OK)
            return (error = "no stand-in declaration", false);
        declarations[varyings] = d;
        return true;
    }

    // Call this before setting the viewport, since Direct3D 9 resets the viewport when the render
    // target changes. A null depth buffer is set on purpose, to unbind the one of an earlier
    // event.
    void Bind(const d3d9::RasterEvent& r) {
        device->SetRenderTarget(0, Level0(r.target));
        device->SetDepthStencilSurface(r.depth ? depths.at({r.depth, r.targetWidth, r.targetHeight}) : nullptr);
    }

    void Clear(const d3d9::RasterEvent& r) {
        Bind(r);
        const RECT rect = {r.rect[0], r.rect[1], r.rect[2], r.rect[3]};
        // Direct3D clips a clear to the viewport and the scissor rectangle. Both are opened here,
        // as an earlier Draw leaves its own behind, so only the recorded rectangle limits the
        // clear.
        const D3DVIEWPORT9 whole = {0, 0, r.targetWidth, r.targetHeight, 0, 1};
        device->SetViewport(&whole);
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
        // Without a depth buffer only the colour bit is kept, so flags of 3 become 1; Direct3D
        // rejects a depth clear when no depth surface is bound.
        device->Clear(1, &rect, r.depth ? r.clearFlags : r.clearFlags & 1, r.clearColor, r.clearZ, 0);
    }

    void Copy(const d3d9::RasterEvent& r) {
        const RECT s = {r.sourceRect[0], r.sourceRect[1], r.sourceRect[2], r.sourceRect[3]};
        const RECT d = {r.rect[0], r.rect[1], r.rect[2], r.rect[3]};
        // The copy needs no Bind, as StretchRect takes its surfaces directly; it scales when the
        // two rectangles differ in size.
        device->StretchRect(Level0(r.source), &s, Level0(r.target), &d, r.linear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    }

    void Draw(const d3d9::RasterEvent& r, const std::vector<float>& v) {
        if (v.empty())
            return;
        Bind(r);
        const D3DVIEWPORT9 vp = {uint32_t(r.viewport[0]), uint32_t(r.viewport[1]), uint32_t(r.viewport[2]),
                                 uint32_t(r.viewport[3]), r.viewport[4], r.viewport[5]};
        device->SetViewport(&vp);
        const RECT scissor = {r.rect[0], r.rect[1], r.rect[2], r.rect[3]};
        device->SetScissorRect(&scissor);
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
        // The device remembers its states, so each draw sets the full group again and inherits
        // nothing from the event before.
        device->SetRenderState(D3DRS_ZENABLE, r.depthTest);
        device->SetRenderState(D3DRS_ZWRITEENABLE, r.depthWrite);
        device->SetRenderState(D3DRS_ZFUNC, r.depthFunc);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, r.blend);
        device->SetRenderState(D3DRS_SRCBLEND, r.sourceBlend);
        device->SetRenderState(D3DRS_DESTBLEND, r.destBlend);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, r.alphaTest);
        device->SetRenderState(D3DRS_COLORWRITEENABLE, r.colorWrite);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // The loop covers all sampler stages, not just those the event uses: a texture left over
        // from an earlier draw would be added in by StandInPixel, which samples whatever is bound.
        for (uint32_t k = 0; k < d3d9::kSamplerCount; ++k) {
            // A texture that is also the current target is left unbound, since Direct3D 9 does not
            // define reading a surface while drawing into it. The index test comes first and
            // guards the array access.
            const bool bound = k < r.textureCount && r.textures[k].texture && r.textures[k].texture != r.target;
            device->SetTexture(k, bound ? textures.at(r.textures[k].texture) : nullptr);
            if (!bound)
                continue;
            device->SetSamplerState(k, D3DSAMP_MINFILTER, r.textures[k].minFilter);
            device->SetSamplerState(k, D3DSAMP_MAGFILTER, r.textures[k].magFilter);
            device->SetSamplerState(k, D3DSAMP_MIPFILTER, r.textures[k].mipFilter);
            const uint32_t address = clamped.at(r.textures[k].texture) ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
            device->SetSamplerState(k, D3DSAMP_ADDRESSU, address);
            device->SetSamplerState(k, D3DSAMP_ADDRESSV, address);
        }
        device->SetVertexDeclaration(declarations.at(r.varyings));
        device->SetVertexShader(vertexProgram);
        device->SetPixelShader(pixelPrograms.at(r.varyings));
        // The stride in bytes must match the declaration: a position and 2 varyings make 48.
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, r.triangles, v.data(), uint32_t(16 * (1 + r.varyings)));
    }

    IDirect3D9* root = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexShader9* vertexProgram = nullptr;
    const std::vector<Event>* events = nullptr;
    // Keyed by the address noted in the recording, which serves only as an identity and is not
    // dereferenced here.
    std::map<const void*, IDirect3DBaseTexture9*> textures;
    // Sizes are tested with width & (width - 1), which is zero for powers of two: 256 wraps, while
    // 640 leaves 512 and clamps. Cubes are marked as clamped at any size.
    std::map<const void*, bool> clamped;
    std::map<std::tuple<const void*, uint32_t, uint32_t>, IDirect3DSurface9*> depths;
    // Keyed by varying count, like the declarations; Program fills both together.
    std::map<uint32_t, IDirect3DPixelShader9*> pixelPrograms;
    std::map<uint32_t, IDirect3DVertexDeclaration9*> declarations;
    std::vector<std::vector<float>> vertices; // per event, Direct3D's depth range
};

} // namespace replay
