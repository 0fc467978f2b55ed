// Exports: the boat file header.
#include "korvanel/SimObj.h"

#include "SimObj/BoatFile/BoatFileHeader.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/ExportGuard.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/Object.h"

// Gives outside callers a boat file header as an opaque handle and loads that header from a file.
// Both functions run their body inside an export guard, and the loader turns the handle back into
// the object before use.
KvBoatFileHeader* SimBoatFileHeaderCreate(void) {
    return ExportGuarded(nullptr, static_cast<KvBoatFileHeader*>(nullptr), [] {
        // The handle carries the address of the CObject base, so the cast to CObject* comes first.
        return reinterpret_cast<KvBoatFileHeader*>(static_cast<CObject*>(ObjectCreate<CBoatFileHeader>()));
    });
}

void SimBoatLoadFileHeader(const StrW* fileName, bool refuseText, KvBoatFileHeader* header, int32_t* error) {
    ExportGuardedVoid(error, [&] {
        CBoatFileHeader* target = HandleObjectOf<CBoatFileHeader>(header);
        if (!fileName || !target) {
            if (error)
                *error = kErrorInvalidParameter;
            return;
        }
        int32_t ignored;
        SimBoatLoadFileHeader(*fileName, refuseText, target, error ? error : &ignored);
    });
}
