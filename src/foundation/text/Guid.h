// GUIDs: 16-byte identifiers, their registry text form and new ones from the system generator.
#pragma once

#include "foundation/text/StrW.h"
#include "korvanel/foundation/Guid.h"

#include <cstdint>

// The exported record is the engine's own.
using GUID = KvGUID;

inline constexpr GUID kGUIDNull = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

bool GUIDEquals(const GUID& a, const GUID& b);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case.
StrW GUIDToStr(const GUID& guid);
// Empty text: the null GUID. Otherwise exactly the braced form (hexadecimal digits of either case).
bool StrToGUIDTry(const StrW& text, GUID& guid);
// Throws CException "StrToGUID: invalid GUID".
GUID StrToGUID(const StrW& text);
// A new random (version 4) GUID.
GUID GUIDCreateNew();
