// CSimMeshManager: the cache of run-time meshes of one device, shared by file version and folder.
#pragma once

#include "Sim/Mesh/SimMesh.h"

#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"

#include <cstdint>

class CQ3DDevice;

class CSimMeshManager : public CObject {
public:
    explicit CSimMeshManager(CQ3DDevice* device);
    // Deletes every cached mesh, whatever its reference count.
    ~CSimMeshManager() override;

    // The cached mesh of the file or a newly loaded one, with one more reference; null with the error
    // of the stamp or the load. A file that declares no level of detail is refused (0x1001f).
    CSimMesh* GetMesh(const StrW& fileName, bool blended, int32_t* error);
    // A mesh from data, taking over the items of both lists; never found by GetMesh.
    CSimMesh* CreateMesh(CPtrList<CSimMeshLOD>& levels, CPtrList<CSimMeshMaterial>& materials,
                         int32_t transparencyType, bool blended);
    // From the newest mesh back: equal key and, ignoring case, equal folder or matching textures.
    bool Find(const StrW& key, const StrW& folder, int32_t* index);
    // Deletes the mesh at its last reference.
    void ReleaseMesh(CSimMesh* mesh);

    CPtrList<CSimMesh> meshes; // owning
    CQ3DDevice* device;        // not owned
};
