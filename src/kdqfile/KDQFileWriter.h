// CKDQFileWriter: writes one structured data file in the binary, enciphered or text variant.
#pragma once

#include "kdqfile/KDQIdTable.h"
#include "kdqfile/KDQTypes.h"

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

// The file is written under a temporary name and replaces the target only when Finish (or the
// destructor, when nobody called Finish) has written, flushed and closed it without error; a writer
// whose construction failed, a failed stream write or Discard leave the old file untouched.
// Every operation returns true, or false with *error set (61 with GetErrorText for the writer's own
// messages, 20 for a file link outside the file's folder with GetErrorText naming the file, or the
// stream's code).
using KDQObjectPtr = void*;

class CKDQFileWriter : public IKDQFileWriter {
public:
    // mode 0 binary, 1 enciphered (key of 16 to 256 bytes), 2 text. Test *error before anything else.
    CKDQFileWriter(const StrW* path, int32_t mode, const void* key, int32_t keyLength, int32_t* error);
    // Finishes when nobody did; a failure there reaches nobody, so callers that care call Finish.
    ~CKDQFileWriter() override;

#define KDQ_WRITE_PAIR(Type, Arg, T)                                                               \
    bool Write##Type(const char16_t* name, Arg value, int32_t* error) override;                    \
    bool Write##Type##Array(const char16_t* name, int32_t count, const T* values, int32_t* error) override;

    const StrW* GetErrorText() override;
    KDQ_WRITE_PAIR(Argb, uint32_t, uint32_t)
    KDQ_WRITE_PAIR(Bool, int32_t, uint8_t)
    KDQ_WRITE_PAIR(Date, double, double)
    KDQ_WRITE_PAIR(DateTime, double, double)
    KDQ_WRITE_PAIR(Double, double, double)
    KDQ_WRITE_PAIR(Double2, const SDouble2*, SDouble2)
    KDQ_WRITE_PAIR(Double3, const SDouble3*, SDouble3)
    KDQ_WRITE_PAIR(Double4, const SDouble4*, SDouble4)
    KDQ_WRITE_PAIR(Double4x4, const SDouble4x4*, SDouble4x4)
    bool WriteFileLink(const char16_t* name, const StrW* path, int32_t* error) override;
    bool WriteFileLinkArray(const char16_t* name, const CStrWList<void>* paths, int32_t* error) override;
    KDQ_WRITE_PAIR(Float, float, float)
    KDQ_WRITE_PAIR(Float2, const SFloat2*, SFloat2)
    KDQ_WRITE_PAIR(Float3, const SFloat3*, SFloat3)
    KDQ_WRITE_PAIR(Float4, const SFloat4*, SFloat4)
    KDQ_WRITE_PAIR(Float4x4, const SFloat4x4*, SFloat4x4)
    KDQ_WRITE_PAIR(Geo2, const SDouble2*, SDouble2)
    KDQ_WRITE_PAIR(Geo3, const SDouble3*, SDouble3)
    KDQ_WRITE_PAIR(GUID, const GUID*, GUID)
    KDQ_WRITE_PAIR(Int8, int32_t, int8_t)
    KDQ_WRITE_PAIR(Int16, int32_t, int16_t)
    KDQ_WRITE_PAIR(Int32, int32_t, int32_t)
    KDQ_WRITE_PAIR(Int64, int64_t, int64_t)
    bool WriteObjectBegin(const void* object, const StrW* className, int32_t* error) override;
    bool WriteObjectEnd(int32_t* error) override;
    KDQ_WRITE_PAIR(ObjRef, const void*, KDQObjectPtr)
    KDQ_WRITE_PAIR(Point, const SKDQPoint*, SKDQPoint)
    bool WriteStr(const char16_t* name, const StrW* value, int32_t* error) override;
    bool WriteStrArray(const char16_t* name, const CStrWList<void>* texts, int32_t* error) override;
    bool WriteStruct(const char16_t* name, const SKDQStructMember* members, const void* data, int32_t* error) override;
    bool WriteStructArray(const char16_t* name, const SKDQStructMember* members, int32_t count,
                          const void* data, int32_t* error) override;
    bool WriteStructDef(const char16_t* name, const SKDQStructMember* members, int32_t* error) override;
    KDQ_WRITE_PAIR(Time, double, double)
    KDQ_WRITE_PAIR(UInt8, uint32_t, uint8_t)
    KDQ_WRITE_PAIR(UInt16, uint32_t, uint16_t)
    KDQ_WRITE_PAIR(UInt32, uint32_t, uint32_t)
    KDQ_WRITE_PAIR(Version, uint32_t, uint32_t)
    // Writes out, flushes and closes the file and puts it in place of the target. The first failure
    // of any stream write, or of this last step, is reported and the old file stays. Later calls
    // answer the same.
    bool Finish(int32_t* error) override;
    // The folder that stored file links are relative to.
    const StrW& Folder() const { return folder; }
    // Drops the new file and keeps the old one; nothing can be written afterwards.
    void Discard() override;

#undef KDQ_WRITE_PAIR

    // Internal steps, also driven directly by the conversion between variants. For str and filelink
    // values pass a StrW (arrays: a CStrWList<void>); file links are stored as given.
    bool WritePropertyHeader(const StrW& name, uint8_t code, int32_t count, int32_t* error);
    bool WriteValue(uint8_t code, const void* value, int32_t* error);
    bool WriteArrayValues(uint8_t code, int32_t count, const void* elements, int32_t* error);
    bool WriteStructDefHeader(const StrW& name, int32_t* error);
    bool WriteStructDefMembers(const SKDQStructDef& def, int32_t* error);
    bool WriteStructHeader(const StrW& name, const SKDQStructDef& def, uint8_t code, int32_t count, int32_t* error);
    bool WriteStructValue(const SKDQStructDef& def, const void* record, int32_t* error);
    bool WriteStructArrayValues(const SKDQStructDef& def, int32_t count, const void* records, int32_t* error);
    bool WriteText(const StrW& text, int32_t* error);
    bool WriteChars(const char16_t* units, int32_t count, int32_t* error);
    StrW NextObjectId(const StrW& className);
    // Registers a definition record built by the caller (the writer then owns it).
    void AddStructDef(SKDQStructDef* def) { structDefs.Append(def); }
    const SKDQStructDef* FindStructDef(const SKDQStructMember* members) const;

    // One value's text (the value-type table's text writer), without the end of the property.
    bool WriteTextValue(uint8_t code, const void* value, int32_t* error) { return TxtWriteOne(code, value, error); }

    int32_t GetLevel() const { return level; }
    int32_t GetColumn() const { return column; }
    int32_t GetLine() const { return line; }
    int32_t GetMode() const { return mode; }

protected:
    // The constructor's work: the file and its header.
    void Start(const StrW& path, const void* key, int32_t keyLength, int32_t* error);
    bool Put(const void* bytes, int64_t count, int32_t* error);
    bool PutPropertyHeader(const char16_t* name, int32_t length, uint8_t code, int32_t count, int32_t* error);
    bool PutLongString(const StrW& text, int32_t* error);
    bool PutReference(const void* object, int32_t* error);
    bool Fail61(const char16_t* message, int32_t* error);
    // A null pointer where the operation needs one: false with 0xc, nothing written.
    bool Refuse(int32_t* error);
    bool WriteFixed(const char16_t* name, uint8_t code, const void* value, int32_t* error);
    bool WriteFixedArray(const char16_t* name, uint8_t code, int32_t count, const void* values, int32_t* error);
    // The stored form of a link: the path behind the file's folder; false when it lies elsewhere.
    bool RelativeLink(const StrW& path, StrW* link) const;
    // 20, with an error text that names the file, so that a user knows which link to move.
    bool RefuseLink(const char16_t* name, const StrW& path, int32_t* error);
    StrW Indentation(int32_t atLevel) const;
    // Text pieces (KDQTextWriter.cpp).
    // "name: type = " or "name: type[count] = ", opening one level for the values.
    bool TxtPropertyHeader(const StrW& name, const StrW& typeName, uint8_t code, int32_t count, int32_t* error);
    bool TxtWriteValue(uint8_t code, const void* value, int32_t* error);
    bool TxtWriteArrayValues(uint8_t code, int32_t count, const void* elements, int32_t* error);
    // One value's text, without the end of the property.
    bool TxtWriteOne(uint8_t code, const void* value, int32_t* error);
    bool TxtWriteString(const StrW& value, int32_t* error);
    // 16 values row by row; isFloat: `values` holds floats.
    bool TxtWriteMatrix(const double* values, bool isFloat, int32_t* error);
    bool TxtWriteRecord(const SKDQStructDef& def, const uint8_t* record, int32_t* error);
    bool TxtEndProperty(int32_t* error);

    CSortedStrWList<void> classCounters; // object field: objects begun of that class, as an integer
    int32_t column = 0;
    int32_t line = 0;
    CCryptStream* cipher = nullptr;
    StrW errorText;
    int32_t mode;
    StrW folder;
    CBufferedFileStream* fileStream = nullptr;
    int32_t level = 0;
    CKDQIdTable objects{true};
    CStream* output = nullptr; // null until the header is written
    CPtrList<SKDQStructDef> structDefs;
    int32_t streamError = 0;   // the first failed stream write; the file is then never put in place
    int32_t startError = 0;    // what the construction reported
    bool digitClassSeen = false; // a class name ending in a digit was begun: ids may collide
    bool finished = false;
    int32_t finishError = 0;
};
