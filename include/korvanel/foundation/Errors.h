/* Library error codes: category in the high 16 bits, number in the low 16 bits, 0 for success. */
#pragma once

#include "korvanel/Export.h"

KORVANEL_BEGIN_DECLS

/* The text of an error code in the current language (English where that language has none);
 * "Unspecified" for codes the library does not know. Never null; the text is a constant of the
 * library that lives for the whole process: never change or free it. */
KORVANEL_API const char16_t* ErrorToStr(int32_t errorCode);

KORVANEL_END_DECLS
