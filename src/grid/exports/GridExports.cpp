// Exports: grids, grid colour tables and the grid file opener.
#include "korvanel/Grid.hpp"

#include "foundation/core/NullArgs.h"
#include "grid/DEM.h"
#include "grid/DEMColorTable.h"
#include "grid/Grid.h"
#include "grid/GridColorTable.h"
#include "grid/GridFile.h"
#include "grid/GridMesh.h"
#include "grid/Gridset.h"

#include "foundation/core/ErrorCodes.h"

#include <new>

namespace {

// A grid handle is the object's CObject address, so a host may pass it to ObjectDelete.
template <typename Handle>
Handle* ToHandle(CObject* object) { return reinterpret_cast<Handle*>(object); }

} // namespace

// Creates grid objects for a host and passes each out as an opaque handle, and saves a grid as a
// mesh through a handle that comes back. Running out of memory is caught in each function and
// becomes a null result or an error code. Where creation can fail after the object exists, the
// object is deleted before null is returned, so a host owns only the handles it receives.
KvFloatGrid* FloatGridCreate() {
    try {
        return ToHandle<KvFloatGrid>(ObjectCreate<CFloatGrid>());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The type is checked before anything is created, so a null result means either a type out of
// range or no memory.
KvGrid* GridCreate(int32_t sampleType) {
    if (sampleType < kGridSampleInt8 || sampleType > kGridSampleFloat64)
        return nullptr;
    try {
        return ToHandle<KvGrid>(ObjectCreate<CSampleGrid>(sampleType));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

KvGridColorTable* GridColorTableCreate() {
    try {
        return ToHandle<KvGridColorTable>(ObjectCreate<CGridColorTable>());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

KvGridFile* GridFileCreate(const StrW* fileName, int32_t cellSizeMode, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(fileName)) {
        *error = kErrorInvalidParameter;
        return nullptr;
    }
    *error = 0;
    CGridFile* file = nullptr;
    try {
        // The constructor reports through error, so the object can exist although the file could
        // not be opened. That is why a nonzero error leads to the delete below.
        file = ObjectCreate<CGridFile>(*fileName, cellSizeMode, error);
    } catch (const std::bad_alloc&) {
        *error = kErrorOutOfMemory;
        return nullptr;
    }
    if (!file) {
        *error = kErrorOutOfMemory;
        return nullptr;
    }
    if (*error == 0)
        return ToHandle<KvGridFile>(file);
    delete file;
    return nullptr;
}

KvDEM* DEMCreate() {
    try {
        return ToHandle<KvDEM>(ObjectCreate<CDEM>());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

KvDEM* DEMCreateWH(int32_t width, int32_t height) {
    // Declared outside the try block so that the handler can delete it when Create runs out of
    // memory; deleting null does nothing.
    CDEM* dem = nullptr;
    try {
        dem = ObjectCreate<CDEM>();
        if (dem)
            dem->Create(width, height);
        // Has to follow Create, so that a new DEM is handed out as unmodified.
        if (dem)
            dem->SetModified(false);
        return ToHandle<KvDEM>(dem);
    } catch (const std::bad_alloc&) {
        delete dem;
        return nullptr;
    }
}

KvDEMColorTable* DEMColorTableCreate() {
    try {
        return ToHandle<KvDEMColorTable>(ObjectCreate<CDEMColorTable>());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

KvGridset* GridsetCreate(const StrW* fileName, SGridsetStatistics* statistics, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    CGridset* set = nullptr;
    try {
        set = ObjectCreate<CGridset>();
        if (!set) {
            *error = kErrorOutOfMemory;
            return nullptr;
        }
        // A null or empty name is no error and gives a set that has not been read from a file. A
        // failed read falls through to the shared delete at the end.
        if (fileName && fileName->length > 0)
            set->ReadFromFile(*fileName, statistics, error);
    } catch (const std::bad_alloc&) {
        *error = kErrorOutOfMemory;
    }
    if (*error == 0)
        return ToHandle<KvGridset>(set);
    delete set;
    return nullptr;
}

void SaveGridToMVMESH(KvGrid* handle, const StrW* fileName, bool twoSided, const SFloat3* frontColor,
                      const SFloat3* backColor, const SDouble2* origin, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(handle, fileName, frontColor, origin)) {
        *error = kErrorInvalidParameter;
        return;
    }
    *error = 0;
    // The handle is taken as the CObject it was made from, and the cast then tests its real type.
    // A handle to an object that is not a CGrid gives null and ends as an invalid parameter.
    auto* grid = handle ? dynamic_cast<CGrid*>(reinterpret_cast<CObject*>(handle)) : nullptr;
    // backColor is needed only for a two-sided mesh, so it is tested here and left out of the
    // AnyNull call.
    if (!grid || !fileName || !frontColor || !origin || (twoSided && !backColor)) {
        *error = kErrorInvalidParameter;
        return;
    }
    try {
        // The CGrid pointer and the dereferenced name select another overload, so this is not a
        // recursive call.
        SaveGridToMVMESH(grid, *fileName, twoSided, frontColor, backColor, origin, error);
    } catch (const std::bad_alloc&) {
        *error = kErrorOutOfMemory;
    }
}
