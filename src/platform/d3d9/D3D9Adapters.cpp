// The adapter description in force and the default software adapter.
#include "platform/d3d9/D3D9Adapters.h"

#include "platform/d3d9/GraphicsCards.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>

namespace d3d9 {
namespace {

// Holds the one description of the display system that the whole process shares, and answers
// monitor lookups from it. It is built on first demand from a software adapter plus the graphics
// cards found, unless SetSystemDesc has put another in its place. Readers get a copy made under
// the lock, so a later replacement cannot change what they are working on. The lookups number the
// heads across all adapters, which makes the order of adapters and heads part of the meaning of a
// monitor handle.
struct DescState {
    std::mutex lock;
    std::optional<SystemDesc> description;
};

// A function-local static is built on the first call, safely even when threads race, so the state
// is ready for code that runs during static initialisation too.
DescState& State() {
    static DescState state;
    return state;
}

// The size of the X display's default screen, read through libX11 when it can be loaded.
bool XScreenSize(uint32_t& width, uint32_t& height) {
    // Opened at run time, so a machine without the library gets false here instead of a program
    // that fails to start. On false, width and height keep the caller's values.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!x11)
        return false;
    using OpenFn = void* (*)(const char*);
    using CloseFn = int (*)(void*);
    using ScreenFn = int (*)(void*);
    using SizeFn = int (*)(void*, int);
    auto open = reinterpret_cast<OpenFn>(dlsym(x11, "XOpenDisplay"));
    auto close = reinterpret_cast<CloseFn>(dlsym(x11, "XCloseDisplay"));
    auto screen = reinterpret_cast<ScreenFn>(dlsym(x11, "XDefaultScreen"));
    auto displayWidth = reinterpret_cast<SizeFn>(dlsym(x11, "XDisplayWidth"));
    auto displayHeight = reinterpret_cast<SizeFn>(dlsym(x11, "XDisplayHeight"));
    bool found = false;
    if (open && close && screen && displayWidth && displayHeight) {
        // A null name makes Xlib take the display from the DISPLAY environment variable; the
        // result is null when no server answers.
        if (void* display = open(nullptr)) {
            int s = screen(display);
            int w = displayWidth(display, s), h = displayHeight(display, s);
            if (w > 0 && h > 0) {
                width = uint32_t(w);
                height = uint32_t(h);
                found = true;
            }
            // The display must be closed before dlclose, since `close` points into the library's
            // code.
            close(display);
        }
    }
    dlclose(x11);
    return found;
}

// Starts from zeroed caps, so a capability not named here is reported as absent.
D3DCAPS9 SoftwareCaps() {
    D3DCAPS9 c{};
    c.DeviceType = D3DDEVTYPE_HAL;
    c.Caps2 = D3DCAPS2_DYNAMICTEXTURES;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    c.PrimitiveMiscCaps = D3DPMISCCAPS_SEPARATEALPHABLEND;
    c.ZCmpCaps = 0xFF;
    c.AlphaCmpCaps = 0xFF;
    c.SrcBlendCaps = 0x3FFF;
    c.DestBlendCaps = 0x3FFF;
    c.TextureCaps = D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_VOLUMEMAP;
    c.TextureFilterCaps = 0x03030300;
    c.TextureAddressCaps = 0x1F;
    c.MaxTextureWidth = 8192;
    c.MaxTextureHeight = 8192;
    c.MaxVolumeExtent = 2048;
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = 8192;
    c.MaxAnisotropy = 1;
    c.MaxVertexW = 1e10f;
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 8;
    c.MaxActiveLights = 8;
    c.MaxUserClipPlanes = 6;
    c.MaxPointSize = 64.0f;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxStreams = 16;
    c.MaxStreamStride = 508;
    // The low word holds the version, 0x0300 for 3.0; the high word marks a vertex shader, and
    // 0xFFFF below marks a pixel shader.
    c.VertexShaderVersion = 0xFFFE0300;
    c.MaxVertexShaderConst = 256;
    c.PixelShaderVersion = 0xFFFF0300;
    c.PixelShader1xMaxValue = 65504.0f;
    c.NumSimultaneousRTs = 1;
    c.StretchRectFilterCaps = 0x03000300;
    c.VS20Caps = {1, 24, 32, 4};
    c.PS20Caps = {0x1F, 24, 32, 4, 512};
    c.MaxVShaderInstructionsExecuted = 65535;
    c.MaxPShaderInstructionsExecuted = 65535;
    c.MaxVertexShader30InstructionSlots = 512;
    c.MaxPixelShader30InstructionSlots = 512;
    return c;
}

} // namespace

AdapterDesc SoftwareAdapterDesc() {
    AdapterDesc a;
    a.description = "Software rasterizer";
    a.driver = "korvanel-soft";
    // Four 16-bit parts from the top: 9, 0, 0, 3. The casts matter, because shifting a 32-bit int
    // by 48 is undefined.
    a.driverVersion = (int64_t(9) << 48) | (int64_t(0) << 32) | 3;
    a.identifier = {0x6b6f7276, 0x6e65, 0x6c73, {'s', 'o', 'f', 't', 'd', '3', 'd', '9'}};
    uint32_t width = 1920, height = 1080;
    // The result can be ignored: on failure the 1920x1080 set above stays.
    XScreenSize(width, height);
    HeadDesc head;
    head.deviceName = "\\\\.\\DISPLAY1";
    head.monitorRect = {0, 0, int32_t(width), int32_t(height)};
    head.desktopMode = {width, height, 60, D3DFMT_X8R8G8B8};
    const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1600, 900},
                                 {1920, 1080}};
    // Builds a separate mode list for each format. A 1366x768 desktop keeps 640x480, 800x600,
    // 1024x768 and 1280x720, then gains its own size: five modes per format, ten in all.
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
        bool desktopListed = false;
        for (const auto& s : sizes) {
            if (s[0] > width || s[1] > height)
                continue;
            head.modes.push_back({s[0], s[1], 60, format});
            desktopListed = desktopListed || (s[0] == width && s[1] == height);
        }
        // Makes sure the desktop's own size is offered, without listing it twice when the table
        // already has it.
        if (!desktopListed)
            head.modes.push_back({width, height, 60, format});
    }
    a.heads.push_back(head);
    a.caps = SoftwareCaps();
    a.displayFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    a.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
                        D3DFMT_A8, D3DFMT_L8, D3DFMT_A8L8, D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5,
                        D3DFMT_A16B16G16R16, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F, D3DFMT_R32F,
                        D3DFMT_R16F, D3DFMT_G16R16F};
    a.renderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A16B16G16R16F,
                             D3DFMT_A32B32G32R32F, D3DFMT_R32F};
    a.blendableFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    a.depthFormats = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16, D3DFMT_D32F_LOCKABLE, D3DFMT_D16_LOCKABLE};
    return a;
}

// Leaves the format lists empty and marks the adapter as not drawable; `number` only goes into the
// display name.
AdapterDesc ListedCardAdapterDesc(const GraphicsCard& card, uint32_t number) {
    AdapterDesc a;
    a.description = card.name;
    a.vendorId = card.vendorId;
    a.deviceId = card.deviceId;
    a.subSysId = card.subSysId;
    a.revision = card.revision;
    a.drawable = false;
    HeadDesc head;
    head.deviceName = "\\\\.\\DISPLAY" + std::to_string(number);
    // MonitorRectOf still finds this head and answers true, with an empty rectangle.
    head.monitorRect = {0, 0, 0, 0};
    // The layer does not know the card's desktop; this only keeps the format checks well defined.
    head.desktopMode = {0, 0, 0, D3DFMT_X8R8G8B8};
    a.heads.push_back(head);
    a.caps.DeviceType = D3DDEVTYPE_HAL;
    a.caps.VertexShaderVersion = 0xFFFE0000;
    a.caps.PixelShaderVersion = 0xFFFF0000;
    a.textureMemoryMB = 0;
    // Total and local memory get the same figure; the fourth entry, texture memory, keeps its
    // default of 0xFFFFFFFF for no known figure.
    a.videoMemory[0] = card.videoMemory;
    a.videoMemory[1] = card.videoMemory;
    a.videoMemory[2] = card.nonLocalMemory;
    return a;
}

SystemDesc DefaultSystemDesc() {
    SystemDesc s;
    s.adapters.push_back(SoftwareAdapterDesc());
    // DISPLAY1 belongs to the software adapter, so the cards count from 2.
    uint32_t number = 2;
    for (const GraphicsCard& card : SystemGraphicsCards())
        s.adapters.push_back(ListedCardAdapterDesc(card, number++));
    return s;
}

void SetSystemDesc(const SystemDesc& description) {
    DescState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.description = description;
}

// Drops the description without building a new one; the next CurrentSystemDesc reads the screen
// size and the cards afresh.
void ResetSystemDesc() {
    DescState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.description.reset();
}

SystemDesc CurrentSystemDesc() {
    DescState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // The default is built with the lock held, so nothing that DefaultSystemDesc calls may come
    // back to these functions: the mutex is not recursive and the thread would block on itself.
    if (!s.description)
        s.description = DefaultSystemDesc();
    return *s.description;
}

// Handles count heads, not adapters: if the first adapter has two heads and the second has one,
// handle 3 is the second adapter. A null handle matches nothing, as counting starts at 1. On
// false, `totals` is left untouched.
bool VideoMemoryOf(HMONITOR monitor, uint32_t totals[4]) {
    uintptr_t value = reinterpret_cast<uintptr_t>(monitor);
    SystemDesc system = CurrentSystemDesc();
    uintptr_t ordinal = 1;
    for (const AdapterDesc& adapter : system.adapters)
        for (size_t h = 0; h < adapter.heads.size(); ++h)
            if (ordinal++ == value) {
                // The figures belong to the adapter, so all its heads report the same four.
                for (int i = 0; i < 4; ++i)
                    totals[i] = adapter.videoMemory[i];
                return true;
            }
    return false;
}

bool MonitorRectOf(HMONITOR monitor, RECT* rect) {
    // Monitor handles are (ordinal + 1) in the current description.
    uintptr_t value = reinterpret_cast<uintptr_t>(monitor);
    // The handle is resolved against the description in force now. After SetSystemDesc, an older
    // handle may name a different head or none.
    SystemDesc system = CurrentSystemDesc();
    uintptr_t ordinal = 1;
    for (const AdapterDesc& adapter : system.adapters)
        for (const HeadDesc& head : adapter.heads) {
            if (ordinal++ == value) {
                *rect = head.monitorRect;
                return true;
            }
        }
    return false;
}

} // namespace d3d9
