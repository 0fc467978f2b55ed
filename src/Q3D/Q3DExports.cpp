// Exports: display-mode and shader-model texts (the other format and shader-model exports are the
// engine's own functions).
#include "korvanel/Q3D.h"

#include "Q3D/FormatDesc.h"
#include "foundation/core/NullArgs.h"

void _Q3DDispModeToStr(StrW* text, const SDisplayMode* mode) {
    if (AnyNull(mode) || !StrWIsLibraryRecord(text))
        return;
    *text = DisplayModeToStr(*mode);
}

void Q3DShaderModelToStr(int32_t id, StrW* text) {
    if (!StrWIsLibraryRecord(text))
        return;
    *text = ShaderModelToStr(id);
}
