// Effects in the layer's description language: parsing and its errors, macros, the deterministic
// byte form, literals, passes applied to the device or through a state manager, and drawing.
#include "platform/d3d9/D3DX9.h"

#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/D3D9TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace d3d9test;

namespace {

// Builds effects from source text and checks what comes out at each stage: error messages,
// compiled bytes, states sent by a pass and pixels drawn. Compile turns text into bytes, and
// D3DXCreateEffect takes either form, so several tests feed the bytes back in. RecordingManager
// stands between an effect and the device and logs the states it is given, which makes their order
// and values comparable as strings. The calls follow one order: set parameters and technique,
// Begin, BeginPass, CommitChanges if a parameter changed, EndPass, End, Release. Each test gets
// its own device from DeviceFixture.
const char kSource[] = R"(// a tool effect
float4x4 WorldViewProj;
float4 Tint = {1, 0.5, 0.25, 1};
texture Map;
bool UseMap = true;
technique Render {
    pass P0 {
        VertexShader = vs_transform;
        PixelShader = ps_constant;
        VertexConstant[0] = WorldViewProj;
        PixelConstant[0] = Tint;
#if BLEND
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
#else
        AlphaBlendEnable = false;
#endif
        CullMode = None;
        ZWriteEnable = false;
        Sampler[0].MinFilter = Linear;
        Texture[0] = Map;
    }
}
technique Second { pass A { } pass B { ZFunc = Always; } }
)";

// Takes over the caller's reference: the text is copied out before the buffer is released, so call
// it once per buffer. A null buffer gives an empty string.
std::string ErrorText(ID3DXBuffer* errors) {
    std::string text = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
    if (errors)
        errors->Release();
    return text;
}

// Returns the compiled bytes, or an empty vector if no compiler could be made. Null macros mean
// none are defined, and literal optionally names one parameter to fix before compiling.
std::vector<uint8_t> Compile(const char* source, const D3DXMACRO* macros, const char* literal = nullptr) {
    ID3DXEffectCompiler* compiler = nullptr;
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(D3DXCreateEffectCompiler(source, uint32_t(std::strlen(source)), macros, nullptr, 0, &compiler, &errors), D3D_OK)
        << ErrorText(errors);
    if (!compiler)
        return {};
    // The parameter must be marked before CompileEffect, because the mark changes the bytes that
    // call produces.
    if (literal)
        compiler->SetLiteral(compiler->GetParameterByName(nullptr, literal), 1);
    ID3DXBuffer* compiled = nullptr;
    EXPECT_EQ(compiler->CompileEffect(D3DXSHADER_PREFER_FLOW_CONTROL, &compiled, nullptr), D3D_OK);
    // The bytes are copied out here because the buffer that owns them is released next.
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(compiled->GetBufferPointer()),
                               static_cast<uint8_t*>(compiled->GetBufferPointer()) + compiled->GetBufferSize());
    compiled->Release();
    compiler->Release();
    return bytes;
}

// Gives these tests the fixture's root and device under a suite name of their own.
class D3DXEffect : public DeviceFixture {};

// The messages are compared whole, so a change of wording in the parser needs the same change
// here.
TEST_F(D3DXEffect, SourceErrorsNameTheirLine) {
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"float4 A;\nfloat4 A;", "line 2: parameter 'A' declared twice"},
        {"float4 A = {1, 2, 3, 4, 5};", "line 1: too many values for 'A'"},
        {"technique T {\n pass P {\n  Texture[0] = Missing;\n }\n}", "line 3: unknown parameter 'Missing'"},
        {"float4 C;\ntechnique T { pass P { Texture[0] = C; } }", "line 2: 'C' has the wrong type for Texture"},
        {"technique T { pass P { NoSuchState = 1; } }", "line 1: unknown state 'NoSuchState'"},
        {"technique T { pass P { ZFunc = Sometimes; } }", "line 1: unknown value 'Sometimes'"},
        {"#if X\nfloat A;", "line 2: #endif expected"},
        {"matrix M;", "line 1: parameter type or 'technique' expected"},
        {"technique T { pass P { ZEnable = true; }", "line 1: '}' expected"},
    };
    for (const Case& c : cases) {
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* errors = nullptr;
        EXPECT_EQ(D3DXCreateEffect(device, c.source, uint32_t(std::strlen(c.source)), nullptr, nullptr, 0, nullptr,
                                   &effect, &errors),
                  D3DXERR_INVALIDDATA)
            << c.source;
        // The output pointer must still be null after a failure, so a caller has nothing to
        // release.
        EXPECT_EQ(effect, nullptr);
        EXPECT_EQ(ErrorText(errors), c.error) << c.source;
    }
}

// Compares whole byte vectors, so anything that varies between runs, such as an address or unset
// padding, would break the first check. The bytes are then used as input to the effect and
// compiler entry points, and last cut short at many lengths.
TEST_F(D3DXEffect, CompiledFormIsDeterministicAndFollowsMacrosAndLiterals) {
    // The pair of null pointers ends the list. BLEND as 1 selects the three blending states in
    // kSource; without macros the #else branch is taken instead.
    const D3DXMACRO blend[] = {{"BLEND", "1"}, {nullptr, nullptr}};
    std::vector<uint8_t> a = Compile(kSource, blend), b = Compile(kSource, blend);
    EXPECT_EQ(a, b);
    EXPECT_NE(Compile(kSource, nullptr), a) << "the macro chooses other states";
    EXPECT_NE(Compile(kSource, blend, "UseMap"), a) << "a literal is part of the compiled form";
    // The compiled form makes the same effect as the text, and compiles to itself again.
    ID3DXEffect* fromBytes = nullptr;
    ASSERT_EQ(D3DXCreateEffect(device, a.data(), uint32_t(a.size()), nullptr, nullptr, D3DXFX_NOT_CLONEABLE, nullptr,
                               &fromBytes, nullptr),
              D3D_OK);
    EXPECT_NE(fromBytes->GetTechniqueByName("Second"), nullptr);
    fromBytes->Release();
    ID3DXEffectCompiler* again = nullptr;
    // The byte form goes in through the text parameter. Its length is passed explicitly, since
    // binary data may hold zero bytes and cannot be measured like a string.
    ASSERT_EQ(D3DXCreateEffectCompiler(reinterpret_cast<const char*>(a.data()), uint32_t(a.size()), nullptr, nullptr, 0,
                                       &again, nullptr),
              D3D_OK);
    ID3DXBuffer* compiled = nullptr;
    // The flags are 0 here, while Compile passes D3DXSHADER_PREFER_FLOW_CONTROL, so equality also
    // shows that this flag leaves no mark in the bytes.
    again->CompileEffect(0, &compiled, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(compiled->GetBufferPointer()),
                                   static_cast<uint8_t*>(compiled->GetBufferPointer()) + compiled->GetBufferSize()),
              a);
    compiled->Release();
    again->Release();
    // Every cut of the byte form is refused.
    for (size_t cut = 0; cut < a.size(); cut += 7) {
        ID3DXEffect* effect = nullptr;
        // Lengths run 0, 7, 14 and so on below the full size. Length 0 is a bad call rather than
        // bad data, so it has its own error code.
        EXPECT_EQ(D3DXCreateEffect(device, a.data(), uint32_t(cut), nullptr, nullptr, 0, nullptr, &effect, nullptr),
                  cut == 0 ? D3DERR_INVALIDCALL : D3DXERR_INVALIDDATA)
            << cut;
    }
}

// Records what an effect sets, as the engine's state manager would receive it.
class RecordingManager : public ID3DXEffectStateManager {
public:
    // Hands out the object without counting a reference, in keeping with AddRef and Release below.
    HRESULT QueryInterface(const D3DGUID& iid, void** object) override {
        if (!(iid == IID_ID3DXEffectStateManager))
            return E_NOINTERFACE_RESULT;
        *object = this;
        return D3D_OK;
    }
    // The counts are constant because the manager lives on a test's stack and must not delete
    // itself. It therefore has to outlive the effect that uses it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    // Setters like this one accept the call without logging it, so a test that compares the log
    // cannot notice them.
    HRESULT SetTransform(int32_t, const D3DMATRIX*) override { return D3D_OK; }
    HRESULT SetMaterial(const void*) override { return D3D_OK; }
    HRESULT SetLight(uint32_t, const void*) override { return D3D_OK; }
    HRESULT LightEnable(uint32_t, int32_t) override { return D3D_OK; }
    // States are logged by number: turning alpha blending off, state 27, gives "rs 27=0".
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) override {
        log.push_back("rs " + std::to_string(state) + "=" + std::to_string(value));
        return D3D_OK;
    }
    // Logs whether a texture was given, not which one.
    HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) override {
        log.push_back("tex " + std::to_string(stage) + (texture ? " set" : " none"));
        return D3D_OK;
    }
    HRESULT SetTextureStageState(uint32_t, int32_t, uint32_t) override { return D3D_OK; }
    HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) override {
        log.push_back("ss " + std::to_string(sampler) + "." + std::to_string(type) + "=" + std::to_string(value));
        return D3D_OK;
    }
    HRESULT SetNPatchMode(float) override { return D3D_OK; }
    HRESULT SetFVF(uint32_t) override { return D3D_OK; }
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override {
        log.push_back(shader ? "vs" : "vs none");
        return D3D_OK;
    }
    // Count is in registers of four floats, so count * 4 floats are read. The copy replaces the
    // one before, which leaves the values of the latest call only.
    HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
        log.push_back("vsc " + std::to_string(start) + "x" + std::to_string(count));
        lastVertexConstants.assign(data, data + count * 4);
        return D3D_OK;
    }
    HRESULT SetVertexShaderConstantI(uint32_t, const int32_t*, uint32_t) override { return D3D_OK; }
    HRESULT SetVertexShaderConstantB(uint32_t, const int32_t*, uint32_t) override { return D3D_OK; }
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override {
        log.push_back(shader ? "ps" : "ps none");
        return D3D_OK;
    }
    // The second component is logged as a sample of the values, with six decimals: 0.5 becomes
    // "0.500000". At least one register must be passed.
    HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
        log.push_back("psc " + std::to_string(start) + "x" + std::to_string(count) + " " + std::to_string(data[1]));
        return D3D_OK;
    }
    HRESULT SetPixelShaderConstantI(uint32_t, const int32_t*, uint32_t) override { return D3D_OK; }
    HRESULT SetPixelShaderConstantB(uint32_t, const int32_t*, uint32_t) override { return D3D_OK; }

    // Entries stand in call order. A test clears the list to look at one step by itself.
    std::vector<std::string> log;
    std::vector<float> lastVertexConstants;
};

// Checks the exact sequence of calls for a pass, then for a commit within it, and last that
// BeginPass is refused where it does not belong.
TEST_F(D3DXEffect, PassesGoThroughTheStateManager) {
    ID3DXEffect* effect = nullptr;
    // The array's size counts the terminating null, which is not part of the source, hence the
    // minus one.
    ASSERT_EQ(D3DXCreateEffect(device, kSource, uint32_t(sizeof kSource - 1), nullptr, nullptr, 0, nullptr, &effect,
                               nullptr),
              D3D_OK);
    RecordingManager manager;
    // From here on the pass's states go to the manager. The effect is released at the end of the
    // test, while the manager still exists.
    effect->SetStateManager(&manager);
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = float(i + 1);
    m.m[3][0] = 7; // a translation: row 3 of the matrix, so column 0's last element
    ASSERT_EQ(effect->SetMatrix(effect->GetParameterByName(nullptr, "WorldViewProj"), &m), D3D_OK);
    uint32_t passes = 0;
    ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName("Render")), D3D_OK);
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 1u);
    ASSERT_EQ(effect->BeginPass(0), D3D_OK);
    // The log follows the order of the pass's source. Blending (27) is 0 because no macro is
    // defined, culling (22) is 1 for none, and depth writes (14) are 0. Sampler 0 gets its
    // minification filter (6) set to linear (2). The texture is none because Map was given no
    // value.
    EXPECT_EQ(manager.log, (std::vector<std::string>{"vs", "ps", "vsc 0x4", "psc 0x1 0.500000", "rs 27=0", "rs 22=1",
                                                       "rs 14=0", "ss 0.6=2", "tex 0 none"}));
    // Register 0 holds column 0 of the matrix, (1, 0, 0, 7), so the translation lands in float 3.
    // Sent by rows it would be float 12.
    EXPECT_EQ(manager.lastVertexConstants[3], 7.0f) << "constant registers hold the matrix's columns";
    manager.log.clear();
    const float tint[4] = {0, 0.75f, 0, 1};
    effect->SetVector(effect->GetParameterByName(nullptr, "Tint"), tint);
    ASSERT_EQ(effect->CommitChanges(), D3D_OK);
    // The matrix and the texture are sent again although only Tint changed: the commit repeats the
    // states bound to parameters, with the new 0.75, and leaves out shaders, render states and
    // sampler states.
    EXPECT_EQ(manager.log, (std::vector<std::string>{"vsc 0x4", "psc 0x1 0.750000", "tex 0 none"}))
        << "a commit sends the parameters, not the fixed states";
    EXPECT_EQ(effect->BeginPass(0), D3DERR_INVALIDCALL) << "already in a pass";
    effect->EndPass();
    effect->End();
    EXPECT_EQ(effect->BeginPass(0), D3DERR_INVALIDCALL) << "outside Begin";
    effect->Release();
}

// Without a state manager the pass sets the device itself, so the drawn colour proves that shaders
// and constants arrived.
TEST_F(D3DXEffect, DrawsWithItsPrograms) {
    ID3DXEffect* effect = nullptr;
    ASSERT_EQ(D3DXCreateEffect(device, kSource, uint32_t(sizeof kSource - 1), nullptr, nullptr, 0, nullptr, &effect,
                               nullptr),
              D3D_OK);
    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1;
    // The parameter's name is passed where the other tests pass a handle.
    effect->SetMatrix("WorldViewProj", &identity);
    struct V {
        float x, y, z;
    };
    // Positions have three components; Direct3D fills in w as 1, so the identity matrix leaves
    // them as clip-space positions.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    device->CreateVertexDeclaration(elements, &declaration);
    device->SetVertexDeclaration(declaration);
    // One triangle larger than the screen: its long edge runs from (3, 1) to (-1, -3) through the
    // corner (1, -1), so the whole clip square is covered.
    const V triangle[3] = {{-1, 1, 0.5f}, {3, 1, 0.5f}, {-1, -3, 0.5f}};
    // Depth is cleared to 1 so that the triangle at 0.5 lies in front, and colour to 0 so that a
    // pixel left unpainted differs from the tint.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
    device->BeginScene();
    uint32_t passes = 0;
    // No technique was set, so Begin takes the first one in the source, Render.
    effect->Begin(&passes, 0);
    effect->BeginPass(0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(V)), D3D_OK);
    effect->EndPass();
    effect->End();
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    const uint32_t* frame = nullptr;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(d3d9::PresentedFrame(device, 0, &frame, &w, &h));
    // Alpha comes first: 1 gives FF, red 1 gives FF, green 0.5 * 255 = 127.5 rounds to 80 hex, and
    // blue 0.25 * 255 = 63.75 rounds to 40 hex.
    EXPECT_EQ(frame[10 * w + 10], 0xFFFF8040u) << "the tint (1, 0.5, 0.25, 1) everywhere";
    // Unbound before the releases below, so that the device no longer uses the effect's shaders or
    // the declaration when they go.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(nullptr);
    declaration->Release();
    effect->Release();
}

// Program names are not checked at creation: the effect is made and Begin works, and the unknown
// name is reported by BeginPass.
TEST_F(D3DXEffect, APassNamingAnUnknownProgramFailsAndTheEffectStillReleases) {
    const char source[] = "technique T { pass P { VertexShader = vs_nowhere; PixelShader = ps_nowhere; } }";
    ID3DXEffect* effect = nullptr;
    ASSERT_EQ(D3DXCreateEffect(device, source, uint32_t(sizeof source - 1), nullptr, nullptr, 0, nullptr, &effect,
                               nullptr),
              D3D_OK);
    uint32_t passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(effect->BeginPass(0), D3DERR_INVALIDCALL);
    // No pass was entered, so there is no EndPass, but the successful Begin still needs its End.
    effect->End();
    effect->Release();
}

// The unchanged bytes are loaded first, which shows that the refusal further down comes from the
// one changed word.
TEST_F(D3DXEffect, CompiledBytesWhoseTextureStateNamesNoParameterAreRefused) {
    const char source[] = "texture Map; technique T { pass P { Texture[0] = Map; } }";
    std::vector<uint8_t> bytes = Compile(source, nullptr);
    ID3DXEffect* effect = nullptr;
    ASSERT_EQ(D3DXCreateEffect(device, bytes.data(), uint32_t(bytes.size()), nullptr, nullptr, 0, nullptr, &effect,
                               nullptr),
              D3D_OK);
    effect->Release();
    // The pass's only state ends the bytes; its last word is the parameter it names.
    ASSERT_GE(bytes.size(), 4u);
    // All ones cannot name a parameter here, because the effect has just one, Map.
    std::memset(bytes.data() + bytes.size() - 4, 0xFF, 4);
    // The pointer still holds the released effect; without this reset the null check at the end
    // would mean nothing.
    effect = nullptr;
    EXPECT_NE(D3DXCreateEffect(device, bytes.data(), uint32_t(bytes.size()), nullptr, nullptr, 0, nullptr, &effect,
                               nullptr),
              D3D_OK);
    EXPECT_EQ(effect, nullptr);
}

} // namespace

// Record arrays (six floats, 28 bytes) and byte blocks: element handles step by the element's size,
// registers take ceil(words / 4) each, bits pass unchanged, and the byte form keeps them.
TEST_F(D3DXEffect, RecordArraysAndBlocksStepByTheirElementSize) {
    // The start registers leave room for each parameter: Battens fills 0 to 19, Tell 40 to 79,
    // Segments 100 to 108 and Wave 120 to 159.
    const char source[] = R"(float6 Battens[10];
block28 Tell[20];
block140 Segments;
block640 Wave;
technique T { pass P { VertexShader = vs_transform; VertexConstant[0] = Battens; VertexConstant[40] = Tell;
                        VertexConstant[100] = Segments; VertexConstant[120] = Wave; } }
)";
    // The effect is made from bytes rather than text, so the element sizes must survive the
    // compiled form for the checks below to hold.
    const std::vector<uint8_t> bytes = Compile(source, nullptr);
    ASSERT_FALSE(bytes.empty());
    ID3DXEffect* effect = nullptr;
    ASSERT_EQ(D3DXCreateEffect(device, bytes.data(), uint32_t(bytes.size()), nullptr, nullptr, 0, nullptr, &effect,
                               nullptr),
              D3D_OK);
    const D3DXHANDLE battens = effect->GetParameterByName(nullptr, "Battens");
    const D3DXHANDLE tell = effect->GetParameterByName(nullptr, "Tell");
    ASSERT_NE(effect->GetParameterElement(battens, 9), nullptr);
    // Elements count from 0, so 9 is the last of ten and 10 gives null.
    EXPECT_EQ(effect->GetParameterElement(battens, 10), nullptr) << "ten battens";
    EXPECT_EQ(effect->GetParameterElement(tell, 20), nullptr) << "twenty records";
    EXPECT_EQ(effect->GetParameterElement(effect->GetParameterByName(nullptr, "Segments"), 0), nullptr)
        << "a single block has no elements";
    const float batten[6] = {1, 2, 3, 4, 5, 6};
    effect->SetValue(effect->GetParameterElement(battens, 2), batten, sizeof batten);
    // Six floats and one integer make 28 bytes, the size of one block28 element.
    struct Record {
        float f[6];
        int32_t flag;
    } record = {{7, 8, 9, 10, 11, 12}, 1};
    effect->SetValue(effect->GetParameterElement(tell, 1), &record, sizeof record);
    // Ten elements of six floats are 60 floats, or 240 bytes. The checks look at both ends of
    // element 2, words 12 and 17, and at the neighbours 11 and 18, which the write must leave at
    // zero.
    std::vector<float> all(60);
    effect->GetValue(battens, all.data(), 240);
    EXPECT_EQ(all[11], 0.0f);
    EXPECT_EQ(all[12], 1.0f) << "element 2 starts at word 12";
    EXPECT_EQ(all[17], 6.0f);
    EXPECT_EQ(all[18], 0.0f);
    // Twenty records of seven words are 140 words, or 560 bytes.
    std::vector<uint32_t> words(140);
    effect->GetValue(tell, words.data(), 560);
    // These are the bits of 7.0f, the record's first float.
    EXPECT_EQ(words[7], 0x40E00000u) << "record 1 starts at byte 28";
    // Word 13 is record 1's seventh word, 7 + 6. Had the flag been converted to a float, it would
    // read 0x3F800000.
    EXPECT_EQ(words[13], 1u) << "the flag keeps its integer bits";
    EXPECT_EQ(words[14], 0u);
    std::vector<float> wave(160);
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = float(i);
    EXPECT_EQ(effect->SetValue(effect->GetParameterByName(nullptr, "Wave"), wave.data(), 640), D3D_OK);

    RecordingManager manager;
    effect->SetStateManager(&manager);
    uint32_t passes = 0;
    effect->Begin(&passes, 0);
    effect->BeginPass(0);
    // Rounding up is done per element: six words take 2 registers, so ten Battens take 20, not the
    // 15 that 60 packed words would need. Seven words also take 2, giving 40 for Tell. Segments
    // has 35 words, so 9 registers, and Wave 160 words, so 40. The pass names no pixel shader, so
    // none is logged.
    EXPECT_EQ(manager.log, (std::vector<std::string>{"vs", "vsc 0x20", "vsc 40x40", "vsc 100x9", "vsc 120x40"}));
    // Wave was sent last, so the recorder holds its 40 * 4 = 160 floats, each equal to its index.
    EXPECT_EQ(manager.lastVertexConstants[159], 159.0f);
    effect->EndPass();
    effect->End();
    effect->Release();

    // 30 is not a multiple of four bytes and 0 leaves nothing to store. 8192 is too large: the
    // limit lies somewhere above the 640 accepted earlier.
    for (const char* bad : {"block30 B;", "block0 B;", "block8192 B;"}) {
        ID3DXEffect* refused = nullptr;
        EXPECT_EQ(D3DXCreateEffect(device, bad, uint32_t(std::strlen(bad)), nullptr, nullptr, 0, nullptr, &refused,
                                   nullptr),
                  D3DXERR_INVALIDDATA)
            << bad;
    }
}
