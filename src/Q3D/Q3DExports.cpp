// Exports: display-mode and shader-model texts (the other format and shader-model exports are the
// engine's own functions).
#include "korvanel/Q3D.h"

#include "Q3D/FormatDesc.h"

void _Q3DDispModeToStr(StrW* text, const SDisplayMode* mode) { *text = DisplayModeToStr(*mode); }

void Q3DShaderModelToStr(int32_t id, StrW* text) { *text = ShaderModelToStr(id); }
