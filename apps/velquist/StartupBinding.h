// The application start through the engine, and storing the chosen language.
#pragma once

#include <cstdint>

namespace velquist {

using LanguageCallback = void (*)(int32_t* language, bool* cancel);
using ReportCallback = void (*)();

struct SStartArgs {
    uint32_t languages;       // bit (id - 1) per offered language
    int32_t defaultLanguage;  // 0: ask the callback when no language is known
    const char16_t* programKey;
    int32_t releaseDay, releaseMonth, releaseYear;
    LanguageCallback chooseLanguage;
    ReportCallback beforeReport;
    ReportCallback afterReport;
    const char16_t* mainWindowClass;
    uint32_t flags;
    int32_t screenBitsPerPixel;
};

// False: end at once without a window.
bool StartupInitApplication(const SStartArgs& args);
void StartupWriteLanguage();

} // namespace velquist
