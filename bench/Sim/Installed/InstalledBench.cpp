// The installed boats read from the register over 1,000 boat files, beside the structured data
// files' item walker reading the same files raw: the list's cost above opening and reading the
// headers is the register and the items.
#include "Sim/Installed/Zor5InstalledBoats.h"
#include "SimObj/BoatFile/BoatFileHeader.h"

#include "../../../fuzz/support/KDQWalk.h"
#include "foundation/core/LibInit.h"
#include "foundation/registry/RegistryAccess.h"
#include "kdqfile/KDQFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32_t kBoats = 1000;

// A folder of 1,000 boat files, registered in a register of its own, for the whole run.
class InstalledFixture {
public:
    // Writes all files first, then one register key per boat. The register's folder is put into
    // the environment before LibStart and before the first register call, so the entries go to the
    // fixture's own folder.
    InstalledFixture() {
        // An empty TMPDIR counts as unset and falls back to /tmp.
        const char* base = std::getenv("TMPDIR");
        root = std::string(base && *base ? base : "/tmp") + "/kvbench-installed";
        // The folder name is fixed, so what an interrupted run left behind is cleared before new
        // files are written.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root + "/boats");
        setenv("KORVANEL_REGISTRY_DIR", (root + "/registry").c_str(), 1);
        LibStart();
        for (int32_t i = 0; i < kBoats; ++i)
            paths.push_back(WriteBoat(i));
        int32_t error = 0;
        for (int32_t i = 0; i < kBoats; ++i) {
            CBoatFileHeader header;
            header.guid = GuidOf(i);
            // Each boat has a key named after its GUID below kInstalledBoatsKey, with the file's
            // path in the value FileName. The GUID comes from GuidOf again and so matches the one
            // in the file.
            HKEY key = RegKeyCreate(HKeyLocalMachine(), StrW(kInstalledBoatsKey) + u"\\" + GUIDToStr(header.guid), &error);
            RegValueWriteStrOpen(key, StrW(u"FileName"), paths[size_t(i)], &error);
        }
    }
    ~InstalledFixture() {
        // Members are destroyed only after this body, so the strings are cleared by hand while the
        // library is still running.
        paths.clear();
        LibEnd();
        std::filesystem::remove_all(root);
    }

    // Only the first field varies. The i + 1 gives boat 0 the value 1, and every boat has a GUID
    // of its own.
    static GUID GuidOf(int32_t i) { return GUID{uint32_t(i + 1), 0x5656, 0x4242, {1, 2, 3, 4, 5, 6, 7, 8}}; }

    // Writes a file holding just the kind, the version and a small header, in that order, and
    // returns its path for the register.
    StrW WriteBoat(int32_t i) {
        const std::string text = root + "/boats/boat" + std::to_string(i) + ".mvshp";
        const StrW path(text.c_str(), int32_t(text.size()), 65001);
        CBoatFileHeader header;
        header.guid = GuidOf(i);
        header.Names.Add(StrW(u"Boat ") + StrW(std::to_string(i).c_str(), -1, 65001), nullptr);
        header.Descriptions.Add(StrW(u"A boat of the benchmark"), nullptr);
        header.crewMasses.Add(75);
        header.crewMasses.Add(82);
        header.ProductID = 29;
        int32_t error = 0;
        CKDQFileWriter writer(&path, 0, nullptr, 0, &error);
        const StrW kind(kBoatFileKind);
        writer.WriteStr(u"FileHeader", &kind, &error);
        writer.WriteVersion(u"FileVersion", kBoatFileVersion, &error);
        SimBoatWriteHeader(&writer, &header, &error);
        writer.Finish(&error);
        return path;
    }

    std::string root;
    std::vector<StrW> paths;
};

// Built on first use and shared by both benchmarks, so the 1,000 files are written once; it is
// destroyed at program exit.
InstalledFixture& Fixture() {
    static InstalledFixture fixture;
    return fixture;
}

void BM_InstalledBoatsCreate(benchmark::State& state) {
    // Called before the loop so that building the fixture is not timed.
    Fixture();
    for (auto _ : state) {
        CZor5InstalledBoats boats;
        // Guards the figure: a list that skipped boats would look faster than it is.
        if (boats.GetCount() != kBoats)
            state.SkipWithError("not every boat was listed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoats);
}
BENCHMARK(BM_InstalledBoatsCreate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: each header file opened and walked item by item, nothing kept.
void BM_HeaderFilesWalkedRaw(benchmark::State& state) {
    InstalledFixture& fixture = Fixture();
    for (auto _ : state)
        for (const StrW& path : fixture.paths) {
            int32_t error = 0;
            CKDQFileReader reader(&path, true, nullptr, 0, &error);
            // Only a reader that opened without error is walked.
            if (error == 0)
                WalkAllItems(reader);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoats);
}
BENCHMARK(BM_HeaderFilesWalkedRaw)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
