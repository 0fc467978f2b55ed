// CProgInfo and the process's instance.
#include "foundation/core/ProgInfo.h"

#include "foundation/core/Exception.h"
#include "foundation/core/LibInit.h"

namespace {

// Keeps one program identity object for the process, made by the first ProgInfoCreate and deleted
// by a finalizer at the library's end, so creation needs a started library.
CProgInfo* instance = nullptr;

void ProgInfoDestroy() {
    delete instance;
    // Cleared so that a later start can make a new object.
    instance = nullptr;
}

} // namespace

CProgInfo::CProgInfo(const GUID& guid, const StrW& name, uint32_t packedVersion, const StrW& folder,
                     DateTime release)
    : rootDir(folder), releaseDate(release), progGUID(guid), progName(name), version(packedVersion) {
    if (GUIDEquals(guid, kGUIDNull))
        throw CException(u"aProgGUID should not be equal to GUID_NULL");
}

CProgInfo* ProgInfoCreate(const GUID& guid, const StrW& name, uint32_t packedVersion, const StrW& folder,
                          DateTime release) {
    // A repeated call ignores its arguments.
    if (instance)
        return instance;
    CProgInfo* made = new CProgInfo(guid, name, packedVersion, folder, release);
    try {
        LibFinalizerAdd(ProgInfoDestroy);
    } catch (...) {
        delete made;
        throw;
    }
    // Set last, so a failed registration leaves no pointer to the deleted object.
    instance = made;
    return instance;
}

CProgInfo* ProgInfoInstance() { return instance; }
