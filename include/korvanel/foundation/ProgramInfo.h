/* The running program's identity: name, version, GUID, release date and program folder. */
#pragma once

#include "korvanel/Export.h"

/* The program-information object, owned by the library. A C++ host calls its virtual operations
 * (root folder, release date, GUID, program name, version). */
typedef struct KvProgInfo KvProgInfo;

KORVANEL_BEGIN_DECLS

/* Null before the application start made the object and after the library ended. */
KORVANEL_API KvProgInfo* GetProgInfo(void);

KORVANEL_END_DECLS
