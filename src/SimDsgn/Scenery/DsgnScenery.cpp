// The scenery design: construction, markers, objects, groups and folders, attach and detach, ground
// queries and dependencies.
#include "SimDsgn/Scenery/DsgnScenery.h"

#include "SimDsgn/Scenery/DsgnSceneryChartIcons.h"
#include "SimDsgn/Scenery/DsgnSceneryMaterial.h"
#include "SimDsgn/Scenery/DsgnSceneryMesh.h"
#include "SimDsgn/Scenery/DsgnSceneryObject.h"
#include "SimDsgn/Scenery/DsgnTree.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Frame/SimLinks.h"
#include "Sim/Mesh/SimMeshVisual.h"
#include "Sim/Scenery/SimSceneryObject.h"

#include "foundation/core/HandleKind.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/core/NullArgs.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <cmath>

namespace {

// Metres above the ground at which a boat start marker stands.
constexpr double kMarkerHeight = 0.5;
constexpr float kMarkerAlpha = 0.5f;

// The index an entry above a removed one, or a member of the removed one, takes: members join the
// entry before it (the first when it was the first).
int32_t DsgnIndexAfterRemoval(int32_t index, int32_t removed) {
    // Removing entry 2 turns index 5 into 4 and index 2 into 1, and leaves 0 alone. Removing entry
    // 0 turns 1 into 0 and keeps 0 at 0. A negative index stays as it is.
    if (index > removed)
        return index - 1;
    if (index == removed)
        return removed > 0 ? removed - 1 : 0;
    return index;
}

// Overwrites the text the entry holds, so the entry keeps its index. A null name or an index
// outside the list changes nothing.
void RenameDsgnListEntry(CStrWList<void>& list, int32_t index, const StrW* name) {
    if (index >= 0 && index < list.count && name)
        *list.items[index].name = *name;
}

// Returns the list's own text, not a copy, so a later rename shows through the pointer. Null
// outside the list.
const StrW* DsgnListEntryName(const CStrWList<void>& list, int32_t index) {
    return index >= 0 && index < list.count ? list.items[index].name : nullptr;
}

} // namespace

CDsgnScenery::CDsgnScenery(CSimManager* managerValue, const StrW& textureFolder, const StrW& iconSheet,
                           const StrW& markerMeshValue)
    : CSimBaseScenery(managerValue), markerMesh(markerMeshValue), objectGroups(false), treeFolders(false),
      workFolder(textureFolder) {
    // Checked before any part exists, so this throw has nothing to release; the manager is
    // dereferenced for its device further down.
    if (!manager)
        throw CException(u"A scenery design needs a simulation manager");
    // These two lists delete their entries themselves. The objects list does not, so its objects
    // are deleted by hand wherever they leave it.
    markers.ownsItems = true;
    treeGroups.ownsItems = true;
    try {
        rootFolder = new CDsgnSceneryObjectFolder(StrW(u"Root"), this);
        terrainMesh = new CDsgnSceneryMesh(this);
        chartIcons = new CDsgnSceneryChartIcons(manager->GetDevice(), iconSheet);
        objectGroups.Add(StrW(u"Floating objects"), nullptr);
        objectGroups.Add(StrW(u"Static objects"), nullptr);
        treeFolders.Add(StrW(u"Vegetation"), nullptr);
        singleGroup = new CDsgnTreeGroup(StrW(u"Single vegetation"), this);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the parts made so far are
        // released here. Those not reached yet are still null from their initialisers.
        ReleaseParts();
        throw;
    }
}

// Detaching has to come before the release, because it walks the objects and markers. It also has
// to happen in this destructor: once the base destructor runs, virtual calls no longer reach this
// class's overrides.
CDsgnScenery::~CDsgnScenery() {
    // A host that deletes a design it attached itself leaves no frame of it in the scene.
    if (scene)
        SetScene(nullptr);
    ReleaseParts();
}

// Serves both the destructor and a constructor that failed halfway, so each part may be null.
// Pointers are nulled and lists emptied, which leaves nothing to delete twice.
void CDsgnScenery::ReleaseParts() {
    delete rootFolder;
    rootFolder = nullptr;
    delete singleGroup;
    singleGroup = nullptr;
    delete chartIcons;
    chartIcons = nullptr;
    delete terrainMesh;
    terrainMesh = nullptr;
    treeGroups.SetCount(0);
    treeFolders.SetCount(0);
    // The list does not own the objects: each is deleted here, and SetCount then only drops the
    // pointers.
    for (int32_t k = objects.count - 1; k >= 0; --k)
        delete objects.items[k];
    objects.SetCount(0);
    objectGroups.SetCount(0);
    // A marker record does not delete its frame, so the frames go first, while the records can
    // still be read; SetCount then deletes the records. The frame is null for a marker whose mesh
    // failed to load.
    for (int32_t k = markers.count - 1; k >= 0; --k)
        delete markers.items[k]->frame;
    markers.SetCount(0);
}

// Boat start markers

void CDsgnScenery::PlaceMarker(CSimGlobalFrame* frame, const SDouble2& position, float rz) {
    const SDouble3 geo = {position.x, position.y, kMarkerHeight};
    frame->SetGeoPosition(&geo);
    SDouble4x4 m;
    // The matrix is built from the cosine and sine of rz, an angle in radians about the z axis. An
    // rz of 0 gives 1 and 0, no turn.
    MatrixRotationZ_d4x4(std::cos(double(rz)), std::sin(double(rz)), m);
    frame->SetMatrix(&m);
}

// Returns a record even when the mesh cannot be loaded, because the markers list must gain one
// entry per start position to keep the indices equal.
SDsgnSceneryMarker* CDsgnScenery::MakeMarker(const SDouble2& position, float rz) {
    auto* marker = new SDsgnSceneryMarker;
    auto* frame = new CSimGlobalFrame(kGUIDNull, kGUIDNull, manager, 0, 0);
    PlaceMarker(frame, position, rz);
    int32_t error = 0;
    auto* visual = new CSimMeshVisual(manager, markerMesh, 0, nullptr, &error);
    // The visual is not on the frame yet, so both are deleted separately. The record keeps a null
    // frame, which the other marker methods test for.
    if (error != 0) {
        delete visual;
        delete frame;
        return marker; // a start position without a marker
    }
    visual->SetAlpha(kMarkerAlpha);
    frame->AddVisual(visual);
    marker->frame = frame;
    // In an attached design the frame joins the scene at once. Otherwise inScene stays false and
    // AttachToScene adds the frame later.
    if (scene) {
        scene->AddFrame(frame);
        marker->inScene = true;
    }
    return marker;
}

// The record and its marker are appended together, so both get the same index. A null name or
// position adds neither.
void CDsgnScenery::AddBoatStartPosition(const StrW* name, const SDouble2* position, float rz) {
    if (AnyNull(name, position))
        return;
    CSimBaseScenery::AddBoatStartPosition(name, position, rz);
    markers.Append(MakeMarker(*position, rz));
}

// Moves the existing frame instead of making a new one, so the marker's place in the scene is
// unaffected. Without a frame only the record changes.
void CDsgnScenery::SetBoatStartPosition(const StrW* name, const SDouble2* position, float rz, int32_t index) {
    if (AnyNull(name, position) || index < 0 || index >= startPositions.count)
        return;
    CSimBaseScenery::SetBoatStartPosition(name, position, rz, index);
    if (index < markers.count && markers.items[index]->frame)
        PlaceMarker(markers.items[index]->frame, *position, rz);
}

void CDsgnScenery::RemoveBoatStartPosition(int32_t index) {
    if (index < 0 || index >= startPositions.count)
        return;
    // The base shortens startPositions here, so the index was checked before this call and is
    // checked against the markers separately below.
    CSimBaseScenery::RemoveBoatStartPosition(index);
    if (index >= markers.count)
        return;
    SDsgnSceneryMarker* marker = markers.items[index];
    // The frame must leave the scene before it is deleted, or the scene would keep a pointer to
    // freed memory.
    if (marker->frame && marker->inScene && scene)
        scene->RemoveFrame(marker->frame);
    delete marker->frame;
    // Deletes the record and closes the gap: after removing 2, marker 3 becomes 2, just as its
    // start position does.
    markers.Delete(index);
}

// Attaching and detaching

int32_t CDsgnScenery::LoadObject(CDsgnSceneryObject* object) {
    // A result of 0 also covers the cases where nothing was loaded: no scene, or an object with an
    // empty name. Callers treat these as success.
    int32_t error = 0;
    if (scene && object->simObject->Name.length > 0)
        object->simObject->Load(&error);
    return error;
}

// BeforeUnload comes first so that the design object can act before its sim object unloads.
// DeleteObject calls this for a detached design too.
void CDsgnScenery::UnloadObject(CDsgnSceneryObject* object) {
    object->BeforeUnload();
    object->simObject->Unload();
}

void CDsgnScenery::AttachToScene() {
    CSimBaseScenery::AttachToScene();
    for (int32_t k = objects.count - 1; k >= 0; --k) {
        CDsgnSceneryObject* object = objects.items[k];
        const int32_t error = LoadObject(object);
        // The throw leaves before the marker loop, so after a failed load this call has added no
        // marker to the scene.
        if (error != 0) {
            StrW extra(u"Loading of object ");
            extra += object->FileName;
            extra += u" failed";
            throw CException(error, ErrorToStrFileLine(error, extra, u"MvDsgnScenery", 138));
        }
        object->Face()->UpdateMatrix();
    }
    for (int32_t k = markers.count - 1; k >= 0; --k) {
        SDsgnSceneryMarker* marker = markers.items[k];
        // Skips markers without a frame and those already in the scene, so no frame is added
        // twice.
        if (marker->frame && !marker->inScene) {
            scene->AddFrame(marker->frame);
            marker->inScene = true;
        }
    }
}

// The scene pointer is still used after the base step, so it must stay set until this returns.
// Marker frames are kept with inScene cleared, and the next attach adds the same ones again.
void CDsgnScenery::DetachFromScene() {
    CSimBaseScenery::DetachFromScene();
    for (int32_t k = objects.count - 1; k >= 0; --k)
        UnloadObject(objects.items[k]);
    for (int32_t k = markers.count - 1; k >= 0; --k) {
        SDsgnSceneryMarker* marker = markers.items[k];
        if (marker->frame && marker->inScene) {
            scene->RemoveFrame(marker->frame);
            marker->inScene = false;
        }
    }
}

// Objects

IDsgnSceneryObject* CDsgnScenery::Added(CDsgnSceneryObject* object, int32_t* error) {
    // The object joins the list before its load, so one whose load fails still belongs to the
    // design and is returned. The caller learns of the failure only from the error code.
    objects.Append(object);
    // The design file holds the folder tree: an object in no folder would not be saved.
    rootFolder->AddObject(object->Face());
    // Gives the load's code a place to go when the caller passed no error pointer.
    int32_t spare = 0;
    int32_t* slot = error ? error : &spare;
    *slot = LoadObject(object);
    if (*slot == 0)
        object->Face()->UpdateMatrix();
    return object->Face();
}

// Makes the sim object first, wraps it in a design object and leaves listing, folder and loading
// to Added. A null guid becomes kGUIDNull; a null origin or file name is refused before anything
// is made. The origin has no height here, unlike that of the other two kinds.
IDsgnSceneryObject* CDsgnScenery::AddObjectFloating(const SDouble2* origin, const StrW* fileName, const KvGUID* guid,
                                                    int32_t anchorMode, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(origin, fileName)) {
        *error = kErrorInvalidParameter;
        return nullptr;
    }
    auto* simObject =
        new CSimSceneryObjectFloating(this, *fileName, guid ? *guid : kGUIDNull, anchorMode, 2.0f, *origin);
    return Added(new CDsgnSceneryObjectFloating(simObject, anchorMode), error);
}

// Same path as the floating object, but the origin carries its own height and there is no anchor
// mode.
IDsgnSceneryObject* CDsgnScenery::AddObjectStatic(const SDouble3* origin, const StrW* fileName, const KvGUID* guid,
                                                  int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(origin, fileName)) {
        *error = kErrorInvalidParameter;
        return nullptr;
    }
    auto* simObject = new CSimSceneryObjectStatic(this, *fileName, guid ? *guid : kGUIDNull, *origin);
    return Added(new CDsgnSceneryObjectStatic(simObject), error);
}

// Differs from the static object only in the sim and design classes it creates.
IDsgnSceneryObject* CDsgnScenery::AddObjectWindTurbine(const SDouble3* origin, const StrW* fileName,
                                                       const KvGUID* guid, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(origin, fileName)) {
        *error = kErrorInvalidParameter;
        return nullptr;
    }
    auto* simObject = new CSimSceneryObjectWindTurbine(this, *fileName, guid ? *guid : kGUIDNull, *origin);
    return Added(new CDsgnSceneryObjectWindTurbine(simObject), error);
}

// The object is unloaded and taken out of its folder while it is still whole, and deleted last.
// Later objects move down one: after deleting 1 of three, the former 2 is 1.
void CDsgnScenery::DeleteObject(int32_t index) {
    if (index < 0 || index >= objects.count)
        return;
    CDsgnSceneryObject* object = objects.items[index];
    UnloadObject(object);
    if (object->folder)
        object->folder->RemoveObject(object->Face(), false);
    // Only drops the pointer, since the list does not own its objects; the delete below frees the
    // object.
    objects.Delete(index);
    delete object;
}

IDsgnSceneryObject* CDsgnScenery::GetObject(int32_t index) {
    return index >= 0 && index < objects.count ? objects.items[index]->Face() : nullptr;
}

void CDsgnScenery::RemoveObject(IDsgnSceneryObject* object) {
    // A handle that yields no design object, or an object of another design, matches nothing and
    // changes nothing.
    const CDsgnSceneryObject* design = DsgnSceneryObjectOf(object);
    for (int32_t k = 0; design && k < objects.count; ++k)
        if (objects.items[k] == design) {
            DeleteObject(k);
            return;
        }
}

// Object groups and tree folders

void CDsgnScenery::AddObjectGroup(const StrW* name) { objectGroups.Add(name ? *name : StrW(), nullptr); }

void CDsgnScenery::ChangeObjectGroupName(int32_t index, const StrW* name) {
    RenameDsgnListEntry(objectGroups, index, name);
}

const StrW* CDsgnScenery::GetObjectGroupName(int32_t index) { return DsgnListEntryName(objectGroups, index); }

void CDsgnScenery::DeleteObjectGroup(int32_t index) {
    if (index < 0 || index >= objectGroups.count)
        return;
    // The objects of the group stay in the design and only their indices move. Deleting group 1 of
    // four puts its members in group 0 and turns 2 into 1 and 3 into 2.
    objectGroups.RemoveAt(index);
    for (int32_t k = objects.count - 1; k >= 0; --k) {
        CDsgnSceneryObject* object = objects.items[k];
        object->GroupIndex = DsgnIndexAfterRemoval(object->GroupIndex, index);
    }
}

void CDsgnScenery::AddTreeFolder(const StrW* name) { treeFolders.Add(name ? *name : StrW(), nullptr); }

void CDsgnScenery::ChangeTreeFolderName(int32_t index, const StrW* name) {
    RenameDsgnListEntry(treeFolders, index, name);
}

const StrW* CDsgnScenery::GetTreeFolderName(int32_t index) { return DsgnListEntryName(treeFolders, index); }

void CDsgnScenery::DeleteTreeFolder(int32_t index) {
    if (index < 0 || index >= treeFolders.count)
        return;
    treeFolders.RemoveAt(index);
    // Trees keep their own index (a tree may sit apart from its group's folder): each moves on its own.
    auto shift = [index](CDsgnTreeGroup* group) {
        group->FolderIndex = DsgnIndexAfterRemoval(group->FolderIndex, index);
        // When folder 1 goes, a group in folder 1 moves to 0 while its tree in folder 2 moves to
        // 1.
        for (int32_t t = group->trees.count - 1; t >= 0; --t) {
            CDsgnTree* tree = group->trees.items[t];
            tree->SetFolderIndex(DsgnIndexAfterRemoval(tree->FolderIndex, index));
        }
    };
    for (int32_t k = treeGroups.count - 1; k >= 0; --k)
        shift(treeGroups.items[k]);
    // The single group is not in treeGroups, so the loop above misses it.
    shift(singleGroup);
}

// Trees and tree groups

IDsgnTree* CDsgnScenery::AddTree(const SDouble3* positionGlb, float width, float height, const SFloat3* zAxis,
                                 float rz, int32_t textureIndex, int32_t groupIndex) {
    // Only -1 selects the single group. Any other index outside the list gives null, and no tree
    // is added.
    CDsgnTreeGroup* group = groupIndex == -1 ? singleGroup : static_cast<CDsgnTreeGroup*>(GetTreeGroup(groupIndex));
    if (!group || !positionGlb || !zAxis)
        return nullptr;
    return group->AddTree(*positionGlb, width, height, *zAxis, rz, textureIndex);
}

// The list owns the group; the returned pointer is valid until the group is deleted or the design
// goes.
IDsgnTreeGroup* CDsgnScenery::AddTreeGroup(const StrW* name) {
    auto* group = new CDsgnTreeGroup(name ? *name : StrW(), this);
    treeGroups.Append(group);
    return group;
}

void CDsgnScenery::DeleteTreeGroup(int32_t index) {
    if (index >= 0 && index < treeGroups.count)
        treeGroups.Delete(index);
}

IDsgnTreeGroup* CDsgnScenery::GetTreeGroup(int32_t index) {
    return index >= 0 && index < treeGroups.count ? treeGroups.items[index] : nullptr;
}

IDsgnTreeGroup* CDsgnScenery::GetSingleTreeGroup() { return singleGroup; }

// Compares pointers, so null or the single group, which is not in the list, removes nothing.
void CDsgnScenery::RemoveTreeGroup(IDsgnTreeGroup* group) {
    for (int32_t k = 0; group && k < treeGroups.count; ++k)
        if (treeGroups.items[k] == group) {
            DeleteTreeGroup(k);
            return;
        }
}

// Parts

IDsgnSceneryChartIcons* CDsgnScenery::GetChartIcons() { return chartIcons; }
IDsgnSceneryObjectFolder* CDsgnScenery::GetRootFolder() { return rootFolder; }
IDsgnSceneryMesh* CDsgnScenery::GetTerrainMesh() { return terrainMesh; }

void CDsgnScenery::GetDependencies(CStrWList<void>* list) {
    if (!HandleObjectOf<CStrWList<void>>(list))
        return;
    for (int32_t k = terrainMesh->detailMaterials.count - 1; k >= 0; --k)
        terrainMesh->detailMaterials.items[k]->GetDependencies(list);
    terrainMesh->GetBaseMaterial()->GetDependencies(list);
    for (int32_t k = objects.count - 1; k >= 0; --k)
        objects.items[k]->Face()->GetDependencies(list);
}

// Ground

bool CDsgnScenery::TerrainAt(const SDouble3& globalPoint, double* height, SDouble3* normal) {
    // Only x and y of the transformed point are used: the terrain is looked up straight below or
    // above it in the horizontal frame.
    SDouble3 p;
    VecTransform_d3_d4x4(globalPoint, glbToHor, p);
    double t = 0;
    SDouble3 n{};
    const bool found = normal ? terrainMesh->GetHeightAndNormalAt({p.x, p.y}, &t, &n)
                              : terrainMesh->GetHeightAt({p.x, p.y}, &t);
    if (!found)
        return false;
    // The last row of the matrix is its translation, the horizontal frame's origin in global
    // coordinates. Its length less the earth radius is the origin's height above the sphere. With
    // a terrain height of 12, an origin 3 above the sphere and a curvature drop of 0, the result
    // is 15.
    const SDouble3 origin = {MatrixHorToGlb.m[3][0], MatrixHorToGlb.m[3][1], MatrixHorToGlb.m[3][2]};
    const double radius = kSceneryEarthRadius;
    const float offset[2] = {float(p.x), float(p.y)};
    *height = t + (VecLength_d3(origin) - radius) - SimEarthCurvatureDrop(&radius, offset);
    // Height and normal are written only once terrain was found, so on false the caller's values
    // are untouched.
    if (normal)
        *normal = n;
    return true;
}

// On false the height is left as it was, whereas GetGroundHeightAndNormal fills in defaults.
bool CDsgnScenery::GetGroundHeight(const SDouble3* globalPoint, float* height) {
    if (AnyNull(globalPoint, height))
        return false;
    double h = 0;
    if (!TerrainAt(*globalPoint, &h, nullptr))
        return false;
    *height = float(h);
    return true;
}

bool CDsgnScenery::GetGroundHeightAndNormal(const SDouble3* globalPoint, float* height, SFloat3* normal) {
    if (AnyNull(globalPoint, height, normal))
        return false;
    double h = 0;
    SDouble3 n{};
    // Off the terrain the outputs still get usable values, the default height and a normal along
    // z, though the result is false. Null arguments return earlier and write nothing.
    if (!TerrainAt(*globalPoint, &h, &n)) {
        *height = DefaultHeight;
        *normal = {0, 0, 1};
        return false;
    }
    *height = float(h);
    *normal = {float(n.x), float(n.y), float(n.z)};
    return true;
}

// The height pointer must not be null, since TerrainAt writes it unchecked; the normal may be
// null.
bool CDsgnScenery::GetGroundAt(const SDouble3& positionGlb, double* height, SDouble3* normal) {
    return TerrainAt(positionGlb, height, normal);
}

// Drawing

void CDsgnScenery::RenderTerrain(const SViewDrawContext* context, int32_t) {
    if (context)
        terrainMesh->buffers.Draw(context);
}

void CDsgnScenery::PickTerrain(const SSimPickRay* ray, int32_t kind, CQ3DPickedFaceArray* faces) {
    if (AnyNull(ray, faces))
        return;
    terrainMesh->PickTerrain(ray, kind, faces);
}
