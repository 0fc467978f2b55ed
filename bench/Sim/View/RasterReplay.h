// A frame of the software device replayed on llvmpipe. The device's raster observer hands out what
// the frame does to pixels: clears, copies and batches of clipped triangles with their target, depth
// buffer, states and textures. The recorder keeps them; the player turns every target and texture
// into an OpenGL ES texture of the same size (RGBA8 whatever the device's format, with as many mip
// levels), every pair of target and depth buffer into a framebuffer, every batch into a vertex
// buffer, and draws them in the same order with stand-in programs that pass as many varyings from
// vertex to pixel and sample every bound texture once at varying 0. A recorder that watches the
// software device keeps each draw's pixel program, constants and addressing and the texels of the
// textures sampled; a player given those and GLSL references of programs (Shading) draws with the
// references instead, and can play the frame again as a mask of the pixels they decide.
#pragma once

#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/D3D9Raw.h"
#include "platform/d3d9/PixelCodec.h"
#include "platform/d3d9/SoftObjects.h"
#include "platform/d3d9/SoftRaster.h"
#include "support/GlReference.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace replay {

struct Event {
    d3d9::RasterEvent event; // its vertices pointer is not kept; see `vertices`
    std::vector<float> vertices;
    // Kept by a recorder watching the device, of draws: the pixel program's name ("" for the fixed
    // pipeline), its first kShadingRegisters float constants and each stage's addressing
    // (D3DTADDRESS_*, u then v).
    std::string program;
    std::vector<float> constants;
    std::vector<uint32_t> addressing;
};

inline constexpr uint32_t kShadingRegisters = 32;

// A texture's texels as RGBA8 levels, largest first, rows top first.
struct Texels {
    uint32_t width = 0, height = 0;
    std::vector<std::vector<uint8_t>> levels;
};
using TexelMap = std::map<const void*, Texels>;

// The texels of a 2D texture of whole-pixel formats (an event's texture name); false for others.
inline bool ReadTexels(const void* id, Texels& out) {
    auto* texture = dynamic_cast<IDirect3DTexture9*>(static_cast<IUnknownD3D*>(const_cast<void*>(id)));
    if (!texture)
        return false;
    out = {};
    for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
        IDirect3DSurface9* surface = nullptr;
        if (texture->GetSurfaceLevel(level, &surface) != D3D_OK || !surface)
            return false;
        d3d9::ID3D9Raw* raw = d3d9::RawOf(surface);
        d3d9::PixelStore* store = raw ? raw->RawPixels(0) : nullptr;
        surface->Release();
        if (!store || !store->pixelBytes || !d3d9::CanConvert(store->format))
            return false;
        if (level == 0)
            out.width = store->width, out.height = store->height;
        std::vector<uint8_t> rgba(size_t(store->width) * store->height * 4);
        for (uint32_t y = 0; y < store->height; ++y)
            for (uint32_t x = 0; x < store->width; ++x) {
                float c[4];
                d3d9::DecodePixel(store->format, store->At(x, y), c);
                for (int i = 0; i < 4; ++i)
                    rgba[(size_t(y) * store->width + x) * 4 + size_t(i)] =
                        uint8_t(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255));
            }
        out.levels.push_back(std::move(rgba));
    }
    return true;
}

// Calls use(id, width, height, levels, cube) for every target, copy source and sampled texture of the
// events, in their order (a surface once per use).
template <class Use> void ForEachSurface(const std::vector<Event>& recorded, Use use) {
    for (const Event& e : recorded) {
        const d3d9::RasterEvent& r = e.event;
        use(r.target, r.targetWidth, r.targetHeight, 1u, false);
        if (r.kind == d3d9::RasterEvent::kCopy)
            use(r.source, r.sourceWidth, r.sourceHeight, 1u, false);
        for (uint32_t k = 0; k < r.textureCount; ++k)
            if (r.textures[k].texture)
                use(r.textures[k].texture, r.textures[k].width, r.textures[k].height, r.textures[k].levels,
                    r.textures[k].cube);
    }
}

// What every surface holds before a replay draws into it, the same on both players: a frame may
// leave its target's colour uncleared (sky and sea cover it) and blend its first draws over it. Each
// level a grey of its own, so that a wrong level shows.
inline uint8_t StartTexel(uint32_t level) { return uint8_t(0x80 + 0x10 * level); }

// Records the raster events of the device calls made between Start and Stop.
class Recorder {
public:
    // The software device whose draws' shading is kept as well (see Event); null: none is.
    void Watch(IDirect3DDevice9* device) { watched = dynamic_cast<d3d9::SoftDevice*>(device); }
    void Start() {
        events.clear();
        texels.clear();
        d3d9::SetRasterObserver(&Recorder::Take, this);
    }
    void Stop() { d3d9::SetRasterObserver(nullptr, nullptr); }

    std::vector<Event> events;
    TexelMap texels; // of the 2D textures the watched draws sample, as first sampled

private:
    static void Take(void* context, const d3d9::RasterEvent& e) {
        auto* self = static_cast<Recorder*>(context);
        Event& out = self->events.emplace_back();
        out.event = e;
        out.event.vertices = nullptr;
        if (e.vertices)
            out.vertices.assign(e.vertices, e.vertices + size_t(e.triangles) * 3 * 4 * (1 + e.varyings));
        if (!self->watched || e.kind != d3d9::RasterEvent::kDraw)
            return;
        // The observer runs inside the draw call: the device's state is the draw's.
        const d3d9::PipelineState& s = self->watched->state;
        if (s.pixelShader && s.pixelShader->program && s.pixelShader->program->name)
            out.program = s.pixelShader->program->name;
        for (uint32_t r = 0; r < kShadingRegisters && r < s.psConstF.size(); ++r)
            out.constants.insert(out.constants.end(), s.psConstF[r].begin(), s.psConstF[r].end());
        for (uint32_t k = 0; k < e.textureCount; ++k) {
            out.addressing.push_back(s.samplerStates[k][D3DSAMP_ADDRESSU]);
            out.addressing.push_back(s.samplerStates[k][D3DSAMP_ADDRESSV]);
            const d3d9::RasterEvent::Texture& t = e.textures[k];
            if (t.texture && !t.cube && !self->texels.count(t.texture)) {
                Texels read;
                if (ReadTexels(t.texture, read))
                    self->texels[t.texture] = std::move(read);
            }
        }
    }

    d3d9::SoftDevice* watched = nullptr;
};

// What a recorded frame holds.
struct Tally {
    int64_t draws = 0, triangles = 0, clears = 0, copies = 0, lines = 0, points = 0, samples = 0;
    int64_t targets = 0, textures = 0;
};

inline Tally Count(const std::vector<Event>& events) {
    Tally t;
    std::map<const void*, int> targets, textures;
    for (const Event& e : events) {
        const d3d9::RasterEvent& r = e.event;
        targets[r.target] = 1;
        switch (r.kind) {
        case d3d9::RasterEvent::kDraw:
            ++t.draws;
            t.triangles += r.triangles;
            t.lines += r.lines;
            t.points += r.points;
            for (uint32_t k = 0; k < r.textureCount; ++k)
                if (r.textures[k].texture) {
                    ++t.samples;
                    textures[r.textures[k].texture] = 1;
                }
            break;
        case d3d9::RasterEvent::kClear: ++t.clears; break;
        case d3d9::RasterEvent::kCopy: ++t.copies; break;
        }
    }
    t.targets = int64_t(targets.size());
    t.textures = int64_t(textures.size());
    return t;
}

// What a player draws with instead of the stand-ins: the recorded texels and GLSL references of
// pixel programs. reference(name) gives statements that set `vec4 c` from the varyings v0, v1, ...,
// the registers uC[0] to uC[kShadingRegisters - 1] and the samplers uTex0 to uTex7 (stages without a
// texture read white, as on the device); "" for a program without one. A draw is the reference's when
// its program has one, it has no alpha test and every texture it samples has recorded texels.
struct Shading {
    const TexelMap* texels = nullptr;
    std::function<std::string(const std::string& program)> reference;
};

class Player {
public:
    // Opens llvmpipe (LP_NUM_THREADS is read here) and loads the functions; false with a reason.
    bool Open(std::string& error) {
        if (!renderer.Open(1, 1, error))
            return false;
        return Load(error);
    }

    // Makes the textures, framebuffers, vertex buffers and programs of the events; false with a reason.
    bool Prepare(const std::vector<Event>& recorded, std::string& error, const Shading* with = nullptr) {
        events = &recorded;
        shading = with;
        ForEachSurface(recorded, [&](const void* id, uint32_t w, uint32_t h, uint32_t levels, bool cube) {
            Surface(id, w, h, levels, cube);
        });
        for (auto& [id, s] : surfaces)
            Allocate(id, s);
        if (shading && !WhiteTexture())
            return (error = "no white texture", false);
        drawBuffers.clear();
        for (const Event& e : recorded) {
            const d3d9::RasterEvent& r = e.event;
            unsigned buffer = 0;
            if (r.kind == d3d9::RasterEvent::kDraw && r.triangles > 0) {
                // Clip y is turned over so that OpenGL's rows count from the top as the device's do:
                // texture rows and target rows then agree without flipping anything else.
                std::vector<float> v = e.vertices;
                const size_t stride = 4 * (1 + size_t(r.varyings));
                for (size_t i = 1; i < v.size(); i += stride)
                    v[i] = -v[i];
                buffer = Buffer(v);
                if (!Program(ProgramKey(e, false), error) || (shading && !Program(ProgramKey(e, true), error)))
                    return false;
            } else if (r.kind == d3d9::RasterEvent::kCopy) {
                buffer = Buffer(CopyQuad(r));
                if (!CopyProgram(error))
                    return false;
            }
            drawBuffers.push_back(buffer);
            if (!Framebuffer(r.target, r.kind == d3d9::RasterEvent::kCopy ? nullptr : r.depth, error))
                return false;
        }
        return true;
    }

    // Draws the recorded frame and waits for llvmpipe to finish it. As a mask (with Shading): every
    // target starts black, the reference's draws write white (blended by their alpha, white where it
    // is 1), the others black, other blended draws keep white only over white, and clears write black,
    // so that white marks the pixels the references alone decide. With `seconds` (one entry per event),
    // each event is waited for and its wall-clock seconds added there.
    void Play(bool mask = false, std::vector<double>* seconds = nullptr) {
        masking = mask && shading;
        if (masking) // what an earlier play left is no reference's
            for (const auto& [key, fbo] : framebuffers) {
                gl.BindFramebuffer(kFramebuffer, fbo);
                gl.Disable(0x0C11);
                gl.ColorMask(1, 1, 1, 1);
                gl.ClearColor(0, 0, 0, 0);
                gl.Clear(0x4000);
            }
        const std::vector<Event>& list = *events;
        if (seconds)
            seconds->resize(list.size(), 0.0);
        for (size_t i = 0; i < list.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            const d3d9::RasterEvent& r = list[i].event;
            switch (r.kind) {
            case d3d9::RasterEvent::kClear: Clear(r); break;
            case d3d9::RasterEvent::kCopy: Copy(r, drawBuffers[i]); break;
            case d3d9::RasterEvent::kDraw: Draw(list[i], drawBuffers[i]); break;
            }
            if (seconds) {
                gl.Finish();
                (*seconds)[i] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
        }
        gl.Finish();
    }

    // Whether the draw is the reference's (see Shading).
    bool Referenced(const Event& e) const {
        const d3d9::RasterEvent& r = e.event;
        if (!shading || r.alphaTest || !shading->texels || e.constants.size() < 4 * kShadingRegisters ||
            e.program.empty() || shading->reference(e.program).empty())
            return false;
        for (uint32_t k = 0; k < r.textureCount; ++k)
            if (r.textures[k].texture && (r.textures[k].cube || !shading->texels->count(r.textures[k].texture)))
                return false;
        return r.textureCount <= 8;
    }

    // A target's pixels (0xAARRGGBB, top row first) after Play.
    std::vector<uint32_t> Read(const void* target, uint32_t& width, uint32_t& height) {
        const Surf& s = surfaces.at(target);
        width = s.width;
        height = s.height;
        gl.BindFramebuffer(kFramebuffer, framebuffers.at({target, nullptr}));
        std::vector<uint8_t> rgba(size_t(width) * height * 4);
        gl.ReadPixels(0, 0, int(width), int(height), 0x1908, 0x1401, rgba.data());
        std::vector<uint32_t> out(size_t(width) * height);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = uint32_t(rgba[4 * i + 3]) << 24 | uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 |
                     rgba[4 * i + 2];
        return out;
    }

private:
    static constexpr unsigned kTexture2D = 0x0DE1, kCube = 0x8513, kFramebuffer = 0x8D40, kRenderbuffer = 0x8D41,
                              kArray = 0x8892;

    struct Surf {
        unsigned name = 0;
        uint32_t width = 1, height = 1, levels = 1;
        bool cube = false;
    };

    // The functions of the context, by their names without the gl prefix.
    struct Functions {
        void (*ActiveTexture)(unsigned);
        void (*AttachShader)(unsigned, unsigned);
        void (*BindAttribLocation)(unsigned, unsigned, const char*);
        void (*BindBuffer)(unsigned, unsigned);
        void (*BindFramebuffer)(unsigned, unsigned);
        void (*BindRenderbuffer)(unsigned, unsigned);
        void (*BindTexture)(unsigned, unsigned);
        void (*BlendFunc)(unsigned, unsigned);
        void (*BufferData)(unsigned, intptr_t, const void*, unsigned);
        unsigned (*CheckFramebufferStatus)(unsigned);
        void (*Clear)(unsigned);
        void (*ClearColor)(float, float, float, float);
        void (*ClearDepthf)(float);
        void (*ColorMask)(unsigned char, unsigned char, unsigned char, unsigned char);
        void (*CompileShader)(unsigned);
        unsigned (*CreateProgram)();
        unsigned (*CreateShader)(unsigned);
        void (*DepthFunc)(unsigned);
        void (*DepthMask)(unsigned char);
        void (*DepthRangef)(float, float);
        void (*Disable)(unsigned);
        void (*DisableVertexAttribArray)(unsigned);
        void (*DrawArrays)(unsigned, int, int);
        void (*Enable)(unsigned);
        void (*EnableVertexAttribArray)(unsigned);
        void (*Finish)();
        void (*FramebufferRenderbuffer)(unsigned, unsigned, unsigned, unsigned);
        void (*FramebufferTexture2D)(unsigned, unsigned, unsigned, unsigned, int);
        void (*GenBuffers)(int, unsigned*);
        void (*GenFramebuffers)(int, unsigned*);
        void (*GenRenderbuffers)(int, unsigned*);
        void (*GenTextures)(int, unsigned*);
        void (*GetProgramiv)(unsigned, unsigned, int*);
        void (*GetShaderiv)(unsigned, unsigned, int*);
        void (*GetShaderInfoLog)(unsigned, int, int*, char*);
        int (*GetUniformLocation)(unsigned, const char*);
        void (*LinkProgram)(unsigned);
        void (*ReadPixels)(int, int, int, int, unsigned, unsigned, void*);
        void (*RenderbufferStorage)(unsigned, unsigned, int, int);
        void (*Scissor)(int, int, int, int);
        void (*ShaderSource)(unsigned, int, const char* const*, const int*);
        void (*TexImage2D)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
        void (*TexParameteri)(unsigned, unsigned, int);
        void (*Uniform1i)(int, int);
        void (*Uniform4fv)(int, int, const float*);
        void (*UseProgram)(unsigned);
        void (*VertexAttribPointer)(unsigned, int, unsigned, unsigned char, int, const void*);
        void (*Viewport)(int, int, int, int);
    } gl{};

    bool Load(std::string& error) {
        bool ok = true;
        auto get = [&](auto& f, const char* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(renderer.Function(name));
            if (!f) {
                ok = false;
                error = std::string("missing ") + name;
            }
        };
#define REPLAY_GL(name) get(gl.name, "gl" #name)
        REPLAY_GL(ActiveTexture); REPLAY_GL(AttachShader); REPLAY_GL(BindAttribLocation); REPLAY_GL(BindBuffer);
        REPLAY_GL(BindFramebuffer); REPLAY_GL(BindRenderbuffer); REPLAY_GL(BindTexture); REPLAY_GL(BlendFunc);
        REPLAY_GL(BufferData); REPLAY_GL(CheckFramebufferStatus); REPLAY_GL(Clear); REPLAY_GL(ClearColor);
        REPLAY_GL(ClearDepthf); REPLAY_GL(ColorMask); REPLAY_GL(CompileShader); REPLAY_GL(CreateProgram);
        REPLAY_GL(CreateShader); REPLAY_GL(DepthFunc); REPLAY_GL(DepthMask); REPLAY_GL(DepthRangef);
        REPLAY_GL(Disable); REPLAY_GL(DisableVertexAttribArray); REPLAY_GL(DrawArrays); REPLAY_GL(Enable);
        REPLAY_GL(EnableVertexAttribArray); REPLAY_GL(Finish); REPLAY_GL(FramebufferRenderbuffer);
        REPLAY_GL(FramebufferTexture2D); REPLAY_GL(GenBuffers); REPLAY_GL(GenFramebuffers);
        REPLAY_GL(GenRenderbuffers); REPLAY_GL(GenTextures); REPLAY_GL(GetProgramiv); REPLAY_GL(GetShaderiv);
        REPLAY_GL(GetShaderInfoLog); REPLAY_GL(GetUniformLocation); REPLAY_GL(LinkProgram); REPLAY_GL(ReadPixels);
        REPLAY_GL(RenderbufferStorage); REPLAY_GL(Scissor); REPLAY_GL(ShaderSource); REPLAY_GL(TexImage2D);
        REPLAY_GL(TexParameteri); REPLAY_GL(Uniform1i); REPLAY_GL(Uniform4fv); REPLAY_GL(UseProgram); REPLAY_GL(VertexAttribPointer);
        REPLAY_GL(Viewport);
#undef REPLAY_GL
        return ok;
    }

    // Notes a resource; a texture seen again keeps the most levels asked of it.
    void Surface(const void* id, uint32_t width, uint32_t height, uint32_t levels, bool cube) {
        if (!id)
            return;
        Surf& s = surfaces[id];
        s.width = std::max<uint32_t>(1, width);
        s.height = std::max<uint32_t>(1, height);
        s.levels = std::max<uint32_t>({1, levels, s.levels});
        s.cube = s.cube || cube;
    }

    // A texture with recorded texels of its size starts with them (see Shading).
    void Allocate(const void* id, Surf& s) {
        gl.GenTextures(1, &s.name);
        const unsigned kind = s.cube ? kCube : kTexture2D;
        gl.BindTexture(kind, s.name);
        const Texels* recorded = nullptr;
        if (shading && shading->texels && shading->texels->count(id))
            recorded = &shading->texels->at(id);
        if (recorded && (recorded->width != s.width || recorded->height != s.height))
            recorded = nullptr;
        for (uint32_t level = 0; level < s.levels; ++level) {
            const int w = int(std::max<uint32_t>(1, s.width >> level)), h = int(std::max<uint32_t>(1, s.height >> level));
            std::vector<uint8_t> texels(size_t(w) * h * 4, StartTexel(level));
            if (recorded && level < recorded->levels.size() && recorded->levels[level].size() == texels.size())
                texels = recorded->levels[level];
            for (unsigned face = 0; face < (s.cube ? 6u : 1u); ++face)
                gl.TexImage2D(s.cube ? 0x8515 + face : kTexture2D, int(level), 0x1908, w, h, 0, 0x1908, 0x1401,
                              texels.data());
        }
        const bool powerOfTwo = (s.width & (s.width - 1)) == 0 && (s.height & (s.height - 1)) == 0;
        const int wrap = powerOfTwo && !s.cube ? 0x2901 : 0x812F; // REPEAT, CLAMP_TO_EDGE
        gl.TexParameteri(kind, 0x2802, wrap);
        gl.TexParameteri(kind, 0x2803, wrap);
        gl.TexParameteri(kind, 0x2801, 0x2600);
        gl.TexParameteri(kind, 0x2800, 0x2600);
    }

    unsigned Buffer(const std::vector<float>& data) {
        unsigned name = 0;
        gl.GenBuffers(1, &name);
        gl.BindBuffer(kArray, name);
        gl.BufferData(kArray, intptr_t(data.size() * sizeof(float)), data.data(), 0x88E4); // STATIC_DRAW
        return name;
    }

    // A depth buffer of the target's size for every pair, so that framebuffers stay complete on
    // OpenGL ES 2, which wants attachments of one size (a reduced map with the scene's depth buffer).
    bool Framebuffer(const void* target, const void* depth, std::string& error) {
        const std::pair<const void*, const void*> key = {target, depth};
        if (framebuffers.count(key))
            return true;
        const Surf& s = surfaces.at(target);
        unsigned fbo = 0;
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(kFramebuffer, fbo);
        gl.FramebufferTexture2D(kFramebuffer, 0x8CE0, kTexture2D, s.name, 0);
        if (depth) {
            unsigned& rb = depthBuffers[{depth, s.width, s.height}];
            if (!rb) {
                gl.GenRenderbuffers(1, &rb);
                gl.BindRenderbuffer(kRenderbuffer, rb);
                gl.RenderbufferStorage(kRenderbuffer, 0x88F0, int(s.width), int(s.height)); // DEPTH24_STENCIL8
            }
            gl.FramebufferRenderbuffer(kFramebuffer, 0x8D00, kRenderbuffer, rb);
        }
        if (gl.CheckFramebufferStatus(kFramebuffer) != 0x8CD5)
            return (error = "framebuffer incomplete for a " + std::to_string(s.width) + "x" +
                            std::to_string(s.height) + " target",
                    false);
        framebuffers[key] = fbo;
        return true;
    }

    // Varyings, alpha test, then per stage 0 none, 1 a 2D texture, 2 a cube map; for a mask or the
    // reference's draws the same behind a head (kMaskKey, kReferenceKey) and the reference's number.
    static constexpr uint32_t kMaskKey = 1u << 16, kReferenceKey = kMaskKey + 1;
    using Key = std::vector<uint32_t>;
    Key ProgramKey(const Event& e, bool mask) {
        const d3d9::RasterEvent& r = e.event;
        Key key = {r.varyings, r.alphaTest ? 1u : 0u};
        for (uint32_t k = 0; k < r.textureCount; ++k)
            key.push_back(r.textures[k].texture ? (r.textures[k].cube ? 2u : 1u) : 0u);
        const bool referenced = Referenced(e);
        if (!mask && !referenced)
            return key;
        uint32_t number = 0;
        if (referenced) {
            auto [at, made] = referenceNumbers.try_emplace(e.program, uint32_t(referenceNumbers.size() + 1));
            number = at->second;
            if (made)
                referenceNames[number] = e.program;
        }
        key.insert(key.begin(), {mask ? kMaskKey : kReferenceKey, number});
        return key;
    }

    unsigned Compile(unsigned kind, const std::string& source, std::string& error) {
        const unsigned shader = gl.CreateShader(kind);
        const char* text = source.c_str();
        gl.ShaderSource(shader, 1, &text, nullptr);
        gl.CompileShader(shader);
        int ok = 0;
        gl.GetShaderiv(shader, 0x8B81, &ok);
        if (!ok) {
            char log[1024] = {};
            gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
            error = std::string("stand-in shader: ") + log;
            return 0;
        }
        return shader;
    }

    unsigned Link(const std::string& vertex, const std::string& fragment, const std::vector<std::string>& attributes,
                  std::string& error) {
        const unsigned vs = Compile(0x8B31, vertex, error), fs = vs ? Compile(0x8B30, fragment, error) : 0;
        if (!vs || !fs)
            return 0;
        const unsigned program = gl.CreateProgram();
        gl.AttachShader(program, vs);
        gl.AttachShader(program, fs);
        for (size_t i = 0; i < attributes.size(); ++i)
            gl.BindAttribLocation(program, unsigned(i), attributes[i].c_str());
        gl.LinkProgram(program);
        int ok = 0;
        gl.GetProgramiv(program, 0x8B82, &ok);
        if (!ok)
            return (error = "stand-in program does not link", 0);
        return program;
    }

    // The vertex program hands each varying aVk on as vk.
    static void PassVaryings(uint32_t varyings, std::string& vertex, std::string& fragment, std::string& passes,
                             std::vector<std::string>& attributes) {
        for (uint32_t k = 0; k < varyings; ++k) {
            const std::string n = std::to_string(k);
            vertex += "attribute vec4 aV" + n + ";\nvarying vec4 v" + n + ";\n";
            fragment += "varying vec4 v" + n + ";\n";
            passes += "    v" + n + " = aV" + n + ";\n";
            attributes.push_back("aV" + n);
        }
    }

    bool Program(const Key& key, std::string& error) {
        if (programs.count(key))
            return true;
        if (key[0] == kMaskKey || key[0] == kReferenceKey)
            return ShadedProgram(key, error);
        const uint32_t varyings = key[0];
        std::string vertex = "attribute vec4 aPos;\n", fragment = "precision highp float;\n";
        std::string passes, reads = "    vec4 c = vec4(0.0);\n";
        std::vector<std::string> attributes = {"aPos"};
        PassVaryings(varyings, vertex, fragment, passes, attributes);
        for (uint32_t k = 0; k < varyings; ++k)
            reads += "    c += 0.0625 * v" + std::to_string(k) + ";\n";
        for (size_t k = 2; k < key.size(); ++k) {
            if (!key[k])
                continue;
            const std::string n = std::to_string(k - 2);
            fragment += std::string("uniform ") + (key[k] == 2 ? "samplerCube" : "sampler2D") + " uTex" + n + ";\n";
            reads += key[k] == 2 ? "    c += textureCube(uTex" + n + ", v0.xyz);\n"
                                 : "    c += texture2D(uTex" + n + ", v0.xy);\n";
        }
        vertex += "void main() {\n    gl_Position = aPos;\n" + passes + "}\n";
        fragment += "void main() {\n" + reads + (key[1] ? "    if (c.a < 0.5) discard;\n" : "") +
                    "    gl_FragColor = c;\n}\n";
        const unsigned program = Link(vertex, fragment, attributes, error);
        if (!program)
            return false;
        gl.UseProgram(program);
        for (size_t k = 2; k < key.size(); ++k)
            if (key[k])
                gl.Uniform1i(gl.GetUniformLocation(program, ("uTex" + std::to_string(k - 2)).c_str()), int(k - 2));
        programs[key] = program;
        return true;
    }

    // A mask program (white for a reference's draw, else black, which never discards) or the
    // reference's own, over the stand-ins' varyings.
    bool ShadedProgram(const Key& key, std::string& error) {
        const bool mask = key[0] == kMaskKey;
        const uint32_t number = key[1], varyings = key[2];
        std::string vertex = "attribute vec4 aPos;\n", fragment = "precision highp float;\n", passes;
        std::vector<std::string> attributes = {"aPos"};
        PassVaryings(varyings, vertex, fragment, passes, attributes);
        vertex += "void main() {\n    gl_Position = aPos;\n" + passes + "}\n";
        std::string body;
        if (number) {
            fragment += "uniform vec4 uC[" + std::to_string(kShadingRegisters) + "];\n";
            for (int k = 0; k < 8; ++k)
                fragment += "uniform sampler2D uTex" + std::to_string(k) + ";\n";
            body = "    vec4 c = vec4(0.0);\n" + shading->reference(referenceNames.at(number)) +
                   (mask ? "    gl_FragColor = vec4(1.0, 1.0, 1.0, c.a);\n" : "    gl_FragColor = c;\n");
        } else {
            body = "    gl_FragColor = vec4(0.0);\n";
        }
        fragment += "void main() {\n" + body + "}\n";
        const unsigned program = Link(vertex, fragment, attributes, error);
        if (!program)
            return (error += " (" + (number ? referenceNames.at(number) : std::string("mask")) + ")", false);
        gl.UseProgram(program);
        if (number)
            for (int k = 0; k < 8; ++k)
                gl.Uniform1i(gl.GetUniformLocation(program, ("uTex" + std::to_string(k)).c_str()), k);
        programs[key] = program;
        return true;
    }

    bool WhiteTexture() {
        const uint8_t white[4] = {255, 255, 255, 255};
        gl.GenTextures(1, &white1x1);
        gl.BindTexture(kTexture2D, white1x1);
        gl.TexImage2D(kTexture2D, 0, 0x1908, 1, 1, 0, 0x1908, 0x1401, white);
        gl.TexParameteri(kTexture2D, 0x2801, 0x2600);
        gl.TexParameteri(kTexture2D, 0x2800, 0x2600);
        return white1x1 != 0;
    }

    static int Wrap(uint32_t address) {
        switch (address) {
        case 2: return 0x8370;  // MIRRORED_REPEAT
        case 3:
        case 4: return 0x812F;  // CLAMP_TO_EDGE
        default: return 0x2901; // REPEAT
        }
    }

    bool CopyProgram(std::string& error) {
        if (copyProgram)
            return true;
        copyProgram = Link("attribute vec4 aPos; attribute vec4 aV0; varying vec2 uv;\n"
                           "void main() { gl_Position = aPos; uv = aV0.xy; }\n",
                           "precision highp float; uniform sampler2D uTex0; varying vec2 uv;\n"
                           "void main() { gl_FragColor = texture2D(uTex0, uv); }\n",
                           {"aPos", "aV0"}, error);
        if (!copyProgram)
            return false;
        gl.UseProgram(copyProgram);
        gl.Uniform1i(gl.GetUniformLocation(copyProgram, "uTex0"), 0);
        return true;
    }

    // Two triangles over the whole viewport (the destination rectangle) reading the source rectangle.
    static std::vector<float> CopyQuad(const d3d9::RasterEvent& r) {
        const float u0 = float(r.sourceRect[0]) / float(r.sourceWidth), u1 = float(r.sourceRect[2]) / float(r.sourceWidth);
        const float v0 = float(r.sourceRect[1]) / float(r.sourceHeight), v1 = float(r.sourceRect[3]) / float(r.sourceHeight);
        // Rows count from the top (see Prepare): clip y -1 is the destination's first row.
        const float corners[6][4] = {{-1, -1, u0, v0}, {1, -1, u1, v0}, {1, 1, u1, v1},
                                     {-1, -1, u0, v0}, {1, 1, u1, v1}, {-1, 1, u0, v1}};
        std::vector<float> out;
        for (const auto& c : corners)
            out.insert(out.end(), {c[0], c[1], 0, 1, c[2], c[3], 0, 1});
        return out;
    }

    static unsigned Compare(uint32_t d3d) { return d3d >= 1 && d3d <= 8 ? 0x0200 + d3d - 1 : 0x0207; }
    static unsigned BlendFactor(uint32_t d3d) {
        switch (d3d) {
        case 1: return 0;      // ZERO
        case 2: return 1;      // ONE
        case 3: return 0x0300; // SRC_COLOR
        case 4: return 0x0301;
        case 5: return 0x0302; // SRC_ALPHA
        case 6: return 0x0303;
        case 7: return 0x0304; // DST_ALPHA
        case 8: return 0x0305;
        case 9: return 0x0306; // DST_COLOR
        case 10: return 0x0307;
        case 11: return 0x0308; // SRC_ALPHA_SATURATE
        default: return 1;
        }
    }

    void Bind(const void* target, const void* depth) { gl.BindFramebuffer(kFramebuffer, framebuffers.at({target, depth})); }

    void Clear(const d3d9::RasterEvent& r) {
        const bool depth = (r.clearFlags & 6) != 0 && r.depth;
        Bind(r.target, r.depth);
        gl.Enable(0x0C11); // SCISSOR_TEST
        gl.Scissor(r.rect[0], r.rect[1], r.rect[2] - r.rect[0], r.rect[3] - r.rect[1]);
        const uint32_t c = r.clearColor;
        if (masking)
            gl.ClearColor(0, 0, 0, 0);
        else
            gl.ClearColor(float((c >> 16) & 255) / 255, float((c >> 8) & 255) / 255, float(c & 255) / 255,
                          float(c >> 24) / 255);
        gl.ClearDepthf(r.clearZ);
        gl.ColorMask(1, 1, 1, 1);
        gl.DepthMask(1);
        gl.Clear(((r.clearFlags & 1) ? 0x4000u : 0u) | (depth ? 0x0100u | ((r.clearFlags & 4) ? 0x0400u : 0u) : 0u));
    }

    void Attributes(unsigned buffer, uint32_t count) {
        gl.BindBuffer(kArray, buffer);
        const int stride = int(4 * sizeof(float) * (1 + count));
        for (uint32_t i = 0; i <= count; ++i) {
            gl.VertexAttribPointer(i, 4, 0x1406, 0, stride, reinterpret_cast<const void*>(uintptr_t(16 * i)));
            gl.EnableVertexAttribArray(i);
        }
        for (uint32_t i = count + 1; i < 16; ++i)
            gl.DisableVertexAttribArray(i);
    }

    void Copy(const d3d9::RasterEvent& r, unsigned buffer) {
        Bind(r.target, nullptr);
        gl.Disable(0x0C11);
        gl.Disable(0x0B71); // DEPTH_TEST
        gl.Disable(0x0BE2); // BLEND
        gl.ColorMask(1, 1, 1, 1);
        gl.Viewport(r.rect[0], r.rect[1], r.rect[2] - r.rect[0], r.rect[3] - r.rect[1]);
        gl.UseProgram(copyProgram);
        gl.ActiveTexture(0x84C0);
        gl.BindTexture(kTexture2D, surfaces.at(r.source).name);
        const int filter = r.linear ? 0x2601 : 0x2600;
        gl.TexParameteri(kTexture2D, 0x2801, filter);
        gl.TexParameteri(kTexture2D, 0x2800, filter);
        Attributes(buffer, 1);
        gl.DrawArrays(0x0004, 0, 6);
    }

    void Draw(const Event& e, unsigned buffer) {
        const d3d9::RasterEvent& r = e.event;
        if (!buffer)
            return;
        const bool referenced = shading && Referenced(e);
        Bind(r.target, r.depth);
        gl.Viewport(int(r.viewport[0]), int(r.viewport[1]), int(r.viewport[2]), int(r.viewport[3]));
        gl.DepthRangef(r.viewport[4], r.viewport[5]);
        gl.Enable(0x0C11);
        gl.Scissor(r.rect[0], r.rect[1], r.rect[2] - r.rect[0], r.rect[3] - r.rect[1]);
        if (r.depthTest) {
            gl.Enable(0x0B71);
            gl.DepthFunc(Compare(r.depthFunc));
            gl.DepthMask(r.depthWrite ? 1 : 0);
        } else {
            gl.Disable(0x0B71);
        }
        if (r.blend) {
            gl.Enable(0x0BE2);
            // A mask: a reference's draw blended by its alpha is white where that is 1; other blended
            // draws keep white only over white (ZERO, SRC_COLOR).
            if (masking && referenced && r.sourceBlend == 5 && r.destBlend == 6)
                gl.BlendFunc(0x0302, 0x0303);
            else if (masking)
                gl.BlendFunc(0, 0x0300);
            else
                gl.BlendFunc(BlendFactor(r.sourceBlend), BlendFactor(r.destBlend));
        } else {
            gl.Disable(0x0BE2);
        }
        gl.ColorMask(r.colorWrite & 1, (r.colorWrite >> 1) & 1, (r.colorWrite >> 2) & 1, (r.colorWrite >> 3) & 1);
        const unsigned program = programs.at(ProgramKey(e, masking));
        gl.UseProgram(program);
        if (referenced) {
            gl.Uniform4fv(gl.GetUniformLocation(program, "uC"), int(kShadingRegisters), e.constants.data());
            for (uint32_t k = 0; k < 8; ++k) {
                gl.ActiveTexture(0x84C0 + k);
                gl.BindTexture(kTexture2D, white1x1);
            }
        }
        for (uint32_t k = 0; k < r.textureCount; ++k) {
            const d3d9::RasterEvent::Texture& t = r.textures[k];
            if (!t.texture || t.texture == r.target)
                continue; // a target is not read while it is drawn into
            const Surf& s = surfaces.at(t.texture);
            const unsigned kind = s.cube ? kCube : kTexture2D;
            gl.ActiveTexture(0x84C0 + k);
            gl.BindTexture(kind, s.name);
            const bool linearMin = t.minFilter >= 2, linearMip = t.mipFilter >= 2;
            int minFilter = linearMin ? 0x2601 : 0x2600;
            if (s.levels > 1 && t.mipFilter != 0)
                minFilter = linearMin ? (linearMip ? 0x2703 : 0x2701) : (linearMip ? 0x2702 : 0x2700);
            gl.TexParameteri(kind, 0x2801, minFilter);
            gl.TexParameteri(kind, 0x2800, t.magFilter >= 2 ? 0x2601 : 0x2600);
            if (referenced && 2 * k + 1 < e.addressing.size()) {
                gl.TexParameteri(kind, 0x2802, Wrap(e.addressing[2 * k]));
                gl.TexParameteri(kind, 0x2803, Wrap(e.addressing[2 * k + 1]));
            }
        }
        Attributes(buffer, r.varyings);
        gl.DrawArrays(0x0004, 0, int(3 * r.triangles));
    }

    glref::Renderer renderer;
    const std::vector<Event>* events = nullptr;
    std::map<const void*, Surf> surfaces;
    std::map<std::pair<const void*, const void*>, unsigned> framebuffers;
    std::map<std::tuple<const void*, uint32_t, uint32_t>, unsigned> depthBuffers;
    std::map<Key, unsigned> programs;
    unsigned copyProgram = 0;
    const Shading* shading = nullptr;
    bool masking = false;
    unsigned white1x1 = 0;
    std::map<std::string, uint32_t> referenceNumbers;
    std::map<uint32_t, std::string> referenceNames;
    std::vector<unsigned> drawBuffers; // per event: its vertex buffer, 0 for none
};

} // namespace replay
