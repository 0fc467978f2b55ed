// Reading VRML text held in a test, and small helpers of the VRML tests.
#pragma once

#include "modelio/VRMLNodes.h"
#include "modelio/VRMLReader.h"
#include "support/TempFolder.h"

#include <memory>
#include <string>

// Parses VRML text from memory and keeps the reader together with its error code, so a test can
// look at the nodes and errors after a failed parse too.
struct VRMLParse {
    std::unique_ptr<CVRMLReader> reader;
    int32_t error = 0;

    CVRMLNode* Root(int32_t i) const { return reader->rootNodes[i]; }
    int32_t RootCount() const { return reader->rootNodes.count; }
};

inline VRMLParse ParseVRML(const std::string& body, bool withHeader = true) {
    std::string text = withHeader ? "#VRML V2.0 utf8\n" + body : body;
    VRMLParse p;
    // The text is a local that ends with this function, so reading must be finished when the
    // constructor returns.
    p.reader.reset(new CVRMLReader(text.data(), int64_t(text.size()), &p.error));
    return p;
}

inline std::string Utf8Of(const StrW& s) { return ToUtf8(s.chars, size_t(s.length)); }

template <class T>
T* As(CVRMLNode* node) {
    // Unchecked: the caller must know the node's class.
    return static_cast<T*>(node);
}

class VRMLTest : public FileTest {};
