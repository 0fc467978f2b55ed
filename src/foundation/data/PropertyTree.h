// CPropertyTree: named nodes with named properties holding one text per column, merged column by
// column and saved as tab-separated UTF-16 text.
#pragma once

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "foundation/containers/StrWList.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "korvanel/foundation/PropertyTree.hpp"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CPropertyTree;
class CStream;

// One entry in `values` per column of the tree; callers write other texts into the first column
// directly (*values.items[0].name).
class CProperty {
public:
    CProperty(CPropertyTree* owner, const StrW& propertyName);

    // At most 9 integer digits (more switch to the exponent form), the tree's locale settings.
    void SetFloat(int32_t decimals, float value);
    // "x" + list separator + " " + "y", each with 3 decimals.
    void SetFloat2(const SFloat2& value);
    void SetFloat3(const SFloat3& value);
    // Appends `n` empty texts.
    void AddEmptyValues(int32_t n);

    StrW name;
    CPropertyTree* tree; // borrowed
    CStrWList<void> values;
};

class CPropertyNode {
public:
    CPropertyNode(CPropertyTree* owner, const StrW& nodeName);

    CPropertyNode* AddNode(const StrW& nodeName);
    CProperty* AddProperty(const StrW& propertyName);
    // Merges the other node's properties and children into this one; `ours` and `theirs` are the
    // column counts of the two trees before the merge.
    void Merge(const CPropertyNode& other, int32_t ours, int32_t theirs);

    CPtrList<CPropertyNode> children; // owned, in insertion order
    StrW name;
    CPtrList<CProperty> properties;   // owned, in insertion order
    CPropertyTree* tree;              // borrowed

private:
    void MergeProperties(const CPropertyNode& other, int32_t ours, int32_t theirs);
    // Every property here and below gets `n` more empty columns.
    void AddEmptyColumns(int32_t n);
};

class CPropertyTree : public IPropertyTree {
public:
    explicit CPropertyTree(const StrW& rootName);
    ~CPropertyTree() override;

    // The other tree is not changed; every IPropertyTree is a CPropertyTree.
    void Merge(const IPropertyTree& other) override;
    // UTF-16 with its byte-order mark; one line per property: dotted path, then a tab and the text of
    // each column. Saved by rename: a failure of any write or of the final close is reported in
    // *error and leaves the old file.
    void SaveToFile(const StrW& fileName, int32_t* error) override;

    int32_t localeKind = 1; // 0 the fixed settings, 1 the user's
    int32_t columnCount = 1;
    CPropertyNode* root;    // owned
};
