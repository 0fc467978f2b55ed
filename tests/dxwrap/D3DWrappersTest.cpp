// The Direct3D and D3DX wrappers: what they create, and the exact message of every failed call.
#include "dxwrap/D3DWrappers.h"

#include "platform/d3d9/D3D9Adapters.h"
#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/D3D9Faults.h"
#include "platform/d3d9/D3D9TestSupport.h"
#include "support/StartedLibrary.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using d3d9test::Windowed;

// Copies each UTF-16 unit into a single char, so text survives intact only while it stays in the
// ASCII range, as the messages and paths compared here do.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }
// Writes an address as "$" and lower-case hexadecimal without leading zeros, the form expected in
// the messages: 0x1234 becomes "$1234" and null becomes "$0". The 32 bytes hold the sign, the 16
// digits of a 64-bit address and the terminator.
std::string Hex(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "$%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

// The pattern is the text itself, except that "$@" stands for any "$" and lower-case hexadecimal
// address (the out-variables live on the wrapper's stack).
bool MatchesPattern(const std::string& text, const std::string& pattern) {
    // Walks the text with t while the loop walks the pattern with p; the two indices drift apart
    // as soon as a wildcard has taken an address.
    size_t t = 0;
    for (size_t p = 0; p < pattern.size(); ++p) {
        // compare() clips its range at the end of the pattern, so a lone "$" in last place is an
        // ordinary character and nothing is read past the end.
        if (pattern.compare(p, 2, "$@") == 0) {
            if (t >= text.size() || text[t] != '$')
                return false;
            ++t;
            size_t digits = 0;
            // Takes as many digits as it can and never gives any back, so a pattern must not put a
            // hexadecimal digit straight after "$@". The patterns here follow it with a comma or a
            // closing parenthesis.
            while (t < text.size() && ((text[t] >= '0' && text[t] <= '9') || (text[t] >= 'a' && text[t] <= 'f'))) {
                ++t;
                ++digits;
            }
            // A "$" without digits is no address: the text "$, NULL" fails against "$@, NULL".
            if (digits == 0)
                return false;
            // Steps from "$" to "@"; the loop's own increment then steps past the "@".
            ++p;
            continue;
        }
        if (t >= text.size() || text[t] != pattern[p])
            return false;
        ++t;
    }
    // Text left over after the pattern ends is a mismatch, so the whole message is compared and
    // not just its beginning.
    return t == text.size();
}

// The printed form of the presentation parameters that Windowed(64, 48) returns. Device, group
// device and swap chain messages share it, so a change to Windowed's values or to the printing of
// a field has to be made here too.
constexpr const char* kParams = "(64, 48, A8R8G8B8, 1, None, 0, DISCARD, $0, true, true, D24S8, $0, 0, $0)";

class D3DWrappers : public StartedLibrary {
protected:
    // The system description and the faults outlast a single test, so both are reset before
    // anything is created. If the device cannot be made, the assertion skips the test body, but
    // TearDown still runs and deletes a null pointer, which does nothing.
    void SetUp() override {
        StartedLibrary::SetUp();
        d3d9::ResetSystemDesc();
        d3d9::FaultClear();
        root = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p = Windowed(64, 48);
        wrapped = CD3DDevice::Create(0, root, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p);
        ASSERT_NE(wrapped, nullptr);
    }
    // The order matters. Faults go first so that none strikes during the cleanup, and the wrapper
    // goes before the root, because a living device holds a reference to the IDirect3D9 it came
    // from. A count other than 0 from root->Release() therefore points to a device that was not
    // released.
    void TearDown() override {
        d3d9::FaultClear();
        delete wrapped;
        EXPECT_EQ(root->Release(), 0u);
        d3d9::ResetSystemDesc();
        StartedLibrary::TearDown();
    }

    IDirect3D9* root = nullptr;
    CD3DDevice* wrapped = nullptr;
};

// Works from a table: each row names the call to fail, an action that reaches that call through a
// wrapper, and the text expected after the error's description. The wrapper throws on the expected
// path, so the deletes inside the actions matter only when a fault does not strike.
TEST_F(D3DWrappers, EveryWrappedCallReportsItsArguments) {
    // These objects are made while no fault is set, because later rows call methods on them.
    auto* texture = wrapped->CreateTexture(16, 8, D3DFMT_A8R8G8B8, 1, 0, D3DPOOL_MANAGED);
    auto* indices = wrapped->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED);
    auto* vertices = wrapped->CreateVertexBuffer(4, 16, 0, D3DPOOL_MANAGED);
    auto* target = wrapped->CreateRenderTarget(16, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0);
    auto* scratch = wrapped->CreateOffscreenPlainSurface(16, 8);
    CD3DSurface* level = texture->GetSurfaceLevel(0);
    const char effectSource[] = "technique T { pass P { } }";
    // Holds 16 x 8 pixels of 4 bytes, so one row is 64 bytes, which is the pitch handed to
    // LoadFromMemory.
    uint32_t pixels[16 * 8] = {};
    RECT sourceRect = {0, 0, 16, 8};
    // Four different edges, so the "(1, 2, 3, 4)" in the message also proves the order in which
    // they are printed.
    RECT lockRect = {1, 2, 3, 4};
    D3DPRESENT_PARAMETERS chainParams = Windowed(64, 48);
    IDirect3DDevice9* d = wrapped->device;
    const std::string dev = Hex(d);

    // The field expected begins with its own separator where the message has one, since the check
    // below adds nothing between the description and this text.
    struct Case {
        const char* hook;
        std::function<void()> call;
        std::string expected;
    };
    // The numbers differ within a row where they can, so swapped arguments show. Some are
    // converted on the way: 100 indices of 16 bits are reported as 200 bytes, 10 vertices of 24
    // bytes as 240, and the colour 0xFF00 as eight digits, $0000ff00. CreateMesh takes vertices
    // before faces, but the D3DX call reports faces first, so (300, 100) reads "100, 300".
    const Case cases[] = {
        {"IDirect3D9::CreateDevice",
         [&] {
             D3DPRESENT_PARAMETERS p = Windowed(64, 48);
             delete CD3DDevice::Create(0, root, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(uintptr_t(0x1234)), 0x40, &p);
         },
         std::string(": IDirect3D9->CreateDevice(0, HAL, $1234, $40, ") + kParams + ", $@)"},
        {"IDirect3DDevice9::CreateIndexBuffer",
         [&] { delete wrapped->CreateIndexBuffer(100, 8, D3DFMT_INDEX16, D3DPOOL_MANAGED); },
         ": IDirect3DDevice9::CreateIndexBuffer(200, $8, INDEX16, MANAGED, $@, NULL)"},
        {"IDirect3DDevice9::CreateVertexBuffer",
         [&] { delete wrapped->CreateVertexBuffer(10, 24, 0x208, D3DPOOL_DEFAULT); },
         ": IDirect3DDevice9::CreateVertexBuffer(240, $208, 0, DEFAULT, $@, NULL)"},
        {"IDirect3DIndexBuffer9::Lock", [&] { indices->Lock(4, 8, D3DLOCK_NOOVERWRITE); },
         ": IDirect3DIndexBuffer9::Lock(4, 8, $@, $1000)"},
        {"IDirect3DIndexBuffer9::Unlock", [&] { indices->Unlock(); }, ": IDirect3DIndexBuffer9::Unlock()"},
        {"IDirect3DVertexBuffer9::Lock", [&] { vertices->Lock(0, 0, 0); }, ": IDirect3DVertexBuffer9::Lock(0, 0, $@, $0)"},
        {"IDirect3DVertexBuffer9::Unlock", [&] { vertices->Unlock(); }, ": IDirect3DVertexBuffer9::Unlock()"},
        {"IDirect3DDevice9::ColorFill", [&] { wrapped->ColorFill(target, 0xFF00); },
         ": IDirect3DDevice9::ColorFill(" + Hex(target) + ", NULL, $0000ff00)"},
        {"IDirect3DDevice9::CreateAdditionalSwapChain", [&] { delete wrapped->CreateAdditionalSwapChain(&chainParams); },
         std::string(": IDirect3DDevice9::CreateAdditionalSwapChain(") + kParams + ", $@)"},
        {"D3DXCreateMesh", [&] { wrapped->CreateMesh(300, 100, 0x220); },
         ": D3DXCreateMesh(100, 300, $220, " + Hex(kMeshDeclaration) + ", " + dev + ", $@)"},
        {"IDirect3DDevice9::CreateDepthStencilSurface",
         [&] { delete wrapped->CreateDepthStencilSurface(64, 32, D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES, 2); },
         ": IDirect3DDevice9::CreateDepthStencilSurface(64, 32, D24S8, 4 samples, 2, true, $@, NULL)"},
        {"IDirect3DDevice9::CreateOffscreenPlainSurface", [&] { delete wrapped->CreateOffscreenPlainSurface(16, 8); },
         ": IDirect3DDevice9::CreateOffscreenPlainSurface(16, 8, A8R8G8B8, SCRATCH, $@, NULL)"},
        {"IDirect3DDevice9::CreateRenderTarget",
         [&] { delete wrapped->CreateRenderTarget(32, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONMASKABLE, 0); },
         ": IDirect3DDevice9::CreateRenderTarget(32, 16, X8R8G8B8, Non-maskable, 0, false, $@, NULL)"},
        {"D3DXCreateEffect", [&] { delete wrapped->CreateEffect(effectSource, 26); },
         ": D3DXCreateEffect(" + dev + ", " + Hex(effectSource) + ", 26, NULL, NULL, D3DXFX_NOT_CLONEABLE, NULL, $@, NULL)"},
        {"D3DXCreateEffectCompiler", [&] { CD3DEffectCompiler compiler(effectSource, 26, nullptr); },
         ": D3DXCreateEffectCompiler(" + Hex(effectSource) + ", 26, $0, NULL, 0, $@, NULL)"},
        {"IDirect3DDevice9::CreateQuery",
         [&] {
             // Out of video memory makes this call throw. D3DERR_NOTAVAILABLE is treated
             // differently: SwapChainsAndQueries shows that it clears the flag and still returns a
             // wrapper.
             bool supported = true;
             delete wrapped->CreateQueryEvent(supported);
         },
         ": IDirect3DDevice9::CreateQuery(8, $@)"},
        {"D3DXLoadSurfaceFromMemory", [&] { scratch->LoadFromMemory(pixels, 64, sourceRect); },
         ": D3DXLoadSurfaceFromMemory(" + Hex(scratch->Get()) + ", NULL, NULL, " + Hex(pixels) +
             ", A8R8G8B8, 64, NULL, (0, 0, 16, 8), 1, 0)"},
        {"D3DXLoadSurfaceFromSurface", [&] { scratch->LoadFromSurface(level, 5); },
         ": D3DXLoadSurfaceFromSurface(" + Hex(scratch->Get()) + ", NULL, NULL, " + Hex(level->Get()) +
             ", NULL, NULL, 5, 0)"},
        {"IDirect3DSurface9::LockRect",
         [&] {
             int32_t pitch;
             scratch->LockRect(pitch);
         },
         ": IDirect3DSurface9::LockRect($@, NULL, $10)"},
        {"IDirect3DSurface9::UnlockRect", [&] { scratch->UnlockRect(); }, ": IDirect3DSurface9::UnlockRect()"},
        {"D3DXCreateTextureFromFileExW",
         [&] { delete wrapped->CreateTextureFromFile(StrW(u"C:\\maps\\sea.dds"), 0, 512, D3DFMT_DXT5, 3, 0, D3DPOOL_MANAGED); },
         ": D3DXCreateTextureFromFileExW(" + dev +
             ", 'C:\\maps\\sea.dds', 0, 512, 3, $0, DXT5, MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, $0, $@)"},
        {"D3DXCreateCubeTextureFromFileExW",
         [&] { delete wrapped->CreateCubeTextureFromFile(StrW(u"sky.dds"), 256, D3DFMT_UNKNOWN, 0, 0, D3DPOOL_MANAGED); },
         ": D3DXCreateCubeTextureFromFileExW(" + dev +
             ", 'sky.dds', 256, 0, $0, UNKNOWN, MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, $0, $@)"},
        {"D3DXCreateVolumeTextureFromFileExW",
         [&] {
             delete wrapped->CreateVolumeTextureFromFile(StrW(u"fog.dds"), 32, 16, 8, D3DFMT_A8R8G8B8, 1, 0,
                                                         D3DPOOL_SYSTEMMEM);
         },
         ": D3DXCreateVolumeTextureFromFileExW(" + dev +
             ", 'fog.dds', 32, 16, 8, 1, $0, A8R8G8B8, SYSTEMMEM, D3DX_DEFAULT, D3DX_DEFAULT, 0, $0, $@)"},
        {"IDirect3DDevice9::CreateTexture",
         [&] { delete wrapped->CreateTexture(256, 128, D3DFMT_A8R8G8B8, 1, 0x200, D3DPOOL_DEFAULT); },
         "IDirect3DDevice9::CreateTexture(256, 128, 1, $200, A8R8G8B8, DEFAULT, $@, NULL)"},
        {"IDirect3DDevice9::CreateCubeTexture",
         [&] { delete wrapped->CreateCubeTexture(64, D3DFMT_X8R8G8B8, 0, 1, D3DPOOL_DEFAULT); },
         "IDirect3DDevice9::CreateCubeTexture(64, 0, $1, X8R8G8B8, DEFAULT, $@, NULL)"},
        {"IDirect3DDevice9::CreateVolumeTexture",
         [&] { delete wrapped->CreateVolumeTexture(8, 4, 2, D3DFMT_L8, 2, 0, D3DPOOL_MANAGED); },
         "IDirect3DDevice9::CreateVolumeTexture(8, 4, 2, 2, $0, L8, MANAGED, $@, NULL)"},
        {"IDirect3DTexture9::LockRect",
         [&] {
             int32_t pitch;
             texture->LockRect(&lockRect, D3DLOCK_DISCARD, pitch);
         },
         ": IDirect3DTexture9::LockRect(0, $@, (1, 2, 3, 4), $2000)"},
        {"IDirect3DTexture9::UnlockRect", [&] { texture->UnlockRect(); }, ": IDirect3DTexture9::UnlockRect(0)"},
        {"IDirect3DDevice9::CreateVertexDeclaration", [&] { delete wrapped->CreateVertexDeclaration(kMeshDeclaration); },
         ": IDirect3DDevice9::CreateVertexDeclaration(" + Hex(kMeshDeclaration) + ", $@)"},
    };
    for (const Case& c : cases) {
        // One call fails at a time, and the fault is cleared right after the action, before the
        // next row and before the deletes at the end.
        d3d9::FaultSet(c.hook, D3DERR_OUTOFVIDEOMEMORY);
        std::string message = Narrow(ThrownMessage(c.call));
        d3d9::FaultClear();
        // An expectation rather than an assertion, so one wrong message does not hide the rows
        // after it.
        EXPECT_TRUE(MatchesPattern(message, "Out of video memory" + c.expected))
            << c.hook << "\n  got:      " << message << "\n  expected: Out of video memory" << c.expected;
    }
    // These must go before TearDown, where a device kept alive by its resources would spoil the
    // count of the root. The surface level is not deleted here because the texture keeps that
    // wrapper itself.
    delete scratch;
    delete target;
    delete vertices;
    delete indices;
    delete texture;
}

// No fault is set here: the refusals come from the arguments, a buffer length of 0 and then a
// texture width of 0. This shows that real failures take the same path to a message as the ones
// that are set.
TEST_F(D3DWrappers, RefusalsOfTheDeviceItselfAreReportedToo) {
    // An index format that is neither 16 nor 32 bits gives a length of 0; pool 7 has no name.
    std::string message = Narrow(ThrownMessage([&] { wrapped->CreateIndexBuffer(100, 0, D3DFMT_A8R8G8B8, D3DPOOL(7)); }));
    EXPECT_TRUE(MatchesPattern(message, "Invalid call: IDirect3DDevice9::CreateIndexBuffer(0, $0, A8R8G8B8, , $@, NULL)"))
        << message;
    message = Narrow(ThrownMessage([&] { wrapped->CreateTexture(0, 4, D3DFMT_A8R8G8B8, 1, 0, D3DPOOL_MANAGED); }));
    EXPECT_TRUE(MatchesPattern(message, "Invalid callIDirect3DDevice9::CreateTexture(0, 4, 1, $0, A8R8G8B8, MANAGED, $@, NULL)"))
        << message;
}

TEST_F(D3DWrappers, GroupDeviceMessagesListEveryHead) {
    // Describes an adapter whose single head is doubled. The description is in place before
    // twoHeads is created; the fixture's root was made earlier, under the default description, and
    // is not used here.
    d3d9::SystemDesc system;
    d3d9::AdapterDesc adapter = d3d9::SoftwareAdapterDesc();
    adapter.heads.push_back(adapter.heads[0]);
    system.adapters = {adapter};
    d3d9::SetSystemDesc(system);
    IDirect3D9* twoHeads = Direct3DCreate9(D3D_SDK_VERSION);
    // One record per head, as Direct3D 9 expects for a group device. The wrapper prints them as a
    // list inside an extra pair of parentheses.
    D3DPRESENT_PARAMETERS p[2] = {Windowed(64, 48), Windowed(64, 48)};
    d3d9::FaultSet("IDirect3D9::CreateDevice", D3DERR_NOTAVAILABLE);
    std::string message = Narrow(ThrownMessage([&] {
        delete CD3DDevice::Create(0, twoHeads, D3DDEVTYPE_HAL, nullptr, 0x240, p);
    }));
    EXPECT_TRUE(MatchesPattern(message, std::string("Not available: IDirect3D9->CreateDevice(0, HAL, $0, $240, (") +
                                            kParams + ", " + kParams + "), $@)"))
        << message;
    // When the capabilities cannot be read, one record is written.
    d3d9::FaultSet("IDirect3D9::GetDeviceCaps", D3DERR_NOTAVAILABLE);
    // Device creation has to fail as well, since the message appears only when that call is
    // refused. With a single record the extra parentheses disappear too.
    d3d9::FaultSet("IDirect3D9::CreateDevice", D3DERR_NOTAVAILABLE);
    message = Narrow(ThrownMessage([&] { delete CD3DDevice::Create(0, twoHeads, D3DDEVTYPE_HAL, nullptr, 0x240, p); }));
    EXPECT_TRUE(MatchesPattern(message, std::string("Not available: IDirect3D9->CreateDevice(0, HAL, $0, $240, ") +
                                            kParams + ", $@)"))
        << message;
    // The fixture knows nothing of this second root, so it is released by hand. The faults and the
    // two-headed system are undone by TearDown.
    twoHeads->Release();
}

// A wrapper the heap cannot hold gives null, or the out-of-memory reaction's exception, and leaves
// no interface behind (the fixture checks the heap, the root's count checks the device).
template <typename Make>
bool NullOrThrows(Make&& make) {
    // Arms the very next allocation, so make() must not allocate anything of its own before it
    // reaches the wrapper's code.
    MemMgrFailNextAllocations(1);
    bool ok;
    try {
        auto* made = make();
        ok = made == nullptr;
    } catch (...) {
        // The kind of exception is not examined; a throw of any type counts as a proper refusal.
        ok = true;
    }
    // Disarms the failure in case make() allocated nothing, since it would otherwise hit an
    // unrelated allocation later on.
    MemMgrFailNextAllocations(0);
    return ok;
}

TEST_F(D3DWrappers, WrappersTheHeapCannotHoldLeaveNothing) {
    EXPECT_TRUE(NullOrThrows([&] { return wrapped->CreateTexture(8, 8, D3DFMT_A8R8G8B8, 1, 0, D3DPOOL_MANAGED); }));
    EXPECT_TRUE(NullOrThrows([&] { return wrapped->CreateVertexDeclaration(kMeshDeclaration); }));
    D3DPRESENT_PARAMETERS chain = Windowed(16, 16);
    EXPECT_TRUE(NullOrThrows([&] { return wrapped->CreateAdditionalSwapChain(&chain); }));
    D3DPRESENT_PARAMETERS p = Windowed(64, 48);
    EXPECT_TRUE(NullOrThrows(
        [&] { return CD3DDevice::Create(0, root, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p); }));
}

TEST_F(D3DWrappers, TexturesKeepOneSurfaceWrapperPerLevel) {
    // A level count of 0 asks for the full chain. From 32 x 32 the sides are 32, 16, 8, 4, 2 and
    // 1, which makes the 6 levels checked next.
    CD3DTexture* texture = wrapped->CreateTexture(32, 32, D3DFMT_A8R8G8B8, 0, 0, D3DPOOL_MANAGED);
    EXPECT_EQ(texture->levelCount, 6);
    CD3DSurface* first = texture->GetSurfaceLevel(2);
    // Asking twice gives the same pointer, so a caller may hold on to a level's wrapper while the
    // texture lives and must not delete it.
    EXPECT_EQ(texture->GetSurfaceLevel(2), first);
    EXPECT_NE(texture->GetSurfaceLevel(0), first);
    int32_t pitch = 0;
    // A null rectangle locks the whole top level. Its rows are 32 pixels of 4 bytes, hence the
    // pitch of 128.
    void* bits = texture->LockRect(nullptr, 0, pitch);
    EXPECT_NE(bits, nullptr);
    EXPECT_EQ(pitch, 128);
    texture->UnlockRect();
    delete texture;
}

TEST_F(D3DWrappers, SwapChainsAndQueries) {
    wrapped->InitSwapChains();
    ASSERT_EQ(wrapped->swapChainCount, 1);
    ASSERT_NE(wrapped->swapChains[0]->backBuffer, nullptr);
    // ColorFill throws when the device refuses, so reaching the next line shows that the back
    // buffer's wrapper holds a usable surface.
    wrapped->ColorFill(wrapped->swapChains[0]->backBuffer, 0xFF112233);
    wrapped->ReleaseSwapChains();
    EXPECT_EQ(wrapped->swapChainCount, 0);
    // Starts as false so that the true found afterwards must have been written by the call. The
    // second query starts from true and must turn it to false.
    bool supported = false;
    CD3DQueryEvent* query = wrapped->CreateQueryEvent(supported);
    EXPECT_TRUE(supported);
    EXPECT_NE(query->query, nullptr);
    EXPECT_EQ(query->type, 8);
    delete query;
    // An unsupported query is no error: the caller gets a wrapper whose query is null and still
    // has to delete it.
    d3d9::FaultSet("IDirect3DDevice9::CreateQuery", D3DERR_NOTAVAILABLE);
    query = wrapped->CreateQueryEvent(supported);
    EXPECT_FALSE(supported);
    EXPECT_EQ(query->query, nullptr);
    delete query;
}

TEST_F(D3DWrappers, EffectsAndTheirCompiler) {
    const char source[] = "float4x4 WorldViewProj; texture Map;\n"
                          "technique Render { pass P0 { VertexShader = vs_transform; PixelShader = ps_texture;\n"
                          "  VertexConstant[0] = WorldViewProj; Texture[0] = Map; } }";
    // The size leaves out the literal's terminating zero; the compiler is given the length and not
    // a C string.
    CD3DEffectCompiler compiler(source, uint32_t(sizeof source - 1), nullptr);
    CHeapBuffer<uint8_t> compiled;
    compiler.CompileEffect(0x400, compiled);
    ASSERT_GT(compiled.count, 4);
    // CreateEffect is given compiled bytes here, while the table of messages above hands it source
    // text; the wrapper has one entry for both.
    CD3DEffect* effect = wrapped->CreateEffect(compiled.data, uint32_t(compiled.count));
    EXPECT_NE(effect->GetParameterByName(StrW(u"WorldViewProj")), nullptr);
    // An unknown name gives null and no exception, so callers have to check. The lookup minds
    // upper and lower case: "render" does not find "Render".
    EXPECT_EQ(effect->GetParameterByName(StrW(u"Missing")), nullptr);
    EXPECT_NE(effect->GetTechniqueByName(StrW(u"Render")), nullptr);
    EXPECT_EQ(effect->GetTechniqueByName(StrW(u"render")), nullptr);
    delete effect;
    d3d9::FaultSet("ID3DXEffectCompiler::CompileEffect", E_FAIL_RESULT);
    std::string message = Narrow(ThrownMessage([&] { compiler.CompileEffect(1, compiled); }));
    EXPECT_TRUE(MatchesPattern(message, "Unspecified error: ID3DXEffectCompiler::CompileEffect($1, $@, NULL)")) << message;
}

TEST_F(D3DWrappers, MeshesHaveTheFixedVertex) {
    ID3DXMesh* mesh = wrapped->CreateMesh(30, 10, D3DXMESH_MANAGED);
    EXPECT_EQ(mesh->GetNumBytesPerVertex(), kMeshVertexSize);
    EXPECT_EQ(mesh->GetNumVertices(), 30u);
    EXPECT_EQ(mesh->GetNumFaces(), 10u);
    // The extra element is for the end marker, which GetDeclaration writes after the last real
    // element.
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
    ASSERT_EQ(mesh->GetDeclaration(elements), D3D_OK);
    // Element 6 is the last real one and element 7 is the end marker, recognised by stream 0xFF. A
    // new field in the vertex would shift both.
    EXPECT_EQ(elements[6].Offset, 64);
    EXPECT_EQ(elements[6].Usage, D3DDECLUSAGE_BINORMAL);
    EXPECT_EQ(elements[7].Stream, 0xFF);
    EXPECT_EQ(mesh->Release(), 0u);
    // Without the option for 32-bit indices a mesh can address at most 65535 vertices, so 70000 is
    // refused by D3DX itself and no fault is needed.
    std::string message = Narrow(ThrownMessage([&] { wrapped->CreateMesh(70000, 10, 0); }));
    // rfind with position 0 tests for a prefix; the rest of the message holds addresses that
    // differ from run to run.
    EXPECT_TRUE(message.rfind("Invalid call: D3DXCreateMesh(10, 70000, $0, ", 0) == 0) << message;
}

} // namespace
