// Windows error translation (placeholder until the error catalogue lands).
#include "foundation/ErrorCodes.h"

int32_t Win32ErrorToError(uint32_t, int32_t defaultCode, int32_t) { return defaultCode; }
