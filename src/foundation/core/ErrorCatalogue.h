// The fixed catalogue of library error codes and their localized texts.
#pragma once

#include "foundation/core/Languages.h"

#include <cstdint>

struct ErrorCatalogueEntry {
    int32_t code; // category in the high 16 bits, number in the low 16 bits
    LangText text;
};

// The entries in ascending code order; they live for the whole process.
const ErrorCatalogueEntry* ErrorCatalogueBegin();
const ErrorCatalogueEntry* ErrorCatalogueEnd();
// The text of every code without an entry of its own.
extern const LangText kErrorUnspecified;
