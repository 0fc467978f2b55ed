// The root object of the software layer: adapters and heads from the adapter description.
#include "platform/d3d9/SoftObjects.h"

#include "platform/d3d9/D3D9Faults.h"
#include "platform/d3d9/PixelCodec.h"

#include <algorithm>
#include <cstring>

namespace d3d9 {
namespace {

// The back-buffer formats a display format can carry.
bool BackBufferFits(D3DFORMAT display, D3DFORMAT backBuffer) {
    // The formats within a pair share their colour bits and differ only in whether the top bits
    // are alpha. A display format without a case carries no back buffer.
    switch (display) {
    case D3DFMT_X8R8G8B8: return backBuffer == D3DFMT_X8R8G8B8 || backBuffer == D3DFMT_A8R8G8B8;
    case D3DFMT_X1R5G5B5: return backBuffer == D3DFMT_X1R5G5B5 || backBuffer == D3DFMT_A1R5G5B5;
    case D3DFMT_R5G6B5: return backBuffer == D3DFMT_R5G6B5;
    case D3DFMT_A2R10G10B10: return backBuffer == D3DFMT_A2R10G10B10;
    default: return false;
    }
}

// Cards that are only listed draw nothing; HAL and REF devices both run the software rasterizer.
bool Drawable(const AdapterDesc& adapter, D3DDEVTYPE type) {
    return adapter.drawable && (type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF);
}

void CopyText(char* dest, size_t capacity, const std::string& text) {
    // Long text is cut to leave room for the ending zero: with capacity 8, ten characters become
    // seven plus the zero. The capacity must be at least 1, as 0 would wrap in the subtraction.
    size_t n = std::min(capacity - 1, text.size());
    std::memcpy(dest, text.data(), n);
    dest[n] = 0;
}

} // namespace

// Flattens adapters and their heads into one list of ordinals. The loop reads the member and not
// the parameter, which has been moved from by then.
SoftRoot::SoftRoot(SystemDesc desc) : description(std::move(desc)) {
    for (uint32_t a = 0; a < description.adapters.size(); ++a) {
        // The master is the ordinal of the adapter's first head. Two adapters with 2 and 1 heads
        // give {0, 0, 0}, {0, 1, 0} and {1, 0, 2}.
        uint32_t master = uint32_t(ordinals.size());
        for (uint32_t h = 0; h < description.adapters[a].heads.size(); ++h)
            ordinals.push_back({a, h, master});
    }
}

// The range check that the other methods lean on: null means an unknown ordinal. The pointer leads
// into this object's description, so it must not outlive the root.
const AdapterDesc* SoftRoot::AdapterOf(uint32_t ordinal) const {
    return ordinal < ordinals.size() ? &description.adapters[ordinals[ordinal].adapterIndex] : nullptr;
}

const HeadDesc* SoftRoot::HeadOf(uint32_t ordinal) const {
    const AdapterDesc* adapter = AdapterOf(ordinal);
    // A non-null adapter also proves that the ordinal is in range, so the list can be indexed
    // without another test.
    return adapter ? &adapter->heads[ordinals[ordinal].headIndex] : nullptr;
}

D3DCAPS9 SoftRoot::CapsOf(uint32_t ordinal) const {
    // The result is not tested, so callers must have checked the ordinal, as GetDeviceCaps and
    // CreateDevice do.
    const AdapterDesc& adapter = *AdapterOf(ordinal);
    D3DCAPS9 caps = adapter.caps;
    caps.AdapterOrdinal = ordinal;
    caps.MasterAdapterOrdinal = ordinals[ordinal].master;
    caps.AdapterOrdinalInGroup = ordinals[ordinal].headIndex;
    // Only the master head reports the size of its group. For an adapter with two heads at
    // ordinals 0 and 1, the first reports 2 and the second 0, and both name 0 as their master.
    caps.NumberOfAdaptersInGroup = ordinals[ordinal].headIndex == 0 ? uint32_t(adapter.heads.size()) : 0;
    return caps;
}

// Zero means the type is not supported. No multisampling counts as one level without a look at the
// adapter's list.
uint32_t SoftRoot::QualityLevels(const AdapterDesc& adapter, D3DMULTISAMPLE_TYPE type) {
    if (type == D3DMULTISAMPLE_NONE)
        return 1;
    for (const MultisampleDesc& m : adapter.multisample)
        if (m.type == type)
            return m.qualityLevels;
    return 0;
}

bool SoftRoot::Contains(const std::vector<D3DFORMAT>& list, D3DFORMAT format) {
    return std::find(list.begin(), list.end(), format) != list.end();
}

HRESULT SoftRoot::GetAdapterIdentifier(uint32_t adapter, uint32_t, D3DADAPTER_IDENTIFIER9* id) {
    D3D9_HOOK("IDirect3D9::GetAdapterIdentifier");
    const AdapterDesc* a = AdapterOf(adapter);
    if (!a || !id)
        return D3DERR_INVALIDCALL;
    // Clearing first leaves the unused tails of the text fields, and any field not set below, at
    // zero.
    std::memset(id, 0, sizeof *id);
    CopyText(id->Driver, sizeof id->Driver, a->driver);
    CopyText(id->Description, sizeof id->Description, a->description);
    // The device name comes from the head and the rest from the adapter, so two heads of one card
    // differ only in this name. HeadOf cannot be null here, because the adapter was found above.
    CopyText(id->DeviceName, sizeof id->DeviceName, HeadOf(adapter)->deviceName);
    id->DriverVersion = a->driverVersion;
    id->VendorId = a->vendorId;
    id->DeviceId = a->deviceId;
    id->SubSysId = a->subSysId;
    id->Revision = a->revision;
    id->DeviceIdentifier = a->identifier;
    return D3D_OK;
}

uint32_t SoftRoot::GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) {
    const HeadDesc* head = HeadOf(adapter);
    if (!head)
        return 0;
    // Uses the same format filter as EnumAdapterModes, so mode numbers from 0 to this count less 1
    // are the ones it accepts.
    return uint32_t(std::count_if(head->modes.begin(), head->modes.end(),
                                  [&](const D3DDISPLAYMODE& m) { return m.Format == format; }));
}

HRESULT SoftRoot::EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode, D3DDISPLAYMODE* out) {
    D3D9_HOOK("IDirect3D9::EnumAdapterModes");
    const HeadDesc* head = HeadOf(adapter);
    if (!head || !out)
        return D3DERR_INVALIDCALL;
    // Counts only modes of the wanted format, since the increment runs after the format has
    // matched. If the list holds formats P, Q, P, then mode 1 of P is the third entry.
    uint32_t index = 0;
    for (const D3DDISPLAYMODE& m : head->modes)
        if (m.Format == format && index++ == mode) {
            *out = m;
            return D3D_OK;
        }
    // Reached when the mode number is past the last match, which includes a format that has no
    // modes.
    return D3DERR_INVALIDCALL;
}

HRESULT SoftRoot::GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) {
    D3D9_HOOK("IDirect3D9::GetAdapterDisplayMode");
    const HeadDesc* head = HeadOf(adapter);
    if (!head || !mode)
        return D3DERR_INVALIDCALL;
    *mode = head->desktopMode;
    return D3D_OK;
}

HRESULT SoftRoot::CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                  D3DFORMAT backBufferFormat, int32_t windowed) {
    D3D9_HOOK("IDirect3D9::CheckDeviceType");
    const AdapterDesc* a = AdapterOf(adapter);
    if (!a)
        return D3DERR_INVALIDCALL;
    // An unknown adapter is an invalid call, while a known one that cannot do what is asked is
    // reported as not available. The other checks keep the same distinction.
    if (!Drawable(*a, type))
        return D3DERR_NOTAVAILABLE;
    // Windowed devices take the desktop's format; a full-screen one needs a display format of the list.
    if (!windowed && !Contains(a->displayFormats, displayFormat))
        return D3DERR_NOTAVAILABLE;
    // This format is offered full-screen only, although BackBufferFits has a pair for it.
    if (windowed && displayFormat == D3DFMT_A2R10G10B10)
        return D3DERR_NOTAVAILABLE;
    return BackBufferFits(displayFormat, backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT SoftRoot::CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, uint32_t usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    D3D9_HOOK("IDirect3D9::CheckDeviceFormat");
    const AdapterDesc* a = AdapterOf(adapter);
    if (!a)
        return D3DERR_INVALIDCALL;
    if (!Drawable(*a, type))
        return D3DERR_NOTAVAILABLE;
    // The adapter format may be one of the full-screen formats or just the format the desktop is
    // using now.
    if (!Contains(a->displayFormats, adapterFormat) && adapterFormat != HeadOf(adapter)->desktopMode.Format)
        return D3DERR_INVALIDCALL;
    // Depth usage is settled here alone: it needs a plain surface and a listed depth format, and
    // the other usage bits are not looked at.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return resourceType == D3DRTYPE_SURFACE && Contains(a->depthFormats, checkFormat) ? D3D_OK
                                                                                        : D3DERR_NOTAVAILABLE;
    // An additional condition, not an answer: a format that can blend still has to pass the render
    // target or resource check below.
    if ((usage & D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING) && !Contains(a->blendableFormats, checkFormat))
        return D3DERR_NOTAVAILABLE;
    // For render targets the resource type plays no part.
    if (usage & D3DUSAGE_RENDERTARGET)
        return Contains(a->renderTargetFormats, checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    switch (resourceType) {
    case D3DRTYPE_TEXTURE: case D3DRTYPE_CUBETEXTURE: case D3DRTYPE_VOLUMETEXTURE: case D3DRTYPE_SURFACE:
        return Contains(a->textureFormats, checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_VERTEXBUFFER:
        return checkFormat == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_INDEXBUFFER:
        return checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32 ? D3D_OK : D3DERR_NOTAVAILABLE;
    default:
        return D3DERR_NOTAVAILABLE;
    }
}

HRESULT SoftRoot::CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, int32_t,
                                             D3DMULTISAMPLE_TYPE multiSample, uint32_t* qualityLevels) {
    D3D9_HOOK("IDirect3D9::CheckDeviceMultiSampleType");
    const AdapterDesc* a = AdapterOf(adapter);
    // Sample types outside 0 to 16 are invalid calls, whereas one in range that the adapter does
    // not list ends as not available further down.
    if (!a || int32_t(multiSample) < 0 || int32_t(multiSample) > 16)
        return D3DERR_INVALIDCALL;
    if (!Drawable(*a, type))
        return D3DERR_NOTAVAILABLE;
    // Multisampling applies to surfaces that are drawn to, so the format must be a render target
    // or a depth format.
    if (!Contains(a->renderTargetFormats, surfaceFormat) && !Contains(a->depthFormats, surfaceFormat))
        return D3DERR_NOTAVAILABLE;
    uint32_t levels = QualityLevels(*a, multiSample);
    if (levels == 0)
        return D3DERR_NOTAVAILABLE;
    // The output is optional and is written only on success; a refused call leaves the caller's
    // value alone.
    if (qualityLevels)
        *qualityLevels = levels;
    return D3D_OK;
}

HRESULT SoftRoot::CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT renderTargetFormat,
                                         D3DFORMAT depthStencilFormat) {
    D3D9_HOOK("IDirect3D9::CheckDepthStencilMatch");
    const AdapterDesc* a = AdapterOf(adapter);
    if (!a)
        return D3DERR_INVALIDCALL;
    if (!Drawable(*a, type))
        return D3DERR_NOTAVAILABLE;
    // Each format is looked up in its own list, so any listed render target matches any listed
    // depth format.
    return Contains(a->renderTargetFormats, renderTargetFormat) && Contains(a->depthFormats, depthStencilFormat)
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
}

HRESULT SoftRoot::GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    D3D9_HOOK("IDirect3D9::GetDeviceCaps");
    if (!AdapterOf(adapter) || !caps)
        return D3DERR_INVALIDCALL;
    // Tests the type without Drawable, so the caps of a card that is only listed can be read even
    // though CreateDevice refuses it.
    if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF)
        return D3DERR_NOTAVAILABLE;
    *caps = CapsOf(adapter);
    // The stored caps belong to the adapter, so the type asked for is filled in afterwards.
    caps->DeviceType = type;
    return D3D_OK;
}

HMONITOR SoftRoot::GetAdapterMonitor(uint32_t adapter) {
    if (adapter >= ordinals.size())
        return nullptr;
    // The handle is the ordinal plus 1, so that ordinal 0 does not look like a null handle. It is
    // only a number and does not come from the window system.
    return reinterpret_cast<HMONITOR>(uintptr_t(adapter) + 1);
}

HRESULT SoftRoot::CreateDevice(uint32_t adapter, D3DDEVTYPE type, HWND focusWindow, uint32_t behaviorFlags,
                               D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
    D3D9_HOOK("IDirect3D9::CreateDevice");
    if (!device || !parameters || adapter >= ordinals.size())
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (!Drawable(*AdapterOf(adapter), type))
        return D3DERR_NOTAVAILABLE;
    // After masking, exactly one of the three modes must remain. None gives 0 and two give a
    // combined value, and neither equals any single flag.
    const int32_t vertexProcessing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                                      D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                                      D3DCREATE_MIXED_VERTEXPROCESSING);
    if (vertexProcessing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        vertexProcessing != D3DCREATE_HARDWARE_VERTEXPROCESSING && vertexProcessing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    // The number of parameter records Initialize is to read: one, or one per head for a group
    // device. For a group the caller must pass an array that long.
    uint32_t count = 1;
    if (behaviorFlags & D3DCREATE_ADAPTERGROUP_DEVICE) {
        // Only the master head of an adapter makes a group device, with one record per head.
        if (ordinals[adapter].headIndex != 0)
            return D3DERR_INVALIDCALL;
        count = uint32_t(AdapterOf(adapter)->heads.size());
    }
    D3DCAPS9 caps = CapsOf(adapter);
    caps.DeviceType = type;
    SoftDevice* made = new SoftDevice(this, adapter, behaviorFlags, caps, *AdapterOf(adapter));
    made->focusWindow = focusWindow;
    // Setup that can fail is done here rather than in the constructor, so its result can be
    // returned.
    HRESULT hr = made->Initialize(parameters, count);
    if (D3DFailed(hr)) {
        // Gives up the reference held since creation. The caller's pointer was already set to null
        // and stays so.
        made->Release();
        return hr;
    }
    *device = made;
    return D3D_OK;
}

} // namespace d3d9

// A different SDK version gets null and no object. Otherwise each call makes a new root with its
// own copy of the system description, and the caller must release it.
IDirect3D9* Direct3DCreate9(uint32_t sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return new d3d9::SoftRoot(d3d9::CurrentSystemDesc());
}
