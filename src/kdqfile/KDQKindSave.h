// Saving a file of one of the engine's kinds: binary, "FileHeader" and "FileVersion", then the body,
// all under a temporary name that replaces the target only when everything was written.
#pragma once

#include "kdqfile/KDQFileKind.h"
#include "kdqfile/KDQFileWriter.h"

// body(IKDQFileWriter*, int32_t* error) writes what follows the version. On any failure the old file
// stays and *error holds the code.
template <class Body>
void KDQSaveKind(const StrW& fileName, const char16_t* kind, uint32_t version, Body body, int32_t* error) {
    *error = 0;
    CKDQFileWriter writer(&fileName, 0, nullptr, 0, error);
    if (*error != 0)
        return;
    if (KDQWriteFileKind(writer, kKDQFileHeaderName, kind, version, error))
        body(static_cast<IKDQFileWriter*>(&writer), error);
    if (*error == 0)
        writer.Finish(error);
    else
        writer.Discard();
}
