/* The application start and the desktop session the host describes to the library. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Strings.h"

typedef void (*KvLanguageChoiceCallback)(int32_t* language, bool* cancel);
typedef void (*KvStartupCheckCallback)(bool* first, bool* second);
typedef void (*KvReportCallback)(void);
/* Brings the running instance's window of that class to the front; true when it did. */
typedef bool (*KvActivateWindowHook)(void* context, const char16_t* windowClass);
/* Told when system colours changed (indices and COLORREF values) and when the windows of a thread
 * should redraw. */
typedef void (*KvSystemColorsHook)(void* context, int count, const int* indices, const uint32_t* colors);
typedef void (*KvThemeChangedHook)(void* context, uint32_t threadId);

KORVANEL_BEGIN_DECLS

/* Flags: 0x01 one running instance per user and major version, 0x08 refuse 8 bits per pixel or fewer,
 * 0x10 the program folder is the executable's, 0x20 no crash-report mail offer. The program's name
 * and version come from its version resource (korvanel_version_resource). True: go on. */
KORVANEL_API bool InitApplication(uint32_t languages, int32_t defaultLanguage, const void* programGuid,
                                  const StrW* programKey, int32_t releaseDay, int32_t releaseMonth,
                                  int32_t releaseYear, int32_t day2, int32_t month2, int32_t year2,
                                  KvLanguageChoiceCallback chooseLanguage, KvStartupCheckCallback startupCheck,
                                  KvReportCallback beforeReport, KvReportCallback afterReport,
                                  const StrW* mainWindowClass, uint32_t flags);
KORVANEL_API void RegWriteLanguage(void);

KORVANEL_API void ActivateWindowSetHook(KvActivateWindowHook hook, void* context);
/* The screen's colour depth; 32 until the host says otherwise. */
KORVANEL_API void ScreenSetBitsPerPixel(int32_t bits);
KORVANEL_API void SystemColorsSetHooks(KvSystemColorsHook colors, KvThemeChangedHook themeChanged, void* context);

KORVANEL_END_DECLS
