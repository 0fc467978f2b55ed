/* Names and texts of Direct3D 9 enumeration values. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Strings.h"

KORVANEL_BEGIN_DECLS

/* The name of a Direct3D format value ("A8R8G8B8", "DXT5"; 84 and 85 are "D3DFMT_D32_LOCKABLE" and
 * "D3DFMT_S8_LOCKABLE"); "" for any value without a name. A constant of the library: never free it. */
KORVANEL_API const char16_t* D3DFormatToStr(int32_t format);
/* Stores the text of a multisample type in a language (1 to 8; "None", "Non-maskable", "4 samples";
 * "" for types outside 0 to 16) in `out`, a string made by StrWCreate. */
KORVANEL_API void _D3DMultisampleTypeToStr(StrW* out, int32_t type, int32_t language);

KORVANEL_END_DECLS
