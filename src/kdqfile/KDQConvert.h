// Conversion of structured data files between variants and the listing of the files they link to.
#pragma once

#include "korvanel/KDQFile.h"

#include "foundation/containers/StrWList.h"
#include "foundation/text/StrW.h"

#include <cstdint>

// KDQFileConvert is the export itself (korvanel/KDQFile.h).
// Appends the full path of every file the file links to, once each; links found before an error
// stay in the list.
void KDQFileGetDependencies(const StrW* path, const void* key, int32_t keyLength, CStrWList<void>* result,
                            int32_t* error);
// Every file reachable through links, depth first, each once; unreadable files contribute nothing
// and are not reported.
void KDQFileGetDependenciesRecursive(const StrW* path, const void* key, int32_t keyLength, CStrWList<void>* result,
                                     int32_t* error);
