// The scenery design file: settings, start positions and vegetation around the terrain and object
// blocks, and the load and save that frame them.
#include "SimDsgn/Scenery/DsgnSceneryFile.h"

#include "SimDsgn/Scenery/DsgnTree.h"

#include "foundation/containers/StrWList.h"
#include "kdqfile/KDQFileKind.h"
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"
#include "kdqfile/KDQTypes.h"
#include "korvanel/DsgnScenery.hpp"

namespace {

// Keys 1 to 12 of the design object, applied only when all were read.
struct SScenerySettings {
    // Each field starts from a fixed value, but none of these defaults reaches the design: a
    // missing key fails its read, and the setters run only after the last read succeeded.
    StrW name;
    KvGUID guid{};
    uint32_t version = 0;
    SDouble3 origin{};
    uint32_t productId = 0;
    float defaultHeight = 0, salinity = 0;
    SFloat3 waterColor{}, luminanceColor{};
    float luminanceDepth = 0, transparencyDepth = 0;
    int32_t startCount = 0;
};

// The chain reads the keys in the order WriteSceneryDesign writes them, and the first failed read
// cuts it short before any setter runs. A new key has to go to the same place in both functions.
// The start position count goes out through `startCount`, since the positions themselves follow as
// separate items that the caller reads.
bool ReadScenerySettings(CKDQFileReader& reader, IDsgnScenery* scenery, int32_t* startCount, int32_t* error) {
    SScenerySettings s;
    if (!reader.ReadStr(u"Name", &s.name, error) || !reader.ReadGUID(u"GUID", &s.guid, error) ||
        !reader.ReadVersion(u"Version", &s.version, error) || !reader.ReadGeo3(u"Origin", &s.origin, error) ||
        !reader.ReadUInt32(u"ProductID", &s.productId, error) ||
        !reader.ReadFloat(u"DefaultHeight", &s.defaultHeight, error) ||
        !reader.ReadFloat(u"Salinity", &s.salinity, error) || !reader.ReadFloat3(u"WaterColor", &s.waterColor, error) ||
        !reader.ReadFloat3(u"WaterLuminanceColor", &s.luminanceColor, error) ||
        !reader.ReadFloat(u"WaterLuminanceDepth", &s.luminanceDepth, error) ||
        !reader.ReadFloat(u"WaterTransparencyDepth", &s.transparencyDepth, error) ||
        !reader.ReadInt32(u"BoatStartPositionCount", startCount, error))
        return false;
    scenery->SetGUID(&s.guid);
    scenery->SetName(&s.name);
    scenery->SetOrigin(&s.origin);
    // The file holds the number unsigned, the design signed. 0xFFFFFFFF arrives here as -1, and
    // the cast back in WriteSceneryDesign restores the same bits, so a load and save keeps the
    // value.
    scenery->SetProductID(int32_t(s.productId));
    scenery->SetDefaultHeight(s.defaultHeight);
    scenery->SetSalinity(s.salinity);
    scenery->SetVersion(s.version);
    scenery->SetWaterColor(&s.waterColor);
    scenery->SetWaterLuminanceColor(&s.luminanceColor);
    scenery->SetWaterLuminanceDepth(s.luminanceDepth);
    scenery->SetWaterTransparencyDepth(s.transparencyDepth);
    return true;
}

// The saver puts "Name" first, older files last.
bool ReadSceneryStartPosition(CKDQFileReader& reader, IDsgnScenery* scenery, int32_t* error) {
    StrW first, name;
    uint8_t code = 0;
    SDouble2 position{};
    float rz = 0;
    // Peeking leaves the item in place, so the reads below still find it, whichever key it turns
    // out to be.
    if (!reader.PeekItem(&first, &code, error))
        return false;
    // The flag decides which of the two name reads runs, never both: "Name" in front gives Name,
    // Position, Rz; any other key in front gives Position, Rz, Name.
    const bool nameFirst = first == u"Name";
    if ((nameFirst && !reader.ReadStr(u"Name", &name, error)) || !reader.ReadGeo2(u"Position", &position, error) ||
        !reader.ReadFloat(u"Rz", &rz, error) || (!nameFirst && !reader.ReadStr(u"Name", &name, error)))
        return false;
    // Reached only with all three values read, so a broken entry adds no position, while the
    // entries before it stay in the design.
    scenery->AddBoatStartPosition(&name, &position, rz);
    return true;
}

// All keys go into locals first, and the tree is made only when the last one was read; a tree with
// a missing or damaged key therefore never enters the group.
bool ReadSceneryTree(CKDQFileReader& reader, IDsgnTreeGroup* group, int32_t* error) {
    StrW name;
    int32_t folderIndex = 0, textureIndex = 0;
    float height = 0, rz = 0, width = 0;
    SDouble3 position{};
    SFloat3 zAxis{};
    if (!reader.ReadObjectBegin(u"CDsgnTree", error) || !reader.ReadStr(u"Name", &name, error) ||
        !reader.ReadInt32(u"FolderIndex", &folderIndex, error) || !reader.ReadFloat(u"Height", &height, error) ||
        !reader.ReadDouble3(u"PosGlb", &position, error) || !reader.ReadFloat3(u"ZAxis", &zAxis, error) ||
        !reader.ReadFloat(u"Rz", &rz, error) || !reader.ReadInt32(u"TextureIndex", &textureIndex, error) ||
        !reader.ReadFloat(u"Width", &width, error))
        return false;
    // AddTree takes the width before the height, whereas the file holds Height early and Width
    // last. Both are floats, so swapping them would compile without complaint.
    IDsgnTree* tree = group->AddTree(position, width, height, zAxis, rz, textureIndex);
    tree->SetName(name);
    tree->SetFolderIndex(folderIndex);
    // Registration needs the tree itself, which exists only now; that is why it stands at the end
    // here, while a group, which exists beforehand, is registered before its trees are read.
    return reader.RegisterObject(tree, error) && reader.ReadObjectEnd(error);
}

// Fills a group the caller supplies, either the design's single-vegetation group or one just
// added, and appends the trees to whatever it already holds. A TreeCount of zero or less reads no
// trees.
bool ReadSceneryTreeGroup(CKDQFileReader& reader, IDsgnTreeGroup* group, int32_t* error) {
    StrW name;
    int32_t folderIndex = 0, count = 0;
    if (!reader.ReadObjectBegin(u"CDsgnTreeGroup", error) || !reader.ReadStr(u"Name", &name, error) ||
        !reader.ReadInt32(u"FolderIndex", &folderIndex, error) || !reader.ReadInt32(u"TreeCount", &count, error) ||
        !reader.RegisterObject(group, error))
        return false;
    // Name and folder index are set before the trees are read, so a failure in a later tree leaves
    // a named group with the trees read up to then.
    group->SetName(name);
    group->SetFolderIndex(folderIndex);
    for (int32_t i = 0; i < count; ++i)
        if (!ReadSceneryTree(reader, group, error))
            return false;
    return reader.ReadObjectEnd(error);
}

// Every load gives the same sizes: a linear congruential sequence from 0, trees visited from the
// last backwards, the single-vegetation group first.
void SeedSceneryTreeMinPixelSizes(IDsgnScenery* scenery) {
    // Shared by all calls of `visit` through the reference capture, so the sequence runs on from
    // group to group instead of restarting in each.
    uint32_t state = 0;
    auto visit = [&state](IDsgnTreeGroup* group) {
        for (int32_t i = group->GetTreeCount() - 1; i >= 0; --i) {
            // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on; a signed type
            // would overflow. From 0 the first state is 2531011 and the second 505908858.
            state = state * 214013u + 2531011u;
            // Scales the state to 0..1, dividing in double. The first state gives about 0.00059
            // and a size of 1.0035, the second 0.1178 and 1.707. States close to 2^32 round up to
            // 1.0f, so sizes run from 1 to 7 with both ends included.
            const float u = float(double(state) / 4294967296.0);
            // MinPixelSize is reached through the concrete class, and the cast is unchecked: each
            // tree a group returns must be a CDsgnTree.
            static_cast<CDsgnTree*>(group->GetTree(i))->MinPixelSize = u * 6.0f + 1.0f;
        }
    };
    // A tree's size depends on how many trees are visited before it, so one tree appended to this
    // group shifts the sizes of all the others. Trees the design held before the load are visited
    // too.
    visit(scenery->GetSingleTreeGroup());
    for (int32_t g = scenery->GetTreeGroupCount() - 1; g >= 0; --g)
        visit(scenery->GetTreeGroup(g));
}

// Reads folders, texture and group count, then the single-vegetation group, then the counted
// groups, matching WriteSceneryVegetation. Groups from the file are added to those the design
// already has.
bool ReadSceneryVegetation(CKDQFileReader& reader, IDsgnScenery* scenery, int32_t* error) {
    CStrWList<void> folders;
    StrW texture;
    int32_t groupCount = 0;
    if (!reader.ReadStrArray(u"TreeFolders", &folders, error) || !reader.ReadFileLink(u"TreesTexture", &texture, error) ||
        !reader.ReadInt32(u"TreeGroupCount", &groupCount, error))
        return false;
    scenery->SetTreesTexture(&texture);
    // A file with an empty folder list leaves the design's folders as they are; otherwise the
    // file's list replaces them entirely.
    if (folders.count > 0) {
        // Deleting from the end keeps the indexes still to be visited valid while the list
        // shrinks.
        for (int32_t i = scenery->GetTreeFolderCount() - 1; i >= 0; --i)
            scenery->DeleteTreeFolder(i);
        for (int32_t i = 0; i < folders.count; ++i)
            scenery->AddTreeFolder(&folders.Name(i));
    }
    // This group is not part of TreeGroupCount: with a count of 2 the file holds three
    // "CDsgnTreeGroup" objects, this one first.
    if (!ReadSceneryTreeGroup(reader, scenery->GetSingleTreeGroup(), error))
        return false;
    // Placeholder only; ReadSceneryTreeGroup gives each new group its name from the file.
    const StrW unnamed;
    for (int32_t g = 0; g < groupCount; ++g)
        if (!ReadSceneryTreeGroup(reader, scenery->AddTreeGroup(&unnamed), error))
            return false;
    // The sizes are not stored in the file, so they are made anew here. This has to wait for the
    // last group, because the walk starts at the end and needs the final counts.
    SeedSceneryTreeMinPixelSizes(scenery);
    return true;
}

// The key order here is the format: ReadSceneryTreeGroup and ReadSceneryTree ask for the same keys
// in the same sequence.
bool WriteSceneryTreeGroup(CKDQFileWriter& writer, IDsgnTreeGroup* group, int32_t* error) {
    StrW groupClass(u"CDsgnTreeGroup");
    StrW treeClass(u"CDsgnTree");
    const int32_t count = group->GetTreeCount();
    if (!writer.WriteObjectBegin(group, &groupClass, error) || !writer.WriteStr(u"Name", group->GetName(), error) ||
        !writer.WriteInt32(u"FolderIndex", group->GetFolderIndex(), error) ||
        !writer.WriteInt32(u"TreeCount", count, error))
        return false;
    // Trees go out in index order, so reading them back into an empty group restores their
    // indexes, and with them the order in which the pixel sizes are dealt out.
    for (int32_t i = 0; i < count; ++i) {
        IDsgnTree* tree = group->GetTree(i);
        const SDouble3 position = tree->GetPosGlb();
        const SFloat3 zAxis = tree->GetZAxis();
        if (!writer.WriteObjectBegin(tree, &treeClass, error) || !writer.WriteStr(u"Name", tree->GetName(), error) ||
            !writer.WriteInt32(u"FolderIndex", tree->GetFolderIndex(), error) ||
            !writer.WriteFloat(u"Height", tree->GetHeight(), error) ||
            !writer.WriteDouble3(u"PosGlb", &position, error) || !writer.WriteFloat3(u"ZAxis", &zAxis, error) ||
            !writer.WriteFloat(u"Rz", tree->GetRz(), error) ||
            !writer.WriteInt32(u"TextureIndex", tree->GetTextureIndex(), error) ||
            !writer.WriteFloat(u"Width", tree->GetWidth(), error) || !writer.WriteObjectEnd(error))
            return false;
    }
    return writer.WriteObjectEnd(error);
}

bool WriteSceneryVegetation(CKDQFileWriter& writer, IDsgnScenery* scenery, int32_t* error) {
    CStrWList<void> folders;
    for (int32_t i = 0; i < scenery->GetTreeFolderCount(); ++i)
        folders.Add(*scenery->GetTreeFolderName(i), nullptr);
    // Counts only the added groups; the single-vegetation group is written in front of them
    // without being counted.
    const int32_t groupCount = scenery->GetTreeGroupCount();
    if (!writer.WriteStrArray(u"TreeFolders", &folders, error) ||
        !writer.WriteFileLink(u"TreesTexture", scenery->GetTreesTexture(), error) ||
        !writer.WriteInt32(u"TreeGroupCount", groupCount, error) ||
        !WriteSceneryTreeGroup(writer, scenery->GetSingleTreeGroup(), error))
        return false;
    for (int32_t g = 0; g < groupCount; ++g)
        if (!WriteSceneryTreeGroup(writer, scenery->GetTreeGroup(g), error))
            return false;
    return true;
}

// Keeps one "CDsgnScenery" object open around settings, start positions, terrain, objects and
// vegetation, and ends it only when all of them were written. The block order must match
// DsgnSceneryLoadFile.
bool WriteSceneryDesign(CKDQFileWriter& writer, IDsgnScenery* scenery, int32_t* error) {
    StrW cls(u"CDsgnScenery");
    const int32_t startCount = scenery->GetBoatStartPositionCount();
    if (!writer.WriteObjectBegin(scenery, &cls, error) || !writer.WriteStr(u"Name", scenery->GetName(), error) ||
        !writer.WriteGUID(u"GUID", scenery->GetGUID(), error) ||
        !writer.WriteVersion(u"Version", scenery->GetVersion(), error) ||
        !writer.WriteGeo3(u"Origin", scenery->GetOrigin(), error) ||
        !writer.WriteUInt32(u"ProductID", uint32_t(scenery->GetProductID()), error) ||
        !writer.WriteFloat(u"DefaultHeight", scenery->GetDefaultHeight(), error) ||
        !writer.WriteFloat(u"Salinity", scenery->GetSalinity(), error) ||
        !writer.WriteFloat3(u"WaterColor", scenery->GetWaterColor(), error) ||
        !writer.WriteFloat3(u"WaterLuminanceColor", scenery->GetWaterLuminanceColor(), error) ||
        !writer.WriteFloat(u"WaterLuminanceDepth", scenery->GetWaterLuminanceDepth(), error) ||
        !writer.WriteFloat(u"WaterTransparencyDepth", scenery->GetWaterTransparencyDepth(), error) ||
        !writer.WriteInt32(u"BoatStartPositionCount", startCount, error))
        return false;
    // Start positions have no object of their own: each is three loose items in the design object,
    // so the count written before them is all that tells the loader where they end.
    for (int32_t i = 0; i < startCount; ++i) {
        StrW name;
        SDouble2 position{};
        float rz = 0;
        scenery->GetBoatStartPosition(i, &name, &position, &rz);
        if (!writer.WriteStr(u"Name", &name, error) || !writer.WriteGeo2(u"Position", &position, error) ||
            !writer.WriteFloat(u"Rz", rz, error))
            return false;
    }
    return DsgnSceneryWriteTerrain(writer, scenery->GetTerrainMesh(), error) &&
           DsgnSceneryWriteObjects(writer, scenery, error) &&
           WriteSceneryVegetation(writer, scenery, error) && writer.WriteObjectEnd(error);
}

} // namespace

// Checks the file kind, registers the design and then reads block after block into it. Each helper
// returns false on failure with the code left in `error`, so the early returns here have nothing
// more to report.
void DsgnSceneryLoadFile(const StrW& fileName, bool refuseText, IDsgnScenery* scenery, int32_t* error) {
    *error = 0;
    CKDQFileReader reader(&fileName, refuseText, nullptr, 0, error);
    if (*error)
        return;
    // Any version that reads is taken: the layout is told apart item by item.
    int32_t startCount = 0;
    if (!KDQReadFileKind(reader, kKDQFileHeaderName, kDsgnSceneryFileKind, 0, 0xFFFFFFFFu, nullptr, error) ||
        !reader.ReadObjectBegin(u"CDsgnScenery", error) || !reader.RegisterObject(scenery, error) ||
        !ReadScenerySettings(reader, scenery, &startCount, error))
        return;
    for (int32_t i = 0; i < startCount; ++i)
        if (!ReadSceneryStartPosition(reader, scenery, error))
            return;
    // The final ReadObjectEnd has its result ignored because its code lands in `error`, which is
    // what the caller looks at.
    if (DsgnSceneryReadTerrain(reader, scenery->GetTerrainMesh(), error) &&
        DsgnSceneryReadObjects(reader, scenery, error) && ReadSceneryVegetation(reader, scenery, error))
        reader.ReadObjectEnd(error);
}

// Success needs three things in turn: an opened writer, a written header and a complete design.
// Only then does Finish run; failure at any of them, the opening included, goes to Discard.
void DsgnScenerySaveFile(const StrW& fileName, IDsgnScenery* scenery, bool asText, int32_t* error) {
    *error = 0;
    CKDQFileWriter writer(&fileName, asText ? kKDQModeText : kKDQModeBinary, nullptr, 0, error);
    if (*error == 0 &&
        KDQWriteFileKind(writer, kKDQFileHeaderName, kDsgnSceneryFileKind, kDsgnSceneryFileVersion, error) &&
        WriteSceneryDesign(writer, scenery, error))
        writer.Finish(error);
    else
        writer.Discard();
}
