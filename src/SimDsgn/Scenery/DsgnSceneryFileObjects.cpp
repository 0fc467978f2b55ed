// The scenery design file's object block: the folder tree the saver writes, or the flat list of
// objects naming their group by index that older files hold.
#include "SimDsgn/Scenery/DsgnSceneryFile.h"

#include "foundation/containers/StrWList.h"
#include "foundation/core/ErrorCodes.h"
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"
#include "korvanel/DsgnScenery.hpp"

#include <vector>

namespace {

// Indexed by kind: 0 floating, 1 static, 2 wind turbine. The same number is what GetType returns
// and what the group layout stores as "Type", so reordering the entries would misread existing
// files.
constexpr const char16_t* kSceneryObjectClasses[3] = {
    u"CDsgnSceneryObjectFloating", u"CDsgnSceneryObjectStatic", u"CDsgnSceneryObjectWindTurbine"};
// Used for the root folder as well as for every folder below it.
constexpr const char16_t* kSceneryFolderClass = u"CDsgnSceneryObjectFolder";

// One object's keys as the file holds them.
struct SSceneryObjectKeys {
    StrW name;
    KvGUID guid{};
    SDouble3 origin{}; // floating objects: latitude and longitude only
    // The fields from here to `rz` depend on the kind. One that the kind does not store keeps its
    // default: a floating object has a height offset of 0, a wind turbine an `rx` and `ry` of 0.
    float heightOffset = 0;
    float rx = 0, ry = 0, rz = 0;
    int32_t hasAnchor = 0;
    StrW file;
    int32_t iconIndex = -1;
    // Filled only from the group layout; in the folder layout the folder decides the group, and
    // this stays 0 unused.
    int32_t groupIndex = 0;
};

// Reads one object's header and keys but leaves the object open in the file. MakeSceneryObject
// closes it, since the design object has to be created and registered in between.
bool ReadSceneryObjectKeys(CKDQFileReader& reader, int32_t kind, bool withGroup, SSceneryObjectKeys* keys,
                           int32_t* error) {
    if (!reader.ReadObjectBegin(kSceneryObjectClasses[kind], error) || !reader.ReadStr(u"Name", &keys->name, error) ||
        !reader.ReadGUID(u"GUID", &keys->guid, error))
        return false;
    bool ok;
    // The kinds differ in their middle keys: floating has Origin, Rz, HasAnchor; static has
    // HeightOffset, Origin, Rx, Ry, Rz; a wind turbine has HeightOffset, Origin, Rz. Name and GUID
    // before them and FileName and IconIndex after them are common to all.
    if (kind == 0) {
        SDouble2 origin{};
        ok = reader.ReadGeo2(u"Origin", &origin, error) && reader.ReadFloat(u"Rz", &keys->rz, error) &&
             reader.ReadInt32(u"HasAnchor", &keys->hasAnchor, error);
        // Widened to three values so that all kinds share one field; MakeSceneryObject takes only
        // the first two back out.
        keys->origin = {origin.x, origin.y, 0};
    } else {
        ok = reader.ReadFloat(u"HeightOffset", &keys->heightOffset, error) &&
             reader.ReadGeo3(u"Origin", &keys->origin, error);
        if (ok && kind == 1)
            ok = reader.ReadFloat(u"Rx", &keys->rx, error) && reader.ReadFloat(u"Ry", &keys->ry, error);
        ok = ok && reader.ReadFloat(u"Rz", &keys->rz, error);
    }
    ok = ok && reader.ReadFileLink(u"FileName", &keys->file, error) &&
         reader.ReadInt32(u"IconIndex", &keys->iconIndex, error);
    // "GroupIndex" is the last key and present only in the group layout; asking for it in the
    // folder layout would fail.
    return ok && (!withGroup || reader.ReadInt32(u"GroupIndex", &keys->groupIndex, error));
}

// Makes the object from its keys (after the caller's checks) and files it in `folder`; a group index
// of -1 keeps its kind's default group.
bool MakeSceneryObject(CKDQFileReader& reader, IDsgnScenery* scenery, int32_t kind, const SSceneryObjectKeys& keys,
                       IDsgnSceneryObjectFolder* folder, int32_t groupIndex, int32_t* error) {
    // HasAnchor is a number from 0 to 2, not a plain yes or no. The check comes before the object
    // is created, so a file with a 3 here adds no object for it.
    if (kind == 0 && (keys.hasAnchor < 0 || keys.hasAnchor > 2)) {
        *error = kErrorFileFormat;
        return false;
    }
    IDsgnSceneryObject* object = nullptr;
    if (kind == 0) {
        const SDouble2 origin{keys.origin.x, keys.origin.y};
        object = scenery->AddObjectFloating(&origin, &keys.file, &keys.guid, keys.hasAnchor, error);
    } else if (kind == 1) {
        object = scenery->AddObjectStatic(&keys.origin, &keys.file, &keys.guid, error);
    } else {
        object = scenery->AddObjectWindTurbine(&keys.origin, &keys.file, &keys.guid, error);
    }
    // Expects `*error` to be 0 on entry, because an older code still standing there would count as
    // a failed creation. DsgnSceneryLoadFile clears it at the start.
    if (*error || !object)
        return false;
    object->SetName(keys.name);
    // The casts are unchecked and rest on `kind` having chosen the matching Add call above; both
    // chains have to branch alike.
    if (kind == 0) {
        static_cast<IDsgnSceneryObjectFloating*>(object)->SetRz(keys.rz);
    } else if (kind == 1) {
        auto* placed = static_cast<IDsgnSceneryObjectStatic*>(object);
        placed->SetRotation(keys.rx, keys.ry, keys.rz);
        placed->SetHeightOffset(keys.heightOffset);
    } else {
        auto* turbine = static_cast<IDsgnSceneryObjectWindTurbine*>(object);
        turbine->SetRz(keys.rz);
        turbine->SetHeightOffset(keys.heightOffset);
    }
    if (groupIndex >= 0)
        object->SetGroupIndex(groupIndex);
    object->SetIconIndex(keys.iconIndex);
    // Folder and group are separate: the folder is set here, the group index above, and the
    // callers choose the two so that they belong together.
    folder->AddObject(object);
    // A failure here ends the load, but the object is already in the design and in its folder.
    return reader.RegisterObject(object, error) && reader.ReadObjectEnd(error);
}

// Runs from the last group to the first so that no deletion shifts an index still to come.
void ReplaceSceneryObjectGroups(IDsgnScenery* scenery) {
    for (int32_t i = scenery->GetObjectGroupCount() - 1; i >= 0; --i)
        scenery->DeleteObjectGroup(i);
}

// Group layout: "ObjectGroups", then typed entries naming a root sub-folder by "GroupIndex".
bool ReadSceneryObjectGroups(CKDQFileReader& reader, IDsgnScenery* scenery, int32_t* error) {
    CStrWList<void> groups;
    if (!reader.ReadStrArray(u"ObjectGroups", &groups, error))
        return false;
    IDsgnSceneryObjectFolder* root = scenery->GetRootFolder();
    // Without any names the design's present groups stay, and objects may name those by index.
    if (groups.count > 0) {
        ReplaceSceneryObjectGroups(scenery);
        // Each name makes one group and one root sub-folder in the same step, because an object's
        // "GroupIndex" is later used to look up both.
        for (int32_t i = 0; i < groups.count; ++i) {
            scenery->AddObjectGroup(&groups.Name(i));
            root->CreateFolder(groups.Name(i));
        }
    }
    int32_t count = 0;
    if (!reader.ReadInt32(u"ObjectCount", &count, error))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t kind = 0;
        if (!reader.ReadInt32(u"Type", &kind, error))
            return false;
        if (kind < 0 || kind > 2)
            continue; // an unknown kind carries nothing more
        // Made afresh for each object, so a value from the previous one cannot carry over into a
        // kind that does not store it.
        SSceneryObjectKeys keys;
        if (!ReadSceneryObjectKeys(reader, kind, true, &keys, error))
            return false;
        // A group without a sub-folder (no "ObjectGroups") leaves the object in the root folder.
        if (keys.groupIndex < 0 || keys.groupIndex >= scenery->GetObjectGroupCount()) {
            *error = kErrorFileFormat;
            return false;
        }
        // One index serves twice: it picks the sub-folder here and is handed on as the object's
        // group.
        IDsgnSceneryObjectFolder* folder = root->GetFolder(keys.groupIndex);
        if (!MakeSceneryObject(reader, scenery, kind, keys, folder ? folder : root, keys.groupIndex, error))
            return false;
    }
    return true;
}

// Folder layout: the content of a folder whose object was begun, read into `folder`. A top-level
// sub-folder is an object group: groupIndex is the one its objects get (-1 in the root).
bool ReadSceneryFolderBody(CKDQFileReader& reader, IDsgnScenery* scenery, IDsgnSceneryObjectFolder* folder,
                           bool isRoot, int32_t groupIndex, int32_t* error) {
    StrW name;
    int32_t folderCount = 0;
    if (!reader.ReadStr(u"FolderName", &name, error) || !reader.ReadInt32(u"FolderCount", &folderCount, error))
        return false;
    // Groups are replaced only when the root brings sub-folders to make new ones from; a file
    // whose root holds just objects leaves the design's groups alone.
    if (isRoot && folderCount > 0)
        ReplaceSceneryObjectGroups(scenery);
    for (int32_t i = 0; i < folderCount; ++i) {
        if (!reader.ReadObjectBegin(kSceneryFolderClass, error))
            return false;
        // Named once its body is read: the name is its first key.
        IDsgnSceneryObjectFolder* sub = folder->CreateFolder(StrW());
        if (!reader.RegisterObject(sub, error))
            return false;
        // Deeper folders inherit the group of the top-level folder they lie in. If that folder got
        // group 2, everything nested below it gets 2 as well.
        int32_t subGroup = groupIndex;
        if (isRoot) {
            // The count before the addition is the index the new group will have: with 2 groups
            // present, the new one is number 2.
            subGroup = scenery->GetObjectGroupCount();
            const StrW unnamed;
            scenery->AddObjectGroup(&unnamed);
        }
        // Passing false for `isRoot` limits group creation to the first level. The recursion
        // returns with the sub-folder's object still open, so it is ended here.
        if (!ReadSceneryFolderBody(reader, scenery, sub, false, subGroup, error) || !reader.ReadObjectEnd(error))
            return false;
        // The group was added without a name; the sub-folder received its own at the end of the
        // recursive call, so it can be copied only now.
        if (isRoot)
            scenery->ChangeObjectGroupName(subGroup, sub->GetName());
    }
    // Set after the sub-folders, so a failure inside one of them leaves this folder with the empty
    // name it was created with, or the root with its former one.
    folder->SetName(name);
    int32_t objectCount = 0;
    if (!reader.ReadInt32(u"ObjectCount", &objectCount, error))
        return false;
    for (int32_t i = 0; i < objectCount; ++i) {
        StrW className;
        uint8_t code = 0;
        if (!reader.PeekItem(&className, &code, error))
            return false;
        // Turns the class name into a kind by linear search: "CDsgnSceneryObjectStatic" stops at
        // 1, and a name that matches none of the three ends at 3.
        int32_t kind = 0;
        while (kind < 3 && !className.Equals(kSceneryObjectClasses[kind]))
            ++kind;
        SSceneryObjectKeys keys;
        // An unknown class fails in the read of the first kind's header.
        if (!ReadSceneryObjectKeys(reader, kind < 3 ? kind : 0, false, &keys, error) ||
            !MakeSceneryObject(reader, scenery, kind, keys, folder, groupIndex, error))
            return false;
    }
    return true;
}

// Writes the keys in exactly the order ReadSceneryObjectKeys expects for the kind. A change to one
// must be made in the other.
bool WriteSceneryObject(CKDQFileWriter& writer, IDsgnSceneryObject* object, int32_t* error) {
    const int32_t kind = object->GetType();
    if (kind < 0 || kind > 2)
        return true;
    StrW cls(kSceneryObjectClasses[kind]);
    if (!writer.WriteObjectBegin(object, &cls, error) || !writer.WriteStr(u"Name", object->GetName(), error) ||
        !writer.WriteGUID(u"GUID", object->GetGUID(), error))
        return false;
    bool ok;
    if (kind == 0) {
        auto* floating = static_cast<IDsgnSceneryObjectFloating*>(object);
        const SDouble2 origin = floating->GetOrigin();
        const int32_t anchor = floating->GetHasAnchor();
        // Anything but 1 or 2 is written as 0, since the loader refuses values outside 0 to 2: a 3
        // written unchanged would make the file unreadable from that object on.
        ok = writer.WriteGeo2(u"Origin", &origin, error) && writer.WriteFloat(u"Rz", floating->GetRz(), error) &&
             writer.WriteInt32(u"HasAnchor", anchor == 1 || anchor == 2 ? anchor : 0, error);
    } else if (kind == 1) {
        auto* placed = static_cast<IDsgnSceneryObjectStatic*>(object);
        const SDouble3 origin = placed->GetOrigin();
        ok = writer.WriteFloat(u"HeightOffset", placed->GetHeightOffset(), error) &&
             writer.WriteGeo3(u"Origin", &origin, error) && writer.WriteFloat(u"Rx", placed->GetRx(), error) &&
             writer.WriteFloat(u"Ry", placed->GetRy(), error) && writer.WriteFloat(u"Rz", placed->GetRz(), error);
    } else {
        auto* turbine = static_cast<IDsgnSceneryObjectWindTurbine*>(object);
        const SDouble3 origin = turbine->GetOrigin();
        ok = writer.WriteFloat(u"HeightOffset", turbine->GetHeightOffset(), error) &&
             writer.WriteGeo3(u"Origin", &origin, error) && writer.WriteFloat(u"Rz", turbine->GetRz(), error);
    }
    // No "GroupIndex" is written; on loading, the top-level folder around the object supplies it.
    return ok && writer.WriteFileLink(u"FileName", object->GetFileName(), error) &&
           writer.WriteInt32(u"IconIndex", object->GetIconIndex(), error) && writer.WriteObjectEnd(error);
}

// True when the object's folder is the root or lies below it.
bool IsFiledBelow(IDsgnSceneryObject* object, IDsgnSceneryObjectFolder* root) {
    // Climbs from the object's folder through the parents until it meets the root or runs out. An
    // object without a folder never enters the loop and counts as not filed.
    for (IDsgnSceneryObjectFolder* at = object->GetFolder(); at; at = at->GetParent())
        if (at == root)
            return true;
    return false;
}

// A folder and, recursively, its sub-folders; `extra` follows the folder's own objects.
bool WriteSceneryFolder(CKDQFileWriter& writer, IDsgnSceneryObjectFolder* folder,
                        const std::vector<IDsgnSceneryObject*>& extra, int32_t* error) {
    StrW cls(kSceneryFolderClass);
    const int32_t folderCount = folder->GetFolderCount();
    if (!writer.WriteObjectBegin(folder, &cls, error) || !writer.WriteStr(u"FolderName", folder->GetName(), error) ||
        !writer.WriteInt32(u"FolderCount", folderCount, error))
        return false;
    // Sub-folders come before the folder's own objects, as ReadSceneryFolderBody reads them. They
    // get an empty `extra`, so the unfiled objects are written once, at the root.
    for (int32_t i = 0; i < folderCount; ++i)
        if (!WriteSceneryFolder(writer, folder->GetFolder(i), {}, error))
            return false;
    const int32_t objectCount = folder->GetObjectCount();
    // The count has to cover both loops below: 3 objects in the folder and 2 extra ones give 5.
    if (!writer.WriteInt32(u"ObjectCount", objectCount + int32_t(extra.size()), error))
        return false;
    for (int32_t i = 0; i < objectCount; ++i)
        if (!WriteSceneryObject(writer, folder->GetObject(i), error))
            return false;
    for (IDsgnSceneryObject* object : extra)
        if (!WriteSceneryObject(writer, object, error))
            return false;
    return writer.WriteObjectEnd(error);
}

} // namespace

bool DsgnSceneryReadObjects(CKDQFileReader& reader, IDsgnScenery* scenery, int32_t* error) {
    StrW next;
    uint8_t code = 0;
    if (!reader.PeekItem(&next, &code, error))
        return false;
    // The next item alone tells the layouts apart: the folder layout opens with the root folder's
    // object, the group layout with the "ObjectGroups" string array.
    if (code != kKDQObjectBegin)
        return ReadSceneryObjectGroups(reader, scenery, error);
    // The root already exists in the design, so it is registered and filled, not created. Its
    // group index of -1 leaves objects directly in the root with the default group of their kind.
    IDsgnSceneryObjectFolder* root = scenery->GetRootFolder();
    return reader.ReadObjectBegin(kSceneryFolderClass, error) && reader.RegisterObject(root, error) &&
           ReadSceneryFolderBody(reader, scenery, root, true, -1, error) && reader.ReadObjectEnd(error);
}

bool DsgnSceneryWriteObjects(CKDQFileWriter& writer, IDsgnScenery* scenery, int32_t* error) {
    IDsgnSceneryObjectFolder* root = scenery->GetRootFolder();
    // Objects that the walk from the root would miss. Once loaded again they are ordinary members
    // of the root folder, because the file does not mark them.
    std::vector<IDsgnSceneryObject*> unfiled;
    for (int32_t i = 0; i < scenery->GetObjectCount(); ++i)
        if (!IsFiledBelow(scenery->GetObject(i), root))
            unfiled.push_back(scenery->GetObject(i));
    return WriteSceneryFolder(writer, root, unfiled, error);
}
