// The reader module's object model: reference-counted interfaces reached by method position, their
// interface ids, and the length-prefixed strings that cross to the module. The fake reader of the tests
// implements these same declarations.
#pragma once

#include "korvanel/foundation/Guid.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using SkpResult = int32_t;
// Results are signed 32-bit values whose top bit marks failure, which is why the codes below are
// cast from unsigned.
inline constexpr SkpResult kSkpOk = 0;
inline constexpr SkpResult kSkpNoInterface = int32_t(0x80004002u);
inline constexpr SkpResult kSkpPointer = int32_t(0x80004003u);
inline constexpr SkpResult kSkpFail = int32_t(0x80004005u);
inline constexpr SkpResult kSkpInvalidArg = int32_t(0x80070057u);
// The top bit makes a failure negative; zero and positive codes are success.
inline bool SkpFailed(SkpResult r) { return r < 0; }

// A string of UTF-16 units behind a 32-bit byte length, on the C heap, so that module and engine
// can free each other's strings.
using SkpString = char16_t*;
// Returns a pointer past the length prefix, or null when memory runs out. For three units the
// block takes 4 + 4 * 2 = 12 bytes, the prefix holds 6 and the text starts at offset 4. A null
// text gives an empty string.
inline SkpString SkpStringAlloc(const char16_t* text) {
    size_t units = 0;
    if (text)
        while (text[units])
            ++units;
    auto* block = static_cast<char*>(std::malloc(4 + (units + 1) * sizeof(char16_t)));
    if (!block)
        return nullptr;
    // The length is in bytes and leaves out the terminating zero.
    const uint32_t bytes = uint32_t(units * sizeof(char16_t));
    std::memcpy(block, &bytes, 4);
    auto* chars = reinterpret_cast<char16_t*>(block + 4);
    if (units)
        std::memcpy(chars, text, units * sizeof(char16_t));
    chars[units] = 0;
    return chars;
}
// Steps back over the prefix to the address malloc returned, so it accepts only strings laid out
// as in SkpStringAlloc. Null is ignored.
inline void SkpStringFree(SkpString text) {
    if (text)
        std::free(reinterpret_cast<char*>(text) - 4);
}
// Reads the prefix instead of searching for the zero, so units after an embedded zero count too: 6
// bytes give 3. Null gives 0.
inline uint32_t SkpStringUnits(SkpString text) {
    uint32_t bytes = 0;
    if (text)
        std::memcpy(&bytes, reinterpret_cast<char*>(text) - 4, 4);
    return bytes / sizeof(char16_t);
}

// Its three methods take the first positions, 0 to 2, of every interface below; hence the position
// numbers there start at 3. Declaration order is the binary contract with the module.
class ISkpUnknown {
public:
    virtual SkpResult QueryInterface(const KvGUID& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    // Protected, so that nobody deletes through an interface instead of calling Release, and not
    // virtual, because a virtual destructor would take up positions in the method table.
    ~ISkpUnknown() = default;
};

// Holds the place of a method that is not called, so that the ones after it keep their position.
// The number makes each name distinct; removing or reordering a slot would send later calls to the
// wrong method.
#define SKP_SLOT(n) virtual SkpResult Unused##n() = 0;

class ISkpReaderApplication : public ISkpUnknown {
public:
    // The path stays the caller's to free. The import also expects a success that leaves document
    // null.
    virtual SkpResult OpenModel(SkpString path, ISkpUnknown** document) = 0; // 3
};

class ISkpList : public ISkpUnknown {
public:
    virtual SkpResult GetCount(int32_t* count) = 0;                   // 3
    // The index counts from 0; the item arrives as a reference the caller releases.
    virtual SkpResult GetItem(int32_t index, ISkpUnknown** item) = 0; // 4
};

// The common container interface: the import queries the document, a component definition and a
// group for it and walks all three alike.
class ISkpReaderEntities : public ISkpUnknown {
public:
    SKP_SLOT(3)
    SKP_SLOT(4)
    virtual SkpResult GetFaces(ISkpList** list) = 0; // 5
    SKP_SLOT(6)
    SKP_SLOT(7)
    SKP_SLOT(8)
    SKP_SLOT(9)
    SKP_SLOT(10)
    virtual SkpResult GetGroups(ISkpList** list) = 0; // 11
    SKP_SLOT(12)
    SKP_SLOT(13)
    SKP_SLOT(14)
    virtual SkpResult GetComponentInstances(ISkpList** list) = 0; // 15
};

class ISkpReaderTransform : public ISkpUnknown {
public:
    // The caller provides room for 16 doubles; the import reads the translation from elements 12
    // to 14.
    virtual SkpResult GetMatrix(double* sixteen) = 0; // 3
};

class ISkpComponentInstance : public ISkpUnknown {
public:
    // Gives the definition as a plain ISkpUnknown, which must be queried for ISkpReaderEntities to
    // reach its contents.
    virtual SkpResult GetDefinition(ISkpUnknown** definition) = 0;    // 3
    virtual SkpResult GetTransform(ISkpReaderTransform** transform) = 0; // 4
};

// The transform is at position 5 here but at 4 in ISkpComponentInstance, so the two types cannot
// stand in for each other.
class ISkpGroup : public ISkpUnknown {
public:
    SKP_SLOT(3)
    SKP_SLOT(4)
    virtual SkpResult GetTransform(ISkpReaderTransform** transform) = 0; // 5
};

class ISkpReaderPoint : public ISkpUnknown {
public:
    SKP_SLOT(3)
    virtual SkpResult GetX(double* value) = 0; // 4
    virtual SkpResult GetY(double* value) = 0; // 5
    virtual SkpResult GetZ(double* value) = 0; // 6
};

// The import reads corners 1 to 3 of each polygon, taking every polygon as a triangle.
class ISkpReaderMesh : public ISkpUnknown {
public:
    virtual SkpResult GetPolygonCount(int32_t* count) = 0; // 3
    SKP_SLOT(4)
    SKP_SLOT(5)
    SKP_SLOT(6)
    SKP_SLOT(7)
    SKP_SLOT(8)
    SKP_SLOT(9)
    SKP_SLOT(10)
    SKP_SLOT(11)
    SKP_SLOT(12)
    virtual SkpResult GetPoint(int32_t polygon, int32_t corner, ISkpReaderPoint** point) = 0; // 13
};

class ISkpReaderTexCoords : public ISkpUnknown {
public:
    // Takes a point in the model's own units and coordinates, as ISkpReaderPoint returns it.
    virtual SkpResult GetFrontUVQ(double x, double y, double z, double* u, double* v, double* q) = 0; // 3
    virtual SkpResult GetBackUVQ(double x, double y, double z, double* u, double* v, double* q) = 0;  // 4
};

class ISkpReaderTexture : public ISkpUnknown {
public:
    SKP_SLOT(3)
    SKP_SLOT(4)
    SKP_SLOT(5)
    SKP_SLOT(6)
    SKP_SLOT(7)
    virtual SkpResult WriteImage(SkpString path) = 0; // 8
};

class ISkpReaderMaterial : public ISkpUnknown {
public:
    // The string passes to the caller, who frees it with SkpStringFree.
    virtual SkpResult GetName(SkpString* name) = 0;                 // 3
    // Nonzero means yes, here as in GetTextured and GetOpacityUsed; the import asks these before
    // it fetches the value itself.
    virtual SkpResult GetColorUsed(int32_t* used) = 0;              // 4
    virtual SkpResult GetTextured(int32_t* textured) = 0;           // 5
    // An OLE colour, which may name a system colour instead of holding one; TranslateColor in the
    // import resolves it.
    virtual SkpResult GetColor(uint32_t* oleColor) = 0;             // 6
    virtual SkpResult GetTexture(ISkpReaderTexture** texture) = 0;  // 7
    virtual SkpResult GetOpacity(double* opacity) = 0;              // 8
    virtual SkpResult GetOpacityUsed(int32_t* used) = 0;            // 9
};

class ISkpReaderFace : public ISkpUnknown {
public:
    SKP_SLOT(3)
    SKP_SLOT(4)
    SKP_SLOT(5)
    SKP_SLOT(6)
    SKP_SLOT(7)
    SKP_SLOT(8)
    SKP_SLOT(9)
    SKP_SLOT(10)
    SKP_SLOT(11)
    virtual SkpResult GetBackMaterial(ISkpReaderMaterial** material) = 0;  // 12
    // Either side may have no material; the import accepts null for both.
    virtual SkpResult GetFrontMaterial(ISkpReaderMaterial** material) = 0; // 13
    SKP_SLOT(14)
    virtual SkpResult GetTexCoords(int32_t a, int32_t b, int32_t c, ISkpReaderTexCoords** coords) = 0; // 15
    SKP_SLOT(16)
    virtual SkpResult GetMesh(int32_t flags, ISkpReaderTexCoords* coords, ISkpReaderMesh** mesh) = 0; // 17
};

#undef SKP_SLOT

// These ids select the interface in QueryInterface and must equal the module's own; for an id it
// does not know, an object answers kSkpNoInterface.
inline constexpr KvGUID kIIDSkpReaderApplication = {0xD9B338BF, 0x6B14, 0x4813, {0xAB, 0x17, 0xDA, 0x7E, 0x7C, 0x64, 0xCA, 0xB5}};
inline constexpr KvGUID kIIDSkpReaderEntities = {0x16BB046B, 0x9742, 0x4670, {0x81, 0xC0, 0x77, 0xC0, 0x80, 0x4E, 0x29, 0x31}};
inline constexpr KvGUID kIIDSkpReaderFace = {0x02228DDC, 0x5252, 0x499A, {0xB8, 0xDA, 0xEC, 0x7F, 0x1B, 0xBA, 0x1E, 0xD8}};
inline constexpr KvGUID kIIDSkpReaderTransform = {0x0EBA7013, 0x9266, 0x4F35, {0x90, 0x56, 0xB3, 0x18, 0x70, 0x00, 0x97, 0x3B}};
inline constexpr KvGUID kIIDSkpReaderMesh = {0x54860340, 0x05E1, 0x4837, {0xAE, 0xFC, 0xBD, 0x26, 0x5F, 0x7D, 0x93, 0x75}};
inline constexpr KvGUID kIIDSkpReaderPoint = {0x797A86D9, 0x8EC2, 0x4064, {0xBE, 0x94, 0xD4, 0xF5, 0x89, 0xFC, 0x1A, 0x53}};
inline constexpr KvGUID kIIDSkpReaderTexCoords = {0x2EE945F0, 0xDBAE, 0x4FF3, {0x81, 0x19, 0x64, 0xAF, 0x93, 0x78, 0xC0, 0x1D}};
inline constexpr KvGUID kIIDSkpReaderMaterial = {0xE405969E, 0x3C7C, 0x4E74, {0xB7, 0x3C, 0x5E, 0xA2, 0x78, 0xE9, 0xEB, 0x71}};
inline constexpr KvGUID kIIDSkpReaderTexture = {0xFE2473EA, 0x2BF1, 0x460B, {0xBC, 0x15, 0x3F, 0x95, 0x60, 0xF7, 0x8B, 0xA0}};

// The module's entry point: fills *application with a reference the caller owns; its result is not
// looked at.
using GetSketchUpSkpApplicationFunc = SkpResult (*)(ISkpUnknown** application);
