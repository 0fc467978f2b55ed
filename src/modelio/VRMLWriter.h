// CVRMLWriter: hands out the nodes of a graph and writes the graph as VRML 97 text.
#pragma once

#include "modelio/VRMLNode.h"

#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class CBufferedFileStream;

class CVRMLWriter : public CObject {
public:
    // Creates the file (under a temporary name until Finish) and writes the header.
    CVRMLWriter(const StrW& fileName, const StrW& creator, int32_t* error);
    // Finishes when Finish was not called (dropping its error), then deletes every node it made.
    ~CVRMLWriter() override;
    CVRMLWriter(const CVRMLWriter&) = delete;
    CVRMLWriter& operator=(const CVRMLWriter&) = delete;

    // Writes the root list and replaces the target file. A failed write or close is reported and
    // leaves the target untouched. Later calls do nothing.
    bool Finish(int32_t* error);

    // The node named `name` made earlier (CException "VRMLNode type mismatch." when its type differs),
    // else a new node, entered under its name when it has one. The writer owns it.
    void GetOrCreateNode(CVRMLNode** node, const StrW& name, int32_t type);
    template <class T>
    T* GetOrCreate(const StrW& name, int32_t type) {
        CVRMLNode* node = nullptr;
        GetOrCreateNode(&node, name, type);
        return static_cast<T*>(node);
    }

    bool WriteText(const char16_t* text, int32_t length, int32_t* error);
    bool WriteText(const StrW& text, int32_t* error) { return WriteText(text.chars, text.length, error); }
    bool WriteFieldName(const char16_t* name, int32_t* error);
    bool WriteNode(CVRMLNode* node, bool indentFirst, int32_t* error);
    bool WriteNodeList(const CVRMLNodeList& list, bool bracketed, int32_t* error);
    bool WriteListItem(int32_t index, const StrW& item, int32_t* error);
    // A field of a writing class, by its type.
    bool WriteField(const SVRMLField& field, int32_t* error);

    StrW indentation;
    CBufferedFileStream* stream = nullptr; // owned; null once finished
    CStrWList<CVRMLNode> nameIndex;        // named nodes by name, not owning
    CVRMLNodeList nodes;                   // every node made, owning
    int32_t column = 0;
    CVRMLNodeList rootList;                // the top-level nodes, not owning

private:
    void Indent(int32_t delta);
    template <class T, class Format>
    bool WriteList(const char16_t* name, const void* array, Format format, int32_t* error);

    std::unordered_map<std::u16string, CVRMLNode*> byName;
    int32_t failure = 0; // the first failed creation or write: the file is dropped at Finish
};

// Value texts of the writer.
StrW VRMLFloatText(float value);        // 9 significant digits
StrW VRMLColorText(const SFloat3& c);   // 7 decimals each
StrW VRMLVec3Text(const SFloat3& v);
StrW VRMLRotationText(const SFloat4& r);
StrW VRMLQuotedText(const StrW& s);
