// The effect compile cache: first creation compiles and stores, later ones load; every cause of a
// stale record recompiles and replaces the whole record; damaged files and failing steps.
#include "Q3D/Q3DEffectSources.h"
#include "Q3D/Q3DEffects.h"
#include "Q3D/Q3DFX.h"

#include "OverlayFixture.h"

#include "foundation/registry/RegistryApp.h"
#include "platform/FileSystem.h"
#include "platform/d3d9/D3DX9.h"
#include "support/RegistryFolder.h"
#include "support/TempFolder.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

namespace {

// A constant at namespace scope needs no capture, so the captureless lambdas in the table of stale
// causes can use it too.
constexpr int32_t kUser = kRegKindUserProgram;

// XORs each byte with a key that goes up by one per byte and wraps from 255 to 0, since it is a
// uint8_t. XOR undoes itself, so this loop and the one in Scrambled do the same work on different
// input types.
std::vector<uint8_t> Unscrambled(const uint8_t* stored, size_t count) {
    std::vector<uint8_t> out(count);
    uint8_t key = kQ3DEffectScrambleStart;
    for (size_t i = 0; i < count; ++i, ++key)
        out[i] = stored[i] ^ key;
    return out;
}

// The count is text.size(), which leaves out the terminating null; the probe passes that same size
// on to CreateEffect.
std::vector<uint8_t> Scrambled(const std::string& text) {
    std::vector<uint8_t> out(text.size());
    uint8_t key = kQ3DEffectScrambleStart;
    for (size_t i = 0; i < text.size(); ++i, ++key)
        out[i] = uint8_t(text[i]) ^ key;
    return out;
}

// What the layer's compiler makes of a source with the tool effects' flags.
std::vector<uint8_t> Compiled(const std::vector<uint8_t>& source) {
    // Compiles without going through the cache, which gives the first test an independent result
    // to hold the cache file against. Macros and include handler are null, so this suits just a
    // source that needs no defines.
    ID3DXEffectCompiler* compiler = nullptr;
    EXPECT_EQ(D3DXCreateEffectCompiler(reinterpret_cast<const char*>(source.data()), uint32_t(source.size()),
                                       nullptr, nullptr, 0, &compiler, nullptr),
              D3D_OK);
    ID3DXBuffer* buffer = nullptr;
    // This flag has the value 0x400, the number the first test expects under ShaderFlags. With
    // other flags the bytes could differ from those in the cache file.
    EXPECT_EQ(compiler->CompileEffect(D3DXSHADER_PREFER_FLOW_CONTROL, &buffer, nullptr), D3D_OK);
    const auto* bytes = static_cast<const uint8_t*>(buffer->GetBufferPointer());
    // The buffer owns the memory behind GetBufferPointer, so the bytes must be copied out before
    // Release.
    std::vector<uint8_t> out(bytes, bytes + buffer->GetBufferSize());
    buffer->Release();
    compiler->Release();
    return out;
}

// An effect with a macro and two literals, to test their part of the cache key.
const char kProbeSource[] = R"(
bool lFlag;
int lCount;
float gAniso = MAXANISOTROPIC;
technique T { pass P { VertexShader = vs_transform; PixelShader = ps_color; } }
)";
// Gives the probe a record and a cache file of its own. All probes share this id, so storing one
// variant replaces the one stored before it.
constexpr GUID kProbeId = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// An effect whose macro text, literal values and literal size are picked by the test, while
// source, id and stamp stay fixed. Two probes that differ in one argument therefore differ in one
// part of the key.
class CFXProbe final : public CFX {
public:
    CFXProbe(CQ3DDevice* device, bool flag, uint32_t count, const char16_t* anisotropy, bool wideFlag = false)
        : CFX(device), flag(flag), count(count), anisotropy(anisotropy), wideFlag(wideFlag) {
        const std::vector<uint8_t> stored = Scrambled(kProbeSource);
        // The overrides below read the members, so these are set in the initialiser list before
        // this call. Virtual calls made from here do reach CFXProbe's overrides, because its
        // constructor body is already running.
        CreateEffect(stored.data(), kProbeId, int32_t(stored.size()), 40000.5);
    }
    void AddDefines(SEffectSource& source) override {
        // Names and values are parallel lists: both must grow together, or a name would be paired
        // with another macro's text.
        source.defineNames.Add(StrW(u"MAXANISOTROPIC"), nullptr);
        source.defineValues.Add(StrW(anisotropy), nullptr);
    }
    // With wideFlag the same flag goes in as a DWORD instead of a bool. False is then four zero
    // bytes rather than one, which changes the literal's size and leaves its value alone.
    void SetLiterals(SEffectSource& source) override {
        if (wideFlag)
            Q3DEffectSetLiteralDWord(source, StrW(u"lFlag"), flag);
        else
            Q3DEffectSetLiteralBool(source, StrW(u"lFlag"), flag);
        Q3DEffectSetLiteralDWord(source, StrW(u"lCount"), count);
    }
    float Anisotropy() {
        float value = 0;
        // gAniso takes its initial value from MAXANISOTROPIC, so reading it back shows which macro
        // text was compiled in.
        Effect()->GetValue("gAniso", &value, 4);
        return value;
    }
    bool flag;
    uint32_t count;
    const char16_t* anisotropy;
    bool wideFlag;
};

class Q3DEffectCache : public OverlayFixture {
protected:
    void SetUp() override {
        OverlayFixture::SetUp();
        registry = RegistryAppCreate(StrW(u"KorvanelTests\\Effects"));
    }
    // Two calls in one test use the same folder, so the second device finds what the first one
    // stored.
    CQ3DDevice* MakeCached() { return Make(64, 64, folder.W("cache")); }

    StrW Record(const GUID& id) const { return Q3DEffectRecordKey(id); }
    bool Exists(const StrW& key) const { return registry->KeyExists(kUser, key); }
    // GUID text is ASCII, so cutting each char16_t down to a char loses nothing. The path is
    // joined with a slash for the host's file system, while the FileName value in the registry
    // holds a backslash.
    std::string CacheFile(const GUID& id) const {
        std::string text;
        for (char16_t c : std::u16string(GUIDToStr(id).chars))
            text += char(c);
        return folder.Path("cache/" + text);
    }
    // A file that cannot be opened reads as an empty string, so a missing cache file shows up as a
    // failed comparison.
    std::string ReadFile(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteFile(const std::string& path, const std::string& bytes) const {
        // Opening truncates what was there. The unnamed stream is destroyed at the end of the
        // statement, so the bytes are flushed and the file closed before the next step uses it.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    RegistryFolder registryFolder;
    TempFolder folder;
    CRegistryApp* registry = nullptr;
};

TEST_F(Q3DEffectCache, TheFirstDeviceCompilesAndStoresAndASecondLoads) {
    // The counter is only ever used as a difference, so compiles made by earlier tests in the same
    // process do not matter.
    const int64_t before = Q3DEffectCompileCount();
    MakeCached();
    EXPECT_EQ(Q3DEffectCompileCount() - before, 3) << "GUI, line and graph effects";
    const StrW record = Record(kQ3DEffectGUIId);
    ASSERT_TRUE(Exists(record));

    // The file name is the folder (given without a trailing separator) with one added, then the GUID.
    StrW fileName;
    int32_t error = 0;
    registry->ReadStr(kUser, record, StrW(u"FileName"), fileName, &error);
    EXPECT_EQ(std::u16string(fileName.chars), std::u16string((folder.W("cache") + u"\\" + GUIDToStr(kQ3DEffectGUIId)).chars));
    // The expected bytes are compiled straight from the embedded source. A match shows that the
    // file holds the plain compiler output, with nothing added and no scrambling.
    const std::vector<uint8_t> expected = Compiled(Unscrambled(kQ3DEffectGUI, sizeof kQ3DEffectGUI));
    EXPECT_EQ(ReadFile(CacheFile(kQ3DEffectGUIId)), std::string(expected.begin(), expected.end()));

    uint8_t stamp[8] = {};
    EXPECT_TRUE(registry->ReadBinary(kUser, record, StrW(u"TimeStamp"), stamp, 8, &error));
    // Compared as raw bytes, so a change in even the last bit of the stored double fails the test.
    const uint8_t stampBytes[8] = {0x70, 0x53, 0x8c, 0x1a, 0xed, 0x9e, 0xe3, 0x40};
    EXPECT_EQ(std::memcmp(stamp, stampBytes, 8), 0);
    const std::pair<const char16_t*, int32_t> numbers[] = {{u"SDKProductMajor", 9}, {u"SDKProductMinor", 29},
                                                           {u"SDKBuildMajor", 1962}, {u"SDKBuildMinor", 0},
                                                           {u"ShaderFlags", 0x400}};
    for (const auto& [name, value] : numbers)
        EXPECT_EQ(registry->ReadInt(kUser, record, StrW(name), &error), value) << std::string(name, name + 5);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(Exists(record + u"\\Literals")) << "a subkey without values is not made";
    EXPECT_FALSE(Exists(record + u"\\Defines"));

    // Once the first device is gone, its effects are gone too; the second device must create all
    // three again, and the count shows whether it compiled.
    DeleteDevice();
    const int64_t afterFirst = Q3DEffectCompileCount();
    MakeCached();
    EXPECT_EQ(Q3DEffectCompileCount(), afterFirst) << "loaded from the cache";
}

// Each cause of a stale record, applied to the GUI effect's record or file.
struct StaleCause {
    const char* name;
    std::function<void(CRegistryApp&, const StrW& record, const std::string& file)> apply;
};

TEST_F(Q3DEffectCache, EachStaleCauseRecompilesAndReplacesTheWholeRecord) {
    const StaleCause causes[] = {
        {"no record", [](CRegistryApp& r, const StrW& k, const std::string&) { int32_t e = 0; r.DeleteKey(kUser, k, &e); }},
        {"no file", [](CRegistryApp&, const StrW&, const std::string& f) { std::filesystem::remove(f); }},
        {"time stamp", [](CRegistryApp& r, const StrW& k, const std::string&) {
             int32_t e = 0;
             // One second more if the stamp counts days, as a day has 86400 seconds. Such a small
             // difference must already make the record stale.
             const double other = kQ3DEffectGUIStamp + 1.0 / 86400;
             r.WriteBinary(kUser, k, StrW(u"TimeStamp"), &other, 8, &e);
         }},
        {"D3DX version", [](CRegistryApp& r, const StrW& k, const std::string&) {
             // One less than the 1962 that a fresh record holds. The other three version numbers
             // still match, so one wrong part has to be enough.
             int32_t e = 0;
             r.WriteInt(kUser, k, StrW(u"SDKBuildMajor"), 1961, &e);
         }},
        {"shader flags", [](CRegistryApp& r, const StrW& k, const std::string&) {
             int32_t e = 0;
             r.WriteInt(kUser, k, StrW(u"ShaderFlags"), 0, &e);
         }},
        {"a literal more", [](CRegistryApp& r, const StrW& k, const std::string&) {
             // The GUI effect stores no literals, so this write creates the subkey. Every value
             // the effect does expect still matches; the check must notice one that it does not
             // expect.
             int32_t e = 0;
             const uint8_t one = 1;
             r.WriteBinary(kUser, k + u"\\Literals", StrW(u"lStray"), &one, 1, &e);
         }},
        {"a macro more", [](CRegistryApp& r, const StrW& k, const std::string&) {
             int32_t e = 0;
             r.WriteStr(kUser, k + u"\\Defines", StrW(u"STRAY"), StrW(u"1"), &e);
         }},
    };
    MakeCached();
    const StrW record = Record(kQ3DEffectGUIId);
    const std::string file = CacheFile(kQ3DEffectGUIId);
    for (const StaleCause& cause : causes) {
        int32_t error = 0;
        // A marker that no store writes. If the new record were written over the old one value by
        // value, the marker would survive. It goes in before the cause is applied, because one
        // cause deletes the key and a later write would bring it back.
        registry->WriteStr(kUser, record, StrW(u"Stray"), StrW(u"left over"), &error);
        cause.apply(*registry, record, file);
        const int64_t before = Q3DEffectCompileCount();
        { CFXGUI gui(device); }
        // The device already has its own GUI effect, yet a further CFXGUI consults the cache
        // again, so one short-lived object is enough to test a cause.
        EXPECT_EQ(Q3DEffectCompileCount() - before, 1) << cause.name;
        StrW stray;
        registry->ReadStr(kUser, record, StrW(u"Stray"), stray, &error);
        EXPECT_NE(error, 0) << cause.name << ": the old key is replaced whole";
        EXPECT_FALSE(Exists(record + u"\\Literals")) << cause.name;
        EXPECT_FALSE(Exists(record + u"\\Defines")) << cause.name;
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << cause.name;
        { CFXGUI gui(device); }
        // Still measured from the same start: a total of 1 after two creations means the second
        // one compiled nothing. It also leaves a good record for the next cause.
        EXPECT_EQ(Q3DEffectCompileCount() - before, 1) << cause.name << ": the new record loads";
    }
}

TEST_F(Q3DEffectCache, LiteralsAndMacrosArePartOfTheKey) {
    MakeCached();
    const StrW record = Record(kProbeId);
    // Returns how many compiles the given creation caused. The probes live only inside the lambda,
    // so each is destroyed before the next is made.
    auto compiles = [&](const std::function<void()>& create) {
        const int64_t before = Q3DEffectCompileCount();
        create();
        return Q3DEffectCompileCount() - before;
    };
    EXPECT_EQ(compiles([&] {
                  CFXProbe probe(device, true, 7, u"4");
                  EXPECT_EQ(probe.Anisotropy(), 4.0f) << "the macro reached the compiler";
              }),
              1);
    int32_t error = 0;
    uint8_t flag = 0;
    uint32_t count = 0;
    // The sizes read here match the setters: one byte for the bool literal, four for the DWORD.
    EXPECT_TRUE(registry->ReadBinary(kUser, record + u"\\Literals", StrW(u"lFlag"), &flag, 1, &error));
    EXPECT_TRUE(registry->ReadBinary(kUser, record + u"\\Literals", StrW(u"lCount"), &count, 4, &error));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(count, 7u);
    StrW define;
    registry->ReadStr(kUser, record + u"\\Defines", StrW(u"MAXANISOTROPIC"), define, &error);
    EXPECT_EQ(std::u16string(define.chars), u"4");

    // From here each probe changes one argument against the record left by the line before, so a
    // count of 1 can be put down to that argument alone. The order matters: there is one record
    // per id.
    EXPECT_EQ(compiles([&] { CFXProbe probe(device, true, 7, u"4"); }), 0);
    EXPECT_EQ(compiles([&] { CFXProbe probe(device, false, 7, u"4"); }), 1) << "a literal's value";
    EXPECT_EQ(compiles([&] { CFXProbe probe(device, false, 8, u"4"); }), 1) << "another literal's value";
    EXPECT_EQ(compiles([&] { CFXProbe probe(device, false, 8, u"16"); }), 1) << "a macro's text";
    // The flag is false both times, so only the stored size changes, from one byte to four.
    EXPECT_EQ(compiles([&] { CFXProbe probe(device, false, 8, u"16", true); }), 1) << "a literal's size";
    EXPECT_EQ(compiles([&] { CFXProbe probe(device, false, 8, u"16", true); }), 0);
}

// A cache file damaged after its record was written (a crash in an older version, a disk error):
// the refused load compiles and stores again instead of failing at every start.
TEST_F(Q3DEffectCache, ARefusedCachedLoadIsCompiledAndStoredAgain) {
    MakeCached();
    const std::string file = CacheFile(kQ3DEffectGUIId);
    const std::string good = ReadFile(file);
    // Three kinds of damage: a file cut to half its length, a short one with four 0xFF bytes after
    // its first four letters, and plain text. The record stays valid throughout, so the loader has
    // to refuse the contents.
    for (const std::string& damage : {good.substr(0, good.size() / 2), std::string("KFX1\xff\xff\xff\xff", 8),
                                      std::string("garbage")}) {
        WriteFile(file, damage);
        const int64_t before = Q3DEffectCompileCount();
        { CFXGUI gui(device); }
        EXPECT_EQ(Q3DEffectCompileCount() - before, 1);
        // The repaired file equals the first one byte for byte, so every round starts from the
        // same good state.
        EXPECT_EQ(ReadFile(file), good);
    }
}

// A store cut short after its record (count 8) but before its file left the count-7 file in place,
// and the next start loaded it as the count-8 effect.
TEST_F(Q3DEffectCache, AStoreCutShortBeforeItsFileLeavesNoRecordForTheOldFile) {
    MakeCached();
    { CFXProbe probe(device, true, 7, u"4"); }
    // From here file writes fail as on a full disk. The count-7 record and file were stored before
    // this, so there is an old file to be confused with.
    platform::FileFailWritesAfter(0, ENOSPC);
    const std::u16string thrown = ThrownMessage([&] { CFXProbe probe(device, true, 8, u"4"); });
    // Switched off again before the checks, since the last probe must be able to store.
    platform::FileFailWritesAfter(-1, 0);
    EXPECT_EQ(thrown.substr(0, 25), u"MvQ3DEffectCompiler(158):");
    // A record left here would say count 8 beside the count-7 file, and the next probe would match
    // it and load the wrong effect.
    EXPECT_FALSE(Exists(Record(kProbeId)));

    const int64_t before = Q3DEffectCompileCount();
    { CFXProbe probe(device, true, 8, u"4"); }
    EXPECT_EQ(Q3DEffectCompileCount() - before, 1);
}

TEST_F(Q3DEffectCache, FailingStepsRaiseTheirOwnTexts) {
    // The cache folder's place is taken by a file.
    WriteFile(folder.Path("taken"), "x");
    // The tests compare only the start of each text, the function name and number, which tells the
    // failing steps apart.
    EXPECT_EQ(ThrownMessage([&] { Make(64, 64, folder.W("taken")); }).substr(0, 17), u"MvQ3DEffect(222):");

    // The cache file's place is taken by a folder: the record says stale and the store cannot create it.
    std::filesystem::create_directories(CacheFile(kQ3DEffectGUIId));
    EXPECT_EQ(ThrownMessage([&] { MakeCached(); }).substr(0, 25), u"MvQ3DEffectCompiler(156):");
    // Takes the empty folder away so that the next MakeCached can create its file there.
    std::filesystem::remove(CacheFile(kQ3DEffectGUIId));

    MakeCached();
    // The recorded file is one that cannot be opened: a FIFO is never opened as a file.
    const std::string file = CacheFile(kQ3DEffectGUIId);
    std::filesystem::remove(file);
    // The path exists again, but not as a regular file. A missing or damaged file leads to a
    // recompile, whereas one that cannot be opened has to raise an error.
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(ThrownMessage([&] { CFXGUI gui(device); }).substr(0, 24), u"MvQ3DEffectCompiler(92):");
    std::filesystem::remove(file);

    // The registry cannot be written: its hive is not a regular file.
    int32_t error = 0;
    // Without its record the effect must be compiled and stored, which forces the registry write
    // that is meant to fail.
    registry->DeleteKey(kUser, Record(kQ3DEffectGUIId), &error);
    std::filesystem::remove(registryFolder.Path("user.hive"));
    std::filesystem::create_directories(registryFolder.Path("user.hive"));
    EXPECT_EQ(ThrownMessage([&] { CFXGUI gui(device); }).substr(0, 25), u"MvQ3DEffectCompiler(115):");
    std::filesystem::remove(registryFolder.Path("user.hive"));
}

TEST_F(Q3DEffectCache, WithoutAFolderEffectsAreCompiledEveryTime) {
    const int64_t before = Q3DEffectCompileCount();
    Make(64, 64);
    { CFXGUI gui(device); }
    // Three compiles for the device's own effects and one for the extra CFXGUI, which would have
    // been loaded had there been a cache folder.
    EXPECT_EQ(Q3DEffectCompileCount() - before, 4);
    EXPECT_FALSE(Exists(Record(kQ3DEffectGUIId)));
}

TEST_F(Q3DEffectCache, DeletingAnEffectRemovesOnlyItsOwnEntry) {
    MakeCached();
    // The device's own effects come first in the list, so the two new ones land at the indexes
    // listed and listed + 1.
    const int32_t listed = device->effectManager->effects.count;
    auto* first = new CFXGUI(device);
    auto* second = new CFXGraph(device);
    SEffectEntry* kept = second->entry;
    delete first;
    // An assertion that stops the test, because the next line reads the item at index listed.
    ASSERT_EQ(device->effectManager->effects.count, listed + 1);
    // Removing the first entry moves the second down one place, with the entry object itself
    // unchanged.
    EXPECT_EQ(device->effectManager->effects.items[listed], kept);
    delete second;
    EXPECT_EQ(device->effectManager->effects.count, listed);
}

} // namespace
