/* Structured data files: readers and writers of KDQ files for host programs. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Strings.h"

/* A reader or writer is an engine object: the caller owns it and deletes it with
 * ObjectDelete((KvObject*)handle). Both creators return the object also when its constructor failed
 * (the code is then in *error and the object is good only for deletion); null only when no memory was
 * had, *error then untouched. Test both. */
typedef struct KvKDQFileReader KvKDQFileReader;
typedef struct KvKDQFileWriter KvKDQFileWriter;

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

KORVANEL_END_DECLS
