// The mesh files: version texts and thresholds of the binary format, faces to subsets, material
// values and transparency, the structured format's round trip and texture copies, and damaged files.
#include "Sim/Mesh/MeshFile.h"

#include "MeshFixtures.h"

#include "kdqfile/KDQFileWriter.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

using namespace meshtest;

namespace {

// Mesh files are produced in a temporary folder, loaded into a Loaded object, and judged by the
// error, type, levels and materials found there. Binary files are put together byte by byte with
// Bytes, AppendLevel and AppendMaterial, or made by patching one integer of SmallMesh; structured
// files come from WriteStructured or directly from CKDQFileWriter. The round-trip tests run the
// two writers and load their output again. A Loaded starts with type -7, so that value after a
// load means the reader never set a type.
class MeshFileTest : public StartedLibrary {
protected:
    // Writes the bytes as `name` and loads them.
    Loaded& LoadBytes(const std::string& bytes, const std::string& name = "m.mesh") {
        folder.Write(name, bytes);
        // Replacing the pointer frees the previous result, so a reference from an earlier
        // LoadBytes call must not be used after this.
        loaded = std::make_unique<Loaded>();
        Load(folder.W(name), *loaded);
        return *loaded;
    }
    void TearDown() override {
        // Members are destroyed only after TearDown has returned. Without this reset the loaded
        // levels and materials would outlive the base class's TearDown.
        loaded.reset();
        StartedLibrary::TearDown();
    }
    TempFolder folder;
    std::unique_ptr<Loaded> loaded;
};

TEST_F(MeshFileTest, VersionTexts) {
    // The version is the four characters after the signature, with the major number in two
    // columns. Malformed text, such as a leading zero, a comma or a letter, gives 0x1001F.
    // Well-formed but unknown versions give 0x10021 below 3.0, as for 2.5 and 0.9, and 0x10022
    // above it, as for 3.1 and 10.0.
    const struct {
        const char* text;
        int32_t error;
    } cases[] = {{" 3.0", 0}, {" 2.0", 0}, {" 1.0", 0}, {"03.0", 0x1001F}, {"10.0", 0x10022}, {" 2.5", 0x10021},
                 {" 3,0", 0x1001F}, {" 3.1", 0x10022}, {" 0.9", 0x10021}, {"x3.0", 0x1001F}};
    for (const auto& c : cases) {
        Bytes b;
        b.Raw("Mervale Mesh").Raw(c.text).Text("n");
        // A 1.0 file goes straight from the name to its single level. A count written here would
        // be read as the start of that level.
        if (std::string(c.text) != " 1.0")
            b.I32(1);
        // Only a 3.0 level carries its own threshold, here 100; the older layouts leave it out.
        AppendLevel(b, std::string(c.text) == " 3.0", 100, 3, {{{0, 1, 2}, 0}});
        b.I32(1);
        AppendMaterial(b, "m", 1, 1, "");
        Loaded out;
        folder.Write("v.mesh", b.data);
        Load(folder.W("v.mesh"), out);
        EXPECT_EQ(out.error, c.error) << c.text;
    }
}

TEST_F(MeshFileTest, OlderVersionsGetThresholdsFromTheirLevelCount) {
    // Each threshold is half of the one before. Three levels start at 256. Ten levels start at 512
    // and end at 1, since nine halvings of 256 would end at half a pixel.
    const struct {
        int32_t levels;
        std::vector<int32_t> sizes;
    } cases[] = {{3, {256, 128, 64}}, {10, {512, 256, 128, 64, 32, 16, 8, 4, 2, 1}}};
    for (const auto& c : cases) {
        Bytes b;
        b.Raw("Mervale Mesh").Raw(" 2.0").Text("n").I32(c.levels);
        for (int32_t i = 0; i < c.levels; ++i)
            AppendLevel(b, false, 0, 3, {{{0, 1, 2}, 0}});
        b.I32(1);
        AppendMaterial(b, "m", 1, 1, "");
        Loaded out;
        folder.Write("v2.mesh", b.data);
        Load(folder.W("v2.mesh"), out);
        ASSERT_EQ(out.error, 0);
        ASSERT_EQ(out.levels.count, c.levels);
        for (int32_t i = 0; i < c.levels; ++i)
            EXPECT_EQ(out.levels[i]->sizeInPixels, c.sizes[size_t(i)]) << c.levels << " levels, level " << i;
    }
    // Version 1.0: one level without a count, threshold 256.
    Loaded& v1 = LoadBytes([] {
        Bytes b;
        b.Raw("Mervale Mesh").Raw(" 1.0").Text("n");
        AppendLevel(b, false, 0, 3, {{{0, 1, 2}, 0}}, 0x2);
        b.I32(1);
        AppendMaterial(b, "m", 1, 1, "");
        return b.data;
    }());
    ASSERT_EQ(v1.error, 0);
    ASSERT_EQ(v1.levels.count, 1);
    EXPECT_EQ(v1.levels[0]->sizeInPixels, 256);
    // 24-byte vertices: no texture coordinates, and the defaults for what the format lacks.
    const SMeshVertex& v = v1.levels[0]->GetVertices()[2];
    EXPECT_EQ(v.position.x, 2.0f);
    EXPECT_EQ(v.u, 0.0f);
    // The cast is needed because MeshVertexWeights takes a vertex that is not const; the weights
    // are only read here.
    EXPECT_EQ(MeshVertexWeights(const_cast<SMeshVertex&>(v))[0], 1.0f);
}

TEST_F(MeshFileTest, RunsOfFacesBecomeSubsets) {
    // Neighbouring faces with the same material share a subset: faces 0 and 1 give offset 0 and
    // count 6, and face 2 gives offset 6 and count 3. Face 3 uses material 0 again but does not
    // follow that run, so it gets a subset of its own at offset 9. Faces are not reordered to
    // merge them.
    const SMeshFace faces[] = {{{0, 1, 2}, 0}, {{1, 2, 3}, 0}, {{2, 3, 4}, 1}, {{3, 4, 5}, 0}};
    CItemArray<uint32_t> indices;
    CItemArray<SMeshSubset> subsets;
    MeshFacesToSubsets(faces, 4, indices, subsets);
    ASSERT_EQ(subsets.count, 3);
    const SMeshSubset expected[] = {{0, 0, 6}, {1, 6, 3}, {0, 9, 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(subsets[i].materialIndex, expected[i].materialIndex) << i;
        EXPECT_EQ(subsets[i].indexOffset, expected[i].indexOffset) << i;
        EXPECT_EQ(subsets[i].indexCount, expected[i].indexCount) << i;
    }
    ASSERT_EQ(indices.count, 12);
    // Index 6 is the first corner of face 2 and index 11 the last corner of face 3, which shows
    // that the face order is kept.
    EXPECT_EQ(indices[6], 2u);
    EXPECT_EQ(indices[11], 5u);
}

TEST_F(MeshFileTest, PowerAndGlossiness) {
    // The pairs fit glossiness = sqrt((power - 1) / 100): 101 gives 1, and 26 gives sqrt(0.25) =
    // 0.5. Powers below 1 would need the root of a negative number and give 0 instead.
    const std::pair<float, float> cases[] = {{1, 0}, {0.5f, 0}, {-3, 0}, {101, 1}, {26, 0.5f}};
    for (auto [power, gloss] : cases) {
        Bytes b;
        // Zero levels followed by one material is enough here, because the reader accepts a file
        // without geometry.
        b.Raw("Mervale Mesh").Raw(" 3.0").Text("n").I32(0).I32(1);
        AppendMaterial(b, "m", 1, power, "");
        Loaded out;
        folder.Write("p.mesh", b.data);
        Load(folder.W("p.mesh"), out);
        ASSERT_EQ(out.error, 0);
        EXPECT_NEAR(out.materials[0]->glossiness, gloss, 1e-6) << power;
        EXPECT_EQ(out.materials[0]->specularLevel, 1.0f);
    }
    // Writing glossiness 1 stores power 101, right after the material's four colours.
    CPtrList<CSimMeshLOD> levels;
    CPtrList<CSimMeshMaterial> materials;
    // The list has to own its items so that the appended material is freed together with it.
    materials.ownsItems = true;
    materials.Append(Material());
    materials[0]->glossiness = 1;
    int32_t error = -1;
    MeshFileWriteMESH(folder.W("w.mesh"), StrW(u"w"), levels, materials, &error);
    ASSERT_EQ(error, 0);
    const std::string bytes = folder.Read("w.mesh");
    float power;
    // The offset need not be aligned for a float, so the bytes are copied out instead of being
    // read through a cast pointer.
    std::memcpy(&power, bytes.data() + bytes.size() - 4 - 4, 4); // power, then the empty texture's count
    EXPECT_EQ(power, 101.0f);
}

TEST_F(MeshFileTest, TransparencyFromMaterialsAndTextures) {
    // The two textures differ in pixel format: the DXT1 file counts as opaque, the A8R8G8B8 one as
    // having alpha.
    WriteDds(folder.Path("dxt1.dds"), D3DFMT_DXT1);
    WriteDds(folder.Path("argb.dds"), D3DFMT_A8R8G8B8);
    folder.MakeFolder("folder.dds");
    // The type becomes 2 as soon as one material has a diffuse alpha below 1 or a texture with
    // alpha, and later opaque materials do not set it back. In the third case the first material
    // decides, although the two after it are opaque. A texture that cannot be read leaves the type
    // as it was.
    const struct {
        const char* what;
        std::vector<std::pair<float, std::string>> materials; // alpha, texture
        int32_t type;
    } cases[] = {
        {"opaque colours", {{1, ""}}, 0},
        {"half alpha", {{0.5f, "dxt1.dds"}}, 2},
        {"once transparent stays", {{0.5f, ""}, {1, "dxt1.dds"}, {1, ""}}, 2},
        {"DXT1 only", {{1, "dxt1.dds"}}, 0},
        {"texture with alpha", {{1, "argb.dds"}}, 2},
        {"missing texture keeps type", {{1, "absent.dds"}}, 0},
        // A texture name that names a folder made the image reader throw.
        {"folder as texture keeps type", {{1, "folder.dds"}}, 0},
    };
    for (const auto& c : cases) {
        Bytes b;
        b.Raw("Mervale Mesh").Raw(" 3.0").Text("n").I32(0).I32(int32_t(c.materials.size()));
        for (const auto& [alpha, texture] : c.materials)
            AppendMaterial(b, "m", alpha, 1, texture);
        Loaded out;
        folder.Write("t.mesh", b.data);
        Load(folder.W("t.mesh"), out);
        ASSERT_EQ(out.error, 0) << c.what;
        EXPECT_EQ(out.type, c.type) << c.what;
    }
    // Texture names gain the mesh file's folder.
    Loaded& one = LoadBytes([] {
        Bytes b;
        b.Raw("Mervale Mesh").Raw(" 3.0").Text("n").I32(0).I32(1);
        AppendMaterial(b, "m", 1, 1, "dxt1.dds");
        return b.data;
    }());
    EXPECT_TRUE(one.materials[0]->diffuseFile.Equals(folder.W("dxt1.dds")));
    // The binary format stores one texture per material, so no flag for a bump or light texture
    // may appear.
    EXPECT_EQ(one.materials[0]->textureFlags, uint32_t(kMaterialHasDiffuse));
}

TEST_F(MeshFileTest, NamesAreCodePage1252) {
    Bytes b;
    // 0x80 and 0x9F are the telling bytes: code page 1252 maps them to U+20AC and U+0178, while
    // Latin-1 would give control characters. A hex escape runs on through every hex digit that
    // follows, so the character after each one here must not be 0-9 or a-f.
    b.Raw("Mervale Mesh").Raw(" 3.0").Text("caf\xE9 \x80").I32(0).I32(1);
    AppendMaterial(b, "\x9Fm", 1, 1, "");
    Loaded& out = LoadBytes(b.data);
    ASSERT_EQ(out.error, 0);
    EXPECT_TRUE(out.name.EqualsChars(u"caf\u00E9 \u20AC"));
    EXPECT_TRUE(out.materials[0]->name.EqualsChars(u"\u0178m"));
}

TEST_F(MeshFileTest, ExtensionsChooseTheReader) {
    // The extension is compared without regard to case, so upper-case MESH still reaches the
    // binary reader.
    folder.Write("a.MESH", SmallMesh());
    Loaded upper;
    Load(folder.W("a.MESH"), upper);
    EXPECT_EQ(upper.error, 0);
    folder.Write("a.obj", SmallMesh());
    Loaded other;
    Load(folder.W("a.obj"), other);
    EXPECT_EQ(other.error, 0x1001E);
    // The content is a good binary mesh. The type still being -7 shows that the extension alone
    // led to the refusal.
    EXPECT_EQ(other.type, -7);
    // A binary file named as a structured one goes to the structured reader, which refuses it.
    folder.Write("a.MvMesh", SmallMesh());
    Loaded wrong;
    Load(folder.W("a.MvMesh"), wrong);
    EXPECT_NE(wrong.error, 0);
}

// Byte offsets into SmallMesh: after the signature, version, name ("small") and level count.
constexpr size_t kLevelStart = 12 + 4 + 4 + 5 + 4;
// Three 4-byte values precede the vertex count in a level: 29 + 12 = 41. These offsets hold only
// for SmallMesh as it stands and have to follow any change to its name, vertices or faces.
constexpr size_t kVertexCountAt = kLevelStart + 12;
// Skips the count itself and four vertices of 32 bytes: 41 + 4 + 128 = 173.
constexpr size_t kFaceCountAt = kVertexCountAt + 4 + 4 * 32;
// Skips the count and two faces of 16 bytes, each three indices and a material: 173 + 4 + 32 =
// 209.
constexpr size_t kMaterialCountAt = kFaceCountAt + 4 + 2 * 16;

// Overwrites four bytes in place, so the file keeps its length and all other values. The offset
// must leave four bytes before the end.
std::string Patched(size_t at, int32_t value) {
    std::string bytes = SmallMesh();
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
}

TEST_F(MeshFileTest, DamagedBinaryFilesAreRefused) {
    // The undamaged bytes have to load first; otherwise the errors below could come from something
    // other than the damage.
    ASSERT_EQ(LoadBytes(SmallMesh()).error, 0);
    // Impossible values give 0x1001F and data running past the end gives 0x10006, except for the
    // name's length, which gives 0x1001F. The huge counts also probe the size arithmetic: 1 << 28
    // faces of 16 bytes are 2^32 bytes, which wraps to 0 in 32 bits. With vertices 0 to 3 and one
    // material, index 4 and material 1 are the first invalid values.
    const struct {
        const char* what;
        std::string bytes;
        int32_t error;
    } cases[] = {
        {"signature", "Mervale Mosh" + SmallMesh().substr(12), 0x10020},
        {"level constant", Patched(kLevelStart, 4), 0x1001F},
        {"negative vertex count", Patched(kVertexCountAt, -1), 0x1001F},
        {"vertex count past the end", Patched(kVertexCountAt, 0x7FFFFFFF), 0x10006},
        {"negative face count", Patched(kFaceCountAt, -2), 0x1001F},
        {"face count past the end", Patched(kFaceCountAt, 1 << 28), 0x10006},
        {"index beyond the vertices", Patched(kFaceCountAt + 4 + 4, 4), 0x1001F},
        {"material beyond the materials", Patched(kFaceCountAt + 4 + 12, 1), 0x1001F},
        {"negative material count", Patched(kMaterialCountAt, -1), 0x1001F},
        {"material count past the end", Patched(kMaterialCountAt, 1000), 0x10006},
        {"level count past the end", Patched(kLevelStart - 4, 0x40000000), 0x10006},
        {"name past the end", Patched(16, 1000), 0x1001F},
        {"cut short", SmallMesh().substr(0, SmallMesh().size() - 3), 0x10006},
        {"cut in the signature", "Merv", 0x10006},
    };
    for (const auto& c : cases) {
        Loaded out;
        folder.Write("d.mesh", c.bytes);
        Load(folder.W("d.mesh"), out);
        EXPECT_EQ(out.error, c.error) << c.what;
    }
    Loaded missing;
    Load(folder.W("absent.mesh"), missing);
    EXPECT_NE(missing.error, 0);
}

// Two levels with blend data and tangents, two materials with textures, written as ".mvmesh".
void TwoLevelMesh(Loaded& mesh, const TempFolder& folder) {
    mesh.levels.Append(Level(10, {0, 1, 2, 2, 3, 4, 4, 5, 9}, {{0, 0, 6}, {1, 6, 3}}, 300, {0, 1, 2}));
    mesh.levels.Append(Level(4, {0, 1, 2, 1, 2, 3, 0, 2, 3, 0, 1, 3}, {{1, 0, 12}}, 60));
    // A tangent is set so that the round trips can tell a format that keeps it from one that drops
    // it.
    mesh.levels[0]->vertices[1].tangent = {1, 0, 0};
    // Only the paths are set. The structured writer copies these files and needs them on disk; the
    // binary writer does not.
    mesh.materials.Append(Material(folder.W("tex/d.png"), folder.W("tex/b.png")));
    mesh.materials.Append(Material(StrW(), StrW(), folder.W("tex/l.png")));
}

TEST_F(MeshFileTest, StructuredFilesRoundTripByteForByte) {
    folder.MakeFolder("tex");
    folder.MakeFolder("out");
    for (const char* t : {"tex/d.png", "tex/b.png", "tex/l.png"})
        folder.Write(t, std::string("texture ") + t);
    // An age of 50 hours sets the source well apart from the moment of copying, so a copy stamped
    // with the current time would be noticed.
    std::filesystem::last_write_time(folder.Path("tex/d.png"), std::filesystem::file_time_type::clock::now() -
                                                                    std::chrono::hours(50));
    Loaded source;
    TwoLevelMesh(source, folder);
    int32_t error = -1;
    MeshFileWriteMVMESH(folder.W("out/a.mvmesh"), StrW(u"two"), source.levels, source.materials, 1, &error);
    ASSERT_EQ(error, 0);
    // The textures are copied beside the file with their times.
    for (const char* t : {"d.png", "b.png", "l.png"}) {
        EXPECT_EQ(folder.Read(std::string("out/") + t), folder.Read(std::string("tex/") + t)) << t;
        // File times keep 100 ns steps.
        const auto difference = std::filesystem::last_write_time(folder.Path(std::string("out/") + t)) -
                                std::filesystem::last_write_time(folder.Path(std::string("tex/") + t));
        EXPECT_LT(std::chrono::abs(difference), std::chrono::nanoseconds(100)) << t;
    }
    Loaded back;
    Load(folder.W("out/a.mvmesh"), back);
    ASSERT_EQ(back.error, 0);
    EXPECT_TRUE(back.name.EqualsChars(u"two"));
    EXPECT_EQ(back.type, 1);
    ASSERT_EQ(back.levels.count, 2);
    ASSERT_EQ(back.materials.count, 2);
    EXPECT_EQ(back.levels[1]->sizeInPixels, 60);
    // Comparing whole vertices byte by byte covers the blend data and the tangent as well as
    // position and texture coordinates.
    EXPECT_EQ(std::memcmp(back.levels[0]->GetVertices(), source.levels[0]->GetVertices(), 10 * sizeof(SMeshVertex)), 0);
    EXPECT_EQ(back.levels[0]->subsets[1].indexOffset, 6);
    // The loaded path names the copy in out/, not the source in tex/, so the saved mesh no longer
    // depends on the original textures.
    EXPECT_TRUE(back.materials[0]->bumpFile.Equals(folder.W("out/b.png")));
    EXPECT_EQ(back.materials[1]->specularLevel, 0.75f);
    // Writing what was read gives the same bytes.
    MeshFileWriteMVMESH(folder.W("out/b.mvmesh"), back.name, back.levels, back.materials, back.type, &error);
    ASSERT_EQ(error, 0);
    // Both files lie in out/ and the loaded materials already point there, so the second save
    // finds its textures in place and stores the same links.
    EXPECT_EQ(folder.Read("out/a.mvmesh"), folder.Read("out/b.mvmesh"));
}

TEST_F(MeshFileTest, BinaryRoundTripKeepsGeometryAndDropsTheRest) {
    Loaded source;
    TwoLevelMesh(source, folder);
    // Two subsets of one material in a row come back as one.
    source.levels[1]->subsets[0].indexCount = 6;
    // The two subsets now cover indices 0 to 5 and 6 to 11 with the same material. The binary
    // format stores a material per face, not subsets, so the border between them is lost and one
    // subset comes back.
    source.levels[1]->subsets.Add({1, 6, 6});
    int32_t error = -1;
    MeshFileWriteMESH(folder.W("r.mesh"), StrW(u"r"), source.levels, source.materials, &error);
    ASSERT_EQ(error, 0);
    Loaded back;
    Load(folder.W("r.mesh"), back);
    ASSERT_EQ(back.error, 0);
    ASSERT_EQ(back.levels.count, 2);
    EXPECT_EQ(back.levels[0]->sizeInPixels, 300);
    EXPECT_EQ(back.levels[1]->subsets.count, 1);
    EXPECT_EQ(back.levels[0]->subsets.count, 2);
    const SMeshVertex& v = back.levels[0]->GetVertices()[1];
    EXPECT_EQ(v.position.x, source.levels[0]->GetVertices()[1].position.x);
    EXPECT_EQ(v.u, source.levels[0]->GetVertices()[1].u);
    EXPECT_EQ(v.tangent.x, 0.0f);
    uint8_t blend[4];
    MeshVertexGetBlendIndices(v, blend);
    EXPECT_EQ(blend[0], 0);
    EXPECT_EQ(back.materials[0]->specularLevel, 1.0f);
    EXPECT_EQ(back.materials[0]->heightFactor, 0.0f);
    EXPECT_EQ(back.materials[0]->bumpFile.length, 0);
    // The source path was tex/d.png. Only the file name is stored, and the reader puts the mesh
    // file's own folder before it, so the subfolder is lost.
    EXPECT_TRUE(back.materials[0]->diffuseFile.Equals(folder.W("d.png")));
    // Glossiness is stored as a power, 0.5 as 1 + 100 * 0.25 = 26, and turned back on loading, so
    // only a near match can be asked for.
    EXPECT_NEAR(back.materials[0]->glossiness, 0.5f, 1e-6);
}

// A level made from data whose subsets covered 3 of its 9 indices wrote a face count of 3 and one face.
TEST_F(MeshFileTest, BinaryWriterStoresOnlyTheFacesItsSubsetsCover) {
    Loaded source;
    // Nine indices make three faces, but the subset covers only the first. The stored face count
    // has to be 1: with a count of 3 the reader would take the bytes after that face for two more.
    source.levels.Append(Level(5, {0, 1, 2, 1, 2, 3, 2, 3, 4}, {{0, 0, 3}}));
    source.materials.Append(Material());
    int32_t error = -1;
    MeshFileWriteMESH(folder.W("part.mesh"), StrW(u"p"), source.levels, source.materials, &error);
    ASSERT_EQ(error, 0);
    Loaded back;
    Load(folder.W("part.mesh"), back);
    ASSERT_EQ(back.error, 0);
    EXPECT_EQ(back.levels[0]->GetIndexCount(), 3);
}

// A structured file written value by value, with hooks to damage one part.
struct StructuredSpec {
    // This is the newest version the reader accepts. 0x01000000 is the older layout, and
    // 0x01000002 is already refused.
    uint32_t version = 0x01000001;
    uint32_t transparency = 1;
    // Written as given, even when it does not match the number of levels that follow.
    int32_t levelCount = 1;
    std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3};
    std::vector<SMeshSubset> subsets = {{0, 0, 6}};
    int32_t subsetCount = -100; // -100: the subsets' own count
    int32_t materialCount = 1;
};

// Returns the writer's own error. A damaged spec still has to write without one, so that a test
// can blame the reader for what follows.
int32_t WriteStructured(const StrW& path, const StructuredSpec& s) {
    // The entries describe the vertex struct from which WriteStructArray takes its data, so their
    // order and types have to match it. The last entry marks the end.
    static const SKDQStructMember members[] = {
        {u"Pos", kKDQFloat3},     {u"Normal", kKDQFloat3},   {u"Tex", kKDQFloat2},     {u"Indices0", kKDQUInt8},
        {u"Indices1", kKDQUInt8}, {u"Indices2", kKDQUInt8},  {u"Indices3", kKDQUInt8}, {u"Weights", kKDQFloat4},
        {u"Tangent", kKDQFloat3}, {u"Binormal", kKDQFloat3}, {nullptr, kKDQStructDefEnd}};
    int32_t error = 0;
    CKDQFileWriter w(&path, 0, nullptr, 0, &error);
    const StrW header(u"Mervale KDQ Mesh"), name(u"s"), empty;
    // Four vertices make 3 the highest valid index, so the default indices fit and a 4 does not.
    SMeshVertex vertices[4] = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(1, 1, 0), Vertex(0, 1, 0)};
    w.WriteStr(u"FileHeader", &header, &error);
    w.WriteVersion(u"FileVersion", s.version, &error);
    w.WriteStr(u"Name", &name, &error);
    // The oldest version stores a yes/no flag where later ones store a type; the reader turns a
    // set flag into type 2.
    if (s.version == 0x01000000)
        w.WriteBool(u"Transparent", 1, &error);
    else
        w.WriteUInt32(u"TransparencyType", s.transparency, &error);
    w.WriteStructDef(u"VertexMeshStructBumpBlnd", members, &error);
    w.WriteInt32(u"LODCount", s.levelCount, &error);
    // The count above is written unchanged, but this loop runs from zero to four times. A count of
    // -1 or 0x7FFFFFFF can therefore be stored without writing billions of levels.
    for (int32_t l = 0; l < std::max(s.levelCount, 0) && l < 4; ++l) {
        w.WriteInt32(u"SizeInPixels", 256, &error);
        w.WriteStructArray(u"Vertices", members, 4, vertices, &error);
        w.WriteUInt32Array(u"Indices", int32_t(s.indices.size()), s.indices.data(), &error);
        w.WriteInt32(u"MaterialCount", s.subsetCount == -100 ? int32_t(s.subsets.size()) : s.subsetCount, &error);
        for (const SMeshSubset& sub : s.subsets) {
            w.WriteUInt32(u"MaterialIndex", sub.materialIndex, &error);
            w.WriteInt32(u"IndexOffset", sub.indexOffset, &error);
            w.WriteInt32(u"IndexCount", sub.indexCount, &error);
        }
    }
    w.WriteInt32(u"MaterialCount", s.materialCount, &error);
    const SFloat3 c3 = {0.5f, 0.5f, 0.5f};
    const SFloat4 c4 = {0.5f, 0.5f, 0.5f, 1};
    for (int32_t m = 0; m < std::max(s.materialCount, 0) && m < 4; ++m) {
        w.WriteStr(u"Name", &name, &error);
        w.WriteFloat3(u"Ambient", &c3, &error);
        w.WriteFloat4(u"Diffuse", &c4, &error);
        w.WriteFloat3(u"Emissive", &c3, &error);
        w.WriteFloat(u"Glossiness", 0.5f, &error);
        w.WriteFloat3(u"Specular", &c3, &error);
        w.WriteFloat(u"SpecularLevel", 1, &error);
        w.WriteFloat(u"HeightFactor", 0, &error);
        w.WriteFileLink(u"TextureDiffuseFileName", &empty, &error);
        w.WriteFileLink(u"TextureBumpFileName", &empty, &error);
        w.WriteFileLink(u"TextureLightFileName", &empty, &error);
    }
    w.Finish(&error);
    return error;
}

TEST_F(MeshFileTest, StructuredFilesAreChecked) {
    // Each case starts from the default spec and changes one thing, so its error can be traced to
    // that change.
    const auto with = [](auto change) {
        StructuredSpec s;
        change(s);
        return s;
    };
    // The type column shows how far the reader got. A refused version stops it before the type is
    // read, so -7 stays; damage further on leaves the 0 that a stored 1 turns into. The subsets
    // have to cover all six indices without a gap and in whole faces: {0,3} and {4,2} miss index
    // 3, while {0,4} and {4,2} cover everything but cut a face.
    const struct {
        const char* what;
        StructuredSpec spec;
        int32_t error;
        int32_t type;
    } cases[] = {
        {"good", {}, 0, 0},
        {"version 1.0.0.0", with([](auto& s) { s.version = 0x01000000; }), 0, 2},
        {"unusable type keeps the caller's", with([](auto& s) { s.transparency = 7; }), 0, -7},
        {"newer version", with([](auto& s) { s.version = 0x01000002; }), 0x10022, -7},
        {"older version", with([](auto& s) { s.version = 0x00090000; }), 0x10021, -7},
        {"index beyond the vertices", with([](auto& s) { s.indices[4] = 4; }), 0x1001F, 0},
        {"material beyond the materials", with([](auto& s) { s.subsets[0].materialIndex = 1; }), 0x1001F, 0},
        {"subsets leave a gap", with([](auto& s) { s.subsets = {{0, 0, 3}, {0, 4, 2}}; }), 0x1001F, 0},
        {"subsets fall short", with([](auto& s) { s.subsets = {{0, 0, 3}}; }), 0x1001F, 0},
        {"subset count not a multiple of 3", with([](auto& s) { s.subsets = {{0, 0, 4}, {0, 4, 2}}; }), 0x1001F, 0},
        {"negative level count", with([](auto& s) { s.levelCount = -1; }), 0x1001F, 0},
        {"level count past the end", with([](auto& s) { s.levelCount = 0x7FFFFFFF; }), 0x10006, 0},
        {"negative subset count", with([](auto& s) { s.subsetCount = -5; }), 0x1001F, 0},
        {"subset count past the end", with([](auto& s) { s.subsetCount = 0x7FFFFFFF; }), 0x10006, 0},
        {"negative material count", with([](auto& s) { s.materialCount = -1; }), 0x1001F, 0},
        {"material count past the end", with([](auto& s) { s.materialCount = 0x7FFFFFFF; }), 0x10006, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(WriteStructured(folder.W("s.mvmesh"), c.spec), 0) << c.what;
        Loaded out;
        Load(folder.W("s.mvmesh"), out);
        EXPECT_EQ(out.error, c.error) << c.what;
        EXPECT_EQ(out.type, c.type) << c.what;
    }
    // A file without levels loads; the mesh manager refuses it.
    ASSERT_EQ(WriteStructured(folder.W("e.mvmesh"), with([](auto& s) { s.levelCount = 0; })), 0);
    Loaded empty;
    Load(folder.W("e.mvmesh"), empty);
    EXPECT_EQ(empty.error, 0);
    EXPECT_EQ(empty.levels.count, 0);
}

TEST_F(MeshFileTest, StructuredReaderRefusesTextFilesAndOtherKinds) {
    {
        // The block ends the writer's life before the file is loaded.
        int32_t error = 0;
        const StrW path = folder.W("t.mvmesh"), header(u"Mervale KDQ Mesh");
        // The 2, where the other writers here pass 0, is what makes this a text file. Its header
        // string is the right one, so the refusal is about the form.
        CKDQFileWriter w(&path, 2, nullptr, 0, &error);
        w.WriteStr(u"FileHeader", &header, &error);
        w.Finish(&error);
        ASSERT_EQ(error, 0);
    }
    Loaded text;
    Load(folder.W("t.mvmesh"), text);
    EXPECT_EQ(text.error, 0x1001F);
    {
        int32_t error = 0;
        // This file has the right form and a valid version but another header string, which gives
        // the same 0x10020 as a wrong signature in a binary file.
        const StrW path = folder.W("k.mvmesh"), header(u"Mervale KDQ Scn");
        CKDQFileWriter w(&path, 0, nullptr, 0, &error);
        w.WriteStr(u"FileHeader", &header, &error);
        w.WriteVersion(u"FileVersion", 0x01000001, &error);
        w.Finish(&error);
    }
    Loaded kind;
    Load(folder.W("k.mvmesh"), kind);
    EXPECT_EQ(kind.error, 0x10020);
}

TEST_F(MeshFileTest, AFailedSaveKeepsTheOldFile) {
    folder.MakeFolder("tex");
    // The copy of d.png cannot replace a folder, so the save fails at its textures. The old mesh
    // must not have been overwritten by then.
    folder.MakeFolder("out/d.png"); // a folder where the texture copy must go
    folder.Write("tex/d.png", "texture");
    folder.Write("out/keep.mvmesh", "old");
    Loaded source;
    TwoLevelMesh(source, folder);
    int32_t error = 0;
    MeshFileWriteMVMESH(folder.W("out/keep.mvmesh"), StrW(u"k"), source.levels, source.materials, 0, &error);
    EXPECT_NE(error, 0);
    EXPECT_EQ(folder.Read("out/keep.mvmesh"), "old");
    int entries = 0;
    // The folder named d.png is not a regular file and is not counted, which leaves keep.mvmesh as
    // the only entry. A leftover temporary file would make it two.
    for (const auto& e : std::filesystem::directory_iterator(folder.Path("out")))
        entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1) << "no temporary file stays behind";
}

} // namespace
