/* The crash log and its settings. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Strings.h"

/* An exception as the library's exception handler records it (handed to reactions). */
typedef struct KvExceptionInfo KvExceptionInfo;

KORVANEL_BEGIN_DECLS

/* Writes a record of the exception at the front of the crash log (UTF-16, newest first, at most
 * 0x60000 code units) in the per-user crash folder, a report file beside it, and starts the program
 * again with "-exception" and the report. Nothing is reported and nothing thrown. */
KORVANEL_API void ExceptionReportGenerate(const KvExceptionInfo* exception, bool reportExceptions);
/* The library's own settings; never free them. Null outside the started library. */
KORVANEL_API const StrW* GetExceptionLogFileName(void);
KORVANEL_API const StrW* GetExceptionLogMailAddress(void);
/* The log stays in the crash folder: only the file name of `name` is taken. */
KORVANEL_API void SetExceptionLogFileName(const StrW* name);
/* Empty by default: without an address the report offers no mail. */
KORVANEL_API void SetExceptionLogMailAddress(const StrW* address);

KORVANEL_END_DECLS
