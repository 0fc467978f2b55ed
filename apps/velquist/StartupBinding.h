// The application start through the engine, and storing the chosen language.
#pragma once

#include <cstdint>

namespace velquist {

using LanguageCallback = void (*)(int32_t* language, bool* cancel);
using ReportCallback = void (*)();

// The GUID record as the engine reads it.
struct SProgramGuid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
};

struct SStartArgs {
    uint32_t languages;      // bit (id - 1) per offered language
    int32_t defaultLanguage; // 0: ask the callback when no language is known
    SProgramGuid guid;
    const char16_t* programKey; // below the maker's registry key
    int32_t releaseDay, releaseMonth, releaseYear;
    LanguageCallback chooseLanguage;
    ReportCallback beforeReport;
    ReportCallback afterReport;
    const char16_t* mainWindowClass;
    uint32_t flags;
    int32_t screenBitsPerPixel;
};

// Velquist's start: English and Dutch, the language asked when none is known, the program folder is
// the executable's, colour depths of 8 bits or less refused.
SStartArgs VelquistStartArgs(LanguageCallback chooseLanguage, ReportCallback beforeReport,
                             ReportCallback afterReport, int32_t screenBitsPerPixel);

// False: end at once without a window.
bool StartupInitApplication(const SStartArgs& args);
void StartupWriteLanguage();

} // namespace velquist
