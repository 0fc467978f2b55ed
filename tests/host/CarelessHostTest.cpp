// A careless host over libKorvanel.so: output records it built itself, null and wrongly kinded handles,
// an empty file name and values that are no finite numbers. Each call is refused with its error code,
// an empty result or the library's exception; none crashes, succeeds silently or leaves a NaN behind.
// Each runs in a process of its own, so that a crash in one leaves the others to answer.
#include "HostSupport.h"

#include "../SimDsgn/Boat/DsgnRoadBoat.h"

#include "korvanel/DsgnBoat.hpp"
#include "korvanel/DsgnFloater.hpp"
#include "korvanel/DsgnScenery.hpp"
#include "korvanel/Exception.hpp"
#include "korvanel/KDQFile.hpp"
#include "korvanel/Physics.hpp"
#include "korvanel/Sim.hpp"
#include "korvanel/SimObj.hpp"
#include "korvanel/SimScenery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

constexpr int32_t kCarelessRefused = 0xc;
const KvGUID kCarelessBoatGuid = {0x0badf00d, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
const KvGUID kCarelessSceneryGuid = {0x0badf00e, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

// What one careless call found: empty when the library answered as it should.
struct CarelessOutcome {
    std::string wrong;
    void Expect(bool holds, const std::string& what) {
        if (!holds)
            wrong += what + "\n";
    }
    void ExpectCode(int32_t got, int32_t want, const std::string& what) {
        char text[96];
        std::snprintf(text, sizeof text, " answered 0x%x, not 0x%x", unsigned(got), unsigned(want));
        Expect(got == want, what + text);
    }
    // The library's exception with code 0xc, thrown by the call.
    void ExpectRefusedByException(const std::function<void()>& call, const std::string& what) {
        try {
            call();
            Expect(false, what + " threw nothing");
        } catch (const CException& exception) {
            ExpectCode(exception.GetCode(), kCarelessRefused, what);
        }
    }
};

// A temporary folder (the registry lives in it) and a started library, for one call.
class CarelessWorld {
public:
    CarelessWorld() {
        setenv("KORVANEL_REGISTRY_DIR", Path("registry").c_str(), 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        MvLibInitialize(nullptr, "Korvanel.dll");
    }
    ~CarelessWorld() {
        for (KvObject* object : objects)
            ObjectDelete(object);
        for (StrW* text : texts)
            StrWDelete(text);
        MvLibFinalize();
        unsetenv("KORVANEL_REGISTRY_DIR");
    }
    CarelessWorld(const CarelessWorld&) = delete;
    CarelessWorld& operator=(const CarelessWorld&) = delete;

    std::string Path(const std::string& name) const { return temp.root + "/" + name; }
    StrW* Text(const std::string& text) { return texts.emplace_back(HostStr(text)); }
    // Deleted with the world, in the reverse order of keeping.
    template <typename Handle>
    Handle* Keep(Handle* handle) {
        objects.insert(objects.begin(), reinterpret_cast<KvObject*>(handle));
        return handle;
    }
    // An engine object of a kind no careless call below asks for.
    template <typename Handle>
    Handle* WrongKind() {
        return reinterpret_cast<Handle*>(Keep(SimBoatFileHeaderCreate()));
    }

    KvSimManager* Manager() {
        if (!manager)
            manager = Keep(SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        return manager;
    }
    // A scene of the manager; the hull's spray finds its sound in the folder.
    ISimScene* Scene() {
        if (!scene) {
            WriteSilentWave(Path("Spray.wav"));
            SRenderSettings render = {};
            render.sprayCapacity = 16;
            SWaveSettings waves = {};
            waves.waterTemperature = 288.15f;
            SWeatherSetting weather = {0, 0.0f};
            SWindSetting wind = {8.0f, 1.5707964f, {}};
            KvSimScene* handle = SimSceneCreate(Manager(), nullptr, Text(temp.root + "/"), nullptr, &render,
                                                &waves, &weather, &wind);
            // Kept after the manager, so deleted before it.
            scene = KvInterfaceOf<ISimScene>(Keep(handle));
        }
        return scene;
    }
    // A boat with its hull, keel and rudder, which sails once built.
    IDsgnBoat* Boat() {
        IDsgnBoat* boat = KvInterfaceOf<IDsgnBoat>(Keep(DsgnBoatCreate(Manager(), Text(""))));
        roadboat::BuildUnderwaterBoat(boat, [this](const char16_t* text) {
            const std::u16string wide(text);
            return texts.emplace_back(StrWCreate(wide.c_str(), int32_t(wide.size())));
        });
        return boat;
    }
    // Installs a header-only boat file and a header-only scenery file under their GUIDs.
    void InstallBoatAndScenery(CarelessOutcome& out) {
        StrW* boatFile = Text(Path("careless.mvshp"));
        WriteHeaderFile(boatFile, [](IKDQFileWriter* w, int32_t* e) {
            StrW* kind = HostStr("Mervale KDQ Ship");
            KvStrWList* none = StrWListCreate();
            const bool written =
                w->WriteStr(u"FileHeader", kind, e) && w->WriteVersion(u"FileVersion", 0x01000006, e) &&
                w->WriteGUID(u"GUID", &kCarelessBoatGuid, e) &&
                w->WriteVersion(u"BoatVersion", 0x01000000, e) && w->WriteInt32(u"ShipType", 1, e) &&
                w->WriteStrArray(u"Names", KvStrWListOf(none), e) &&
                w->WriteStrArray(u"Descriptions", KvStrWListOf(none), e) &&
                w->WriteInt32(u"RaceClass", 0, e) && w->WriteUInt32(u"ProductID", 29, e) &&
                w->WriteInt16(u"CrewCount", 0, e);
            ObjectDelete(reinterpret_cast<KvObject*>(none));
            StrWDelete(kind);
            return written;
        });
        StrW* sceneryFile = Text(Path("careless.mvscn"));
        WriteHeaderFile(sceneryFile, [](IKDQFileWriter* w, int32_t* e) {
            StrW* kind = HostStr("Mervale KDQ Scn");
            StrW* name = HostStr("Careless");
            const SDouble3 origin = {0.9, 0.08, 0};
            const bool written =
                w->WriteStr(u"FileHeader", kind, e) && w->WriteVersion(u"FileVersion", 0x01000002, e) &&
                w->WriteStr(u"Name", name, e) && w->WriteGUID(u"GUID", &kCarelessSceneryGuid, e) &&
                w->WriteGeo3(u"Origin", &origin, e) && w->WriteVersion(u"Version", 0x01000000, e) &&
                w->WriteUInt32(u"ProductID", 29, e) && w->WriteInt32(u"BoatStartPositionCount", 0, e);
            StrWDelete(name);
            StrWDelete(kind);
            return written;
        });
        int32_t error = -1;
        KvInterfaceOf<IZor5InstalledBoats>(Keep(Zor5InstalledBoatsCreate()))->Install(boatFile, &error);
        out.ExpectCode(error, 0, "installing the boat");
        KvInterfaceOf<IZor5InstalledSceneries>(Keep(Zor5InstalledSceneriesCreate()))
            ->Install(sceneryFile, &error);
        out.ExpectCode(error, 0, "installing the scenery");
    }

private:
    static void WriteHeaderFile(StrW* path, bool (*write)(IKDQFileWriter*, int32_t*)) {
        int32_t error = -1;
        KvKDQFileWriter* handle = KDQFileWriterCreate(path, 0, nullptr, 0, &error);
        IKDQFileWriter* writer = KvInterfaceOf<IKDQFileWriter>(handle);
        if (writer && write(writer, &error))
            writer->Finish(&error);
        ObjectDelete(reinterpret_cast<KvObject*>(handle));
    }
    // 0.1 s of 16-bit mono silence at 22,050 Hz.
    static void WriteSilentWave(const std::string& path) {
        const uint32_t data = 4410;
        std::string bytes = "RIFF";
        const auto put = [&bytes](uint32_t value, int size) {
            for (int i = 0; i < size; ++i)
                bytes.push_back(char(value >> (8 * i)));
        };
        put(36 + data, 4);
        bytes += "WAVEfmt ";
        // Format chunk: size, PCM, one channel, rate, bytes per second, block, bits.
        const std::pair<uint32_t, int> format[] = {{16, 4},    {1, 2}, {1, 2}, {22050, 4},
                                                   {44100, 4}, {2, 2}, {16, 2}};
        for (const auto& [value, size] : format)
            put(value, size);
        bytes += "data";
        put(data, 4);
        bytes.append(data, '\0');
        std::ofstream(path, std::ios::binary) << bytes;
    }

    HostTempFolder temp;
    std::vector<KvObject*> objects;
    std::vector<StrW*> texts;
    KvSimManager* manager = nullptr;
    ISimScene* scene = nullptr;
};

// A record the host built over its own text: the library must neither free nor replace its characters.
void CarelessLookUp(CarelessWorld& world, CarelessOutcome& out,
                    void (*lookUp)(const KvGUID*, StrW*, int32_t*), const KvGUID& guid) {
    world.InstallBoatAndScenery(out);
    std::u16string own = u"the host's own text";
    StrW record = {int32_t(own.size()), own.data()};
    int32_t error = -1;
    lookUp(&guid, &record, &error);
    out.ExpectCode(error, kCarelessRefused, "the look-up");
    out.Expect(record.chars == own.data() && record.length == int32_t(own.size()), "the record was changed");
}

// BuildSim with a placement that cannot stand: refused, nothing built.
void CarelessBuild(CarelessWorld& world, CarelessOutcome& out, bool withScene, const SDouble2* position,
                   float heading) {
    // The scene first, so that the boat, deleted before it, takes anything it built out of it.
    CSimScene* scene = withScene ? reinterpret_cast<CSimScene*>(world.Scene()) : nullptr;
    IDsgnBoat* boat = world.Boat();
    int32_t error = -1;
    boat->BuildSim(scene, position, heading, &error);
    out.ExpectCode(error, kCarelessRefused, "BuildSim");
    out.Expect(boat->GetSimPhysics() == nullptr, "BuildSim left a running boat");
}

const SDouble2 kCarelessAtSea = {0.91, 0.074};
const SDouble2 kCarelessNaNLatitude = {NAN, 0.074};
const SDouble2 kCarelessInfiniteLongitude = {0.91, INFINITY};

// A file of the design kind to read a header from.
StrW* CarelessDesignFile(CarelessWorld& world, CarelessOutcome& out) {
    StrW* file = world.Text(world.Path("careless.sdsg"));
    int32_t error = -1;
    DsgnBoatSave1_0_0_0(file, world.Keep(DsgnBoatCreate(nullptr, nullptr)), false, &error);
    out.ExpectCode(error, 0, "saving a design");
    return file;
}

struct CarelessCall {
    const char* name;
    void (*call)(CarelessWorld& world, CarelessOutcome& out);
};

// Failures name the call, not the record's bytes.
void PrintTo(const CarelessCall& call, std::ostream* os) {
    *os << call.name;
}

const CarelessCall kCarelessCalls[] = {
    // Output records the host built: refused before the registered name replaces their text.
    {"SimBoatGUIDToFileNameIntoAHostRecord",
     [](CarelessWorld& w, CarelessOutcome& o) {
         CarelessLookUp(w, o, SimBoatGUIDToFileName, kCarelessBoatGuid);
     }},
    {"SimSceneryGUIDToFileNameIntoAHostRecord",
     [](CarelessWorld& w, CarelessOutcome& o) {
         CarelessLookUp(w, o, SimSceneryGUIDToFileName, kCarelessSceneryGuid);
     }},
    // Null arguments of the design's simulation and of the installed lists.
    {"BuildSimWithoutAScene",
     [](CarelessWorld& w, CarelessOutcome& o) { CarelessBuild(w, o, false, &kCarelessAtSea, 0); }},
    {"BuildSimWithoutAPosition",
     [](CarelessWorld& w, CarelessOutcome& o) { CarelessBuild(w, o, true, nullptr, 0); }},
    {"CreateSimWithoutAScene",
     [](CarelessWorld& w, CarelessOutcome& o) {
         int32_t error = -1;
         w.Boat()->CreateSim(w.Text(w.Path("Temp.sdsg")), nullptr, &kCarelessAtSea, 0, &error);
         o.ExpectCode(error, kCarelessRefused, "CreateSim");
     }},
    {"InstallANullBoatFile",
     [](CarelessWorld& w, CarelessOutcome& o) {
         int32_t error = -1;
         KvInterfaceOf<IZor5InstalledBoats>(w.Keep(Zor5InstalledBoatsCreate()))->Install(nullptr, &error);
         o.ExpectCode(error, kCarelessRefused, "Install");
     }},
    {"UninstallANullBoatGUID",
     [](CarelessWorld& w, CarelessOutcome& o) {
         int32_t error = -1;
         KvInterfaceOf<IZor5InstalledBoats>(w.Keep(Zor5InstalledBoatsCreate()))
             ->Uninstall(nullptr, true, &error);
         o.ExpectCode(error, kCarelessRefused, "Uninstall");
     }},
    {"InstallANullSceneryFile",
     [](CarelessWorld& w, CarelessOutcome& o) {
         int32_t error = -1;
         KvInterfaceOf<IZor5InstalledSceneries>(w.Keep(Zor5InstalledSceneriesCreate()))
             ->Install(nullptr, &error);
         o.ExpectCode(error, kCarelessRefused, "Install");
     }},
    {"UninstallANullSceneryGUID",
     [](CarelessWorld& w, CarelessOutcome& o) {
         int32_t error = -1;
         KvInterfaceOf<IZor5InstalledSceneries>(w.Keep(Zor5InstalledSceneriesCreate()))
             ->Uninstall(nullptr, false, &error);
         o.ExpectCode(error, kCarelessRefused, "Uninstall");
     }},
    // Handles of another kind: refused as a null handle is.
    {"DsgnBoatCreateOnAWrongManager",
     [](CarelessWorld& w, CarelessOutcome& o) {
         o.Expect(w.Keep(DsgnBoatCreate(w.WrongKind<KvSimManager>(), nullptr)) == nullptr, "a boat was made");
     }},
    {"DsgnBoatLoadIntoAWrongBoat",
     [](CarelessWorld& w, CarelessOutcome& o) {
         int32_t error = -1;
         DsgnBoatLoad(CarelessDesignFile(w, o), false, w.WrongKind<KvDsgnBoat>(), &error);
         o.ExpectCode(error, kCarelessRefused, "DsgnBoatLoad");
     }},
    {"DsgnBoatSaveOfAWrongBoat",
     [](CarelessWorld& w, CarelessOutcome& o) {
         int32_t error = -1;
         DsgnBoatSave1_0_0_0(w.Text(w.Path("wrong.sdsg")), w.WrongKind<KvDsgnBoat>(), false, &error);
         o.ExpectCode(error, kCarelessRefused, "DsgnBoatSave1_0_0_0");
         o.Expect(!std::filesystem::exists(w.Path("wrong.sdsg")), "a file was written");
     }},
    {"DsgnBoatLoadFileHeaderIntoAWrongHeader",
     [](CarelessWorld& w, CarelessOutcome& o) {
         int32_t error = -1;
         DsgnBoatLoadFileHeader(CarelessDesignFile(w, o), false, w.WrongKind<KvDsgnBoatFileHeader>(), &error);
         o.ExpectCode(error, kCarelessRefused, "DsgnBoatLoadFileHeader");
     }},
    {"SimBoatLoadFileHeaderIntoAWrongHeader",
     [](CarelessWorld& w, CarelessOutcome& o) {
         w.InstallBoatAndScenery(o);
         auto* designHeader = reinterpret_cast<KvBoatFileHeader*>(w.Keep(DsgnBoatFileHeaderCreate()));
         int32_t error = -1;
         SimBoatLoadFileHeader(w.Text(w.Path("careless.mvshp")), false, designHeader, &error);
         o.ExpectCode(error, kCarelessRefused, "SimBoatLoadFileHeader");
     }},
    {"DsgnFloaterSaveOfAWrongFloater",
     [](CarelessWorld& w, CarelessOutcome& o) {
         int32_t error = -1;
         DsgnFloaterSave1_0_0_0(w.Text(w.Path("wrong.flt")), w.WrongKind<KvDsgnFloater>(), false, &error);
         o.ExpectCode(error, kCarelessRefused, "DsgnFloaterSave1_0_0_0");
         o.Expect(!std::filesystem::exists(w.Path("wrong.flt")), "a file was written");
     }},
    {"DsgnSceneryCreateOnAWrongManager",
     [](CarelessWorld& w, CarelessOutcome& o) {
         o.Expect(w.Keep(DsgnSceneryCreate(w.WrongKind<KvSimManager>(), nullptr, nullptr, nullptr)) ==
                      nullptr,
                  "a scenery design was made");
     }},
    {"SimSceneryCreateOnAWrongManager",
     [](CarelessWorld& w, CarelessOutcome& o) {
         o.Expect(w.Keep(SimSceneryCreate(w.WrongKind<KvSimManager>())) == nullptr, "a scenery was made");
     }},
    // An empty file name: an error, and no temporary left in the working folder.
    {"DsgnBoatSaveUnderAnEmptyName",
     [](CarelessWorld& w, CarelessOutcome& o) {
         std::filesystem::create_directory(w.Path("work"));
         o.Expect(chdir(w.Path("work").c_str()) == 0, "no working folder");
         int32_t error = 0;
         DsgnBoatSave1_0_0_0(w.Text(""), w.Keep(DsgnBoatCreate(nullptr, nullptr)), false, &error);
         o.ExpectCode(error, 0x15, "the save"); // the path is not found
         o.Expect(std::filesystem::is_empty(w.Path("work")), "a file was left in the working folder");
     }},
    // Values that are no finite numbers: refused before the boat's state becomes NaN.
    {"BuildSimAtANaNLatitude",
     [](CarelessWorld& w, CarelessOutcome& o) { CarelessBuild(w, o, true, &kCarelessNaNLatitude, 0); }},
    {"BuildSimAtAnInfiniteLongitude",
     [](CarelessWorld& w, CarelessOutcome& o) { CarelessBuild(w, o, true, &kCarelessInfiniteLongitude, 0); }},
    {"BuildSimWithANaNHeading",
     [](CarelessWorld& w, CarelessOutcome& o) { CarelessBuild(w, o, true, &kCarelessAtSea, NAN); }},
    {"SetWaterlineNaN",
     [](CarelessWorld& w, CarelessOutcome& o) {
         IDsgnHull* hull =
             KvInterfaceOf<IDsgnBoat>(w.Keep(DsgnBoatCreate(nullptr, nullptr)))->AddHull(nullptr);
         hull->SetWaterline(-2, 2, -1, 1);
         o.ExpectRefusedByException([hull] { hull->SetWaterline(-2, NAN, -1, 1); }, "SetWaterline");
         o.ExpectRefusedByException([hull] { hull->SetWaterline(-INFINITY, 2, -1, 1); }, "SetWaterline");
         o.Expect(hull->GetWaterlineXMin() == -2 && hull->GetWaterlineXMax() == 2, "the waterline changed");
     }},
    {"SceneStepsANaNFrameTime",
     [](CarelessWorld& w, CarelessOutcome& o) {
         ISimScene* scene = w.Scene();
         SFrameTime frame = {};
         frame.dt[0] = NAN;
         o.ExpectRefusedByException([&] { scene->Start(&frame); }, "Start");
         frame.dt[0] = 0.02f;
         scene->Start(&frame);
         frame.dt[0] = NAN;
         ++frame.ticks;
         o.ExpectRefusedByException([&] { scene->Update(&frame); }, "Update");
         o.Expect(std::isfinite(scene->GetStepRecord()->dt), "the step's time is not finite");
         scene->Stop();
     }},
    {"SceneTakesAnInfiniteWind",
     [](CarelessWorld& w, CarelessOutcome& o) {
         ISimScene* scene = w.Scene();
         const SDouble3 point = {6371000.0, 0, 0};
         const SWindSetting gale = {INFINITY, 0, {}};
         o.ExpectRefusedByException([&] { scene->SetWind(&point, &gale); }, "SetWind");
         SRenderSettings render = {};
         SWaveSettings waves = {};
         SWeatherSetting weather = {0, 0.0f};
         o.Expect(w.Keep(SimSceneCreate(w.Manager(), nullptr, nullptr, nullptr, &render, &waves, &weather,
                                        &gale)) == nullptr,
                  "a scene was made in an infinite wind");
     }},
};

// The call in a started library; the process's exit code says whether the library answered well.
int CarelessRun(const CarelessCall& call) {
    CarelessOutcome out;
    {
        CarelessWorld world;
        call.call(world, out);
    }
    std::fputs(out.wrong.c_str(), stderr);
    return out.wrong.empty() ? 0 : 1;
}

class HostCarelessCalls : public testing::TestWithParam<CarelessCall> {};

TEST_P(HostCarelessCalls, AreRefusedInAProcessOfTheirOwn) {
    // The library starts threads: the child runs the program afresh rather than a fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CarelessRun(GetParam())), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Host, HostCarelessCalls, testing::ValuesIn(kCarelessCalls),
                         [](const testing::TestParamInfo<CarelessCall>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
