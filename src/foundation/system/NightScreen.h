// The night colour scheme: dims the system colours and every registered colour and bitmap, and
// puts them back when switched off. One instance from the library start to its end.
#pragma once

#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "korvanel/bitmap/PixelFormats.h"

#include <cstdint>

// The 32-bit bitmap the scheme dims (A8R8G8B8 pixels, width × height without gaps). The bitmap
// class of the image subsystem provides this view of itself.
class CBmp32View {
public:
    virtual ~CBmp32View() = default;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual uint32_t* GetPixels() const = 0;
};

class CNightScreen;
// Mode 0 refresh, 1 switched off, 2 switched on.
using NightScreenListener = void (*)(void* context, CNightScreen* screen, int32_t mode);

class CNightScreen : public CObject {
public:
    CNightScreen();
    // Switches off first when active.
    ~CNightScreen() override;

    virtual void DimPixels32(uint32_t* pixels, const SSurfaceDesc& desc);
    virtual uint32_t DimColor(uint32_t argb);
    virtual void DimBitmap(CBmp32View* bitmap);
    virtual uint32_t DimColorRef(uint32_t colorRef);
    virtual void DimPixels24(uint8_t* pixels, const SSurfaceDesc& desc);
    virtual bool IsActive();
    virtual float GetBrightness();
    virtual float GetMaxBrightness();
    virtual float GetMinBrightness();
    virtual void AddColor(uint32_t* color);
    virtual void AddBitmap(CBmp32View* bitmap);
    virtual void AddColorRef(uint32_t* colorRef);
    virtual void AddListener(NightScreenListener listener, void* context);
    virtual void SetActive(bool active);
    virtual void SetBrightness(float brightness);
    virtual void SetMaxBrightness(float brightness);
    virtual void SetMinBrightness(float brightness);
    virtual void RemoveColor(uint32_t* color);
    virtual void RemoveBitmap(CBmp32View* bitmap);
    virtual void RemoveColorRef(uint32_t* colorRef);
    virtual void RemoveListener(NightScreenListener listener, void* context);

    int32_t DimFactor() const { return dimFactor; }

private:
    struct ColorEntry {
        uint32_t* variable;
        uint32_t saved;
    };
    // The undimmed pixels, made at the first switch-on after registration; library heap, or null.
    struct BitmapEntry {
        CBmp32View* bitmap;
        uint32_t* copy;
        int64_t copyCount;
    };
    struct ListenerEntry {
        NightScreenListener listener;
        void* context;
    };
    struct SysColor {
        int32_t index;
        uint32_t saved;
    };

    uint32_t Dim(uint32_t value) const;
    void Refresh();
    void SwitchOff();
    void Notify(int32_t mode);
    void Repaint();
    void RefreshBitmap(BitmapEntry& entry);
    void RestoreBitmap(BitmapEntry& entry);

    bool active = false;
    float brightness = 0.5f;
    int32_t dimFactor = 128; // brightness × 256, rounded
    float maxBrightness = 1.0f;
    float minBrightness = 0.03f;
    bool themesWereOn = false;
    uint32_t savedThemeProperties = 0;
    SysColor sysColors[64];
    int32_t sysColorCount = 0;
    CPtrList<ColorEntry> colors;       // owning
    CPtrList<BitmapEntry> bitmaps;     // owning
    CPtrList<ColorEntry> colorRefs;    // owning
    CPtrList<ListenerEntry> listeners; // owning
};

// The library-start step of the theme library: registers its release, then loads it. There is no
// theme library on this platform, so the handle stays null and the scheme leaves themes alone.
void ThemeLibraryLoad();
void ThemeLibraryFree();
void* ThemeLibraryHandle();

// The library-start step and its finalizer, and the instance (null outside the started library).
void NightScreenCreate();
void NightScreenDestroy();
CNightScreen* GetNightScreen();

// A colour reference as A8R8G8B8 (opaque); a reference with bit 0x08000000 names a system colour
// by its low byte.
uint32_t ColorRefToARGB(uint32_t colorRef);
// Red, green, blue and alpha in 0 to 1, each times 255 and rounded; not clamped.
uint32_t ColorFloat4ToARGB(const float* rgba);
