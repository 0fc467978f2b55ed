/* Wide strings as they cross the library boundary. */
#pragma once

#include "korvanel/Export.h"

#if defined(__cplusplus) && defined(KORVANEL_INTERNAL)
class StrW; /* the engine's own class of the same layout */
#else
/* UTF-16 text on the library heap: `chars` holds `length` code units and a zero terminator and is
 * never null.
 *
 * Inputs (`const StrW*`, `const StrW&`): a host may build such a record over its own text.
 * Outputs (`StrW*` and `StrW&` that the library writes into): the record must come from StrWCreate,
 * because the library replaces its characters and frees the old ones on its own heap. The host keeps
 * owning it and frees it with StrWDelete. A record the host built itself is refused where the
 * library can tell (the flat exports, the structured file reader, the INI file and registry reads):
 * it is left untouched, with error 0xc where the call has an error argument. */
typedef struct StrW {
    int32_t length;
    char16_t* chars;
} StrW;
#endif

KORVANEL_BEGIN_DECLS

/* A new string holding a copy of `count` units of `text` (need not be terminated); free with
 * StrWDelete. Null when the heap cannot supply it or `count` is negative. */
KORVANEL_API StrW* StrWCreate(const char16_t* text, int32_t count);
/* Frees the string and whatever text it holds; null is ignored. */
KORVANEL_API void StrWDelete(StrW* string);

KORVANEL_END_DECLS
