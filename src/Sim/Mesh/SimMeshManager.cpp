// The mesh cache: one mesh per file version and texture set, counted by its users.
#include "Sim/Mesh/SimMeshManager.h"

#include "Sim/Mesh/MeshFile.h"

#include "foundation/io/Files.h"
#include "foundation/text/TextHelpers.h"

namespace {

// Deletes what a failed or refused load left in lists that do not own their items.
template <class T>
void DeleteAll(CPtrList<T>& list) {
    // These lists do not own their items, so each one has to be deleted by hand before the list is
    // emptied.
    for (int32_t i = 0; i < list.count; ++i)
        delete list[i];
    list.SetCount(0);
}

} // namespace

CSimMeshManager::CSimMeshManager(CQ3DDevice* deviceValue) : device(deviceValue) { meshes.ownsItems = true; }

CSimMeshManager::~CSimMeshManager() { meshes.SetCount(0); }

// The key is compared first because it costs no disk access. The folder comes next, and
// TexturesMatch, which takes file stamps and can throw, runs only when the folders differ. A
// changed file has another stamp, so its older mesh is passed over and stays for its present
// users.
bool CSimMeshManager::Find(const StrW& key, const StrW& folder, int32_t* index) {
    for (int32_t i = meshes.count - 1; i >= 0; --i) {
        CSimMesh* mesh = meshes[i];
        if (!MeshPathEquals(mesh->cacheKey, key))
            continue;
        if (MeshPathEquals(mesh->folder, folder) || mesh->TexturesMatch(folder)) {
            *index = i;
            return true;
        }
    }
    *index = -1;
    return false;
}

// With two batches open, the first call brings the count from 2 to 1 and keeps the stamps; the
// second brings it to 0 and drops them. A call with no batch open changes nothing.
void CSimMeshManager::EndStampBatch() {
    if (stampBatches > 0 && --stampBatches == 0)
        batchStamps.clear();
}

// The result points into read or into batchStamps, so it holds only until read goes or the batch
// grows or closes. A remembered stamp leaves error untouched, so the caller must clear it
// beforehand.
const CSimMeshManager::SFileStamp* CSimMeshManager::StampOf(const StrW& fileName, std::optional<SFileStamp>& read,
                                                             int32_t* error) {
    if (stampBatches > 0)
        for (const SFileStamp& entry : batchStamps)
            if (entry.path.Equals(fileName))
                return &entry;
    const StrW stamp = files::FileGetStampStr(fileName, error);
    if (*error != 0)
        return nullptr;
    // A failed look-up is not remembered: the file may yet appear. Built in place: the texts have
    // no cheap moves.
    if (stampBatches == 0)
        return &read.emplace(fileName, stamp, PathGetDir(fileName));
    return &batchStamps.emplace_back(fileName, stamp, PathGetDir(fileName));
}

CSimMesh* CSimMeshManager::GetMesh(const StrW& fileName, bool blended, int32_t* error) {
    *error = 0;
    // Declared here because stamp may point into it until the key and folder are copied.
    std::optional<SFileStamp> read;
    const SFileStamp* stamp = StampOf(fileName, read, error);
    if (*error != 0)
        return nullptr;
    int32_t index;
    if (Find(stamp->stamp, stamp->folder, &index)) {
        ++meshes[index]->referenceCount;
        return meshes[index];
    }
    // Copies: loading may reach this manager again, and the batch's entries move as it grows.
    const StrW key = stamp->stamp, folder = stamp->folder;
    CPtrList<CSimMeshLOD> levels;
    CPtrList<CSimMeshMaterial> materials;
    StrW name;
    // Outside the range of the three kinds: if the load leaves it, CSimMeshVisual sets no
    // transparency bit.
    int32_t transparencyType = -1;
    try {
        MeshFileLoad(fileName, &name, levels, materials, &transparencyType, error);
        // A mesh is drawn, bounded and picked through its first level: a file without one is refused.
        if (*error == 0 && levels.count == 0)
            *error = kErrorMeshFormat;
        if (*error != 0) {
            DeleteAll(levels);
            DeleteAll(materials);
            return nullptr;
        }
    } catch (...) {
        DeleteAll(levels);
        DeleteAll(materials);
        throw;
    }
    // The mesh takes over the items of both lists, so DeleteAll must not run on them from here on.
    CSimMesh* mesh = new CSimMesh(folder, this, key, levels, materials, transparencyType, blended);
    // Listed only once fully built: a constructor that throws leaves the cache as it was.
    meshes.Append(mesh);
    ++mesh->referenceCount;
    return mesh;
}

CSimMesh* CSimMeshManager::CreateMesh(CPtrList<CSimMeshLOD>& levels, CPtrList<CSimMeshMaterial>& materials,
                                      int32_t transparencyType, bool blended) {
    CSimMesh* mesh = new CSimMesh(StrW(), this, StrW(), levels, materials, transparencyType, blended);
    meshes.Append(mesh);
    ++mesh->referenceCount;
    return mesh;
}

void CSimMeshManager::ReleaseMesh(CSimMesh* mesh) {
    // The list owns its meshes, so removing one deletes it, and the caller's pointer is dead after
    // its last release.
    if (--mesh->referenceCount <= 0)
        meshes.Remove(mesh);
}

namespace {

std::u16string FrameTreeStoreText(const StrW& text) {
    return text.length > 0 ? std::u16string(text.chars, size_t(text.length)) : std::u16string();
}

} // namespace

// The caller must hold the lock, and the iterator is good only until files changes. Paths compare
// exactly, case included.
std::vector<CSimFrameTreeStore::SKept>::iterator CSimFrameTreeStore::Find(const std::u16string& path,
                                                                          bool binaryOnly) {
    for (auto it = files.begin(); it != files.end(); ++it)
        if (it->binaryOnly == binaryOnly && it->path == path)
            return it;
    return files.end();
}

// The shared pointer keeps the tree alive for the caller even if Keep or Forget drops the entry
// meanwhile.
CSimFrameTreeStore::Tree CSimFrameTreeStore::LookUp(const StrW& path, const StrW& stamp, bool binaryOnly) {
    std::lock_guard<std::mutex> hold(lock);
    const auto found = Find(FrameTreeStoreText(path), binaryOnly);
    if (found == files.end())
        return nullptr;
    if (found->stamp != FrameTreeStoreText(stamp)) {
        files.erase(found);
        return nullptr;
    }
    found->lastUse = ++uses;
    // Relaxed order is enough: Hits reads this counter without the lock, and no other data depends
    // on it.
    hits.fetch_add(1, std::memory_order_relaxed);
    return found->tree;
}

void CSimFrameTreeStore::Keep(const StrW& path, const StrW& stamp, bool binaryOnly, Tree tree) {
    std::lock_guard<std::mutex> hold(lock);
    auto found = Find(FrameTreeStoreText(path), binaryOnly);
    if (found == files.end()) {
        if (files.size() >= kMaxFiles) {
            // The smallest lastUse is the entry unused for longest. With 64 files kept, a 65th
            // path replaces that one.
            auto oldest = files.begin();
            for (auto it = files.begin(); it != files.end(); ++it)
                if (it->lastUse < oldest->lastUse)
                    oldest = it;
            files.erase(oldest);
        }
        files.push_back(SKept{FrameTreeStoreText(path), std::u16string(), binaryOnly, nullptr, 0});
        // push_back may move the entries, so the iterator is taken afresh.
        found = files.end() - 1;
    }
    found->stamp = FrameTreeStoreText(stamp);
    found->tree = std::move(tree);
    found->lastUse = ++uses;
}

void CSimFrameTreeStore::Forget() {
    std::lock_guard<std::mutex> hold(lock);
    files.clear();
}
