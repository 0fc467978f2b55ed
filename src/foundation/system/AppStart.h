// The application start: version resource, command line, single running instance, registry and
// program information, program folder, language, start-up veto and colour depth.
#pragma once

#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"

#include <cstdint>

// Writes the chosen language id (0 at entry) or sets the cancel flag.
using LanguageChoiceCallback = void (*)(int32_t* language, bool* cancel);
// The start goes on only when both flags are set.
using StartupCheckCallback = void (*)(bool* first, bool* second);
using ReportCallback = void (*)();

inline constexpr uint32_t kInitSingleInstance = 0x01;
inline constexpr uint32_t kInitCheckColorDepth = 0x08;
inline constexpr uint32_t kInitFolderOfExecutable = 0x10;
inline constexpr uint32_t kInitNoExceptionReports = 0x20;

// True when the host goes on; false when the start ends here. Throws CException for a missing
// version resource, a lock that cannot be made, an invalid release date and a null GUID.
namespace sys {
bool InitApplication(uint32_t languages, int32_t defaultLanguage, const GUID* programGuid, const StrW& programKey,
                     int32_t releaseDay, int32_t releaseMonth, int32_t releaseYear, int32_t, int32_t, int32_t,
                     LanguageChoiceCallback chooseLanguage, StartupCheckCallback startupCheck,
                     ReportCallback beforeReport, ReportCallback afterReport, const StrW& mainWindowClass,
                     uint32_t flags);
} // namespace sys
// "Language" under "International" of the per-user program key; failures are ignored.
namespace sys {
void RegWriteLanguage();
} // namespace sys
