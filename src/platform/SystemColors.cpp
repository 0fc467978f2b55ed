// The system colour table with the Windows default appearance, and the host's hooks.
#include "platform/SystemColors.h"

#include <mutex>

namespace platform {

namespace {

// The default colours of the classic appearance; index 25 has none.
uint32_t colors[kSystemColorCount] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4,
    0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969,
    0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};
std::mutex lock;
SystemColorsHook colorsHook = nullptr;
ThemeChangedHook themeHook = nullptr;
void* hookContext = nullptr;

} // namespace

void SystemColorsSetHooks(SystemColorsHook colorsChanged, ThemeChangedHook themeChanged, void* context) noexcept {
    std::lock_guard<std::mutex> guard(lock);
    colorsHook = colorsChanged;
    themeHook = themeChanged;
    hookContext = context;
}

bool SystemColorHasBrush(int index) noexcept {
    return index >= 0 && index < kSystemColorCount && index != 25;
}

uint32_t SystemColorGet(int index) noexcept {
    if (!SystemColorHasBrush(index)) return 0;
    std::lock_guard<std::mutex> guard(lock);
    return colors[index];
}

void SystemColorsSet(int count, const int* indices, const uint32_t* values) {
    SystemColorsHook hook;
    void* context;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (int i = 0; i < count; ++i)
            if (SystemColorHasBrush(indices[i])) colors[indices[i]] = values[i] & 0x00FFFFFF;
        hook = colorsHook;
        context = hookContext;
    }
    if (hook) hook(context, count, indices, values);
}

void ThemeChangedNotify(uint32_t threadId) {
    ThemeChangedHook hook;
    void* context;
    {
        std::lock_guard<std::mutex> guard(lock);
        hook = themeHook;
        context = hookContext;
    }
    if (hook) hook(context, threadId);
}

} // namespace platform
