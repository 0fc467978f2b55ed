// The scenery package: the scenery file as written, its folders, and the faults that end an export
// before the scenery file is written.
#include "SimDsgn/Scenery/DsgnSceneryDesignFixture.h"
#include "SimDsgn/Scenery/SimScenerySave.h"

#include "Sim/Scenery/SceneryFileHeader.h"

#include "foundation/core/ErrorCodes.h"
#include "kdqfile/KDQFileWriter.h"
#include "kdqfile/KDQTypes.h"
#include "korvanel/KDQFile.h"
#include "platform/FileSystem.h"
#include "support/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace dsgnscenerydesign;
namespace fs = std::filesystem;

// Exports a design with materials, objects and trees, then compares the scenery file's text, the
// files copied around it and what is left on disk after a failure. BuildDesign puts source files
// and finished textures on disk as it fills in the scenery, since the build and the export look
// for them. Export hands back the error code, while TextOf and Listing turn a package into strings
// that can be compared. The failure tests work over an older package and expect its scenery file
// to keep its old bytes.
class DsgnSceneryPackage : public DsgnSceneryDesignTest {
protected:
    // The content names the file, so a copy taken from the wrong source shows in its bytes. For a
    // name without a folder, such as Base_dm.dds, MakeFolder gets an empty string.
    void Touch(const std::string& name) {
        folder.MakeFolder(fs::path(name).parent_path().string());
        folder.Write(name, "bytes of " + name);
    }
    // A structured data file under `name` whose "Links" name the given files of the same folder tree.
    void WriteLinkingFile(const std::string& name, const std::vector<std::string>& links) {
        folder.MakeFolder(fs::path(name).parent_path().string());
        CStrWList<void> paths;
        for (const std::string& link : links)
            paths.Add(Path(link), nullptr);
        int32_t error = 0;
        const StrW path = Path(name);
        CKDQFileWriter writer(&path, kKDQModeBinary, nullptr, 0, &error);
        const StrW kind(u"Test links");
        writer.WriteStr(u"FileHeader", &kind, &error);
        writer.WriteFileLinkArray(u"Links", &paths, &error);
        // The ASSERT macros return from the function they stand in without a value, so a helper
        // that uses them has to stay void.
        ASSERT_EQ(error, 0);
        ASSERT_TRUE(writer.Finish(&error)) << error;
    }
    // A generated texture the build finds and keeps (no device packs here).
    void Generated(const std::string& name) { Touch(name); }

    // Water settings from the fresh design; a 1D and a 3D material (no Y normal map), one object of
    // each kind with files, trees a, b / (c) / (d, e) told apart by their texture cells.
    void BuildDesign() {
        StrW name(u"Bay"), quay(u"Quay");
        // The design and its three objects share this GUID, so the same text stands four times in
        // the expected file.
        const KvGUID guid{0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};
        const SDouble3 origin{0, 0, 0};
        scenery->SetName(&name);
        scenery->SetGUID(&guid);
        // One byte for each part of the version: 01, 02, 00, 00 is written as 1.2.0.0.
        scenery->SetVersion(0x01020000);
        scenery->SetProductID(7);
        scenery->SetOrigin(&origin);
        const SDouble2 start{0.5, 0.25};
        scenery->AddBoatStartPosition(&quay, &start, 1.5f);

        CDsgnSceneryMesh* mesh = scenery->terrainMesh;
        int32_t error = -1;
        // BuildDesign sets the paths of the PNG sources but never writes those files. What it puts
        // on disk are the finished textures, and they must be there before BuildTextures runs.
        mesh->baseMaterial->SetTextureDiffPath(Path("src/base.png"));
        mesh->baseMaterial->SetTextureBumpPath(Path("src/base_n.png"));
        Generated("Base_dm.dds");
        Generated("Base_nm.dds");
        mesh->baseMaterial->BuildTextures(false, &error);
        ASSERT_EQ(error, 0);

        CDsgnSceneryDetailMaterial* rock = mesh->AddDetailMaterial();
        rock->SetName(StrW(u"Rock"));
        // Three different values show which one a 1D material writes: the third, 0.25 here and 0.5
        // for the specular level. Detail size and fade size are left alone, so the expected 10 and
        // 25 are the defaults.
        rock->SetGlossiness({0.1f, 0.2f, 0.25f});
        rock->SetSpecularLevel({0.3f, 0.4f, 0.5f});
        rock->SetTextureDiffPathZ(Path("src/rock.png"));
        rock->SetTextureBumpPathZ(Path("src/rock_n.png"));
        Generated("RockZ_dm.dds");
        Generated("RockZ_nm.dds");
        rock->BuildTextures(false, &error);
        ASSERT_EQ(error, 0);
        CDsgnSceneryDetailMaterial* sand = mesh->AddDetailMaterial();
        sand->SetName(StrW(u"Sand"));
        // Type 1 is exported as the 3D material, while Rock keeps type 0 and becomes the 1D one.
        // The texture files are named from the material, the axis and the kind of map, as in Sand
        // + X + _dm.dds.
        sand->SetDetailType(1);
        sand->SetDetailSize(3.5f);
        sand->SetFadePixelSize(12);
        sand->SetGlossiness({0.1f, 0.2f, 0.25f});
        sand->SetSpecularLevel({0.3f, 0.4f, 0.5f});
        sand->SetTextureBumpPathX(Path("src/sx_n.png"));
        sand->SetTextureBumpPathZ(Path("src/sz_n.png"));
        sand->SetTextureDiffPathX(Path("src/sx.png"));
        sand->SetTextureDiffPathY(Path("src/sy.png"));
        sand->SetTextureDiffPathZ(Path("src/sz.png"));
        for (const char* generated :
             {"SandX_nm.dds", "SandZ_nm.dds", "SandX_dm.dds", "SandY_dm.dds", "SandZ_dm.dds"})
            Generated(generated);
        sand->BuildTextures(false, &error);
        ASSERT_EQ(error, 0);
        // The last number of a vertex counts into names: 0 is Rock, 1 is Sand, and -1 names no
        // detail material. The order of the two Add calls below therefore matters.
        const IOVertexStruct vertices[3] = {{{0, 0, 1}, {0, 0, 1}, {0, 0}, 0},
                                            {{100, 0, 2}, {0, 0, 1}, {1, 0}, 1},
                                            {{0, 100, 3}, {0, 0, 1}, {0, 1}, -1}};
        const IOFaceStruct face{0, 1, 2};
        CStrWList<void> names;
        names.Add(StrW(u"Rock"), nullptr);
        names.Add(StrW(u"Sand"), nullptr);
        mesh->AddGeometry(vertices, 3, &face, 1, &names, &error);
        ASSERT_EQ(error, 0);

        // The floater links a texture and a file that links one more.
        Touch("objs/tex/hull.dds");
        Touch("objs/parts/sail.dds");
        WriteLinkingFile("objs/parts/mast.kdq", {"objs/parts/sail.dds"});
        WriteLinkingFile("objs/boat.mvflt", {"objs/tex/hull.dds", "objs/parts/mast.kdq"});
        // No link names this file. The package is still expected to hold it, under the object
        // file's name with "phys" added: boat.mvflt brings boat.mvfltphys, and mill.mvwnd brings
        // mill.mvwndphys.
        Touch("objs/boat.mvfltphys");
        Touch("objs/rock.mvmesh");
        Touch("objs/tex/blade.dds");
        WriteLinkingFile("objs/mill.mvwnd", {"objs/tex/blade.dds"});
        Touch("objs/mill.mvwndphys");
        const SDouble2 at2{0.5, 0.25};
        const SDouble3 at3{0.5, 0.25, 4};
        StrW boatFile = Path("objs/boat.mvflt"), rockFile = Path("objs/rock.mvmesh"),
             millFile = Path("objs/mill.mvwnd");
        IDsgnSceneryObject* boat = scenery->AddObjectFloating(&at2, &boatFile, &guid, 2, &error);
        boat->SetName(StrW(u"Boat"));
        // Only the boat gets an icon index, so the other two objects show the default of -1 in the
        // expected text.
        boat->SetIconIndex(3);
        static_cast<IDsgnSceneryObjectFloating*>(boat)->SetRz(1.5f);
        IDsgnSceneryObject* placed = scenery->AddObjectStatic(&at3, &rockFile, &guid, &error);
        placed->SetName(StrW(u"Rock"));
        static_cast<IDsgnSceneryObjectStatic*>(placed)->SetRotation(0, 0, 0.5f);
        IDsgnSceneryObject* mill = scenery->AddObjectWindTurbine(&at3, &millFile, &guid, &error);
        mill->SetName(StrW(u"Mill"));
        static_cast<IDsgnSceneryObjectWindTurbine*>(mill)->SetRz(1.0f);
        ASSERT_EQ(scenery->GetObjectCount(), 3);

        Touch("src/trees.dds");
        StrW trees = Path("src/trees.dds");
        scenery->SetTreesTexture(&trees);
        const SDouble4x4& h = scenery->MatrixHorToGlb;
        auto tree = [&](IDsgnTreeGroup* group, int32_t cell) {
            // On the horizontal x axis, 10 m apart.
            const double x = 10.0 * cell;
            // This is the local point (x, 0, 0) taken through the matrix by hand: its fourth row
            // plus x times its first. The export has to undo it. Cell 4 lies at x = 40 with height
            // 5 + 4 = 9, and the expected tree with TextureIndex 4 has 40 in its last matrix row
            // and Height 9.
            const SDouble3 p{h.m[3][0] + x * h.m[0][0], h.m[3][1] + x * h.m[0][1], h.m[3][2] + x * h.m[0][2]};
            group->AddTree(p, 2, 5.0f + float(cell), {0, 0, 1}, 0, cell);
        };
        tree(scenery->GetSingleTreeGroup(), 0); // a
        tree(scenery->GetSingleTreeGroup(), 1); // b
        StrW g0(u"G0"), g1(u"G1");
        tree(scenery->AddTreeGroup(&g0), 2); // c
        IDsgnTreeGroup* second = scenery->AddTreeGroup(&g1);
        tree(second, 3); // d
        // The expected file lists the single trees first, then the groups from last to first, each
        // of them backwards. The cells added as 0, 1, 2, 3, 4 thus come out as 1, 0, 4, 3, 2.
        tree(second, 4); // e
    }

    // The text variant after its first line, in UTF-8.
    std::string TextOf(const std::string& name) {
        const std::string bytes = folder.Read(name);
        // The file holds two-byte units, copied here in the machine's own byte order; an odd last
        // byte would be dropped. Without a line end the result is empty. Carriage returns are
        // removed below so that the text compares with raw strings, whose lines end in a bare
        // newline.
        std::u16string units(bytes.size() / 2, u'\0');
        std::memcpy(units.data(), bytes.data(), units.size() * 2);
        const size_t start = units.find(u"\r\n");
        std::string text = start == std::u16string::npos
                               ? std::string()
                               : ToUtf8(units.data() + start + 2, units.size() - start - 2);
        std::erase(text, '\r');
        return text;
    }
    // Every file under the folder, relative, sorted.
    std::vector<std::string> Listing(const std::string& name) {
        // A directory iterator promises no order, hence the sort. It compares bytes, so capitals
        // come before small letters and scn.mvscn follows Tiles/. Folders are left out, which
        // means an empty one has to be checked separately.
        std::vector<std::string> files;
        const fs::path root = folder.Path(name);
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file())
                files.push_back(fs::relative(entry.path(), root).generic_string());
        std::sort(files.begin(), files.end());
        return files;
    }
    int32_t Export(const std::string& name, bool asText) {
        // Starting at -1 makes an export that never sets the code count as failed where 0 is
        // expected.
        int32_t error = -1;
        const StrW path = Path(name);
        scenery->ExportSimScenery(&path, asText, &error);
        return error;
    }
};

TEST_F(DsgnSceneryPackage, TheScenerySeenKeyByKeyWithItsFolders) {
    BuildDesign();
    // The copies keep their sources' times: the simulator's mesh cache compares them.
    const auto stamp = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now()) -
                       std::chrono::hours(24 * 400);
    // Set after BuildDesign, because writing the file gives it a new time. The stamp is 400 days
    // old, so a copy that merely got the current time cannot match it, and it has whole seconds,
    // so a file system with coarse times can still hold it.
    fs::last_write_time(folder.Path("objs/tex/hull.dds"), stamp);
    ASSERT_EQ(Export("pkg/scn.mvscn", true), 0);
    // Reviewed by hand: the header block; the water settings; Rock's single Z values; Sand's triples
    // with an empty TextureBumpPathY; every link flat in its folder; the static object's matrix a
    // turn of 0.5 about z although it was never loaded; the trees b, a, e, d, c.
    const std::string expected = R"(FileHeader: str = "Mervale KDQ Scn";
FileVersion: version = 1.0.0.2;
Name: str = "Bay";
GUID: guid = {01020304-0506-0708-0102-030405060708};
Origin: geo3 = (0, 0, 0);
Version: version = 1.2.0.0;
ProductID: uint32 = 7;
BoatStartPositionCount: int32 = 1;
Position: geo2 = (0.5, 0.25);
Rz: float = 1.5;
Name: str = "Quay";
object CSimScenery1: CSimScenery {
  DefaultHeight: float = -1000;
  Salinity: float = 0.0350000001;
  WaterColor: float3 = (0.170000002, 0.270000011, 0.270000011);
  WaterLuminanceColor: float3 = (0.340000004, 0.540000021, 0.540000021);
  WaterLuminanceDepth: float = 20;
  WaterTransparencyDepth: float = 10;
  MaterialCount: int32 = 2;
  DetailType: int32 = 0;
  object CSimSceneryDetailMaterial1D1: CSimSceneryDetailMaterial1D {
    Name: str = "Rock";
    DetailSize: float = 10;
    FadePixelSize: int32 = 25;
    Glossiness: float = 0.25;
    SpecularLevel: float = 0.5;
    TextureBumpPath: filelink = <Materials\RockZ_nm.dds>;
    TextureDiffPath: filelink = <Materials\RockZ_dm.dds>;
  }
  DetailType: int32 = 1;
  object CSimSceneryDetailMaterial3D1: CSimSceneryDetailMaterial3D {
    Name: str = "Sand";
    DetailSize: float = 3.5;
    FadePixelSize: int32 = 12;
    Glossiness: float3 = (0.100000001, 0.200000003, 0.25);
    SpecularLevel: float3 = (0.300000012, 0.400000006, 0.5);
    TextureBumpPathX: filelink = <Materials\SandX_nm.dds>;
    TextureBumpPathY: filelink = <>;
    TextureBumpPathZ: filelink = <Materials\SandZ_nm.dds>;
    TextureDiffPathX: filelink = <Materials\SandX_dm.dds>;
    TextureDiffPathY: filelink = <Materials\SandY_dm.dds>;
    TextureDiffPathZ: filelink = <Materials\SandZ_dm.dds>;
  }
  TileColCount: int32 = 1;
  TileRowCount: int32 = 1;
  object CSimSceneryTile1: CSimSceneryTile {
    MatrixHorToGlb: double4x4 = (
      -0, 0, 1, 0,
      -0, -1, 0, 0,
      1, -0, 0, 0,
      6371007.1809999999, -0, 0, 1
    );
  }
  ObjectCount: int32 = 3;
  Type: int32 = 0;
  object CSimSceneryObjectFloating1: CSimSceneryObjectFloating {
    Name: str = "Boat";
    GUID: guid = {01020304-0506-0708-0102-030405060708};
    Origin: geo2 = (0.5, 0.25);
    Rz: float = 1.5;
    HasAnchor: int32 = 2;
    FileName: filelink = <Objects\boat.mvflt>;
    IconIndex: int32 = 3;
  }
  Type: int32 = 1;
  object CSimSceneryObjectStatic1: CSimSceneryObjectStatic {
    Name: str = "Rock";
    GUID: guid = {01020304-0506-0708-0102-030405060708};
    Origin: geo3 = (0.5, 0.25, 4);
    Matrix: double4x4 = (
      0.87758256189037276, 0.47942553860420301, 0, 0,
      -0.47942553860420301, 0.87758256189037276, 0, 0,
      0, 0, 1, 0,
      0, 0, 0, 1
    );
    FileName: filelink = <Objects\rock.mvmesh>;
    IconIndex: int32 = -1;
  }
  Type: int32 = 2;
  object CSimSceneryObjectWindTurbine1: CSimSceneryObjectWindTurbine {
    Name: str = "Mill";
    GUID: guid = {01020304-0506-0708-0102-030405060708};
    Origin: geo3 = (0.5, 0.25, 4);
    Matrix: double4x4 = (
      0.54030230586813977, 0.8414709848078965, 0, 0,
      -0.8414709848078965, 0.54030230586813977, 0, 0,
      0, 0, 1, 0,
      0, 0, 0, 1
    );
    FileName: filelink = <Objects\mill.mvwnd>;
    IconIndex: int32 = -1;
  }
  TreesTexture: filelink = <Environment\trees.dds>;
  TreeCount: int32 = 5;
  object CSimTree1: CSimTree {
    Height: float = 6;
    Matrix: double4x4 = (
      1, 0, 0, 0,
      0, 1, 0, 0,
      0, 0, 1, 0,
      10, 0, 0, 1
    );
    TextureIndex: int32 = 1;
    Width: float = 2;
  }
  object CSimTree2: CSimTree {
    Height: float = 5;
    Matrix: double4x4 = (
      1, 0, 0, 0,
      0, 1, 0, 0,
      0, 0, 1, 0,
      0, 0, 0, 1
    );
    TextureIndex: int32 = 0;
    Width: float = 2;
  }
  object CSimTree3: CSimTree {
    Height: float = 9;
    Matrix: double4x4 = (
      1, 0, 0, 0,
      0, 1, 0, 0,
      0, 0, 1, 0,
      40, 0, 0, 1
    );
    TextureIndex: int32 = 4;
    Width: float = 2;
  }
  object CSimTree4: CSimTree {
    Height: float = 8;
    Matrix: double4x4 = (
      1, 0, 0, 0,
      0, 1, 0, 0,
      0, 0, 1, 0,
      30, 0, 0, 1
    );
    TextureIndex: int32 = 3;
    Width: float = 2;
  }
  object CSimTree5: CSimTree {
    Height: float = 7;
    Matrix: double4x4 = (
      1, 0, 0, 0,
      0, 1, 0, 0,
      0, 0, 1, 0,
      20, 0, 0, 1
    );
    TextureIndex: int32 = 2;
    Width: float = 2;
  }
}
)";
    // The whole text is compared, so an added key or a changed order fails as well as a wrong
    // value. Floats appear with up to nine digits and doubles with up to seventeen: the static
    // object's turn of 0.5 gives cos 0.5 = 0.87758256189037276.
    const std::string text = TextOf("pkg/scn.mvscn");
    EXPECT_EQ(text, expected);

    const std::vector<std::string> listed = Listing("pkg");
    const std::vector<std::string> expectedFiles = {
        "Environment/trees.dds",  "Materials/RockZ_dm.dds", "Materials/RockZ_nm.dds",
        "Materials/SandX_dm.dds", "Materials/SandX_nm.dds", "Materials/SandY_dm.dds",
        "Materials/SandZ_dm.dds", "Materials/SandZ_nm.dds", "Objects/blade.dds",
        "Objects/boat.mvflt",     "Objects/boat.mvfltphys", "Objects/hull.dds",
        "Objects/mast.kdq",       "Objects/mill.mvwnd",     "Objects/mill.mvwndphys",
        "Objects/rock.mvmesh",    "Objects/sail.dds",       "Tiles/00.MVSCNTILE",
        "Tiles/Base_dm.dds",      "Tiles/Base_nm.dds",      "scn.mvscn"};
    // The base material's textures belong in Tiles, next to the tile file, while those of the
    // detail materials go to Materials. Files linked by objects lose their subfolders, so
    // objs/tex/hull.dds becomes Objects/hull.dds.
    EXPECT_EQ(listed, expectedFiles);
    // This file is reached through two links, boat.mvflt to mast.kdq to sail.dds, so finding it
    // shows that links are followed beyond the first file. Its bytes give the path it came from.
    EXPECT_EQ(folder.Read("pkg/Objects/sail.dds"), "bytes of objs/parts/sail.dds");
    EXPECT_EQ(fs::last_write_time(folder.Path("pkg/Objects/hull.dds")), stamp);

    // The header reads back through the library's one reader of scenery files.
    CSceneryFileHeader header;
    int32_t error = -1;
    SimSceneryLoadFileHeader(Path("pkg/scn.mvscn"), false, &header, &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(header.Name == u"Bay");
    EXPECT_EQ(header.GetBoatStartPositionCount(), 1);

    // The binary variant carries the same keys: converted to text it is the same file.
    ASSERT_EQ(Export("bin/scn.mvscn", false), 0);
    const StrW converted = Path("bin/as-text.mvscn"), binary = Path("bin/scn.mvscn");
    KDQFileConvert(&converted, kKDQModeText, nullptr, 0, &binary, nullptr, 0, &error);
    ASSERT_EQ(error, 0);
    // TextOf leaves out the first line, so only what follows it has to agree.
    EXPECT_EQ(TextOf("bin/as-text.mvscn"), text);
    // If asText were ignored, both exports would be text and the comparison above would pass
    // without testing anything. Different bytes rule that out.
    EXPECT_NE(folder.Read("bin/scn.mvscn"), folder.Read("pkg/scn.mvscn"));
}

TEST_F(DsgnSceneryPackage, AnEmptyDesignStillHasItsTile) {
    ASSERT_EQ(Export("pkg/empty.mvscn", true), 0);
    const std::string text = TextOf("pkg/empty.mvscn");
    // The keys span several lines on purpose: TileColCount right after a MaterialCount of 0 shows
    // that no material was written between them, and the same holds for objects and trees.
    for (const char* key :
         {"  MaterialCount: int32 = 0;\n  TileColCount: int32 = 1;\n  TileRowCount: int32 = 1;\n",
          "  ObjectCount: int32 = 0;\n  TreesTexture: filelink = <>;\n  TreeCount: int32 = 0;\n}\n"})
        EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
    const std::vector<std::string> expectedFiles = {"Tiles/00.MVSCNTILE", "empty.mvscn"};
    EXPECT_EQ(Listing("pkg"), expectedFiles);
    // The three folders of copies are made, empty.
    for (const char* made : {"pkg/Materials", "pkg/Objects", "pkg/Environment"})
        EXPECT_TRUE(fs::is_directory(folder.Path(made))) << made;
}

TEST_F(DsgnSceneryPackage, AnObjectWithoutAFileIsLinkedEmpty) {
    // Nothing to copy; its matrix is the one its frame would take, although it was never loaded.
    const SDouble3 at{0.5, 0.25, 0};
    int32_t error = -1;
    IDsgnSceneryObject* placed = scenery->AddObjectStatic(&at, &noFile, nullptr, &error);
    static_cast<IDsgnSceneryObjectStatic*>(placed)->SetRotation(0, 0, 0.5f);
    ASSERT_EQ(Export("pkg/one.mvscn", true), 0);
    const std::string text = TextOf("pkg/one.mvscn");
    for (const char* key : {"  ObjectCount: int32 = 1;\n", "    FileName: filelink = <>;\n",
                            "      0.87758256189037276, 0.47942553860420301, 0, 0,\n"})
        EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
    // is_empty throws for a path that does not exist, so this line also requires the folder to
    // have been made.
    EXPECT_TRUE(fs::is_empty(folder.Path("pkg/Objects")));
}

TEST_F(DsgnSceneryPackage, FaultsEndTheExportBeforeTheSceneryFileIsWritten) {
    // One way to spoil a good design and the result expected from it.
    struct Case {
        const char* what;
        // Runs after BuildDesign. Since the loop replaces the scenery in each round, the lambdas
        // capture this and look the scenery up when called; a pointer taken beforehand would
        // dangle.
        std::function<void()> spoil;
        int32_t error; // 0: any code
        // Tells how far the export got. A missing file is met while copying, when the folders
        // already exist; a name clash or a bad detail type has to be found before any folder is
        // made.
        bool foldersMade;
    };
    const Case cases[] = {
        {"a missing object file", [this] { fs::remove(folder.Path("objs/rock.mvmesh")); }, 0, true},
        {"a missing physics file", [this] { fs::remove(folder.Path("objs/boat.mvfltphys")); }, 0, true},
        {"two sources of one name",
         [this] {
             // Boat and mill end up linking different files, objs/tex/x/hull.dds and
             // objs/tex/hull.dds, that would both become Objects/hull.dds. The tree texture has
             // the same name too, but trees are copied to Environment.
             Touch("other/hull.dds");
             StrW trees = Path("other/hull.dds");
             scenery->SetTreesTexture(&trees);
             WriteLinkingFile("objs/mill.mvwnd", {"objs/tex/blade.dds", "objs/tex/hull.dds"});
             Touch("objs/tex/x/hull.dds");
             WriteLinkingFile("objs/boat.mvflt", {"objs/tex/x/hull.dds"});
         },
         kErrorFileExists, false},
        {"a detail type of 2", [this] { scenery->terrainMesh->detailMaterials[0]->DetailType = 2; },
         kErrorInvalidData, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What the last round left would spoil the checks on folders below, and a file added by
        // one case must not reach the next.
        fs::remove_all(folder.Path("pkg"));
        fs::remove_all(folder.Path("objs"));
        // BuildDesign adds to the scenery it finds, so a second call on the same one would give
        // six objects and fail its own count of three.
        scenery = std::make_unique<CDsgnScenery>(&manager, Path(""), Path("icons.png"), Path("marker.mesh"));
        BuildDesign();
        // An older package keeps its scenery file.
        folder.MakeFolder("pkg");
        folder.Write("pkg/scn.mvscn", "old");
        c.spoil();
        const int32_t error = Export("pkg/scn.mvscn", false);
        if (c.error != 0)
            EXPECT_EQ(error, c.error);
        else
            EXPECT_NE(error, 0);
        EXPECT_EQ(folder.Read("pkg/scn.mvscn"), "old");
        // None of the cases may reach the tile step, not even those that fail after copying began.
        EXPECT_FALSE(folder.Exists("pkg/Tiles"));
        EXPECT_EQ(folder.Exists("pkg/Objects"), c.foldersMade);
    }
}

TEST_F(DsgnSceneryPackage, ASaveThatCannotWriteKeepsTheOldFile) {
    BuildDesign();
    ASSERT_EQ(Export("pkg/scn.mvscn", false), 0);
    const std::string old = folder.Read("pkg/scn.mvscn");
    // A file where the tiles folder belongs: the tile step fails after the materials were written.
    fs::remove_all(folder.Path("pkg/Tiles"));
    // The old Tiles folder had to go first, since a file cannot take the name of an existing
    // folder.
    folder.Write("pkg/Tiles", "in the way");
    StrW renamed(u"Changed");
    // A new name makes the new scenery file differ from the old one. Otherwise an overwritten file
    // could hold the same bytes and go unnoticed.
    scenery->SetName(&renamed);
    // Starts at 0, unlike in Export, because a failure is expected here: a save that never set the
    // code would be caught.
    int32_t error = 0;
    SimScenerySave(scenery.get(), Path("pkg/scn.mvscn"), false, &error);
    EXPECT_NE(error, 0);
    EXPECT_EQ(folder.Read("pkg/scn.mvscn"), old);
}

// The scenery file and its tile file come from one design: when the scenery file fails after the
// tile file was written (here its last write, on a full disk), the older package's tile file is not
// replaced either.
TEST_F(DsgnSceneryPackage, ASceneryFileThatFailsLastKeepsItsTileFile) {
    BuildDesign();
    ASSERT_EQ(Export("pkg/scn.mvscn", false), 0);
    const std::string oldScenery = folder.Read("pkg/scn.mvscn");
    const std::string oldTile = folder.Read("pkg/Tiles/00.MVSCNTILE");
    // Holds the inode for the check at the end. Equal bytes alone would not rule out that the tile
    // file was replaced by one with the same content. The word struct is needed because stat is
    // also a function.
    struct stat before {};
    ASSERT_EQ(stat(folder.Path("pkg/Tiles/00.MVSCNTILE").c_str(), &before), 0);
    StrW renamed(u"Changed");
    // Renamed before the trial save, so that the trial and the failing save write the same content
    // and the byte count fits both.
    scenery->SetName(&renamed);
    // The bytes the same save writes into a package as deep; the scenery file's end is written last.
    folder.MakeFolder("tmp");
    int64_t bytes = 0;
    // The lambda captures nothing and gets the counter through its pointer argument. It adds up
    // the writes of the whole save, the tile file's included.
    platform::FileSetWriteObserver(
        [](void* total, uint32_t count) { *static_cast<int64_t*>(total) += count; }, &bytes);
    int32_t error = -1;
    SimScenerySave(scenery.get(), Path("tmp/scn.mvscn"), false, &error);
    // Taken off before the assertion, which may leave the test early: the observer holds the
    // address of a local variable that is gone after that.
    platform::FileSetWriteObserver(nullptr, nullptr);
    ASSERT_EQ(error, 0);
    // One byte less than the save needs: if it writes 1000 bytes, 999 go through and the last
    // write fails with ENOSPC, the error of a full disk. By then the tile file's bytes have been
    // written.
    platform::FileFailWritesAfter(bytes - 1, ENOSPC);
    SimScenerySave(scenery.get(), Path("pkg/scn.mvscn"), false, &error);
    // Switched off before anything is checked, so that the failure does not spread to later
    // writes, in this test or the next.
    platform::FileFailWritesAfter(-1, 0);
    EXPECT_NE(error, 0);
    EXPECT_EQ(folder.Read("pkg/scn.mvscn"), oldScenery);
    EXPECT_EQ(folder.Read("pkg/Tiles/00.MVSCNTILE"), oldTile);
    struct stat after {};
    ASSERT_EQ(stat(folder.Path("pkg/Tiles/00.MVSCNTILE").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the tile file was replaced";
    // The iterator does not go into subfolders, so the folders of the scenery file and of the tile
    // file are both named. rfind with position 0 can match only at the start of the name, which
    // makes it a test for the prefix.
    for (const char* sub : {"pkg", "pkg/Tiles"})
        for (const auto& entry : fs::directory_iterator(folder.Path(sub)))
            EXPECT_EQ(entry.path().filename().string().rfind(".~kv", 0), std::string::npos)
                << "temporary file left: " << entry.path();
}

} // namespace
