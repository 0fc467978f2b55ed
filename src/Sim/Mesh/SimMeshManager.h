// CSimMeshManager: the cache of run-time meshes of one device, shared by file version and folder.
#pragma once

#include "Sim/Mesh/SimMesh.h"

#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"

#include <cstdint>
#include <optional>
#include <vector>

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

    // While a batch is open (a design load), each path's stamp is read from the disk once and the
    // file taken as unchanged until the last batch closes; outside a batch every request reads the
    // stamp again, so that a changed file loads anew. Batches nest.
    void BeginStampBatch() { ++stampBatches; }
    void EndStampBatch();

    CPtrList<CSimMesh> meshes; // owning
    CQ3DDevice* device;        // not owned

private:
    struct SFileStamp {
        StrW path, stamp, folder; // path as requested, its stamp and folder
    };
    // The file's stamp and folder, from the batch's memory while one is open, else read into read;
    // null with the stamp's error.
    const SFileStamp* StampOf(const StrW& fileName, std::optional<SFileStamp>& read, int32_t* error);

    int32_t stampBatches = 0;
    std::vector<SFileStamp> batchStamps;
};

// Holds a stamp batch of the manager (none for null) for its lifetime.
class CSimMeshStampBatch {
public:
    explicit CSimMeshStampBatch(CSimMeshManager* meshManager) : manager(meshManager) {
        if (manager)
            manager->BeginStampBatch();
    }
    ~CSimMeshStampBatch() {
        if (manager)
            manager->EndStampBatch();
    }
    CSimMeshStampBatch(const CSimMeshStampBatch&) = delete;
    CSimMeshStampBatch& operator=(const CSimMeshStampBatch&) = delete;

private:
    CSimMeshManager* manager;
};
