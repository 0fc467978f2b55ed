// CKDQFileReader: header detection, the binary body and the caller-driven reads.
#include "kdqfile/KDQFileReader.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/HandleKind.h"
#include "foundation/io/BufferedFileStream.h"
#include "foundation/io/CryptStream.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/TextHelpers.h"
#include "foundation/core/NullArgs.h"

#include <bit>
#include <cstring>
#include <limits>
#include <utility>

// Opens a structured data file as text, plain binary or enciphered binary and hands out its
// contents in the order the caller asks for them. Open recognises the form and sets ready last;
// the reads test that through Usable, then branch to the Txt methods or to binary helpers that
// pull from the stream through ReadBytes. Definitions, object ids and one shared element buffer
// carry over between calls. A definition must therefore be read before its records, an object
// registered before the next one begins, and an array used before another is read.
static_assert(std::endian::native == std::endian::little, "binary bodies are memory images in little-endian order");

namespace {

constexpr int32_t kFileBufferSize = 4096;
// Bytes per read of a large array: the stream counts in 32 bits.
constexpr int64_t kReadPiece = int64_t(1) << 30;

// Fills the buffer from its end, lowest digit first: 0x1A2F stores f, 2, a and 1 and leaves n at
// 13, which gives 4 digits. The do loop makes 0 come out as one digit, and 64 bits need no more
// than 16.
StrW HexLower(uint64_t value) {
    char16_t digits[17];
    int n = 17;
    do {
        digits[--n] = u"0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value);
    return StrW(digits + n, 17 - n);
}

StrW Quoted(const char16_t* before, const StrW& value, const char16_t* after) {
    return StrW(before) + value + after;
}

// The text version line: blanks, then digits and full stops, then CR LF, all inside the 18 units.
bool ParseVersionLine(const char16_t* units, uint32_t* version) {
    // For a line of one blank, "1.0" and CR LF, the run covers units 1 to 3, and units 4 and 5
    // must be the line end. What follows the line end is not looked at.
    if (units[0] != u' ')
        return false;
    int32_t i = 0;
    while (i < 18 && units[i] == u' ')
        ++i;
    const int32_t start = i;
    while (i < 18 && ((units[i] >= u'0' && units[i] <= u'9') || units[i] == u'.'))
        ++i;
    if (i + 1 >= 18 || units[i] != u'\r' || units[i + 1] != u'\n')
        return false;
    StrW run(units + start, i - start);
    return StrToVersionTry(run.chars, *version);
}

// The zero-terminated name equals the units; never reads past the name's terminator.
bool SameName(const char16_t* name, const char16_t* units, int32_t length) {
    for (int32_t i = 0; i < length; ++i)
        if (name[i] == 0 || name[i] != units[i])
            return false;
    // A longer name fails here: "Size" against the three units of "Siz" still has its e at index
    // 3.
    return name[length] == 0;
}

} // namespace

CKDQFileReader::CKDQFileReader(const StrW* path, bool refuseText, const void* key, int32_t keyLength,
                               int32_t* error) {
    *error = 0;
    structDefs.ownsItems = true;
    folder = PathGetDir(*path);
    fileStream = new CBufferedFileStream(*path, kFileOpenRead, kFileBufferSize, error);
    // After a failure the object exists but ready is never set, so later reads are turned away by
    // Usable.
    if (*error)
        return;
    Open(refuseText, key, keyLength, error);
}

// The source belongs to the reader from here on: Open deletes it once a text is loaded, otherwise
// the destructor does, also after a failed Open. linkFolder replaces the folder that a path would
// give.
CKDQFileReader::CKDQFileReader(CStream* source, const StrW& linkFolder, bool refuseText, const void* key,
                               int32_t keyLength, int32_t* error) {
    *error = 0;
    structDefs.ownsItems = true;
    folder = linkFolder;
    fileStream = source;
    Open(refuseText, key, keyLength, error);
}

// Goes in file order: the magic, the version, then whatever the form adds. body is still null
// during the first reads, so ReadBytes takes them from fileStream.
void CKDQFileReader::Open(bool refuseText, const void* key, int32_t keyLength, int32_t* error) {
    char16_t header[kKDQHeaderUnits];
    if (!ReadBytes(header, kKDQHeaderBytes, error))
        return;
    auto same = [&](const char16_t* magic) { return std::memcmp(header, magic, kKDQHeaderBytes) == 0; };
    // With refuseText set, a text file matches none of the branches and ends as an unknown format.
    if (!refuseText && same(kKDQHeaderAsc))
        mode = kKDQModeText;
    else if (same(kKDQHeaderBin))
        mode = kKDQModeBinary;
    else if (same(kKDQHeaderEnc))
        mode = kKDQModeEnciphered;
    else {
        *error = kErrorFileFormat;
        return;
    }
    uint32_t version = 0;
    if (mode == kKDQModeText) {
        char16_t line[18];
        if (!ReadBytes(line, sizeof line, error))
            return;
        if (!ParseVersionLine(line, &version)) {
            *error = kErrorFileFormat;
            return;
        }
    } else if (!ReadBytes(&version, 4, error)) {
        return;
    }
    // Only the exact format version passes; the two tests separate newer files from older ones in
    // the error code.
    if (version > kKDQFormatVersion) {
        *error = kErrorKDQVersionNewer;
        return;
    }
    if (version < kKDQFormatVersion) {
        *error = kErrorKDQVersionUnknown;
        return;
    }
    if (mode == kKDQModeBinary) {
        body = fileStream;
        ready = true;
        return;
    }
    if (mode == kKDQModeEnciphered) {
        if (!key || keyLength < kKDQKeyMin || keyLength > kKDQKeyMax) {
            *error = kErrorKDQPasswordSyntax;
            return;
        }
        // The magic is stored a second time inside the enciphered part. With body switched to the
        // cipher stream, the next read deciphers it. A wrong key gives other bytes, so it is
        // reported here as a password error and not later as damaged data.
        cipher = new CCryptStream(fileStream, static_cast<const uint8_t*>(key), keyLength);
        body = cipher;
        if (!ReadBytes(header, kKDQHeaderBytes, error))
            return;
        if (!same(kKDQHeaderEnc)) {
            *error = kErrorKDQPassword;
            return;
        }
        ready = true;
        return;
    }
    // The rest must consist of whole 16-bit units and stay below the 32-bit maximum, which leaves
    // room for the closing zero: 200 bytes give 100 units, and 101 are allocated.
    const int64_t bytes = fileStream->GetSize() - fileStream->GetPosition();
    if (bytes % 2 != 0 || bytes / 2 >= std::numeric_limits<int32_t>::max()) {
        *error = kErrorFileFormat;
        return;
    }
    textSize = int32_t(bytes / 2);
    text = static_cast<char16_t*>(MemMgrHeapAlloc((size_t(textSize) + 1) * sizeof(char16_t)));
    if (!text) {
        *error = kErrorOutOfMemory;
        return;
    }
    // This zero is what stops the text methods at the end, as in TxtReadNextItem.
    text[textSize] = 0;
    if (textSize > 0 && !ReadBytes(text, bytes, error))
        return;
    // The whole text is in memory now, so the file need not stay open. body remains null in this
    // form, so helpers that use it directly, such as BytesLeft, are for binary bodies only.
    delete fileStream;
    fileStream = nullptr;
    cursor = text;
    TxtStart();
    ready = true;
}

CKDQFileReader::~CKDQFileReader() {
    // The cipher goes before the stream it was built on. body only points to one of the two and is
    // not deleted itself.
    delete cipher;
    delete fileStream;
    MemMgrHeapFree(text);
    MemMgrHeapFree(elementBuffer);
}

int32_t CKDQFileReader::ClassTypeMismatch() {
    errorText = PositionPrefix() + u"Class type mismatch.";
    return kErrorKDQRead;
}

const StrW* CKDQFileReader::GetErrorText() { return &errorText; }
int32_t CKDQFileReader::GetMode() { return mode; }

// ---- errors and binary pieces ----

StrW CKDQFileReader::PositionPrefix() const {
    if (mode == kKDQModeText)
        return TxtPositionPrefix();
    // The position lies behind the bytes just consumed: in a plain binary file, a wrong type byte
    // at offset 0x20 is reported as 0x21. While there is no body the offset is given as 0.
    const int64_t position = body ? body->GetPosition() : 0;
    return u"Error at offset 0x" + HexLower(uint64_t(position)) + u": ";
}

// A successful check also resets *error, so a code from an earlier call does not linger.
bool CKDQFileReader::Usable(int32_t* error) {
    *error = ready ? 0 : kErrorInvalidHandle;
    return ready;
}

bool CKDQFileReader::Refuse(int32_t* error) {
    *error = kErrorInvalidParameter;
    return false;
}

// Always returns false, so that a caller can end with the call itself. The message stays available
// through GetErrorText until another failure replaces it.
bool CKDQFileReader::Fail(const StrW& message, int32_t* error) {
    errorText = PositionPrefix() + message;
    *error = kErrorKDQRead;
    return false;
}

int64_t CKDQFileReader::BytesLeft() const { return body->GetSize() - body->GetPosition(); }

bool CKDQFileReader::ReadBytes(void* buffer, int64_t count, int32_t* error) {
    CStream* from = body ? body : fileStream;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const int32_t piece = int32_t(count < kReadPiece ? count : kReadPiece);
        // Memory streams report a short read only through the count.
        if (from->Read(out, piece, error) != piece && !*error)
            *error = files::kErrReadShort;
        if (*error)
            return false;
        out += piece;
        count -= piece;
    }
    *error = 0;
    return true;
}

bool CKDQFileReader::ReadShortString(StrW* value, int32_t* error) {
    uint8_t length;
    if (!ReadBytes(&length, 1, error))
        return false;
    char16_t units[255];
    if (!ReadBytes(units, int64_t(length) * 2, error))
        return false;
    value->Assign(units, length);
    return true;
}

bool CKDQFileReader::CheckCount(int64_t count, int64_t elementBytes, int32_t* error) {
    // Negative counts are refused first, because their product would lie below BytesLeft and pass.
    // The second test keeps a damaged count from causing a huge allocation: 1000000 elements of 8
    // bytes need 8000000 bytes still in the file.
    if (count < 0)
        return Fail(u"Negative count " + Int64ToStr(count) + u".", error);
    if (count * elementBytes > BytesLeft())
        return Fail(u"Count " + Int64ToStr(count) + u" goes beyond the end of the file.", error);
    return true;
}

bool CKDQFileReader::ReadLongString(StrW* value, int32_t* error) {
    int32_t length;
    if (!ReadBytes(&length, 4, error) || !CheckCount(length, 2, error))
        return false;
    value->SetLength(length, false);
    if (!ReadBytes(value->chars, int64_t(length) * 2, error)) {
        // The length is already set at this point, so without the reset a failed read would leave
        // a string of partly filled units.
        value->Clear();
        return false;
    }
    return true;
}

bool CKDQFileReader::ReadBinHeader(const char16_t* name, uint8_t code, int32_t* count, int64_t elementBytes,
                                   int32_t* error) {
    // Code byte and name length in one read; the name is compared in place, without a string.
    uint8_t start[2];
    // The type is compared before the name is read, so a wrong type is the error reported even if
    // the name differs too. On success the stream stands at the value or, for an array, at its
    // first element.
    if (!ReadBytes(start, 1, error))
        return false;
    if (start[0] != code)
        return Fail(u"Property type '" + KDQTypeDisplayName(code) + u"' expected but '" +
                        KDQTypeDisplayName(start[0]) + u"' found.",
                    error);
    char16_t units[255];
    if (!ReadBytes(start + 1, 1, error) || !ReadBytes(units, int64_t(start[1]) * 2, error))
        return false;
    const int32_t length = start[1];
    if (!SameName(name, units, length)) {
        return Fail(u"Property name '" + StrW(name) + u"' expected but '" + StrW(units, length) + u"' found.",
                    error);
    }
    *count = 1;
    if (!(code & kKDQArray))
        return true;
    // elementBytes is the least space an element can take in the file; callers pass 4 for strings
    // and references because of their length field.
    return ReadBytes(count, 4, error) && CheckCount(*count, elementBytes, error);
}

// The caller owns the block afterwards. With the size back at 0, the next array that is not empty
// allocates a new one.
void* CKDQFileReader::TakeElementBuffer() {
    void* block = elementBuffer;
    elementBuffer = nullptr;
    elementBufferSize = 0;
    return block;
}

// Gives away the block of the last array to save a copy, but only if elements is that very block
// and it is at most twice as large as needed: for 1000 bytes a block of 2000 is handed over, one
// of 2001 is not. Null means that ownership has not moved.
void* KDQTakeArrayBlock(IKDQFileReader* reader, const void* elements, int64_t bytes) {
    auto* own = dynamic_cast<CKDQFileReader*>(reader);
    if (!own || !elements || elements != own->ElementBuffer() || bytes <= 0 || own->ElementBufferSize() > 2 * bytes)
        return nullptr;
    return own->TakeElementBuffer();
}

// The block only grows here. A request for 0 bytes succeeds at once, so the elements pointer of an
// empty array may be null.
bool CKDQFileReader::ReserveElements(int64_t bytes, int32_t* error) {
    if (bytes <= elementBufferSize)
        return true;
    if (bytes > std::numeric_limits<int32_t>::max())
        return Fail(u"Array of " + Int64ToStr(bytes) + u" bytes is too large.", error);
    // Nothing is kept from the old block: it is only valid until the next array read.
    MemMgrHeapFree(elementBuffer);
    // Reset before allocating, so that after a failure the size agrees with the null pointer and a
    // later request tries again.
    elementBufferSize = 0;
    elementBuffer = static_cast<uint8_t*>(MemMgrHeapAlloc(size_t(bytes)));
    if (!elementBuffer) {
        *error = kErrorOutOfMemory;
        return false;
    }
    elementBufferSize = int32_t(bytes);
    return true;
}

bool CKDQFileReader::ResolveId(const StrW& id, void** object, int32_t* error) {
    const void* found = nullptr;
    // Only objects registered so far are known, so a reference has to come after the header of the
    // object it names.
    if (!ids.Lookup(id.chars, id.length, &found))
        return Fail(Quoted(u"Unknown object '", id, u"'."), error);
    *object = const_cast<void*>(found);
    return true;
}

bool CKDQFileReader::ResolveLink(StrW* link, int32_t* error) {
    // The link is checked as stored, before the folder is put in front of it. An empty link stays
    // empty.
    if (!KDQLinkStaysInside(*link))
        return Fail(Quoted(u"File link '", *link, u"' leaves the folder of the file."), error);
    if (link->length > 0)
        *link = folder + *link;
    return true;
}

// ---- typed reads ----

// Kept out of line: the typed reads are one call into it each, so that a loader reading a dozen value
// types runs one copy of this path instead of a dozen.
[[gnu::noinline]] bool CKDQFileReader::ReadFixed(const char16_t* name, uint8_t code, void* value, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(name, value))
        return Refuse(error);
    if (!Usable(error))
        return false;
    if (mode == kKDQModeText)
        return TxtReadValue(StrW(name), code, value, error);
    int32_t count;
    return ReadBinHeader(name, code, &count, 0, error) && ReadBytes(value, KDQTypeInfo(code).size, error);
}

bool CKDQFileReader::ReadFixedArray(const char16_t* name, uint8_t code, int32_t* count, void** elements,
                                    int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(name, count, elements))
        return Refuse(error);
    if (!Usable(error))
        return false;
    const int64_t size = KDQTypeInfo(code).size;
    if (mode == kKDQModeText)
        return TxtReadArray(StrW(name), code, count, elements, error);
    int32_t n;
    if (!ReadBinHeader(name, code | kKDQArray, &n, size, error))
        return false;
    // The values go into the reader's own block. count and elements are set only on success, and
    // the caller has to copy what it wants to keep.
    if (!ReserveElements(n * size, error) || !ReadBytes(elementBuffer, n * size, error))
        return false;
    *count = n;
    *elements = elementBuffer;
    return true;
}

bool CKDQFileReader::ReadString(const char16_t* name, uint8_t code, StrW* value, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(name, value))
        return Refuse(error);
    if (!Usable(error))
        return false;
    if (!StrWIsLibraryRecord(value)) {
        *error = kErrorInvalidParameter;
        return false;
    }
    if (mode == kKDQModeText) {
        if (!TxtReadValue(StrW(name), code, value, error))
            return false;
    } else {
        int32_t count;
        if (!ReadBinHeader(name, code, &count, 0, error) || !ReadLongString(value, error))
            return false;
    }
    // Here the caller receives the full path, while the item walker hands out the link as stored.
    if (code == kKDQFileLink)
        return ResolveLink(value, error);
    return true;
}

bool CKDQFileReader::ReadStrings(const char16_t* name, uint8_t code, CStrWList<void>* list, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(name, list))
        return Refuse(error);
    if (!Usable(error))
        return false;
    if (mode == kKDQModeText) {
        if (!TxtReadStrings(StrW(name), code, list, error))
            return false;
    } else {
        int32_t n;
        if (!ReadBinHeader(name, code | kKDQArray, &n, 4, error))
            return false;
        list->SetCount(n);
        for (int32_t i = 0; i < n; ++i)
            if (!ReadLongString(list->items[i].name, error))
                return false;
    }
    if (code == kKDQFileLink)
        for (int32_t i = 0; i < list->count; ++i)
            if (!ResolveLink(list->items[i].name, error))
                return false;
    return true;
}

bool CKDQFileReader::SkipStrArray(const char16_t* name, int32_t* error) {
    if (!Usable(error))
        return false;
    if (mode == kKDQModeText) {
        CStrWList<void> dropped;
        return TxtReadStrings(StrW(name), kKDQStr, &dropped, error);
    }
    int32_t n;
    if (!ReadBinHeader(name, kKDQStr | kKDQArray, &n, 4, error))
        return false;
    // Strings pass through a fixed buffer and no list is built: 600 units take reads of 256, 256
    // and 88.
    char16_t scratch[256];
    for (int32_t i = 0; i < n; ++i) {
        int32_t length;
        if (!ReadBytes(&length, 4, error) || !CheckCount(length, 2, error))
            return false;
        for (int64_t left = length; left > 0;) {
            const int64_t piece = left < 256 ? left : 256;
            if (!ReadBytes(scratch, piece * 2, error))
                return false;
            left -= piece;
        }
    }
    return true;
}

// Each use defines a single and an array read for one type. In a binary body the bytes go straight
// into T, so its size has to equal the stored size, which the assertion enforces.
#define KDQ_FIXED_PAIR(Type, T, code)                                                              \
    bool CKDQFileReader::Read##Type(const char16_t* name, T* value, int32_t* error) {              \
        static_assert(sizeof(T) == KDQBinarySize(code), "memory image of the value type");         \
        return ReadFixed(name, code, value, error);                                                \
    }                                                                                              \
    bool CKDQFileReader::Read##Type##Array(const char16_t* name, int32_t* count, T** elements,     \
                                           int32_t* error) {                                       \
        return ReadFixedArray(name, code, count, reinterpret_cast<void**>(elements), error);       \
    }

// Types that share a C++ type are kept apart by their code: in a binary body, ReadDate fails on a
// property stored as kKDQDouble although both are read into a double.
KDQ_FIXED_PAIR(Argb, uint32_t, kKDQArgb)
KDQ_FIXED_PAIR(Bool, uint8_t, kKDQBool)
KDQ_FIXED_PAIR(Date, double, kKDQDate)
KDQ_FIXED_PAIR(DateTime, double, kKDQDateTime)
KDQ_FIXED_PAIR(Double, double, kKDQDouble)
KDQ_FIXED_PAIR(Double2, SDouble2, kKDQDouble2)
KDQ_FIXED_PAIR(Double3, SDouble3, kKDQDouble3)
KDQ_FIXED_PAIR(Double4, SDouble4, kKDQDouble4)
KDQ_FIXED_PAIR(Double4x4, SDouble4x4, kKDQDouble4x4)
KDQ_FIXED_PAIR(Float, float, kKDQFloat)
KDQ_FIXED_PAIR(Float2, SFloat2, kKDQFloat2)
KDQ_FIXED_PAIR(Float3, SFloat3, kKDQFloat3)
KDQ_FIXED_PAIR(Float4, SFloat4, kKDQFloat4)
KDQ_FIXED_PAIR(Float4x4, SFloat4x4, kKDQFloat4x4)
KDQ_FIXED_PAIR(Geo2, SDouble2, kKDQGeo2)
KDQ_FIXED_PAIR(Geo3, SDouble3, kKDQGeo3)
KDQ_FIXED_PAIR(GUID, GUID, kKDQGuid)
KDQ_FIXED_PAIR(Int8, int8_t, kKDQInt8)
KDQ_FIXED_PAIR(Int16, int16_t, kKDQInt16)
KDQ_FIXED_PAIR(Int32, int32_t, kKDQInt32)
KDQ_FIXED_PAIR(Int64, int64_t, kKDQInt64)
KDQ_FIXED_PAIR(Point, SKDQPoint, kKDQPoint)
KDQ_FIXED_PAIR(Time, double, kKDQTime)
KDQ_FIXED_PAIR(UInt8, uint8_t, kKDQUInt8)
KDQ_FIXED_PAIR(UInt16, uint16_t, kKDQUInt16)
KDQ_FIXED_PAIR(UInt32, uint32_t, kKDQUInt32)
KDQ_FIXED_PAIR(Version, uint32_t, kKDQVersion)

#undef KDQ_FIXED_PAIR

namespace {
// A list of another kind than the engine's string list: invalid parameter.
bool Refused(int32_t* error) {
    // Called ahead of KORVANEL_ERROR_SLOT, so a null error has to be handled here.
    if (error)
        *error = kErrorInvalidParameter;
    return false;
}
} // namespace

bool CKDQFileReader::ReadStr(const char16_t* name, StrW* value, int32_t* error) {
    return ReadString(name, kKDQStr, value, error);
}
bool CKDQFileReader::ReadStrArray(const char16_t* name, CStrWList<void>* list, int32_t* error) {
    if (IsOtherKind<CStrWList<void>>(list))
        return Refused(error);
    return ReadStrings(name, kKDQStr, list, error);
}
bool CKDQFileReader::ReadFileLink(const char16_t* name, StrW* value, int32_t* error) {
    return ReadString(name, kKDQFileLink, value, error);
}
bool CKDQFileReader::ReadFileLinkArray(const char16_t* name, CStrWList<void>* list, int32_t* error) {
    if (IsOtherKind<CStrWList<void>>(list))
        return Refused(error);
    return ReadStrings(name, kKDQFileLink, list, error);
}

bool CKDQFileReader::ReadObjRef(const char16_t* name, void** value, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(name, value))
        return Refuse(error);
    if (!Usable(error))
        return false;
    if (mode == kKDQModeText)
        return TxtReadValue(StrW(name), kKDQObjRef, value, error);
    int32_t count;
    StrW id;
    if (!ReadBinHeader(name, kKDQObjRef, &count, 0, error) || !ReadLongString(&id, error))
        return false;
    *value = nullptr;
    return id.length == 0 || ResolveId(id, value, error);
}

bool CKDQFileReader::ReadObjRefArray(const char16_t* name, int32_t* count, void*** elements, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(name, count, elements))
        return Refuse(error);
    if (!Usable(error))
        return false;
    if (mode == kKDQModeText)
        return TxtReadArray(StrW(name), kKDQObjRef, count, reinterpret_cast<void**>(elements), error);
    int32_t n;
    // There are two bounds, one for the file and one for memory. With 8-byte pointers, 1000
    // references need at least 4000 bytes left in the file and a block of 8000.
    if (!ReadBinHeader(name, kKDQObjRef | kKDQArray, &n, 4, error) ||
        !ReserveElements(int64_t(n) * int64_t(sizeof(void*)), error))
        return false;
    void** out = reinterpret_cast<void**>(elementBuffer);
    StrW id;
    for (int32_t i = 0; i < n; ++i) {
        if (!ReadLongString(&id, error))
            return false;
        out[i] = nullptr;
        if (id.length > 0 && !ResolveId(id, &out[i], error))
            return false;
    }
    *count = n;
    *elements = out;
    return true;
}

// ---- objects ----

bool CKDQFileReader::ReadObjectHeader(StrW* className, char16_t* classUnits, int32_t* error) {
    if (!Usable(error))
        return false;
    // The previous object has to be registered first; otherwise its id would be overwritten and
    // references to it could not be resolved.
    if (pendingId.length > 0)
        return Fail(u"Last object: " + pendingId + u" not registered.", error);
    if (mode == kKDQModeText) {
        StrW id;
        if (!TxtReadObjectHeader(&id, className, error))
            return false;
        // The read id hands its buffer over: an object header costs no copies.
        KDQSwapTexts(pendingId, id);
    } else {
        uint8_t marker;
        if (!ReadBytes(&marker, 1, error))
            return false;
        if (marker != kKDQObjectBegin)
            return Fail(u"Object expected.", error);
        uint8_t length = 0;
        // The id comes first, then the class. classUnits receives up to 255 units and a closing
        // zero, so it must hold 256; className may be null only when classUnits is given.
        const bool read = ReadShortString(&pendingId, error) &&
                          (classUnits ? ReadBytes(&length, 1, error) && ReadBytes(classUnits, int64_t(length) * 2, error)
                                      : ReadShortString(className, error));
        if (!read) {
            // A half-read header must not leave an id behind that blocks the next object.
            pendingId.Clear();
            return false;
        }
        if (classUnits)
            classUnits[length] = 0;
    }
    if (depth >= kKDQMaxObjectDepth) {
        pendingId.Clear();
        return Fail(u"Objects nested deeper than " + IntToStr(kKDQMaxObjectDepth) + u" levels.", error);
    }
    ++depth;
    return true;
}

bool CKDQFileReader::ReadObjectClass(StrW* className, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!Usable(error))
        return false;
    if (!StrWIsLibraryRecord(className)) {
        *error = kErrorInvalidParameter;
        return false;
    }
    StrW foundClass;
    // The class goes into a local string first, so className changes only on success.
    if (!ReadObjectHeader(&foundClass, nullptr, error))
        return false;
    KDQSwapTexts(*className, foundClass);
    return true;
}

bool CKDQFileReader::ReadObjectBegin(const char16_t* className, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!className)
        return Refuse(error);
    // A binary class name is compared where it was read, with no string made for it.
    if (mode != kKDQModeText) {
        char16_t units[256];
        if (!ReadObjectHeader(nullptr, units, error))
            return false;
        // The header is consumed by now, so after a mismatch the object cannot be tried against
        // another class name. ReadObjectClass serves callers that accept several classes.
        if (StrWCompareUnits(units, className) != 0) {
            *error = ClassTypeMismatch();
            return false;
        }
        return true;
    }
    StrW found;
    if (!ReadObjectHeader(&found, nullptr, error))
        return false;
    if (!found.EqualsChars(className)) {
        *error = ClassTypeMismatch();
        return false;
    }
    return true;
}

bool CKDQFileReader::ReadObjectEnd(int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!Usable(error))
        return false;
    if (mode == kKDQModeText) {
        if (!TxtReadObjectEnd(error))
            return false;
    } else {
        uint8_t marker;
        if (!ReadBytes(&marker, 1, error))
            return false;
        // Properties that the caller has not read make this fail, because the next byte is then a
        // type code and not the end marker.
        if (marker != kKDQObjectEnd)
            return Fail(u"End expected.", error);
    }
    if (depth > 0)
        --depth;
    return true;
}

bool CKDQFileReader::RegisterObject(void* object, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    // To be called after each object header and before any nested object is read. Registering the
    // parent first also lets the objects inside refer to it.
    if (pendingId.length == 0)
        return Fail(u"No object to register.", error);
    // A second object with a known id is not entered: references keep resolving to the first.
    ids.Take(pendingId, object);
    return true;
}

// ---- structures ----

bool CKDQFileReader::ReadStructDefMembers(SKDQStructDef* def, int32_t* error) {
    // The members come without a count: each is a type code and a short name, and the list runs up
    // to the end marker.
    for (;;) {
        uint8_t code;
        if (!ReadBytes(&code, 1, error))
            return false;
        if (code == kKDQStructDefEnd)
            return true;
        // Records are read as one block of def->size bytes, so members of varying length cannot be
        // part of them.
        if (!KDQIsStructMemberType(code))
            return Fail(u"Structure member of type '" + KDQTypeDisplayName(code) +
                            u"' is not a fixed-size value.",
                        error);
        StrW memberName;
        if (!ReadShortString(&memberName, error))
            return false;
        // Records are counted in 32 bits; a definition this large cannot come from a writer.
        if (def->size > std::numeric_limits<int32_t>::max() - 128)
            return Fail(u"Structure definition too large.", error);
        def->AddMember(memberName, code);
    }
}

bool CKDQFileReader::ReadStructDef(const char16_t* name, const SKDQStructMember* members, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(name, members))
        return Refuse(error);
    if (!Usable(error))
        return false;
    StrW expected(name);
    StrW found;
    SKDQStructDef* def = nullptr;
    bool ok;
    if (mode == kKDQModeText) {
        ok = TxtReadStructDef(expected, &def, error);
    } else {
        uint8_t marker;
        ok = ReadBytes(&marker, 1, error);
        if (ok && marker != kKDQStructDefBegin)
            ok = Fail(u"Structure definition not found.", error);
        ok = ok && ReadShortString(&found, error);
        if (ok && !found.Equals(expected))
            ok = Fail(u"Property name '" + expected + u"' expected but '" + found + u"' found.", error);
        if (ok) {
            def = KDQNewStructDef(found, nullptr, structDefs.count);
            ok = ReadStructDefMembers(def, error);
        }
    }
    if (ok && !def->Matches(members))
        ok = Fail(u"Expected structure definition not found.", error);
    if (!ok) {
        ListDeleteItem(def);
        return false;
    }
    // This pointer identifies the definition in later reads, where ReadBinStructHeader compares it
    // by address. The caller has to pass the same table again for the records.
    def->members = members;
    structDefs.Append(def);
    return true;
}

bool CKDQFileReader::ReadBinStructHeader(const StrW& name, const SKDQStructMember* members, uint8_t code,
                                         int32_t* count, const SKDQStructDef** def, int32_t* error) {
    // The order in the file is type code, 4-byte definition index, name and, for arrays, a count.
    // The index is resolved before the count is checked, because CheckCount needs the record size.
    uint8_t found;
    if (!ReadBytes(&found, 1, error))
        return false;
    if (found != code)
        return Fail(u"Property type '" + KDQTypeDisplayName(code) + u"' expected but '" +
                        KDQTypeDisplayName(found) + u"' found.",
                    error);
    uint32_t index;
    if (!ReadBytes(&index, 4, error))
        return false;
    if (index >= uint32_t(structDefs.count))
        return Fail(u"Structure definition not found.", error);
    StrW foundName;
    if (!ReadShortString(&foundName, error))
        return false;
    if (!foundName.Equals(name))
        return Fail(u"Property name '" + name + u"' expected but '" + foundName + u"' found.", error);
    *def = structDefs[int32_t(index)];
    *count = 1;
    if ((code & kKDQArray) && (!ReadBytes(count, 4, error) || !CheckCount(*count, (*def)->size, error)))
        return false;
    // Addresses are compared, not contents, so an equal table stored elsewhere is refused. So is a
    // definition read by the item walker, whose table is null.
    if ((*def)->members != members)
        return Fail(u"Expected structure definition not found.", error);
    return true;
}

bool CKDQFileReader::ReadStruct(const char16_t* name, const SKDQStructMember* members, void* record,
                                int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(name, members, record))
        return Refuse(error);
    if (!Usable(error))
        return false;
    StrW expected(name);
    if (mode == kKDQModeText)
        return TxtReadStruct(expected, members, record, error);
    const SKDQStructDef* def;
    int32_t count;
    return ReadBinStructHeader(expected, members, kKDQStruct, &count, &def, error) &&
           ReadBytes(record, def->size, error);
}

bool CKDQFileReader::ReadStructArray(const char16_t* name, const SKDQStructMember* members, int32_t* count,
                                     void** records, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(name, members, count, records))
        return Refuse(error);
    if (!Usable(error))
        return false;
    StrW expected(name);
    if (mode == kKDQModeText)
        return TxtReadStructArray(expected, members, count, records, error);
    const SKDQStructDef* def;
    int32_t n;
    if (!ReadBinStructHeader(expected, members, kKDQStruct | kKDQArray, &n, &def, error))
        return false;
    const int64_t bytes = int64_t(n) * def->size;
    if (!ReserveElements(bytes, error) || !ReadBytes(elementBuffer, bytes, error))
        return false;
    *count = n;
    *records = elementBuffer;
    return true;
}

// ---- look-ahead ----

bool CKDQFileReader::PeekItem(StrW* name, uint8_t* code, int32_t* error) {
    if (!Usable(error))
        return false;
    if (mode == kKDQModeText) {
        // The text lies in memory, so putting the cursor back undoes the peek, after a failure as
        // well.
        const char16_t* start = cursor;
        const bool ok = TxtPeekItem(name, code, error);
        cursor = start;
        return ok;
    }
    if (mode == kKDQModeEnciphered)
        return Fail(u"No look-ahead in an enciphered body.", error);
    CStream* from = body ? body : fileStream;
    const int64_t start = from->GetPosition();
    uint8_t marker = 0;
    StrW id;
    bool ok = ReadBytes(&marker, 1, error);
    name->Clear();
    // For an object the caller gets the class as the name; the id is read only to get past it.
    if (ok && marker == kKDQObjectBegin)
        ok = ReadShortString(&id, error) && ReadShortString(name, error);
    else if (ok && marker != kKDQObjectEnd)
        ok = ReadShortString(name, error);
    int32_t seekError = 0;
    // The position is restored even when the peek failed. A seek error is reported only if the
    // reading succeeded, so the first error is kept.
    from->Seek(start, 0, &seekError);
    if (ok && seekError) {
        *error = seekError;
        ok = false;
    }
    *code = marker;
    return ok;
}

bool CKDQFileReader::TxtPeekItem(StrW* name, uint8_t* code, int32_t* error) {
    name->Clear();
    if (*cursor == u'}') {
        *code = kKDQObjectEnd;
        return true;
    }
    StrW ident;
    if (!TxtIdentOrFail(&ident, error))
        return false;
    if (ident == u"object") {
        StrW id;
        *code = kKDQObjectBegin;
        return TxtIdentOrFail(&id, error) && TxtExpect(u':', error) && TxtIdentOrFail(name, error);
    }
    if (ident == u"struct") {
        *code = kKDQStructDefBegin;
        return TxtIdentOrFail(name, error);
    }
    StrW typeName;
    if (!TxtExpect(u':', error) || !TxtIdentOrFail(&typeName, error))
        return false;
    *name = ident;
    *code = KDQTypeCodeFromName(typeName);
    // A name that is not built in is taken for a structure without a search in structDefs, so an
    // unknown type shows up only when the item itself is read.
    if (*code == 0)
        *code = kKDQStruct;
    if (*cursor == u'[')
        *code |= kKDQArray;
    return true;
}
