// Exports: creating structured data file readers and writers.
#include "korvanel/KDQFile.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/NullArgs.h"
#include "kdqfile/KDQConvert.h"
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"

#include "foundation/core/ExportGuard.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/Object.h"
#include "foundation/exports/Handles.h"

namespace {
// The handles are the objects' CObject addresses, so hosts delete them with ObjectDelete.
KvKDQFileReader* ToHandle(CKDQFileReader* reader) {
    // CObject need not lie at the start of the reader, so the typed cast comes first to adjust the
    // address; reinterpret_cast alone would skip that step.
    return reinterpret_cast<KvKDQFileReader*>(static_cast<CObject*>(reader));
}
KvKDQFileWriter* ToHandle(CKDQFileWriter* writer) {
    return reinterpret_cast<KvKDQFileWriter*>(static_cast<CObject*>(writer));
}
// Null for null or a handle of another kind.
CKDQFileWriter* ToWriter(KvKDQFileWriter* handle) { return HandleObjectOf<CKDQFileWriter>(handle); }
} // namespace

KvKDQFileReader* KDQFileReaderCreate(const StrW* path, bool refuseText, const void* key, int32_t keyLength,
                                     int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(path)) {
        *error = kErrorInvalidParameter;
        return nullptr;
    }
    // The null given to the guard is the result when the call inside cannot be completed.
    return ExportGuarded<KvKDQFileReader*>(error, nullptr, [&] {
        return ToHandle(ObjectCreate<CKDQFileReader>(path, refuseText, key, keyLength, error));
    });
}

KvKDQFileWriter* KDQFileWriterCreate(const StrW* path, int32_t mode, const void* key, int32_t keyLength,
                                     int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(path)) {
        *error = kErrorInvalidParameter;
        return nullptr;
    }
    return ToHandle(ObjectCreate<CKDQFileWriter>(path, mode, key, keyLength, error));
}

void KDQFileGetDependencies(const StrW* path, const void* key, int32_t keyLength, KvStrWList* result,
                            int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    // Testing the converted list catches a null handle and also one that ToStrWList turns into
    // null.
    if (AnyNull(path, ToStrWList(result))) {
        *error = kErrorInvalidParameter;
        return;
    }
    ExportGuardedVoid(error,
                      [&] { KDQFileGetDependencies(path, key, keyLength, ToStrWList(result), error); });
}

void KDQFileGetDependenciesRecursive(const StrW* path, const void* key, int32_t keyLength, KvStrWList* result,
                                     int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(path, ToStrWList(result))) {
        *error = kErrorInvalidParameter;
        return;
    }
    // Unreadable files are not reported, so an empty list with no error can also mean that path
    // itself could not be read.
    ExportGuardedVoid(
        error, [&] { KDQFileGetDependenciesRecursive(path, key, keyLength, ToStrWList(result), error); });
}

bool KDQFileWriterFinish(KvKDQFileWriter* writer, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    // ToWriter gives null for a handle of another kind too, so this one test covers both cases
    // before the call below.
    if (AnyNull(ToWriter(writer))) {
        *error = kErrorInvalidParameter;
        return false;
    }
    return ToWriter(writer)->Finish(error);
}

void KDQFileWriterDiscard(KvKDQFileWriter* writer) {
    // There is no error argument, so an unusable handle is ignored silently.
    if (AnyNull(ToWriter(writer)))
        return;
    ToWriter(writer)->Discard();
}
