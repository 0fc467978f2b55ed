// Exports: files, file copy and text files.
#include "korvanel/foundation/Files.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/ExportGuard.h"
#include "foundation/core/NullArgs.h"
#include "foundation/io/FileCopy.h"
#include "foundation/io/Files.h"
#include "foundation/exports/Handles.h"

KvFileHandle FileCreate(const StrW* path, uint32_t access, uint32_t sharing, uint32_t creation,
                        uint32_t flagsAndAttributes, int32_t* error) {
    return ToHandle(files::FileCreate(path, access, sharing, creation, flagsAndAttributes, error));
}

bool FileClose(KvFileHandle handle, int32_t* error) { return files::FileClose(ToFile(handle), error); }

void FileRead(KvFileHandle handle, void* buffer, uint32_t count, uint32_t* bytesRead, void* overlapped,
              int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(buffer)) {
        *error = kErrorInvalidParameter;
        return;
    }
    files::FileRead(ToFile(handle), buffer, count, bytesRead, overlapped, error);
}

bool FileWrite(KvFileHandle handle, const void* buffer, uint32_t count, uint32_t* bytesWritten, void* overlapped,
               int32_t* error) {
    return files::FileWrite(ToFile(handle), buffer, count, bytesWritten, overlapped, error);
}

int64_t FileSeek(KvFileHandle handle, uint32_t offsetLow, int32_t offsetHigh, uint32_t origin, int32_t* error) {
    int64_t offset = int64_t(uint64_t(uint32_t(offsetHigh)) << 32 | offsetLow);
    return files::FileSeek(ToFile(handle), offset, origin, error);
}

bool FileSetEOF(KvFileHandle handle, int32_t* error) { return files::FileSetEOF(ToFile(handle), error); }

bool FileFlushBuffers(KvFileHandle handle, int32_t* error) { return files::FileFlushBuffers(ToFile(handle), error); }

int64_t FileGetSize(KvFileHandle handle, int32_t* error) { return files::FileGetSize(ToFile(handle), error); }

int64_t FileGetSize_F(const StrW* path, int32_t* error) { return files::FileGetSize_F(path, error); }

uint32_t FileGetAttributes(const StrW* path, int32_t* error) { return files::FileGetAttributes(path, error); }

bool FileSetAttributes(const StrW* path, uint32_t attributes, int32_t* error) {
    return files::FileSetAttributes(path, attributes, error);
}

bool FileGetTimeUTC(KvFileHandle handle, uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite,
                    int32_t* error) {
    return files::FileGetTimeUTC(ToFile(handle), creation, lastAccess, lastWrite, error);
}

bool FileSetTimeUTC(KvFileHandle handle, const uint64_t* creation, const uint64_t* lastAccess,
                    const uint64_t* lastWrite, int32_t* error) {
    return files::FileSetTimeUTC(ToFile(handle), creation, lastAccess, lastWrite, error);
}

void FileGetTimeUTC_F(const StrW* path, uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite,
                      int32_t* error) {
    files::FileGetTimeUTC_F(path, creation, lastAccess, lastWrite, error);
}

void FileSetTimeUTC_F(const StrW* path, const uint64_t* creation, const uint64_t* lastAccess,
                      const uint64_t* lastWrite, int32_t* error) {
    files::FileSetTimeUTC_F(path, creation, lastAccess, lastWrite, error);
}

double FileGetTimeCreated(const StrW* path, int32_t* error) { return files::FileGetTimeCreated(path, error); }

double FileGetTimeModified(const StrW* path, int32_t* error) { return files::FileGetTimeModified(path, error); }

bool FileDelete(const StrW* path, int32_t* error) { return files::FileDelete(path, error); }

bool FileMove(const StrW* source, const StrW* destination, bool replaceExisting, int32_t* error) {
    return files::FileMove(source, destination, replaceExisting, error);
}

void FileSetReadOnly(const StrW* path, bool readOnly, int32_t* error) { files::FileSetReadOnly(path, readOnly, error); }

void _FileCreateUnique(const StrW* folder, const StrW* name, StrW* path, int32_t* error) {
    StrW made = files::FileCreateUniqueStr(folder ? *folder : StrW(), name ? *name : StrW(), error);
    StrWPut(path, made);
}

uint32_t FileGetChecksum32(KvFileHandle handle, int32_t* error) { return files::FileGetChecksum32(ToFile(handle), error); }

uint64_t FileGetChecksum64(KvFileHandle handle, int32_t* error) { return files::FileGetChecksum64(ToFile(handle), error); }

void FileCopyEx(const StrW* source, const StrW* destination, uint32_t bufferSize, bool copyAttributes,
                uint32_t attributes, KvFileCopyProgress progress, void* context, void* user, int32_t* error) {
    files::FileCopyEx(source, destination, bufferSize, copyAttributes, attributes, progress, context, user, error);
}

void FileCopy(const StrW* source, const StrW* destination, uint32_t bufferSize, KvFileCopyProgress progress,
              void* context, void* user, int32_t* error) {
    files::FileCopy(source, destination, bufferSize, progress, context, user, error);
}

int32_t FileReadText(const StrW* path, StrW* text, uint32_t codePage, int32_t* error) {
    return ExportGuarded<int32_t>(error, 0, [&] {
        StrW ignored;
        if (text && !StrWIsLibraryRecord(text)) {
            if (error)
                *error = kErrorInvalidParameter;
            return 0;
        }
        return files::FileReadText(path, text ? text : &ignored, codePage, error);
    });
}

void FileWriteText(const StrW* path, const StrW* text, int32_t kind, uint32_t codePage, int32_t* error) {
    files::FileWriteText(path, text, kind, codePage, error);
}
