// Structured data files as C++ hosts call them: the readers and writers that KDQFileReaderCreate and
// KDQFileWriterCreate hand out, with their operations in slot order.
#pragma once

#include "korvanel/KDQFile.h"
#include "korvanel/Object.hpp"
#include "korvanel/foundation/Dates.h"
#include "korvanel/foundation/Guid.h"
#include "korvanel/foundation/StringLists.hpp"
#include "korvanel/foundation/Strings.h"
#include "korvanel/foundation/Vectors.h"

// The value types of a file; a member table (SKDQStructMember) names them by these codes and ends
// with an entry of kKDQStructDefEnd. An array property's code has kKDQArray added.
enum KDQTypeCode : uint8_t {
    kKDQInvalid = 0,
    kKDQObjectBegin = 1,
    kKDQObjectEnd = 2,
    kKDQObjRef = 3,
    kKDQStructDefBegin = 4,
    kKDQStructDefEnd = 5,
    kKDQStruct = 6,
    kKDQInt8 = 8,
    kKDQInt16 = 9,
    kKDQInt32 = 10,
    kKDQInt64 = 11,
    kKDQUInt8 = 12,
    kKDQUInt16 = 13,
    kKDQUInt32 = 14,
    kKDQUInt64 = 15,
    kKDQFloat = 16,
    kKDQFloat2 = 17,
    kKDQFloat3 = 18,
    kKDQFloat4 = 19,
    kKDQFloat4x4 = 20,
    kKDQDouble = 21,
    kKDQDouble2 = 22,
    kKDQDouble3 = 23,
    kKDQDouble4 = 24,
    kKDQDouble4x4 = 25,
    kKDQDate = 26,
    kKDQTime = 27,
    kKDQDateTime = 28,
    kKDQBool = 29,
    kKDQStr = 33,
    kKDQGuid = 34,
    kKDQVersion = 35,
    kKDQPoint = 36,
    kKDQArgb = 37,
    kKDQFileLink = 38,
    kKDQGeo2 = 39,
    kKDQGeo3 = 40,
    kKDQArray = 0x80,
};

// IKDQFileReader* reader = KvInterfaceOf<IKDQFileReader>(KDQFileReaderCreate(...));
// Properties are read in the order they were written, each by its name and type. Every operation
// returns true with *error 0, or false with *error set: 60 for format errors (the message, with its
// position, in GetErrorText) or the stream's code. Arrays other than str and filelink come back in the
// reader's element buffer, valid until the next array read; the host copies what it keeps. Texts it
// fills (StrW*) must be records made by StrWCreate (another is refused with 0xc and left as it was),
// lists are made by StrWListCreate (KvStrWListOf). A null name, class name, value, count, elements,
// list, members or record gives false with 0xc and reads nothing; only the error slot and
// RegisterObject's object may be null.
class IKDQFileReader : public CObject {
public:
    virtual bool ReadStructDef(const char16_t* name, const SKDQStructMember* members, int32_t* error) = 0;
    // Sets the error text "Class type mismatch." and returns 60.
    virtual int32_t ClassTypeMismatch() = 0;
    virtual const StrW* GetErrorText() = 0;
    // 0 binary, 1 enciphered, 2 text.
    virtual int32_t GetMode() = 0;
    virtual bool ReadArgb(const char16_t* name, uint32_t* value, int32_t* error) = 0;
    virtual bool ReadArgbArray(const char16_t* name, int32_t* count, uint32_t** elements, int32_t* error) = 0;
    virtual bool ReadBool(const char16_t* name, uint8_t* value, int32_t* error) = 0;
    virtual bool ReadBoolArray(const char16_t* name, int32_t* count, uint8_t** elements, int32_t* error) = 0;
    virtual bool ReadDate(const char16_t* name, DateTime* value, int32_t* error) = 0;
    virtual bool ReadDateArray(const char16_t* name, int32_t* count, DateTime** elements, int32_t* error) = 0;
    virtual bool ReadDateTime(const char16_t* name, DateTime* value, int32_t* error) = 0;
    virtual bool ReadDateTimeArray(const char16_t* name, int32_t* count, DateTime** elements,
                                   int32_t* error) = 0;
    virtual bool ReadDouble(const char16_t* name, double* value, int32_t* error) = 0;
    virtual bool ReadDoubleArray(const char16_t* name, int32_t* count, double** elements, int32_t* error) = 0;
    virtual bool ReadDouble2(const char16_t* name, SDouble2* value, int32_t* error) = 0;
    virtual bool ReadDouble2Array(const char16_t* name, int32_t* count, SDouble2** elements,
                                  int32_t* error) = 0;
    virtual bool ReadDouble3(const char16_t* name, SDouble3* value, int32_t* error) = 0;
    virtual bool ReadDouble3Array(const char16_t* name, int32_t* count, SDouble3** elements,
                                  int32_t* error) = 0;
    virtual bool ReadDouble4(const char16_t* name, SDouble4* value, int32_t* error) = 0;
    virtual bool ReadDouble4Array(const char16_t* name, int32_t* count, SDouble4** elements,
                                  int32_t* error) = 0;
    virtual bool ReadDouble4x4(const char16_t* name, SDouble4x4* value, int32_t* error) = 0;
    virtual bool ReadDouble4x4Array(const char16_t* name, int32_t* count, SDouble4x4** elements,
                                    int32_t* error) = 0;
    // The folder of the file followed by the stored link.
    virtual bool ReadFileLink(const char16_t* name, StrW* value, int32_t* error) = 0;
    virtual bool ReadFileLinkArray(const char16_t* name, CStrWList<void>* list, int32_t* error) = 0;
    virtual bool ReadFloat(const char16_t* name, float* value, int32_t* error) = 0;
    virtual bool ReadFloatArray(const char16_t* name, int32_t* count, float** elements, int32_t* error) = 0;
    virtual bool ReadFloat2(const char16_t* name, SFloat2* value, int32_t* error) = 0;
    virtual bool ReadFloat2Array(const char16_t* name, int32_t* count, SFloat2** elements,
                                 int32_t* error) = 0;
    virtual bool ReadFloat3(const char16_t* name, SFloat3* value, int32_t* error) = 0;
    virtual bool ReadFloat3Array(const char16_t* name, int32_t* count, SFloat3** elements,
                                 int32_t* error) = 0;
    virtual bool ReadFloat4(const char16_t* name, SFloat4* value, int32_t* error) = 0;
    virtual bool ReadFloat4Array(const char16_t* name, int32_t* count, SFloat4** elements,
                                 int32_t* error) = 0;
    virtual bool ReadFloat4x4(const char16_t* name, SFloat4x4* value, int32_t* error) = 0;
    virtual bool ReadFloat4x4Array(const char16_t* name, int32_t* count, SFloat4x4** elements,
                                   int32_t* error) = 0;
    virtual bool ReadGeo2(const char16_t* name, SDouble2* value, int32_t* error) = 0;
    virtual bool ReadGeo2Array(const char16_t* name, int32_t* count, SDouble2** elements, int32_t* error) = 0;
    virtual bool ReadGeo3(const char16_t* name, SDouble3* value, int32_t* error) = 0;
    virtual bool ReadGeo3Array(const char16_t* name, int32_t* count, SDouble3** elements, int32_t* error) = 0;
    virtual bool ReadGUID(const char16_t* name, KvGUID* value, int32_t* error) = 0;
    virtual bool ReadGUIDArray(const char16_t* name, int32_t* count, KvGUID** elements, int32_t* error) = 0;
    virtual bool ReadInt8(const char16_t* name, int8_t* value, int32_t* error) = 0;
    virtual bool ReadInt8Array(const char16_t* name, int32_t* count, int8_t** elements, int32_t* error) = 0;
    virtual bool ReadInt16(const char16_t* name, int16_t* value, int32_t* error) = 0;
    virtual bool ReadInt16Array(const char16_t* name, int32_t* count, int16_t** elements, int32_t* error) = 0;
    virtual bool ReadInt32(const char16_t* name, int32_t* value, int32_t* error) = 0;
    virtual bool ReadInt32Array(const char16_t* name, int32_t* count, int32_t** elements, int32_t* error) = 0;
    virtual bool ReadInt64(const char16_t* name, int64_t* value, int32_t* error) = 0;
    virtual bool ReadInt64Array(const char16_t* name, int32_t* count, int64_t** elements, int32_t* error) = 0;
    virtual bool ReadObjectBegin(const char16_t* className, int32_t* error) = 0;
    virtual bool ReadObjectClass(StrW* className, int32_t* error) = 0;
    virtual bool ReadObjectEnd(int32_t* error) = 0;
    // The object registered for the stored reference.
    virtual bool ReadObjRef(const char16_t* name, void** value, int32_t* error) = 0;
    virtual bool ReadObjRefArray(const char16_t* name, int32_t* count, void*** elements, int32_t* error) = 0;
    virtual bool ReadPoint(const char16_t* name, SKDQPoint* value, int32_t* error) = 0;
    virtual bool ReadPointArray(const char16_t* name, int32_t* count, SKDQPoint** elements,
                                int32_t* error) = 0;
    virtual bool ReadStr(const char16_t* name, StrW* value, int32_t* error) = 0;
    virtual bool ReadStrArray(const char16_t* name, CStrWList<void>* list, int32_t* error) = 0;
    virtual bool ReadStruct(const char16_t* name, const SKDQStructMember* members, void* record,
                            int32_t* error) = 0;
    virtual bool ReadStructArray(const char16_t* name, const SKDQStructMember* members, int32_t* count,
                                 void** records, int32_t* error) = 0;
    virtual bool ReadTime(const char16_t* name, DateTime* value, int32_t* error) = 0;
    virtual bool ReadTimeArray(const char16_t* name, int32_t* count, DateTime** elements, int32_t* error) = 0;
    virtual bool ReadUInt8(const char16_t* name, uint8_t* value, int32_t* error) = 0;
    virtual bool ReadUInt8Array(const char16_t* name, int32_t* count, uint8_t** elements, int32_t* error) = 0;
    virtual bool ReadUInt16(const char16_t* name, uint16_t* value, int32_t* error) = 0;
    virtual bool ReadUInt16Array(const char16_t* name, int32_t* count, uint16_t** elements,
                                 int32_t* error) = 0;
    virtual bool ReadUInt32(const char16_t* name, uint32_t* value, int32_t* error) = 0;
    virtual bool ReadUInt32Array(const char16_t* name, int32_t* count, uint32_t** elements,
                                 int32_t* error) = 0;
    virtual bool ReadVersion(const char16_t* name, uint32_t* value, int32_t* error) = 0;
    virtual bool ReadVersionArray(const char16_t* name, int32_t* count, uint32_t** elements,
                                  int32_t* error) = 0;
    // Registers the host's object for the id of the object begun last, for later references.
    virtual bool RegisterObject(void* object, int32_t* error) = 0;
};

// IKDQFileWriter* writer = KvInterfaceOf<IKDQFileWriter>(KDQFileWriterCreate(...));
// Every operation returns true, or false with *error set (61 with GetErrorText for the writer's own
// messages, 20 for a file link outside the file's folder or climbing out of it, with GetErrorText
// naming the file, or the stream's code). Deleting the writer finishes a file that was neither
// finished nor discarded. A null name, value, path, list, class name, members or data (values with a
// count above 0) gives false with 0xc and writes nothing; the error slot and the object of
// WriteObjectBegin and WriteObjRef (a null reference) may be null.
class IKDQFileWriter : public CObject {
public:
    virtual const StrW* GetErrorText() = 0;
    virtual bool WriteArgb(const char16_t* name, uint32_t value, int32_t* error) = 0;
    virtual bool WriteArgbArray(const char16_t* name, int32_t count, const uint32_t* values,
                                int32_t* error) = 0;
    virtual bool WriteBool(const char16_t* name, int32_t value, int32_t* error) = 0;
    virtual bool WriteBoolArray(const char16_t* name, int32_t count, const uint8_t* values,
                                int32_t* error) = 0;
    virtual bool WriteDate(const char16_t* name, DateTime value, int32_t* error) = 0;
    virtual bool WriteDateArray(const char16_t* name, int32_t count, const DateTime* values,
                                int32_t* error) = 0;
    virtual bool WriteDateTime(const char16_t* name, DateTime value, int32_t* error) = 0;
    virtual bool WriteDateTimeArray(const char16_t* name, int32_t count, const DateTime* values,
                                    int32_t* error) = 0;
    virtual bool WriteDouble(const char16_t* name, double value, int32_t* error) = 0;
    virtual bool WriteDoubleArray(const char16_t* name, int32_t count, const double* values,
                                  int32_t* error) = 0;
    virtual bool WriteDouble2(const char16_t* name, const SDouble2* value, int32_t* error) = 0;
    virtual bool WriteDouble2Array(const char16_t* name, int32_t count, const SDouble2* values,
                                   int32_t* error) = 0;
    virtual bool WriteDouble3(const char16_t* name, const SDouble3* value, int32_t* error) = 0;
    virtual bool WriteDouble3Array(const char16_t* name, int32_t count, const SDouble3* values,
                                   int32_t* error) = 0;
    virtual bool WriteDouble4(const char16_t* name, const SDouble4* value, int32_t* error) = 0;
    virtual bool WriteDouble4Array(const char16_t* name, int32_t count, const SDouble4* values,
                                   int32_t* error) = 0;
    virtual bool WriteDouble4x4(const char16_t* name, const SDouble4x4* value, int32_t* error) = 0;
    virtual bool WriteDouble4x4Array(const char16_t* name, int32_t count, const SDouble4x4* values,
                                     int32_t* error) = 0;
    // The full path of the linked file; it must lie in the written file's folder.
    virtual bool WriteFileLink(const char16_t* name, const StrW* path, int32_t* error) = 0;
    virtual bool WriteFileLinkArray(const char16_t* name, const CStrWList<void>* paths, int32_t* error) = 0;
    virtual bool WriteFloat(const char16_t* name, float value, int32_t* error) = 0;
    virtual bool WriteFloatArray(const char16_t* name, int32_t count, const float* values,
                                 int32_t* error) = 0;
    virtual bool WriteFloat2(const char16_t* name, const SFloat2* value, int32_t* error) = 0;
    virtual bool WriteFloat2Array(const char16_t* name, int32_t count, const SFloat2* values,
                                  int32_t* error) = 0;
    virtual bool WriteFloat3(const char16_t* name, const SFloat3* value, int32_t* error) = 0;
    virtual bool WriteFloat3Array(const char16_t* name, int32_t count, const SFloat3* values,
                                  int32_t* error) = 0;
    virtual bool WriteFloat4(const char16_t* name, const SFloat4* value, int32_t* error) = 0;
    virtual bool WriteFloat4Array(const char16_t* name, int32_t count, const SFloat4* values,
                                  int32_t* error) = 0;
    virtual bool WriteFloat4x4(const char16_t* name, const SFloat4x4* value, int32_t* error) = 0;
    virtual bool WriteFloat4x4Array(const char16_t* name, int32_t count, const SFloat4x4* values,
                                    int32_t* error) = 0;
    virtual bool WriteGeo2(const char16_t* name, const SDouble2* value, int32_t* error) = 0;
    virtual bool WriteGeo2Array(const char16_t* name, int32_t count, const SDouble2* values,
                                int32_t* error) = 0;
    virtual bool WriteGeo3(const char16_t* name, const SDouble3* value, int32_t* error) = 0;
    virtual bool WriteGeo3Array(const char16_t* name, int32_t count, const SDouble3* values,
                                int32_t* error) = 0;
    virtual bool WriteGUID(const char16_t* name, const KvGUID* value, int32_t* error) = 0;
    virtual bool WriteGUIDArray(const char16_t* name, int32_t count, const KvGUID* values,
                                int32_t* error) = 0;
    virtual bool WriteInt8(const char16_t* name, int32_t value, int32_t* error) = 0;
    virtual bool WriteInt8Array(const char16_t* name, int32_t count, const int8_t* values,
                                int32_t* error) = 0;
    virtual bool WriteInt16(const char16_t* name, int32_t value, int32_t* error) = 0;
    virtual bool WriteInt16Array(const char16_t* name, int32_t count, const int16_t* values,
                                 int32_t* error) = 0;
    virtual bool WriteInt32(const char16_t* name, int32_t value, int32_t* error) = 0;
    virtual bool WriteInt32Array(const char16_t* name, int32_t count, const int32_t* values,
                                 int32_t* error) = 0;
    virtual bool WriteInt64(const char16_t* name, int64_t value, int32_t* error) = 0;
    virtual bool WriteInt64Array(const char16_t* name, int32_t count, const int64_t* values,
                                 int32_t* error) = 0;
    // `object` is the host's address for the object, the key of later references to it.
    virtual bool WriteObjectBegin(const void* object, const StrW* className, int32_t* error) = 0;
    virtual bool WriteObjectEnd(int32_t* error) = 0;
    virtual bool WriteObjRef(const char16_t* name, const void* value, int32_t* error) = 0;
    virtual bool WriteObjRefArray(const char16_t* name, int32_t count, void* const* values,
                                  int32_t* error) = 0;
    virtual bool WritePoint(const char16_t* name, const SKDQPoint* value, int32_t* error) = 0;
    virtual bool WritePointArray(const char16_t* name, int32_t count, const SKDQPoint* values,
                                 int32_t* error) = 0;
    virtual bool WriteStr(const char16_t* name, const StrW* value, int32_t* error) = 0;
    virtual bool WriteStrArray(const char16_t* name, const CStrWList<void>* texts, int32_t* error) = 0;
    virtual bool WriteStruct(const char16_t* name, const SKDQStructMember* members, const void* data,
                             int32_t* error) = 0;
    virtual bool WriteStructArray(const char16_t* name, const SKDQStructMember* members, int32_t count,
                                  const void* data, int32_t* error) = 0;
    virtual bool WriteStructDef(const char16_t* name, const SKDQStructMember* members, int32_t* error) = 0;
    virtual bool WriteTime(const char16_t* name, DateTime value, int32_t* error) = 0;
    virtual bool WriteTimeArray(const char16_t* name, int32_t count, const DateTime* values,
                                int32_t* error) = 0;
    virtual bool WriteUInt8(const char16_t* name, uint32_t value, int32_t* error) = 0;
    virtual bool WriteUInt8Array(const char16_t* name, int32_t count, const uint8_t* values,
                                 int32_t* error) = 0;
    virtual bool WriteUInt16(const char16_t* name, uint32_t value, int32_t* error) = 0;
    virtual bool WriteUInt16Array(const char16_t* name, int32_t count, const uint16_t* values,
                                  int32_t* error) = 0;
    virtual bool WriteUInt32(const char16_t* name, uint32_t value, int32_t* error) = 0;
    virtual bool WriteUInt32Array(const char16_t* name, int32_t count, const uint32_t* values,
                                  int32_t* error) = 0;
    virtual bool WriteVersion(const char16_t* name, uint32_t value, int32_t* error) = 0;
    virtual bool WriteVersionArray(const char16_t* name, int32_t count, const uint32_t* values,
                                   int32_t* error) = 0;
    // As KDQFileWriterFinish: completes the file and puts it in place; the first failure is returned.
    virtual bool Finish(int32_t* error) = 0;
    // As KDQFileWriterDiscard: drops the new file and keeps the old one.
    virtual void Discard() = 0;
};
