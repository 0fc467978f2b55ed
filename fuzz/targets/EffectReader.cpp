// Arbitrary bytes as an effect, in text or compiled form, through the effect compiler; and the same
// bytes as a cache file that a cached load hands to D3DXCreateEffect unchanged (no macros), whose
// effect is then set up and drawn with as the tool effects would.
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3DX9.h"

#include <cstddef>

namespace {

IDirect3DDevice9* Device() {
    static IDirect3DDevice9* device = [] {
        IDirect3D9* root = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = 8;
        p.BackBufferHeight = 8;
        p.BackBufferFormat = D3DFMT_A8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = 1;
        IDirect3DDevice9* made = nullptr;
        root->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &made);
        root->Release();
        return made;
    }();
    return device;
}

void Compile(const uint8_t* data, size_t size) {
    const D3DXMACRO macros[] = {{"BLEND", "1"}, {"FOG", "0"}, {nullptr, nullptr}};
    ID3DXEffectCompiler* compiler = nullptr;
    ID3DXBuffer* errors = nullptr;
    if (D3DXCreateEffectCompiler(reinterpret_cast<const char*>(data), uint32_t(size), macros, nullptr, 0, &compiler,
                                 &errors) != D3D_OK) {
        if (errors)
            errors->Release();
        return;
    }
    ID3DXBuffer* compiled = nullptr;
    if (compiler->CompileEffect(0, &compiled, nullptr) == D3D_OK)
        compiled->Release();
    compiler->Release();
}

void LoadCached(const uint8_t* data, size_t size) {
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    if (D3DXCreateEffect(Device(), data, uint32_t(size), nullptr, nullptr, D3DXFX_NOT_CLONEABLE, nullptr, &effect,
                         &errors) != D3D_OK) {
        if (errors)
            errors->Release();
        return;
    }
    // What the effect classes do next: handles by name, a technique, one pass.
    const float factor = 0.0025f;
    effect->SetFloat(effect->GetParameterByName(nullptr, "gWidthFactor"), factor);
    D3DXHANDLE lines = effect->GetParameterByName(nullptr, "gLines");
    effect->SetFloat(effect->GetParameterElement(lines, 199), factor);
    uint32_t passes = 0;
    if (effect->Begin(&passes, D3DXFX_DONOTSAVESTATE) == D3D_OK) {
        if (passes > 0 && effect->BeginPass(0) == D3D_OK)
            effect->EndPass();
        effect->End();
    }
    effect->OnLostDevice();
    effect->OnResetDevice();
    effect->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    Compile(data, size);
    LoadCached(data, size);
    return 0;
}
