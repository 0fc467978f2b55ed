// CKDQFileWriter: header, binary body, object ids, references, structure definitions and file links.
#include "kdqfile/KDQFileWriter.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/NullArgs.h"
#include "foundation/io/BufferedFileStream.h"
#include "foundation/io/CryptStream.h"
#include "foundation/io/StreamFunctions.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/TextHelpers.h"

#include <bit>
#include <cstring>

// Writes one data file as a plain binary, enciphered binary or text stream, the mode being fixed
// at construction. The constructor opens the file and writes its header, and only then sets
// output, which the later writes need. A property goes out as a header (name, type code, array
// count) followed by its value or elements, and each step branches on the mode. References and
// structure properties depend on earlier calls: an object must have been begun, and a structure
// defined, before anything names it. Failed stream writes are remembered, and Finish uses them to
// decide whether the new file is kept or deleted.
static_assert(std::endian::native == std::endian::little, "binary bodies are memory images in little-endian order");

namespace {

constexpr int32_t kFileBufferSize = 4096;
// Put takes 64-bit counts while the stream gets an int32_t count, so larger blocks are cut into
// pieces of 2^30 bytes, which fit.
constexpr int64_t kWritePiece = int64_t(1) << 30;
constexpr int32_t kShortStringMax = 255;

// Collects the small pieces of one binary item so that they reach the stream in one write.
class ItemBytes {
public:
    void Byte(uint8_t value) { bytes[size++] = value; }
    // Copied with memcpy because the offset is often unaligned: after a single Byte the number
    // starts at offset 1.
    void Int32(int32_t value) {
        std::memcpy(bytes + size, &value, 4);
        size += 4;
    }
    // The first 255 units at most.
    void ShortString(const StrW& text) { ShortString(text.chars, text.length); }
    // The length byte counts UTF-16 units, not bytes, and 255 is the largest count it can hold. A
    // text of 300 units is stored as its first 255, which takes 1 + 510 = 511 bytes.
    void ShortString(const char16_t* units, int32_t length) {
        const int32_t n = length < kShortStringMax ? length : kShortStringMax;
        Byte(uint8_t(n));
        std::memcpy(bytes + size, units, size_t(n) * 2);
        size += n * 2;
    }
    const uint8_t* Data() const { return bytes; }
    int32_t Size() const { return size; }

private:
    // Room for two short strings of full length (2 * 511 bytes) plus 16 bytes for codes, indexes
    // and counts. The adding methods do not check the size, so an item with a third string needs a
    // larger array.
    uint8_t bytes[2 * (1 + 2 * kShortStringMax) + 16];
    int32_t size = 0;
};

} // namespace

// The error pointer is used directly here and must not be null. After a failure the object still
// exists, but its writes fail because output stayed null.
CKDQFileWriter::CKDQFileWriter(const StrW* path, int32_t writeMode, const void* key, int32_t keyLength,
                               int32_t* error)
    : mode(writeMode) {
    structDefs.ownsItems = true;
    // One entry per class name, so that all objects of a class draw their numbers from the same
    // counter.
    classCounters.allowDuplicates = false;
    folder = PathGetDir(*path);
    Start(*path, key, keyLength, error);
    // Kept so that Finish can report the cause of a failed start, even when the caller has long
    // reused its own error variable.
    startError = *error;
}

// Writes the header straight to the streams, because Put refuses to work while output is null.
// Each successful branch sets output as its last step, so a null output tells Finish that the
// header is incomplete.
void CKDQFileWriter::Start(const StrW& path, const void* key, int32_t keyLength, int32_t* error) {
    *error = 0;
    if (mode < kKDQModeBinary || mode > kKDQModeText) {
        *error = kErrorInvalidParameter;
        return;
    }
    fileStream = new CBufferedFileStream(path, kFileOpenCreate, kFileBufferSize, error);
    if (*error)
        return;
    if (!StreamWriteBuf(fileStream, KDQHeaderOf(mode), kKDQHeaderBytes, error))
        return;
    if (mode == kKDQModeText) {
        StrW versionLine = VersionToStr(kKDQFormatVersion, 4);
        // Pads on the left to 16 units, so a version text of 7 units gets 9 spaces. With the line
        // end this makes 18 units, or 36 bytes. These units bypass WriteChars, so line and column
        // start counting after the header.
        while (versionLine.length < 16)
            versionLine = u' ' + versionLine;
        versionLine += u"\r\n";
        if (!StreamWriteBuf(fileStream, versionLine.chars, versionLine.length * 2, error))
            return;
        output = fileStream;
        return;
    }
    const uint32_t version = kKDQFormatVersion;
    if (!StreamWriteBuf(fileStream, &version, 4, error))
        return;
    if (mode == kKDQModeBinary) {
        output = fileStream;
        return;
    }
    // The key is tested only after the file was created and the plain header and version were
    // written. The new file left behind by a bad key is removed by Finish, since output is still
    // null.
    if (!key || keyLength < kKDQKeyMin || keyLength > kKDQKeyMax) {
        *error = kErrorKDQPasswordSyntax;
        return;
    }
    // From here on bytes pass through the cipher. The first header and the version stay readable
    // without the key, while the second header is already enciphered.
    cipher = new CCryptStream(fileStream, static_cast<const uint8_t*>(key), keyLength);
    if (!StreamWriteBuf(cipher, kKDQHeaderEnc, kKDQHeaderBytes, error))
        return;
    output = cipher;
}

// Destroying an unfinished writer puts the new file in place if all writes succeeded. Call Discard
// first when the old file should stay.
CKDQFileWriter::~CKDQFileWriter() {
    int32_t ignored;
    Finish(&ignored);
}

// The outcome is stored in finishError, so a second call, the destructor's included, only repeats
// the answer and touches no stream.
bool CKDQFileWriter::Finish(int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (finished) {
        *error = finishError;
        return finishError == 0;
    }
    finished = true;
    // The cipher was built on fileStream, so it must be deleted while that stream still exists and
    // is open.
    delete cipher;
    cipher = nullptr;
    // A writer that never wrote its header, or lost a write, must not replace the old file.
    if (!output || streamError) {
        finishError = startError ? startError : streamError ? streamError : kErrorFileWrite;
        // fileStream is null here when the mode was out of range, because Start returned before
        // creating it.
        if (fileStream)
            fileStream->deleteOnClose = true;
    } else {
        fileStream->Close(true, &finishError);
    }
    delete fileStream;
    fileStream = nullptr;
    output = nullptr;
    *error = finishError;
    return finishError == 0;
}

// Does nothing after Finish, so a file already put in place is not taken back. Otherwise a later
// Finish answers kErrorCancelled, and so do further writes, because output is null and finished is
// set.
void CKDQFileWriter::Discard() {
    if (finished)
        return;
    finished = true;
    finishError = kErrorCancelled;
    delete cipher;
    cipher = nullptr;
    if (fileStream) {
        fileStream->deleteOnClose = true;
        delete fileStream;
        fileStream = nullptr;
    }
    output = nullptr;
}

// Returns the address of the member itself, so the text changes with the next failure that sets
// one. A failure with a stream code leaves the earlier text standing, so read it only for the
// codes that come with a text.
const StrW* CKDQFileWriter::GetErrorText() { return &errorText; }

// Leaves streamError alone: a refused argument does not spoil the file, and the writer can go on.
bool CKDQFileWriter::Refuse(int32_t* error) {
    *error = kErrorInvalidParameter;
    return false;
}

// Sets no streamError either, so Finish does not report this failure again. The caller must act on
// the result of the failing call.
bool CKDQFileWriter::Fail61(const char16_t* message, int32_t* error) {
    errorText = message;
    *error = kErrorKDQWrite;
    return false;
}

// ---- bytes and text to the output ----

bool CKDQFileWriter::Put(const void* bytes, int64_t count, int32_t* error) {
    *error = 0;
    // Tells a writer that was finished or discarded from one whose start failed.
    if (!output) {
        *error = finished ? kErrorCancelled : kErrorFileWrite;
        return false;
    }
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    // A count of 2.5 * 2^30 bytes goes out as two full pieces and one half piece. A count of zero
    // writes nothing and succeeds.
    while (count > 0) {
        const int32_t piece = int32_t(count < kWritePiece ? count : kWritePiece);
        if (!StreamWriteBuf(output, from, piece, error)) {
            // Only the first failure is kept, because later ones may merely follow from it. Once
            // set it is never cleared, so Finish deletes the new file even if later writes
            // succeed.
            if (!streamError)
                streamError = *error;
            return false;
        }
        from += piece;
        count -= piece;
    }
    return true;
}

// Length in units as four bytes, then the units without a terminator: "abc" takes 4 + 6 = 10
// bytes, an empty text just four zero bytes.
bool CKDQFileWriter::PutLongString(const StrW& text, int32_t* error) {
    const int32_t length = text.length;
    return Put(&length, 4, error) && Put(text.chars, int64_t(length) * 2, error);
}

// Keeps line and column in step with the text, and only after the write succeeded. A carriage
// return starts the new line and the line feed counts for nothing, so "\r\n" is one line and
// leaves column at 0.
bool CKDQFileWriter::WriteChars(const char16_t* units, int32_t count, int32_t* error) {
    if (!Put(units, int64_t(count) * 2, error))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        if (units[i] == u'\r') {
            ++line;
            column = 0;
        } else if (units[i] != u'\n') {
            ++column;
        }
    }
    return true;
}

bool CKDQFileWriter::WriteText(const StrW& text, int32_t* error) { return WriteChars(text.chars, text.length, error); }

// Two spaces for each level, so level 3 gives six. Zero or a negative level gives an empty text.
StrW CKDQFileWriter::Indentation(int32_t atLevel) const {
    StrW spaces;
    if (atLevel <= 0)
        return spaces;
    spaces.SetLength(atLevel * 2, false);
    for (int32_t i = 0; i < spaces.length; ++i)
        spaces.chars[i] = u' ';
    return spaces;
}

// ---- object ids and references ----

StrW CKDQFileWriter::NextObjectId(const StrW& className) {
    int32_t index;
    // A new class starts with a null object field, which is read as the number 0, so its first
    // object gets 1.
    if (!classCounters.Find(className, &index))
        index = classCounters.Add(className, nullptr);
    // The object field holds a plain integer in pointer form and is never dereferenced. The
    // reference into the list stays valid because nothing is added to the list during the loop
    // below.
    auto& counter = classCounters.items[index].object;
    // "X1" object 1 and "X" object 11 would share an id: skip to the next free number, so that
    // every object stays reachable by references. Two ids can only meet when one of the class
    // names ends in a digit, so only then are ids looked up.
    const char16_t last = className.length ? className.chars[className.length - 1] : 0;
    // The flag stays set for the rest of the file, since a later class without a digit can still
    // meet an older id. After "X1" object 1 took "X11", the eleventh "X" finds that id used and
    // becomes "X12".
    if (last >= u'0' && last <= u'9')
        digitClassSeen = true;
    StrW id;
    do {
        counter = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(counter) + 1);
        id = className + UInt64ToStr(reinterpret_cast<uintptr_t>(counter));
    } while (digitClassSeen && objects.Contains(id));
    return id;
}

// A null reference is "0" in text and a zero length in binary. Neither can be mistaken for an
// object, because an id is a non-empty class name followed by a number. Other objects must have
// been passed to WriteObjectBegin before.
bool CKDQFileWriter::PutReference(const void* object, int32_t* error) {
    if (!object)
        return mode == kKDQModeText ? WriteChars(u"0", 1, error) : Put("\0\0\0\0", 4, error);
    const StrW* id = objects.IdOf(object);
    if (!id)
        return Fail61(u"A reference to unknown object is written to the file.", error);
    return mode == kKDQModeText ? WriteText(*id, error) : PutLongString(*id, error);
}

bool CKDQFileWriter::WriteObjectBegin(const void* object, const StrW* className, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (!className)
        return Refuse(error);
    // Its id would not be an identifier, and in binary files it could not be told from a number.
    if (className->length == 0)
        return Fail61(u"An object without a class name cannot be written.", error);
    // The number is used up even if the write below fails, but the id is registered only after
    // success, so no reference can name an object whose beginning was not written.
    StrW id = NextObjectId(*className);
    bool ok;
    if (mode == kKDQModeText) {
        ok = WriteText(Indentation(level) + u"object " + id + u": " + *className + u" {\r\n", error);
        if (ok)
            ++level;
    } else {
        ItemBytes item;
        item.Byte(kKDQObjectBegin);
        item.ShortString(id);
        item.ShortString(*className);
        ok = Put(item.Data(), item.Size(), error);
    }
    if (ok)
        objects.Add(id, object);
    return ok;
}

// In binary an end is one byte without a name, so ends belong to beginnings by order alone. The
// level is used only in text, where it drops first so that the brace lines up with its object
// line.
bool CKDQFileWriter::WriteObjectEnd(int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (mode != kKDQModeText)
        return Put("\x02", 1, error);
    --level;
    return WriteText(Indentation(level) + u"}\r\n", error);
}

// ---- properties ----

bool CKDQFileWriter::WritePropertyHeader(const StrW& name, uint8_t code, int32_t count, int32_t* error) {
    return PutPropertyHeader(name.chars, name.length, code, count, error);
}

bool CKDQFileWriter::PutPropertyHeader(const char16_t* name, int32_t length, uint8_t code, int32_t count,
                                       int32_t* error) {
    if (mode == kKDQModeText)
        return TxtPropertyHeader(StrW(name, length), KDQTypeInfo(code).name, code, count, error);
    // Binary layout: code, short name, then the count only when the array bit is set. "Size" as a
    // single value takes 1 + 1 + 8 = 10 bytes, as an array 14.
    ItemBytes item;
    item.Byte(code);
    item.ShortString(name, length);
    if (code & kKDQArray)
        item.Int32(count);
    return Put(item.Data(), item.Size(), error);
}

// Strings and references vary in length and have their own form; other types are copied from
// memory with the size in the type table. For a reference, value points to the object pointer, not
// to the object.
bool CKDQFileWriter::WriteValue(uint8_t code, const void* value, int32_t* error) {
    if (mode == kKDQModeText)
        return TxtWriteValue(code, value, error);
    if (code == kKDQStr || code == kKDQFileLink)
        return PutLongString(*static_cast<const StrW*>(value), error);
    if (code == kKDQObjRef)
        return PutReference(*static_cast<void* const*>(value), error);
    return Put(value, KDQTypeInfo(code).size, error);
}

bool CKDQFileWriter::WriteArrayValues(uint8_t code, int32_t count, const void* elements, int32_t* error) {
    *error = 0;
    // Only the low seven bits choose the element type, so a code that still carries the top bit
    // works the same.
    code &= 0x7F;
    if (mode == kKDQModeText)
        return TxtWriteArrayValues(code, count, elements, error);
    if (code == kKDQStr || code == kKDQFileLink) {
        // Strings come as a list object, not as an array of StrW, so the cast is right only if the
        // caller passed a CStrWList.
        const auto* list = static_cast<const CStrWList<void>*>(elements);
        for (int32_t i = 0; i < count; ++i)
            if (!PutLongString(list->Name(i), error))
                return false;
        return true;
    }
    if (code == kKDQObjRef) {
        // This local name hides the id table of the same name; PutReference still looks in the
        // table.
        void* const* objects = static_cast<void* const*>(elements);
        for (int32_t i = 0; i < count; ++i)
            if (!PutReference(objects[i], error))
                return false;
        return true;
    }
    // Multiplied in 64 bits, since a large count times the element size can exceed int32_t. The
    // elements must lie without gaps at exactly the table's size.
    return Put(elements, int64_t(count) * KDQTypeInfo(code).size, error);
}

// Null arguments are refused before the header goes out, so a refused call leaves no half-written
// property.
bool CKDQFileWriter::WriteFixed(const char16_t* name, uint8_t code, const void* value, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (AnyNull(name, value))
        return Refuse(error);
    return PutPropertyHeader(name, StrWLengthOf(name), code, 1, error) && WriteValue(code, value, error);
}

// Null values are accepted for a count of zero, which writes a header with count 0 and no
// elements.
bool CKDQFileWriter::WriteFixedArray(const char16_t* name, uint8_t code, int32_t count, const void* values,
                                     int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (AnyNull(name) || (count > 0 && !values))
        return Refuse(error);
    return PutPropertyHeader(name, StrWLengthOf(name), code | kKDQArray, count, error) &&
           WriteArrayValues(code, count, values, error);
}

// The argument may be wider than the stored type, and the conversion keeps the low bits of
// integers: 300 passed to WriteUInt8 is stored as 44. The local copy matters because WriteValue
// reads the type's own size from the address it gets. The array form takes elements already in the
// stored type.
#define KDQ_WRITE_BY_VALUE(Type, Arg, T, code)                                                     \
    bool CKDQFileWriter::Write##Type(const char16_t* name, Arg value, int32_t* error) {            \
        const T stored = T(value);                                                                 \
        return WriteFixed(name, code, &stored, error);                                             \
    }                                                                                              \
    bool CKDQFileWriter::Write##Type##Array(const char16_t* name, int32_t count, const T* values,  \
                                            int32_t* error) {                                      \
        return WriteFixedArray(name, code, count, values, error);                                  \
    }
// For types passed by address; a null value ends in the refusal of WriteFixed.
#define KDQ_WRITE_BY_POINTER(Type, T, code)                                                        \
    bool CKDQFileWriter::Write##Type(const char16_t* name, const T* value, int32_t* error) {       \
        return WriteFixed(name, code, value, error);                                               \
    }                                                                                              \
    bool CKDQFileWriter::Write##Type##Array(const char16_t* name, int32_t count, const T* values,  \
                                            int32_t* error) {                                      \
        return WriteFixedArray(name, code, count, values, error);                                  \
    }

// T must have the size that the type table gives for the code, as the bytes are copied by that
// size. Several types share one memory form, such as Date, Time and Double, or Geo2 and Double2,
// and differ in the file only by their code.
KDQ_WRITE_BY_VALUE(Argb, uint32_t, uint32_t, kKDQArgb)
KDQ_WRITE_BY_VALUE(Bool, int32_t, uint8_t, kKDQBool)
KDQ_WRITE_BY_VALUE(Date, double, double, kKDQDate)
KDQ_WRITE_BY_VALUE(DateTime, double, double, kKDQDateTime)
KDQ_WRITE_BY_VALUE(Double, double, double, kKDQDouble)
KDQ_WRITE_BY_POINTER(Double2, SDouble2, kKDQDouble2)
KDQ_WRITE_BY_POINTER(Double3, SDouble3, kKDQDouble3)
KDQ_WRITE_BY_POINTER(Double4, SDouble4, kKDQDouble4)
KDQ_WRITE_BY_POINTER(Double4x4, SDouble4x4, kKDQDouble4x4)
KDQ_WRITE_BY_VALUE(Float, float, float, kKDQFloat)
KDQ_WRITE_BY_POINTER(Float2, SFloat2, kKDQFloat2)
KDQ_WRITE_BY_POINTER(Float3, SFloat3, kKDQFloat3)
KDQ_WRITE_BY_POINTER(Float4, SFloat4, kKDQFloat4)
KDQ_WRITE_BY_POINTER(Float4x4, SFloat4x4, kKDQFloat4x4)
KDQ_WRITE_BY_POINTER(Geo2, SDouble2, kKDQGeo2)
KDQ_WRITE_BY_POINTER(Geo3, SDouble3, kKDQGeo3)
KDQ_WRITE_BY_POINTER(GUID, GUID, kKDQGuid)
KDQ_WRITE_BY_VALUE(Int8, int32_t, int8_t, kKDQInt8)
KDQ_WRITE_BY_VALUE(Int16, int32_t, int16_t, kKDQInt16)
KDQ_WRITE_BY_VALUE(Int32, int32_t, int32_t, kKDQInt32)
KDQ_WRITE_BY_VALUE(Int64, int64_t, int64_t, kKDQInt64)
KDQ_WRITE_BY_POINTER(Point, SKDQPoint, kKDQPoint)
KDQ_WRITE_BY_VALUE(Time, double, double, kKDQTime)
KDQ_WRITE_BY_VALUE(UInt8, uint32_t, uint8_t, kKDQUInt8)
KDQ_WRITE_BY_VALUE(UInt16, uint32_t, uint16_t, kKDQUInt16)
KDQ_WRITE_BY_VALUE(UInt32, uint32_t, uint32_t, kKDQUInt32)
KDQ_WRITE_BY_VALUE(Version, uint32_t, uint32_t, kKDQVersion)

#undef KDQ_WRITE_BY_VALUE
#undef KDQ_WRITE_BY_POINTER

bool CKDQFileWriter::WriteObjRef(const char16_t* name, const void* value, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    // Passes the address of the parameter, which is never null, so a null object passes the check
    // in WriteFixed and is written as a null reference.
    return WriteFixed(name, kKDQObjRef, &value, error);
}

bool CKDQFileWriter::WriteObjRefArray(const char16_t* name, int32_t count, void* const* values, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    return WriteFixedArray(name, kKDQObjRef, count, values, error);
}

bool CKDQFileWriter::WriteStr(const char16_t* name, const StrW* value, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    return WriteFixed(name, kKDQStr, value, error);
}

bool CKDQFileWriter::WriteStrArray(const char16_t* name, const CStrWList<void>* texts, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    // Tested before the list's count is read below.
    if (IsOtherKind<CStrWList<void>>(texts)) {
        *error = kErrorInvalidParameter;
        return false;
    }
    // A null list is given a count of 1 so that WriteFixedArray refuses it; with 0 it would pass
    // as an empty array.
    return WriteFixedArray(name, kKDQStr, texts ? texts->count : 1, texts, error);
}

// ---- file links ----

bool CKDQFileWriter::RelativeLink(const StrW& path, StrW* link) const {
    if (path.length == 0) {
        link->Clear();
        return true;
    }
    // The folder is compared unit by unit, so a path that differs only in letter case does not
    // match. The length test comes first and keeps memcmp within the path.
    if (path.length < folder.length || std::memcmp(path.chars, folder.chars, size_t(folder.length) * 2) != 0)
        return false;
    *link = path.Mid(folder.length, path.length - folder.length);
    // A path equal to the folder leaves nothing behind it and gives an empty link. In general a
    // folder of 8 units and a path of 15 give the last 7 units.
    if (folder.length == path.length)
        link->Clear();
    // A link that climbs out again could not be followed safely by a reader.
    return KDQLinkStaysInside(*link);
}

// Both link writers call this before any output, so a refused link leaves the file as it was.
bool CKDQFileWriter::RefuseLink(const char16_t* name, const StrW& path, int32_t* error) {
    errorText = StrW(u"The linked file ") + path + u" (" + (name ? name : u"") + u") is not in the folder " +
                folder + u" or below it.";
    *error = kErrorKDQPathSyntax;
    return false;
}

bool CKDQFileWriter::WriteFileLink(const char16_t* name, const StrW* path, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (AnyNull(name, path))
        return Refuse(error);
    StrW link;
    if (!RelativeLink(*path, &link))
        return RefuseLink(name, *path, error);
    return WriteFixed(name, kKDQFileLink, &link, error);
}

bool CKDQFileWriter::WriteFileLinkArray(const char16_t* name, const CStrWList<void>* paths, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (AnyNull(name, HandleObjectOf<const CStrWList<void>>(paths)))
        return Refuse(error);
    // Every path is tested before anything is written.
    CStrWList<void> links(paths->count);
    StrW link;
    for (int32_t i = 0; i < paths->count; ++i) {
        if (!RelativeLink(paths->Name(i), &link))
            return RefuseLink(name, paths->Name(i), error);
        links.Add(link, nullptr);
    }
    // The list holds one link for each path, in the same order. Its address is never null, so an
    // empty list of paths is written as an array with count 0.
    return WriteFixedArray(name, kKDQFileLink, links.count, &links, error);
}

// ---- structures ----

const SKDQStructDef* CKDQFileWriter::FindStructDef(const SKDQStructMember* members) const {
    // Definitions are matched by the address of their member array, not by name or content, so
    // callers must pass the same array as to WriteStructDef. The search runs backwards, so the
    // newest wins when one array was defined twice.
    for (int32_t i = structDefs.count - 1; i >= 0; --i)
        if (structDefs[i]->members == members)
            return structDefs[i];
    return nullptr;
}

// In text this raises the level that WriteStructDefMembers lowers again, so code that drives these
// steps directly must call both, in this order.
bool CKDQFileWriter::WriteStructDefHeader(const StrW& name, int32_t* error) {
    if (mode == kKDQModeText) {
        if (!WriteText(Indentation(level) + u"struct " + name + u" {\r\n", error))
            return false;
        ++level;
        return true;
    }
    ItemBytes item;
    item.Byte(kKDQStructDefBegin);
    item.ShortString(name);
    return Put(item.Data(), item.Size(), error);
}

bool CKDQFileWriter::WriteStructDefMembers(const SKDQStructDef& def, int32_t* error) {
    for (int32_t i = 0; i < def.memberTypes.count; ++i) {
        const uint8_t code = def.memberTypes.data[i];
        bool ok;
        if (mode == kKDQModeText) {
            ok = WriteText(Indentation(level) + def.memberNames.Name(i) + u": " + KDQTypeInfo(code).name + u";\r\n",
                           error);
        } else {
            ItemBytes item;
            item.Byte(code);
            item.ShortString(def.memberNames.Name(i));
            ok = Put(item.Data(), item.Size(), error);
        }
        if (!ok)
            return false;
    }
    // In binary a single byte closes the member list, which has no count in front of it.
    if (mode != kKDQModeText)
        return Put("\x05", 1, error);
    --level;
    return WriteText(Indentation(level) + u"}\r\n", error);
}

// The member array must end with an entry of type kKDQStructDefEnd, as nothing else stops the
// loop. All members are checked before the header is written.
bool CKDQFileWriter::WriteStructDef(const char16_t* name, const SKDQStructMember* members, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (AnyNull(name, members))
        return Refuse(error);
    // A reader refuses such a definition, so it is not written: the file stays readable.
    for (const SKDQStructMember* m = members; uint8_t(m->type) != kKDQStructDefEnd; ++m)
        if (!KDQIsStructMemberType(uint8_t(m->type)))
            return Fail61(u"A structure member is not of a fixed-size value type.", error);
    StrW defName(name);
    if (!WriteStructDefHeader(defName, error))
        return false;
    // The index is the position the record gets when it is appended below; the third definition
    // has index 2. Binary structure properties name their definition by this number, so the list
    // must keep the order of the definitions in the file.
    SKDQStructDef* def = KDQNewStructDef(defName, members, structDefs.count);
    def->AddMembersOf(members);
    if (!WriteStructDefMembers(*def, error)) {
        // The record is not in the owning list yet, so it must be deleted here.
        ListDeleteItem(def);
        return false;
    }
    structDefs.Append(def);
    return true;
}

bool CKDQFileWriter::WriteStructHeader(const StrW& name, const SKDQStructDef& def, uint8_t code, int32_t count,
                                       int32_t* error) {
    if (mode == kKDQModeText)
        return TxtPropertyHeader(name, def.name, code, count, error);
    // Differs from other property headers in the definition index between code and name. An array
    // called "Pos" takes 1 + 4 + 7 + 4 = 16 bytes.
    ItemBytes item;
    item.Byte(code);
    item.Int32(def.index);
    item.ShortString(name);
    if (code & kKDQArray)
        item.Int32(count);
    return Put(item.Data(), item.Size(), error);
}

bool CKDQFileWriter::WriteStruct(const char16_t* name, const SKDQStructMember* members, const void* data,
                                 int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (AnyNull(name, members))
        return Refuse(error);
    // Looked up before data is tested, because whether null data is acceptable depends on the
    // definition's size.
    const SKDQStructDef* def = FindStructDef(members);
    if (!def)
        return Fail61(u"Structure definition not found.", error);
    // Records of a definition without members have no bytes to read.
    if (!data && def->size > 0)
        return Refuse(error);
    return WriteStructHeader(StrW(name), *def, kKDQStruct, 1, error) && WriteStructValue(*def, data, error);
}

bool CKDQFileWriter::WriteStructArray(const char16_t* name, const SKDQStructMember* members, int32_t count,
                                      const void* data, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (AnyNull(name, members))
        return Refuse(error);
    const SKDQStructDef* def = FindStructDef(members);
    if (!def)
        return Fail61(u"Structure definition not found.", error);
    // Null data is accepted when there is nothing to read: no records, or records of size 0.
    if (!data && count > 0 && def->size > 0)
        return Refuse(error);
    return WriteStructHeader(StrW(name), *def, kKDQStruct | kKDQArray, count, error) &&
           WriteStructArrayValues(*def, count, data, error);
}
