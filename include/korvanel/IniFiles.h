/* INI files: sections of named text values, stored plain (UTF-16 with a byte-order mark) or
 * scrambled behind a 16-byte tag. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Strings.h"

/* An INI file object. The host owns it and deletes it with ObjectDelete((KvObject*)file); deleting
 * a changed file saves it first (a file that existed but did not load whole is never overwritten
 * that way). A C++ host calls its virtual operations. */
typedef struct KvMervaleIniFile KvMervaleIniFile;

KORVANEL_BEGIN_DECLS

/* A new, empty file object; nothing is read. A non-empty header text is stored as the value
 * "Header" of the section "Header". Null when the heap cannot supply the object or the header
 * holds a line break. */
KORVANEL_API KvMervaleIniFile* MervaleIniFileCreate(const StrW* fileName, const StrW* headerText);
/* A file object loaded from the file; a missing or malformed file gives an object holding what
 * could be read (possibly nothing). Null only when the heap cannot supply the object. */
KORVANEL_API KvMervaleIniFile* MervaleIniFileOpen(const StrW* fileName, bool readOnly);

KORVANEL_END_DECLS
