/* Lists of texts for host programs. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Strings.h"

/* A list of texts in the order of their adding. The host owns it from StrWListCreate on and frees
 * it, with all its texts, by ObjectDelete((KvObject*)list): a KvStrWList is an engine object, and
 * that cast is the documented way to hand it over. */
typedef struct KvStrWList KvStrWList;

KORVANEL_BEGIN_DECLS

/* A new empty list; null when the heap cannot supply it. */
KORVANEL_API KvStrWList* StrWListCreate(void);
/* Appends a copy of `count` units of `text` (need not be terminated; count 0 adds an empty entry).
 * Returns the new index, or -1 when the heap cannot supply the copy, `count` is negative or `text`
 * is null with a positive count. */
KORVANEL_API int32_t StrWListAdd(KvStrWList* list, const char16_t* text, int32_t count);
/* Removes every entry and releases the list's slots. */
KORVANEL_API void StrWListClear(KvStrWList* list);
KORVANEL_API int32_t StrWListGetCount(KvStrWList* list);
/* The entry at `index`, owned by the list and valid until the entry is removed; null for an index
 * outside 0 .. count - 1. */
KORVANEL_API const StrW* StrWListGetStr(KvStrWList* list, int32_t index);
/* Note the order: the text first. Sets `text`, a record made by StrWCreate, to every entry followed
 * by CR LF; an empty list gives an empty text. Returns 0; 0x50 ("Overflow") with `text` emptied when
 * the whole would exceed 2^31 - 1 units; 6 ("Out of memory") with `text` unchanged when the heap
 * cannot supply it and no out-of-memory reaction throws instead. */
KORVANEL_API int32_t StrWListGetText(StrW* text, KvStrWList* list);
/* Note the order: the text first. Replaces the entries by the lines of `text`: only CR ends a line,
 * an LF right after it is skipped, a final line break adds no empty entry. `text` may be a record
 * the host built over its own characters. When the heap runs out the list is left empty. */
KORVANEL_API void StrWListSetText(const StrW* text, KvStrWList* list);

KORVANEL_END_DECLS
