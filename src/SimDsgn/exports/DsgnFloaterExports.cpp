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
#include "foundation/core/Object.h"

namespace {

template <typename Engine, typename Handle>
Engine* DsgnObjectOf(Handle* handle) {
    return static_cast<Engine*>(reinterpret_cast<CObject*>(handle));
}

template <typename Handle>
Handle* DsgnHandleOf(CObject* object) {
    return reinterpret_cast<Handle*>(object);
}

CSimManager* DsgnManagerOf(KvSimManager* manager) {
    return static_cast<CSimManager*>(reinterpret_cast<CObject*>(manager));
}

// An export with a file, an object and an error slot: null arguments give 0xc, and no exception
// leaves it.
template <typename Body>
void DsgnFileExport(const void* fileName, const void* object, int32_t* error, Body body) {
    int32_t spare = 0;
    int32_t* slot = error ? error : &spare;
    *slot = 0;
    ExportGuardedVoid(slot, [&] {
        if (!fileName || !object) {
            *slot = kErrorInvalidParameter;
            return;
        }
        body(slot);
    });
}

} // namespace

KvDsgnFloater* DsgnFloaterCreate(KvSimManager* manager) {
    return ExportGuarded(nullptr, static_cast<KvDsgnFloater*>(nullptr), [&] {
        return DsgnHandleOf<KvDsgnFloater>(ObjectCreate<CDsgnFloater>(DsgnManagerOf(manager)));
    });
}

void DsgnFloaterLoad(const StrW* fileName, bool refuseText, KvDsgnFloater* floater, int32_t* error) {
    DsgnFileExport(fileName, floater, error, [&](int32_t* slot) {
        DsgnFloaterLoad(*fileName, refuseText, DsgnObjectOf<CDsgnFloater>(floater), slot);
    });
}

void DsgnFloaterSave1_0_0_0(const StrW* fileName, KvDsgnFloater* floater, bool asText, int32_t* error) {
    DsgnFileExport(fileName, floater, error, [&](int32_t* slot) {
        DsgnFloaterSave1_0_0_0(*fileName, DsgnObjectOf<CDsgnFloater>(floater), asText, slot);
    });
}

void DsgnFloaterLoadFileHeader(const StrW* fileName, bool refuseText, KvDsgnFloaterFileHeader* header,
                               int32_t* error) {
    DsgnFileExport(fileName, header, error, [&](int32_t* slot) {
        DsgnFloaterLoadFileHeader(*fileName, refuseText, DsgnObjectOf<CDsgnFloaterFileHeader>(header), slot);
    });
}

KvDsgnFloaterFileHeader* DsgnFloaterFileHeaderCreate(void) {
    return ExportGuarded(nullptr, static_cast<KvDsgnFloaterFileHeader*>(nullptr), [] {
        return DsgnHandleOf<KvDsgnFloaterFileHeader>(ObjectCreate<CDsgnFloaterFileHeader>());
    });
}

KvDsgnWindTurbine* DsgnWindTurbineCreate(KvSimManager* manager) {
    return ExportGuarded(nullptr, static_cast<KvDsgnWindTurbine*>(nullptr), [&] {
        return DsgnHandleOf<KvDsgnWindTurbine>(ObjectCreate<CDsgnWindTurbine>(DsgnManagerOf(manager)));
    });
}

void DsgnWindTurbineLoad(const StrW* fileName, bool refuseText, KvDsgnWindTurbine* turbine, int32_t* error) {
    DsgnFileExport(fileName, turbine, error, [&](int32_t* slot) {
        DsgnWindTurbineLoad(*fileName, refuseText, DsgnObjectOf<CDsgnWindTurbine>(turbine), slot);
    });
}

void DsgnWindTurbineSave1_0_0_0(const StrW* fileName, KvDsgnWindTurbine* turbine, bool asText, int32_t* error) {
    DsgnFileExport(fileName, turbine, error, [&](int32_t* slot) {
        DsgnWindTurbineSave1_0_0_0(*fileName, DsgnObjectOf<CDsgnWindTurbine>(turbine), asText, slot);
    });
}

void DsgnWindTurbineLoadFileHeader(const StrW* fileName, bool refuseText, KvDsgnWindTurbineFileHeader* header,
                                   int32_t* error) {
    DsgnFileExport(fileName, header, error, [&](int32_t* slot) {
        DsgnWindTurbineLoadFileHeader(*fileName, refuseText, DsgnObjectOf<CDsgnWindTurbineFileHeader>(header), slot);
    });
}

KvDsgnWindTurbineFileHeader* DsgnWindTurbineFileHeaderCreate(void) {
    return ExportGuarded(nullptr, static_cast<KvDsgnWindTurbineFileHeader*>(nullptr), [] {
        return DsgnHandleOf<KvDsgnWindTurbineFileHeader>(ObjectCreate<CDsgnWindTurbineFileHeader>());
    });
}
