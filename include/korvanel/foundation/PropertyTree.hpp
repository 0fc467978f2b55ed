// The property tree as C++ hosts call it: named nodes with named properties, one text per column,
// as reports and design objects fill it.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/foundation/Strings.h"

// Engine objects only: Merge takes another tree of the engine.
class IPropertyTree : public CObject {
public:
    // Merges the other tree (not changed) into this one: its columns follow this tree's columns.
    virtual void Merge(const IPropertyTree& other) = 0;
    // UTF-16 with its byte-order mark; one line per property: dotted path, then a tab and the text of
    // each column. Saved by rename: a failure of any write or of the final close is reported in *error
    // (0 on success) and leaves the old file.
    virtual void SaveToFile(const StrW& fileName, int32_t* error) = 0;
};
