/* Starting and ending the library. */
#pragma once

#include "korvanel/Export.h"

KORVANEL_BEGIN_DECLS

/* Starts the library; call before any other export. Nothing while already started. Neither
 * argument is read. */
KORVANEL_API void MvLibInitialize(void* hostContext, const char* libraryName);
/* Ends the library: runs the finalizers, last registered first. Nothing when not started. */
KORVANEL_API void MvLibFinalize(void);

KORVANEL_END_DECLS
