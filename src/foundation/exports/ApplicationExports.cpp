// Exports: the application start, the crash log settings and the desktop session's hooks.
#include "korvanel/foundation/Application.h"
#include "korvanel/foundation/CrashLog.h"

#include "foundation/core/Exception.h"
#include "foundation/system/AppStart.h"
#include "foundation/system/CrashLog.h"
#include "platform/DesktopSession.h"
#include "platform/SystemColors.h"

#include <type_traits>

static_assert(std::is_same_v<KvActivateWindowHook, platform::ActivateWindowHook>);
static_assert(std::is_same_v<KvSystemColorsHook, platform::SystemColorsHook>);
static_assert(std::is_same_v<KvThemeChangedHook, platform::ThemeChangedHook>);

bool InitApplication(uint32_t languages, int32_t defaultLanguage, const void* programGuid, const StrW* programKey,
                     int32_t releaseDay, int32_t releaseMonth, int32_t releaseYear, int32_t day2, int32_t month2,
                     int32_t year2, KvLanguageChoiceCallback chooseLanguage, KvStartupCheckCallback startupCheck,
                     KvReportCallback beforeReport, KvReportCallback afterReport, const StrW* mainWindowClass,
                     uint32_t flags) {
    const StrW empty;
    return sys::InitApplication(languages, defaultLanguage, static_cast<const GUID*>(programGuid),
                           programKey ? *programKey : empty, releaseDay, releaseMonth, releaseYear, day2, month2,
                           year2, chooseLanguage, startupCheck, beforeReport, afterReport,
                           mainWindowClass ? *mainWindowClass : empty, flags);
}

void RegWriteLanguage() { sys::RegWriteLanguage(); }

void ActivateWindowSetHook(KvActivateWindowHook hook, void* context) { platform::ActivateWindowSetHook(hook, context); }

void ScreenSetBitsPerPixel(int32_t bits) { platform::ScreenSetBitsPerPixel(bits); }

void SystemColorsSetHooks(KvSystemColorsHook colors, KvThemeChangedHook themeChanged, void* context) {
    platform::SystemColorsSetHooks(colors, themeChanged, context);
}

void ExceptionReportGenerate(const KvExceptionInfo* exception, bool reportExceptions) {
    sys::ExceptionReportGenerate(reinterpret_cast<const CExceptionInfo*>(exception), reportExceptions);
}

const StrW* GetExceptionLogFileName() { return sys::GetExceptionLogFileName(); }

const StrW* GetExceptionLogMailAddress() { return sys::GetExceptionLogMailAddress(); }

void SetExceptionLogFileName(const StrW* name) {
    if (name)
        sys::SetExceptionLogFileName(*name);
}

void SetExceptionLogMailAddress(const StrW* address) {
    if (address)
        sys::SetExceptionLogMailAddress(*address);
}
