// The crash record's graphics sections over the engine's own Direct3D 9 layer.
#include "foundation/system/CrashLog.h"

#include "korvanel/DXWrap.h"

#include "platform/d3d9/D3D9.h"

#include <cstring>
#include <iterator>

namespace {

// Display formats probed for each adapter, first for its display modes and then for the
// AdapterFormats blocks; the array order is the order of both lists in the record.
constexpr D3DFORMAT kAdapterFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A2R10G10B10,
                                         D3DFMT_R8G8B8};
// Candidates handed to CheckDeviceType against a display format. Alpha formats such as
// D3DFMT_A8R8G8B8 stand here and not in kAdapterFormats, because Direct3D 9 allows alpha in a back
// buffer but not in a display mode.
constexpr D3DFORMAT kBackBufferFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                            D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A2R10G10B10};
constexpr D3DFORMAT kDepthFormats[] = {D3DFMT_D16_LOCKABLE, D3DFMT_D32,   D3DFMT_D15S1, D3DFMT_D24S8,
                                       D3DFMT_D24X8,        D3DFMT_D24X4S4, D3DFMT_D16, D3DFMT_D32F_LOCKABLE,
                                       D3DFMT_D24FS8};
// One list serves render targets, plain surfaces and the three texture kinds, so depth formats
// stand in it too: a driver may offer them as textures. What does not suit a kind is dropped by
// CheckDeviceFormat, not by this table.
constexpr D3DFORMAT kResourceFormats[] = {
    D3DFMT_R8G8B8,       D3DFMT_A8R8G8B8,      D3DFMT_X8R8G8B8,    D3DFMT_R5G6B5,        D3DFMT_X1R5G5B5,
    D3DFMT_A1R5G5B5,     D3DFMT_A4R4G4B4,      D3DFMT_R3G3B2,      D3DFMT_A8,            D3DFMT_A8R3G3B2,
    D3DFMT_X4R4G4B4,     D3DFMT_A2B10G10R10,   D3DFMT_A8B8G8R8,    D3DFMT_X8B8G8R8,      D3DFMT_G16R16,
    D3DFMT_A2R10G10B10,  D3DFMT_A16B16G16R16,  D3DFMT_A8P8,        D3DFMT_P8,            D3DFMT_L8,
    D3DFMT_A8L8,         D3DFMT_A4L4,          D3DFMT_V8U8,        D3DFMT_L6V5U5,        D3DFMT_X8L8V8U8,
    D3DFMT_Q8W8V8U8,     D3DFMT_V16U16,        D3DFMT_A2W10V10U10, D3DFMT_UYVY,          D3DFMT_R8G8_B8G8,
    D3DFMT_YUY2,         D3DFMT_G8R8_G8B8,     D3DFMT_DXT1,        D3DFMT_DXT2,          D3DFMT_DXT3,
    D3DFMT_DXT4,         D3DFMT_DXT5,          D3DFMT_D16_LOCKABLE, D3DFMT_D32,          D3DFMT_D15S1,
    D3DFMT_D24S8,        D3DFMT_D24X8,         D3DFMT_D24X4S4,     D3DFMT_D16,           D3DFMT_L16,
    D3DFMT_D32F_LOCKABLE, D3DFMT_D24FS8,       D3DFMT_Q16W16V16U16, D3DFMT_MULTI2_ARGB8, D3DFMT_R16F,
    D3DFMT_G16R16F,      D3DFMT_A16B16G16R16F, D3DFMT_R32F,        D3DFMT_G32R32F,       D3DFMT_A32B32G32R32F,
    D3DFMT_CxV8U8};
static_assert(std::size(kResourceFormats) == 56);
constexpr uint32_t kQueryUsages[] = {0x10000, 0x20000, 0x40000, 0x80000, 0x100000, 0x200000, 0x8000};

void PutName(CCrashSink& s, D3DFORMAT format) {
    s.Put(D3DFormatToStr(int32_t(format)));
}

// Stops at the first zero byte or at `capacity`, so an array without a terminator is not read past
// its end. The cast to unsigned char keeps high bytes from being sign-extended: 0xE9 is written as
// U+00E9, not 0xFFE9.
void PutAnsi(CCrashSink& s, const char* text, size_t capacity) {
    for (size_t i = 0; i < capacity && text[i]; ++i)
        s.PutUnit(char16_t(static_cast<unsigned char>(text[i])));
}

void PutGuid(CCrashSink& s, const D3DGUID& g) {
    s.PutUnit(u'{');
    // Upper-case digits without a prefix, high nibble first; PutHex would add "$" and use lower
    // case. With v = 0x1F and digits = 4 the shifts 12, 8, 4 and 0 give 001F.
    auto hex = [&](uint64_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i)
            s.PutUnit(u"0123456789ABCDEF"[(v >> (4 * i)) & 0xF]);
    };
    hex(g.data1, 8);
    s.PutUnit(u'-');
    hex(g.data2, 4);
    s.PutUnit(u'-');
    hex(g.data3, 4);
    s.PutUnit(u'-');
    hex(g.data4[0], 2);
    hex(g.data4[1], 2);
    s.PutUnit(u'-');
    for (int i = 2; i < 8; ++i)
        hex(g.data4[i], 2);
    s.PutUnit(u'}');
}

void TextureLine(CCrashSink& s, IDirect3D9* d3d, uint32_t adapter, D3DFORMAT adapterFormat, D3DRESOURCETYPE kind,
                 D3DFORMAT format, uint32_t devCaps2) {
    uint32_t usage = 0;
    // Each bit is asked alone, so the mask tells which usages work singly, not that they work
    // together. A refused bit just stays clear.
    auto test = [&](uint32_t bit) {
        if (d3d->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, adapterFormat, bit, kind, format) == D3D_OK)
            usage |= bit;
    };
    if (kind != D3DRTYPE_VOLUMETEXTURE) {
        test(D3DUSAGE_RENDERTARGET);
        if (format != D3DFMT_MULTI2_ARGB8)
            test(D3DUSAGE_AUTOGENMIPMAP);
    }
    // This bit is asked for 2D textures only, and only when devCaps2 has at least one of the bits
    // 0x20 and 0x02.
    if (kind == D3DRTYPE_TEXTURE && (devCaps2 & 0x22))
        test(0x4000);
    for (uint32_t bit : kQueryUsages)
        test(bit);
    s.PutAscii("        t = ");
    PutName(s, format);
    s.PutAscii("\r\n          Usage = ");
    s.PutHex(usage, 8);
    s.PutAscii("\r\n");
}

void FormatList(CCrashSink& s, IDirect3D9* d3d, uint32_t adapter, D3DFORMAT adapterFormat, uint32_t usage,
                D3DRESOURCETYPE kind, const D3DFORMAT* formats, size_t count) {
    // The separator goes before each name but the first, so a list with no supported format leaves
    // nothing after its "=".
    bool first = true;
    for (size_t i = 0; i < count; ++i)
        if (d3d->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, adapterFormat, usage, kind, formats[i]) == D3D_OK) {
            if (!first)
                s.PutAscii(", ");
            first = false;
            PutName(s, formats[i]);
        }
}

void AdapterFormatBlock(CCrashSink& s, IDirect3D9* d3d, uint32_t adapter, D3DFORMAT f, int32_t windowed,
                        uint32_t devCaps2) {
    // A trial pass before any output: a display format without a usable back buffer leaves no
    // block at all. The `any ||` stops asking the driver after the first success; the pass further
    // down asks again to list them all.
    bool any = false;
    for (D3DFORMAT b : kBackBufferFormats)
        any = any || d3d->CheckDeviceType(adapter, D3DDEVTYPE_HAL, f, b, windowed) == D3D_OK;
    if (!any)
        return;
    s.PutAscii("    a = ");
    PutName(s, f);
    s.PutAscii("\r\n      Windowed = ");
    s.PutDec(windowed);
    s.PutAscii("\r\n      BackBufferFormats = ");
    bool first = true;
    for (D3DFORMAT b : kBackBufferFormats)
        if (d3d->CheckDeviceType(adapter, D3DDEVTYPE_HAL, f, b, windowed) == D3D_OK) {
            if (!first)
                s.PutAscii(", ");
            first = false;
            PutName(s, b);
        }
    s.PutAscii("\r\n      RenderTargetFormats:\r\n");
    for (D3DFORMAT r : kResourceFormats) {
        if (d3d->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, f, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, r) != D3D_OK)
            continue;
        s.PutAscii("        r = ");
        PutName(s, r);
        s.PutAscii("\r\n          MultisampleTypes:\r\n");
        // 0 is no multisampling, 1 the nonmaskable type, and 2 to 16 are sample counts. `levels`
        // starts at 0 for each type, so no count carries over from the one before.
        for (int32_t m = 0; m <= 16; ++m) {
            uint32_t levels = 0;
            if (d3d->CheckDeviceMultiSampleType(adapter, D3DDEVTYPE_HAL, r, windowed, D3DMULTISAMPLE_TYPE(m),
                                                &levels) != D3D_OK)
                continue;
            s.PutAscii("            m = ");
            s.PutDec(m);
            s.PutAscii("\r\n              QualityLevels = ");
            s.PutUnsigned(levels);
            s.PutAscii("\r\n");
        }
        s.PutAscii("          DepthStencilFormats = ");
        bool firstDepth = true;
        // A depth format is listed under a render target only if the adapter format supports it
        // and it also matches that target `r`; the list after the loop drops the second condition.
        for (D3DFORMAT d : kDepthFormats)
            if (d3d->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, f, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, d) ==
                    D3D_OK &&
                d3d->CheckDepthStencilMatch(adapter, D3DDEVTYPE_HAL, f, r, d) == D3D_OK) {
                if (!firstDepth)
                    s.PutAscii(", ");
                firstDepth = false;
                PutName(s, d);
            }
        s.PutAscii("\r\n");
    }
    s.PutAscii("      DepthStencilFormats = ");
    FormatList(s, d3d, adapter, f, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, kDepthFormats, std::size(kDepthFormats));
    s.PutAscii("\r\n      PlainSurfaceFormats = ");
    FormatList(s, d3d, adapter, f, 0, D3DRTYPE_SURFACE, kResourceFormats, std::size(kResourceFormats));
    s.PutAscii("\r\n      TextureFormats:\r\n");
    const struct {
        D3DRESOURCETYPE kind;
        const char* title;
    } kinds[] = {{D3DRTYPE_TEXTURE, nullptr},
                 {D3DRTYPE_CUBETEXTURE, "      CubeTextureFormats:\r\n"},
                 {D3DRTYPE_VOLUMETEXTURE, "      VolumeTextureFormats:\r\n"}};
    // The 2D heading was written just above, hence its null title. Support is first asked with
    // usage 0, and TextureLine then tests the single usage bits only for formats that passed.
    for (const auto& k : kinds) {
        if (k.title)
            s.PutAscii(k.title);
        for (D3DFORMAT t : kResourceFormats)
            if (d3d->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, f, 0, k.kind, t) == D3D_OK)
                TextureLine(s, d3d, adapter, f, k.kind, t, devCaps2);
    }
}

} // namespace

// The result speaks only of the sink: refused queries or an absent Direct3D still give true as
// long as the writes went through.
bool CrashLogWriteDirect3D(CCrashSink& s) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d)
        return !s.Failed(); // no Direct3D: the part is left out
    uint32_t count = d3d->GetAdapterCount();
    s.PutAscii("\r\nDirect3D:\r\n  Version = 9\r\n  AdapterCount = ");
    s.PutDec(int32_t(count));
    s.PutAscii("\r\n");
    for (uint32_t adapter = 0; adapter < count && !s.Failed(); ++adapter) {
        D3DADAPTER_IDENTIFIER9 id;
        // The result of GetAdapterIdentifier is not looked at; cleared memory makes a refused call
        // come out as empty texts and zeros instead of stack garbage.
        std::memset(&id, 0, sizeof id);
        d3d->GetAdapterIdentifier(adapter, 0, &id);
        s.PutAscii("\r\nGraphicsAdapter:\r\n  Driver = ");
        PutAnsi(s, id.Driver, sizeof id.Driver);
        s.PutAscii("\r\n  Description = ");
        PutAnsi(s, id.Description, sizeof id.Description);
        s.PutAscii("\r\n  DriverVersion = ");
        s.PutHex(uint64_t(id.DriverVersion), 16);
        s.PutAscii("\r\n  VendorId = ");
        s.PutHex(id.VendorId, 8);
        s.PutAscii("\r\n  DeviceId = ");
        s.PutHex(id.DeviceId, 8);
        s.PutAscii("\r\n  SubSysId = ");
        s.PutHex(id.SubSysId, 8);
        s.PutAscii("\r\n  Revision = ");
        s.PutUnsigned(id.Revision);
        s.PutAscii("\r\n  DeviceIdentifier = ");
        PutGuid(s, id.DeviceIdentifier);
        s.PutAscii("\r\n  WHQLLevel = ");
        s.PutUnsigned(id.WHQLLevel);
        s.PutAscii("\r\n  DisplayModes:\r\n");
        for (D3DFORMAT f : kAdapterFormats) {
            uint32_t modes = d3d->GetAdapterModeCount(adapter, f);
            for (uint32_t m = 0; m < modes; ++m) {
                D3DDISPLAYMODE mode{};
                if (d3d->EnumAdapterModes(adapter, f, m, &mode) != D3D_OK)
                    continue;
                s.PutAscii("    m = ");
                s.PutUnsigned(mode.Width);
                s.PutUnit(u'x');
                s.PutUnsigned(mode.Height);
                s.PutAscii(", ");
                PutName(s, f);
                s.PutAscii(", ");
                s.PutUnsigned(mode.RefreshRate);
                s.PutAscii("\r\n");
            }
        }
        D3DCAPS9 caps;
        // Cleared for the same reason, and because caps.DevCaps2 is passed on below: if a refused
        // call leaves it 0, TextureLine skips the 0x4000 test.
        std::memset(&caps, 0, sizeof caps);
        d3d->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps);
        s.PutAscii("  Caps:\r\n    Size = ");
        s.PutDec(int32_t(sizeof caps));
        s.PutAscii("\r\n");
        const auto* bytes = reinterpret_cast<const uint8_t*>(&caps);
        // Dumps the whole structure as 32-bit words, eight to a line. With 10 words, lines would
        // end after index 7 by the first condition and after index 9 by the second. memcpy reads
        // each word without breaking the aliasing rules.
        for (size_t i = 0; i < sizeof caps / 4; ++i) {
            s.PutAscii(i % 8 == 0 ? "    " : " ");
            uint32_t word;
            std::memcpy(&word, bytes + 4 * i, 4);
            s.PutHex(word, 8);
            if (i % 8 == 7 || i + 1 == sizeof caps / 4)
                s.PutAscii("\r\n");
        }
        s.PutAscii("  AdapterFormats:\r\n");
        // Full screen (0) comes before windowed (1). D3DFMT_A2R10G10B10 is skipped when windowed,
        // as Direct3D 9 takes it as a display format in full screen only; that makes nine calls
        // for each adapter.
        for (D3DFORMAT f : kAdapterFormats)
            for (int32_t windowed = 0; windowed <= 1; ++windowed)
                if (!(f == D3DFMT_A2R10G10B10 && windowed == 1))
                    AdapterFormatBlock(s, d3d, adapter, f, windowed, caps.DevCaps2);
    }
    d3d->Release();
    // This platform has no DirectDraw: its part is left out.
    return !s.Failed();
}
