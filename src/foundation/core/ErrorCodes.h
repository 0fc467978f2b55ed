// Library error codes: category in the high 16 bits, number in the low 16 bits, 0 for success.
#pragma once

#include "korvanel/foundation/Errors.h"

#include "foundation/core/Languages.h"
#include "foundation/text/StrW.h"

#include <cstdint>

// Access kinds for Win32ErrorToError; they matter only for "access denied".
enum ErrorAccessKind : int32_t { kAccessNeither = 0, kAccessRead = 1, kAccessWrite = 2 };

// Codes that engine code names directly.
enum : int32_t {
    kErrorNone = 0x0,
    kErrorUnknown = 0x1,
    kErrorCancelled = 0x2,
    kErrorListDuplicate = 0x4,
    kErrorOutOfMemory = 0x6,
    kErrorAccessDenied = 0x9,
    kErrorReadAccessDenied = 0xa,
    kErrorWriteAccessDenied = 0xb,
    kErrorInvalidParameter = 0xc,
    kErrorInvalidData = 0xd,
    kErrorOverflow = 0x50,
    kErrorPathNotFound = 0x15,
    kErrorFileNotFound = 0x10000,
    kErrorFileCreate = 0x10001,
    kErrorFileRead = 0x10005,
    kErrorFileWrite = 0x10007,
    kErrorFileClose = 0x10013,
    kErrorFileExists = 0x10017,
    kErrorFileMove = 0x10019,
    kErrorFileFormat = 0x1001f,
    kErrorInvalidHandle = 0x220002,
};

// ErrorToStr (declared with the exports) answers in the current language; this one in any.
const char16_t* ErrorToStrIn(int32_t errorCode, Language language);

// Translates a Windows error number or HRESULT into a library code; values outside the mapping give
// `defaultCode` unchanged.
int32_t Win32ErrorToError(uint32_t windowsError, int32_t defaultCode, int32_t accessKind);

// "file(line): text", then " (additional)" when that is not empty; at most 511 units, longer output
// is cut. The file is the part of `sourcePath` after its last separator ("\" or "/"). Callers pass
// the path as u"" __FILE__.
StrW ErrorToStrFileLine(int32_t errorCode, const StrW& additional, const char16_t* sourcePath, int32_t line);
