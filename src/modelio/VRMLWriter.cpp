// The VRML 97 writer: node lookup, the text forms of nodes and fields, list wrapping.
#include "modelio/VRMLWriter.h"

#include "modelio/VRMLNodes.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/io/BufferedFileStream.h"
#include "foundation/text/LocaleSettings.h"
#include "foundation/text/NumberText.h"

#include <string>

namespace {

// A list item that would reach this column starts a new line; see WriteListItem.
constexpr int32_t kWrapColumn = 80;
constexpr int32_t kStreamBlock = 65536; // bytes per write of the buffered stream

// Joins surrogate pairs before encoding: D83D DE00 becomes U+1F600 and is written as F0 9F 98 80.
// A pair must lie within one call, because halves split over two calls each turn into U+FFFD.
void AppendUtf8(std::string& out, const char16_t* text, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
}

// Nine significant digits are enough for a float to read back unchanged.
StrW Digits(float v) { return FloatToStrDigits(9, double(v)); }
StrW Decimals(int32_t intDigits, int32_t decimals, float v) {
    // VRML numbers need a period as decimal sign, so the format must not follow the user's
    // settings.
    return FloatToStrDecimals(intDigits, decimals, kLocaleFixed, double(v));
}

} // namespace

StrW VRMLFloatText(float value) { return Digits(value); }

StrW VRMLColorText(const SFloat3& c) {
    return Decimals(3, 7, c.x) + u" " + Decimals(3, 7, c.y) + u" " + Decimals(3, 7, c.z);
}

StrW VRMLVec3Text(const SFloat3& v) { return Digits(v.x) + u" " + Digits(v.y) + u" " + Digits(v.z); }

StrW VRMLRotationText(const SFloat4& r) {
    return Decimals(20, 9, r.x) + u" " + Decimals(20, 9, r.y) + u" " + Decimals(20, 9, r.z) + u" " +
           Decimals(5, 7, r.w);
}

// Escapes quotes and backslashes, so a"b\c becomes "a\"b\\c". Line breaks pass through unchanged,
// which WriteListItem allows for.
StrW VRMLQuotedText(const StrW& s) {
    std::u16string out = u"\"";
    for (int32_t i = 0; i < s.length; ++i) {
        if (s.chars[i] == u'"' || s.chars[i] == u'\\')
            out += u'\\';
        out += s.chars[i];
    }
    out += u'"';
    return StrW(out.data(), int32_t(out.size()));
}

// Opens the stream and writes the header at once; the nodes follow in Finish. After a failed open
// the object can still be filled, and Finish then reports the stored error.
CVRMLWriter::CVRMLWriter(const StrW& fileName, const StrW& creator, int32_t* error) : nameIndex(false) {
    *error = 0;
    nodes.ownsItems = true;
    stream = new CBufferedFileStream(fileName, kFileOpenCreate, kStreamBlock, error);
    if (*error) {
        failure = *error;
        return;
    }
    WriteText(StrW(u"#VRML V2.0 utf8\r\n# Created by ") + creator + u"\r\n\r\n", error);
}

CVRMLWriter::~CVRMLWriter() {
    int32_t ignored = 0;
    // Writes the file if the caller has not done so. The error is lost here, so a caller that
    // needs the result must call Finish itself.
    Finish(&ignored);
    nameIndex.SetCount(0);
}

// Writes everything reachable from rootList, so the nodes must be complete by then. The stream is
// gone afterwards and a second call returns true without work; only the first one tells the
// outcome.
bool CVRMLWriter::Finish(int32_t* error) {
    *error = 0;
    if (!stream)
        return true;
    if (failure == 0) {
        WriteNodeList(rootList, false, error);
        // Reached only when the whole tree was written, so a partial file is never closed as a
        // good one.
        if (*error == 0)
            stream->Close(true, error);
    } else {
        *error = failure;
    }
    if (*error)
        stream->deleteOnClose = true; // drops the temporary file, keeps any old target
    delete stream;
    stream = nullptr;
    return *error == 0;
}

// Asking again for a name returns the same node, which is how a node comes to be shared and
// written as USE. An empty name makes a new node each time.
void CVRMLWriter::GetOrCreateNode(CVRMLNode** node, const StrW& name, int32_t type) {
    *node = nullptr;
    if (name.length > 0) {
        auto found = byName.find(std::u16string(name.chars, size_t(name.length)));
        if (found != byName.end()) {
            // A name stands for one node in the file, so a second type under it cannot be
            // expressed.
            if (found->second->typeNumber != type)
                throw CException(u"VRMLNode type mismatch.");
            *node = found->second;
            return;
        }
    }
    CVRMLNode* created = VRMLNodeCreate(type);
    // From here on nodes owns the new node; the pointer handed out is only borrowed.
    nodes.Append(created);
    if (name.length > 0) {
        created->name = name;
        // Both tables must receive the name: byName serves the lookup above, nameIndex keeps its
        // own list of the same nodes.
        nameIndex.Add(name, created);
        byName[std::u16string(name.chars, size_t(name.length))] = created;
    }
    *node = created;
}

bool CVRMLWriter::WriteText(const char16_t* text, int32_t length, int32_t* error) {
    *error = 0;
    // Tracks the column for list wrapping in UTF-16 units. A carriage return resets it and a line
    // feed is not counted, so line ends must be written as \r\n: after "ab\r\ncd" the column is 3.
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] == u'\r')
            column = 1;
        else if (text[i] != u'\n')
            ++column;
    }
    // The first failure sticks: later calls write nothing and return the same error. Once Finish
    // has dropped the stream, the result is kErrorFileWrite.
    if (!stream || failure) {
        *error = failure ? failure : int32_t(kErrorFileWrite);
        return false;
    }
    std::string bytes;
    bytes.reserve(size_t(length));
    AppendUtf8(bytes, text, length);
    int32_t written = stream->Write(bytes.data(), int32_t(bytes.size()), error);
    // A short write without an error of its own still counts as a failure.
    if (*error == 0 && written != int32_t(bytes.size()))
        *error = kErrorFileWrite;
    if (*error) {
        failure = *error;
        return false;
    }
    return true;
}

// Only the sign of delta matters; a call adds or removes one level of two blanks and stops at
// none.
void CVRMLWriter::Indent(int32_t delta) {
    if (delta > 0)
        indentation += u"  ";
    else
        indentation.KeepLeft(indentation.length >= 2 ? indentation.length - 2 : 0);
}

bool CVRMLWriter::WriteFieldName(const char16_t* name, int32_t* error) {
    return WriteText(indentation + name + u" ", error);
}

// Writes the full form the first time and USE for a named node after that. An unnamed node has
// nothing to refer to, so it is written in full at each use. NULL and USE end without a line
// break, the full form with one.
bool CVRMLWriter::WriteNode(CVRMLNode* node, bool indentFirst, int32_t* error) {
    *error = 0;
    if (!node)
        return WriteText(u"NULL", 4, error);
    if (node->name.length > 0 && node->written)
        return WriteText(StrW(u"USE ") + node->name, error);
    // Set before the fields are written, so a named node met again inside its own fields becomes a
    // USE instead of recursing without end.
    node->written = true;
    StrW head = indentFirst ? indentation : StrW();
    if (node->name.length > 0)
        head += StrW(u"DEF ") + node->name + u" ";
    head += VRMLNodeTypeNameChars(node->typeNumber);
    head += u" {\r\n";
    if (!WriteText(head, error))
        return false;
    Indent(+1);
    node->WriteFields(*this, error);
    if (*error)
        return false;
    Indent(-1);
    return WriteText(indentation + u"}\r\n", error);
}

bool CVRMLWriter::WriteNodeList(const CVRMLNodeList& list, bool bracketed, int32_t* error) {
    *error = 0;
    if (bracketed) {
        if (!WriteText(u"[\r\n", 3, error))
            return false;
        Indent(+1);
    }
    for (int32_t i = 0; i < list.count; ++i) {
        CVRMLNode* node = list.items[i];
        // At the top level the two short forms get their own line, or the next node would join them.
        bool shortForm = !node || (node->name.length > 0 && node->written);
        // The short form is determined before this call, because WriteNode sets written and a node
        // just written in full would then look like a USE.
        if (!WriteNode(node, true, error))
            return false;
        if (!bracketed && indentation.length == 0 && shortForm && !WriteText(u"\r\n", 2, error))
            return false;
    }
    if (bracketed) {
        Indent(-1);
        return WriteText(indentation + u"]\r\n", error);
    }
    return true;
}

bool CVRMLWriter::WriteListItem(int32_t index, const StrW& item, int32_t* error) {
    *error = 0;
    // An item with a line break inside has no usable width, so it counts as a full line and starts
    // on a new one. Otherwise, at column 60 an item of 20 units wraps and one of 19 stays. Items
    // are not split, so a long one may run past the limit.
    int32_t n = item.FindChar(u'\r') >= 0 ? kWrapColumn : item.length;
    if (column + n >= kWrapColumn && !WriteText(StrW(u"\r\n") + indentation + u" ", error))
        return false;
    if (index > 0 && !WriteText(u" ", 1, error))
        return false;
    return WriteText(item, error);
}

// The array arrives untyped, so T must be the element type that belongs to the field's type
// number. An empty array gives "[]".
template <class T, class Format>
bool CVRMLWriter::WriteList(const char16_t* name, const void* array, Format format, int32_t* error) {
    const auto& items = *static_cast<const CItemArray<T>*>(array);
    if (!WriteFieldName(name, error) || !WriteText(u"[", 1, error))
        return false;
    for (int32_t i = 0; i < items.count; ++i)
        if (!WriteListItem(i, format(items.data[i]), error))
            return false;
    return WriteText(u"]\r\n", 3, error);
}

// The type number alone decides how value is cast, so a field description must name the true type
// of its member.
bool CVRMLWriter::WriteField(const SVRMLField& f, int32_t* error) {
    *error = 0;
    switch (f.type) {
    case kVRMLSFBool:
        return WriteFieldName(f.name, error) &&
               WriteText(*static_cast<bool*>(f.value) ? StrW(u"TRUE\r\n") : StrW(u"FALSE\r\n"), error);
    case kVRMLSFFloat:
        return WriteFieldName(f.name, error) && WriteText(Digits(*static_cast<float*>(f.value)) + u"\r\n", error);
    case kVRMLSFColor:
        return WriteFieldName(f.name, error) &&
               WriteText(VRMLColorText(*static_cast<SFloat3*>(f.value)) + u"\r\n", error);
    case kVRMLSFVec3f:
        return WriteFieldName(f.name, error) &&
               WriteText(VRMLVec3Text(*static_cast<SFloat3*>(f.value)) + u"\r\n", error);
    case kVRMLSFRotation:
        return WriteFieldName(f.name, error) &&
               WriteText(VRMLRotationText(*static_cast<SFloat4*>(f.value)) + u"\r\n", error);
    case kVRMLSFNode:
        // The node follows the field name on the same line, hence no indentation before it.
        return WriteFieldName(f.name, error) && WriteNode(*static_cast<CVRMLNode**>(f.value), false, error);
    case kVRMLMFNode:
        return WriteFieldName(f.name, error) && WriteNodeList(*static_cast<CVRMLNodeList*>(f.value), true, error);
    case kVRMLMFInt32:
        return WriteList<int32_t>(f.name, f.value, [](int32_t v) { return IntToStr(v, 10); }, error);
    case kVRMLMFColor:
        return WriteList<SFloat3>(f.name, f.value, [](const SFloat3& v) { return VRMLColorText(v); }, error);
    case kVRMLMFVec3f:
        return WriteList<SFloat3>(f.name, f.value, [](const SFloat3& v) { return VRMLVec3Text(v); }, error);
    case kVRMLMFVec2f:
        return WriteList<SFloat2>(f.name, f.value,
                                  [](const SFloat2& v) { return Digits(v.x) + u" " + Digits(v.y); }, error);
    case kVRMLMFString: {
        const auto& list = *static_cast<const CVRMLStringList*>(f.value);
        if (!WriteFieldName(f.name, error) || !WriteText(u"[", 1, error))
            return false;
        // Each string is quoted before its width is measured, so added quotes and backslashes
        // count towards the wrapping.
        for (int32_t i = 0; i < list.count; ++i)
            if (!WriteListItem(i, VRMLQuotedText(*list.items[i].name), error))
                return false;
        return WriteText(u"]\r\n", 3, error);
    }
    default:
        return true; // no writing class has fields of the other types
    }
}
