// Engine paths as the system sees them: UTF-8, "/" separators, case corrected where needed.
#pragma once

#include "platform/CodePage.h"

#include <string>

namespace platform {

// The system path for an engine path: "\" becomes "/". When the path does not exist as written, each
// component that is missing is looked up again ignoring case; components that still do not exist
// stay as written, so that the result also names a file about to be created.
std::string ResolvePath(const char16_t* path);

// The folder part of a system path ("." when it has none) and its last component.
std::string PathFolderOf(const std::string& path);
std::string PathLeafOf(const std::string& path);

// Case-insensitive comparison by simple case folding.
bool NamesEqualIgnoringCase(const char16_t* a, const char16_t* b);
char16_t FoldCase(char16_t c);

} // namespace platform
