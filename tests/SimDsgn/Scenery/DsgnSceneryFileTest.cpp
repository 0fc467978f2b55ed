// The scenery design file: a saved design loads back equal in both variants; older group-layout files
// load; bad files fail with their codes.
#include "SimDsgn/Scenery/DsgnSceneryDesignFixture.h"
#include "SimDsgn/Scenery/DsgnSceneryFile.h"

#include "foundation/containers/ItemArray.h"
#include "kdqfile/KDQFileWriter.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "support/Utf8.h"

#include <cmath>
#include <cstring>
#include <vector>
#include <fstream>
#include <sstream>

namespace {

using namespace dsgnscenerydesign;

// Saves scenery designs and loads them into fresh ones, then compares the two as text, since one
// string covers the materials, folders, objects and trees together. Fill builds a design with
// content in each block and Describe turns a design into that text. WriteGroupLayout writes the
// older layout key by key, so tests can vary one value and check which code the load returns and
// what it leaves in the design. The remaining tests pin the written text itself, the attaching of
// renamed objects, objects outside the folder tree, a failed save and the limit on detail
// materials. Files go to the fixture's temporary folder.
class DsgnSceneryFile : public DsgnSceneryDesignTest {
protected:
    // The caller owns the design. It is not empty: it starts with two default object groups and
    // the tree folder "Vegetation", which a load has to replace or keep.
    std::unique_ptr<CDsgnScenery> Fresh() {
        return std::make_unique<CDsgnScenery>(&manager, Path("work2"), Path("icons.png"), Path("marker.mesh"));
    }
    // A design with something in every block.
    void Fill(CDsgnScenery* s) {
        // The values differ from one another and from the defaults where possible, so a key that
        // is skipped or swapped on the way through the file shows up in the comparison.
        StrW name(u"Harbour");
        // The first part, 0x01020304, is 16909060 in decimal, the number Describe prints for each
        // object given this GUID.
        const KvGUID guid{0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};
        const SDouble3 origin{0.9, 0.1, 3};
        const SFloat3 water{0.1f, 0.2f, 0.3f}, luminance{0.4f, 0.5f, 0.6f};
        s->SetName(&name);
        s->SetGUID(&guid);
        s->SetVersion(0x01020304);
        s->SetOrigin(&origin);
        s->SetProductID(77);
        s->SetDefaultHeight(-4.5f);
        s->SetSalinity(0.035f);
        s->SetWaterColor(&water);
        s->SetWaterLuminanceColor(&luminance);
        s->SetWaterLuminanceDepth(6);
        s->SetWaterTransparencyDepth(9);
        // Gives South at latitude 0.9 with heading 0.25, then North at 0.9001 with heading 0.5;
        // two entries also show whether the order is kept.
        for (int i = 0; i < 2; ++i) {
            StrW start(i ? u"North" : u"South");
            const SDouble2 at{0.9 + i * 1e-4, 0.1};
            s->AddBoatStartPosition(&start, &at, 0.25f * float(i + 1));
        }
        IDsgnSceneryMesh* mesh = s->GetTerrainMesh();
        IDsgnSceneryDetailMaterial* sand = mesh->AddDetailMaterial();
        sand->SetName(StrW(u"Sand"));
        sand->SetDetailType(1);
        sand->SetGlossiness({0.1f, 0.2f, 0.3f});
        sand->SetDetailSize(3.5f);
        sand->SetFadePixelSize(12);
        IDsgnSceneryDetailMaterial* rock = mesh->AddDetailMaterial();
        // Only the name and type are set, so this material carries its default size and glossiness
        // through the file.
        rock->SetName(StrW(u"Rock"));
        rock->SetDetailType(0);
        mesh->GetBaseMaterial()->SetGlossiness(0.75f);
        // The last number is an index into the names list passed to AddGeometry: 0 is Sand, 1 is
        // Rock, and -1 refers to neither.
        const IOVertexStruct vertices[4] = {{{0, 0, 1}, {0, 0, 1}, {0, 0}, 0},
                                            {{100, 0, 2}, {0, 0, 1}, {1, 0}, 1},
                                            {{0, 100, 3}, {0, 0, 1}, {0, 1}, -1},
                                            {{100, 100, 4}, {0, 0, 1}, {1, 1}, 0}};
        // Two triangles share the edge between vertices 1 and 2 and cover the square of 100 by
        // 100.
        const IOFaceStruct faces[2] = {{0, 1, 2}, {1, 3, 2}};
        // The order matters, because the vertices refer to these names by position.
        CStrWList<void> names;
        names.Add(StrW(u"Sand"), nullptr);
        names.Add(StrW(u"Rock"), nullptr);
        int32_t error = -1;
        mesh->AddGeometry(vertices, 4, faces, 2, &names, &error);
        // A failed ASSERT leaves only this helper; the calling test goes on with a half-filled
        // design.
        ASSERT_EQ(error, 0);

        // Builds Root with Buoys and Marks, and Inner inside Buoys, so that both siblings and a
        // nested folder pass through the file.
        IDsgnSceneryObjectFolder* root = s->GetRootFolder();
        IDsgnSceneryObjectFolder* buoys = root->CreateFolder(StrW(u"Buoys"));
        IDsgnSceneryObjectFolder* inner = buoys->CreateFolder(StrW(u"Inner"));
        IDsgnSceneryObjectFolder* marks = root->CreateFolder(StrW(u"Marks"));
        // Top-level folders are the object groups, as a loaded design has them.
        StrW buoysName(u"Buoys"), marksName(u"Marks");
        // Renames the two groups a fresh design starts with. Without this the saved design would
        // list the default names while the loaded one lists Buoys and Marks, and the descriptions
        // would differ.
        s->ChangeObjectGroupName(0, &buoysName);
        s->ChangeObjectGroupName(1, &marksName);
        const SDouble2 at2{0.9, 0.1001};
        IDsgnSceneryObject* floating = s->AddObjectFloating(&at2, &noFile, &guid, 2, &error);
        floating->SetName(StrW(u"Buoy"));
        // Only this object gets an icon index; the beacon keeps -1, so both a set and an unset
        // index are covered.
        floating->SetIconIndex(3);
        static_cast<IDsgnSceneryObjectFloating*>(floating)->SetRz(1.5f);
        // Two levels below the root, where a reader that handled only top-level folders would lose
        // it.
        inner->AddObject(floating);
        const SDouble3 at3{0.9001, 0.1, 10};
        IDsgnSceneryObject* placed = s->AddObjectStatic(&at3, &noFile, &guid, &error);
        placed->SetName(StrW(u"Beacon"));
        auto* beacon = static_cast<IDsgnSceneryObjectStatic*>(placed);
        beacon->SetRotation(0.1f, 0.2f, 0.3f);
        // With the height 10 of at3 and this offset of 2, the origin is later described with
        // height 12.
        beacon->SetHeightOffset(2);
        beacon->SetOrigin(at3);
        marks->AddObject(placed);
        IDsgnSceneryObject* turbine = s->AddObjectWindTurbine(&at3, &noFile, &guid, &error);
        turbine->SetName(StrW(u"Mill"));
        static_cast<IDsgnSceneryObjectWindTurbine*>(turbine)->SetRz(0.5f);
        // Stands directly in the root, outside both groups.
        root->AddObject(turbine);

        const SDouble3 p{6.0e6, 1.0e5, 2.0e5};
        for (int i = 0; i < 2; ++i) {
            // The arguments after the position are width, height, up axis, rotation and texture
            // index: the first tree is 2 wide and 5 high with texture 0, the second 3 wide with
            // texture 1.
            IDsgnTree* tree = s->GetSingleTreeGroup()->AddTree(p, 2.0f + i, 5.0f, {0, 0, 1}, 0.5f, i);
            tree->SetName(StrW(i ? u"b" : u"a"));
        }
        IDsgnTreeGroup* group = s->AddTreeGroup(&name);
        // Index 1 means "Pines", which is only added at the end of this method; index 0 is the
        // default "Vegetation".
        group->SetFolderIndex(1);
        group->AddTree(p, 3, 4, {0, 1, 0}, 0.25f, 7)->SetFolderIndex(1);
        StrW pines(u"Pines");
        s->AddTreeFolder(&pines);
    }
    // Every value the file carries, as text: two designs are equal when these are.
    static std::string Describe(CDsgnScenery* s) {
        std::ostringstream out;
        // 17 significant digits tell any two different doubles apart, so a value that lost
        // precision in the file cannot print the same. A float such as 0.1f therefore appears as
        // 0.10000000149011612.
        out.precision(17);
        const KvGUID* g = s->GetGUID();
        const SDouble3* o = s->GetOrigin();
        // Vectors are represented by a single component here, such as z of the water colour and x
        // of its luminance colour.
        out << ToUtf8(*s->GetName()) << ' ' << g->data1 << ' ' << s->GetVersion() << ' ' << o->x << ' ' << o->y << ' '
            << o->z << ' ' << s->GetProductID() << ' ' << s->GetDefaultHeight() << ' ' << s->GetSalinity() << ' '
            << s->GetWaterColor()->z << ' ' << s->GetWaterLuminanceColor()->x << ' ' << s->GetWaterLuminanceDepth()
            << ' ' << s->GetWaterTransparencyDepth() << '\n';
        for (int32_t i = 0; i < s->GetBoatStartPositionCount(); ++i) {
            StrW name;
            SDouble2 at{};
            float rz = 0;
            s->GetBoatStartPosition(i, &name, &at, &rz);
            out << "start " << ToUtf8(name) << ' ' << at.x << ' ' << at.y << ' ' << rz << '\n';
        }
        IDsgnSceneryMesh* mesh = s->GetTerrainMesh();
        CItemArray<IOVertexStruct> vertices;
        CItemArray<IOFaceStruct> faces;
        mesh->GetMeshData(&vertices, &faces, nullptr);
        for (int32_t i = 0; i < vertices.count; ++i)
            out << "v " << vertices[i].Pos.x << ' ' << vertices[i].Pos.z << ' ' << vertices[i].BaseTex.y << ' '
                << vertices[i].Material << '\n';
        // The indices are printed without separators, which stays readable for the few vertices
        // used here: the first face of Fill becomes "f 012".
        for (int32_t i = 0; i < faces.count; ++i)
            out << "f " << faces[i].I0 << faces[i].I1 << faces[i].I2 << '\n';
        out << "base " << mesh->GetBaseMaterial()->GetGlossiness() << '\n';
        for (int32_t i = 0; i < mesh->GetDetailMaterialCount(); ++i) {
            IDsgnSceneryDetailMaterial* m = mesh->GetDetailMaterial(i);
            out << "material " << ToUtf8(*m->GetName()) << ' ' << m->GetDetailType() << ' ' << m->GetGlossiness().y
                << ' ' << m->GetDetailSize() << ' ' << m->GetFadePixelSize() << '\n';
        }
        // The group names are listed apart from the folder tree, so a load that creates the
        // folders but leaves the default groups in place is noticed.
        for (int32_t i = 0; i < s->GetObjectGroupCount(); ++i)
            out << "group " << ToUtf8(*s->GetObjectGroupName(i)) << '\n';
        DescribeFolder(s->GetRootFolder(), "", out);
        for (int32_t i = 0; i < s->GetTreeFolderCount(); ++i)
            out << "tree folder " << ToUtf8(*s->GetTreeFolderName(i)) << '\n';
        DescribeTrees(s->GetSingleTreeGroup(), out);
        for (int32_t i = 0; i < s->GetTreeGroupCount(); ++i)
            DescribeTrees(s->GetTreeGroup(i), out);
        return out.str();
    }
    // Goes depth first: subfolders come before the folder's own objects, each level indented by
    // two more spaces. The indentation makes an object that landed in the wrong folder change the
    // text.
    static void DescribeFolder(IDsgnSceneryObjectFolder* f, const std::string& indent, std::ostringstream& out) {
        out << indent << "folder " << ToUtf8(*f->GetName()) << '\n';
        for (int32_t i = 0; i < f->GetFolderCount(); ++i)
            DescribeFolder(f->GetFolder(i), indent + "  ", out);
        for (int32_t i = 0; i < f->GetObjectCount(); ++i) {
            IDsgnSceneryObject* o = f->GetObject(i);
            // The shared fields are type, name, first GUID part, group index and icon index; the
            // casts below then add what belongs to the object's kind.
            out << indent << "  object " << o->GetType() << ' ' << ToUtf8(*o->GetName()) << ' ' << o->GetGUID()->data1
                << ' ' << o->GetGroupIndex() << ' ' << o->GetIconIndex() << ' ';
            if (auto* fl = dynamic_cast<IDsgnSceneryObjectFloating*>(o))
                out << fl->GetOrigin().y << ' ' << fl->GetRz() << ' ' << fl->GetHasAnchor();
            // The three rotations follow each other without spaces, so an unrotated object ends in
            // "000".
            if (auto* st = dynamic_cast<IDsgnSceneryObjectStatic*>(o))
                out << st->GetOrigin().z << ' ' << st->GetHeightOffset() << ' ' << st->GetRx() << st->GetRy()
                    << st->GetRz();
            if (auto* wt = dynamic_cast<IDsgnSceneryObjectWindTurbine*>(o))
                out << wt->GetOrigin().z << ' ' << wt->GetHeightOffset() << ' ' << wt->GetRz();
            out << '\n';
        }
    }
    static void DescribeTrees(IDsgnTreeGroup* g, std::ostringstream& out) {
        out << "trees " << ToUtf8(*g->GetName()) << ' ' << g->GetFolderIndex() << '\n';
        for (int32_t i = 0; i < g->GetTreeCount(); ++i) {
            IDsgnTree* t = g->GetTree(i);
            // Of the up axis only y is printed, which tells the tilted tree of Fill's group, with
            // y = 1, from the upright single trees with y = 0.
            out << "  " << ToUtf8(*t->GetName()) << ' ' << t->GetFolderIndex() << ' ' << t->GetHeight() << ' '
                << t->GetWidth() << ' ' << t->GetPosGlb().x << ' ' << t->GetZAxis().y << ' ' << t->GetRz() << ' '
                << t->GetTextureIndex() << '\n';
        }
    }
    std::string ReadText(const std::string& name) {
        // Binary mode keeps each byte as stored, which the comparison of whole files and the
        // UTF-16 decoding need. A file that cannot be opened yields an empty string.
        std::ifstream in(folder.Path(name), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return bytes;
    }
};

// The parameter is the save's text flag: true writes the text variant, false the binary one.
class DsgnSceneryFileVariants : public DsgnSceneryFile, public ::testing::WithParamInterface<bool> {};

TEST_P(DsgnSceneryFileVariants, ASavedDesignLoadsBackEqual) {
    Fill(scenery.get());
    int32_t error = -1;
    DsgnScenerySaveFile(Path("d.kdq"), scenery.get(), GetParam(), &error);
    ASSERT_EQ(error, 0);
    std::unique_ptr<CDsgnScenery> loaded = Fresh();
    // A fresh design's default groups give way to the file's top-level folders.
    DsgnSceneryLoadFile(Path("d.kdq"), false, loaded.get(), &error);
    ASSERT_EQ(error, 0);
    const std::string expected = Describe(scenery.get());
    // Compares through the design's own getters rather than file bytes, so the same check serves
    // both variants.
    EXPECT_EQ(Describe(loaded.get()), expected);
    // Two designs that both lost a value would still compare equal, so one line is pinned: type 1,
    // the GUID part, group 1 (Marks), icon -1, height 12, offset 2 and the first rotation.
    EXPECT_NE(expected.find("object 1 Beacon 16909060 1 -1 12 2 0.10000000149011612"), std::string::npos) << expected;
}

INSTANTIATE_TEST_SUITE_P(Variants, DsgnSceneryFileVariants, ::testing::Bool());

// An older file: start positions name last, "MaterialCount", typed objects naming a group by index.
struct SGroupLayoutEntry {
    // 0 writes a floating object; any other number writes a static one.
    int32_t type;
    // Written for type 0 only and ignored for static entries.
    int32_t hasAnchor;
    // Counts from 0 into the file's groups and is written unchecked, so a test can point it
    // outside them.
    int32_t groupIndex;
};
// The defaults make a file that loads, so a test changes just the value it is about.
struct SGroupLayoutFile {
    const char16_t* header = u"Mervale KDQ ScnD";
    uint32_t version = 0x01000000;
    int32_t detailType = 1;
    std::vector<std::u16string> groups{u"Near", u"Far"};
    // The floating object comes first but belongs to Far (1), and the static one belongs to Near
    // (0), so file order and folder order differ.
    std::vector<SGroupLayoutEntry> entries{{0, 1, 1}, {1, 0, 0}};
    bool text = false;
};

// The order of the calls is the order of the keys in the file, so moving one changes the layout
// being tested. All calls report into the same e, which is looked at once at the end.
void WriteGroupLayout(const StrW& path, const SGroupLayoutFile& f) {
    int32_t e = 0;
    CKDQFileWriter w(&path, f.text ? kKDQModeText : kKDQModeBinary, nullptr, 0, &e);
    StrW header(f.header), name(u"Old"), empty, cls;
    const KvGUID guid{7, 0, 0, {}};
    const SDouble3 origin{0.5, 0.2, 0};
    const SDouble2 at{0.5, 0.2};
    const SFloat3 colour{0.1f, 0.2f, 0.3f};
    // Each object in the file is given its own address from this array. 0 to 3 go to the design,
    // mesh and materials, 13 to 15 to the trees, which leaves 4 to 12 for at most nine entries.
    int tag[16];
    auto begin = [&](int i, const char16_t* c) {
        cls = StrW(c);
        return w.WriteObjectBegin(&tag[i], &cls, &e);
    };
    w.WriteStr(u"FileHeader", &header, &e);
    w.WriteVersion(u"FileVersion", f.version, &e);
    begin(0, u"CDsgnScenery");
    w.WriteStr(u"Name", &name, &e);
    w.WriteGUID(u"GUID", &guid, &e);
    w.WriteVersion(u"Version", 3, &e);
    w.WriteGeo3(u"Origin", &origin, &e);
    w.WriteUInt32(u"ProductID", 5, &e);
    w.WriteFloat(u"DefaultHeight", 1, &e);
    w.WriteFloat(u"Salinity", 0.02f, &e);
    w.WriteFloat3(u"WaterColor", &colour, &e);
    w.WriteFloat3(u"WaterLuminanceColor", &colour, &e);
    w.WriteFloat(u"WaterLuminanceDepth", 2, &e);
    w.WriteFloat(u"WaterTransparencyDepth", 3, &e);
    w.WriteInt32(u"BoatStartPositionCount", 1, &e);
    w.WriteGeo2(u"Position", &at, &e);
    w.WriteFloat(u"Rz", 0.5f, &e);
    w.WriteStr(u"Name", &name, &e);
    // The members stand in the order and with the types of IOVertexStruct, because the array is
    // handed over as it lies in memory. The nameless last entry ends the list.
    const SKDQStructMember vertex[] = {{u"Pos", kKDQDouble3}, {u"Normal", kKDQFloat3}, {u"BaseTex", kKDQFloat2},
                                       {u"Material", kKDQInt32}, {u"", kKDQStructDefEnd}};
    const SKDQStructMember face[] = {{u"I0", kKDQInt32}, {u"I1", kKDQInt32}, {u"I2", kKDQInt32},
                                     {u"", kKDQStructDefEnd}};
    // The first two vertices use material 0, which is Grass, and the third uses none.
    const IOVertexStruct vertices[3] = {{{0, 0, 1}, {0, 0, 1}, {}, 0}, {{9, 0, 1}, {0, 0, 1}, {}, 0},
                                        {{0, 9, 1}, {0, 0, 1}, {}, -1}};
    const IOFaceStruct faces[1] = {{0, 1, 2}};
    begin(1, u"CDsgnSceneryMesh");
    // Both definitions are written before the arrays that use them.
    w.WriteStructDef(u"IOVertexStruct", vertex, &e);
    w.WriteStructDef(u"IOFaceStruct", face, &e);
    w.WriteStructArray(u"Vertices", vertex, 3, vertices, &e);
    w.WriteStructArray(u"Faces", face, 1, faces, &e);
    begin(2, u"CDsgnSceneryBaseMaterial");
    w.WriteFloat(u"Glossiness", 0.5f, &e);
    w.WriteFloat(u"SpecularLevel", 0.5f, &e);
    for (const char16_t* key : {u"TextureBumpPath", u"TextureDiffPath", u"TextureSpecPath"})
        w.WriteFileLink(key, &empty, &e);
    w.WriteObjectEnd(&e);
    // Has to match the single material block that follows.
    w.WriteInt32(u"MaterialCount", 1, &e);
    begin(3, u"CDsgnSceneryDetailMaterial");
    w.WriteFloat3(u"Glossiness", &colour, &e);
    StrW grass(u"Grass");
    w.WriteStr(u"Name", &grass, &e);
    w.WriteFloat3(u"SpecularLevel", &colour, &e);
    for (const char16_t* key : {u"TextureBumpPathX", u"TextureBumpPathY", u"TextureBumpPathZ", u"TextureDiffPathX",
                                u"TextureDiffPathY", u"TextureDiffPathZ", u"TextureSpecPathX", u"TextureSpecPathY",
                                u"TextureSpecPathZ"})
        w.WriteFileLink(key, &empty, &e);
    // Taken from the description, so a test can write a type that the reader does not know.
    w.WriteInt32(u"DetailType", f.detailType, &e);
    w.WriteFloat(u"DetailSize", 4, &e);
    w.WriteInt32(u"FadePixelSize", 8, &e);
    w.WriteObjectEnd(&e);
    // The end above closed the detail material; this one closes the mesh around it.
    w.WriteObjectEnd(&e);
    CStrWList<void> groups;
    for (const std::u16string& g : f.groups)
        groups.Add(StrW(g.c_str()), nullptr);
    w.WriteStrArray(u"ObjectGroups", &groups, &e);
    // Counts every entry, including those of an unknown type.
    w.WriteInt32(u"ObjectCount", int32_t(f.entries.size()), &e);
    // Tags 0 to 3 are in use by now. The default two entries take 4 and 5, well short of the
    // trees' 13.
    int i = 4;
    for (const SGroupLayoutEntry& entry : f.entries) {
        // Any type but 0 is followed by a static object, also one the reader does not know.
        w.WriteInt32(u"Type", entry.type, &e);
        begin(i++, entry.type == 0 ? u"CDsgnSceneryObjectFloating" : u"CDsgnSceneryObjectStatic");
        StrW objectName(entry.type == 0 ? u"Float" : u"Rock");
        w.WriteStr(u"Name", &objectName, &e);
        w.WriteGUID(u"GUID", &guid, &e);
        if (entry.type == 0) {
            // A floating object has only latitude and longitude here; the static one below has a
            // height and an offset as well.
            w.WriteGeo2(u"Origin", &at, &e);
            w.WriteFloat(u"Rz", 1, &e);
            w.WriteInt32(u"HasAnchor", entry.hasAnchor, &e);
        } else {
            w.WriteFloat(u"HeightOffset", 2, &e);
            w.WriteGeo3(u"Origin", &origin, &e);
            w.WriteFloat(u"Rx", 0, &e);
            w.WriteFloat(u"Ry", 0, &e);
            w.WriteFloat(u"Rz", 0, &e);
        }
        w.WriteFileLink(u"FileName", &empty, &e);
        w.WriteInt32(u"IconIndex", 2, &e);
        // The group is named by each object itself, in contrast to the folder layout, where
        // objects are written inside their folder.
        w.WriteInt32(u"GroupIndex", entry.groupIndex, &e);
        w.WriteObjectEnd(&e);
    }
    // Left empty on purpose, so that the load meets a file without tree folders.
    CStrWList<void> folders;
    w.WriteStrArray(u"TreeFolders", &folders, &e);
    w.WriteFileLink(u"TreesTexture", &empty, &e);
    // The group of single trees that follows is not part of this count.
    w.WriteInt32(u"TreeGroupCount", 0, &e);
    begin(14, u"CDsgnTreeGroup");
    w.WriteStr(u"Name", &empty, &e);
    w.WriteInt32(u"FolderIndex", 0, &e);
    w.WriteInt32(u"TreeCount", 2, &e);
    // The trees differ only in their texture index, 0 and 1, which is enough to tell which of them
    // comes first.
    for (int t = 0; t < 2; ++t) {
        begin(t ? 15 : 13, u"CDsgnTree");
        const SDouble3 p{6.0e6, 0, 0};
        const SFloat3 z{0, 0, 1};
        w.WriteStr(u"Name", &empty, &e);
        w.WriteInt32(u"FolderIndex", 0, &e);
        w.WriteFloat(u"Height", 5, &e);
        w.WriteDouble3(u"PosGlb", &p, &e);
        w.WriteFloat3(u"ZAxis", &z, &e);
        w.WriteFloat(u"Rz", 0, &e);
        w.WriteInt32(u"TextureIndex", t, &e);
        w.WriteFloat(u"Width", 2, &e);
        w.WriteObjectEnd(&e);
    }
    w.WriteObjectEnd(&e);
    // The last end closes the design object that was begun first.
    w.WriteObjectEnd(&e);
    // Returns from this helper only, so the caller still tries to load whatever was written.
    ASSERT_EQ(e, 0);
    // The file is complete only once Finish has succeeded.
    ASSERT_TRUE(w.Finish(&e)) << e;
}

TEST_F(DsgnSceneryFile, AGroupLayoutFileReplacesTheDefaultGroupsWithMatchingFolders) {
    for (bool text : {false, true}) {
        SCOPED_TRACE(text);
        SGroupLayoutFile f;
        f.text = text;
        f.version = 0x02000000; // any version that reads is taken
        WriteGroupLayout(Path("old.kdq"), f);
        std::unique_ptr<CDsgnScenery> s = Fresh();
        int32_t error = -1;
        DsgnSceneryLoadFile(Path("old.kdq"), false, s.get(), &error);
        ASSERT_EQ(error, 0);
        const std::string got = Describe(s.get());
        // Name, latitude, longitude and heading: the name is read properly although it stands
        // after the numbers in this layout.
        EXPECT_NE(got.find("start Old 0.5 0.20000000000000001 0.5\n"), std::string::npos) << got;
        EXPECT_NE(got.find("material Grass 1"), std::string::npos) << got;
        // Each group has become a folder of the same name. Rock reads as type 1, GUID part 7,
        // group 0, icon 2, height 0, offset 2: the stored height is not raised by the offset on
        // loading.
        EXPECT_NE(got.find("group Near\ngroup Far\nfolder Root\n  folder Near\n    object 1 Rock 7 0 2 0 2 000\n"
                           "  folder Far\n    object 0 Float 7 1 2 0.20000000000000001 1 1\n"),
                  std::string::npos)
            << got;
        // The default tree folder stays when the file lists none.
        EXPECT_NE(got.find("tree folder Vegetation\ntrees"), std::string::npos) << got;
        // The first tree visited is the single group's last.
        auto* last = static_cast<CDsgnTree*>(s->GetSingleTreeGroup()->GetTree(1));
        // The expression is 1 plus 6 times a fraction: 2531011 / 4294967296 is about 0.00059,
        // which gives about 1.0035. Finding this first value on tree 1 shows that the trees are
        // visited from the back.
        EXPECT_FLOAT_EQ(last->MinPixelSize, float(1.0 + 6.0 * 2531011.0 / 4294967296.0));
        std::unique_ptr<CDsgnScenery> again = Fresh();
        DsgnSceneryLoadFile(Path("old.kdq"), false, again.get(), &error);
        // Compared exactly: a second load must give each tree the same size again, so the sequence
        // may not run on from one load to the next.
        for (int32_t i = 0; i < 2; ++i)
            EXPECT_EQ(static_cast<CDsgnTree*>(again->GetSingleTreeGroup()->GetTree(i))->MinPixelSize,
                      static_cast<CDsgnTree*>(s->GetSingleTreeGroup()->GetTree(i))->MinPixelSize);
    }
}

TEST_F(DsgnSceneryFile, BadGroupLayoutFilesFailWithTheirCodes) {
    struct Case {
        const char* what;
        SGroupLayoutFile file;
        // Passed as the load's second argument; when true, a text file is refused.
        bool refuseText;
        int32_t error;
        // A failed load does not take back the objects it had already made, so the number left
        // tells how far it got.
        int32_t objectsMade;
    };
    // Starts from the valid default file and applies one change, so the expected code can only
    // come from that change.
    auto with = [](auto change) {
        SGroupLayoutFile f;
        change(f);
        return f;
    };
    // The anchor case has a valid static object before the bad one, so one object remains. Group 2
    // lies outside the two groups Near (0) and Far (1), and that object is not kept. Type 3 is
    // still followed by a static object's block, and the load ends with 60 before it reaches the
    // valid second entry.
    const Case cases[] = {
        {"package kind", with([](SGroupLayoutFile& f) { f.header = u"Mervale KDQ Scn"; }), false, 0x10020, 0},
        {"text refused", with([](SGroupLayoutFile& f) { f.text = true; }), true, kErrorFileFormat, 0},
        {"anchor kind 3 after an object",
         with([](SGroupLayoutFile& f) { f.entries = {{1, 0, 0}, {0, 3, 0}}; }), false, kErrorFileFormat, 1},
        {"group outside the groups", with([](SGroupLayoutFile& f) { f.entries = {{1, 0, 2}}; }), false,
         kErrorFileFormat, 0},
        {"type 3 followed by an object", with([](SGroupLayoutFile& f) { f.entries = {{3, 0, 0}, {1, 0, 0}}; }), false,
         60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteGroupLayout(Path("bad.kdq"), c.file);
        std::unique_ptr<CDsgnScenery> s = Fresh();
        // Taken from the design that will be loaded into, so any change by a refused load shows.
        const std::string before = Describe(s.get());
        int32_t error = 0;
        DsgnSceneryLoadFile(Path("bad.kdq"), c.refuseText, s.get(), &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(s->GetObjectCount(), c.objectsMade);
        // Refused before the design object: nothing changed.
        if (c.error == 0x10020 || c.refuseText) {
            // The header and the text check come before the design is touched, so even the default
            // groups must still be there.
            EXPECT_EQ(Describe(s.get()), before);
        }
    }
}

TEST_F(DsgnSceneryFile, AnUnknownDetailTypeKeepsTheMaterialsOwnAndEmptyGroupsUseTheRoot) {
    SGroupLayoutFile f;
    f.detailType = 2;
    f.groups.clear();
    f.entries = {{1, 0, 1}}; // the fresh design's second default group
    WriteGroupLayout(Path("old.kdq"), f);
    std::unique_ptr<CDsgnScenery> s = Fresh();
    int32_t error = -1;
    DsgnSceneryLoadFile(Path("old.kdq"), false, s.get(), &error);
    ASSERT_EQ(error, 0);
    std::unique_ptr<CDsgnScenery> other = Fresh();
    // Comparing with a new material avoids fixing the default type in this test.
    IDsgnSceneryDetailMaterial* fresh = other->GetTerrainMesh()->AddDetailMaterial();
    EXPECT_EQ(s->GetTerrainMesh()->GetDetailMaterial(0)->GetDetailType(), fresh->GetDetailType());
    // The size stands after the type in the file, so reading 4 shows that the unknown type did not
    // stop the read.
    EXPECT_EQ(s->GetTerrainMesh()->GetDetailMaterial(0)->GetDetailSize(), 4);
    // With no groups in the file no folders are made, so the object lands in the root.
    ASSERT_EQ(s->GetRootFolder()->GetFolderCount(), 0);
    ASSERT_EQ(s->GetRootFolder()->GetObjectCount(), 1);
    // The index is kept although no folder matches it, because it still refers to a group of the
    // design.
    EXPECT_EQ(s->GetRootFolder()->GetObject(0)->GetGroupIndex(), 1);
}

} // namespace

namespace {

using namespace dsgnscenerydesign;

// Adds a reader for the text variant, so that a saved file can be compared line by line with what
// is expected. The save and load themselves come from the base class's setup.
class DsgnSceneryFileText : public DsgnSceneryFile {
protected:
    // The text variant's lines after the version line (UTF-16, CR LF).
    std::vector<std::string> TextLines(const std::string& name) {
        const std::string bytes = ReadText(name);
        // Two bytes make one UTF-16 unit; the copy below takes them in the machine's own byte
        // order.
        std::u16string units(bytes.size() / 2, u'\0');
        std::memcpy(units.data(), bytes.data(), units.size() * 2);
        std::vector<std::string> lines;
        // Counted in 16-bit units, not bytes.
        size_t start = 34; // header and version line
        // Each pass takes the text up to the next line end and continues two units later. Text
        // after the last CR LF is not returned.
        for (size_t end; (end = units.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
            lines.push_back(ToUtf8(units.data() + start, end - start));
        return lines;
    }
};

TEST_F(DsgnSceneryFileText, TheFolderLayoutAsWritten) {
    StrW name(u"Bay"), start(u"Quay"), pines(u"Pines");
    scenery->SetName(&name);
    const SDouble2 at{0.5, 0.25};
    scenery->AddBoatStartPosition(&start, &at, 1.5f);
    // Only the name is set, so the expected text also pins a material's defaults, such as the size
    // 10 and the fade size 25.
    scenery->GetTerrainMesh()->AddDetailMaterial()->SetName(StrW(u"Sand"));
    IDsgnSceneryObjectFolder* buoys = scenery->GetRootFolder()->CreateFolder(StrW(u"Buoys"));
    int32_t error = -1;
    // No GUID is given, which appears in the file as all zeros.
    IDsgnSceneryObject* buoy = scenery->AddObjectFloating(&at, &noFile, nullptr, 5, &error);
    buoy->SetName(StrW(u"B1"));
    buoys->AddObject(buoy);
    // Width 2 comes before height 5 in the call, while the file has Height near the front and
    // Width last.
    scenery->GetSingleTreeGroup()->AddTree({1, 2, 3}, 2, 5, {0, 0, 1}, 0.5f, 3)->SetName(StrW(u"Oak"));
    DsgnScenerySaveFile(Path("t.kdq"), scenery.get(), true, &error);
    ASSERT_EQ(error, 0);
    const std::vector<std::string> lines = TextLines("t.kdq");
    std::string all;
    // Joined with plain line feeds to match the line ends of the expected literal.
    for (const std::string& line : lines)
        all += line + "\n";
    // Reviewed by hand: the design object's keys, "Name" first in a start position, the mesh with
    // "DetailMaterialCount", the folder tree depth first with the anchor kind 5 written as 0, empty
    // links, then the vegetation.
    const std::string expected = R"(FileHeader: str = "Mervale KDQ ScnD";
FileVersion: version = 1.0.0.0;
object CDsgnScenery1: CDsgnScenery {
  Name: str = "Bay";
  GUID: guid = {00000000-0000-0000-0000-000000000000};
  Version: version = 0.0.0.0;
  Origin: geo3 = (0, 0, 0);
  ProductID: uint32 = 29;
  DefaultHeight: float = -1000;
  Salinity: float = 0.0350000001;
  WaterColor: float3 = (0.170000002, 0.270000011, 0.270000011);
  WaterLuminanceColor: float3 = (0.340000004, 0.540000021, 0.540000021);
  WaterLuminanceDepth: float = 20;
  WaterTransparencyDepth: float = 10;
  BoatStartPositionCount: int32 = 1;
  Name: str = "Quay";
  Position: geo2 = (0.5, 0.25);
  Rz: float = 1.5;
  object CDsgnSceneryMesh1: CDsgnSceneryMesh {
    struct IOVertexStruct {
      Pos: double3;
      Normal: float3;
      BaseTex: float2;
      Material: int32;
    }
    struct IOFaceStruct {
      I0: int32;
      I1: int32;
      I2: int32;
    }
    Vertices: IOVertexStruct[0] =     Faces: IOFaceStruct[0] =     object CDsgnSceneryBaseMaterial1: CDsgnSceneryBaseMaterial {
      Glossiness: float = 0;
      SpecularLevel: float = 0;
      TextureBumpPath: filelink = <>;
      TextureDiffPath: filelink = <>;
      TextureSpecPath: filelink = <>;
    }
    DetailMaterialCount: int32 = 1;
    object CDsgnSceneryDetailMaterial1: CDsgnSceneryDetailMaterial {
      Glossiness: float3 = (0, 0, 0);
      Name: str = "Sand";
      SpecularLevel: float3 = (0, 0, 0);
      TextureBumpPathX: filelink = <>;
      TextureBumpPathY: filelink = <>;
      TextureBumpPathZ: filelink = <>;
      TextureDiffPathX: filelink = <>;
      TextureDiffPathY: filelink = <>;
      TextureDiffPathZ: filelink = <>;
      TextureSpecPathX: filelink = <>;
      TextureSpecPathY: filelink = <>;
      TextureSpecPathZ: filelink = <>;
      DetailType: int32 = 0;
      DetailSize: float = 10;
      FadePixelSize: int32 = 25;
    }
  }
  object CDsgnSceneryObjectFolder1: CDsgnSceneryObjectFolder {
    FolderName: str = "Root";
    FolderCount: int32 = 1;
    object CDsgnSceneryObjectFolder2: CDsgnSceneryObjectFolder {
      FolderName: str = "Buoys";
      FolderCount: int32 = 0;
      ObjectCount: int32 = 1;
      object CDsgnSceneryObjectFloating1: CDsgnSceneryObjectFloating {
        Name: str = "B1";
        GUID: guid = {00000000-0000-0000-0000-000000000000};
        Origin: geo2 = (0.5, 0.25);
        Rz: float = 0;
        HasAnchor: int32 = 0;
        FileName: filelink = <>;
        IconIndex: int32 = -1;
      }
    }
    ObjectCount: int32 = 0;
  }
  TreeFolders: str[1] = "Vegetation";
  TreesTexture: filelink = <>;
  TreeGroupCount: int32 = 0;
  object CDsgnTreeGroup1: CDsgnTreeGroup {
    Name: str = "Single vegetation";
    FolderIndex: int32 = 0;
    TreeCount: int32 = 1;
    object CDsgnTree1: CDsgnTree {
      Name: str = "Oak";
      FolderIndex: int32 = 0;
      Height: float = 5;
      PosGlb: double3 = (1, 2, 3);
      ZAxis: float3 = (0, 0, 1);
      Rz: float = 0.5;
      TextureIndex: int32 = 3;
      Width: float = 2;
    }
  }
}
)";
    EXPECT_EQ(all, expected);
    // It loads back with the top-level folder as the only group and the anchor kind as written.
    std::unique_ptr<CDsgnScenery> loaded = Fresh();
    // The second argument is false, so the text variant is accepted.
    DsgnSceneryLoadFile(Path("t.kdq"), false, loaded.get(), &error);
    ASSERT_EQ(error, 0);
    // A fresh design has two groups, so a count of one shows that they were replaced and not added
    // to.
    ASSERT_EQ(loaded->GetObjectGroupCount(), 1);
    EXPECT_TRUE(*loaded->GetObjectGroupName(0) == u"Buoys");
    ASSERT_EQ(loaded->GetObjectCount(), 1);
    EXPECT_EQ(static_cast<IDsgnSceneryObjectFloating*>(loaded->GetObject(0))->GetHasAnchor(), 0);
    EXPECT_EQ(loaded->GetTerrainMesh()->GetDetailMaterialCount(), 1);
}

// The display name is the designer's: the object goes on loading its file when it is renamed (even to
// nothing), and after a save and a load.
TEST_F(DsgnSceneryFile, RenamedObjectsAttachByTheirFilesBeforeAndAfterASaveAndLoad) {
    // Attaching needs a file that really loads, so a small one is written first.
    WriteFrameTree("house.mvobj");
    const StrW house = Path("house.mvobj");
    const SDouble3 at{0.9, 0.1, 3};
    // The empty name is the hard case: an object that looked for its file by name would find
    // nothing.
    const char16_t* const names[] = {u"Harbour light", u""};
    int32_t error = -1;
    for (const char16_t* name : names) {
        IDsgnSceneryObject* object = scenery->AddObjectStatic(&at, &house, nullptr, &error);
        ASSERT_EQ(error, 0);
        object->SetName(StrW(name));
    }
    // Runs the same checks on the original and on the loaded design. An exception from attaching
    // is turned into a failure with its message, so the checks after it still run.
    auto attachesByFile = [&](CDsgnScenery* s) {
        try {
            s->SetScene(&scene);
        } catch (const CException& e) {
            ADD_FAILURE() << ToUtf8(e.GetMessage());
        }
        ASSERT_EQ(s->GetObjectCount(), 2);
        for (int32_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            IDsgnSceneryObject* object = s->GetObject(i);
            EXPECT_TRUE(*object->GetName() == names[i]);
            EXPECT_TRUE(object->GetFileName()->Equals(house)) << ToUtf8(*object->GetFileName());
            // The frame is what shows that the object was attached.
            EXPECT_NE(object->GetSimFrame(), nullptr);
        }
        // Both designs use the fixture's one scene, so the first has to leave it before the second
        // enters.
        s->SetScene(nullptr);
    };
    attachesByFile(scenery.get());
    DsgnScenerySaveFile(Path("named.kdq"), scenery.get(), false, &error);
    ASSERT_EQ(error, 0);
    std::unique_ptr<CDsgnScenery> loaded = Fresh();
    DsgnSceneryLoadFile(Path("named.kdq"), false, loaded.get(), &error);
    ASSERT_EQ(error, 0);
    // The loaded design has only the file to go by, so this fails if the save dropped the link or
    // replaced it by the name.
    attachesByFile(loaded.get());
}

// An object is saved wherever it stands: new ones are filed in the root folder, ones taken out of
// their folder or standing in a folder taken out of the tree are written among the root's objects.
TEST_F(DsgnSceneryFile, ObjectsOutsideTheFolderTreeAreSavedInTheRootFolder) {
    const SDouble2 at2{0.9, 0.1};
    const SDouble3 at3{0.9, 0.1, 3};
    int32_t error = -1;
    IDsgnSceneryObjectFolder* root = scenery->GetRootFolder();
    IDsgnSceneryObject* added = scenery->AddObjectFloating(&at2, &noFile, nullptr, 1, &error);
    added->SetName(StrW(u"added"));
    // Never moved afterwards, so this object covers the plain case.
    EXPECT_EQ(added->GetFolder(), root);
    IDsgnSceneryObject* takenOut = scenery->AddObjectStatic(&at3, &noFile, nullptr, &error);
    takenOut->SetName(StrW(u"taken out"));
    IDsgnSceneryObjectFolder* kept = root->CreateFolder(StrW(u"kept"));
    kept->AddObject(takenOut);
    // With false the object is only taken out, not deleted: it is in no folder but still belongs
    // to the design.
    kept->RemoveObject(takenOut, false);
    IDsgnSceneryObject* detached = scenery->AddObjectWindTurbine(&at3, &noFile, nullptr, &error);
    detached->SetName(StrW(u"detached"));
    IDsgnSceneryObjectFolder* outside = root->CreateFolder(StrW(u"outside"));
    outside->AddObject(detached);
    // The object stays inside the folder while the folder leaves the tree, so walking down from
    // the root no longer finds it.
    root->RemoveFolder(outside, false);
    // Keeps the folder alive during the save, since the detached object still stands in it.
    std::unique_ptr<IDsgnSceneryObjectFolder> ownedOutside(outside); // the caller's now
    DsgnScenerySaveFile(Path("unfiled.kdq"), scenery.get(), false, &error);
    ASSERT_EQ(error, 0);

    std::unique_ptr<CDsgnScenery> loaded = Fresh();
    DsgnSceneryLoadFile(Path("unfiled.kdq"), false, loaded.get(), &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(loaded->GetObjectCount(), 3);
    IDsgnSceneryObjectFolder* loadedRoot = loaded->GetRootFolder();
    // Only "kept" is loaded: the folder outside the tree is not written, although its object is.
    ASSERT_EQ(loadedRoot->GetFolderCount(), 1);
    EXPECT_EQ(loadedRoot->GetFolder(0)->GetObjectCount(), 0);
    std::string inRoot;
    for (int32_t i = 0; i < loadedRoot->GetObjectCount(); ++i)
        inRoot += ToUtf8(*loadedRoot->GetObject(i)->GetName()) + ";";
    // The objects appear in the order in which they were added to the design, wherever each of
    // them stood.
    EXPECT_EQ(inRoot, "added;taken out;detached;");
}

TEST_F(DsgnSceneryFile, AFailedSaveKeepsTheOldFile) {
    int32_t error = -1;
    DsgnScenerySaveFile(Path("keep.kdq"), scenery.get(), false, &error);
    ASSERT_EQ(error, 0);
    // The whole content is kept, so even a partly overwritten file would be noticed.
    const std::string old = ReadText("keep.kdq");
    // A trees texture outside the file's folder: error 20 after the object block.
    StrW outside(u"/elsewhere/trees.dds");
    scenery->SetTreesTexture(&outside);
    // Without a changed name a rewritten file could start with the same bytes as the old one.
    StrW renamed(u"Changed");
    scenery->SetName(&renamed);
    DsgnScenerySaveFile(Path("keep.kdq"), scenery.get(), false, &error);
    EXPECT_EQ(error, 20);
    EXPECT_EQ(ReadText("keep.kdq"), old);
}

TEST_F(DsgnSceneryFile, ASeventeenthDetailMaterialStopsTheRead) {
    IDsgnSceneryMesh* mesh = scenery->GetTerrainMesh();
    // Names the materials "a" to "p", so that no two share a name.
    for (int i = 0; i < 16; ++i)
        mesh->AddDetailMaterial()->SetName(StrW(std::u16string(1, char16_t(u'a' + i)).c_str()));
    int32_t error = -1;
    DsgnScenerySaveFile(Path("full.kdq"), scenery.get(), false, &error);
    ASSERT_EQ(error, 0);
    // A design holding one already meets the file's sixteenth as its seventeenth.
    std::unique_ptr<CDsgnScenery> s = Fresh();
    // Takes one of the sixteen places before the load begins.
    s->GetTerrainMesh()->AddDetailMaterial();
    DsgnSceneryLoadFile(Path("full.kdq"), false, s.get(), &error);
    EXPECT_EQ(error, 0x1F0000);
    // One material of its own and fifteen from the file fill the limit. The sixteenth in the file
    // is refused, and the ones already read stay.
    EXPECT_EQ(s->GetTerrainMesh()->GetDetailMaterialCount(), 16);
}

} // namespace
