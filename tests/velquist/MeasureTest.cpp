// Measuring the computer: which engine and system answers go where, and what is never asked.
#include "FakeEngine.h"
#include "Measure.h"

#include "Q3DBinding.h"

#include "platform/d3d9/D3D9Adapters.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace velquist {
namespace {

using test::FakeEngine;
using test::FakeHost;

// Checks how MeasureComputer turns engine and host answers into one settings record. The first
// tests feed it fakes, and tables cover the helpers for adapters and mounts. Later tests run the
// real bindings inside a started library and compare their figures with the kernel's and df's. The
// last one describes adapters to the 3D layer, a setting that outlives the call and so has to be
// reset.
TEST(VelquistMeasure, DiskSpaceIsTheLargestFixedDriveAndErrorsCountAsZero) {
    FakeEngine engine;
    FakeHost host;
    host.roots = {"/", "/data", "/broken", "/small"};
    engine.diskFree = {{"/", 5000}, {"/data", 9000000000ull}, {"/small", 10}};
    EXPECT_EQ(MeasureComputer(engine, host).diskSpace, 9000000000LL);

    // With no drives at all the result is 0, not an error.
    host.roots.clear();
    EXPECT_EQ(MeasureComputer(engine, host).diskSpace, 0);
}

TEST(VelquistMeasure, UnreadableDirectXLeavesTheThreeDLayerUntouched) {
    FakeEngine engine;
    FakeHost host;
    // The fake still fills in 9.0c, so the zeros expected below show that a failed query's version
    // is dropped.
    engine.dxOk = false;
    // An adapter is on offer, so the empty list proves that the layer was not asked.
    engine.adapters = {SAdapterFacts{"Card", 0, 6, {1u << 30}}};
    const TSystemSettings m = MeasureComputer(engine, host);
    EXPECT_EQ(engine.listCalls, 0);
    EXPECT_EQ(m.adapterCount, 0u);
    EXPECT_TRUE(m.adapters.empty());
    EXPECT_EQ(m.directX.major, 0u);
    EXPECT_EQ(m.directX.letter, 0);
}

// The largest head decides and is rounded up to 16 MiB units: 250 MiB is 15.6 units, so 16 units
// or 256 MiB. The unknown mark 0xFFFFFFFF is larger than any real size and passes through the
// rounding unchanged. No heads give 0.
TEST(VelquistMeasure, AdaptersFromTheirHeads) {
    struct Case {
        const char* name;
        SAdapterFacts facts;
        TGraphicsAdapter expected;
    } cases[] = {
        {"two heads: the larger, rounded", {"Two", 0, 6, {100u << 20, 250u << 20}}, {"Two", 256u << 20, 6, true}},
        {"no heads", {"None", 0, 5, {}}, {"None", 0, 5, true}},
        {"an unknown head wins", {"Unknown", 0, 6, {512u << 20, 0xFFFFFFFFu}}, {"Unknown", 0xFFFFFFFFu, 6, true}},
        {"unsupported still listed", {"Old", 1, 2, {64u << 20}}, {"Old", 64u << 20, 2, false}},
    };
    for (const Case& c : cases) {
        const TGraphicsAdapter a = AdapterFromFacts(c.facts);
        EXPECT_EQ(a.name, c.expected.name) << c.name;
        EXPECT_EQ(a.videoMemory, c.expected.videoMemory) << c.name;
        EXPECT_EQ(a.shaderModel, c.expected.shaderModel) << c.name;
        EXPECT_EQ(a.supported, c.expected.supported) << c.name;
    }

    FakeEngine engine;
    FakeHost host;
    // The unsupported adapter keeps its place and is counted; support is a flag, not a filter.
    engine.adapters = {cases[0].facts, cases[3].facts};
    const TSystemSettings m = MeasureComputer(engine, host);
    ASSERT_EQ(m.adapterCount, 2u);
    EXPECT_EQ(m.adapters[1].name, "Old");
}

TEST(VelquistMeasure, RecordFieldsFromTheEngine) {
    FakeEngine engine;
    FakeHost host;
    // One byte below 128 units of 16 MiB, so the record must show the full 2147483648.
    host.memory = 2147483647;
    // The non-ASCII letter shows whether the text survives its conversion into the record.
    engine.processor = QString::fromUtf8("Prozessor ü");
    engine.dxMajor = 9;
    engine.dxMinor = 0;
    engine.dxLetter = u'c';
    const TSystemSettings m = MeasureComputer(engine, host);
    EXPECT_EQ(m.memory, 2147483648LL);
    EXPECT_EQ(m.processor, "Prozessor ü");
    EXPECT_EQ(m.os.name, "Test OS");
    EXPECT_EQ(m.os.major, 6u);
    EXPECT_EQ(m.os.servicePackMajor, 1u);
    EXPECT_EQ(m.directX.letter, 'c');
}

TEST(VelquistMeasure, LayerExceptionsLeaveTheMeasurement) {
    FakeEngine engine;
    FakeHost host;
    // The hook throws inside ListAdapters, so the exception crosses MeasureComputer, which must
    // not swallow it.
    engine.onList = [] { throw std::runtime_error("Q3DCreate failed"); };
    EXPECT_THROW(MeasureComputer(engine, host), std::runtime_error);
}

// Type and folder must both fit: ext4 counts at the root but not under /media. The /mediadata case
// shows that a folder is matched by whole path parts, not by its first letters.
TEST(VelquistFixedDrives, LocalDiskFileSystemsOutsideRemovableFolders) {
    struct Case {
        const char* type;
        const char* dir;
        bool fixed;
    } cases[] = {
        {"ext4", "/", true},         {"xfs", "/home", true},          {"overlay", "/", true},
        {"tmpfs", "/tmp", false},    {"proc", "/proc", false},        {"nfs", "/net", false},
        {"vfat", "/boot/efi", false}, {"ext4", "/media/usb", false}, {"btrfs", "/run/media/me/disk", false},
        {"ext4", "/mediadata", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFixedMount(c.type, c.dir), c.fixed) << c.type << " " << c.dir;
}

// Adds nothing to the base; it gives the tests that need a running library their own suite name.
class VelquistMeasureEngine : public StartedLibrary {};

// The real bindings on this machine: figures the engine and the system report, nothing invented.
TEST_F(VelquistMeasureEngine, MeasuresThisComputer) {
    const auto engine = CreateKorvanelEngine();
    const auto host = CreateLinuxHostSystem();
    const TSystemSettings m = MeasureComputer(*engine, *host);
    EXPECT_FALSE(m.processor.empty());
    EXPECT_FALSE(m.os.name.empty());
    EXPECT_GT(m.memory, 0);
    // Memory is reported in whole units of 16 MiB.
    EXPECT_EQ(m.memory % 16777216, 0);
    EXPECT_GT(m.diskSpace, 0) << "this machine has a local root file system";
    EXPECT_EQ(m.directX.major, 9u);
    EXPECT_EQ(m.directX.letter, 'c');
    EXPECT_EQ(m.adapterCount, m.adapters.size());
    EXPECT_FALSE(engine->SizeToStr3(536870912).isEmpty());
    EXPECT_FALSE(engine->ShaderModelToStr(6).isEmpty());
}

// Runs the command through the shell and collects its standard output. A pipe that can't be opened
// gives an empty text, and the exit status is ignored, so callers must check the text itself.
std::string CommandOutput(const char* command) {
    std::string text;
    if (FILE* pipe = popen(command, "r")) {
        char buffer[4096];
        // Appends exactly the bytes read, since the buffer has no terminating zero. A count of 0
        // marks the end.
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// The memory figure against the kernel's own MemTotal, and the disk figure against df's free
// figures over the local disk file systems.
class VelquistMeasureOracle : public StartedLibrary {};

TEST_F(VelquistMeasureOracle, FiguresAgreeWithMeminfoAndDf) {
    const auto engine = CreateKorvanelEngine();
    const auto host = CreateLinuxHostSystem();
    const TSystemSettings m = MeasureComputer(*engine, *host);

    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    int64_t kib = -1;
    // Reads name, number and unit in threes. MemTotal is the first entry, so the loop stops before
    // entries without a unit could shift the reading.
    for (std::string unit; meminfo >> key >> kib >> unit;)
        if (key == "MemTotal:")
            break;
    ASSERT_EQ(key, "MemTotal:");
    // The kernel counts in KiB. For example, 8000000 KiB is 488.3 units of 16 MiB, which rounds up
    // to 489 units or 8204058624 bytes.
    EXPECT_EQ(m.memory, RoundTo16MiB(kib * 1024));

    // Sizes are asked for in single bytes, and the column order must match the order of the reads
    // below.
    std::istringstream df(CommandOutput("df -B1 --output=fstype,avail,target 2>/dev/null"));
    std::string header;
    std::getline(df, header);
    ASSERT_FALSE(header.empty()) << "df must be installed";
    // Starts at 0, the value that MeasureComputer gives when no fixed drive exists.
    int64_t largest = 0;
    std::string type, target;
    int64_t avail = 0;
    while (df >> type >> avail >> target)
        if (IsFixedMount(type, target))
            largest = std::max(largest, avail);
    // Other tests write and delete files meanwhile: free space moves by a few megabytes at most.
    constexpr int64_t kDrift = 256LL << 20;
    // A machine whose file systems are all network or memory ones has no fixed drive: both are 0.
    EXPECT_NEAR(double(m.diskSpace), double(largest), double(kDrift));
}

// The adapter list through the 3D layer over a described system: a drawable adapter with two heads
// and a card the layer only lists.
TEST_F(VelquistMeasureEngine, AdaptersThroughTheThreeDLayer) {
    d3d9::AdapterDesc soft = d3d9::SoftwareAdapterDesc();
    soft.description = "Soft";
    // The second head starts as a copy of the first, then gets its own device name and memory.
    soft.heads.push_back(soft.heads[0]);
    soft.heads[1].deviceName = "\\\\.\\DISPLAY2";
    soft.videoMemory[1] = 300u << 20; // local
    d3d9::AdapterDesc card = d3d9::SoftwareAdapterDesc();
    card.description = "Listed";
    // Not drawable and without shader versions, this card should be listed but reported as
    // unsupported.
    card.drawable = false;
    card.caps.VertexShaderVersion = 0;
    card.caps.PixelShaderVersion = 0;
    d3d9::SetSystemDesc({{soft, card}});
    std::vector<SAdapterFacts> facts;
    // The description must be reset on both ways out, or a failure here would leave later tests
    // with the invented adapters.
    try {
        facts = Q3DListAdapters();
    } catch (...) {
        d3d9::ResetSystemDesc();
        throw;
    }
    d3d9::ResetSystemDesc();

    // In the layer's index order, which puts the highest adapter group first.
    ASSERT_EQ(facts.size(), 2u);
    // The card was described second but comes first in the list.
    const TGraphicsAdapter listed = AdapterFromFacts(facts[0]);
    EXPECT_EQ(listed.name, "Listed");
    EXPECT_FALSE(listed.supported);
    EXPECT_EQ(listed.videoMemory, kVideoMemoryUnknown);
    const TGraphicsAdapter drawn = AdapterFromFacts(facts[1]);
    EXPECT_EQ(drawn.name, "Soft");
    EXPECT_TRUE(drawn.supported);
    EXPECT_EQ(drawn.shaderModel, 6u);
    EXPECT_EQ(facts[1].headMemory.size(), 2u);
    // The larger head has 300 MiB, which is 18.75 units of 16 MiB and rounds up to 19 units or 304
    // MiB.
    EXPECT_EQ(drawn.videoMemory, 304u << 20);
}

} // namespace
} // namespace velquist
