// The desktop's system colours and theme notices, as a table of our own that the host can follow.
#pragma once

#include <cstdint>

namespace platform {

// Colour references: red in the low byte, green, blue; the top byte 0.
inline constexpr int kSystemColorCount = 31;

// Called after SystemColorsSet with the indices and their new colours.
using SystemColorsHook = void (*)(void* context, int count, const int* indices, const uint32_t* colors);
// Called when the windows of `threadId` should redraw with the changed colours and themes.
using ThemeChangedHook = void (*)(void* context, uint32_t threadId);

void SystemColorsSetHooks(SystemColorsHook colors, ThemeChangedHook themeChanged, void* context) noexcept;

// The colour of an index; 0 for an index without a colour.
uint32_t SystemColorGet(int index) noexcept;
// True for the indices that have a colour (and so a brush).
bool SystemColorHasBrush(int index) noexcept;
// Sets the colours of the given indices (others are skipped) and tells the host.
void SystemColorsSet(int count, const int* indices, const uint32_t* colors);
// Asks the host to redraw the windows of a thread (the theme-changed message).
void ThemeChangedNotify(uint32_t threadId);

// The theme library: this platform has none, so its handle stays null and nothing is themed.
inline constexpr void* kThemeLibrary = nullptr;

} // namespace platform
