// Lost-device control, PNG output of frames and surfaces, and result-code descriptions.
#include "platform/d3d9/D3D9Control.h"

#include "platform/d3d9/PixelCodec.h"
#include "platform/d3d9/SaveFile.h"
#include "platform/d3d9/D3D9Raw.h"

#include "platform/CodePage.h"

#include <stb_image_write.h>

#include <cstdio>
#include <string>
#include <vector>

namespace d3d9 {
namespace {

// Gives hosts and tests a way to make a device lost, read back or save its frames, and put result
// codes into words. The device, swap chain and surface calls go through RawOf to the layer's
// internal ID3D9Raw interface and fail quietly when it yields null. Pixels on their way to a file
// are first 0xAARRGGBB words, then RGBA bytes, then a PNG built in memory, and are written out
// last. An encoding failure therefore leaves the target path untouched.
bool WritePng(const char* path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    if (!path || width == 0 || height == 0)
        return false;
    std::vector<uint8_t> png;
    if (!stbi_write_png_to_func(AppendToBytes, &png, int(width), int(height), 4, rgba.data(), int(width * 4)))
        return false;
    return SaveBytesToFile(platform::Utf8ToUtf16(path).c_str(), png);
}

// Shifts the channels out of the word, so the result does not depend on byte order: 0x80FF4020
// becomes the bytes FF, 40, 20, 80.
std::vector<uint8_t> ArgbToRgba(const uint32_t* pixels, size_t count) {
    std::vector<uint8_t> rgba(count * 4);
    for (size_t i = 0; i < count; ++i) {
        uint32_t p = pixels[i];
        rgba[4 * i] = uint8_t(p >> 16);
        rgba[4 * i + 1] = uint8_t(p >> 8);
        rgba[4 * i + 2] = uint8_t(p);
        rgba[4 * i + 3] = uint8_t(p >> 24);
    }
    return rgba;
}

// The last frame presented through a swap chain or a device's implicit chain; null when there is none.
const std::vector<uint32_t>* FrameOf(IUnknownD3D* object, uint32_t chain, uint32_t& width, uint32_t& height,
                                     uint32_t& presents) {
    // Without a raw interface the three outputs keep the caller's values, so callers set them to 0
    // first where they rely on them.
    ID3D9Raw* raw = RawOf(object);
    return raw ? raw->RawFrame(chain, &width, &height, &presents) : nullptr;
}

bool SaveFramePng(IUnknownD3D* object, uint32_t chain, const char* path) {
    uint32_t width = 0, height = 0, presents = 0;
    const std::vector<uint32_t>* frame = FrameOf(object, chain, width, height, presents);
    // Covers both the lack of a frame and a frame without pixels, before its size is used.
    if (!frame || frame->empty())
        return false;
    return WritePng(path, width, height, ArgbToRgba(frame->data(), frame->size()));
}

} // namespace

void SetDeviceLost(IDirect3DDevice9* device, bool canReset) {
    if (ID3D9Raw* raw = RawOf(device))
        raw->RawLose(canReset);
}

// A swap chain object stands for itself, so the chain number is fixed at 0.
bool SaveSwapChainFramePng(IDirect3DSwapChain9* chain, const char* path) { return SaveFramePng(chain, 0, path); }

bool SavePresentedFramePng(IDirect3DDevice9* device, uint32_t swapChain, const char* path) {
    return SaveFramePng(device, swapChain, path);
}

// The frame itself is ignored; the count stays 0 when there is no raw interface.
uint32_t PresentCount(IDirect3DDevice9* device, uint32_t swapChain) {
    uint32_t width = 0, height = 0, presents = 0;
    FrameOf(device, swapChain, width, height, presents);
    return presents;
}

bool PresentedFrame(IDirect3DDevice9* device, uint32_t swapChain, const uint32_t** pixels, uint32_t* width,
                    uint32_t* height) {
    uint32_t presents = 0;
    // `width` and `height` must not be null and may be written even when the answer is false;
    // `pixels` is set only on success. It points at the stored frame, not at a copy, so the caller
    // must not free it.
    const std::vector<uint32_t>* frame = FrameOf(device, swapChain, *width, *height, presents);
    if (!frame || frame->empty())
        return false;
    *pixels = frame->data();
    return true;
}

bool SaveSurfacePng(IDirect3DSurface9* surface, const char* path) {
    ID3D9Raw* raw = RawOf(surface);
    const PixelStore* store = raw ? raw->RawPixels(0) : nullptr;
    // Block-compressed formats are let through by a check of their own, beside the formats
    // CanConvert accepts.
    if (!store || (!CanConvert(store->format) && !IsBlockFormat(store->format)))
        return false;
    // Widened to size_t before multiplying, so large surfaces do not overflow 32 bits.
    std::vector<uint32_t> argb(size_t(store->width) * store->height);
    // The destination is tightly packed, hence its pitch of four bytes per pixel; the source keeps
    // its own pitch.
    ConvertPixels(store->format, store->bytes.data(), store->pitch, D3DFMT_A8R8G8B8,
                  reinterpret_cast<uint8_t*>(argb.data()), int32_t(store->width * 4), store->width, store->height);
    return WritePng(path, store->width, store->height, ArgbToRgba(argb.data(), argb.size()));
}

// Returns string literals, which live as long as the program and must not be freed. An unknown
// code gives an empty string, not null, so the result can be used without a check.
const char16_t* ErrorDescription(HRESULT result) {
    switch (result) {
    case D3D_OK: return u"No error occurred";
    case S_FALSE_RESULT: return u"The call succeeded with nothing to do";
    case E_NOTIMPL_RESULT: return u"Not implemented";
    case E_NOINTERFACE_RESULT: return u"No such interface supported";
    case E_FAIL_RESULT: return u"Unspecified error";
    case E_OUTOFMEMORY_RESULT: return u"Ran out of memory";
    case D3DERR_WRONGTEXTUREFORMAT: return u"Wrong texture format";
    case D3DERR_UNSUPPORTEDCOLOROPERATION: return u"Unsupported color operation";
    case D3DERR_DRIVERINTERNALERROR: return u"Driver internal error";
    case D3DERR_NOTFOUND: return u"Not found";
    case D3DERR_MOREDATA: return u"More data";
    case D3DERR_DEVICELOST: return u"Device lost";
    case D3DERR_DEVICENOTRESET: return u"Device not reset";
    case D3DERR_NOTAVAILABLE: return u"Not available";
    case D3DERR_OUTOFVIDEOMEMORY: return u"Out of video memory";
    case D3DERR_INVALIDDEVICE: return u"Invalid device";
    case D3DERR_INVALIDCALL: return u"Invalid call";
    case D3DERR_WASSTILLDRAWING: return u"Was still drawing";
    case D3DXERR_INVALIDDATA: return u"Invalid data";
    default: return u"";
    }
}

} // namespace d3d9
