// The property tree: building, merging and the tab-separated text file.
#include "foundation/data/PropertyTree.h"

#include "foundation/io/BufferedFileStream.h"
#include "foundation/io/StreamFunctions.h"
#include "foundation/text/LocaleSettings.h"
#include "foundation/text/NumberText.h"

#include <new>

namespace {

template <typename T, typename... Args>
T* NewRecord(Args&&... args) {
    void* block = MemMgrHeapAllocOrThrow(sizeof(T));
    try {
        return ::new (block) T(std::forward<Args>(args)...);
    } catch (...) {
        MemMgrHeapFree(block);
        throw;
    }
}

constexpr int32_t kSaveBufferSize = 65536;

} // namespace

// ---- CProperty ----

CProperty::CProperty(CPropertyTree* owner, const StrW& propertyName) : name(propertyName), tree(owner) {
    AddEmptyValues(owner->columnCount);
}

void CProperty::AddEmptyValues(int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        values.Add(StrW(), nullptr);
}

void CProperty::SetFloat(int32_t decimals, float value) {
    *values.items[0].name = FloatToStrDecimals(9, decimals, tree->localeKind, value);
}

void CProperty::SetFloat2(const SFloat2& value) {
    const StrW separator = StrW(GetLocaleSettings(tree->localeKind).listSeparator) + u" ";
    *values.items[0].name = FloatToStrDecimals(9, 3, tree->localeKind, value.x) + separator +
                            FloatToStrDecimals(9, 3, tree->localeKind, value.y);
}

void CProperty::SetFloat3(const SFloat3& value) {
    const StrW separator = StrW(GetLocaleSettings(tree->localeKind).listSeparator) + u" ";
    *values.items[0].name = FloatToStrDecimals(9, 3, tree->localeKind, value.x) + separator +
                            FloatToStrDecimals(9, 3, tree->localeKind, value.y) + separator +
                            FloatToStrDecimals(9, 3, tree->localeKind, value.z);
}

// ---- CPropertyNode ----

CPropertyNode::CPropertyNode(CPropertyTree* owner, const StrW& nodeName) : name(nodeName), tree(owner) {
    children.ownsItems = true;
    properties.ownsItems = true;
}

CPropertyNode* CPropertyNode::AddNode(const StrW& nodeName) {
    CPropertyNode* node = NewRecord<CPropertyNode>(tree, nodeName);
    children.Append(node);
    return node;
}

CProperty* CPropertyNode::AddProperty(const StrW& propertyName) {
    CProperty* property = NewRecord<CProperty>(tree, propertyName);
    properties.Append(property);
    return property;
}

void CPropertyNode::AddEmptyColumns(int32_t n) {
    for (int32_t i = 0; i < properties.count; ++i)
        properties[i]->AddEmptyValues(n);
    for (int32_t i = 0; i < children.count; ++i)
        children[i]->AddEmptyColumns(n);
}

void CPropertyNode::MergeProperties(const CPropertyNode& other, int32_t ours, int32_t theirs) {
    CItemArray<uint8_t> matched;
    matched.SetCount(other.properties.count);
    for (int32_t i = 0; i < properties.count; ++i) {
        CProperty* mine = properties[i];
        int32_t found = -1;
        for (int32_t k = 0; k < other.properties.count && found < 0; ++k)
            if (other.properties[k]->name.Equals(mine->name))
                found = k;
        if (found < 0) {
            mine->AddEmptyValues(ours + theirs - mine->values.count);
            continue;
        }
        mine->values.AddList(other.properties[found]->values);
        matched.data[found] = 1;
    }
    for (int32_t k = 0; k < other.properties.count; ++k) {
        if (matched.data[k])
            continue;
        CProperty* added = AddProperty(other.properties[k]->name);
        // A new property starts with the tree's current column count; it takes `ours` of them.
        added->values.SetCount(ours);
        added->values.AddList(other.properties[k]->values);
    }
}

void CPropertyNode::Merge(const CPropertyNode& other, int32_t ours, int32_t theirs) {
    MergeProperties(other, ours, theirs);
    CItemArray<uint8_t> matched;
    matched.SetCount(other.children.count);
    const int32_t ownChildren = children.count;
    for (int32_t i = 0; i < ownChildren; ++i) {
        int32_t found = -1;
        for (int32_t k = 0; k < other.children.count && found < 0; ++k)
            if (other.children[k]->name.Equals(children[i]->name))
                found = k;
        if (found < 0) {
            children[i]->AddEmptyColumns(theirs);
            continue;
        }
        children[i]->Merge(*other.children[found], ours, theirs);
        matched.data[found] = 1;
    }
    for (int32_t k = 0; k < other.children.count; ++k)
        if (!matched.data[k])
            AddNode(other.children[k]->name)->Merge(*other.children[k], ours, theirs);
}

// ---- CPropertyTree ----

CPropertyTree::CPropertyTree(const StrW& rootName) : root(NewRecord<CPropertyNode>(this, rootName)) {}

CPropertyTree::~CPropertyTree() { ListDeleteItem(root); }

void CPropertyTree::Merge(const IPropertyTree& otherTree) {
    const auto& other = static_cast<const CPropertyTree&>(otherTree);
    root->Merge(*other.root, columnCount, other.columnCount);
    columnCount += other.columnCount;
}

namespace {

bool WriteNode(CStream* stream, const CPropertyNode& node, const StrW& prefix, int32_t* error) {
    for (int32_t i = 0; i < node.properties.count; ++i) {
        const CProperty& property = *node.properties[i];
        StrW line = prefix + property.name;
        for (int32_t k = 0; k < property.values.count; ++k)
            line += u'\t' + property.values.Name(k);
        line += u"\r\n";
        if (!StreamWriteBuf(stream, line.chars, line.length * 2, error))
            return false;
    }
    for (int32_t i = 0; i < node.children.count; ++i)
        if (!WriteNode(stream, *node.children[i], prefix + node.children[i]->name + u".", error))
            return false;
    return true;
}

} // namespace

void CPropertyTree::SaveToFile(const StrW& fileName, int32_t* error) {
    *error = 0;
    CBufferedFileStream stream(fileName, kFileOpenCreate, kSaveBufferSize, error);
    if (*error)
        return;
    const uint8_t mark[2] = {0xFF, 0xFE};
    if (!StreamWriteBuf(&stream, mark, 2, error) || !WriteNode(&stream, *root, StrW(), error)) {
        // The old file stays: the new one is dropped unfinished.
        stream.deleteOnClose = true;
        return;
    }
    // The last buffer and the close can fail too; that is a failed save.
    stream.Close(true, error);
}
