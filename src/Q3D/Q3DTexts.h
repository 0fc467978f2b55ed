// The root's localized texts: the explanations of the adapter verdicts.
#pragma once

#include "foundation/core/Languages.h"

#include <cstdint>

extern const LangText kQ3DTextNoDirectX;
extern const LangText kQ3DTextNoAdapter;
extern const LangText kQ3DTextNoneSuitable;
extern const LangText kQ3DTextListHeader;
// "%s" stands for the requirement text.
extern const LangText kQ3DTextNoSupportFor;
extern const LangText kQ3DTextNoWindowed;
extern const LangText kQ3DTextNoFullscreen;
extern const LangText kQ3DTextNoSeparateAlpha;
// The shader requirement of ids 1 to 6; null for other ids.
const LangText* Q3DRequirementText(int32_t shaderModel);
