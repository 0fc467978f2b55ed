// An independent reference renderer for the software device's tests and benchmarks: Mesa's llvmpipe
// through EGL (surfaceless) and OpenGL ES 2, loaded at run time so that the engine never links it.
// It draws textured, colour-modulated, depth-tested, alpha-blended triangle lists into an RGBA8
// framebuffer object.
#pragma once

#include "RasterScene.h"

#include <dlfcn.h>
#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace glref {

struct Vertex {
    float position[4]; // clip space, OpenGL's depth range (-w to w)
    float color[4];
    float uv[2];
};

// The scene's triangles as OpenGL vertices: depth moved from Direct3D's 0..w to -w..w, colours from
// 0xAARRGGBB to floats.
inline std::vector<Vertex> SceneVertices(const std::vector<rasterscene::Triangle>& triangles) {
    std::vector<Vertex> out;
    for (const auto& t : triangles)
        for (int k = 0; k < 3; ++k) {
            uint32_t c = t.color[k];
            out.push_back({{t.x[k], t.y[k], 2 * t.z[k] - t.w[k], t.w[k]},
                           {float((c >> 16) & 255) / 255, float((c >> 8) & 255) / 255, float(c & 255) / 255,
                            float(c >> 24) / 255},
                           {t.u[k], t.v[k]}});
        }
    return out;
}

class Renderer {
public:
    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    ~Renderer() { Close(); }

    // False with a reason when EGL, OpenGL ES 2 or llvmpipe cannot be had.
    bool Open(int width, int height, std::string& error) {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!egl)
            return Fail(error, "libEGL.so.1 cannot be loaded");
        getProc = reinterpret_cast<GetProc>(dlsym(egl, "eglGetProcAddress"));
        if (!getProc)
            return Fail(error, "no eglGetProcAddress");
        auto getPlatformDisplay = reinterpret_cast<void* (*)(unsigned, void*, const intptr_t*)>(getProc("eglGetPlatformDisplay"));
        auto initialize = Egl<unsigned (*)(void*, int*, int*)>("eglInitialize");
        auto bindApi = Egl<unsigned (*)(unsigned)>("eglBindAPI");
        auto chooseConfig = Egl<unsigned (*)(void*, const int*, void**, int, int*)>("eglChooseConfig");
        auto createContext = Egl<void* (*)(void*, void*, void*, const int*)>("eglCreateContext");
        auto makeCurrent = Egl<unsigned (*)(void*, void*, void*, void*)>("eglMakeCurrent");
        terminate = Egl<unsigned (*)(void*)>("eglTerminate");
        destroyContext = Egl<unsigned (*)(void*, void*)>("eglDestroyContext");
        releaseCurrent = makeCurrent;
        if (!getPlatformDisplay || !initialize || !bindApi || !chooseConfig || !createContext || !makeCurrent)
            return Fail(error, "EGL functions missing");
        const unsigned kPlatformSurfaceless = 0x31DD;
        display = getPlatformDisplay(kPlatformSurfaceless, nullptr, nullptr);
        int major = 0, minor = 0;
        if (!display || !initialize(display, &major, &minor))
            return Fail(error, "no surfaceless EGL display");
        bindApi(0x30A0); // EGL_OPENGL_ES_API
        const int configAttributes[] = {0x3040 /* RENDERABLE_TYPE */, 0x0004 /* ES2 */, 0x3033 /* SURFACE_TYPE */,
                                        0x0001 /* PBUFFER */, 0x3038};
        void* config = nullptr;
        int count = 0;
        if (!chooseConfig(display, configAttributes, &config, 1, &count) || count < 1)
            return Fail(error, "no EGL configuration");
        const int contextAttributes[] = {0x3098 /* CONTEXT_CLIENT_VERSION */, 2, 0x3038};
        context = createContext(display, config, nullptr, contextAttributes);
        if (!context || !makeCurrent(display, nullptr, nullptr, context))
            return Fail(error, "no OpenGL ES 2 context");
        if (!LoadGl())
            return Fail(error, "OpenGL ES 2 functions missing");
        const char* renderer = reinterpret_cast<const char*>(glGetString(0x1F01));
        if (!renderer || !std::strstr(renderer, "llvmpipe"))
            return Fail(error, std::string("the renderer is not llvmpipe: ") + (renderer ? renderer : "(none)"));
        this->width = width;
        this->height = height;
        return BuildFramebuffer(error) && BuildProgram(error);
    }

    // RGBA8 texture rows top first (t = 0 at the first row); bilinear or point; mirrored addressing.
    void SetTexture(const std::vector<uint8_t>& rgba, int w, int h, bool bilinear) {
        glBindTexture(0x0DE1, texture);
        glTexImage2D(0x0DE1, 0, 0x1908, w, h, 0, 0x1908, 0x1401, rgba.data());
        int filter = bilinear ? 0x2601 : 0x2600;
        glTexParameteri(0x0DE1, 0x2801, filter);
        glTexParameteri(0x0DE1, 0x2800, filter);
        glTexParameteri(0x0DE1, 0x2802, 0x8370); // MIRRORED_REPEAT
        glTexParameteri(0x0DE1, 0x2803, 0x8370);
    }

    // Clears to the colour and depth 1, then draws the list with LEQUAL depth and SRC_ALPHA blending.
    void Draw(const std::vector<Vertex>& vertices, const float clear[4]) {
        glBindFramebuffer(0x8D40, framebuffer);
        glViewport(0, 0, width, height);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        glClearDepthf(1.0f);
        glClear(0x4000 | 0x0100);
        glEnable(0x0B71); // DEPTH_TEST
        glDepthFunc(0x0203); // LEQUAL
        glDepthMask(1);
        glEnable(0x0BE2); // BLEND
        glBlendFunc(0x0302, 0x0303);
        glUseProgram(program);
        const char* base = reinterpret_cast<const char*>(vertices.data());
        glVertexAttribPointer(0, 4, 0x1406, 0, sizeof(Vertex), base);
        glVertexAttribPointer(1, 4, 0x1406, 0, sizeof(Vertex), base + 16);
        glVertexAttribPointer(2, 2, 0x1406, 0, sizeof(Vertex), base + 32);
        for (unsigned i = 0; i < 3; ++i)
            glEnableVertexAttribArray(i);
        glDrawArrays(0x0004, 0, int(vertices.size()));
        glFinish();
    }

    // Draws a scene of several batches (see Scene below) after clearing to its colour and depth 1.
    void DrawScene(const struct Scene& scene);
    void DrawCubeScene(const struct Scene& scene);

    // A function of the open context, for callers that draw on it with their own objects; null
    // when missing.
    void* Function(const char* name) const { return getProc ? getProc(name) : nullptr; }

    // 0xAARRGGBB, top row first.
    std::vector<uint32_t> ReadArgb() {
        std::vector<uint8_t> rgba(size_t(width) * height * 4);
        glReadPixels(0, 0, width, height, 0x1908, 0x1401, rgba.data());
        std::vector<uint32_t> out(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = &rgba[(size_t(height - 1 - y) * width + x) * 4];
                out[size_t(y) * width + x] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            }
        return out;
    }

private:
    using GetProc = void* (*)(const char*);

    template <typename F>
    F Egl(const char* name) { return reinterpret_cast<F>(dlsym(egl, name)); }
    template <typename F>
    bool Gl(F& function, const char* name) {
        function = reinterpret_cast<F>(getProc(name));
        return function != nullptr;
    }
    static bool Fail(std::string& error, const std::string& reason) {
        error = reason;
        return false;
    }

    bool LoadGl() {
        return Gl(glGetString, "glGetString") && Gl(glCreateShader, "glCreateShader") &&
               Gl(glShaderSource, "glShaderSource") && Gl(glCompileShader, "glCompileShader") &&
               Gl(glGetShaderiv, "glGetShaderiv") && Gl(glCreateProgram, "glCreateProgram") &&
               Gl(glAttachShader, "glAttachShader") && Gl(glBindAttribLocation, "glBindAttribLocation") &&
               Gl(glLinkProgram, "glLinkProgram") && Gl(glGetProgramiv, "glGetProgramiv") &&
               Gl(glUseProgram, "glUseProgram") && Gl(glGenTextures, "glGenTextures") &&
               Gl(glBindTexture, "glBindTexture") && Gl(glTexImage2D, "glTexImage2D") &&
               Gl(glTexParameteri, "glTexParameteri") && Gl(glGenFramebuffers, "glGenFramebuffers") &&
               Gl(glBindFramebuffer, "glBindFramebuffer") && Gl(glFramebufferTexture2D, "glFramebufferTexture2D") &&
               Gl(glGenRenderbuffers, "glGenRenderbuffers") && Gl(glBindRenderbuffer, "glBindRenderbuffer") &&
               Gl(glRenderbufferStorage, "glRenderbufferStorage") &&
               Gl(glFramebufferRenderbuffer, "glFramebufferRenderbuffer") &&
               Gl(glCheckFramebufferStatus, "glCheckFramebufferStatus") && Gl(glViewport, "glViewport") &&
               Gl(glClearColor, "glClearColor") && Gl(glClearDepthf, "glClearDepthf") && Gl(glClear, "glClear") &&
               Gl(glEnable, "glEnable") && Gl(glBlendFunc, "glBlendFunc") && Gl(glDepthFunc, "glDepthFunc") &&
               Gl(glDepthMask, "glDepthMask") && Gl(glVertexAttribPointer, "glVertexAttribPointer") &&
               Gl(glEnableVertexAttribArray, "glEnableVertexAttribArray") && Gl(glDrawArrays, "glDrawArrays") &&
               Gl(glReadPixels, "glReadPixels") && Gl(glFinish, "glFinish") &&
               Gl(glGetUniformLocation, "glGetUniformLocation") && Gl(glUniform1i, "glUniform1i") &&
               Gl(glDisable, "glDisable") && Gl(glPolygonOffset, "glPolygonOffset") &&
               Gl(glCompressedTexImage2D, "glCompressedTexImage2D") && Gl(glActiveTexture, "glActiveTexture");
    }

    bool BuildFramebuffer(std::string& error) {
        glGenTextures(1, &target);
        glBindTexture(0x0DE1, target);
        glTexImage2D(0x0DE1, 0, 0x1908, width, height, 0, 0x1908, 0x1401, nullptr);
        glTexParameteri(0x0DE1, 0x2801, 0x2600);
        glTexParameteri(0x0DE1, 0x2800, 0x2600);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(0x8D41, depth);
        glRenderbufferStorage(0x8D41, 0x81A5, width, height); // DEPTH_COMPONENT16
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(0x8D40, framebuffer);
        glFramebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, target, 0);
        glFramebufferRenderbuffer(0x8D40, 0x8D00, 0x8D41, depth);
        if (glCheckFramebufferStatus(0x8D40) != 0x8CD5)
            return Fail(error, "framebuffer incomplete");
        glGenTextures(1, &texture);
        return true;
    }

    unsigned Compile(unsigned kind, const char* source) {
        unsigned shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        int ok = 0;
        glGetShaderiv(shader, 0x8B81, &ok);
        return ok ? shader : 0;
    }

    bool BuildProgram(std::string& error) {
        unsigned vs = Compile(0x8B31, "attribute vec4 aPos; attribute vec4 aColor; attribute vec2 aUv;\n"
                                      "varying vec4 vColor; varying vec2 vUv;\n"
                                      "void main() { gl_Position = aPos; vColor = aColor; vUv = aUv; }\n");
        unsigned fs = Compile(0x8B30, "precision highp float; uniform sampler2D uTex;\n"
                                      "varying vec4 vColor; varying vec2 vUv;\n"
                                      "void main() { gl_FragColor = texture2D(uTex, vUv) * vColor; }\n");
        if (!vs || !fs)
            return Fail(error, "shader compilation failed");
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glBindAttribLocation(program, 0, "aPos");
        glBindAttribLocation(program, 1, "aColor");
        glBindAttribLocation(program, 2, "aUv");
        glLinkProgram(program);
        int ok = 0;
        glGetProgramiv(program, 0x8B82, &ok);
        if (!ok)
            return Fail(error, "program link failed");
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "uTex"), 0);
        return true;
    }

    void Close() {
        if (display && context && destroyContext) {
            releaseCurrent(display, nullptr, nullptr, nullptr);
            destroyContext(display, context);
        }
        if (display && terminate)
            terminate(display);
        display = context = nullptr;
        // libEGL stays loaded: drivers register exit handlers that must still find their code.
    }

    void* egl = nullptr;
    GetProc getProc = nullptr;
    void* display = nullptr;
    void* context = nullptr;
    unsigned (*terminate)(void*) = nullptr;
    unsigned (*destroyContext)(void*, void*) = nullptr;
    unsigned (*releaseCurrent)(void*, void*, void*, void*) = nullptr;
    int width = 0, height = 0;
    unsigned framebuffer = 0, target = 0, depth = 0, texture = 0, program = 0;
    // The last scene's own program and per-sampler textures (see DrawScene).
    unsigned customProgram = 0;
    std::string customVertex, customFragment;
    std::vector<unsigned> ownNames;
    std::vector<std::vector<unsigned>> ownKeys;
    std::vector<std::vector<uint8_t>> ownTexels;

    const unsigned char* (*glGetString)(unsigned) = nullptr;
    unsigned (*glCreateShader)(unsigned) = nullptr;
    void (*glShaderSource)(unsigned, int, const char* const*, const int*) = nullptr;
    void (*glCompileShader)(unsigned) = nullptr;
    void (*glGetShaderiv)(unsigned, unsigned, int*) = nullptr;
    unsigned (*glCreateProgram)() = nullptr;
    void (*glAttachShader)(unsigned, unsigned) = nullptr;
    void (*glBindAttribLocation)(unsigned, unsigned, const char*) = nullptr;
    void (*glLinkProgram)(unsigned) = nullptr;
    void (*glGetProgramiv)(unsigned, unsigned, int*) = nullptr;
    void (*glUseProgram)(unsigned) = nullptr;
    void (*glGenTextures)(int, unsigned*) = nullptr;
    void (*glBindTexture)(unsigned, unsigned) = nullptr;
    void (*glTexImage2D)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*) = nullptr;
    void (*glTexParameteri)(unsigned, unsigned, int) = nullptr;
    void (*glGenFramebuffers)(int, unsigned*) = nullptr;
    void (*glBindFramebuffer)(unsigned, unsigned) = nullptr;
    void (*glFramebufferTexture2D)(unsigned, unsigned, unsigned, unsigned, int) = nullptr;
    void (*glGenRenderbuffers)(int, unsigned*) = nullptr;
    void (*glBindRenderbuffer)(unsigned, unsigned) = nullptr;
    void (*glRenderbufferStorage)(unsigned, unsigned, int, int) = nullptr;
    void (*glFramebufferRenderbuffer)(unsigned, unsigned, unsigned, unsigned) = nullptr;
    unsigned (*glCheckFramebufferStatus)(unsigned) = nullptr;
    void (*glViewport)(int, int, int, int) = nullptr;
    void (*glClearColor)(float, float, float, float) = nullptr;
    void (*glClearDepthf)(float) = nullptr;
    void (*glClear)(unsigned) = nullptr;
    void (*glEnable)(unsigned) = nullptr;
    void (*glBlendFunc)(unsigned, unsigned) = nullptr;
    void (*glDepthFunc)(unsigned) = nullptr;
    void (*glDepthMask)(unsigned char) = nullptr;
    void (*glVertexAttribPointer)(unsigned, int, unsigned, unsigned char, int, const void*) = nullptr;
    void (*glEnableVertexAttribArray)(unsigned) = nullptr;
    void (*glDrawArrays)(unsigned, int, int) = nullptr;
    void (*glReadPixels)(int, int, int, int, unsigned, unsigned, void*) = nullptr;
    void (*glFinish)() = nullptr;
    int (*glGetUniformLocation)(unsigned, const char*) = nullptr;
    void (*glDisable)(unsigned) = nullptr;
    void (*glPolygonOffset)(float, float) = nullptr;
    void (*glActiveTexture)(unsigned) = nullptr;
    void (*glCompressedTexImage2D)(unsigned, int, unsigned, int, int, int, int, const void*) = nullptr;
    void (*glUniform1i)(int, int) = nullptr;
};

// A batch of one primitive kind with its own depth and blending states.
struct Batch {
    unsigned primitive = 0x0004; // GL_TRIANGLES; GL_LINES is 0x0001
    std::vector<Vertex> vertices;
    bool blend = false;
    unsigned depthFunc = 0x0203; // GL_LEQUAL
    float offsetFactor = 0, offsetUnits = 0; // polygon offset, off when both are 0
};

// What a scene draws with: one RGBA8 texture with its mip levels (largest first, rows top first),
// its filters (GL enumerants) and repeat addressing; square unless textureHeight is given.
struct Scene {
    int width = 0, height = 0;
    float clear[4] = {0, 0, 0, 1};
    int textureSize = 0;
    int textureHeight = 0; // with textureSize as the width; 0 for a square. 2D levels only
    std::vector<std::vector<uint8_t>> levels;
    // Instead of the levels: one block-compressed level (S3TC: 0x83F1 DXT1 with alpha, 0x83F3 DXT5).
    unsigned compressedFormat = 0;
    std::vector<uint8_t> compressed;
    // Instead of a 2D texture: a cube map whose levels hold the six faces in order (+x, -x, +y, -y,
    // +z, -z), each textureSize >> level square, looked up along (u, v, 1).
    bool cube = false;
    // With sources: the program draws instead of the texture-times-colour one; its samplers
    // uTex0 to uTex{samplers - 1} all read the scene's texture.
    std::string vertexSource, fragmentSource;
    int samplers = 0;
    unsigned minFilter = 0x2600, magFilter = 0x2600; // NEAREST
    unsigned wrap = 0x2901;                          // REPEAT
    std::vector<Batch> batches;
    // With sources: sampler i reads samplerTextures[i] instead when that has texels (one level,
    // rows top first, its own filter and addressing; sizes powers of two). llvmpipe rounds linear
    // filtering of 8-bit texels to 8 bits: programs that need more filter nearest texels themselves.
    struct SamplerTexture {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        unsigned wrapS = 0x2901, wrapT = 0x2901; // REPEAT; CLAMP_TO_EDGE is 0x812F
        unsigned filter = 0x2601;                // LINEAR; NEAREST is 0x2600
    };
    std::vector<SamplerTexture> samplerTextures;
};

inline void Renderer::DrawScene(const Scene& scene) {
    if (scene.cube) {
        DrawCubeScene(scene);
        return;
    }
    glBindTexture(0x0DE1, texture);
    if (scene.compressedFormat)
        glCompressedTexImage2D(0x0DE1, 0, scene.compressedFormat, scene.textureSize, scene.textureSize, 0,
                               int(scene.compressed.size()), scene.compressed.data());
    const int textureHeight = scene.textureHeight > 0 ? scene.textureHeight : scene.textureSize;
    for (size_t level = 0; level < scene.levels.size(); ++level) {
        const int w = std::max(1, scene.textureSize >> level), h = std::max(1, textureHeight >> level);
        glTexImage2D(0x0DE1, int(level), 0x1908, w, h, 0, 0x1908, 0x1401, scene.levels[level].data());
    }
    glTexParameteri(0x0DE1, 0x2801, int(scene.minFilter));
    glTexParameteri(0x0DE1, 0x2800, int(scene.magFilter));
    glTexParameteri(0x0DE1, 0x2802, int(scene.wrap));
    glTexParameteri(0x0DE1, 0x2803, int(scene.wrap));
    glBindFramebuffer(0x8D40, framebuffer);
    glViewport(0, 0, width, height);
    glClearColor(scene.clear[0], scene.clear[1], scene.clear[2], scene.clear[3]);
    glClearDepthf(1.0f);
    glDepthMask(1);
    glClear(0x4000 | 0x0100);
    glEnable(0x0B71); // DEPTH_TEST
    glUseProgram(program);
    if (!scene.vertexSource.empty()) {
        // A scene drawn again (benchmarks) reuses its program and its own textures.
        unsigned custom = customProgram;
        if (!custom || scene.vertexSource != customVertex || scene.fragmentSource != customFragment) {
            unsigned vs = Compile(0x8B31, scene.vertexSource.c_str());
            unsigned fs = Compile(0x8B30, scene.fragmentSource.c_str());
            custom = glCreateProgram();
            glAttachShader(custom, vs);
            glAttachShader(custom, fs);
            glBindAttribLocation(custom, 0, "aPos");
            glBindAttribLocation(custom, 1, "aColor");
            glBindAttribLocation(custom, 2, "aUv");
            glLinkProgram(custom);
            int ok = 0;
            glGetProgramiv(custom, 0x8B82, &ok);
            if (!vs || !fs || !ok)
                return; // the frame stays cleared, which the comparison shows
            customProgram = custom;
            customVertex = scene.vertexSource;
            customFragment = scene.fragmentSource;
        }
        glUseProgram(custom);
        for (int i = 0; i < scene.samplers; ++i) {
            glActiveTexture(0x84C0 + unsigned(i));
            glBindTexture(0x0DE1, texture);
            if (size_t(i) < scene.samplerTextures.size() && !scene.samplerTextures[size_t(i)].rgba.empty()) {
                const Scene::SamplerTexture& own = scene.samplerTextures[size_t(i)];
                const std::vector<unsigned> key = {unsigned(own.width), unsigned(own.height), own.wrapS, own.wrapT,
                                                   own.filter};
                if (ownNames.size() <= size_t(i)) {
                    ownNames.resize(size_t(i) + 1, 0);
                    ownKeys.resize(size_t(i) + 1);
                    ownTexels.resize(size_t(i) + 1);
                }
                unsigned& name = ownNames[size_t(i)];
                const bool same = name && ownKeys[size_t(i)] == key && ownTexels[size_t(i)] == own.rgba;
                if (!name)
                    glGenTextures(1, &name);
                glBindTexture(0x0DE1, name);
                if (!same) {
                    glTexImage2D(0x0DE1, 0, 0x1908, own.width, own.height, 0, 0x1908, 0x1401, own.rgba.data());
                    glTexParameteri(0x0DE1, 0x2801, int(own.filter));
                    glTexParameteri(0x0DE1, 0x2800, int(own.filter));
                    glTexParameteri(0x0DE1, 0x2802, int(own.wrapS));
                    glTexParameteri(0x0DE1, 0x2803, int(own.wrapT));
                    ownKeys[size_t(i)] = key;
                    ownTexels[size_t(i)] = own.rgba;
                }
            }
            glUniform1i(glGetUniformLocation(custom, ("uTex" + std::to_string(i)).c_str()), i);
        }
        glActiveTexture(0x84C0);
    }
    for (const Batch& batch : scene.batches) {
        glDepthFunc(batch.depthFunc);
        if (batch.blend) {
            glEnable(0x0BE2);
            glBlendFunc(0x0302, 0x0303);
        } else {
            glDisable(0x0BE2);
        }
        if (batch.offsetFactor != 0 || batch.offsetUnits != 0) {
            glEnable(0x8037); // POLYGON_OFFSET_FILL
            glPolygonOffset(batch.offsetFactor, batch.offsetUnits);
        } else {
            glDisable(0x8037);
        }
        const char* base = reinterpret_cast<const char*>(batch.vertices.data());
        glVertexAttribPointer(0, 4, 0x1406, 0, sizeof(Vertex), base);
        glVertexAttribPointer(1, 4, 0x1406, 0, sizeof(Vertex), base + 16);
        glVertexAttribPointer(2, 2, 0x1406, 0, sizeof(Vertex), base + 32);
        for (unsigned i = 0; i < 3; ++i)
            glEnableVertexAttribArray(i);
        glDrawArrays(batch.primitive, 0, int(batch.vertices.size()));
    }
    glFinish();
}

inline void Renderer::DrawCubeScene(const Scene& scene) {
    unsigned vs = Compile(0x8B31, "attribute vec4 aPos; attribute vec4 aColor; attribute vec2 aUv;\n"
                                  "varying vec4 vColor; varying vec2 vUv;\n"
                                  "void main() { gl_Position = aPos; vColor = aColor; vUv = aUv; }\n");
    unsigned fs = Compile(0x8B30, "precision highp float; uniform samplerCube uCube;\n"
                                  "varying vec4 vColor; varying vec2 vUv;\n"
                                  "void main() { gl_FragColor = textureCube(uCube, vec3(vUv, 1.0)) * vColor; }\n");
    unsigned cubeProgram = glCreateProgram();
    glAttachShader(cubeProgram, vs);
    glAttachShader(cubeProgram, fs);
    glBindAttribLocation(cubeProgram, 0, "aPos");
    glBindAttribLocation(cubeProgram, 1, "aColor");
    glBindAttribLocation(cubeProgram, 2, "aUv");
    glLinkProgram(cubeProgram);
    glUseProgram(cubeProgram);
    glUniform1i(glGetUniformLocation(cubeProgram, "uCube"), 0);
    unsigned cube = 0;
    glGenTextures(1, &cube);
    glBindTexture(0x8513, cube); // TEXTURE_CUBE_MAP
    for (size_t level = 0; level < scene.levels.size(); ++level) {
        const int size = std::max(1, scene.textureSize >> level);
        const size_t faceBytes = size_t(size) * size * 4;
        for (unsigned face = 0; face < 6; ++face)
            glTexImage2D(0x8515 + face, int(level), 0x1908, size, size, 0, 0x1908, 0x1401,
                         scene.levels[level].data() + face * faceBytes);
    }
    glTexParameteri(0x8513, 0x2801, int(scene.minFilter));
    glTexParameteri(0x8513, 0x2800, int(scene.magFilter));
    glTexParameteri(0x8513, 0x2802, 0x812F);
    glTexParameteri(0x8513, 0x2803, 0x812F);
    glBindFramebuffer(0x8D40, framebuffer);
    glViewport(0, 0, width, height);
    glClearColor(scene.clear[0], scene.clear[1], scene.clear[2], scene.clear[3]);
    glClearDepthf(1.0f);
    glDepthMask(1);
    glClear(0x4000 | 0x0100);
    glEnable(0x0B71);
    for (const Batch& batch : scene.batches) {
        glDepthFunc(batch.depthFunc);
        glDisable(0x0BE2);
        const char* base = reinterpret_cast<const char*>(batch.vertices.data());
        glVertexAttribPointer(0, 4, 0x1406, 0, sizeof(Vertex), base);
        glVertexAttribPointer(1, 4, 0x1406, 0, sizeof(Vertex), base + 16);
        glVertexAttribPointer(2, 2, 0x1406, 0, sizeof(Vertex), base + 32);
        for (unsigned i = 0; i < 3; ++i)
            glEnableVertexAttribArray(i);
        glDrawArrays(batch.primitive, 0, int(batch.vertices.size()));
    }
    glFinish();
}

// Runs `draw` on an opened renderer in a child process and hands back the pixels (0xAARRGGBB, top
// row first): the driver's threads and its process-lifetime allocations then stay out of the
// calling process, whose leak checker would otherwise report them.
template <typename Draw>
bool DrawInChild(int width, int height, Draw draw, std::vector<uint32_t>& pixels, std::string& error);

inline bool RenderSceneInChild(const Scene& scene, std::vector<uint32_t>& pixels, std::string& error) {
    return DrawInChild(scene.width, scene.height, [&](Renderer& renderer) { renderer.DrawScene(scene); }, pixels,
                       error);
}

// Draws one batch in a child process (see DrawInChild).
inline bool RenderInChild(int width, int height, const std::vector<uint8_t>& texture, int textureSize,
                          bool bilinear, const std::vector<Vertex>& vertices, const float clear[4],
                          std::vector<uint32_t>& pixels, std::string& error) {
    return DrawInChild(
        width, height,
        [&](Renderer& renderer) {
            renderer.SetTexture(texture, textureSize, textureSize, bilinear);
            renderer.Draw(vertices, clear);
        },
        pixels, error);
}

template <typename Draw>
bool DrawInChild(int width, int height, Draw draw, std::vector<uint32_t>& pixels, std::string& error) {
    int fds[2];
    if (pipe(fds) != 0)
        return (error = "pipe failed", false);
    pid_t child = fork();
    if (child < 0)
        return (error = "fork failed", false);
    if (child == 0) {
        close(fds[0]);
        Renderer renderer;
        std::string reason;
        std::vector<uint32_t> out;
        bool ok = renderer.Open(width, height, reason);
        if (ok) {
            draw(renderer);
            out = renderer.ReadArgb();
        }
        auto writeAll = [&](const void* data, size_t size) {
            const char* p = static_cast<const char*>(data);
            while (size > 0) {
                ssize_t n = write(fds[1], p, size);
                if (n <= 0)
                    return;
                p += n;
                size -= size_t(n);
            }
        };
        uint32_t status = ok ? 1 : 0, length = uint32_t(ok ? out.size() * 4 : reason.size());
        writeAll(&status, 4);
        writeAll(&length, 4);
        writeAll(ok ? static_cast<const void*>(out.data()) : reason.data(), length);
        _exit(0);
    }
    close(fds[1]);
    std::vector<char> received;
    char buffer[65536];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        received.insert(received.end(), buffer, buffer + n);
    close(fds[0]);
    int childStatus = 0;
    waitpid(child, &childStatus, 0);
    if (received.size() < 8)
        return (error = "the reference process ended without an answer", false);
    uint32_t status, length;
    std::memcpy(&status, received.data(), 4);
    std::memcpy(&length, received.data() + 4, 4);
    if (received.size() - 8 < length)
        return (error = "the reference process's answer is cut short", false);
    if (!status)
        return (error = std::string(received.data() + 8, length), false);
    pixels.resize(length / 4);
    std::memcpy(pixels.data(), received.data() + 8, length);
    return true;
}

// How a picture differs from its reference: pixels whose red, green or blue differ by more than the
// allowed units, the largest difference, and the reference's pixels that are not black.
struct PictureDifference {
    int differing = 0, worst = 0, lit = 0;
};

inline PictureDifference ComparePictures(const std::vector<uint32_t>& pixels, const std::vector<uint32_t>& reference,
                                         int allowed = 2) {
    PictureDifference out;
    for (size_t i = 0; i < pixels.size() && i < reference.size(); ++i) {
        int diff = 0;
        for (int shift : {16, 8, 0})
            diff = std::max(diff, std::abs(int((pixels[i] >> shift) & 255) - int((reference[i] >> shift) & 255)));
        out.worst = std::max(out.worst, diff);
        out.differing += diff > allowed;
        out.lit += (reference[i] & 0xFFFFFF) != 0;
    }
    return out;
}

} // namespace glref
