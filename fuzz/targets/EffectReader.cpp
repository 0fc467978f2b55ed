// Arbitrary bytes as an effect, in text or compiled form, through the effect compiler.
#include "platform/d3d9/D3DX9.h"

#include <cstddef>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const D3DXMACRO macros[] = {{"BLEND", "1"}, {"FOG", "0"}, {nullptr, nullptr}};
    ID3DXEffectCompiler* compiler = nullptr;
    ID3DXBuffer* errors = nullptr;
    if (size == 0 ||
        D3DXCreateEffectCompiler(reinterpret_cast<const char*>(data), uint32_t(size), macros, nullptr, 0, &compiler,
                                 &errors) != D3D_OK) {
        if (errors)
            errors->Release();
        return 0;
    }
    ID3DXBuffer* compiled = nullptr;
    if (compiler->CompileEffect(0, &compiled, nullptr) == D3D_OK)
        compiled->Release();
    compiler->Release();
    return 0;
}
