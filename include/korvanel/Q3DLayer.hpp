// The 3D layer's root, adapters, heads and display formats as C++ hosts reach them: KvInterfaceOf<IQ3D>
// of a Q3DCreate handle (ObjectDelete frees it); adapters, heads and formats belong to the root.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/Q3DLayer.h"
#include "korvanel/foundation/Strings.h"

// Direct3D values as the layer passes them; a host converts the numbers Direct3D gives them
// (static_cast<D3DFORMAT>(22) is X8R8G8B8).
enum D3DFORMAT : int32_t;
enum D3DMULTISAMPLE_TYPE : int32_t;
enum D3DDEVTYPE : int32_t;
// A window of the host; the layer only carries it.
struct D3DWindowTag;
using HWND = D3DWindowTag*;

// A multisample type with its highest quality level.
struct SMultisamplePair {
    D3DMULTISAMPLE_TYPE type;
    uint32_t highestQuality;
};

class IQ3DAdapterHead;
// Include korvanel/Q3DDevice.hpp to use the device.
class IQ3DDevice;

// One display format of a head with the back-buffer format chosen for it.
class IQ3DAdapterFormat : public CObject {
public:
    // The last supported type not above the requested one (none and quality 0 when the format has
    // none); the quality is the smaller of that type's highest and the requested one.
    virtual void ChooseMultisample(D3DMULTISAMPLE_TYPE* type, uint32_t* quality,
                                   D3DMULTISAMPLE_TYPE requestedType, uint32_t requestedQuality,
                                   D3DFORMAT surfaceFormat) const = 0;
    // The first candidate usable as render target; flag bit 0 asks for post-pixel-shader blending,
    // bit 1 for a texture instead of a surface.
    virtual bool FindRenderTargetFormat(D3DFORMAT* format, const D3DFORMAT* candidates, int32_t count,
                                        uint32_t flags) const = 0;
    virtual D3DFORMAT GetDisplayFormat() const = 0;
    virtual D3DFORMAT GetBackBufferFormat() const = 0;
    // `pairs` has room for 17.
    virtual void EnumMultisampleTypes(SMultisamplePair* pairs, int32_t* count,
                                      D3DFORMAT surfaceFormat) const = 0;

    // The first depth format the adapter offers that matches the render-target format and takes the
    // multisample type.
    virtual bool FindDepthStencilFormat(D3DFORMAT* depthFormat, D3DFORMAT renderTargetFormat,
                                        D3DMULTISAMPLE_TYPE multisample) const = 0;
};

// One output of an adapter (one Direct3D adapter ordinal).
class IQ3DAdapterHead : public CObject {
public:
    // Null when the head has no such full-screen format.
    virtual IQ3DAdapterFormat* FindFormat(D3DFORMAT displayFormat) const = 0;
    // Null when the desktop format has no back buffer.
    virtual IQ3DAdapterFormat* GetWindowedFormat() const = 0;
    // Index 0 to GetModeCount() - 1.
    virtual SDisplayMode* GetMode(int32_t index) const = 0;
    virtual int32_t GetModeCount() const = 0;
    // Bytes; Q3D_MEMORY_UNKNOWN when the system knows no figure.
    virtual uint32_t GetVideoMemory() const = 0;
    virtual uint32_t GetLocalVideoMemory() const = 0;
    virtual uint32_t GetNonLocalVideoMemory() const = 0;
    virtual uint32_t GetTextureMemory() const = 0;
    // The adapter's name, with ", <head> <n>" in `language` for an adapter of several heads; `text` is
    // a string made by StrWCreate.
    virtual void GetName(StrW* text, int32_t language) const = 0;
    // Replaces the mode by the nearest one the head offers.
    virtual void FindClosestMode(SDisplayMode* mode) const = 0;
};

// One graphics card (one Direct3D adapter group).
class IQ3DAdapter : public CObject {
public:
    virtual D3DDEVTYPE GetDeviceType() const = 0;
    // Index 0 to GetHeadCount() - 1.
    virtual IQ3DAdapterHead* GetHead(int32_t index) const = 0;
    virtual int32_t GetHeadCount() const = 0;
    virtual const StrW* GetName() const = 0;
    // Q3D_ADAPTER_SUPPORTED or the reason the adapter is not used.
    virtual int32_t GetReasonUnsupported() const = 0;
    // Shader model id 0 to 6.
    virtual int32_t GetShaderModel() const = 0;
};

// The root: the adapters with their verdicts and the display settings in the registry.
class IQ3D : public CObject {
public:
    // A device over the head (one window) or the head's whole adapter group (several windows); the
    // caller frees it with DeleteDevice. Construction failures throw; null when the heap gives nothing.
    virtual IQ3DDevice* CreateDevice(IQ3DAdapterHead* head, HWND focusWindow, const SDisplaySettings* settings,
                                     const SWindowDesc* windows, int32_t windowCount,
                                     const StrW* effectCacheFolder) = 0;
    // Null is ignored.
    virtual void DeleteDevice(IQ3DDevice* device) = 0;
    // The head on whose monitor the window lies most; null when no adapter is supported.
    virtual IQ3DAdapterHead* FindHeadForWindow(bool preferReference, HWND window) const = 0;
    // Index 0 to GetSupportedAdapterCount() - 1.
    virtual IQ3DAdapter* GetSupportedAdapter(int32_t index) const = 0;
    virtual int32_t GetSupportedAdapterCount() const = 0;
    // Index 0 to GetAdapterCount() - 1.
    virtual IQ3DAdapter* GetAdapter(int32_t index) const = 0;
    virtual int32_t GetAdapterCount() const = 0;
    // Settings from the registry, each value falling back to the default, moved to a mode the chosen
    // head offers; without a supported adapter the defaults and a null head.
    virtual void ReadSettings(IQ3DAdapterHead** head, SDisplaySettings* settings,
                              const SDisplaySettings* defaults) const = 0;
    // The nine values; `error` gets 0 or the registry error code of the first failed write.
    virtual void WriteSettings(const IQ3DAdapterHead* head, const SDisplaySettings* settings,
                               uint32_t* error) const = 0;

    // The explanation of the adapter verdicts in the current language ("" when an adapter is usable)
    // into `text` (made by StrWCreate), which it returns.
    virtual StrW* GetErrorMsg(StrW* text) const = 0;
};
