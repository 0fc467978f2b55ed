// The file-kind properties that every engine file starts with.
#include "kdqfile/KDQFileKind.h"

#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"

// Checks and writes the two properties that open an engine file: a text naming the kind, then
// FileVersion. Both functions keep the same order, because the reader expects properties in
// sequence. The accepted version range includes both of its ends.
bool KDQReadFileKind(CKDQFileReader& reader, const char16_t* headerName, const char16_t* headerText,
                     uint32_t minVersion, uint32_t maxVersion, uint32_t* fileVersion, int32_t* error) {
    StrW text;
    if (!reader.ReadStr(headerName, &text, error))
        return false;
    if (!text.EqualsChars(headerText)) {
        *error = kErrorKDQHeader;
        return false;
    }
    uint32_t version;
    if (!reader.ReadVersion(u"FileVersion", &version, error))
        return false;
    // Stored before the range test, so a caller can still report a version that was refused.
    if (fileVersion)
        *fileVersion = version;
    if (version < minVersion)
        *error = kErrorKDQVersionUnknown;
    else if (version > maxVersion)
        *error = kErrorKDQVersionNewer;
    return *error == 0;
}

bool KDQWriteFileKind(CKDQFileWriter& writer, const char16_t* headerName, const char16_t* headerText,
                      uint32_t version, int32_t* error) {
    const StrW text(headerText);
    return writer.WriteStr(headerName, &text, error) && writer.WriteVersion(u"FileVersion", version, error);
}
