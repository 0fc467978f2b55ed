// The simulated scenery: attach and detach, origin, start positions, trees texture, the per-tile
// passes and the ground query.
#include "Sim/Scenery/SimScenery.h"

#include "foundation/core/HandleKind.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Frame/SimLinks.h"
#include "Sim/Scenery/SimSceneryMaterial.h"
#include "Sim/Scenery/SimSceneryObject.h"
#include "Sim/Scenery/SimSceneryTile.h"
#include "Sim/Scenery/SimTree.h"

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DTextures.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/core/NullArgs.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <cmath>

// CSimBaseScenery

CSimBaseScenery::CSimBaseScenery(CSimManager* managerValue) : manager(managerValue) {
    startPositions.ownsItems = true;
    const SDouble3 origin = {0, 0, 0};
    // Sets both frame matrices before a derived constructor runs; CSimScenery hands MatrixHorToGlb
    // to its first tile. The qualified name makes plain that this class's own version runs.
    CSimBaseScenery::SetOrigin(&origin);
}

CSimBaseScenery::~CSimBaseScenery() {
    // A texture is loaded only when there is a manager with a device, so a texture held here means
    // both can be used.
    if (treesTexture)
        manager->GetDevice()->GetTextureManager()->ReleaseTexture(treesTexture);
}

void CSimBaseScenery::AttachToScene() {
    // Without a device (a scene that only simulates) there is nothing to draw with.
    const bool drawing = manager && manager->GetDevice();
    CSceneryEffectLinks* links = SceneryEffectLinksGet();
    // The links may be absent, in which case both effects stay null while the tree batch is still
    // made.
    if (links && drawing) {
        terrainEffect = links->CreateTerrainEffect(manager, scene->GetTerrainAnisotropy());
        mapEffect = links->CreateMapEffect(manager->GetDevice());
    }
    // A failed allocation is tolerated: the batch stays null and RenderTrees then draws nothing.
    void* block = drawing ? MemMgrHeapAlloc(sizeof(CSimTreeBatch)) : nullptr;
    if (block) {
        try {
            treeBatch = ::new (block) CSimTreeBatch(manager, scene->GetTreesEffect());
        } catch (...) {
            // Placement new does not release the memory when the constructor throws, so it is
            // given back here before the exception goes on.
            MemMgrHeapFree(block);
            throw;
        }
    }
}

// Each pointer is cleared after its delete, so a second detach does nothing and the render passes
// see null.
void CSimBaseScenery::DetachFromScene() {
    delete treeBatch;
    treeBatch = nullptr;
    delete mapEffect;
    mapEffect = nullptr;
    delete terrainEffect;
    terrainEffect = nullptr;
}

void CSimBaseScenery::SetScene(CSimScene* value) {
    if (value == scene || IsOtherKind<CSimScene>(value))
        return;
    // The old scene is still set while its parts are released, and the new one is set before
    // attaching because AttachToScene reads its effects and anisotropy from it.
    if (scene)
        DetachFromScene();
    scene = value;
    if (scene)
        AttachToScene();
}

// Name and position are copied into a new record that the list then owns, so the caller keeps its
// own. A null argument adds nothing.
void CSimBaseScenery::AddBoatStartPosition(const StrW* name, const SDouble2* position, float rz) {
    if (AnyNull(name, position))
        return;
    auto* record = new SBoatStartPosition;
    record->Position = *position;
    record->Rz = rz;
    if (!record->Name.Equals(*name))
        record->Name = *name;
    startPositions.Append(record);
}

void CSimBaseScenery::RemoveBoatStartPosition(int32_t index) {
    if (index >= 0 && index < startPositions.count)
        startPositions.Delete(index);
}

// Each output is optional. An index outside the list leaves them as they were, so the caller
// should check the count or preset its values.
void CSimBaseScenery::GetBoatStartPosition(int32_t index, StrW* name, SDouble2* position, float* rz) {
    if (index < 0 || index >= startPositions.count)
        return;
    const SBoatStartPosition* record = startPositions.items[index];
    if (name)
        *name = record->Name;
    if (position)
        *position = record->Position;
    if (rz)
        *rz = record->Rz;
}

// Changes the record in place, so the other indices keep their meaning. Name and position are both
// required; a call lacking either changes nothing.
void CSimBaseScenery::SetBoatStartPosition(const StrW* name, const SDouble2* position, float rz, int32_t index) {
    if (AnyNull(name, position) || index < 0 || index >= startPositions.count)
        return;
    SBoatStartPosition* record = startPositions.items[index];
    record->Position = *position;
    record->Rz = rz;
    if (!record->Name.Equals(*name))
        record->Name = *name;
}

void CSimBaseScenery::SetName(const StrW* name) {
    // The caller may pass the address of this very name, which needs no copy.
    if (name && name != &Name)
        Name = *name;
}

// Origin, MatrixHorToGlb and its inverse glbToHor must change together, since picking goes through
// the inverse. The geographic origin is first turned into a global point, from which the matrix is
// built. The tiles' own matrices are not touched here.
void CSimBaseScenery::SetOrigin(const SDouble3* origin) {
    if (!origin)
        return;
    Origin = *origin;
    SDouble3 global;
    SimGeoToGlobal3(&global, &Origin);
    SimMatrixCreateHorToGlb(&MatrixHorToGlb, &global);
    MatrixInvert_d4x4(MatrixHorToGlb, glbToHor);
}

// Null means no change, while an empty name releases the current texture and loads none.
void CSimBaseScenery::SetTreesTexture(const StrW* name) {
    if (!name)
        return;
    if (name != &TreesTexture)
        TreesTexture = *name;
    // Without a device nothing is drawn: the name is all there is to keep.
    if (!manager || !manager->GetDevice())
        return;
    CQ3DTextureManager* textures = manager->GetDevice()->GetTextureManager();
    if (treesTexture) {
        // The old texture is released and the pointer cleared before the load, so a load that
        // throws does not leave a released texture to be freed again by the destructor.
        textures->ReleaseTexture(treesTexture);
        treesTexture = nullptr;
    }
    if (TreesTexture.length > 0)
        treesTexture = textures->LoadTexture(TreesTexture, D3DFMT_UNKNOWN, 3, 0, true);
}

void CSimBaseScenery::PickGlobal(const SSimPickRay* ray, CQ3DPickedFaceArray* faces, bool trees) {
    // Works on a copy, so the caller's ray stays global and the fields other than origin and
    // direction are carried over. The origin is moved as a point; the direction is only rotated,
    // as the translation must not bend it. The ray must not be null.
    SSimPickRay local = *ray;
    VecTransform_d3_d4x4(ray->origin, glbToHor, local.origin);
    VecRotate_d3_d4x4(ray->direction, glbToHor, local.direction);
    if (trees)
        PickTrees(&local, 8, faces);
    else
        PickTerrain(&local, 2, faces);
}

void CSimBaseScenery::PickTerrainGlobal(const SSimPickRay* ray, CQ3DPickedFaceArray* faces) {
    PickGlobal(ray, faces, false);
}

void CSimBaseScenery::PickTreesGlobal(const SSimPickRay* ray, CQ3DPickedFaceArray* faces) {
    PickGlobal(ray, faces, true);
}

// The design's operations on a scenery without design parts

namespace {

// Every design call below ends here: the arguments are ignored, the error is set if the caller
// gave a place for it, and calls that return an object return null.
void SceneryRefuseDesignCall(int32_t* error) {
    if (error)
        *error = kErrorInvalidParameter;
}

} // namespace

IDsgnSceneryObject* CSimBaseScenery::AddObjectFloating(const SDouble2*, const StrW*, const KvGUID*, int32_t,
                                                       int32_t* error) {
    SceneryRefuseDesignCall(error);
    return nullptr;
}

IDsgnSceneryObject* CSimBaseScenery::AddObjectStatic(const SDouble3*, const StrW*, const KvGUID*, int32_t* error) {
    SceneryRefuseDesignCall(error);
    return nullptr;
}

IDsgnSceneryObject* CSimBaseScenery::AddObjectWindTurbine(const SDouble3*, const StrW*, const KvGUID*,
                                                          int32_t* error) {
    SceneryRefuseDesignCall(error);
    return nullptr;
}

void CSimBaseScenery::ImportTerrain(const StrW*, bool, int32_t* error) { SceneryRefuseDesignCall(error); }

void CSimBaseScenery::ExportSimScenery(const StrW*, bool, int32_t* error) { SceneryRefuseDesignCall(error); }

// The normal given is straight up whatever the terrain's slope. False has two meanings: with a
// null argument the outputs are untouched, while over no ground they hold DefaultHeight and the
// upward normal.
bool CSimBaseScenery::GetGroundHeightAndNormal(const SDouble3* globalPoint, float* height, SFloat3* normal) {
    if (AnyNull(globalPoint, height, normal))
        return false;
    *normal = {0, 0, 1};
    if (GetGroundHeight(globalPoint, height))
        return true;
    *height = DefaultHeight;
    return false;
}

// CSimScenery

CSimScenery::CSimScenery(CSimManager* managerValue) : CSimBaseScenery(managerValue) {
    // Ownership is switched on before the first tile is added, as ResetTiles relies on it to
    // delete the tiles it replaces.
    materials.ownsItems = true;
    tiles.ownsItems = true;
    objects.ownsItems = true;
    ResetTiles();
    tiles.items[0]->SetMatrix(&MatrixHorToGlb);
}

CSimScenery::~CSimScenery() {
    if (mapObjectsTexture)
        manager->GetDevice()->GetTextureManager()->ReleaseTexture(mapObjectsTexture);
    // The lists are emptied by hand to fix the order: objects, then tiles, then materials. Left to
    // the member destructors, it would follow the reverse of their declaration.
    objects.SetCount(0);
    tiles.SetCount(0);
    materials.SetCount(0);
}

// Deletes the present tiles, so pointers to them must not be kept across this call. The new tile
// is given no matrix here; the constructor sets it afterwards.
void CSimScenery::ResetTiles() {
    columns = 1;
    rows = 1;
    tiles.SetCount(0);
    for (int32_t k = 0; k < columns * rows; ++k)
        tiles.Append(new CSimSceneryTile(manager, this));
}

// The list mixes material types, so the first one of the base type is taken; null if there is
// none. The material stays owned by the list.
CSimSceneryBaseMaterial* CSimScenery::BaseMaterial() const {
    for (int32_t k = 0; k < materials.count; ++k)
        if (auto* base = dynamic_cast<CSimSceneryBaseMaterial*>(materials.items[k]))
            return base;
    return nullptr;
}

void CSimScenery::AttachToScene() {
    CSimBaseScenery::AttachToScene();
    for (int32_t k = objects.count - 1; k >= 0; --k) {
        CSimSceneryObject* object = objects.items[k];
        // Objects without a name have nothing to load and are passed over.
        if (!object->scenery->GetScene() || object->Name.length == 0)
            continue;
        int32_t error = 0;
        object->Load(&error);
        if (error != 0)
            SceneryThrowObjectLoadError(error, object->Name, __LINE__);
    }
}

void CSimScenery::DetachFromScene() {
    CSimBaseScenery::DetachFromScene();
    // Unload also reaches objects that attaching skipped or did not get to, so it has to accept
    // one that was not loaded.
    for (int32_t k = objects.count - 1; k >= 0; --k)
        objects.items[k]->Unload();
}

void CSimScenery::PickTerrain(const SSimPickRay* ray, int32_t kind, CQ3DPickedFaceArray* faces) {
    if (AnyNull(ray, faces))
        return;
    // Each tile gets the same ray, in the scenery's horizon frame, and adds its hits to the same
    // array.
    for (int32_t k = tiles.count - 1; k >= 0; --k)
        tiles.items[k]->PickTerrain(ray, kind, faces);
}

void CSimScenery::PickTrees(const SSimPickRay* ray, int32_t kind, CQ3DPickedFaceArray* faces) {
    if (AnyNull(ray, faces))
        return;
    for (int32_t k = tiles.count - 1; k >= 0; --k)
        SceneryPickTrees(tiles.items[k]->trees, ray, kind, faces);
}

bool CSimScenery::GetGroundHeight(const SDouble3* globalPoint, float* height) {
    if (AnyNull(globalPoint, height))
        return false;
    for (int32_t k = tiles.count - 1; k >= 0; --k) {
        const CSimSceneryTile* tile = tiles.items[k];
        SFloat3 p;
        // The point is turned into the tile's frame in double and only then cut to float. Some
        // 6,400,000 m from the earth's centre a float moves in steps of 0.5 m, too coarse for a
        // ground height.
        VecTransform_d3_d4x4_f3(*globalPoint, tile->glbToHor, p);
        // Tiles are tried from the last to the first, and the first that has ground under the
        // point decides.
        if (tile->GetGroundHeight(p, height))
            return true;
    }
    return false;
}

SceneryGrid* CSimScenery::GetHeightGrid() { return tiles.count > 0 ? tiles.items[0]->grid : nullptr; }

void CSimScenery::RenderTerrain(const SViewDrawContext* context, int32_t pass) {
    if (!context)
        return;
    // Looked up once for all tiles of the pass; it may be null, and so may the terrain effect when
    // there is no device.
    CSimSceneryBaseMaterial* base = BaseMaterial();
    for (int32_t k = tiles.count - 1; k >= 0; --k)
        tiles.items[k]->RenderTerrain(context, pass, terrainEffect, base);
}

void CSimScenery::RenderMap(CSimSceneryMap* map) {
    if (!HandleObjectOf<CSimSceneryMap>(map))
        return;
    for (int32_t k = tiles.count - 1; k >= 0; --k)
        tiles.items[k]->RenderMap(map, mapEffect, mapObjectsTexture);
}

void CSimScenery::RenderTrees(const SViewDrawContext* context) {
    if (!treeBatch || !context)
        return;
    for (int32_t k = tiles.count - 1; k >= 0; --k) {
        const CSimSceneryTile* tile = tiles.items[k];
        SceneryRenderTrees(treeBatch, tile->trees, tile->MatrixHorToGlb, tile->glbToHor, treesTexture, context);
    }
}

void SceneryGetGroundHeights(CSimBaseScenery* scenery, SSceneryGroundPoint* records, int32_t count,
                             const SDouble3* reference) {
    if (count <= 0)
        return;
    const double length = std::sqrt(reference->x * reference->x + reference->y * reference->y +
                                    reference->z * reference->z);
    // Moves heights to the level of the reference point. If that lies 100 beyond the earth radius,
    // the offset is -100: a ground height of 130 becomes 30, and a point at height 25 gets depth 5
    // and side 1.
    const double offset = kSceneryEarthRadius - length;
    for (int32_t k = 0; k < count; ++k) {
        SSceneryGroundPoint& r = records[k];
        float h;
        if (scenery->GetGroundHeight(&r.point, &h)) {
            r.ground = float(h + offset);
            r.depth = r.ground - r.height;
            r.side = r.depth < 0 ? -1 : (r.depth > 0 ? 1 : 0);
        } else {
            // Without ground the record gets a ground far below any point, and side -1 as for a
            // point above the ground, so a reader of side needs no extra case.
            r.ground = -1.0e12f;
            r.depth = -1.0e12f;
            r.side = -1;
        }
        r.contact = 0;
    }
}
