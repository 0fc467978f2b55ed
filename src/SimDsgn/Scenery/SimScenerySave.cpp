// Writing a scenery package's simulated-scenery file from the scenery design.
#include "SimDsgn/Scenery/SimScenerySave.h"

#include "SimDsgn/Scenery/DsgnScenery.h"
#include "SimDsgn/Scenery/DsgnSceneryMaterial.h"
#include "SimDsgn/Scenery/DsgnSceneryMesh.h"
#include "SimDsgn/Scenery/DsgnSceneryObject.h"
#include "SimDsgn/Scenery/DsgnTree.h"
#include "SimDsgn/Scenery/SceneryMeshBuffers.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Scenery/SceneryFileHeader.h"
#include "Sim/Scenery/SceneryTileFile.h"
#include "Sim/Scenery/SimSceneryMaterial.h"
#include "Sim/Scenery/SimSceneryObject.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/io/Directories.h"
#include "foundation/io/FileSet.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/TextHelpers.h"
#include "kdqfile/KDQFileKind.h"
#include "kdqfile/KDQFileWriter.h"
#include "kdqfile/KDQTypes.h"

namespace {

// The open writer, the package folder, the design being written and the package's files, which
// are put in place together.
struct SSimScenerySaveContext {
    // The context holds references only, so the writer, the design and the file set must outlive
    // it.
    CKDQFileWriter& writer;
    StrW folder; // with its trailing separator
    CDsgnScenery& scenery;
    files::CFileSet& files;
};

// folder + sub-folder + the bare name of the path; empty for an empty path.
StrW SimSceneryPackageLink(const SSimScenerySaveContext& c, const char16_t* subFolder, const StrW& path) {
    // Just the bare file name survives, so two sources such as a\rock.dds and b\rock.dds in the
    // same sub-folder end up with the same link. Nothing is copied here.
    if (path.length == 0)
        return StrW();
    return c.folder + subFolder + PathGetFileName(path);
}

// An empty path still writes its key, with an empty link, so the sequence of fields does not
// depend on which textures are set.
bool SimScenerySaveLink(SSimScenerySaveContext& c, const char16_t* key, const char16_t* subFolder,
                        const StrW& path, int32_t* error) {
    const StrW link = SimSceneryPackageLink(c, subFolder, path);
    return c.writer.WriteFileLink(key, &link, error);
}

// The address of the design object serves as the identity of the written one. Each successful
// begin needs a matching WriteObjectEnd after the object's last field.
bool SimScenerySaveBegin(SSimScenerySaveContext& c, const void* identity, const char16_t* className,
                         int32_t* error) {
    const StrW name(className);
    return c.writer.WriteObjectBegin(identity, &name, error);
}

// Of the three-component Glossiness and SpecularLevel only z is written for this kind. The chained
// && stops at the first field that fails, and its order is the order of the fields in the file.
bool SimScenerySaveMaterial1D(SSimScenerySaveContext& c, CDsgnSceneryDetailMaterial& m, int32_t* error) {
    // A run-time material of the other kind (the type changed since the build) names no texture.
    const auto* sim = dynamic_cast<const CSimSceneryDetailMaterial1D*>(m.simMaterial);
    const StrW none;
    // The texture paths come from the run-time material, not from the design one. The cast also
    // gives null where no run-time material exists, and both links are then empty.
    return SimScenerySaveBegin(c, &m, u"CSimSceneryDetailMaterial1D", error) &&
           c.writer.WriteStr(u"Name", &m.Name, error) &&
           c.writer.WriteFloat(u"DetailSize", m.DetailSize, error) &&
           c.writer.WriteInt32(u"FadePixelSize", m.FadePixelSize, error) &&
           c.writer.WriteFloat(u"Glossiness", m.Glossiness.z, error) &&
           c.writer.WriteFloat(u"SpecularLevel", m.SpecularLevel.z, error) &&
           SimScenerySaveLink(c, u"TextureBumpPath", kSceneryPackageMaterials, sim ? sim->normalPath : none,
                              error) &&
           SimScenerySaveLink(c, u"TextureDiffPath", kSceneryPackageMaterials, sim ? sim->diffusePath : none,
                              error) &&
           c.writer.WriteObjectEnd(error);
}

// Unlike the one-axis kind, this one writes all three components of Glossiness and SpecularLevel
// and a pair of textures for each axis.
bool SimScenerySaveMaterial3D(SSimScenerySaveContext& c, CDsgnSceneryDetailMaterial& m, int32_t* error) {
    const auto* sim = dynamic_cast<const CSimSceneryDetailMaterial3D*>(m.simMaterial);
    const StrW none;
    // Index a of these keys matches index a of the run-time path arrays, in the order X, Y, Z.
    static const char16_t* const kBumpKeys[3] = {u"TextureBumpPathX", u"TextureBumpPathY",
                                                 u"TextureBumpPathZ"};
    static const char16_t* const kDiffKeys[3] = {u"TextureDiffPathX", u"TextureDiffPathY",
                                                 u"TextureDiffPathZ"};
    if (!SimScenerySaveBegin(c, &m, u"CSimSceneryDetailMaterial3D", error) ||
        !c.writer.WriteStr(u"Name", &m.Name, error) ||
        !c.writer.WriteFloat(u"DetailSize", m.DetailSize, error) ||
        !c.writer.WriteInt32(u"FadePixelSize", m.FadePixelSize, error) ||
        !c.writer.WriteFloat3(u"Glossiness", &m.Glossiness, error) ||
        !c.writer.WriteFloat3(u"SpecularLevel", &m.SpecularLevel, error))
        return false;
    // All three bump links are written before the first diffuse link, not in pairs per axis.
    for (int a = 0; a < 3; ++a)
        if (!SimScenerySaveLink(c, kBumpKeys[a], kSceneryPackageMaterials, sim ? sim->normalPaths[a] : none,
                                error))
            return false;
    for (int a = 0; a < 3; ++a)
        if (!SimScenerySaveLink(c, kDiffKeys[a], kSceneryPackageMaterials, sim ? sim->diffusePaths[a] : none,
                                error))
            return false;
    return c.writer.WriteObjectEnd(error);
}

// Checks all types in a first loop and writes in a second, so that an unknown type in the last
// material is found before the count and the first material go out.
bool SimScenerySaveMaterials(SSimScenerySaveContext& c, CDsgnSceneryMesh& mesh, int32_t* error) {
    const int32_t count = mesh.detailMaterials.count;
    // The simulator cannot read a material of another type: refused before anything of it is written.
    for (int32_t k = 0; k < count; ++k) {
        const int32_t type = mesh.detailMaterials[k]->DetailType;
        if (type != kDetailTypeOneAxis && type != kDetailTypeThreeAxes) {
            *error = kErrorInvalidData;
            return false;
        }
    }
    if (!c.writer.WriteInt32(u"MaterialCount", count, error))
        return false;
    for (int32_t k = 0; k < count; ++k) {
        CDsgnSceneryDetailMaterial& m = *mesh.detailMaterials[k];
        // The type number stands in front of the material's object, not inside it.
        if (!c.writer.WriteInt32(u"DetailType", m.DetailType, error))
            return false;
        // Whatever is not one-axis is written as three-axis here, which is right only because the
        // first loop has refused all other types.
        const bool written = m.DetailType == kDetailTypeOneAxis ? SimScenerySaveMaterial1D(c, m, error)
                                                                : SimScenerySaveMaterial3D(c, m, error);
        if (!written)
            return false;
    }
    return true;
}

// The tile of column c and row r: c and r in lower-case hexadecimal, then ".MVSCNTILE".
StrW SimSceneryTileFileName(const StrW& tilesFolder, uint32_t column, uint32_t row) {
    StrW name = IntToHexStr(column, 1) + IntToHexStr(row, 1);
    // Only the letters A to F are shifted, and the extension is added afterwards, so it keeps its
    // capitals: column 10 and row 3 give "a3.MVSCNTILE".
    for (int32_t k = 0; k < name.length; ++k)
        if (name.chars[k] >= u'A' && name.chars[k] <= u'F')
            name.chars[k] = char16_t(name.chars[k] - u'A' + u'a');
    return tilesFolder + name + u".MVSCNTILE";
}

// A tile goes to two places: its matrix becomes an object in the scenery file, and its mesh goes
// to a file of its own.
bool SimScenerySaveTile(SSimScenerySaveContext& c, const StrW& fileName, SSceneryTileMesh& tile,
                        int32_t* error) {
    if (!SimScenerySaveBegin(c, &tile, u"CSimSceneryTile", error) ||
        !c.writer.WriteDouble4x4(u"MatrixHorToGlb", &tile.matrix, error) || !c.writer.WriteObjectEnd(error))
        return false;
    // The mesh is written under a temporary name that the file set supplies; SimScenerySave
    // commits it together with the scenery file.
    return c.files.Write(
        fileName, [&](const StrW& temporary, int32_t* e) { SceneryTileFileSave(temporary, tile, e); }, error);
}

// Writes the whole terrain as one tile. The folder and the base material's textures have to be
// ready before the tile is created and saved.
bool SimScenerySaveTiles(SSimScenerySaveContext& c, CDsgnSceneryMesh& mesh, int32_t* error) {
    const StrW tilesFolder = c.folder + kSceneryPackageTiles;
    files::DirCreate(&tilesFolder, error);
    // The calls here report through error alone, so this test relies on it being 0 on entry;
    // SimScenerySave clears it at the start.
    if (*error != 0)
        return false;
    // The tile file takes the base textures' names from the run-time material.
    if (!mesh.baseMaterial->simMaterial) {
        mesh.baseMaterial->BuildTextures(false, error);
        if (*error != 0)
            return false;
    }
    // One column and one row, matching the single tile 0, 0 saved below as "00.MVSCNTILE".
    if (!c.writer.WriteInt32(u"TileColCount", 1, error) || !c.writer.WriteInt32(u"TileRowCount", 1, error))
        return false;
    SSceneryTileMesh* tile = mesh.CreateTileMesh();
    // The result is kept until the tile is freed, so that success and failure both release it.
    const bool written = SimScenerySaveTile(c, SimSceneryTileFileName(tilesFolder, 0, 0), *tile, error);
    SceneryTileMeshFree(tile);
    return written;
}

// Opens the object and writes what all kinds share. SimScenerySaveObjectTail closes it, so a
// caller puts its own fields between the two and must end with the tail.
bool SimScenerySaveObjectHead(SSimScenerySaveContext& c, CDsgnSceneryObject& o, const char16_t* className,
                              int32_t* error) {
    return SimScenerySaveBegin(c, &o, className, error) && c.writer.WriteStr(u"Name", &o.Name, error) &&
           c.writer.WriteGUID(u"GUID", &o.guid, error);
}

// Writes the closing shared fields and ends the object that SimScenerySaveObjectHead began.
bool SimScenerySaveObjectTail(SSimScenerySaveContext& c, CDsgnSceneryObject& o, int32_t* error) {
    return SimScenerySaveLink(c, u"FileName", kSceneryPackageObjects, o.FileName, error) &&
           c.writer.WriteInt32(u"IconIndex", o.IconIndex, error) && c.writer.WriteObjectEnd(error);
}

// A floating object is stored by a two-part origin and its Rz, without the matrix that the placed
// kinds carry.
bool SimScenerySaveObjectFloating(SSimScenerySaveContext& c, CDsgnSceneryObjectFloating& o, int32_t* error) {
    return SimScenerySaveObjectHead(c, o, u"CSimSceneryObjectFloating", error) &&
           c.writer.WriteGeo2(u"Origin", &o.Origin, error) && c.writer.WriteFloat(u"Rz", o.Rz, error) &&
           c.writer.WriteInt32(u"HasAnchor", o.HasAnchor, error) && SimScenerySaveObjectTail(c, o, error);
}

// The loaded frame's matrix; an object never loaded has the matrix its frame would take.
bool SimScenerySavePlacedObject(SSimScenerySaveContext& c, CDsgnSceneryObject& o, const char16_t* className,
                                const SDouble3& origin, const SDouble4x4& stored, int32_t* error) {
    // The stored matrix is used only while there is no frame; once one exists, its current matrix
    // wins. The origin comes from the design object in both cases.
    CSimFrame* frame = o.Frame();
    const SDouble4x4* matrix = frame ? frame->GetMatrix() : &stored;
    return SimScenerySaveObjectHead(c, o, className, error) &&
           c.writer.WriteGeo3(u"Origin", &origin, error) &&
           c.writer.WriteDouble4x4(u"Matrix", matrix, error) && SimScenerySaveObjectTail(c, o, error);
}

// Objects go out in list order, first to last, unlike the trees, which go out from the last back.
bool SimScenerySaveObjects(SSimScenerySaveContext& c, int32_t* error) {
    const CPtrList<CDsgnSceneryObject>& objects = c.scenery.objects;
    if (!c.writer.WriteInt32(u"ObjectCount", objects.count, error))
        return false;
    for (int32_t k = 0; k < objects.count; ++k) {
        CDsgnSceneryObject* object = objects[k];
        // The number comes from the object's Type field, whereas the layout that follows is chosen
        // by its C++ class.
        if (!c.writer.WriteInt32(u"Type", object->Type, error))
            return false;
        bool written = false;
        if (auto* floating = dynamic_cast<CDsgnSceneryObjectFloating*>(object))
            written = SimScenerySaveObjectFloating(c, *floating, error);
        else if (auto* placed = dynamic_cast<CDsgnSceneryObjectStatic*>(object))
            written = SimScenerySavePlacedObject(c, *placed, u"CSimSceneryObjectStatic", placed->Origin,
                                                 placed->staticObject->Matrix, error);
        else if (auto* turbine = dynamic_cast<CDsgnSceneryObjectWindTurbine*>(object))
            written = SimScenerySavePlacedObject(c, *turbine, u"CSimSceneryObjectWindTurbine",
                                                 turbine->Origin, turbine->turbineObject->Matrix, error);
        if (!written)
            return false;
    }
    return true;
}

// Writes the tree's own matrix together with its size and texture index; the texture itself is
// named once for all trees, in SimScenerySaveEnvironment.
bool SimScenerySaveTree(SSimScenerySaveContext& c, CDsgnTree& tree, int32_t* error) {
    return SimScenerySaveBegin(c, &tree, u"CSimTree", error) &&
           c.writer.WriteFloat(u"Height", tree.Height, error) &&
           c.writer.WriteDouble4x4(u"Matrix", &tree.matrix, error) &&
           c.writer.WriteInt32(u"TextureIndex", tree.TextureIndex, error) &&
           c.writer.WriteFloat(u"Width", tree.Width, error) && c.writer.WriteObjectEnd(error);
}

// Writes no count of its own and no mark between groups, so in the file all trees form one
// continuous run.
bool SimScenerySaveTreesOf(SSimScenerySaveContext& c, CDsgnTreeGroup& group, int32_t* error) {
    for (int32_t t = group.trees.count - 1; t >= 0; --t)
        if (!SimScenerySaveTree(c, *group.trees[t], error))
            return false;
    return true;
}

// The single-vegetation group first, then the groups; each from its last tree back.
bool SimScenerySaveEnvironment(SSimScenerySaveContext& c, int32_t* error) {
    CDsgnScenery& s = c.scenery;
    // The total precedes the trees in the file, so it is summed in advance and must cover the same
    // groups as the writing below. With 4 single trees and groups of 3 and 5 it is 12.
    int32_t count = s.singleGroup->trees.count;
    for (int32_t g = 0; g < s.treeGroups.count; ++g)
        count += s.treeGroups[g]->trees.count;
    if (!SimScenerySaveLink(c, u"TreesTexture", kSceneryPackageEnvironment, s.TreesTexture, error) ||
        !c.writer.WriteInt32(u"TreeCount", count, error) || !SimScenerySaveTreesOf(c, *s.singleGroup, error))
        return false;
    // The groups are written from the last to the first as well: with groups of 3 and 5 trees, the
    // 5 come before the 3.
    for (int32_t g = s.treeGroups.count - 1; g >= 0; --g)
        if (!SimScenerySaveTreesOf(c, *s.treeGroups[g], error))
            return false;
    return true;
}

// The order of this chain is the layout of the file: plain values, materials, tiles, objects, then
// trees, all nested inside the one scenery object. The design must have a terrain mesh, since it
// is dereferenced here unchecked.
bool SimScenerySaveBody(SSimScenerySaveContext& c, int32_t* error) {
    CDsgnScenery& s = c.scenery;
    return SimScenerySaveBegin(c, &s, u"CSimScenery", error) &&
           c.writer.WriteFloat(u"DefaultHeight", s.DefaultHeight, error) &&
           c.writer.WriteFloat(u"Salinity", s.Salinity, error) &&
           c.writer.WriteFloat3(u"WaterColor", &s.WaterColor, error) &&
           c.writer.WriteFloat3(u"WaterLuminanceColor", &s.WaterLuminanceColor, error) &&
           c.writer.WriteFloat(u"WaterLuminanceDepth", s.WaterLuminanceDepth, error) &&
           c.writer.WriteFloat(u"WaterTransparencyDepth", s.WaterTransparencyDepth, error) &&
           SimScenerySaveMaterials(c, *s.terrainMesh, error) &&
           SimScenerySaveTiles(c, *s.terrainMesh, error) && SimScenerySaveObjects(c, error) &&
           SimScenerySaveEnvironment(c, error) && c.writer.WriteObjectEnd(error);
}

// Collects the values in a header object first and writes them in one go, after the record of the
// file kind and version.
bool SimScenerySaveHeader(SSimScenerySaveContext& c, int32_t* error) {
    CDsgnScenery& s = c.scenery;
    CSceneryFileHeader header;
    header.SetName(s.GetName());
    header.SetGUID(s.GetGUID());
    for (int32_t i = 0; i < s.GetBoatStartPositionCount(); ++i) {
        // Declared inside the loop, so that each start position begins with an empty name and
        // zeros and takes nothing over from the one before.
        StrW name;
        SDouble2 position{};
        float rz = 0;
        s.GetBoatStartPosition(i, &name, &position, &rz);
        header.AddBoatStartPosition(&name, &position, rz);
    }
    header.SetOrigin(s.GetOrigin());
    header.FileVersion = kSceneryFileVersion;
    header.Version = s.GetVersion();
    header.ProductID = uint32_t(s.GetProductID());
    if (!KDQWriteFileKind(c.writer, kKDQFileHeaderName, kSceneryFileKind, kSceneryFileVersion, error))
        return false;
    SceneryFileHeaderWrite(&c.writer, &header, error);
    // The header writer's outcome is read from error, which must therefore still be 0 when this
    // function is entered.
    return *error == 0;
}

} // namespace

// Writes everything to temporary files and puts them in place only at the end. The outcome is
// reported through error alone, and asText chooses between the text and the binary form.
void SimScenerySave(CDsgnScenery* scenery, const StrW& fileName, bool asText, int32_t* error) {
    *error = 0;
    // Declared before the writer and the context, so it is destroyed after both; the context
    // refers to it, and the writer works on a temporary file it has named.
    files::CFileSet set;
    const StrW temporary = set.Add(fileName, error);
    if (*error != 0)
        return;
    CKDQFileWriter writer(&temporary, asText ? kKDQModeText : kKDQModeBinary, nullptr, 0, error);
    if (*error != 0)
        return;
    // The folder is taken from the final file name, not from the temporary one, because the links
    // and the tile folder are built on it.
    SSimScenerySaveContext context{writer, PathGetDir(fileName), *scenery, set};
    // The header has to come first in the file. If either part fails, the writer is discarded and
    // the set is never committed.
    if (!SimScenerySaveHeader(context, error) || !SimScenerySaveBody(context, error)) {
        writer.Discard();
        return;
    }
    // The scenery file and its tile file come from one design or both stay as they were.
    if (writer.Finish(error))
        set.Commit(error);
}
