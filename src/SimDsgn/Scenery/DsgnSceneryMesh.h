// The editable terrain of a scenery design: an unstructured triangle mesh in the scenery's horizontal
// frame with one base material and up to 16 detail materials, its height, normal and pick queries,
// and the render buffers it is drawn with.
#pragma once

#include "SimDsgn/Scenery/DsgnSceneryHeightIndex.h"
#include "SimDsgn/Scenery/DsgnSceneryMaterial.h"
#include "SimDsgn/Scenery/SceneryMeshBuffers.h"
#include "SimDsgn/Scenery/SceneryNodePool.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "korvanel/DsgnScenery.hpp"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

template <typename T>
class CStrWList;
class CQ3DPickedFaceArray;
class CSimManager;
class IDsgnSceneryLinks;
struct SSceneryFaceLink;
struct SSceneryMeshFace;
struct SSceneryTileMesh;
struct SSimPickRay;

struct SSceneryMeshVertex {
    SDouble3 position;
    SFloat3 normal;
    SFloat2 baseTex;
    int32_t scratch; // working value of the buffer builds and GetMeshData; no meaning between them
    CDsgnSceneryDetailMaterial* detailMaterial; // null when none; not owned
    SSceneryFaceLink* faceLinks;                // the faces using it, in the order they were added
    SSceneryMeshVertex* previous;
    SSceneryMeshVertex* next;
};

struct SSceneryMeshFace {
    SSceneryMeshVertex* corners[3];
    // Of the corners projected on the horizontal plane; positive when they run counter-clockwise
    // seen from above. Only such faces answer height queries.
    double signedArea;
    SSceneryMeshFace* previous;
    SSceneryMeshFace* next;
};

struct SSceneryFaceLink {
    SSceneryMeshFace* face;
    SSceneryFaceLink* next;
};

inline constexpr int32_t kDsgnSceneryMaxDetailMaterials = 16;
inline constexpr int32_t kErrorMaxMaterialCount = 0x1F0000;

class CDsgnSceneryMesh : public IDsgnSceneryMesh {
public:
    // The work folder and manager come from the scenery; no rebuild happens here.
    explicit CDsgnSceneryMesh(IDsgnSceneryLinks* scenery);
    ~CDsgnSceneryMesh() override;
    CDsgnSceneryMesh(const CDsgnSceneryMesh&) = delete;
    CDsgnSceneryMesh& operator=(const CDsgnSceneryMesh&) = delete;

    // A default material owned by the mesh, built without force; null when the mesh already holds 16.
    CDsgnSceneryDetailMaterial* AddDetailMaterial() override;
    // Its vertices lose it; nothing for an index out of range.
    void RemoveDetailMaterial(int32_t index) override;
    // The last material of exactly that name; else false and -1.
    bool FindDetailMaterial(const StrW& name, int32_t* index) override;
    CDsgnSceneryBaseMaterial* GetBaseMaterial() override { return baseMaterial; }
    // Null out of range.
    CDsgnSceneryDetailMaterial* GetDetailMaterial(int32_t index) override;
    int32_t GetDetailMaterialCount() override { return detailMaterials.count; }
    bool GetShowDetails() override { return showDetails; }
    // Replaces the pointer only: the caller keeps the previous material, the mesh owns the new one.
    void SetBaseMaterial(IDsgnSceneryBaseMaterial* material) override;
    void SetShowDetails(bool value) override;

    // Appends the records after the existing geometry. names: the detail-material names that the
    // vertices' Material values index; a name the mesh has maps to its last material of that name.
    // error: 0; 0x1001F when a Material or a face index is outside the call's names or vertices;
    // 0x1F0000 when the mesh would hold more than 16 detail materials. On an error nothing changes.
    void AddGeometry(const IOVertexStruct* vertices, int32_t vertexCount, const IOFaceStruct* faces,
                     int32_t faceCount, const CStrWList<void>* names, int32_t* error) override;
    // With removeAll every vertex and face goes (materials stay, unused); then a rebuild either way.
    void Clear(bool removeAll) override;
    // The records in list order, Material as the index in the mesh's list, and copies of the detail
    // materials (owned by the caller's list when it owns its items).
    void GetMeshData(CItemArray<IOVertexStruct>* vertices, CItemArray<IOFaceStruct>* faces,
                     CPtrList<CDsgnSceneryDetailMaterial>* materials) override;
    // The highest counter-clockwise face over the horizontal point; false when none.
    bool GetHeightAt(const SDouble2& point, double* height) override;
    // As GetHeightAt, with the corners' normals blended by the same weights (not normalised).
    bool GetHeightAndNormalAt(const SDouble2& point, double* height, SDouble3* normal) override;
    // Every face the ray (horizontal frame) hits from its front side, in list order.
    void PickTerrain(const SSimPickRay* ray, int32_t kind, CQ3DPickedFaceArray* faces) override;

    // A new tile record of the terrain (the caller deletes it with SceneryTileMeshFree).
    SSceneryTileMesh* CreateTileMesh();
    // Rebuilds the render buffers, unless updates are held.
    void RebuildBuffers();

    int32_t faceCount = 0;
    SSceneryMeshFace* firstFace = nullptr;
    SSceneryMeshFace* lastFace = nullptr;
    CDsgnSceneryBaseMaterial* baseMaterial = nullptr; // owned
    StrW workFolder;
    CPtrList<CDsgnSceneryDetailMaterial> detailMaterials; // owning; at most 16
    SSceneryNodePool vertexPool;
    SSceneryNodePool facePool;
    SSceneryNodePool linkPool;
    bool showDetails = true;
    IDsgnSceneryLinks* scenery; // not owned
    CSimManager* manager;       // not owned
    int32_t updateHold = 0;     // while above 0 changes do not rebuild
    int32_t vertexCount = 0;
    SSceneryMeshVertex* firstVertex = nullptr;
    SSceneryMeshVertex* lastVertex = nullptr;
    SSceneryMeshBuffers buffers;
    // Grid of the faces' bounds that answers the height queries; built by the first query after the
    // geometry changed, so that a design loaded only to be saved or exported never builds it.
    CDsgnSceneryHeightIndex heightIndex;

private:
    CDsgnSceneryDetailMaterial* NewDetailMaterial(const StrW& name, int32_t sourceLine);
    bool FindFace(const SDouble2& point, double* height, SDouble3* normal);
};
