// Component layouts of the Direct3D formats, display-mode texts and the shader-model ids.
#pragma once

#include "korvanel/Q3D.h"

#include "foundation/text/StrW.h"

#include <cstdint>

// The exports (Q3DGetFormatDesc, Q3DShaderModelFromVersions, Q3DShaderModelToVersions) are the
// operations themselves; these return their texts as values.

enum : int32_t {
    kShaderModelNone = 0,
    kShaderModel11 = 1,
    kShaderModel12 = 2,
    kShaderModel13 = 3,
    kShaderModel14 = 4,
    kShaderModel20 = 5,
    kShaderModel30 = 6,
};

// The Direct3D encodings of the shader versions.
constexpr uint32_t D3DVSVersion(uint32_t major, uint32_t minor) { return 0xFFFE0000u | major << 8 | minor; }
constexpr uint32_t D3DPSVersion(uint32_t major, uint32_t minor) { return 0xFFFF0000u | major << 8 | minor; }

// Throws as Q3DGetFormatDesc for the mode's format.
StrW DisplayModeToStr(const SDisplayMode& mode);
StrW ShaderModelToStr(int32_t id);
