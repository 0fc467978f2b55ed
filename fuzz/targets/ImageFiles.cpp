// Arbitrary bytes as a texture file held in memory: PNG, JPEG, BMP, TGA, HDR through stb_image, PFM
// and DDS through our own readers, then loaded into a texture.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    D3DXIMAGE_INFO info{};
    if (size == 0 || D3DXGetImageInfoFromFileInMemory(data, uint32_t(size), &info) != D3D_OK)
        return 0;
    // Keep each run small: the readers' own limits allow pictures far larger than a fuzzer should make.
    if (uint64_t(info.Width) * info.Height * info.Depth > (1u << 16))
        return 0;
    IDirect3DTexture9* texture = nullptr;
    if (D3DXCreateTextureFromFileInMemoryEx(Device(), data, uint32_t(size), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1,
                                            0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                            nullptr, &texture) == D3D_OK)
        texture->Release();
    return 0;
}
