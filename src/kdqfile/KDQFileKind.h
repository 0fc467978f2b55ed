// The opening of every engine file kind inside the container: "FileHeader" and "FileVersion".
#pragma once

#include <cstdint>

class CKDQFileReader;
class CKDQFileWriter;

inline constexpr const char16_t* kKDQFileHeaderName = u"FileHeader";
// Grid-set files name their kind in this property instead.
inline constexpr const char16_t* kKDQFileIdName = u"FileID";

// Reads the header text property `headerName` and "FileVersion". Another text gives 0x10020; a
// version below minVersion 0x10021, above maxVersion 0x10022 (a kind that reads only its own version
// passes it twice). fileVersion (may be null) receives the version read.
bool KDQReadFileKind(CKDQFileReader& reader, const char16_t* headerName, const char16_t* headerText,
                     uint32_t minVersion, uint32_t maxVersion, uint32_t* fileVersion, int32_t* error);
bool KDQWriteFileKind(CKDQFileWriter& writer, const char16_t* headerName, const char16_t* headerText,
                      uint32_t version, int32_t* error);
