// The boat design file: a design whose every frame carries meshes, with collision spheres, saved and
// loaded in text and binary form, beside the structured-file reader and writer passing the same keys
// with no design behind them (the reader's item walker, and a replay of the recorded items).
#include "SimDsgn/Boat/DesignFileBenchSteps.h"
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnBoatFile.h"
#include "SimDsgn/Frame/DsgnVisual.h"

#include "SimObj/SimBoat.h"

#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"

#include "support/BenchMeshDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kMeshesPerFrame = 2;
constexpr int32_t kSpheres = 40;

// A software device, its mesh cache, a small mesh file and a design that uses it. The design stays,
// so that the cache keeps the mesh and loads measure the design file, not the mesh file.
struct SDesignWorld {
    SDesignWorld() : device("dsgn-bench") {
        device.WriteTriangleMesh("part.mvmesh");
        design.reset(BuildDesign());
        int32_t error = 0;
        DsgnBoatSave1_0_0_0(Path("design.sdsg"), design.get(), false, &error);
        DsgnBoatSave1_0_0_0(Path("design.sdsg.txt"), design.get(), true, &error);
        ok = error == 0;
    }
    ~SDesignWorld() { design.reset(); }

    StrW Path(const char* name) const { return device.Path(name); }

    void Dress(CDsgnFrame* frame, float x) {
        const StrW file = Path("part.mvmesh"), source(u"part.blend"), name(u"Part");
        int32_t error = 0;
        for (int32_t i = 0; i < kMeshesPerFrame; ++i)
            frame->AddMeshVisual(&file, &source, &error);
        frame->SetName(&name);
        const SFloat3 pos0 = {x, 0.5f, -0.25f};
        frame->SetPos0(&pos0);
        frame->GetMassRecord()->AddPointMass(1.5f, pos0);
    }

    CDsgnBoat* BuildDesign() {
        auto* boat = new CDsgnBoat(&device.manager, StrW());
        Dress(boat, 0);
        for (int32_t i = 0; i < kSpheres; ++i)
            boat->SimBoat()->GetCollision()->AddSphere({float(i) * 0.25f, 0, 0}, 0.5f);
        Dress(boat->CreateWaterBallast(nullptr), 1);
        Dress(boat->CreateAirPTSensor(nullptr), 2);
        Dress(boat->CreateCompass(nullptr), 3);
        Dress(boat->CreateEchoSounder(nullptr), 4);
        Dress(boat->CreateGPS(nullptr), 5);
        Dress(boat->CreateLog(nullptr), 6);
        Dress(boat->CreateWindsensor(nullptr), 7);
        return boat;
    }

    SBenchMeshDevice device;
    std::unique_ptr<CDsgnBoat> design;
    bool ok = false;
};

SDesignWorld& World() {
    static SDesignWorld world;
    return world;
}

const char* FileOf(bool text) { return text ? "design.sdsg.txt" : "design.sdsg"; }

void BM_DesignSave(benchmark::State& state) {
    SDesignWorld& world = World();
    const bool text = state.range(0) != 0;
    BenchSaveDesign(state, world.design.get(), world.Path(text ? "saved.sdsg.txt" : "saved.sdsg"), text, world.ok);
}

void BM_DesignLoad(benchmark::State& state) {
    SDesignWorld& world = World();
    BenchLoadDesign(
        state, world.Path(FileOf(state.range(0) != 0)), world.ok,
        [&] { return new CDsgnBoat(&world.device.manager, StrW()); }, [](CDsgnBoat*) { return true; });
}

// Every item of a file as the walker hands it out, to be written again without a design.
struct SBenchItem {
    uint8_t code;
    StrW name, className, text;
    int32_t count;
    std::vector<uint8_t> bytes; // a fixed-size value
    std::vector<StrW> texts;    // a text array
};

std::vector<SBenchItem> RecordItems(const StrW& path) {
    std::vector<SBenchItem> items;
    int32_t error = 0;
    CKDQFileReader reader(&path, false, nullptr, 0, &error);
    CItemArray<uint8_t> stack;
    const SKDQStructDef* def = nullptr;
    intptr_t objects = 1;
    for (;;) {
        SBenchItem item;
        CStrWList<void> strings;
        alignas(8) uint8_t single[128];
        if (!reader.ReadNextItem(stack, &item.name, &item.className, &item.code, &def, &item.count, &error))
            break;
        if (item.code == kKDQObjectBegin)
            reader.RegisterObject(reinterpret_cast<void*>(objects++), &error);
        else if (item.code != kKDQObjectEnd) {
            const uint8_t base = item.code & 0x7F;
            const bool isText = base == kKDQStr || base == kKDQFileLink;
            reader.ReadItemValues(item.code, item.count, def, isText ? static_cast<void*>(&item.text) : single,
                                  &strings, &error);
            // The design file's only arrays are the header's text lists.
            for (int32_t i = 0; i < strings.count; ++i)
                item.texts.push_back(*strings.items[i].name);
            if (!(item.code & kKDQArray) && !isText)
                item.bytes.assign(single, single + 128);
        }
        items.push_back(std::move(item));
    }
    return items;
}

void BM_BareWriter(benchmark::State& state) {
    SDesignWorld& world = World();
    const bool text = state.range(0) != 0;
    const std::vector<SBenchItem> items = RecordItems(world.Path(FileOf(text)));
    const StrW path = world.Path(text ? "bare.sdsg.txt" : "bare.sdsg");
    int objects[1];
    for (auto _ : state) {
        int32_t error = 0;
        CKDQFileWriter writer(&path, text ? kKDQModeText : kKDQModeBinary, nullptr, 0, &error);
        for (const SBenchItem& item : items) {
            const uint8_t base = item.code & 0x7F;
            if (item.code == kKDQObjectBegin) {
                writer.WriteObjectBegin(objects, &item.className, &error);
            } else if (item.code == kKDQObjectEnd) {
                writer.WriteObjectEnd(&error);
            } else if (item.code & kKDQArray) {
                CStrWList<void> strings;
                for (const StrW& entry : item.texts)
                    strings.Add(entry, nullptr);
                writer.WritePropertyHeader(item.name, item.code, item.count, &error);
                writer.WriteArrayValues(base, item.count, &strings, &error);
            } else {
                writer.WritePropertyHeader(item.name, item.code, item.count, &error);
                writer.WriteValue(base, base == kKDQStr || base == kKDQFileLink
                                            ? static_cast<const void*>(&item.text)
                                            : static_cast<const void*>(item.bytes.data()),
                                  &error);
            }
        }
        writer.Finish(&error);
        if (error != 0) {
            state.SkipWithError("the bare writer failed");
            break;
        }
    }
}

// Argument 1 (0 binary, 1 text); argument 2: 1 walks beside a live empty design, as the load row
// runs (BenchWalkBesideDesign).
void BM_BareReader(benchmark::State& state) {
    SDesignWorld& world = World();
    BenchWalkBesideDesign(state, world.Path(FileOf(state.range(0) != 0)), state.range(1) != 0, false,
                          [&] { return new CDsgnBoat(&world.device.manager, StrW()); });
}

} // namespace

// Argument: 0 binary, 1 text (the bare reader's second: see above).
BENCHMARK(BM_DesignSave)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareWriter)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DesignLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareReader)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMicrosecond);
