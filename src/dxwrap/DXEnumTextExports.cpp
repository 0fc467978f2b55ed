// Exports: multisample texts (D3DFormatToStr is the engine's own function).
#include "korvanel/DXWrap.h"

#include "dxwrap/DXEnumText.h"

void _D3DMultisampleTypeToStr(StrW* out, int32_t type, int32_t language) {
    if (!StrWIsLibraryRecord(out))
        return;
    *out = MultisampleTypeToStr(type, language);
}
