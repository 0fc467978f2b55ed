// Exports: BMP files and the strip-wise loader and saver.
#include "korvanel/bitmap/ImageFiles.h"

#include "bitmap/BmpFile.h"
#include "bitmap/ImageFrame.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/ExportGuard.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/NullArgs.h"
#include "foundation/text/StrW.h"

namespace {

// The handles are the objects' CObject addresses, so a host may pass them to ObjectDelete.
// Null for null or a handle of another kind.
CBmpLoader* ToLoader(KvBmpLoader* handle) { return HandleObjectOf<CBmpLoader>(handle); }
// The conversion to CObject must come first, because the handle has to be the base's address. A
// null loader stays null, so a failed creation can pass straight through.
KvBmpLoader* ToHandle(CBmpLoader* loader) { return reinterpret_cast<KvBmpLoader*>(static_cast<CObject*>(loader)); }
CBmpSaver* ToSaver(KvBmpSaver* handle) { return HandleObjectOf<CBmpSaver>(handle); }
KvBmpSaver* ToHandle(CBmpSaver* saver) { return reinterpret_cast<KvBmpSaver*>(static_cast<CObject*>(saver)); }

} // namespace

// KORVANEL_ERROR_SLOT stands first in every export here because the code after it writes *error
// with no null test of its own. The palette may arrive null and is passed on as it is.
void BmpLoadHeader(const StrW* fileName, SBmpHeader* header, uint32_t* palette, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(fileName, header)) {
        *error = kErrorInvalidParameter;
        return;
    }
    // Passing references selects the internal BmpLoadHeader; with pointers this export would call
    // itself. The other exports that share a name with their internal function rely on the same
    // difference.
    ExportGuardedVoid(error, [&] { BmpLoadHeader(*fileName, *header, palette, error); });
}

void BmpLoad(const StrW* fileName, const SBmpHeader* header, const uint32_t* palette, int32_t factor,
             uint8_t withAlpha, void* destination, const SSurfaceDesc* destinationDesc, SSurfaceDesc* fileDescOut,
             const SProgress* progress, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    // Only the arguments dereferenced or needed for output are tested. Palette, fileDescOut and
    // progress are handed on even when null.
    if (AnyNull(fileName, header, destination, destinationDesc)) {
        *error = kErrorInvalidParameter;
        return;
    }
    // The lambda captures by reference, so the pointers are dereferenced inside the guard, after
    // the null test has passed.
    ExportGuardedVoid(error, [&] {
        BmpLoad(*fileName, *header, palette, factor, withAlpha != 0, static_cast<uint8_t*>(destination),
                *destinationDesc, fileDescOut, progress, error);
    });
}

void BmpSave(const StrW* fileName, const void* source, const SSurfaceDesc* sourceDesc, PixelFormat fileFormat,
             const uint32_t* palette, int32_t encoding, const SProgress* progress, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    // The palette and progress are left out of the test and go on as given.
    if (AnyNull(fileName, source, sourceDesc)) {
        *error = kErrorInvalidParameter;
        return;
    }
    BmpSave(*fileName, static_cast<const uint8_t*>(source), *sourceDesc, fileFormat, palette, encoding, progress,
            error);
}

KvBmpLoader* BmpLoaderCreate(const StrW* fileName, const SBmpHeader* header, const uint32_t* palette,
                             const SSurfaceDesc* destinationDesc, int32_t factor, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(fileName, header, destinationDesc)) {
        *error = kErrorInvalidParameter;
        return nullptr;
    }
    // The loader is created and turned into its handle within the guard; the nullptr argument has
    // the handle's type.
    return ExportGuarded<KvBmpLoader*>(error, nullptr, [&] {
        return ToHandle(CBmpLoader::Create(*fileName, *header, palette, *destinationDesc, factor, error));
    });
}

void BmpLoaderRead(KvBmpLoader* loader, void* destination, int32_t rows, const SProgress* progress, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    // Testing the converted handle covers two cases at once: ToLoader gives null for a null handle
    // and for one of another kind, and both end as kErrorInvalidParameter.
    if (AnyNull(ToLoader(loader), destination)) {
        *error = kErrorInvalidParameter;
        return;
    }
    ExportGuardedVoid(
        error, [&] { ToLoader(loader)->Read(static_cast<uint8_t*>(destination), rows, progress, error); });
}

// First of the three saver calls: the handle returned here goes to BmpSaverWrite for the rows and
// then to BmpSaverFinish.
KvBmpSaver* BmpSaverCreate(const StrW* fileName, const SSurfaceDesc* sourceDesc, int32_t height,
                           PixelFormat fileFormat, const uint32_t* palette, int32_t encoding, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(fileName, sourceDesc)) {
        *error = kErrorInvalidParameter;
        return nullptr;
    }
    return ToHandle(CBmpSaver::Create(*fileName, *sourceDesc, height, fileFormat, palette, encoding, error));
}

void BmpSaverWrite(KvBmpSaver* saver, const void* source, int32_t rows, const SProgress* progress, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    // As with the loader, a handle of another kind is reported exactly like a null one, before the
    // saver is touched.
    if (AnyNull(ToSaver(saver), source)) {
        *error = kErrorInvalidParameter;
        return;
    }
    ToSaver(saver)->Write(static_cast<const uint8_t*>(source), rows, progress, error);
}

// Belongs after the last BmpSaverWrite. The handle passes the same kind check as in the other
// saver calls.
void BmpSaverFinish(KvBmpSaver* saver, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(ToSaver(saver))) {
        *error = kErrorInvalidParameter;
        return;
    }
    ToSaver(saver)->Finish(error);
}
