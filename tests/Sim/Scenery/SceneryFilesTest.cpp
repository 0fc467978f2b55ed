// The scenery file header block (written and read back in both forms, kinds and versions refused)
// and the tile file's layout, read back by a Python reader written from the layout table.
#include "Sim/Scenery/SceneryFileHeader.h"
#include "Sim/Scenery/SceneryTileFile.h"
#include "Sim/Scenery/SimSceneryMaterial.h"
#include "foundation/core/ErrorCodes.h"

#include "kdqfile/KDQFileWriter.h"
#include "korvanel/SimScenery.h"
#include "support/RunTool.h"
#include "support/TempFolder.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// Writes scenery headers and tile files to a temporary folder and checks them by reading them
// back. Headers go through the library's own loader, so those tests cover the round trip, the
// refusals and the appending of positions. Tile files are parsed by a separate Python script, so a
// layout mistake in the writer cannot be hidden by the same mistake in a reader. Paths are built
// as UTF-8 and pass through this helper, which converts them from code page 65001 with the length
// in bytes.
StrW Wide(const std::string& text) { return StrW(text.c_str(), int32_t(text.size()), 65001); }

// Write produces a file with a chosen form, kind and version, and Load reads it into a header and
// returns the error code. An ASSERT inside Write leaves only Write, so the calling test carries on
// and fails again at its own checks.
class SceneryHeaderFile : public StartedLibrary {
protected:
    // mode 0 binary, 2 text.
    // Without a header: keys with the given start position count and no positions.
    void Write(const std::string& name, int32_t mode, const char16_t* kind, uint32_t version, ISceneryFileHeader* header,
               int32_t count = 0) {
        const StrW path = Wide(folder.Path(name));
        int32_t error = 0;
        CKDQFileWriter writer(&path, mode, nullptr, 0, &error);
        ASSERT_EQ(error, 0);
        const StrW kindText(kind);
        // Kind and version come before the header fields, and both are parameters so that a test
        // can write files the loader must refuse.
        ASSERT_TRUE(writer.WriteStr(u"FileHeader", &kindText, &error));
        ASSERT_TRUE(writer.WriteVersion(u"FileVersion", version, &error));
        if (header) {
            SceneryFileHeaderWrite(&writer, header, &error);
        } else {
            // A header whose count says otherwise than its records.
            const StrW name(u"n");
            // Fixed values that a test can recognise after loading, such as product 2; the count
            // is written last and no position records follow it.
            const KvGUID guid{};
            const SDouble3 origin{};
            writer.WriteStr(u"Name", &name, &error);
            writer.WriteGUID(u"GUID", &guid, &error);
            writer.WriteGeo3(u"Origin", &origin, &error);
            writer.WriteVersion(u"Version", 1, &error);
            writer.WriteUInt32(u"ProductID", 2, &error);
            writer.WriteInt32(u"BoatStartPositionCount", count, &error);
        }
        ASSERT_EQ(error, 0);
        // The file counts as written only once Finish succeeds.
        ASSERT_TRUE(writer.Finish(&error));
    }
    int32_t Load(const std::string& name, bool refuseText, ISceneryFileHeader* header) {
        const StrW path = Wide(folder.Path(name));
        // Starts at -1, so a return of 0 proves that the loader set it.
        int32_t error = -1;
        // The handle is the address of the CObject base. The static_cast comes first because it
        // may adjust the pointer, which a reinterpret_cast straight from the interface would not
        // do.
        SimSceneryLoadFileHeader(&path, refuseText, reinterpret_cast<KvSceneryFileHeader*>(static_cast<CObject*>(header)),
                                 &error);
        return error;
    }
    // The values are picked to expose lossy storage: accented letters, an empty position name,
    // negative coordinates, and a product ID above the signed 32-bit range.
    static void Fill(CSceneryFileHeader& h) {
        const StrW name(u"Île de Ré"), a(u"Harbour"), b(u"");
        h.SetName(&name);
        const KvGUID guid = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
        h.SetGUID(&guid);
        const SDouble3 origin = {0.8, -0.02, 12.5};
        h.SetOrigin(&origin);
        const uint32_t version = 0x02010003;
        h.SetVersion(&version);
        h.SetProductID(0xFFFFFFF0u);
        const SDouble2 pa = {0.81, -0.021}, pb = {0.79, -0.019};
        h.AddBoatStartPosition(&a, &pa, 1.25f);
        h.AddBoatStartPosition(&b, &pb, -3.0f);
    }
    TempFolder folder;
};

TEST_F(SceneryHeaderFile, AHeaderReadsBackInBothFormsAndASecondLoadAppendsPositions) {
    // Both forms must return the same values; the doubles are compared exactly, so the text form
    // may not round them either.
    for (int32_t mode : {0, 2}) {
        CSceneryFileHeader written;
        Fill(written);
        Write("s.scn", mode, u"Mervale KDQ Scn", kSceneryFileVersion, &written);
        KvSceneryFileHeader* handle = SimSceneryFileHeaderCreate();
        // The handle is turned back into the interface it was made from; the test owns the object
        // and deletes it at the end of each round.
        auto* read = KvInterfaceOf<ISceneryFileHeader>(handle);
        ASSERT_EQ(Load("s.scn", false, read), 0) << "mode " << mode;
        EXPECT_TRUE(read->GetName()->Equals(written.Name));
        EXPECT_EQ(std::memcmp(read->GetGUID(), &written.guid, 16), 0);
        EXPECT_EQ(read->GetOrigin()->z, 12.5);
        EXPECT_EQ(read->GetOrigin()->x, 0.8);
        EXPECT_EQ(read->GetProductID(), 0xFFFFFFF0u);
        uint32_t v = 0;
        read->GetVersion(&v);
        EXPECT_EQ(v, 0x02010003u);
        // The file format version is separate from the scenery's own version read just before.
        read->GetFileVersion(&v);
        EXPECT_EQ(v, kSceneryFileVersion);
        ASSERT_EQ(read->GetBoatStartPositionCount(), 2);
        StrW name;
        SDouble2 p;
        float rz;
        // Index 1 is the second position, the one with the empty name.
        read->GetBoatStartPosition(1, &name, &p, &rz);
        EXPECT_EQ(name.length, 0);
        EXPECT_EQ(p.y, -0.019);
        EXPECT_EQ(rz, -3.0f);
        // Loading into the same header does not clear its positions: 2 + 2 = 4, and index 2 is the
        // first one of the second load, "Harbour" again.
        ASSERT_EQ(Load("s.scn", false, read), 0);
        EXPECT_EQ(read->GetBoatStartPositionCount(), 4);
        read->GetBoatStartPosition(2, &name, &p, &rz);
        EXPECT_TRUE(name.EqualsChars(u"Harbour"));
        delete read;
    }
}

// A lower version, a higher version, a wrong kind and a refused text form each have their own
// error code. The kind must match in full and in case: an added "D" or a small "m" is enough for
// refusal.
TEST_F(SceneryHeaderFile, OtherKindsVersionsAndTheRefusedTextFormLeaveTheHeaderEmpty) {
    CSceneryFileHeader source;
    Fill(source);
    struct Case {
        const char* file;
        int32_t mode;
        const char16_t* kind;
        uint32_t version;
        bool refuseText;
        int32_t error;
    } cases[] = {
        {"old.scn", 0, u"Mervale KDQ Scn", 0x01000001, false, 0x10021},
        {"new.scn", 0, u"Mervale KDQ Scn", 0x01000003, false, 0x10022},
        {"design.scn", 0, u"Mervale KDQ ScnD", kSceneryFileVersion, false, 0x10020},
        {"lower.scn", 0, u"mervale KDQ Scn", kSceneryFileVersion, false, 0x10020},
        {"text.scn", 2, u"Mervale KDQ Scn", kSceneryFileVersion, true, 0x1001F},
    };
    for (const Case& c : cases) {
        Write(c.file, c.mode, c.kind, c.version, &source);
        // A new header for each case, so that a value left from an earlier load cannot hide or
        // fake a failure.
        CSceneryFileHeader h;
        EXPECT_EQ(Load(c.file, c.refuseText, &h), c.error) << c.file;
        // A refused file must not leave a half-filled header, even though the source holds two
        // positions and a name.
        EXPECT_EQ(h.GetBoatStartPositionCount(), 0) << c.file;
        EXPECT_EQ(h.Name.length, 0) << c.file;
        EXPECT_EQ(h.FileVersion, 0u) << c.file;
    }
    CSceneryFileHeader h;
    // For a file that does not exist, just some error is required, not a particular code.
    EXPECT_NE(Load("missing.scn", false, &h), 0);
}

// The product ID of 2 shows that the fields ahead of the count were still read. The files are
// binary, so passing true for refuseText does not stop them.
TEST_F(SceneryHeaderFile, ACountOfZeroOrLessReadsNoPositions) {
    for (int32_t count : {0, -5}) {
        Write("c.scn", 0, u"Mervale KDQ Scn", kSceneryFileVersion, nullptr, count);
        CSceneryFileHeader h;
        EXPECT_EQ(Load("c.scn", true, &h), 0);
        EXPECT_EQ(h.GetBoatStartPositionCount(), 0);
        EXPECT_EQ(h.ProductID, 2u);
    }
}

// The tile file.
class TileMaterial : public ISceneryTileBaseMaterial {
public:
    // Gloss 0.75 and specular 0.25 have exact float values, so they can be compared and printed
    // without rounding. The two names are the texture paths the save has to copy.
    TileMaterial(const StrW& normal, const StrW& diffuse) : material(StrW(u"base"), 0.75f, 0.25f, normal, diffuse) {}
    // With built set to false it returns null, which acts out a material whose run-time part does
    // not exist. Otherwise the pointer refers to the member and is valid as long as this object.
    CSimSceneryBaseMaterial* GetSimMaterial() override { return built ? &material : nullptr; }
    CSimSceneryBaseMaterial material;
    bool built = true;
};

// Parses a tile file by the layout table with Python's struct module and prints its fields.
const char kTileReader[] = R"(
import struct, sys
d = open(sys.argv[1], 'rb').read()
o = 0
def take(fmt):
    global o
    v = struct.unpack_from('<' + fmt, d, o); o += struct.calcsize('<' + fmt); return v
ident = d[0:20].decode('ascii'); o = 20
version, = take('I'); gloss, spec = take('ff')
n, = take('i'); normal = d[o:o + 2 * n].decode('utf-16-le'); o += 2 * n
m, = take('i'); diffuse = d[o:o + 2 * m].decode('utf-16-le'); o += 2 * m
V, = take('I'); base = [take('8fi') for _ in range(V)]
I, = take('I'); wide = V > 65535; idx = list(take(('I' if wide else 'H') * I)) if I else []
W, = take('I'); det = [take('9f') for _ in range(W)]
R, = take('I'); ranges = [take('3i') for _ in range(R)]
J, = take('I'); dwide = W > 65535; didx = list(take(('I' if dwide else 'H') * J)) if J else []
print(ident, hex(version), gloss, spec, normal or '-', diffuse or '-', V, I, 4 if wide else 2, W, R, J,
      4 if dwide else 2, o == len(d), len(d))
print(base[:1], idx[:6], idx[-1:] if idx else [], ranges, didx[:3], det[:1])
)";

// Gives the tile tests a temporary folder and a way to run the Python reader on a saved file.
class SceneryTileFileTest : public StartedLibrary {
protected:
    std::string Parse(const std::string& file) {
        const std::string script = folder.Path("reader.py");
        // The temporary stream closes at the end of this statement, so the whole script is on disk
        // before Python starts.
        std::ofstream(script) << kTileReader;
        std::string output;
        // The script stops with an error if the file ends before a field does, and that shows here
        // as a non-zero exit code.
        EXPECT_EQ(RunTool("python3 '" + script + "' '" + file + "'", "", output), 0);
        return output;
    }
    TempFolder folder;
};

TEST_F(SceneryTileFileTest, AnEmptyTileHoldsTheHeaderNamesAndFiveZeroCounts) {
    const StrW none;
    TileMaterial base(none, none);
    SSceneryTileMesh mesh;
    mesh.baseMaterial = &base;
    const std::string path = folder.Path("empty.MVSCNTILE");
    int32_t error = -1;
    SceneryTileFileSave(Wide(path), mesh, &error);
    ASSERT_EQ(error, 0);
    // The fours are version, gloss, specular and the two name lengths, then come the five counts:
    // 20 + 20 + 20 = 60 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 20u + 4 + 4 + 4 + 4 + 4 + 5 * 4);
    std::ifstream in(path, std::ios::binary);
    char bytes[32];
    // 32 bytes cover the 20-character identifier, the version, gloss and specular. The identifier
    // has no terminating zero, hence the explicit length.
    in.read(bytes, 32);
    EXPECT_EQ(std::string(bytes, 20), "Zor5_SceneryTileFile");
    uint32_t version;
    float gloss;
    std::memcpy(&version, bytes + 20, 4);
    std::memcpy(&gloss, bytes + 24, 4);
    EXPECT_EQ(version, 0x01000000u);
    EXPECT_EQ(gloss, 0.75f);
}

// The base pass changes width between the two rounds while the detail pass, with 4 vertices, stays
// at 2 bytes. The width depends on the vertex count and not on the largest index: with 65536
// vertices the last index is 65535, which would still fit in 16 bits, yet 4 bytes are expected.
TEST_F(SceneryTileFileTest, IndexWidthFollowsEachPassAndTexturesAreCopiedWritableWithTheirTimes) {
    // Base textures: the diffuse one read-only at its source; an old copy waits in the tile folder.
    std::filesystem::create_directories(folder.Path("src"));
    std::filesystem::create_directories(folder.Path("tiles"));
    const std::string diffuse = folder.Path("src/Base_dm.dds");
    std::ofstream(diffuse) << "diffuse texture";
    std::ofstream(folder.Path("tiles/Base_dm.dds")) << "old";
    chmod(diffuse.c_str(), 0444);
    // Moved five hours back so that a copy stamped with the current time would be noticed.
    const auto sourceTime = std::filesystem::last_write_time(diffuse) - std::chrono::hours(5);
    std::filesystem::last_write_time(diffuse, sourceTime);
    // The empty normal texture is stored as a name of length 0, which the reader prints as "-".
    TileMaterial base(StrW(), Wide(diffuse));
    for (int32_t vertices : {65535, 65536}) {
        std::vector<SSceneryTileVertex> v(size_t(vertices), SSceneryTileVertex{1, 2, 3, 0, 0, 1, 0.5f, 0.5f, -1});
        std::vector<uint32_t> indices = {0, 1, uint32_t(vertices - 1)};
        std::vector<SSceneryTileDetailVertex> dv(4, SSceneryTileDetailVertex{1, 2, 3, 0, 0, 1, {0, 0}, 1});
        std::vector<uint32_t> detail = {0, 1, 2, 1, 2, 3};
        SSceneryTileMesh mesh;
        mesh.baseMaterial = &base;
        mesh.vertexCount = vertices;
        // The mesh holds plain pointers to these vectors, so they have to live until the save
        // returns.
        mesh.vertices = v.data();
        mesh.indexCount = 3;
        mesh.indices = indices.data();
        mesh.detailVertexCount = 4;
        mesh.detailVertices = dv.data();
        mesh.ranges.Add({6, 4, 3});
        mesh.detailIndexCount = 6;
        mesh.detailIndices = detail.data();
        const std::string path = folder.Path("tiles/t.MVSCNTILE");
        int32_t error = -1;
        SceneryTileFileSave(Wide(path), mesh, &error);
        ASSERT_EQ(error, 0);
        // Worked out here from the count rule, so the file's own width is checked against it.
        const std::string wide = vertices > 65535 ? "4" : "2";
        std::istringstream lines(Parse(path));
        std::string first, second;
        std::getline(lines, first);
        std::getline(lines, second);
        // The stored texture name is the bare file name without its folder, 11 characters or 22
        // bytes. A vertex takes 36 bytes in both passes, a range 12. For 65535 vertices that makes
        // 2359260 + 256 = 2359516 bytes. "True" means the reader ended exactly at the end of the
        // file.
        EXPECT_EQ(first, "Zor5_SceneryTileFile 0x1000000 0.75 0.25 - Base_dm.dds " + std::to_string(vertices) + " 3 " +
                             wide + " 4 1 6 2 True " +
                             std::to_string(20 + 4 + 8 + 4 + 4 + 22 + 4 + 36 * vertices + 4 + 3 * std::stoi(wide) + 4 +
                                            36 * 4 + 4 + 12 + 4 + 12))
            << second;
        // The last index must come back unchanged at either width.
        EXPECT_NE(second.find("[0, 1, " + std::to_string(vertices - 1) + "]"), std::string::npos) << second;
        EXPECT_NE(second.find("[(6, 4, 3)]"), std::string::npos) << second;
    }
    // The text "old" must have been replaced by the source's content.
    const std::string copy = folder.Path("tiles/Base_dm.dds");
    std::ifstream in(copy);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "diffuse texture");
    // Times are kept to the 100 ns of the file stamps.
    EXPECT_LT(std::chrono::abs(std::filesystem::last_write_time(copy) - sourceTime), std::chrono::microseconds(1));
    // The source has mode 0444; a copy that took over its permissions would lack the owner's write
    // bit.
    EXPECT_NE(std::filesystem::status(copy).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
}

// The texture problem must come to light before the existing tile is replaced, so a failed save
// costs the user nothing. The error starts at 0, so the save itself has to set it.
TEST_F(SceneryTileFileTest, AMissingTextureKeepsTheOldFileAndReportsTheError) {
    const std::string path = folder.Path("t.MVSCNTILE");
    std::ofstream(path) << "previous";
    TileMaterial base(Wide(folder.Path("missing_nm.dds")), StrW());
    SSceneryTileMesh mesh;
    mesh.baseMaterial = &base;
    int32_t error = 0;
    SceneryTileFileSave(Wide(path), mesh, &error);
    EXPECT_NE(error, 0);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "previous");
}

// A tile without a base material, or with one whose textures were never built, is refused before
// anything is written: the old file stays.
TEST_F(SceneryTileFileTest, ABaseMaterialWithoutItsRunTimeMaterialIsRefused) {
    const std::string path = folder.Path("t.MVSCNTILE");
    TileMaterial unbuilt{StrW(), StrW()};
    unbuilt.built = false;
    // The casts give both list entries one type, which the braced list needs for its deduction.
    for (ISceneryTileBaseMaterial* material : {static_cast<ISceneryTileBaseMaterial*>(&unbuilt),
                                               static_cast<ISceneryTileBaseMaterial*>(nullptr)}) {
        // Written again for each material, so the second case does not depend on what the first
        // one left.
        std::ofstream(path) << "previous";
        SSceneryTileMesh mesh;
        mesh.baseMaterial = material;
        int32_t error = 0;
        SceneryTileFileSave(Wide(path), mesh, &error);
        EXPECT_EQ(error, kErrorInvalidParameter);
        std::ifstream in(path);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "previous");
    }
}

} // namespace
