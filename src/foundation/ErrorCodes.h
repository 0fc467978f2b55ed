// Library error codes: category in the high 16 bits, number in the low 16 bits, 0 for success.
// (Placeholder until the error catalogue lands: only the translation the engine's callers use.)
#pragma once

#include <cstdint>

// Access kinds for Win32ErrorToError; they matter only for "access denied".
enum ErrorAccessKind : int32_t { kAccessNeither = 0, kAccessRead = 1, kAccessWrite = 2 };

// Translates a Windows error number or HRESULT into a library code; values outside the mapping give
// `defaultCode` unchanged.
int32_t Win32ErrorToError(uint32_t windowsError, int32_t defaultCode, int32_t accessKind);
