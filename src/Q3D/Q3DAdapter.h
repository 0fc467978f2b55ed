// The display hardware the root finds: adapters (one adapter group each) with their verdict, heads
// (one adapter ordinal each, with memory totals and display modes) and display formats.
#pragma once

#include "korvanel/Q3D.h"
#include "korvanel/Q3DLayer.hpp"

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "foundation/core/Languages.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "platform/d3d9/D3D9.h"

#include <cstdint>

class CQ3D;
class CQ3DAdapter;
class CQ3DAdapterHead;

// The Direct3D object; adapters and devices keep a pointer to this record, not a reference of their own.
struct SDirect3D : CObject {
    IDirect3D9* d3d = nullptr; // null when no runtime answered
};

// Why an adapter is not used; 0 when it is.
enum : int32_t {
    kAdapterSupported = 0,
    kAdapterShaderVersions = 1,
    kAdapterNoWindowedMode = 2,
    kAdapterNoFullscreenMode = 3,
    kAdapterNoSeparateAlphaBlend = 4,
};

inline constexpr int32_t kMultisampleTypeCount = 17; // D3DMULTISAMPLE_NONE .. D3DMULTISAMPLE_16_SAMPLES

// One display format of a head with the back-buffer format chosen for it.
class CQ3DAdapterFormat : public IQ3DAdapterFormat {
public:
    CQ3DAdapterFormat(D3DFORMAT displayFormat, CQ3DAdapterHead* head, D3DFORMAT backBufferFormat, bool windowed);

    // The last supported type not above the requested one (D3DMULTISAMPLE_NONE and quality 0 when the
    // format has none); the quality is the smaller of that type's highest and the requested one.
    void ChooseMultisample(D3DMULTISAMPLE_TYPE* type, uint32_t* quality, D3DMULTISAMPLE_TYPE requestedType,
                           uint32_t requestedQuality, D3DFORMAT surfaceFormat) const override;
    // Flag bit 0 asks for post-pixel-shader blending, bit 1 for a texture instead of a surface.
    bool FindRenderTargetFormat(D3DFORMAT* format, const D3DFORMAT* candidates, int32_t count,
                                uint32_t flags) const override;
    D3DFORMAT GetDisplayFormat() const override { return displayFormat; }
    D3DFORMAT GetBackBufferFormat() const override { return backBufferFormat; }
    // `pairs` has room for kMultisampleTypeCount.
    void EnumMultisampleTypes(SMultisamplePair* pairs, int32_t* count,
                              D3DFORMAT surfaceFormat) const override;

    // The first depth format (D32, D24S8, D24X4S4, D24X8, D24FS8, D16, D15S1) that the adapter offers
    // as a depth surface, that matches the render-target format and takes the multisample type.
    bool FindDepthStencilFormat(D3DFORMAT* depthFormat, D3DFORMAT renderTargetFormat,
                                D3DMULTISAMPLE_TYPE multisample) const override;

    D3DFORMAT displayFormat;
    CQ3DAdapterHead* head; // not owned
    D3DFORMAT backBufferFormat;
    bool windowed;

private:
    IDirect3D9* D3D() const;
    uint32_t Ordinal() const;
    D3DDEVTYPE DeviceType() const;
};

// One output of an adapter: one Direct3D adapter ordinal.
class CQ3DAdapterHead : public IQ3DAdapterHead {
public:
    // `modes` is the root's sorted mode list of the ordinal.
    CQ3DAdapterHead(CQ3DAdapter* adapter, uint32_t ordinal, const StrW& deviceName, uint32_t indexInGroup,
                    const CItemArray<SDisplayMode>& modes);
    ~CQ3DAdapterHead() override;

    // Searched from the end of the list; null when the head has no such full-screen format.
    CQ3DAdapterFormat* FindFormat(D3DFORMAT displayFormat) const override;
    CQ3DAdapterFormat* GetWindowedFormat() const override { return windowedFormat; }
    SDisplayMode* GetMode(int32_t index) const override { return &modes.data[index]; }
    int32_t GetModeCount() const override { return modes.count; }
    // Bytes; 0xFFFFFFFF when the system knows no figure.
    uint32_t GetVideoMemory() const override { return videoMemory; }
    uint32_t GetLocalVideoMemory() const override { return localVideoMemory; }
    uint32_t GetNonLocalVideoMemory() const override { return nonLocalVideoMemory; }
    uint32_t GetTextureMemory() const override { return textureMemory; }
    // The adapter's name, and for an adapter of several heads ", <head> <index + 1>" in `language`.
    void GetName(StrW* text, Language language) const override;
    // Replaces the mode by the nearest this head offers: a format of the same bit count first, then
    // the closest width and height. A head without modes leaves the request as it is.
    void FindClosestMode(SDisplayMode* mode) const override;

    // The monitor rectangle in desktop coordinates; empty when the system has none for the ordinal.
    RECT GetMonitorRect() const;

    CQ3DAdapter* adapter; // not owned
    CQ3DAdapterFormat* windowedFormat = nullptr; // owned; null when the desktop format has no back buffer
    CPtrList<CQ3DAdapterFormat> fullscreenFormats; // owning, in display-format table order
    uint32_t ordinal;
    uint32_t indexInGroup;
    CItemArray<SDisplayMode> modes;
    StrW deviceName;
    uint32_t videoMemory = 0;
    uint32_t localVideoMemory = 0;
    uint32_t nonLocalVideoMemory = 0;
    uint32_t textureMemory = 0;

    // None when the table has no candidate the adapter accepts; throws "unknown case" for display
    // formats outside the table.
    bool FindBackBufferFormat(D3DFORMAT displayFormat, bool windowed, D3DFORMAT* backBuffer) const;

private:
    void QueryVideoMemory();
    void BuildFormats();
};

// One graphics card (one Direct3D adapter group).
class CQ3DAdapter : public IQ3DAdapter {
public:
    // Throws the shader-model exception for a required id outside 1 to 6.
    CQ3DAdapter(SDirect3D* direct3D, D3DDEVTYPE deviceType, CQ3D* root, const StrW& name, const D3DCAPS9& caps);
    ~CQ3DAdapter() override = default;

    D3DDEVTYPE GetDeviceType() const override { return deviceType; }
    CQ3DAdapterHead* GetHead(int32_t index) const override { return heads.items[index]; }
    int32_t GetHeadCount() const override { return heads.count; }
    const StrW* GetName() const override { return &name; }
    int32_t GetReasonUnsupported() const override { return reasonUnsupported; }
    int32_t GetShaderModel() const override { return shaderModel; }

    // Keeps the heads ascending by index in group; a new head goes after equal ones.
    void AddHead(CQ3DAdapterHead* head);
    // The first reason found stays.
    void SetReason(int32_t reason) {
        if (reasonUnsupported == kAdapterSupported)
            reasonUnsupported = reason;
    }

    D3DCAPS9 caps;
    SDirect3D* direct3D; // not owned
    D3DDEVTYPE deviceType;
    CPtrList<CQ3DAdapterHead> heads; // owning
    StrW name;
    int32_t reasonUnsupported = kAdapterSupported;
    CQ3D* root; // not owned
    int32_t shaderModel;
};
