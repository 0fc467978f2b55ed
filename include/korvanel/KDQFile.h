/* Structured data files: readers and writers of KDQ files for host programs. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/StringLists.h"
#include "korvanel/foundation/Strings.h"

/* A reader or writer is an engine object: the caller owns it and deletes it with
 * ObjectDelete((KvObject*)handle). Both creators return the object also when its constructor failed
 * (the code is then in *error and the object is good only for deletion); null only when no memory was
 * had, *error then untouched. Test both. A C++ host calls their operations through KDQFile.hpp. */
typedef struct KvKDQFileReader KvKDQFileReader;
typedef struct KvKDQFileWriter KvKDQFileWriter;

/* The value of the point type: x then y. */
typedef struct SKDQPoint {
    int32_t x;
    int32_t y;
} SKDQPoint;

/* One entry of a member table of a structure type; the table ends with an entry of type 5. Only the
 * low byte of `type` counts. */
typedef struct SKDQStructMember {
    const char16_t* name;
    uint32_t type;
} SKDQStructMember;

KORVANEL_BEGIN_DECLS

/* refuseText: a text file then fails with 0x1001f. key and keyLength (16 to 256 bytes) only for
 * enciphered files; the key is never stored. */
KORVANEL_API KvKDQFileReader* KDQFileReaderCreate(const StrW* path, bool refuseText, const void* key, int32_t keyLength, int32_t* error);
/* mode 0 binary, 1 enciphered (key of 16 to 256 bytes), 2 text. The file is written under a temporary
 * name and replaces the target only when it is complete. */
KORVANEL_API KvKDQFileWriter* KDQFileWriterCreate(const StrW* path, int32_t mode, const void* key, int32_t keyLength, int32_t* error);
/* Completes, closes and puts the file in place; the first failure of any write or of this step is
 * returned (the old file then stays). Deleting a writer that was not finished finishes it silently. */
KORVANEL_API bool KDQFileWriterFinish(KvKDQFileWriter* writer, int32_t* error);
/* Drops the new file and keeps the old one; delete the writer afterwards. */
KORVANEL_API void KDQFileWriterDiscard(KvKDQFileWriter* writer);

/* Rewrites the source file (any variant; sourceKey only when it is enciphered) as targetMode (0 binary,
 * 1 enciphered, 2 text) with targetKey. Objects get new ids (class name and a count per class). The
 * target is replaced only when the whole conversion succeeded, so a failed conversion, also onto the
 * source's own path, leaves every file as it was. */
KORVANEL_API void KDQFileConvert(const StrW* targetPath, int32_t targetMode, const void* targetKey, int32_t targetKeyLength, const StrW* sourcePath, const void* sourceKey, int32_t sourceKeyLength, int32_t* error);
/* Appends to `result` the full path of every file the file links to, each once (by the list's
 * comparison); links found before an error stay. A stored link that leaves the file's folder is an
 * error (60). */
KORVANEL_API void KDQFileGetDependencies(const StrW* path, const void* key, int32_t keyLength, KvStrWList* result, int32_t* error);
/* Every file reachable through links, depth first, each once; the starting file only when a linked
 * file links back to it. Unreadable files contribute nothing and are not reported. All files are
 * opened with the same key. */
KORVANEL_API void KDQFileGetDependenciesRecursive(const StrW* path, const void* key, int32_t keyLength, KvStrWList* result, int32_t* error);

KORVANEL_END_DECLS
