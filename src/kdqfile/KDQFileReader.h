// CKDQFileReader: reads a structured data file of any variant item by item, as its caller names them.
#pragma once

#include "kdqfile/KDQIdTable.h"
#include "kdqfile/KDQTypes.h"

#include "foundation/containers/HeapBuffer.h"
#include "foundation/containers/PtrList.h"
#include "foundation/containers/StrWList.h"
#include "foundation/core/Object.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CBufferedFileStream;
class CCryptStream;
class CStream;

// Objects nested deeper than this are refused: callers read nested objects recursively.
inline constexpr int32_t kKDQMaxObjectDepth = 1000;

// Every operation returns true with *error 0, or false with *error set: 60 for format errors (the
// message, with its position, in GetErrorText) or the stream's code. Arrays other than str and
// filelink come back in the reader's element buffer, valid until the next array read.
class CKDQFileReader : public IKDQFileReader {
public:
    // On failure *error is set and the reader is good only for deletion.
    CKDQFileReader(const StrW* path, bool refuseText, const void* key, int32_t keyLength, int32_t* error);
    // Reads from a stream that the reader takes over (deletes), positioned at the file's start; links
    // are resolved against `folder`. For bodies that do not come from a file of their own.
    CKDQFileReader(CStream* source, const StrW& folder, bool refuseText, const void* key, int32_t keyLength,
                   int32_t* error);
    ~CKDQFileReader() override;

#define KDQ_READ_PAIR(Type, T)                                                                     \
    bool Read##Type(const char16_t* name, T* value, int32_t* error) override;                      \
    bool Read##Type##Array(const char16_t* name, int32_t* count, T** elements, int32_t* error) override;

    bool ReadStructDef(const char16_t* name, const SKDQStructMember* members, int32_t* error) override;
    // Sets the error text "Class type mismatch." and returns 60.
    int32_t ClassTypeMismatch() override;
    const StrW* GetErrorText() override;
    int32_t GetMode() override;
    KDQ_READ_PAIR(Argb, uint32_t)
    KDQ_READ_PAIR(Bool, uint8_t)
    KDQ_READ_PAIR(Date, double)
    KDQ_READ_PAIR(DateTime, double)
    KDQ_READ_PAIR(Double, double)
    KDQ_READ_PAIR(Double2, SDouble2)
    KDQ_READ_PAIR(Double3, SDouble3)
    KDQ_READ_PAIR(Double4, SDouble4)
    KDQ_READ_PAIR(Double4x4, SDouble4x4)
    bool ReadFileLink(const char16_t* name, StrW* value, int32_t* error) override;
    bool ReadFileLinkArray(const char16_t* name, CStrWList<void>* list, int32_t* error) override;
    KDQ_READ_PAIR(Float, float)
    KDQ_READ_PAIR(Float2, SFloat2)
    KDQ_READ_PAIR(Float3, SFloat3)
    KDQ_READ_PAIR(Float4, SFloat4)
    KDQ_READ_PAIR(Float4x4, SFloat4x4)
    KDQ_READ_PAIR(Geo2, SDouble2)
    KDQ_READ_PAIR(Geo3, SDouble3)
    KDQ_READ_PAIR(GUID, GUID)
    KDQ_READ_PAIR(Int8, int8_t)
    KDQ_READ_PAIR(Int16, int16_t)
    KDQ_READ_PAIR(Int32, int32_t)
    KDQ_READ_PAIR(Int64, int64_t)
    bool ReadObjectBegin(const char16_t* className, int32_t* error) override;
    bool ReadObjectClass(StrW* className, int32_t* error) override;
    bool ReadObjectEnd(int32_t* error) override;
    KDQ_READ_PAIR(ObjRef, void*)
    KDQ_READ_PAIR(Point, SKDQPoint)
    bool ReadStr(const char16_t* name, StrW* value, int32_t* error) override;
    bool ReadStrArray(const char16_t* name, CStrWList<void>* list, int32_t* error) override;
    bool ReadStruct(const char16_t* name, const SKDQStructMember* members, void* record, int32_t* error) override;
    bool ReadStructArray(const char16_t* name, const SKDQStructMember* members, int32_t* count,
                         void** records, int32_t* error) override;
    KDQ_READ_PAIR(Time, double)
    KDQ_READ_PAIR(UInt8, uint8_t)
    KDQ_READ_PAIR(UInt16, uint16_t)
    KDQ_READ_PAIR(UInt32, uint32_t)
    KDQ_READ_PAIR(Version, uint32_t)
    bool RegisterObject(void* object, int32_t* error) override;

#undef KDQ_READ_PAIR

    // The walker of the conversion and the dependency listing: reads whatever item comes next.
    // False at the end of the body with *error 0, or on an error. Object begins leave their id
    // pending for RegisterObject; a structure definition's members follow with ReadItemStructDef;
    // a property's values follow with ReadItemValues.
    bool ReadNextItem(CItemArray<uint8_t>& stack, StrW* name, StrW* className, uint8_t* code,
                      const SKDQStructDef** def, int32_t* count, int32_t* error);
    bool ReadItemStructDef(const StrW& name, const SKDQStructDef** def, int32_t* error);
    // Values as stored (links without the folder): a single value into `single` (a StrW for str and
    // filelink, else at least 128 bytes), str and filelink arrays into `strings`, other arrays and
    // every structure value into the element buffer.
    bool ReadItemValues(uint8_t code, int32_t count, const SKDQStructDef* def, void* single,
                        CStrWList<void>* strings, int32_t* error);
    const void* ElementBuffer() const { return elementBuffer; }
    int32_t ElementBufferSize() const { return elementBufferSize; }
    // Hands the element buffer to the caller (library heap, freed with MemMgrHeapFree), so that a large
    // array is kept without a copy; the next array read allocates a new buffer.
    void* TakeElementBuffer();
    // One value of a type in its text form at the cursor of a text body (the value-type table's text
    // reader): str and filelink into a StrW, references into a void*.
    bool ReadTextValue(uint8_t code, void* value, int32_t* error) { return TxtReadOne(code, value, error); }

    // The next item without reading it: a property's name and type code (array flag included,
    // kKDQStruct for structure values), an object's class with kKDQObjectBegin, a structure
    // definition's name with kKDQStructDefBegin, or kKDQObjectEnd with an empty name. Lets a loader
    // choose between layouts of one kind. Plain bodies only: an enciphered one cannot step back.
    bool PeekItem(StrW* name, uint8_t* code, int32_t* error);

    // Reads past a text array ("str" array), checked as ReadStrArray checks it, keeping nothing: for
    // loaders that drop the texts.
    bool SkipStrArray(const char16_t* name, int32_t* error);

    // The folder put in front of stored file links.
    const StrW& Folder() const { return folder; }
    int32_t DefinitionCount() const { return structDefs.count; }

protected:
    // One property of a fixed-size type: header, then the value or values.
    bool ReadFixed(const char16_t* name, uint8_t code, void* value, int32_t* error);
    bool ReadFixedArray(const char16_t* name, uint8_t code, int32_t* count, void** elements, int32_t* error);
    bool ReadStrings(const char16_t* name, uint8_t code, CStrWList<void>* list, int32_t* error);
    bool ReadString(const char16_t* name, uint8_t code, StrW* value, int32_t* error);

    // False with an error while the construction has failed.
    bool Usable(int32_t* error);
    // A null pointer where the operation reads or fills one: false with 0xc, nothing read.
    bool Refuse(int32_t* error);
    // Sets the error text (position prefix and message) and returns false with error 60. Cold: the
    // compiler moves each caller's message building out of the reading path, which stays short.
    [[gnu::cold]] bool Fail(const StrW& message, int32_t* error);
    StrW PositionPrefix() const;

    // Binary body pieces.
    bool ReadBytes(void* buffer, int64_t count, int32_t* error);
    bool ReadShortString(StrW* text, int32_t* error);
    // An object's header: its id becomes the pending one, its class goes into className, or in
    // binary form into classUnits (256 units, zero-ended) when given.
    bool ReadObjectHeader(StrW* className, char16_t* classUnits, int32_t* error);
    bool ReadLongString(StrW* text, int32_t* error);
    // Reads the header of a property and checks its code and name; arrays read and check the count
    // against the bytes left (elementBytes each at least).
    bool ReadBinHeader(const char16_t* name, uint8_t code, int32_t* count, int64_t elementBytes, int32_t* error);
    bool CheckCount(int64_t count, int64_t elementBytes, int32_t* error);
    int64_t BytesLeft() const;
    // The object registered under an id; false (error set) when none.
    bool ResolveId(const StrW& id, void** object, int32_t* error);
    // A stored link becomes folder + link; links that leave the folder are refused.
    bool ResolveLink(StrW* link, int32_t* error);
    // The element buffer holds at least `bytes`.
    bool ReserveElements(int64_t bytes, int32_t* error);
    bool ReadStructDefMembers(SKDQStructDef* def, int32_t* error);

    void Open(bool refuseText, const void* key, int32_t keyLength, int32_t* error);
    bool WalkObjectBegin(StrW* id, StrW* className, int32_t* error);
    bool TxtReadNextItem(CItemArray<uint8_t>& stack, StrW* name, StrW* className, uint8_t* code,
                         const SKDQStructDef** def, int32_t* count, int32_t* error);
    bool ReadItemValue(uint8_t code, void* value, int32_t* error);
    bool ReadBinStructHeader(const StrW& name, const SKDQStructMember* members, uint8_t code, int32_t* count,
                             const SKDQStructDef** def, int32_t* error);

    // The text body (KDQTextReader.cpp).
    void TxtStart();
    void TxtSkip();
    bool TxtExpect(char16_t c, int32_t* error);
    // The identifier at the cursor where it stands in the text; the cursor moves past it and its spaces.
    bool TxtIdentSpan(const char16_t** start, int32_t* length);
    bool TxtIdent(StrW* ident);
    bool TxtIdentOrFail(StrW* ident, int32_t* error);
    StrW TxtFoundToken();
    bool TxtKeyword(const char16_t* keyword, const char16_t* message, int32_t* error);
    bool TxtInt(const struct KDQIntRange& range, int64_t* value, int32_t* error);
    bool TxtUInt64(uint64_t* value, int32_t* error);
    bool TxtDouble(double* value, int32_t* error);
    bool TxtFloat(float* value, int32_t* error);
    template <typename T, typename ReadOne>
    bool TxtTuple(T* values, int32_t n, ReadOne readOne, int32_t* error);
    bool TxtString(StrW* value, int32_t* error);
    static bool TxtEscape(const char16_t*& p, char16_t* c);
    bool TxtDate(double* value, int32_t* error);
    bool TxtTime(double* value, int32_t* error);
    // One value of a type at the cursor (str and filelink into a StrW, references into a void*).
    bool TxtReadOne(uint8_t code, void* value, int32_t* error);
    // Name, type (or structure name when def is given) and count; then the equals sign.
    bool TxtReadHeader(const StrW& name, uint8_t code, int32_t* count, const SKDQStructDef** def, int32_t* error);
    bool TxtReadStructDefBody(SKDQStructDef* def, int32_t* error);
    // "[" count "]", the count checked against the text that is left.
    bool TxtReadCount(uint8_t code, const SKDQStructDef* def, int32_t* count, int32_t* error);
    bool TxtReadRecord(const SKDQStructDef& def, uint8_t* record, int32_t* error);
    // n records into the element buffer, with the property's end.
    bool TxtReadRecords(const SKDQStructDef& def, int32_t n, int32_t* error);
    StrW TxtPositionPrefix() const;
    bool TxtReadValue(const StrW& name, uint8_t code, void* value, int32_t* error);
    bool TxtReadArray(const StrW& name, uint8_t code, int32_t* count, void** elements, int32_t* error);
    bool TxtReadStrings(const StrW& name, uint8_t code, CStrWList<void>* list, int32_t* error);
    bool TxtReadObjectHeader(StrW* id, StrW* className, int32_t* error);
    bool TxtPeekItem(StrW* name, uint8_t* code, int32_t* error);
    bool TxtReadObjectEnd(int32_t* error);
    // A new definition record with its members, to be matched by the caller.
    bool TxtReadStructDef(const StrW& name, SKDQStructDef** def, int32_t* error);
    bool TxtReadStruct(const StrW& name, const SKDQStructMember* members, void* record, int32_t* error);
    bool TxtReadStructArray(const StrW& name, const SKDQStructMember* members, int32_t* count, void** records,
                            int32_t* error);

    int32_t elementBufferSize = 0; // bytes
    uint8_t* elementBuffer = nullptr;
    CStream* body = nullptr; // not owned separately
    int32_t textSize = 0;    // code units, terminator not counted
    char16_t* text = nullptr;
    const char16_t* cursor = nullptr;
    CCryptStream* cipher = nullptr;
    StrW errorText;
    StrW folder;
    CStream* fileStream = nullptr; // the file (a buffered file stream) or the caller's stream
    int32_t mode = kKDQModeBinary;
    StrW pendingId;
    CKDQIdTable ids{false};
    CPtrList<SKDQStructDef> structDefs;
    int32_t depth = 0; // objects begun and not yet ended
    bool ready = false; // the header was accepted
    // The text position last reported: line and column of the unit at lineAt (null: none yet).
    mutable const char16_t* lineAt = nullptr;
    mutable int32_t lineNumber = 2;
    mutable int32_t columnNumber = 1;
};

// The block of an array that `reader` just returned, handed over when `elements` is the element buffer
// of a CKDQFileReader and that buffer is at most twice the array's `bytes` (the next array read makes a
// new one); null otherwise. Library heap, freed with MemMgrHeapFree.
void* KDQTakeArrayBlock(IKDQFileReader* reader, const void* elements, int64_t bytes);

// Keeps an array that `reader` just returned: without a copy where the reader hands its block over.
// A kept array costs one read of its bytes, into a block the library heap takes back for the next load.
template <typename T>
void KDQKeepArray(IKDQFileReader* reader, const T* elements, int32_t count, CHeapBuffer<T>& kept) {
    if (void* block = count > 0 ? KDQTakeArrayBlock(reader, elements, int64_t(count) * int64_t(sizeof(T))) : nullptr)
        kept.Adopt(static_cast<T*>(block), count);
    else
        kept.Assign(elements, count);
}
