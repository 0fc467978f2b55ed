// CSimMeshManager: the cache of run-time meshes of one device, shared by file version and folder.
#pragma once

#include "Sim/Mesh/SimMesh.h"

#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CQ3DDevice;
struct SFrameTreeParsed; // the frame-tree reader's

// Frame-tree files read whole, kept parsed by path and stamp so that a later load of the unchanged
// file builds its frames without opening it; the last kMaxFiles used. Texts are held off the library
// heap, which outlives no library session.
class CSimFrameTreeStore {
public:
    using Tree = std::shared_ptr<const SFrameTreeParsed>;
    static constexpr size_t kMaxFiles = 64;

    // The tree kept for the path with that stamp, counted as a hit; null if none, and a tree kept
    // with another stamp is dropped. binaryOnly: a text file read for a caller who allows text is
    // never given to one who does not.
    Tree LookUp(const StrW& path, const StrW& stamp, bool binaryOnly);
    // Keeps the tree, in place of the path's earlier one or of the least recently used.
    void Keep(const StrW& path, const StrW& stamp, bool binaryOnly, Tree tree);
    // Loads served so far.
    int64_t Hits() const { return hits.load(std::memory_order_relaxed); }
    // Drops every kept file: the next load of each reads it.
    void Forget();

private:
    struct SKept {
        std::u16string path, stamp; // the path as requested and its stamp
        bool binaryOnly;
        Tree tree;
        uint64_t lastUse;
    };
    std::vector<SKept>::iterator Find(const std::u16string& path, bool binaryOnly);

    std::mutex lock;
    std::vector<SKept> files;
    uint64_t uses = 0;
    std::atomic<int64_t> hits{0};
};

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
    // The parsed frame-tree files that frames of this manager loaded.
    CSimFrameTreeStore frameTrees;

private:
    struct SFileStamp {
        // Spelt out: not every compiler the library builds with makes aggregates from parentheses.
        SFileStamp(const StrW& path, const StrW& stamp, StrW folder)
            : path(path), stamp(stamp), folder(std::move(folder)) {}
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
