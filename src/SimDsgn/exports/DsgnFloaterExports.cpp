// Exports: floater and wind-turbine designs and their design files.
#include "korvanel/DsgnFloater.h"

#include "SimDsgn/Floater/DsgnFloater.h"
#include "SimDsgn/Floater/DsgnFloaterFile.h"
#include "SimDsgn/Floater/DsgnObjectFileHeader.h"
#include "SimDsgn/WindTurbine/DsgnWindTurbine.h"
#include "SimDsgn/WindTurbine/DsgnWindTurbineFile.h"

#include "Sim/Scene/SimManager.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/ExportGuard.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/Object.h"

namespace {

// Null for null and for a handle of another kind.
template <typename Engine, typename Handle>
Engine* DsgnObjectOf(Handle* handle) {
    // The engine type is named by the caller and the handle type deduced, so one helper serves
    // designs and file headers.
    return HandleObjectOf<Engine>(handle);
}

template <typename Handle>
Handle* DsgnHandleOf(CObject* object) {
    // Taking a CObject* makes the compiler adjust the pointer to that base at the call, before its
    // type is dropped; casting a design pointer directly would skip the adjustment.
    return reinterpret_cast<Handle*>(object);
}

// A design made with a manager of another kind would run on the wrong object: nothing is made.
template <typename Design, typename Handle>
Handle* DsgnCreate(KvSimManager* manager) {
    // The lambda names its return type because it returns both nullptr and a Handle*, which could
    // not be deduced together. An exception ends in the null fallback.
    return ExportGuarded(nullptr, static_cast<Handle*>(nullptr), [&]() -> Handle* {
        CSimManager* simManager = HandleObjectOf<CSimManager>(manager);
        // A null manager passes as "no manager"; a handle that is not null but of another kind is
        // refused.
        if (manager && !simManager)
            return nullptr;
        return DsgnHandleOf<Handle>(ObjectCreate<Design>(simManager));
    });
}

// An export with a file, an object and an error slot: a null file, a null object or one of another
// kind give 0xc, and no exception leaves it.
template <typename Engine, typename Body>
void DsgnFileExport(const StrW* fileName, Engine* object, int32_t* error, Body body) {
    int32_t spare = 0;
    // The body can write its code without a null test; when the caller gave no slot, the code goes
    // to the local and is dropped on return.
    int32_t* slot = error ? error : &spare;
    *slot = 0;
    ExportGuardedVoid(slot, [&] {
        // object arrives already converted by DsgnObjectOf, so null here stands for a null handle
        // as well as for one of another kind.
        if (!fileName || !object) {
            *slot = kErrorInvalidParameter;
            return;
        }
        // The body runs inside the guard with a real string, a real object and a usable slot, so
        // the exports' lambdas need no checks of their own.
        body(*fileName, object, slot);
    });
}

} // namespace

KvDsgnFloater* DsgnFloaterCreate(KvSimManager* manager) {
    return DsgnCreate<CDsgnFloater, KvDsgnFloater>(manager);
}

void DsgnFloaterLoad(const StrW* fileName, bool refuseText, KvDsgnFloater* floater, int32_t* error) {
    DsgnFileExport(fileName, DsgnObjectOf<CDsgnFloater>(floater), error,
                   [&](const StrW& name, CDsgnFloater* design, int32_t* slot) {
                       // The StrW reference and engine pointer choose the engine's overload rather
                       // than this export of the same name; the other file exports rely on the
                       // same distinction.
                       DsgnFloaterLoad(name, refuseText, design, slot);
                   });
}

void DsgnFloaterSave1_0_0_0(const StrW* fileName, KvDsgnFloater* floater, bool asText, int32_t* error) {
    DsgnFileExport(fileName, DsgnObjectOf<CDsgnFloater>(floater), error,
                   [&](const StrW& name, CDsgnFloater* design, int32_t* slot) {
                       DsgnFloaterSave1_0_0_0(name, design, asText, slot);
                   });
}

void DsgnFloaterLoadFileHeader(const StrW* fileName, bool refuseText, KvDsgnFloaterFileHeader* header,
                               int32_t* error) {
    // The handle is checked against the header's class, so passing a floater design here gives
    // kErrorInvalidParameter.
    DsgnFileExport(fileName, DsgnObjectOf<CDsgnFloaterFileHeader>(header), error,
                   [&](const StrW& name, CDsgnFloaterFileHeader* target, int32_t* slot) {
                       DsgnFloaterLoadFileHeader(name, refuseText, target, slot);
                   });
}

KvDsgnFloaterFileHeader* DsgnFloaterFileHeaderCreate(void) {
    return ExportGuarded(nullptr, static_cast<KvDsgnFloaterFileHeader*>(nullptr), [] {
        // A header needs no manager, unlike the designs, so it is made directly instead of through
        // DsgnCreate.
        return DsgnHandleOf<KvDsgnFloaterFileHeader>(ObjectCreate<CDsgnFloaterFileHeader>());
    });
}

// Shares DsgnCreate with the floater, so the rules for null and foreign managers are the same.
KvDsgnWindTurbine* DsgnWindTurbineCreate(KvSimManager* manager) {
    return DsgnCreate<CDsgnWindTurbine, KvDsgnWindTurbine>(manager);
}

void DsgnWindTurbineLoad(const StrW* fileName, bool refuseText, KvDsgnWindTurbine* turbine, int32_t* error) {
    // Uses the same checks as the floater exports: a floater handle passed as a turbine becomes
    // null and is refused before the engine is reached.
    DsgnFileExport(fileName, DsgnObjectOf<CDsgnWindTurbine>(turbine), error,
                   [&](const StrW& name, CDsgnWindTurbine* design, int32_t* slot) {
                       DsgnWindTurbineLoad(name, refuseText, design, slot);
                   });
}

void DsgnWindTurbineSave1_0_0_0(const StrW* fileName, KvDsgnWindTurbine* turbine, bool asText, int32_t* error) {
    DsgnFileExport(fileName, DsgnObjectOf<CDsgnWindTurbine>(turbine), error,
                   [&](const StrW& name, CDsgnWindTurbine* design, int32_t* slot) {
                       DsgnWindTurbineSave1_0_0_0(name, design, asText, slot);
                   });
}

void DsgnWindTurbineLoadFileHeader(const StrW* fileName, bool refuseText, KvDsgnWindTurbineFileHeader* header,
                                   int32_t* error) {
    DsgnFileExport(fileName, DsgnObjectOf<CDsgnWindTurbineFileHeader>(header), error,
                   [&](const StrW& name, CDsgnWindTurbineFileHeader* target, int32_t* slot) {
                       // Only the header object is filled; no turbine design is needed to look
                       // into a file.
                       DsgnWindTurbineLoadFileHeader(name, refuseText, target, slot);
                   });
}

KvDsgnWindTurbineFileHeader* DsgnWindTurbineFileHeaderCreate(void) {
    // With no error slot in the signature, failure shows only as the null handle.
    return ExportGuarded(nullptr, static_cast<KvDsgnWindTurbineFileHeader*>(nullptr), [] {
        return DsgnHandleOf<KvDsgnWindTurbineFileHeader>(ObjectCreate<CDsgnWindTurbineFileHeader>());
    });
}
