// The object folder tree: folders list objects and sub-folders; the scenery owns the objects.
#include "SimDsgn/Scenery/DsgnSceneryObject.h"

#include "SimDsgn/Scenery/DsgnScenery.h"

// Keeps a folder tree in which a link is held twice, as an entry in the parent's list and as a
// back pointer in the child, and adding or removing changes both. Adding something that sits in
// another folder first takes it out there through the Remove methods. Removal by pointer finds the
// index and leaves the work to removal by index. With deletion asked for, folders are deleted
// here, while objects are handed to the scenery.
CDsgnSceneryObjectFolder::CDsgnSceneryObjectFolder(const StrW& name, CDsgnScenery* sceneryValue)
    : FolderName(name), scenery(sceneryValue) {}

CDsgnSceneryObjectFolder::CDsgnSceneryObjectFolder(const StrW& name, CDsgnSceneryObjectFolder* parentValue)
    : FolderName(name), parent(parentValue), scenery(parentValue->scenery) {}

CDsgnSceneryObjectFolder::~CDsgnSceneryObjectFolder() {
    // An object whose back pointer already names another folder keeps it; only links to this one
    // are cleared, so none dangle.
    for (int32_t k = objects.count - 1; k >= 0; --k)
        if (objects.items[k]->folder == this)
            objects.items[k]->folder = nullptr;
    for (int32_t k = folders.count - 1; k >= 0; --k)
        delete folders.items[k];
}

// Climbs the parent links from this folder to its root, so the cost is the depth; null gives
// false.
bool CDsgnSceneryObjectFolder::IsSelfOrAncestor(const CDsgnSceneryObjectFolder* folder) const {
    for (const CDsgnSceneryObjectFolder* at = this; at; at = at->parent)
        if (at == folder)
            return true;
    return false;
}

void CDsgnSceneryObjectFolder::AddFolder(IDsgnSceneryObjectFolder* added) {
    auto* folder = dynamic_cast<CDsgnSceneryObjectFolder*>(added);
    // A folder below itself would make a loop the destructors never leave.
    if (!folder || IsSelfOrAncestor(folder))
        return;
    // This also clears the parent and keeps the contents. Adding a folder again to its own parent
    // moves it to the end of the list.
    if (folder->parent)
        folder->parent->RemoveFolder(folder, false);
    folders.Append(folder);
    folder->parent = this;
}

CDsgnSceneryObjectFolder* CDsgnSceneryObjectFolder::CreateFolder(const StrW& name) {
    auto* folder = new CDsgnSceneryObjectFolder(name, this);
    folders.Append(folder);
    return folder;
}

void CDsgnSceneryObjectFolder::AddObject(IDsgnSceneryObject* added) {
    CDsgnSceneryObject* object = DsgnSceneryObjectOf(added);
    if (!object || object->folder == this)
        return;
    if (object->folder)
        object->folder->RemoveObject(added, false);
    objects.Append(object);
    object->folder = this;
}

void CDsgnSceneryObjectFolder::RemoveFolderAt(int32_t index, bool deleteContents) {
    if (index < 0 || index >= folders.count)
        return;
    CDsgnSceneryObjectFolder* folder = folders.items[index];
    folders.Delete(index);
    // Without deleteContents the folder lives on as a root of its own, with its contents, and
    // belongs to the caller.
    folder->parent = nullptr;
    if (!deleteContents)
        return;
    // Backwards, because each call takes entry k out of the list and would shift those after it.
    for (int32_t k = folder->objects.count - 1; k >= 0; --k)
        folder->RemoveObjectAt(k, true);
    for (int32_t k = folder->folders.count - 1; k >= 0; --k)
        folder->RemoveFolderAt(k, true);
    delete folder;
}

void CDsgnSceneryObjectFolder::RemoveObjectAt(int32_t index, bool deleteObject) {
    if (index < 0 || index >= objects.count)
        return;
    CDsgnSceneryObject* object = objects.items[index];
    objects.Delete(index);
    // The object is in no folder by the time the scenery is told to remove it.
    object->folder = nullptr;
    if (deleteObject && scenery)
        scenery->RemoveObject(object->Face());
}

CDsgnSceneryObjectFolder* CDsgnSceneryObjectFolder::GetFolder(int32_t index) {
    return index >= 0 && index < folders.count ? folders.items[index] : nullptr;
}

IDsgnSceneryObject* CDsgnSceneryObjectFolder::GetObject(int32_t index) {
    return index >= 0 && index < objects.count ? objects.items[index]->Face() : nullptr;
}

void CDsgnSceneryObjectFolder::RemoveFolder(IDsgnSceneryObjectFolder* folder, bool deleteContents) {
    for (int32_t k = 0; k < folders.count; ++k)
        if (folders.items[k] == folder) {
            RemoveFolderAt(k, deleteContents);
            return;
        }
}

void CDsgnSceneryObjectFolder::RemoveObject(IDsgnSceneryObject* object, bool deleteObject) {
    // A foreign interface gives null, which matches nothing because AddObject lists no null.
    CDsgnSceneryObject* design = DsgnSceneryObjectOf(object);
    for (int32_t k = 0; k < objects.count; ++k)
        if (objects.items[k] == design) {
            RemoveObjectAt(k, deleteObject);
            return;
        }
}
