// A frame of the software device replayed on llvmpipe. The device's raster observer hands out what
// the frame does to pixels: clears, copies and batches of clipped triangles with their target, depth
// buffer, states and textures. The recorder keeps them; the player turns every target and texture
// into an OpenGL ES texture of the same size (RGBA8 whatever the device's format, with as many mip
// levels), every pair of target and depth buffer into a framebuffer, every batch into a vertex
// buffer, and draws them in the same order with stand-in programs that pass as many varyings from
// vertex to pixel and sample every bound texture once at varying 0.
#pragma once

#include "platform/d3d9/D3D9Control.h"
#include "support/GlReference.h"

#include <algorithm>
#include <cstdint>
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
};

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
    void Start() {
        events.clear();
        d3d9::SetRasterObserver(&Recorder::Take, this);
    }
    void Stop() { d3d9::SetRasterObserver(nullptr, nullptr); }

    std::vector<Event> events;

private:
    static void Take(void* context, const d3d9::RasterEvent& e) {
        Event& out = static_cast<Recorder*>(context)->events.emplace_back();
        out.event = e;
        out.event.vertices = nullptr;
        if (e.vertices)
            out.vertices.assign(e.vertices, e.vertices + size_t(e.triangles) * 3 * 4 * (1 + e.varyings));
    }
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

class Player {
public:
    // Opens llvmpipe (LP_NUM_THREADS is read here) and loads the functions; false with a reason.
    bool Open(std::string& error) {
        if (!renderer.Open(1, 1, error))
            return false;
        return Load(error);
    }

    // Makes the textures, framebuffers, vertex buffers and programs of the events; false with a reason.
    bool Prepare(const std::vector<Event>& recorded, std::string& error) {
        events = &recorded;
        ForEachSurface(recorded, [&](const void* id, uint32_t w, uint32_t h, uint32_t levels, bool cube) {
            Surface(id, w, h, levels, cube);
        });
        for (auto& [id, s] : surfaces)
            Allocate(s);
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
                if (!Program(ProgramKey(r), error))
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

    // Draws the recorded frame and waits for llvmpipe to finish it.
    void Play() {
        const std::vector<Event>& list = *events;
        for (size_t i = 0; i < list.size(); ++i) {
            const d3d9::RasterEvent& r = list[i].event;
            switch (r.kind) {
            case d3d9::RasterEvent::kClear: Clear(r); break;
            case d3d9::RasterEvent::kCopy: Copy(r, drawBuffers[i]); break;
            case d3d9::RasterEvent::kDraw: Draw(r, drawBuffers[i]); break;
            }
        }
        gl.Finish();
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
        REPLAY_GL(TexParameteri); REPLAY_GL(Uniform1i); REPLAY_GL(UseProgram); REPLAY_GL(VertexAttribPointer);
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

    void Allocate(Surf& s) {
        gl.GenTextures(1, &s.name);
        const unsigned kind = s.cube ? kCube : kTexture2D;
        gl.BindTexture(kind, s.name);
        for (uint32_t level = 0; level < s.levels; ++level) {
            const int w = int(std::max<uint32_t>(1, s.width >> level)), h = int(std::max<uint32_t>(1, s.height >> level));
            const std::vector<uint8_t> texels(size_t(w) * h * 4, StartTexel(level));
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

    // Varyings, alpha test, then per stage 0 none, 1 a 2D texture, 2 a cube map.
    using Key = std::vector<uint32_t>;
    static Key ProgramKey(const d3d9::RasterEvent& r) {
        Key key = {r.varyings, r.alphaTest ? 1u : 0u};
        for (uint32_t k = 0; k < r.textureCount; ++k)
            key.push_back(r.textures[k].texture ? (r.textures[k].cube ? 2u : 1u) : 0u);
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

    bool Program(const Key& key, std::string& error) {
        if (programs.count(key))
            return true;
        const uint32_t varyings = key[0];
        std::string vertex = "attribute vec4 aPos;\n", fragment = "precision highp float;\n";
        std::string passes, reads = "    vec4 c = vec4(0.0);\n";
        std::vector<std::string> attributes = {"aPos"};
        for (uint32_t k = 0; k < varyings; ++k) {
            const std::string n = std::to_string(k);
            vertex += "attribute vec4 aV" + n + ";\nvarying vec4 v" + n + ";\n";
            fragment += "varying vec4 v" + n + ";\n";
            passes += "    v" + n + " = aV" + n + ";\n";
            reads += "    c += 0.0625 * v" + n + ";\n";
            attributes.push_back("aV" + n);
        }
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

    void Draw(const d3d9::RasterEvent& r, unsigned buffer) {
        if (!buffer)
            return;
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
            gl.BlendFunc(BlendFactor(r.sourceBlend), BlendFactor(r.destBlend));
        } else {
            gl.Disable(0x0BE2);
        }
        gl.ColorMask(r.colorWrite & 1, (r.colorWrite >> 1) & 1, (r.colorWrite >> 2) & 1, (r.colorWrite >> 3) & 1);
        gl.UseProgram(programs.at(ProgramKey(r)));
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
    std::vector<unsigned> drawBuffers; // per event: its vertex buffer, 0 for none
};

} // namespace replay
