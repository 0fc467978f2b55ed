// File copy and whole text files over the file streams.
#include "foundation/io/FileCopy.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/io/FileStream.h"
#include "foundation/containers/HeapBuffer.h"
#include "foundation/io/Files.h"
#include "foundation/text/MultiByteBuf.h"
#include "foundation/io/StreamFunctions.h"
#include "platform/CodePage.h"

namespace files {

namespace {

// Copies files chunk by chunk and reads or writes whole text files, all through CFileStream. Both
// kinds of writing open the destination with kFileOpenCreate and set deleteOnClose, so an early
// return needs no cleanup: the stream's destructor drops the new file, and only a successful Close
// puts it in place. FileCopyEx settles the attributes and chunk size, and CopyChunks moves the
// data and the last-write time. For text, the mark kind picks between raw UTF-16 units, swapped
// when big-endian, and bytes converted through a code page.
constexpr int64_t kMinCopyBuffer = 1024;
constexpr int64_t kMaxCopyBuffer = 524288;

// The copy loop; true when the destination is ready to be closed.
bool CopyChunks(CFileStream& from, CFileStream& to, const StrW* source, const StrW* destination, int64_t total,
                int64_t bufferSize, FileCopyProgress progress, void* context, void* user, int32_t* error) {
    // Sizing the destination first makes a full disk fail here, before any data is copied. SetSize
    // leaves the position at 0, so the writes start at the beginning.
    if (!to.SetSize(total, error))
        return false;
    bool cancel = false;
    if (progress) {
        progress(context, source, destination, 0, total, user, &cancel);
        if (cancel) {
            *error = kErrCancelled;
            return false;
        }
    }
    // An empty source gives a size of 0 here, and the loop below then never runs.
    CHeapBuffer<uint8_t> buffer{int32_t(bufferSize)};
    bool ok = true;
    for (int64_t left = total; left > 0 && ok;) {
        // With 2500 bytes and a 1024-byte buffer the pieces are 1024, 1024 and 452.
        int32_t piece = int32_t(left < bufferSize ? left : bufferSize);
        // Read reports fewer bytes than asked as kErrReadShort, so a source that ends before
        // `total` fails the copy.
        from.Read(buffer.data, piece, error);
        if (!*error)
            to.Write(buffer.data, piece, error);
        if (*error) {
            ok = false;
            break;
        }
        left -= piece;
        if (progress) {
            *error = 0;
            // Chunks are flushed only when there is a callback to tell about them.
            if (!FileFlushBuffers(to.GetHandle(), error)) {
                ok = false;
                break;
            }
            // The last call reports total of total, and a cancel set there still drops the whole
            // copy.
            progress(context, source, destination, total - left, total, user, &cancel);
            if (cancel) {
                *error = kErrCancelled;
                ok = false;
            }
        }
    }
    if (!ok)
        return false;
    // The time is carried over after the last write, because a later write would change it again.
    uint64_t written = 0;
    return FileGetTimeUTC(from.GetHandle(), nullptr, nullptr, &written, error) &&
           FileSetTimeUTC(to.GetHandle(), nullptr, nullptr, &written, error);
}

} // namespace

void FileCopyEx(const StrW* source, const StrW* destination, uint32_t bufferSize, bool copyAttributes,
                uint32_t attributes, FileCopyProgress progress, void* context, void* user, int32_t* error) {
    int32_t ignored;
    if (!error)
        error = &ignored;
    *error = 0;
    if (!source || !destination) {
        *error = Win32ErrorToError(platform::kErrInvalidParameter, kErrCreate, kAccessNeither);
        return;
    }
    // The source's attributes replace the parameter. A source whose attributes cannot be read ends
    // the call before the destination is opened.
    if (copyAttributes) {
        attributes = files::FileGetAttributes(source, error);
        if (*error)
            return;
    }
    CFileStream from(*source, kFileOpenRead, error);
    if (*error)
        return;
    int64_t total = from.GetSize();
    // A request of 0 becomes 1024, 100000 stays, and 1000000 becomes 524288. A 300-byte file then
    // lowers the chunk to 300.
    int64_t chunk = bufferSize < kMinCopyBuffer ? kMinCopyBuffer : bufferSize > kMaxCopyBuffer ? kMaxCopyBuffer : bufferSize;
    if (total < chunk)
        chunk = total;
    CFileStream to(*destination, kFileOpenCreate, error);
    if (*error)
        return;
    // Until the close below succeeds, destroying the stream drops the new file.
    to.deleteOnClose = true;
    if (!CopyChunks(from, to, source, destination, total, chunk, progress, context, user, error))
        return;
    if (!to.Close(error))
        return;
    // Attributes are set by name, so this must follow Close: until then the name does not lead to
    // the new file. An error here is reported with the copy already in place.
    files::FileSetAttributes(destination, attributes, error);
}

void FileCopy(const StrW* source, const StrW* destination, uint32_t bufferSize, FileCopyProgress progress,
              void* context, void* user, int32_t* error) {
    // The 0 is a placeholder that FileCopyEx overwrites with the source's attributes.
    files::FileCopyEx(source, destination, bufferSize, true, 0, progress, context, user, error);
}

namespace {

// Turns 0x1234 into 0x3412. Swapping twice restores the value, so reading and writing share it.
void SwapBytes(char16_t* chars, int64_t count) {
    for (int64_t i = 0; i < count; ++i)
        chars[i] = char16_t(uint16_t(chars[i]) >> 8 | uint16_t(chars[i]) << 8);
}

void ReadBody(CFileStream& stream, StrW* text, int32_t kind, int64_t count, uint32_t codePage, int32_t* error) {
    // `count` is in UTF-16 units for the UTF-16 kinds and in bytes otherwise. Halving the limit
    // keeps count * 2 within int32_t.
    if (count > INT32_MAX || ((kind == kTextMarkUtf16LE || kind == kTextMarkUtf16BE) && count > INT32_MAX / 2)) {
        *error = kErrTooLarge;
        return;
    }
    // A file with nothing after its mark is valid, so it must return before the check below that
    // takes empty text for a failed conversion.
    if (count == 0) {
        text->Clear();
        return;
    }
    if (kind == kTextMarkUtf16LE || kind == kTextMarkUtf16BE) {
        text->SetLength(int32_t(count), false);
        if (!StreamReadBuf(&stream, text->chars, int32_t(count * 2), error))
            return;
        if (kind == kTextMarkUtf16BE)
            SwapBytes(text->chars, count);
        return;
    }
    MultiByteBuf encoded{int32_t(count)};
    // A UTF-8 mark overrides the caller's code page.
    encoded.codePage = kind == kTextMarkUtf8 ? platform::kCodePageUtf8 : codePage;
    if (!StreamReadBuf(&stream, encoded.bytes, int32_t(count), error))
        return;
    text->AssignMultiByteBuf(encoded);
    // Every byte gives at least one character: nothing at all means a code page the converter lacks.
    if (text->length == 0)
        *error = Win32ErrorToError(platform::kErrInvalidParameter, kErrRead, kAccessRead);
}

bool FileCopyWriteBody(CFileStream& stream, const StrW& text, int32_t kind, uint32_t codePage,
                       int32_t* error) {
    // Empty text leaves a file with at most its mark, and must not reach the zero-byte check
    // below.
    if (text.length == 0)
        return true;
    if (text.length > INT32_MAX / 2) {
        *error = kErrTooLarge;
        return false;
    }
    if (kind == kTextMarkUtf16LE)
        return StreamWriteBuf(&stream, text.chars, text.length * 2, error);
    if (kind == kTextMarkUtf16BE) {
        // The swap works on a copy because the caller's text must stay unchanged.
        CHeapBuffer<char16_t> swapped(text.length);
        for (int32_t i = 0; i < text.length; ++i)
            swapped[i] = text.chars[i];
        SwapBytes(swapped.data, text.length);
        return StreamWriteBuf(&stream, swapped.data, text.length * 2, error);
    }
    MultiByteBuf encoded(text, kind == kTextMarkUtf8 ? platform::kCodePageUtf8 : codePage);
    // Every character gives at least one byte: nothing at all means a code page the converter lacks.
    if (encoded.byteLength == 0) {
        *error = Win32ErrorToError(platform::kErrInvalidParameter, kErrWrite, kAccessWrite);
        return false;
    }
    return StreamWriteBuf(&stream, encoded.bytes, encoded.byteLength, error);
}

} // namespace

int32_t FileReadText(const StrW* path, StrW* text, uint32_t codePage, int32_t* error) {
    int32_t ignored;
    if (!error)
        error = &ignored;
    *error = 0;
    if (!path) {
        *error = Win32ErrorToError(platform::kErrInvalidParameter, kErrCreate, kAccessRead);
        return kTextMarkAnsi;
    }
    CFileStream stream(*path, kFileOpenRead, error);
    if (*error)
        return kTextMarkAnsi;
    int32_t kind = kTextMarkAnsi;
    int64_t count = 0;
    if (!StreamReadTextMark(&stream, &kind, &count, error))
        return kTextMarkAnsi;
    ReadBody(stream, text, kind, count, codePage, error);
    // Close zeroes the error it is given, so it gets its own variable. An error from ReadBody is
    // kept over one from closing.
    int32_t closeError = 0;
    if (!stream.Close(&closeError) && !*error)
        *error = closeError;
    return kind;
}

void FileWriteText(const StrW* path, const StrW* text, int32_t kind, uint32_t codePage, int32_t* error) {
    int32_t ignored;
    if (!error)
        error = &ignored;
    *error = 0;
    // Checked before the open, so null arguments leave an existing file untouched.
    if (!path || !text) {
        *error = Win32ErrorToError(platform::kErrInvalidParameter, kErrCreate, kAccessWrite);
        return;
    }
    CFileStream stream(*path, kFileOpenCreate, error);
    if (*error)
        return;
    // A failed write drops the new file and keeps the old one.
    stream.deleteOnClose = true;
    if (!StreamWriteTextMark(&stream, kind, error) ||
        !FileCopyWriteBody(stream, *text, kind, codePage, error))
        return;
    // This close commits the file, so its error is the caller's only sign that the replacement
    // failed.
    stream.Close(error);
}

} // namespace files
