// The file layer over the platform's file functions.
#include "foundation/io/Files.h"

#include "foundation/io/Checksum.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/containers/HeapBuffer.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/TextHelpers.h"

namespace files {

namespace {

// Puts an error out-argument over platform calls that return a Windows error number. The usual
// path is short: Chars unwraps the path, handing a null on as null, the platform function runs,
// and SetError translates its number with the operation's default code. Sizes and times asked for
// by path come from the directory entry through FindEntry, without opening the file. The
// unique-name functions retry with numbered candidates, and the checksum functions read a whole
// file through an open handle. Nothing is kept between calls.
const char16_t* Chars(const StrW* path) { return path ? path->chars : nullptr; }

// One directory entry by name; the search is closed at once. A Windows error number.
uint32_t FindEntry(const char16_t* path, platform::FindData* data) {
    platform::SearchHandle search;
    uint32_t windowsError = platform::SearchFirst(path, &search, data);
    if (!windowsError)
        platform::SearchClose(search);
    return windowsError;
}

// The high half is widened before the shift, which would be undefined on 32 bits; high 1 and low 5
// give 4294967301.
uint64_t Join(uint32_t low, uint32_t high) { return uint64_t(high) << 32 | low; }

// Days between 1601-01-01 and 1899-12-30, the origin of DateTime.
constexpr int64_t kDateTimeOriginDays = 109205;
constexpr int64_t kMillisecondsPerDay = 86400000;
// Days from 1601-01-01 to 10000-01-01, the first day the date form cannot hold.
constexpr int64_t kDateTimeEndDays = 2958466 + kDateTimeOriginDays;

// Takes the UTC time from the entry, shifts it to local time and converts it. A time outside the
// date form sets kErrGetTime although the search succeeded; both kinds of failure return 0.0.
double EntryTime(const StrW* path, bool created, int32_t* error) {
    platform::FindData data;
    uint32_t windowsError = FindEntry(Chars(path), &data);
    SetError(error, windowsError, kErrGetTime, kAccessRead);
    if (windowsError)
        return 0.0;
    uint64_t utc = created ? Join(data.creationLow, data.creationHigh) : Join(data.writeLow, data.writeHigh);
    double result = 0.0;
    if (!LocalFileTimeToDateTime(platform::FileTimeToLocal(utc), &result) && error)
        *error = kErrGetTime;
    return result;
}

} // namespace

// As the date form has it: the time of day is added to the day number from 1899-12-30 on and
// subtracted before it (1899-12-29 06:00 is -1.25). Milliseconds are kept, finer units dropped.
bool LocalFileTimeToDateTime(uint64_t local, double* dateTime) {
    *dateTime = 0.0;
    // A time before 1601 wraps round to the upper half when the zone offset is applied.
    if (local >= uint64_t(kDateTimeEndDays) * kMillisecondsPerDay * 10000)
        return false;
    int64_t milliseconds = int64_t(local / 10000);
    // The division runs on the count from 1601, which cannot be negative, so it rounds down to the
    // start of the day for dates before 1899 too. 1899-12-29 06:00 gives 109204, and subtracting
    // the origin gives day -1 with fraction 0.25.
    int64_t day = milliseconds / kMillisecondsPerDay - kDateTimeOriginDays;
    double fraction = double(milliseconds % kMillisecondsPerDay) / double(kMillisecondsPerDay);
    *dateTime = day >= 0 ? double(day) + fraction : double(day) - fraction;
    return true;
}

namespace {

// Reads the file in chunks whose sizes are multiples of 8, so that the checksums of the chunks
// combine into the checksum of the whole file.
template <typename Word, Word (*Checksum)(size_t, const void*)>
Word FileChecksum(FileHandle handle, int32_t* error) {
    constexpr int64_t kChunk = 65536; // bytes
    static_assert(kChunk % 8 == 0, "chunks must combine");
    int64_t start = FileSeek(handle, 0, 1, error);
    if (*error)
        return 0;
    int64_t size = FileSeek(handle, 0, 2, error);
    if (*error)
        return 0;
    FileSeek(handle, 0, 0, error);
    if (*error)
        return 0;
    CHeapBuffer<uint8_t> buffer(int32_t(size < kChunk ? size : kChunk));
    Word sum = 0;
    // A file of 150000 bytes is read as 65536, 65536 and 18928 bytes. Only the last piece can have
    // a length that is not a multiple of 8, so every piece starts at an offset that is one.
    for (int64_t left = size; left > 0;) {
        uint32_t piece = uint32_t(left < kChunk ? left : kChunk);
        uint32_t got = 0;
        FileRead(handle, buffer.data, piece, &got, nullptr, error);
        // A file that shrank after its size was taken reads short without a system error; without
        // this test, old buffer bytes would enter the sum.
        if (!*error && got != piece)
            *error = kErrRead;
        if (*error)
            return 0;
        sum ^= Checksum(piece, buffer.data);
        left -= piece;
    }
    FileSeek(handle, start, 0, error);
    return *error ? 0 : sum;
}

// Tells the unique-name loops that a name is taken and the next number is worth trying. Other
// Windows numbers that translate to kErrExists count as well.
bool IsExistsError(uint32_t windowsError, int32_t mapped) {
    return windowsError == platform::kErrFileExists || windowsError == platform::kErrAlreadyExists ||
           mapped == kErrExists;
}

} // namespace

void SetError(int32_t* error, uint32_t windowsError, int32_t defaultCode, int32_t accessKind) {
    if (error)
        *error = windowsError ? Win32ErrorToError(windowsError, defaultCode, accessKind) : 0;
}

// The two top bits are the generic read right (bit 31) and the generic write right (bit 30).
// 0x80000000 shifts down to 2, read; 0x40000000 to 1, write; both together give 3, which counts as
// neither.
int32_t AccessKindOf(uint32_t access) {
    uint32_t top = access >> 30;
    return top == 2 ? kAccessRead : top == 1 ? kAccessWrite : kAccessNeither;
}

FileHandle FileCreate(const StrW* path, uint32_t access, uint32_t sharing, uint32_t creation,
                      uint32_t flagsAndAttributes, int32_t* error) {
    FileHandle handle;
    uint32_t windowsError = platform::FileOpen(Chars(path), access, sharing, creation, flagsAndAttributes, &handle);
    SetError(error, windowsError, kErrCreate, AccessKindOf(access));
    return handle;
}

bool FileClose(FileHandle handle, int32_t* error) {
    uint32_t windowsError = platform::FileClose(handle);
    SetError(error, windowsError, kErrClose, kAccessNeither);
    return windowsError == 0;
}

// A short read is no error here: *bytesRead tells how much arrived, and a caller that needs the
// full count compares it, as FileChecksum does.
void FileRead(FileHandle handle, void* buffer, uint32_t count, uint32_t* bytesRead, void* overlapped,
              int32_t* error) {
    uint32_t ignored;
    uint32_t* done = bytesRead ? bytesRead : &ignored;
    *done = 0;
    if (count == 0) {
        SetError(error, 0, 0, 0);
        return;
    }
    uint32_t windowsError = overlapped || !buffer ? platform::kErrInvalidParameter
                                                  : platform::FileRead(handle, buffer, count, done);
    SetError(error, windowsError, kErrRead, kAccessRead);
}

// Unlike in FileRead, a count of 0 still goes to the platform function, and the buffer may be null
// in that case.
bool FileWrite(FileHandle handle, const void* buffer, uint32_t count, uint32_t* bytesWritten, void* overlapped,
               int32_t* error) {
    uint32_t ignored;
    uint32_t* done = bytesWritten ? bytesWritten : &ignored;
    *done = 0;
    uint32_t windowsError = overlapped || (!buffer && count) ? platform::kErrInvalidParameter
                                                             : platform::FileWrite(handle, buffer, count, done);
    SetError(error, windowsError, kErrWrite, kAccessWrite);
    return windowsError == 0;
}

int64_t FileSeek(FileHandle handle, int64_t offset, uint32_t origin, int32_t* error) {
    int64_t position = -1;
    uint32_t windowsError = platform::FileSeek(handle, offset, origin, &position);
    SetError(error, windowsError, kErrSeek, kAccessNeither);
    return windowsError ? -1 : position;
}

bool FileSetEOF(FileHandle handle, int32_t* error) {
    uint32_t windowsError = platform::FileSetEnd(handle);
    SetError(error, windowsError, kErrSetSize, kAccessWrite);
    return windowsError == 0;
}

bool FileFlushBuffers(FileHandle handle, int32_t* error) {
    uint32_t windowsError = platform::FileFlush(handle);
    SetError(error, windowsError, kErrFlush, kAccessWrite);
    return windowsError == 0;
}

int64_t FileGetSize(FileHandle handle, int32_t* error) {
    int64_t size = 0;
    uint32_t windowsError = platform::FileGetSize(handle, &size);
    SetError(error, windowsError, kErrGetSize, kAccessRead);
    return windowsError ? 0 : size;
}

int64_t FileGetSize_F(const StrW* path, int32_t* error) {
    platform::FindData data;
    uint32_t windowsError = FindEntry(Chars(path), &data);
    SetError(error, windowsError, kErrGetSize, kAccessRead);
    return windowsError ? 0 : int64_t(Join(data.sizeLow, data.sizeHigh));
}

uint32_t FileGetAttributes(const StrW* path, int32_t* error) {
    uint32_t attributes;
    uint32_t windowsError = platform::PathGetAttributes(Chars(path), &attributes);
    SetError(error, windowsError, kErrGetAttributes, kAccessRead);
    return attributes;
}

bool FileSetAttributes(const StrW* path, uint32_t attributes, int32_t* error) {
    uint32_t windowsError = platform::PathSetAttributes(Chars(path), attributes);
    SetError(error, windowsError, kErrSetAttributes, kAccessWrite);
    return windowsError == 0;
}

bool FileGetTimeUTC(FileHandle handle, uint64_t* creation, uint64_t* access, uint64_t* write, int32_t* error) {
    uint32_t windowsError = platform::FileGetTimes(handle, creation, access, write);
    SetError(error, windowsError, kErrGetTime, kAccessRead);
    return windowsError == 0;
}

bool FileSetTimeUTC(FileHandle handle, const uint64_t* creation, const uint64_t* access, const uint64_t* write,
                    int32_t* error) {
    uint32_t windowsError = platform::FileSetTimes(handle, creation, access, write);
    SetError(error, windowsError, kErrSetTime, kAccessWrite);
    return windowsError == 0;
}

// On failure the three outputs are left untouched. Each may be null when that time is not wanted.
void FileGetTimeUTC_F(const StrW* path, uint64_t* creation, uint64_t* access, uint64_t* write, int32_t* error) {
    platform::FindData data;
    uint32_t windowsError = FindEntry(Chars(path), &data);
    SetError(error, windowsError, kErrGetTime, kAccessRead);
    if (windowsError)
        return;
    if (creation)
        *creation = Join(data.creationLow, data.creationHigh);
    if (access)
        *access = Join(data.accessLow, data.accessHigh);
    if (write)
        *write = Join(data.writeLow, data.writeHigh);
}

void FileSetTimeUTC_F(const StrW* path, const uint64_t* creation, const uint64_t* access, const uint64_t* write,
                      int32_t* error) {
    FileHandle handle = files::FileCreate(path, platform::kGenericWrite, platform::kShareRead,
                                          platform::kOpenExisting, platform::kAttrNormal, error);
    if (handle == InvalidHandle())
        return;
    FileSetTimeUTC(handle, creation, access, write, error);
    // Closed through the platform function, because files::FileClose would overwrite the error
    // that FileSetTimeUTC has just set.
    platform::FileClose(handle);
}

double FileGetTimeCreated(const StrW* path, int32_t* error) { return EntryTime(path, true, error); }

double FileGetTimeModified(const StrW* path, int32_t* error) { return EntryTime(path, false, error); }

bool FileDelete(const StrW* path, int32_t* error) {
    uint32_t windowsError = platform::PathDeleteFile(Chars(path));
    SetError(error, windowsError, kErrDelete, kAccessWrite);
    return windowsError == 0;
}

bool FileMove(const StrW* source, const StrW* destination, bool replaceExisting, int32_t* error) {
    uint32_t windowsError = platform::PathMove(Chars(source), Chars(destination), replaceExisting);
    SetError(error, windowsError, kErrMove, kAccessNeither);
    return windowsError == 0;
}

// Reads the attributes first and changes one bit, so the others survive. When the file is already
// in the wanted state, nothing is written and the error stays 0.
void FileSetReadOnly(const StrW* path, bool readOnly, int32_t* error) {
    int32_t code = 0;
    uint32_t attributes = files::FileGetAttributes(path, &code);
    if (error)
        *error = code;
    if (code)
        return;
    bool isReadOnly = attributes & platform::kAttrReadOnly;
    if (readOnly && !isReadOnly)
        files::FileSetAttributes(path, attributes | platform::kAttrReadOnly, error);
    else if (!readOnly && isReadOnly)
        files::FileSetAttributes(path, attributes & ~platform::kAttrReadOnly, error);
}

void SplitName(const StrW& name, StrW* stem, StrW* extension) {
    *extension = PathGetExt(name);
    *stem = name.Left(name.length - extension->length);
}

StrW UniqueCandidate(const StrW& stem, const StrW& extension, uint64_t n) {
    if (n == 0)
        return stem + extension;
    // The stem "report", the extension ".txt" and n = 2 give "report (2).txt".
    return stem + u" (" + UInt64ToStr(n) + u")" + extension;
}

// Tries the candidates in order until one can be created. kCreateNew tests and takes the name in
// one step, so two processes doing this at once cannot get the same file; a separate existence
// test would leave a gap.
StrW FileCreateUniqueStr(const StrW& folder, const StrW& name, int32_t* error) {
    StrW stem, extension;
    SplitName(name, &stem, &extension);
    // The folder goes in front only after the split, so a dot in a folder name plays no part in
    // the extension.
    stem = PathAddBackslash(folder) + stem;
    for (uint64_t n = 0;; ++n) {
        StrW candidate = UniqueCandidate(stem, extension, n);
        FileHandle handle;
        uint32_t windowsError = platform::FileOpen(candidate.chars, platform::kGenericWrite, 0, platform::kCreateNew,
                                                   platform::kAttrNormal, &handle);
        int32_t code = windowsError ? Win32ErrorToError(windowsError, kErrCreate, kAccessWrite) : 0;
        if (error)
            *error = code;
        if (!windowsError) {
            platform::FileClose(handle);
            return candidate;
        }
        // Another kind of failure, such as a missing folder, would repeat for every number, so the
        // loop must end here.
        if (!IsExistsError(windowsError, code))
            return candidate;
    }
}

// The move itself is the test: with replaceExisting false a taken name fails and the next number
// is tried. The target already carries its folder.
StrW FileMoveUnique(const StrW& target, const StrW& source, int32_t* error) {
    StrW stem, extension;
    SplitName(target, &stem, &extension);
    for (uint64_t n = 0;; ++n) {
        StrW candidate = UniqueCandidate(stem, extension, n);
        uint32_t windowsError = platform::PathMove(source.chars, candidate.chars, false);
        int32_t code = windowsError ? Win32ErrorToError(windowsError, kErrMove, kAccessNeither) : 0;
        if (error)
            *error = code;
        if (!windowsError)
            return candidate;
        if (!IsExistsError(windowsError, code))
            return StrW();
    }
}

bool FileExists(const StrW& path) {
    platform::FindData data;
    return FindEntry(path.chars, &data) == 0 && !(data.attributes & platform::kAttrDirectory);
}

// Built from the directory entry, so the folder part of the path does not enter the stamp. A file
// a.obj of 120 bytes with write-time halves 0x1d and 0x2 gives a.obj1200000001d00000002.
StrW FileGetStampStr(const StrW& path, int32_t* error) {
    platform::FindData data;
    // One stat for a file named as it is stored; the search for anything else.
    uint32_t windowsError = platform::StatExactEntry(path.chars, &data) ? 0 : FindEntry(path.chars, &data);
    SetError(error, windowsError, kErrFind, kAccessRead);
    if (windowsError)
        return StrW();
    // Name, size in decimal, then both halves of the write time as eight lower-case hex digits each,
    // written into one buffer: stamps are taken for every mesh file a load names.
    constexpr int32_t kNameMax = int32_t(sizeof(data.fileName) / sizeof(data.fileName[0]));
    // Room for the longest name, ten decimal digits (the largest 32-bit value is 4294967295) and
    // twice eight hex digits. No terminator is stored, since StrW is given the length.
    char16_t stamp[kNameMax + 10 + 16];
    int32_t length = 0;
    while (length < kNameMax && data.fileName[length])
        stamp[length] = data.fileName[length], ++length;
    char16_t digits[10];
    int32_t count = 0;
    uint32_t size = data.sizeLow;
    // Digits come out last first: 120 is collected as 0, 2, 1 and then copied backwards. The
    // do-while gives an empty file its single 0.
    do {
        digits[count++] = char16_t(u'0' + size % 10);
        size /= 10;
    } while (size);
    while (count > 0)
        stamp[length++] = digits[--count];
    for (const uint32_t half : {data.writeHigh, data.writeLow})
        for (int shift = 28; shift >= 0; shift -= 4)
            stamp[length++] = u"0123456789abcdef"[(half >> shift) & 15];
    return StrW(stamp, length);
}

uint32_t FileGetChecksum32(FileHandle handle, int32_t* error) {
    int32_t ignored;
    return FileChecksum<uint32_t, MemGetChecksum32>(handle, error ? error : &ignored);
}

uint64_t FileGetChecksum64(FileHandle handle, int32_t* error) {
    int32_t ignored;
    return FileChecksum<uint64_t, MemGetChecksum64>(handle, error ? error : &ignored);
}

// Byte i is XORed into byte i % 12 of three 32-bit words, lowest byte first, so byte 13 lands on
// byte 1. The 96 bits are then spread over the GUID. A count of 0 or less leaves the words zero.
void GUIDFromDataXor(const void* data, GUID* guid, int32_t count) {
    uint32_t words[3] = {0, 0, 0};
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (int32_t i = 0; i < count; ++i)
        words[(i % 12) / 4] ^= uint32_t(bytes[i]) << (8 * (i % 4));
    guid->data1 = words[0];
    guid->data2 = uint16_t(words[1]);
    guid->data3 = 0x3000;
    // The low half of words[1] is already in data2, so 0x8000 takes its place here; the high half
    // goes on into data4[2] and data4[3].
    uint32_t variant = (words[1] & ~0x7FFFu) | 0x8000u;
    for (int k = 0; k < 4; ++k) {
        guid->data4[k] = uint8_t(variant >> (8 * k));
        guid->data4[4 + k] = uint8_t(words[2] >> (8 * k));
    }
}

} // namespace files
