// CQ3D, the root of the 3D layer: the Direct3D object, the adapters with their verdicts, the
// explanation when none is usable, the display settings in the registry, and the head under a window.
#pragma once

#include "korvanel/Q3DLayer.h"

#include "Q3D/Q3DAdapter.h"
#include "Q3D/Q3DDevice.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "platform/d3d9/D3D9.h"

#include <cstdint>

// The display formats the layer enumerates, in this order (A8R8G8B8 is no display format).
inline constexpr D3DFORMAT kQ3DDisplayFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                                   D3DFMT_A2R10G10B10, D3DFMT_R8G8B8};

class CQ3D : public IQ3D {
public:
    // Stores the arguments only; Enumerate finds the adapters.
    CQ3D(uint32_t registryRoot, const StrW& keyPath, int32_t minWidth, int32_t minHeight, int32_t shaderModel,
         bool separateAlphaBlend);
    ~CQ3D() override;

    // Creates the Direct3D object and the adapters and returns the explanation (empty when an adapter
    // is usable). Throws for an unknown desktop format or a required shader model outside 1 to 6.
    StrW Enumerate();

    // A device over the head (one window) or the head's whole adapter group (several windows);
    // construction failures throw. Null only when the heap gives nothing.
    CQ3DDevice* CreateDevice(IQ3DAdapterHead* head, HWND focusWindow, const SDisplaySettings* settings,
                             const SWindowDesc* windows, int32_t windowCount, const StrW* effectCacheFolder) override;
    // Null is ignored.
    void DeleteDevice(IQ3DDevice* device) override;
    // The head on whose monitor the window lies most; null when no adapter is supported.
    CQ3DAdapterHead* FindHeadForWindow(bool preferReference, HWND window) const override;
    CQ3DAdapter* GetSupportedAdapter(int32_t index) const override { return supportedAdapters.items[index]; }
    int32_t GetSupportedAdapterCount() const override { return supportedAdapters.count; }
    CQ3DAdapter* GetAdapter(int32_t index) const override { return adapters.items[index]; }
    int32_t GetAdapterCount() const override { return adapters.count; }
    // Settings from the registry, each value falling back to the default, then moved to a mode the
    // chosen head offers. Without a supported adapter: the defaults and a null head.
    void ReadSettings(IQ3DAdapterHead** head, SDisplaySettings* settings,
                      const SDisplaySettings* defaults) const override;
    // The nine values in order, stopping at the first failure with its registry error code.
    void WriteSettings(const IQ3DAdapterHead* head, const SDisplaySettings* settings,
                       uint32_t* error) const override;

    // ReadSettings for the engine's callers, which hold the head's class.
    void ReadSettings(CQ3DAdapterHead** head, SDisplaySettings* settings,
                      const SDisplaySettings* defaults) const {
        IQ3DAdapterHead* chosen = nullptr;
        ReadSettings(&chosen, settings, defaults);
        *head = static_cast<CQ3DAdapterHead*>(chosen);
    }
    StrW* GetErrorMsg(StrW* text) const override;
    // The explanation of the adapter verdicts in the current language.
    StrW GetErrorMsg() const;
    // The head whose monitor covers most of the rectangle, by the rules of FindHeadForWindow.
    CQ3DAdapterHead* FindHeadForRect(bool preferReference, const RECT& rect) const;

    CPtrList<CQ3DAdapter> supportedAdapters; // not owning, in adapter-list order
    CPtrList<CQ3DAdapter> adapters;          // owning, highest ordinal group first
    SDirect3D* direct3D = nullptr;           // owned
    int32_t minHeight;
    StrW keyPath;           // without a trailing backslash
    uint32_t registryRoot;  // 0x80000001 and the like; 0: no registry
    bool separateAlphaBlend;
    int32_t shaderModel;    // required, 1 to 6
    int32_t minWidth;

private:
    void BuildModeList(uint32_t ordinal, CItemArray<SDisplayMode>& modes) const;
    void EnumerateOrdinal(uint32_t ordinal);
};

// The explanation text of one language (the exported root uses the current one).
StrW Q3DErrorMsg(const CQ3D& root, Language language);
