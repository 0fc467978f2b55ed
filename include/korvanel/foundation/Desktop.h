/* Desktop services that the host program provides to the library. */
#pragma once

#include "korvanel/Export.h"

/* Shows a message box and answers with the button chosen. `style` and the answer use the Windows
 * values (MB_OK 0x0, MB_OKCANCEL 0x1, MB_YESNO 0x4, MB_ICONSTOP 0x10, ...; IDOK 1, IDCANCEL 2, IDYES 6,
 * IDNO 7). Texts are the library's, valid only during the call. May be called from any thread. */
typedef int32_t (*KvMessageBoxHook)(void* context, const char16_t* text, const char16_t* caption,
                                    uint32_t style);

KORVANEL_BEGIN_DECLS

/* Installs the hook through which the library shows its message boxes; null restores the default,
 * which writes caption and text to standard error and takes the box's default answer. `context` is
 * handed back to the hook and is the host's. */
KORVANEL_API void MessageBoxSetHook(KvMessageBoxHook hook, void* context);

KORVANEL_END_DECLS
