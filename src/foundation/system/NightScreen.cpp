// The night colour scheme over the platform's system colours and theme notices.
#include "foundation/system/NightScreen.h"

#include "foundation/core/Application.h"
#include "foundation/core/LibInit.h"
#include "foundation/maths/Numeric.h"
#include "platform/SystemColors.h"

#include <algorithm>
#include <cstring>

namespace {

// Darkens the system colours and the registered colours, colour references and bitmaps by one
// shared factor. Originals are kept with the registrations, and Refresh computes the shown values
// from them, so repeated brightness changes do not add up. SetActive(true) saves the system
// colours, refreshes and then tells the listeners, while SwitchOff writes the originals back. The
// public Dim methods work on the caller's own data and change nothing while the scheme is off.
// Registered pointers are written through until they are removed, so they must stay valid that
// long.
CNightScreen* theNightScreen = nullptr;
void* themeLibrary = nullptr;

template <typename Entry>
Entry* NewEntry(const Entry& value) {
    auto* entry = static_cast<Entry*>(MemMgrHeapAllocOrThrow(sizeof(Entry)));
    *entry = value;
    return entry;
}

// Searches from the end, so a pointer registered twice loses its newest entry first. That matters
// while active: the second entry saved the value the first had already dimmed, and undoing them in
// reverse order ends at the true original.
template <typename Entry, typename Match>
int32_t FindLast(const CPtrList<Entry>& list, Match match) {
    for (int32_t i = list.count - 1; i >= 0; --i)
        if (match(*list.items[i]))
            return i;
    return -1;
}

} // namespace

CNightScreen::CNightScreen() {
    colors.ownsItems = bitmaps.ownsItems = colorRefs.ownsItems = listeners.ownsItems = true;
    // The array has 64 slots and 64 indices are tried, so it cannot overflow. The saved values
    // stay 0 until SetActive reads the real colours.
    for (int32_t index = 0; index < 64; ++index)
        if (platform::SystemColorHasBrush(index))
            sysColors[sysColorCount++] = {index, 0};
}

// Switching off here still writes through registered pointers and calls the listeners with mode 1,
// so whatever is registered must outlive this object or be removed first.
CNightScreen::~CNightScreen() {
    if (active)
        SwitchOff();
    for (int32_t i = 0; i < bitmaps.count; ++i)
        MemMgrHeapFree(bitmaps.items[i]->copy);
}

// Scales three 8-bit channels by dimFactor / 256, rounding down. With factor 128, 0x00C86432
// becomes 0x00643219. The top byte comes out 0, so callers that need alpha must put it back.
uint32_t CNightScreen::Dim(uint32_t value) const {
    uint32_t f = uint32_t(dimFactor);
    uint32_t c0 = ((value & 0xFF) * f) >> 8;
    uint32_t c1 = (((value >> 8) & 0xFF) * f) >> 8;
    uint32_t c2 = (((value >> 16) & 0xFF) * f) >> 8;
    return (c0 & 0xFF) | ((c1 & 0xFF) << 8) | ((c2 & 0xFF) << 16);
}

void CNightScreen::DimPixels32(uint32_t* pixels, const SSurfaceDesc& desc) {
    if (!active || !pixels)
        return;
    // The pitch is in bytes while the pointer steps in 32-bit pixels, hence the division by 4.
    // Padding beyond the width is left alone.
    const size_t stride = size_t(std::max(desc.pitch, 0) / 4);
    for (int32_t y = 0; y < desc.height; ++y)
        for (int32_t x = 0; x < desc.width; ++x) {
            uint32_t& p = pixels[size_t(y) * stride + x];
            p = (p & 0xFF000000) | Dim(p);
        }
}

uint32_t CNightScreen::DimColor(uint32_t argb) {
    return active ? (argb & 0xFF000000) | Dim(argb) : argb;
}

// Dims in place without registering or keeping a copy, so a second call darkens again: at factor
// 128 a channel goes from 200 to 100 to 50.
void CNightScreen::DimBitmap(CBmp32View* bitmap) {
    if (!active || !bitmap)
        return;
    uint32_t* pixels = bitmap->GetPixels();
    int64_t count = int64_t(bitmap->GetWidth()) * bitmap->GetHeight();
    for (int64_t i = 0; i < count; ++i)
        pixels[i] = (pixels[i] & 0xFF000000) | Dim(pixels[i]);
}

// A value with the top bit set passes through unchanged. Otherwise the result has a top byte of 0,
// because Dim builds only the lower three.
uint32_t CNightScreen::DimColorRef(uint32_t colorRef) {
    return active && !(colorRef & 0x80000000) ? Dim(colorRef) : colorRef;
}

void CNightScreen::DimPixels24(uint8_t* pixels, const SSurfaceDesc& desc) {
    if (!active || !pixels)
        return;
    uint32_t f = uint32_t(dimFactor);
    for (int32_t y = 0; y < desc.height; ++y) {
        // Rows start pitch bytes apart. The order of the channels does not matter, since each byte
        // is scaled alike.
        uint8_t* row = pixels + size_t(y) * size_t(desc.pitch);
        for (int64_t i = 0; i < int64_t(desc.width) * 3; ++i)
            row[i] = uint8_t((row[i] * f) >> 8);
    }
}

bool CNightScreen::IsActive() { return active; }
float CNightScreen::GetBrightness() { return brightness; }
float CNightScreen::GetMaxBrightness() { return maxBrightness; }
float CNightScreen::GetMinBrightness() { return minBrightness; }

void CNightScreen::AddColor(uint32_t* color) {
    // The entry takes the current value before the next step dims it; the other way round the
    // original would be lost.
    colors.Append(NewEntry(ColorEntry{color, *color}));
    if (active)
        *color = DimColor(*color);
}

void CNightScreen::AddBitmap(CBmp32View* bitmap) {
    // The copy starts as null, which tells RefreshBitmap to take one the first time it dims this
    // bitmap.
    BitmapEntry* entry = NewEntry(BitmapEntry{bitmap, nullptr, 0});
    bitmaps.Append(entry);
    if (active)
        RefreshBitmap(*entry);
}

void CNightScreen::AddColorRef(uint32_t* colorRef) {
    colorRefs.Append(NewEntry(ColorEntry{colorRef, *colorRef}));
}

void CNightScreen::AddListener(NightScreenListener listener, void* context) {
    listeners.Append(NewEntry(ListenerEntry{listener, context}));
}

void CNightScreen::Repaint() {
    if (SApplication* application = ApplicationGet())
        platform::ThemeChangedNotify(application->mainThreadId);
}

void CNightScreen::Notify(int32_t mode) {
    for (int32_t i = 0; i < listeners.count; ++i)
        listeners.items[i]->listener(listeners.items[i]->context, this, mode);
}

void CNightScreen::Refresh() {
    int indices[64];
    uint32_t values[64];
    for (int32_t i = 0; i < sysColorCount; ++i) {
        indices[i] = sysColors[i].index;
        values[i] = DimColorRef(sysColors[i].saved);
    }
    // These values come from the colours saved by SetActive, not from the system's present ones,
    // which may already be dimmed.
    platform::SystemColorsSet(sysColorCount, indices, values);
    for (int32_t i = 0; i < colors.count; ++i) {
        ColorEntry& entry = *colors.items[i];
        *entry.variable = DimColor(entry.saved);
    }
    for (int32_t i = 0; i < colorRefs.count; ++i) {
        ColorEntry& entry = *colorRefs.items[i];
        *entry.variable = DimColorRef(entry.saved);
    }
    for (int32_t i = 0; i < bitmaps.count; ++i)
        RefreshBitmap(*bitmaps.items[i]);
}

void CNightScreen::RefreshBitmap(BitmapEntry& entry) {
    uint32_t* pixels = entry.bitmap->GetPixels();
    int64_t count = int64_t(entry.bitmap->GetWidth()) * entry.bitmap->GetHeight();
    // The copy is taken only once, while the pixels are still undimmed. Later refreshes read from
    // it, so pixel changes made by others in the meantime are overwritten.
    if (!entry.copy) {
        entry.copy = static_cast<uint32_t*>(MemMgrHeapAllocOrThrow(size_t(count > 0 ? count : 1) * 4));
        entry.copyCount = count;
        std::memcpy(entry.copy, pixels, size_t(count) * 4);
    }
    // The smaller count keeps both buffers within bounds if the bitmap's size has changed since
    // the copy was made.
    int64_t n = count < entry.copyCount ? count : entry.copyCount;
    for (int64_t p = 0; p < n; ++p)
        pixels[p] = (entry.copy[p] & 0xFF000000) | Dim(entry.copy[p]);
}

void CNightScreen::RestoreBitmap(BitmapEntry& entry) {
    if (!entry.copy)
        return;
    int64_t count = int64_t(entry.bitmap->GetWidth()) * entry.bitmap->GetHeight();
    std::memcpy(entry.bitmap->GetPixels(), entry.copy, size_t(count < entry.copyCount ? count : entry.copyCount) * 4);
    // Freeing and clearing the copy makes the next switch-on take a new one from the pixels as
    // they are then.
    MemMgrHeapFree(entry.copy);
    entry.copy = nullptr;
    entry.copyCount = 0;
}

void CNightScreen::SwitchOff() {
    int indices[64];
    uint32_t values[64];
    for (int32_t i = 0; i < sysColorCount; ++i) {
        indices[i] = sysColors[i].index;
        values[i] = sysColors[i].saved;
    }
    platform::SystemColorsSet(sysColorCount, indices, values);
    for (int32_t i = 0; i < bitmaps.count; ++i)
        RestoreBitmap(*bitmaps.items[i]);
    for (int32_t i = 0; i < colors.count; ++i)
        *colors.items[i]->variable = colors.items[i]->saved;
    for (int32_t i = 0; i < colorRefs.count; ++i)
        *colorRefs.items[i]->variable = colorRefs.items[i]->saved;
    // Cleared before the notices go out, so listeners that ask IsActive or call DimColor already
    // see the scheme as off.
    active = false;
    // No theme library on this platform: themes were never switched off, so nothing to restore.
    if (themesWereOn)
        Repaint();
    Notify(1);
}

void CNightScreen::SetActive(bool value) {
    if (value == active)
        return;
    if (!value) {
        SwitchOff();
        return;
    }
    // Themes are switched off only through a theme library, which this platform lacks.
    themesWereOn = false;
    if (ThemeLibraryHandle()) {
        themesWereOn = true;
        Repaint();
    }
    // The colours must be read before Refresh replaces them, or SwitchOff would have no originals
    // to restore.
    for (int32_t i = 0; i < sysColorCount; ++i)
        sysColors[i].saved = platform::SystemColorGet(sysColors[i].index);
    // Must be set before Refresh, because DimColor and DimColorRef return their input unchanged
    // while the scheme is inactive.
    active = true;
    Refresh();
    Notify(2);
}

// Clamps to the current limits, then derives the integer factor: 0.5 gives 128 and 1.0 gives 256,
// which leaves colours unchanged. A value equal to the present one after clamping causes neither a
// refresh nor a notice.
void CNightScreen::SetBrightness(float b) {
    if (b < minBrightness)
        b = minBrightness;
    else if (b > maxBrightness)
        b = maxBrightness;
    if (b == brightness)
        return;
    brightness = b;
    dimFactor = RoundF(b * 256.0f);
    if (active) {
        Refresh();
        Notify(0);
    }
}

// The new limit is held between the minimum and 1.0, so the factor stays at 256 or less and the
// limits never cross.
void CNightScreen::SetMaxBrightness(float m) {
    if (m == maxBrightness)
        return;
    if (m < minBrightness)
        m = minBrightness;
    if (m > 1.0f)
        m = 1.0f;
    maxBrightness = m;
    // Clamps the present brightness again: with brightness 0.5, a new maximum of 0.4 lowers it to
    // 0.4 and the factor to 102. If it is still in range, nothing is refreshed.
    SetBrightness(brightness);
}

void CNightScreen::SetMinBrightness(float m) {
    if (m == minBrightness)
        return;
    if (m > maxBrightness)
        m = maxBrightness;
    if (m < 0.0f)
        m = 0.0f;
    minBrightness = m;
    SetBrightness(brightness);
}

void CNightScreen::RemoveColor(uint32_t* color) {
    int32_t i = FindLast(colors, [&](const ColorEntry& e) { return e.variable == color; });
    if (i < 0)
        return;
    *color = colors.items[i]->saved;
    colors.Delete(i);
}

void CNightScreen::RemoveBitmap(CBmp32View* bitmap) {
    int32_t i = FindLast(bitmaps, [&](const BitmapEntry& e) { return e.bitmap == bitmap; });
    if (i < 0)
        return;
    // Puts the pixels back while the entry still exists, since the entry holds the only pointer to
    // the copy.
    RestoreBitmap(*bitmaps.items[i]);
    bitmaps.Delete(i);
}

void CNightScreen::RemoveColorRef(uint32_t* colorRef) {
    int32_t i = FindLast(colorRefs, [&](const ColorEntry& e) { return e.variable == colorRef; });
    if (i < 0)
        return;
    *colorRef = colorRefs.items[i]->saved;
    colorRefs.Delete(i);
}

void CNightScreen::RemoveListener(NightScreenListener listener, void* context) {
    int32_t i =
        FindLast(listeners, [&](const ListenerEntry& e) { return e.listener == listener && e.context == context; });
    if (i >= 0)
        listeners.Delete(i);
}

void ThemeLibraryLoad() {
    LibFinalizerAdd(ThemeLibraryFree);
    themeLibrary = platform::kThemeLibrary;
}

void ThemeLibraryFree() {
    themeLibrary = nullptr;
}

void* ThemeLibraryHandle() {
    return themeLibrary;
}

void NightScreenCreate() {
    // Registered before the object is made; if construction throws, the finalizer finds null, and
    // deleting null does nothing.
    LibFinalizerAdd(NightScreenDestroy);
    theNightScreen = new CNightScreen;
}

void NightScreenDestroy() {
    CNightScreen* screen = theNightScreen;
    // Cleared before the delete, so a listener called during the final switch-off gets null from
    // GetNightScreen and must use the screen it is passed.
    theNightScreen = nullptr;
    delete screen;
}

CNightScreen* GetNightScreen() {
    return theNightScreen;
}

// Swaps the lowest and third bytes and sets alpha to 255: 0x00332211 becomes 0xFF112233. A system
// colour reference is first replaced by that colour's current value.
uint32_t ColorRefToARGB(uint32_t colorRef) {
    if (colorRef & 0x08000000)
        colorRef = platform::SystemColorGet(int(colorRef & 0xFF));
    return 0xFF000000 | ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
}

// Red 1.0, green 0.2, blue 0 and alpha 1.0 give 0xFFFF3300. The parts are added, so a component
// above 1 carries into its neighbour: green 1.2 gives 306, which adds 1 to red and leaves 50 in
// green.
uint32_t ColorFloat4ToARGB(const float* rgba) {
    uint32_t r = uint32_t(RoundF(rgba[0] * 255.0f));
    uint32_t g = uint32_t(RoundF(rgba[1] * 255.0f));
    uint32_t b = uint32_t(RoundF(rgba[2] * 255.0f));
    uint32_t a = uint32_t(RoundF(rgba[3] * 255.0f));
    return (a << 24) + (r << 16) + (g << 8) + b;
}
