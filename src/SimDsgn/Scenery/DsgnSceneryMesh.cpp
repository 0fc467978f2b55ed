// The design terrain's geometry, materials and queries.
#include "SimDsgn/Scenery/DsgnSceneryMesh.h"

#include "SimDsgn/Scenery/DsgnSceneryLinks.h"
#include "SimDsgn/Scenery/DsgnSceneryMaterial.h"

#include "Sim/Frame/SimLinks.h"
#include "Sim/Scenery/SceneryTileFile.h"

#include "Q3D/Picking.h"
#include "foundation/core/HandleKind.h"
#include "foundation/containers/StrWList.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/core/MemMgr.h"

#include <new>
#include <vector>

namespace {

// Nodes per block of the three pools.
constexpr int32_t kVertexNodesPerBlock = 10000;
constexpr int32_t kFaceNodesPerBlock = 20000;
// Three links go with each face, one per corner, so a link block of 60000 nodes lasts exactly as
// long as a face block of 20000.
constexpr int32_t kLinkNodesPerBlock = 60000;

// Source lines the build failure of a new detail material names.
constexpr int32_t kAddDetailMaterialLine = 138;
constexpr int32_t kAddGeometryLine = 164;

// Half the cross product of the two edges leaving corner 0, with z ignored. Corners (0,0), (4,0),
// (0,3) give (4 * 3 - 0 * 0) / 2 = 6; swapping the last two gives -6, and a face that is vertical
// or has two equal corners gives 0.
double SignedAreaOf(const SSceneryMeshFace& f) {
    const SDouble3& p0 = f.corners[0]->position;
    const SDouble3& p1 = f.corners[1]->position;
    const SDouble3& p2 = f.corners[2]->position;
    return ((p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x)) / 2;
}

// Checks a whole call before AddGeometry touches the mesh, so that a bad record cannot leave half
// of the geometry linked in. Counts may be 0, and then the matching pointer may be null.
bool RecordsFit(const IOVertexStruct* vertices, int32_t vertexCount, const IOFaceStruct* faces, int32_t faceCount,
                int32_t nameCount) {
    if (vertexCount < 0 || faceCount < 0 || (vertexCount > 0 && !vertices) || (faceCount > 0 && !faces))
        return false;
    // Only the upper bound is tested: a negative Material is valid and means that the vertex has
    // no detail material. With nameCount 0 every Material must therefore be negative.
    for (int32_t k = 0; k < vertexCount; ++k)
        if (vertices[k].Material >= nameCount)
            return false;
    // Face indices count from the first vertex of the same call, not of the mesh, so a new face
    // cannot join vertices that were added earlier.
    for (int32_t k = 0; k < faceCount; ++k)
        for (int32_t index : {faces[k].I0, faces[k].I1, faces[k].I2})
            if (index < 0 || index >= vertexCount)
                return false;
    return true;
}

} // namespace

// The buffers take their device from the manager member, which works because manager is declared
// before buffers in the class; keep that order. Without a manager they get a null device.
CDsgnSceneryMesh::CDsgnSceneryMesh(IDsgnSceneryLinks* sceneryLinks)
    : workFolder(sceneryLinks->GetWorkFolder()), vertexPool(sizeof(SSceneryMeshVertex), kVertexNodesPerBlock),
      facePool(sizeof(SSceneryMeshFace), kFaceNodesPerBlock), linkPool(sizeof(SSceneryFaceLink), kLinkNodesPerBlock),
      scenery(sceneryLinks), manager(sceneryLinks->GetManager()),
      buffers(manager ? manager->GetDevice() : nullptr, this) {
    // Makes the list delete a material when it is removed, which RemoveDetailMaterial and the undo
    // in AddGeometry rely on.
    detailMaterials.ownsItems = true;
    baseMaterial = new CDsgnSceneryBaseMaterial();
    baseMaterial->owner = this;
}

// The render buffers are released first, while the materials they were built with still exist. The
// detail materials are not deleted here because their list owns them.
CDsgnSceneryMesh::~CDsgnSceneryMesh() {
    buffers.Release();
    delete baseMaterial;
}

// Makes a material that belongs to the mesh but is not yet in its list: the caller appends it. The
// owner is set before the build because it gives the work folder and manager. On a build error or
// an exception the material is deleted before the throw, so a caller has nothing to clean up for
// it.
CDsgnSceneryDetailMaterial* CDsgnSceneryMesh::NewDetailMaterial(const StrW& name, int32_t sourceLine) {
    auto* material = new CDsgnSceneryDetailMaterial();
    material->Name = name;
    material->owner = this;
    int32_t error = 0;
    try {
        material->BuildTextures(false, &error);
    } catch (...) {
        delete material;
        throw;
    }
    if (error != 0) {
        delete material;
        throw CException(error, ErrorToStrFileLine(error,
                                                   StrW(u"there cannot be an error, because there will not be any "
                                                        u"textures generated"),
                                                   u"MvDsgnSceneryMesh", sourceLine));
    }
    return material;
}

// The new material has an empty name and no texture paths. No rebuild is needed, as no vertex
// carries it yet.
CDsgnSceneryDetailMaterial* CDsgnSceneryMesh::AddDetailMaterial() {
    // The passes' masks hold 16 materials.
    if (detailMaterials.count >= kDsgnSceneryMaxDetailMaterials)
        return nullptr;
    CDsgnSceneryDetailMaterial* material = NewDetailMaterial(StrW(), kAddDetailMaterialLine);
    detailMaterials.Append(material);
    return material;
}

void CDsgnSceneryMesh::RemoveDetailMaterial(int32_t index) {
    if (index < 0 || index >= detailMaterials.count)
        return;
    CDsgnSceneryDetailMaterial* material = detailMaterials[index];
    // The vertices hold plain pointers to the material, so they are cleared before the list
    // deletes it; otherwise the rebuild below would follow dangling pointers.
    for (SSceneryMeshVertex* v = firstVertex; v; v = v->next)
        if (v->detailMaterial == material)
            v->detailMaterial = nullptr;
    detailMaterials.Delete(index);
    RebuildBuffers();
}

// Searches from the end, so of several materials with one name the last is found. A caller that
// only wants the yes or no may pass a null index.
bool CDsgnSceneryMesh::FindDetailMaterial(const StrW& name, int32_t* index) {
    int32_t ignored;
    if (!index)
        index = &ignored;
    for (int32_t k = detailMaterials.count - 1; k >= 0; --k) {
        if (detailMaterials[k]->Name == name) {
            *index = k;
            return true;
        }
    }
    *index = -1;
    return false;
}

CDsgnSceneryDetailMaterial* CDsgnSceneryMesh::GetDetailMaterial(int32_t index) {
    return index >= 0 && index < detailMaterials.count ? detailMaterials[index] : nullptr;
}

// A null pointer or another implementation of the interface fails the cast and leaves the current
// base material in place.
void CDsgnSceneryMesh::SetBaseMaterial(IDsgnSceneryBaseMaterial* material) {
    if (auto* engine = dynamic_cast<CDsgnSceneryBaseMaterial*>(material))
        baseMaterial = engine;
}

// Rebuilds even when the value stays the same.
void CDsgnSceneryMesh::SetShowDetails(bool value) {
    showDetails = value;
    RebuildBuffers();
}

// Passes the complete geometry each time, so the cost grows with the whole mesh and not with the
// change. Code that makes many changes raises updateHold and calls this once after lowering it.
void CDsgnSceneryMesh::RebuildBuffers() {
    if (updateHold > 0)
        return;
    buffers.Build(firstVertex, vertexCount, firstFace, faceCount, detailMaterials);
}

// Works in three stages: check the records, find or create the materials, then link in the
// vertices and faces. The reported errors all arise in the first two stages, where created
// materials can still be taken back.
void CDsgnSceneryMesh::AddGeometry(const IOVertexStruct* vertices, int32_t newVertexCount, const IOFaceStruct* faces,
                                   int32_t newFaceCount, const CStrWList<void>* names, int32_t* errorOut) {
    int32_t ignored;
    int32_t* error = errorOut ? errorOut : &ignored;
    *error = 0;
    // The kind of the handle is checked before its count is read. A null list is handled below as
    // one without names.
    if (IsOtherKind<CStrWList<void>>(names)) {
        *error = kErrorInvalidParameter;
        return;
    }
    const int32_t nameCount = names ? names->count : 0;
    if (!RecordsFit(vertices, newVertexCount, faces, newFaceCount, nameCount)) {
        *error = kErrorFileFormat;
        return;
    }
    // Holds back rebuilds while the mesh is incomplete. Every way out from here has to lower it
    // again, which dropCreated does for the failures.
    ++updateHold;
    std::vector<CDsgnSceneryDetailMaterial*> mapped(size_t(nameCount), nullptr);
    std::vector<CDsgnSceneryDetailMaterial*> created;
    const auto dropCreated = [&] {
        // The created ones are the last of the list: deleted last first.
        for (size_t k = 0; k < created.size(); ++k)
            detailMaterials.Delete(detailMaterials.count - 1);
        --updateHold;
    };
    try {
        // Turns each name index into a material pointer. A new material is appended at once, so a
        // name that occurs twice in the list finds it the second time and both indices share one
        // material.
        for (int32_t k = 0; k < nameCount; ++k) {
            int32_t found;
            if (FindDetailMaterial(names->Name(k), &found)) {
                mapped[size_t(k)] = detailMaterials[found];
                continue;
            }
            CDsgnSceneryDetailMaterial* material = NewDetailMaterial(names->Name(k), kAddGeometryLine);
            detailMaterials.Append(material);
            created.push_back(material);
            mapped[size_t(k)] = material;
        }
    } catch (...) {
        dropCreated();
        throw;
    }
    // The limit is tested after the names are resolved, because only then is it known how many are
    // new. With 14 materials, five names of which three are unknown make 17, and those three are
    // deleted again.
    if (detailMaterials.count > kDsgnSceneryMaxDetailMaterials) {
        dropCreated();
        *error = kErrorMaxMaterialCount;
        return;
    }
    // Maps the indices of this call to the new nodes, for the corners of the faces below.
    std::vector<SSceneryMeshVertex*> nodes(static_cast<size_t>(newVertexCount));
    for (int32_t k = 0; k < newVertexCount; ++k) {
        const IOVertexStruct& record = vertices[k];
        auto* v = vertexPool.TakeNode<SSceneryMeshVertex>();
        v->position = record.Pos;
        v->normal = record.Normal;
        v->baseTex = record.BaseTex;
        v->scratch = 0;
        v->detailMaterial = record.Material < 0 ? nullptr : mapped[size_t(record.Material)];
        if (v->detailMaterial)
            ++v->detailMaterial->useCount;
        v->faceLinks = nullptr;
        // The old tail is read here and linked to the new node before lastVertex moves on; in
        // another order the chain would break.
        v->previous = lastVertex;
        v->next = nullptr;
        (lastVertex ? lastVertex->next : firstVertex) = v;
        lastVertex = v;
        nodes[size_t(k)] = v;
    }
    vertexCount += newVertexCount;
    // The end of each new vertex's link list: appending never walks the list.
    std::vector<SSceneryFaceLink**> tails(static_cast<size_t>(newVertexCount));
    // Each tail starts at the vertex's faceLinks field and then moves to the next field of the
    // link just added. If faces 0 and 1 both use vertex 5, its list becomes face 0, face 1. A face
    // that names one vertex twice gets two links there.
    for (int32_t k = 0; k < newVertexCount; ++k)
        tails[size_t(k)] = &nodes[size_t(k)]->faceLinks;
    for (int32_t k = 0; k < newFaceCount; ++k) {
        auto* f = facePool.TakeNode<SSceneryMeshFace>();
        const int32_t corners[3] = {faces[k].I0, faces[k].I1, faces[k].I2};
        for (int c = 0; c < 3; ++c) {
            f->corners[c] = nodes[size_t(corners[c])];
            auto* link = linkPool.TakeNode<SSceneryFaceLink>();
            link->face = f;
            link->next = nullptr;
            SSceneryFaceLink**& tail = tails[size_t(corners[c])];
            *tail = link;
            tail = &link->next;
        }
        // The area needs all three corners, so it comes after the corner loop.
        f->signedArea = SignedAreaOf(*f);
        f->previous = lastFace;
        f->next = nullptr;
        (lastFace ? lastFace->next : firstFace) = f;
        lastFace = f;
    }
    faceCount += newFaceCount;
    // The index covers only the old faces; the next height query builds it anew.
    heightIndex.Invalidate();
    // If a caller holds updates as well, the count stays above 0 and the rebuild is left to that
    // caller.
    if (--updateHold == 0)
        RebuildBuffers();
}

// Nodes go back to their pools for reuse. The next pointer is read before each node is given back,
// since the node's contents cannot be relied on afterwards.
void CDsgnSceneryMesh::Clear(bool removeAll) {
    if (removeAll) {
        for (SSceneryMeshVertex* v = firstVertex; v;) {
            SSceneryMeshVertex* next = v->next;
            for (SSceneryFaceLink* link = v->faceLinks; link;) {
                SSceneryFaceLink* following = link->next;
                linkPool.Give(link);
                link = following;
            }
            vertexPool.Give(v);
            v = next;
        }
        for (SSceneryMeshFace* f = firstFace; f;) {
            SSceneryMeshFace* next = f->next;
            facePool.Give(f);
            f = next;
        }
        firstVertex = lastVertex = nullptr;
        firstFace = lastFace = nullptr;
        vertexCount = faceCount = 0;
        for (int32_t k = 0; k < detailMaterials.count; ++k)
            detailMaterials[k]->useCount = 0;
        // The index hands out face pointers, so it must not outlive the faces just given back.
        heightIndex.Invalidate();
    }
    RebuildBuffers();
}

// Each output may be null and is then left out. The vertex pass runs even so, because it writes
// each vertex's position in the list into scratch, from which the faces take their indices.
void CDsgnSceneryMesh::GetMeshData(CItemArray<IOVertexStruct>* vertices, CItemArray<IOFaceStruct>* faces,
                                   CPtrList<CDsgnSceneryDetailMaterial>* materials) {
    if (materials) {
        materials->Clear();
        for (int32_t k = 0; k < detailMaterials.count; ++k)
            materials->Append(new CDsgnSceneryDetailMaterial(*detailMaterials[k]));
    }
    // Removing a material shifts the ones after it, so the numbers are refreshed before the
    // vertices read them.
    NumberDetailMaterials(detailMaterials);
    CItemArray<IOVertexStruct> unused;
    if (!vertices)
        vertices = &unused; // the faces need the vertices' numbers
    vertices->SetCount(vertexCount);
    int32_t running = 0;
    for (SSceneryMeshVertex* v = firstVertex; v; v = v->next) {
        (*vertices)[running] = {v->position, v->normal, v->baseTex,
                                v->detailMaterial ? v->detailMaterial->workingNumber : -1};
        v->scratch = running++;
    }
    if (!faces)
        return;
    faces->SetCount(faceCount);
    running = 0;
    for (const SSceneryMeshFace* f = firstFace; f; f = f->next)
        (*faces)[running++] = {f->corners[0]->scratch, f->corners[1]->scratch, f->corners[2]->scratch};
}

// Shared by both height queries. The first query after a geometry change pays for building the
// index.
bool CDsgnSceneryMesh::FindFace(const SDouble2& point, double* heightOut, SDouble3* normal) {
    double ignored;
    double* height = heightOut ? heightOut : &ignored;
    if (!heightIndex.valid)
        heightIndex.Build(firstFace);
    const SSceneryMeshFace* face = nullptr;
    SDouble3 w{};
    if (!heightIndex.Find(point, height, &face, &w))
        return false;
    if (normal) {
        // The weights belong to corners 0, 1 and 2 in that order. Weights 0.5, 0.25, 0.25 with
        // normal z values 1, 0.8, 0.6 give 0.5 + 0.2 + 0.15 = 0.85.
        const SFloat3 &n0 = face->corners[0]->normal, &n1 = face->corners[1]->normal, &n2 = face->corners[2]->normal;
        *normal = {w.x * n0.x + w.y * n1.x + w.z * n2.x, w.x * n0.y + w.y * n1.y + w.z * n2.y,
                   w.x * n0.z + w.y * n1.z + w.z * n2.z};
    }
    return true;
}

bool CDsgnSceneryMesh::GetHeightAt(const SDouble2& point, double* height) { return FindFace(point, height, nullptr); }

bool CDsgnSceneryMesh::GetHeightAndNormalAt(const SDouble2& point, double* height, SDouble3* normal) {
    return FindFace(point, height, normal);
}

// Tests every face in turn, without the height index, so the cost is linear in the face count.
void CDsgnSceneryMesh::PickTerrain(const SSimPickRay* ray, int32_t kind, CQ3DPickedFaceArray* faces) {
    if (!ray || !faces)
        return;
    const SPickRay r = {ray->origin, ray->direction, ray->values[0], ray->values[1], ray->values[2], ray->flag};
    void* object = scenery->GetPickObject();
    int32_t index = 0;
    // The index advances on a miss too, so a hit reports the face's place in the list, the same
    // numbering as the faces of GetMeshData.
    for (SSceneryMeshFace* f = firstFace; f; f = f->next, ++index) {
        const SDouble3 &a = f->corners[0]->position, &b = f->corners[1]->position, &c = f->corners[2]->position;
        SPickHit hit;
        if (!IntersectRayAndTriangleD(r, a, b, c, &hit))
            continue;
        // The intersection runs in double precision; only the corners handed on with the hit are
        // narrowed to float.
        const SFloat3 fa = {float(a.x), float(a.y), float(a.z)}, fb = {float(b.x), float(b.y), float(b.z)},
                      fc = {float(c.x), float(c.y), float(c.z)};
        AddFace(faces, object, f, hit.t, hit.distance, kind, index, hit.u, hit.v, fa, fb, fc, r.nearestOnly);
    }
}

// The record comes from the memory manager's heap and not from plain new, so it is freed with
// SceneryTileMeshFree, also when filling it throws.
SSceneryTileMesh* CDsgnSceneryMesh::CreateTileMesh() {
    auto* tile = new (MemMgrHeapAllocOrThrow(sizeof(SSceneryTileMesh))) SSceneryTileMesh();
    try {
        SceneryTileMeshFill(tile, this);
    } catch (...) {
        SceneryTileMeshFree(tile);
        throw;
    }
    // Copied by value, so the tile keeps the matrix of this moment.
    tile->matrix = *scenery->GetMatrixHorToGlb();
    return tile;
}
