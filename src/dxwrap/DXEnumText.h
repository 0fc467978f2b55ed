// Names and texts of the Direct3D 9 enumeration values: for error messages, stored display settings
// and the crash report's graphics section.
#pragma once

#include "korvanel/DXWrap.h"

#include "foundation/core/Languages.h"
#include "foundation/text/StrW.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

// D3DFormatToStr (the export itself) names a format value; the engine calls it directly.
// The format named, A to Z compared without case; "UNKNOWN" and any other text give `fallback`.
D3DFORMAT StrToD3DFormat(const StrW& name, D3DFORMAT fallback);
// "HAL" 1, "REF" 2, "SW" 3 without regard to case; anything else 1.
D3DDEVTYPE StrToD3DDevType(const StrW& name);
// "HAL", "REF", "SW" for 1 to 3, else "".
const char16_t* D3DDevTypeToStr(int32_t type);
// "DEFAULT", "MANAGED", "SYSTEMMEM", "SCRATCH" for 0 to 3, else "".
const char16_t* D3DPoolToStr(int32_t pool);
StrW MultisampleTypeToStr(int32_t type, Language language);
// "DISCARD", "FLIP", "COPY" for 1 to 3, else "".
StrW SwapEffectToStr(int32_t swapEffect);
StrW PresentParamsToStr(const D3DPRESENT_PARAMETERS& parameters);
// One record alone for a count of 1, else the records in parentheses ("()" for none).
StrW PresentParamsArrayToStr(const D3DPRESENT_PARAMETERS* parameters, int32_t count);
StrW D3DSurfaceDescToStr(const D3DSURFACE_DESC& description);
// "NULL" for no rectangle.
StrW RectToStr(const RECT* rect);
// "$" and lower-case hexadecimal without leading zeros, as the messages write flags and addresses.
StrW DollarHex(uint64_t value);
