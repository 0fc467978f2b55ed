// CVRMLReader: reads VRML 97 text into a graph of nodes that it owns, and is the lexer and value
// parser that the node classes read their fields with.
#pragma once

#include "modelio/VRMLNode.h"

#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"

#include <cstdint>
#include <string>

class CFileStream;
#include <unordered_map>

enum : int32_t {
    kErrorVRMLVersion = 0x10023, // a VRML 1.0 file
    kErrorVRMLSyntax = 0x10026,  // the reader's syntax errors; the number is in the reader's record
};

// Syntax error numbers.
enum : int32_t {
    kVRMLIdentifierExpected = 1,
    kVRMLUnknownNodeType = 2,
    kVRMLUnknownTypeIdentifier = 3,
    kVRMLUndeclaredIdentifier = 4,
    kVRMLBraceExpected = 5,
    kVRMLCloseBracketExpected = 6,
    kVRMLOpenBracketExpected = 7,
    kVRMLPeriodExpected = 8,
    kVRMLNumberExpected = 9,
    kVRMLUnknownProperty = 10,
    kVRMLTypeMismatch = 11,
    kVRMLStringExpected = 12,
    kVRMLBooleanExpected = 13,
    kVRMLToExpected = 14,
    kVRMLProtoFound = 15,
    kVRMLExternProtoFound = 16,
    // Beyond the format's own list: guards that keep bad input from overflowing the stack or
    // making the graph cyclic.
    kVRMLNestingTooDeep = 17,
    kVRMLCyclicUse = 18,
};

// Node statements nested deeper than this are refused (kVRMLNestingTooDeep).
inline constexpr int32_t kVRMLMaxDepth = 1000;

class CVRMLRoute : public CObject {
public:
    // Reads one ROUTE statement; the reader stands on "ROUTE". Nothing is kept.
    CVRMLRoute(CVRMLReader& reader, int32_t* error);
};

class CVRMLReader : public CObject {
public:
    // Reads and parses the file. With error 0 the root list holds the result; after a failure the
    // nodes read so far stay owned by the reader.
    CVRMLReader(const StrW& fileName, int32_t* error);
    // The same for a text already in memory (UTF-8 bytes as a file holds them).
    CVRMLReader(const char* bytes, int64_t byteCount, int32_t* error);
    ~CVRMLReader() override;
    CVRMLReader(const CVRMLReader&) = delete;
    CVRMLReader& operator=(const CVRMLReader&) = delete;

    bool SkipSpace();
    bool ReadIdentifier(StrW& out);
    bool ReadNodeTypeName(int32_t* number, int32_t* error);
    bool ReadNodeReference(CVRMLNode** node, int32_t* error);
    bool ExpectPeriod(int32_t* error);
    bool ReadFieldType(int32_t* type, int32_t* error);
    bool ReadStatements(CVRMLNodeList& list, bool bracketed, int32_t* error);
    // False without an error for NULL (the node becomes null).
    bool ReadNode(CVRMLNode** node, int32_t* error);
    bool ReadNodeOfType(CVRMLNode** node, int32_t type, int32_t* error);
    bool ReadNodeBody(CVRMLNode* node, int32_t* error);

    bool ReadSFBool(bool& value, int32_t* error);
    bool ReadSFColor(SFloat3& value, int32_t* error);
    bool ReadSFFloat(float& value, int32_t* error);
    bool ReadSFInt32(int32_t& value, int32_t* error);
    bool ReadSFRotation(SFloat4& value, int32_t* error);
    bool ReadSFString(StrW& value, int32_t* error);
    bool ReadSFTime(double& value, int32_t* error);
    bool ReadSFVec2f(SFloat2& value, int32_t* error);
    bool ReadSFVec3f(SFloat3& value, int32_t* error);
    bool ReadMFColor(CItemArray<SFloat3>& value, int32_t* error);
    bool ReadMFFloat(CItemArray<float>& value, int32_t* error);
    bool ReadMFInt32(CItemArray<int32_t>& value, int32_t* error);
    bool ReadMFNode(CVRMLNodeList& value, int32_t* error);
    bool ReadMFRotation(CItemArray<SFloat4>& value, int32_t* error);
    bool ReadMFString(CVRMLStringList& value, int32_t* error);
    bool ReadMFTime(CItemArray<double>& value, int32_t* error);
    bool ReadMFVec2f(CItemArray<SFloat2>& value, int32_t* error);
    bool ReadMFVec3f(CItemArray<SFloat3>& value, int32_t* error);
    // The value of a field of the type into its member; an SFNode field that admits one node type
    // stores a node of another type and then reports error 11.
    bool ReadValue(int32_t type, void* value, int32_t* error);
    bool ReadFieldValue(const SVRMLField& field, int32_t* error);

    bool ReadEventInDeclaration(int32_t* error);
    bool ReadEventOutDeclaration(int32_t* error);
    bool ReadFieldDeclaration(int32_t* error);

    // Records the syntax error at the cursor and sets error to 0x10026. Returns false.
    bool SetError(int32_t number, int32_t* error);
    // The keyword at the cursor followed by a tab, line feed, carriage return or blank.
    bool AtKeyword(const char16_t* word) const;
    void Advance(int32_t units) { cursor += units; }
    char16_t Peek() const { return *cursor; }

    StrW text;                              // the whole file as UTF-16, zero-terminated
    const char16_t* cursor = nullptr;       // next unread unit; a zero unit ends the text
    CStrWList<CVRMLNode> names;             // one item per DEF, in file order, not owning
    CVRMLNodeList allNodes;                 // owning, in creation order
    CVRMLNodeList rootNodes;                // the top-level nodes in file order, not owning
    CPtrList<CVRMLRoute> routes;            // owning
    int32_t lastErrorNumber = 0;
    int32_t lastErrorLine = 0;
    int32_t lastErrorColumn = 0;
    StrW lastErrorText;

private:
    void Parse(const char* bytes, int64_t byteCount, int32_t* error);
    bool ReadText(CFileStream& stream, int64_t size, int32_t* error);
    void ParseText(int32_t* error);
    CVRMLNode* NewNode(int32_t type);
    bool ReadHexInt32(int32_t& value, int32_t* error);
    template <class T>
    bool ReadReal(T& value, int32_t* error);
    template <class T, class ReadOne>
    bool ReadList(CItemArray<T>& value, ReadOne readOne, int32_t* error);
    bool ReadDeclarationTail(bool withValue, int32_t* error);

    // The latest DEF of each name: the name table searched from its end, without a linear walk.
    std::unordered_map<std::u16string, CVRMLNode*> latestDef;
    int32_t depth = 0;            // node statements open on the stack
    int32_t declarationDepth = 0; // inside a declared field's value, whose nodes are dropped
};

// The message of a syntax error number, "" for an unknown one.
const char16_t* VRMLSyntaxMessage(int32_t number);
