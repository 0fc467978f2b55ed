// A careless host over libKorvanel.so: output records it built itself, null and wrongly kinded handles,
// null error slots, an empty file name, values that are no finite numbers and controllers deleted or
// driven carelessly. Each call is refused with its error code, an empty result or the library's
// exception, or works without writing a code where none is wanted; none crashes, succeeds silently or
// leaves a NaN behind. Each runs in a process of its own, so that a crash in one leaves the others to
// answer.
#include "HostBoatFiles.h"

#include "../SimDsgn/Boat/DsgnRoadBoat.h"

#include "korvanel/Controllers.hpp"
#include "korvanel/DsgnBoat.hpp"
#include "korvanel/DsgnFloater.hpp"
#include "korvanel/DsgnScenery.hpp"
#include "korvanel/Exception.hpp"
#include "korvanel/Geodesy.hpp"
#include "korvanel/Grid.hpp"
#include "korvanel/IniFiles.hpp"
#include "korvanel/Input.hpp"
#include "korvanel/KDQFile.hpp"
#include "korvanel/Physics.hpp"
#include "korvanel/Q3DLayer.hpp"
#include "korvanel/Sim.hpp"
#include "korvanel/SimDsgnMesh.hpp"
#include "korvanel/SimObj.hpp"
#include "korvanel/SimScenery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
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
    // The world's scene of the manager, kept after it, so deleted before it.
    ISimScene* Scene() {
        if (!scene)
            scene = KvInterfaceOf<ISimScene>(Keep(NewScene()));
        return scene;
    }
    // A scene of the manager for the caller to delete; the hull's spray finds its sound in the folder.
    KvSimScene* NewScene() {
        HostWriteSilentWav(Path("Spray.wav"));
        SRenderSettings render = {};
        render.sprayCapacity = 16;
        SWaveSettings waves = {};
        waves.waterTemperature = 288.15f;
        SWeatherSetting weather = {0, 0.0f};
        SWindSetting wind = {8.0f, 1.5707964f, {}};
        return SimSceneCreate(Manager(), nullptr, Text(temp.root + "/"), nullptr, &render, &waves, &weather,
                              &wind);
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
    // The same boat with its mast, boom, mainsail, jib and sheets, its cloths written beside it (through
    // the mesh writer, with no error slot), saved in the folder: a boat that sails once built.
    IDsgnBoat* RiggedBoat() {
        const auto text = [this](const char16_t* t) {
            const std::u16string wide(t);
            return texts.emplace_back(StrWCreate(wide.c_str(), int32_t(wide.size())));
        };
        const roadboat::Cloth main = roadboat::MainsailCloth(), jib = roadboat::JibCloth();
        HostWriteMesh(Path("main.mvmesh"), main.vertices, main.indices, nullptr);
        HostWriteMesh(Path("jib.mvmesh"), jib.vertices, jib.indices, nullptr);
        IDsgnBoat* boat = Boat();
        roadboat::BuildRig(boat, text, Text(Path("main.mvmesh")), Text(Path("jib.mvmesh")));
        boat->SaveAs(Text(Path("rigged.sdsg")), nullptr);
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

    // A 24-bit BMP of 320 x 32 grey pixels, the scenery design's icon sheet; its path.
    std::string IconSheet() const {
        const uint32_t width = 320, height = 32, row = width * 3, size = row * height;
        std::string bytes = "BM";
        const auto put = [&bytes](uint32_t value, int count) {
            for (int i = 0; i < count; ++i)
                bytes.push_back(char(value >> (8 * i)));
        };
        // File header, then the information header: size, width, height, planes, bits, no compression.
        const std::pair<uint32_t, int> header[] = {{54 + size, 4}, {0, 4}, {54, 4}, {40, 4}, {width, 4},
                                                   {height, 4},    {1, 2}, {24, 2}, {0, 4},  {size, 4},
                                                   {0, 4},         {0, 4}, {0, 4},  {0, 4}};
        for (const auto& [value, count] : header)
            put(value, count);
        bytes.append(size, '\x80');
        std::ofstream(Path("icons.bmp"), std::ios::binary) << bytes;
        return Path("icons.bmp");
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

// A handle passed where a C++ operation takes the object itself.
template <typename Interface>
KvObject* CarelessHandleOf(Interface* object) {
    return reinterpret_cast<KvObject*>(static_cast<CObject*>(object));
}

// The design document's operations with no error slot: each works as with one (or fails without a
// code), the four first.
void CarelessDocumentWithoutErrorSlots(CarelessWorld& w, CarelessOutcome& o, IDsgnRootFrame* document,
                                       const std::string& name, bool sails) {
    // The document, kept after the scene, would outlive it: its simulation is deleted below.
    CSimScene* scene = reinterpret_cast<CSimScene*>(w.Scene());
    const std::string file = w.Path(name);
    o.Expect(document->SaveAs(w.Text(file), nullptr), "SaveAs failed");
    o.Expect(std::filesystem::exists(file), "SaveAs wrote no file");
    o.Expect(document->Export(nullptr), "Export failed");
    document->BuildSim(scene, &kCarelessAtSea, 0, nullptr);
    document->CreateSim(w.Text(w.Path("missing.sdsg")), scene, &kCarelessAtSea, 0, nullptr);
    document->BuildSim(nullptr, &kCarelessAtSea, 0, nullptr);
    document->CreateSim(nullptr, nullptr, nullptr, 0, nullptr);
    if (sails) {
        IDsgnBoat* boat = static_cast<IDsgnBoat*>(document);
        boat->BuildSim(scene, &kCarelessAtSea, 0, nullptr);
        o.Expect(boat->GetSimPhysics() != nullptr, "BuildSim built nothing");
    }
    document->Open(w.Text(file), nullptr); // refused for a design that holds parts already
    o.Expect(!document->SaveAs(w.Text(w.Path("no/such/folder.x")), nullptr), "SaveAs into no folder worked");
    document->SaveFile(w.Text(w.Path("copy.txt")), true, nullptr);
    document->LoadFile(w.Text(w.Path("missing.x")), nullptr);
    document->ExportSim(w.Text(w.Path("Other.x")), nullptr);
    document->DeleteSim();
}

// Every fixed-size property of the structured data files, written and read back with no error slot.
// clang-format off
#define CARELESS_KDQ_BY_VALUE(Type, T)                                                                  \
    {                                                                                                   \
        const T one[1] = {};                                                                            \
        w->Write##Type(u"" #Type, T{}, nullptr);                                                        \
        w->Write##Type##Array(u"" #Type "s", 1, one, nullptr);                                          \
    }
#define CARELESS_KDQ_BY_POINTER(Type, T)                                                                \
    {                                                                                                   \
        const T one[1] = {};                                                                            \
        w->Write##Type(u"" #Type, one, nullptr);                                                        \
        w->Write##Type##Array(u"" #Type "s", 1, one, nullptr);                                          \
    }
#define CARELESS_KDQ_READ(Type, T)                                                                      \
    {                                                                                                   \
        T value{};                                                                                      \
        int32_t count = 0;                                                                              \
        T* elements = nullptr;                                                                          \
        o.Expect(r->Read##Type(u"" #Type, &value, nullptr), "Read" #Type " failed");                   \
        o.Expect(r->Read##Type##Array(u"" #Type "s", &count, &elements, nullptr) && count == 1,         \
                 "Read" #Type "Array failed");                                                          \
    }
#define CARELESS_KDQ_FIXED(X)                                                                           \
    X(Argb, uint32_t, VALUE) X(Bool, uint8_t, VALUE) X(Date, DateTime, VALUE) X(DateTime, DateTime, VALUE)  \
    X(Double, double, VALUE) X(Double2, SDouble2, POINTER) X(Double3, SDouble3, POINTER)                 \
    X(Double4, SDouble4, POINTER) X(Double4x4, SDouble4x4, POINTER) X(Float, float, VALUE)               \
    X(Float2, SFloat2, POINTER) X(Float3, SFloat3, POINTER) X(Float4, SFloat4, POINTER)                  \
    X(Float4x4, SFloat4x4, POINTER) X(Geo2, SDouble2, POINTER) X(Geo3, SDouble3, POINTER)                \
    X(GUID, KvGUID, POINTER) X(Int8, int8_t, VALUE) X(Int16, int16_t, VALUE) X(Int32, int32_t, VALUE)     \
    X(Int64, int64_t, VALUE) X(Point, SKDQPoint, POINTER) X(Time, DateTime, VALUE)                      \
    X(UInt8, uint8_t, VALUE) X(UInt16, uint16_t, VALUE) X(UInt32, uint32_t, VALUE)                      \
    X(Version, uint32_t, VALUE)
#define CARELESS_KDQ_WRITE(Type, T, How) CARELESS_KDQ_BY_##How(Type, T)
#define CARELESS_KDQ_READ_ONE(Type, T, How) CARELESS_KDQ_READ(Type, T)
// clang-format on

void CarelessStructuredFileWithoutErrorSlots(CarelessWorld& w, CarelessOutcome& o) {
    StrW* path = w.Text(w.Path("careless.kdq"));
    const SKDQStructMember members[] = {{u"a", kKDQInt32}, {nullptr, kKDQStructDefEnd}};
    const int32_t record[1] = {7};
    StrW* text = w.Text("text");
    KvStrWList* list = StrWListCreate();
    StrWListAdd(list, u"text", 4);
    StrW* link = w.Text(w.Path("linked.x"));
    KvStrWList* links = StrWListCreate();
    StrWListAdd(links, link->chars, link->length);
    {
        KvKDQFileWriter* handle = KDQFileWriterCreate(path, 0, nullptr, 0, nullptr);
        IKDQFileWriter* w = KvInterfaceOf<IKDQFileWriter>(handle);
        CARELESS_KDQ_FIXED(CARELESS_KDQ_WRITE)
        const void* refs[1] = {nullptr};
        w->WriteStr(u"Str", text, nullptr);
        w->WriteStrArray(u"Strs", KvStrWListOf(list), nullptr);
        w->WriteFileLink(u"Link", link, nullptr);
        w->WriteFileLinkArray(u"Links", KvStrWListOf(links), nullptr);
        w->WriteStructDef(u"Def", members, nullptr);
        w->WriteStruct(u"Def", members, record, nullptr);
        w->WriteStructArray(u"Def", members, 1, record, nullptr);
        w->WriteObjectBegin(record, text, nullptr);
        w->WriteObjRef(u"Ref", nullptr, nullptr);
        w->WriteObjRefArray(u"Refs", 1, const_cast<void* const*>(refs), nullptr);
        w->WriteObjectEnd(nullptr);
        o.Expect(w->Finish(nullptr), "Finish failed");
        w->WriteInt32(u"Late", 1, nullptr); // after the finish: refused, not written
        ObjectDelete(reinterpret_cast<KvObject*>(handle));
    }
    KvKDQFileReader* handle = KDQFileReaderCreate(path, false, nullptr, 0, nullptr);
    IKDQFileReader* r = KvInterfaceOf<IKDQFileReader>(handle);
    o.Expect(r != nullptr, "no reader");
    if (!r)
        return;
    CARELESS_KDQ_FIXED(CARELESS_KDQ_READ_ONE)
    StrW* got = w.Text("");
    KvStrWList* gotList = StrWListCreate();
    o.Expect(r->ReadStr(u"Str", got, nullptr), "ReadStr failed");
    o.Expect(r->ReadStrArray(u"Strs", KvStrWListOf(gotList), nullptr), "ReadStrArray failed");
    o.Expect(r->ReadFileLink(u"Link", got, nullptr), "ReadFileLink failed");
    o.Expect(r->ReadFileLinkArray(u"Links", KvStrWListOf(gotList), nullptr), "ReadFileLinkArray failed");
    int32_t readRecord[1] = {};
    int32_t count = 0;
    void* records = nullptr;
    o.Expect(r->ReadStructDef(u"Def", members, nullptr), "ReadStructDef failed");
    o.Expect(r->ReadStruct(u"Def", members, readRecord, nullptr) && readRecord[0] == 7, "ReadStruct failed");
    o.Expect(r->ReadStructArray(u"Def", members, &count, &records, nullptr), "ReadStructArray failed");
    o.Expect(r->ReadObjectClass(got, nullptr), "ReadObjectClass failed");
    r->RegisterObject(readRecord, nullptr);
    void* ref = nullptr;
    void** refs = nullptr;
    r->ReadObjRef(u"Ref", &ref, nullptr);
    r->ReadObjRefArray(u"Refs", &count, &refs, nullptr);
    r->ReadObjectEnd(nullptr);
    r->ReadObjectBegin(u"Nothing", nullptr); // past the end: refused
    r->ReadInt32(u"Late", readRecord, nullptr);
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
    ObjectDelete(reinterpret_cast<KvObject*>(gotList));
    ObjectDelete(reinterpret_cast<KvObject*>(links));
    ObjectDelete(reinterpret_cast<KvObject*>(list));
}

#undef CARELESS_KDQ_READ_ONE
#undef CARELESS_KDQ_WRITE
#undef CARELESS_KDQ_FIXED
#undef CARELESS_KDQ_READ
#undef CARELESS_KDQ_BY_POINTER
#undef CARELESS_KDQ_BY_VALUE

// A host's own controller in the manager of a scene's simulation.
IController* CarelessController(CarelessWorld& w, bool absolute, float rate) {
    IControllerManager* list = KvInterfaceOf<ISimManager>(w.Manager())->GetControllerManager();
    return absolute ? list->CreateControllerAbs(rate, nullptr)
                    : list->CreateControllerRel(rate, nullptr, true);
}

// A boat built from the rigged design, its physics running in the scene.
IPhysBoat* CarelessSailingBoat(CarelessWorld& w, CarelessOutcome& o) {
    w.Scene(); // first, so that the boat and what it built go before it
    IDsgnBoat* boat = w.RiggedBoat();
    int32_t error = -1;
    boat->BuildSim(reinterpret_cast<CSimScene*>(w.Scene()), &kCarelessAtSea, 0, &error);
    o.ExpectCode(error, 0, "BuildSim");
    return boat->GetSimPhysics();
}

// Starts the scene and steps it 0.02 s a frame.
void CarelessSail(ISimScene* scene, int frames) {
    SFrameTime frame = {};
    frame.dt[0] = 0.02f;
    scene->Start(&frame);
    for (int i = 0; i < frames; ++i) {
        frame.ticks += 20000000;
        scene->Update(&frame);
    }
}

// The running boat's state: velocity, rates, angles and place all finite numbers.
void CarelessExpectFiniteBoat(IPhysBoat* physics, CarelessOutcome& o, const std::string& after) {
    SFloat3 velocity = {}, rates = {}, angles = {};
    SDouble3 place = {};
    physics->GetVelocity(&velocity);
    physics->GetRates(&rates);
    physics->GetAngles(&angles);
    physics->GetGlobalPosition(&place);
    bool finite = std::isfinite(place.x) && std::isfinite(place.y) && std::isfinite(place.z);
    for (const SFloat3& v : {velocity, rates, angles})
        finite = finite && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    o.Expect(finite, "the boat's state is not finite after " + after);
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
    {"BuildSimIntoAManagerCastAsTheScene",
     [](CarelessWorld& w, CarelessOutcome& o) {
         IDsgnBoat* boat = w.RiggedBoat();
         int32_t error = -1;
         boat->BuildSim(reinterpret_cast<CSimScene*>(w.Manager()), &kCarelessAtSea, 0, &error);
         o.ExpectCode(error, kCarelessRefused, "BuildSim");
         o.Expect(!std::filesystem::exists(w.Path("Temp.mvshp")), "the export was written");
         o.Expect(boat->GetSimPhysics() == nullptr, "a boat runs");
         error = -1;
         boat->CreateSim(w.Text(w.Path("Temp.sdsg")), reinterpret_cast<CSimScene*>(w.Manager()),
                         &kCarelessAtSea, 0, &error);
         o.ExpectCode(error, kCarelessRefused, "CreateSim");
     }},
    // Null error slots: "not wanted". The call works as with a slot and writes no code.
    {"ABoatDocumentWithoutErrorSlots",
     [](CarelessWorld& w, CarelessOutcome& o) {
         CarelessDocumentWithoutErrorSlots(w, o, w.RiggedBoat(), "boat.sdsg", true);
         auto* fresh = KvInterfaceOf<IDsgnBoat>(w.Keep(DsgnBoatCreate(w.Manager(), w.Text(""))));
         o.Expect(fresh->Open(w.Text(w.Path("boat.sdsg")), nullptr), "Open failed");
     }},
    {"DocumentsGivenNoFileName",
     [](CarelessWorld& w, CarelessOutcome& o) {
         IDsgnBoat* boat = w.RiggedBoat();
         auto* floater = KvInterfaceOf<IDsgnFloater>(w.Keep(DsgnFloaterCreate(w.Manager())));
         auto* turbine = KvInterfaceOf<IDsgnWindTurbine>(w.Keep(DsgnWindTurbineCreate(w.Manager())));
         for (IDsgnRootFrame* document : std::initializer_list<IDsgnRootFrame*>{boat, floater, turbine}) {
             const auto refused = [&o](int32_t code, const char* what) {
                 o.ExpectCode(code, kCarelessRefused, what);
             };
             int32_t error = -1;
             o.Expect(!document->Open(nullptr, &error), "Open worked");
             refused(error, "Open");
             o.Expect(!document->SaveAs(nullptr, &error), "SaveAs worked");
             refused(error, "SaveAs");
             document->SaveFile(nullptr, false, &error);
             refused(error, "SaveFile");
             document->LoadFile(nullptr, &error);
             refused(error, "LoadFile");
             document->ExportSim(nullptr, &error);
             refused(error, "ExportSim");
         }
     }},
    {"AFloaterAndATurbineDocumentWithoutErrorSlots",
     [](CarelessWorld& w, CarelessOutcome& o) {
         auto* floater = KvInterfaceOf<IDsgnFloater>(w.Keep(DsgnFloaterCreate(w.Manager())));
         CarelessDocumentWithoutErrorSlots(w, o, floater, "floater.flt", false);
         auto* turbine = KvInterfaceOf<IDsgnWindTurbine>(w.Keep(DsgnWindTurbineCreate(w.Manager())));
         CarelessDocumentWithoutErrorSlots(w, o, turbine, "turbine.wtb", false);
     }},
    {"ABoatsPartsWithoutErrorSlots",
     [](CarelessWorld& w, CarelessOutcome& o) {
         IDsgnBoat* boat = w.RiggedBoat();
         IDsgnSailVisual* cloth = boat->GetMast()->GetBoomBracket()->GetMainsail()->GetSailVisual();
         const SFloat2 at = {0.5f, 0.5f}, size = {0.1f, 0.2f};
         const SFloat4 colour = {1, 1, 1, 1};
         const SFloat3 point = {-0.5f, 0, 1};
         cloth->AddLabel(&at, &colour, 0.3f, 0, 0, 0, 1, nullptr);
         cloth->AddTelltale(&point, nullptr);
         cloth->SetLabel(cloth->GetLabel(0), 0, nullptr);
         cloth->SetLabel(cloth->GetLabel(0), 5, nullptr);
         cloth->SetTelltale(&point, 0, nullptr);
         cloth->SetTelltale(&point, -1, nullptr);
         cloth->SetTelltaleSize(&size, nullptr);
         cloth->SetTelltaleSizeLeech(&size, nullptr);
         cloth->SetTelltaleTexRect(0, 0, 1, 1, nullptr);
         cloth->DeleteLabel(0, nullptr);
         cloth->DeleteLabel(3, nullptr);
         cloth->DeleteTelltale(0, nullptr);
         cloth->DeleteTelltale(3, nullptr);
         cloth->SetFileNames(w.Text(w.Path("main.mvmesh")), nullptr, nullptr);
         cloth->SetFileNames(w.Text("/elsewhere/main.mvmesh"), nullptr, nullptr);
         o.Expect(cloth->GetLabelCount() == 0 && cloth->GetTelltaleCount() == 0, "labels or telltales left");
         IDsgnCrew* crew = boat->GetCrew();
         IDsgnCrewMemberGroup* group = crew->AddGroup();
         IDsgnCrewMember* member = group->AddCrewMember(w.Text(w.Path("nobody.mvobj")), nullptr, nullptr);
         group->InsertCrewMember(0, w.Text(w.Path("nobody.mvobj")), nullptr, nullptr);
         group->InsertCrewMember(9, w.Text(w.Path("nobody.mvobj")), nullptr, nullptr);
         if (member)
             member->SetFileName(w.Text(w.Path("nobody.mvobj")), nullptr);
         crew->MoveCrewMember(member, crew->AddGroup(), nullptr);
         crew->MoveCrewMember(nullptr, nullptr, nullptr);
         boat->CreateSelfTackingJibCar(nullptr)->SetFileName(w.Text(w.Path("car.mvobj")), nullptr);
         boat->GetHull(0)->SetWaveFieldClipMesh(w.Text(w.Path("clip.mvmesh")), nullptr);
         boat->AddMesh(w.Text(w.Path("missing.mvmesh")), nullptr, nullptr);
     }},
    {"ASceneryDesignWithoutErrorSlots",
     [](CarelessWorld& w, CarelessOutcome& o) {
         auto* scenery = KvInterfaceOf<IDsgnScenery>(w.Keep(DsgnSceneryCreate(
             w.Manager(), w.Text(w.Path("")), w.Text(w.IconSheet()), w.Text(w.Path("marker.mesh")))));
         o.Expect(scenery != nullptr, "no scenery design");
         if (!scenery)
             return;
         const SDouble2 at2 = {0, 0};
         const SDouble3 at3 = {0, 0, 0};
         scenery->AddObjectFloating(&at2, w.Text(w.Path("missing.flt")), nullptr, 0, nullptr);
         scenery->AddObjectStatic(&at3, w.Text(w.Path("missing.mvobj")), nullptr, nullptr);
         scenery->AddObjectWindTurbine(&at3, w.Text(w.Path("missing.wtb")), nullptr, nullptr);
         scenery->ImportTerrain(w.Text(w.Path("missing.hdr")), false, nullptr);
         scenery->ExportSimScenery(w.Text(w.Path("scenery.mvscn")), false, nullptr);
         IDsgnSceneryMesh* terrain = scenery->GetTerrainMesh();
         if (IDsgnSceneryBaseMaterial* base = terrain->GetBaseMaterial())
             base->BuildTextures(true, nullptr);
         if (IDsgnSceneryDetailMaterial* detail = terrain->AddDetailMaterial())
             detail->BuildTextures(true, nullptr);
         terrain->AddGeometry(nullptr, 0, nullptr, 0, nullptr, nullptr);
     }},
    {"GridsAndCalibrationsWithoutErrorSlots",
     [](CarelessWorld& w, CarelessOutcome& o) {
         auto* grid = KvInterfaceOf<IFloatGrid>(w.Keep(FloatGridCreate()));
         auto* other = KvInterfaceOf<IFloatGrid>(w.Keep(FloatGridCreate()));
         auto* dem = KvInterfaceOf<IDEM>(w.Keep(DEMCreateWH(3, 2)));
         auto* otherDem = KvInterfaceOf<IDEM>(w.Keep(DEMCreateWH(3, 2)));
         KvBmp32* bitmap = w.Keep(Bmp32Create(1, 1, false));
         const SGridRect rect = {0, 0, 1, 1};
         grid->CopyRegionTo(other, &rect, nullptr);
         grid->DrawToBmp(bitmap, 0, KvInterfaceOf<IGridColorTable>(w.Keep(GridColorTableCreate())), false,
                         nullptr);
         grid->Resample(other, 2, 2, false, nullptr);
         grid->SaveToFile(w.Text(w.Path("grid.mvgrid")), nullptr);
         grid->LoadFromGridFile(nullptr, &rect, nullptr);
         dem->CopyRegionTo(otherDem, &rect, nullptr);
         dem->DrawToBmp(bitmap, 0, KvInterfaceOf<IDEMColorTable>(w.Keep(DEMColorTableCreate())), false,
                        nullptr);
         dem->Resample(otherDem, 2, 2, nullptr);
         dem->SaveToGridFile(w.Text(w.Path("dem.mvgrid")), nullptr);
         dem->SaveToFile(w.Text(w.Path("dem.bin")), false, nullptr);
         StrW* empty = w.Text("");
         auto* set = KvInterfaceOf<IGridset>(w.Keep(GridsetCreate(empty, nullptr, nullptr)));
         o.Expect(set != nullptr, "no grid set");
         set->AddFile(w.Text(w.Path("missing.hdr")), nullptr);
         set->FloodFill(w.Text(w.Path("")), w.Text("sea"), &rect, 1, nullptr, 0, nullptr);
         set->FloodFillGeo(w.Text(w.Path("")), w.Text("sea"), &rect, 1, nullptr, 0, nullptr);
         set->SaveToFile(w.Text(w.Path("set.mvgridset")), nullptr, false, nullptr);
         auto* calibration = KvInterfaceOf<IGeodeticCalibration>(w.Keep(GeodeticCalibrationCreate()));
         const SDouble2 p[3] = {{0, 0}, {10, 0}, {0, 10}};
         GeodeticRef ref = {};
         GeodeticRefInitGeo(&ref, nullptr);
         calibration->SetCalibration2(&p[0], &p[1], &p[0], &p[1], 10, 10, &ref, nullptr);
         calibration->SetCalibration3(&p[0], &p[1], &p[2], &p[0], &p[1], &p[2], 10, 10, &ref, nullptr);
         calibration->SetSize(0, 0, nullptr);
         calibration->SetSize(4, 4, nullptr);
     }},
    {"StructuredFilesWithoutErrorSlots",
     [](CarelessWorld& w, CarelessOutcome& o) { CarelessStructuredFileWithoutErrorSlots(w, o); }},
    {"IniFilesMeshesInstalledListsInputAndDisplayWithoutErrorSlots",
     [](CarelessWorld& w, CarelessOutcome& o) {
         auto* ini = KvInterfaceOf<IMervaleIniFile>(
             w.Keep(MervaleIniFileCreate(w.Text(w.Path("careless.ini")), w.Text("header"))));
         o.Expect(ini->Save(nullptr), "Save failed");
         auto* mesh = KvInterfaceOf<ISimDsgnMeshVisual>(w.Keep(SimDsgnMeshVisualCreate(nullptr)));
         mesh->SaveMVMESH(*w.Text(w.Path("empty.mvmesh")), nullptr);
         mesh->SaveMESH(*w.Text(w.Path("no/folder/empty.mesh")), nullptr);
         auto* boats = KvInterfaceOf<IZor5InstalledBoats>(w.Keep(Zor5InstalledBoatsCreate()));
         boats->Install(w.Text(w.Path("missing.mvshp")), nullptr);
         boats->Uninstall(&kCarelessBoatGuid, false, nullptr);
         auto* sceneries = KvInterfaceOf<IZor5InstalledSceneries>(w.Keep(Zor5InstalledSceneriesCreate()));
         sceneries->Install(w.Text(w.Path("missing.mvscn")), nullptr);
         sceneries->Uninstall(&kCarelessSceneryGuid, false, nullptr);
         StrW* said = w.Text("");
         auto* input = KvInterfaceOf<IQInput>(w.Keep(QInputCreate(
             nullptr, 0x80000001u, w.Text("Software\\Careless\\Input"), false, nullptr, nullptr, said)));
         if (input)
             input->SetSelectedAdapter(input->GetAdapterCount() > 0 ? input->GetAdapter(0) : nullptr,
                                       nullptr);
         auto* display = KvInterfaceOf<IQ3D>(
             w.Keep(Q3DCreate(0x80000001u, w.Text("Software\\Careless\\Display"), 640, 480, 6, true, said)));
         const SDisplaySettings settings = {800, 600, 22 /* X8R8G8B8 */, 0, false, true};
         if (display)
             display->WriteSettings(nullptr, &settings, nullptr);
     }},
    // Controls: a sheet's haul mode out of range, a host's own controllers fed numbers that are not
    // finite, and an active controller deleted under a callback that calls it.
    {"SheetHaulModesOutOfRangeChangeNothing",
     [](CarelessWorld& w, CarelessOutcome& o) {
         IPhysBoat* physics = CarelessSailingBoat(w, o);
         o.Expect(physics != nullptr, "no running boat");
         if (!physics)
             return;
         physics->SetSheetHaulMode(kPhysControlMainSheet, 1);
         for (int32_t mode : {-5, 3, 100, -1}) {
             physics->SetSheetHaulMode(kPhysControlMainSheet, mode);
             o.Expect(physics->GetSheetHaulMode(kPhysControlMainSheet) == 1,
                      "mode " + std::to_string(mode) + " changed the main sheet's mode");
         }
         physics->SetSheetHaulMode(kPhysControlMainSheet, 2);
         o.Expect(physics->GetSheetHaulMode(kPhysControlMainSheet) == 2, "mode 2 was not set");
     }},
    {"AHostsAbsoluteControllerKeepsItsValueAgainstNaN",
     [](CarelessWorld& w, CarelessOutcome& o) {
         IController* c = CarelessController(w, true, 0.5f);
         c->SetMaximum(1);
         c->SetValue(0.25f);
         c->SetValue(NAN);
         c->SetValue(INFINITY);
         o.Expect(c->GetCurrentValue() == 0.25f, "SetValue took a number that is not finite");
         c->SetInput(NAN);
         c->Update(0.5f, false);
         o.Expect(c->GetCurrentValue() == 0.5f, "a NaN input changed the rate");
         c->Update(NAN, false);
         c->SetScale(NAN);
         c->Update(0.1f, false);
         o.Expect(c->GetCurrentValue() == 0.55f, "a NaN frame time or scale reached the value");
         o.Expect(std::isfinite(c->GetRate()) && std::isfinite(c->GetInput()),
                  "the rate or input is not finite");
         ObjectDelete(CarelessHandleOf(c));
     }},
    {"DeletingAnActiveControllerWhoseCallbackCallsIt",
     [](CarelessWorld& w, CarelessOutcome& o) {
         struct Told {
             int calls = 0;
             bool active = true;
             float value = -1;
         } told;
         IController* c = CarelessController(w, true, 0);
         c->SetMaximum(1);
         c->SetValue(0.75f);
         const SControllerActivation callback = {[](void* context, IController* controller) {
                                                     auto* t = static_cast<Told*>(context);
                                                     ++t->calls;
                                                     t->active = controller->IsActive();
                                                     t->value = controller->GetCurrentValue();
                                                 },
                                                 &told};
         c->SetActivationCallback(&callback);
         ObjectDelete(CarelessHandleOf(c));
         o.Expect(told.calls == 1 && !told.active && told.value == 0.75f,
                  "the callback did not see the whole controller, inactive, once");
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
    // Objects deleted in the wrong order: the scene before the boat built into it, running. The scene
    // ends the boat's simulation first; the boat then builds into another scene, which the world deletes
    // before the boat too.
    {"SceneDeletedBeforeTheBoatBuiltIntoIt",
     [](CarelessWorld& w, CarelessOutcome& o) {
         KvSimScene* first = w.NewScene();
         ISimScene* scene = KvInterfaceOf<ISimScene>(first);
         IDsgnBoat* boat = w.RiggedBoat();
         int32_t error = -1;
         boat->BuildSim(reinterpret_cast<CSimScene*>(scene), &kCarelessAtSea, 0, &error);
         o.ExpectCode(error, 0, "BuildSim");
         o.Expect(boat->GetSimPhysics() != nullptr, "BuildSim built nothing");
         SFrameTime frame = {};
         frame.dt[0] = 0.02f;
         scene->Start(&frame);
         ++frame.ticks;
         scene->Update(&frame);
         ObjectDelete(reinterpret_cast<KvObject*>(first));
         o.Expect(boat->GetSimPhysics() == nullptr, "the boat runs on after its scene was deleted");
         boat->BuildSim(reinterpret_cast<CSimScene*>(w.Scene()), &kCarelessAtSea, 0, &error);
         o.ExpectCode(error, 0, "BuildSim into another scene");
         o.Expect(boat->GetSimPhysics() != nullptr, "the boat did not build into another scene");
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
    {"ARunningBoatsFrameKeepsItsPlaceAgainstNaN",
     [](CarelessWorld& w, CarelessOutcome& o) {
         IPhysBoat* physics = CarelessSailingBoat(w, o);
         ISimGlobalFrame* frame = physics->GetSimBoat()->GetFrame();
         CarelessSail(w.Scene(), 5);
         const SDouble3 geo = *frame->GetGeoPosition();
         const SDouble3 position = {frame->GetMatrix()->m[3][0], frame->GetMatrix()->m[3][1],
                                    frame->GetMatrix()->m[3][2]};
         for (const SDouble3& bad :
              {SDouble3{NAN, 0, 0}, SDouble3{0, INFINITY, 0}, SDouble3{0, 0, -INFINITY}}) {
             frame->SetPosition(&bad);
             frame->SetGeoPosition(&bad);
         }
         o.Expect(std::memcmp(frame->GetGeoPosition(), &geo, sizeof geo) == 0, "SetGeoPosition took NaN");
         o.Expect(frame->GetMatrix()->m[3][0] == position.x && frame->GetMatrix()->m[3][1] == position.y &&
                      frame->GetMatrix()->m[3][2] == position.z,
                  "SetPosition took NaN");
         CarelessSail(w.Scene(), 5);
         CarelessExpectFiniteBoat(physics, o, "a NaN place");
     }},
    {"ARunningBoatsMainsailTunerKeepsItsValuesAgainstNaN",
     [](CarelessWorld& w, CarelessOutcome& o) {
         IPhysBoat* physics = CarelessSailingBoat(w, o);
         ISimMainsailTuner* tuner = physics->GetSimBoat()->GetMainsailTuner();
         CarelessSail(w.Scene(), 5);
         using T = ISimMainsailTuner;
         const struct {
             const char* name;
             void (T::*set)(float);
             float (T::*get)();
         } values[] = {
             {"F_Backstay_MastBending", &T::SetF_Backstay_MastBending, &T::GetF_Backstay_MastBending},
             {"F_BoomMy_BoomRy", &T::SetF_BoomMy_BoomRy, &T::GetF_BoomMy_BoomRy},
             {"F_BoomRy_MastBending", &T::SetF_BoomRy_MastBending, &T::GetF_BoomRy_MastBending},
             {"F_BoomRy_TwistAbs", &T::SetF_BoomRy_TwistAbs, &T::GetF_BoomRy_TwistAbs},
             {"F_Cunningham_CurvatureTop", &T::SetF_Cunningham_CurvatureTop,
              &T::GetF_Cunningham_CurvatureTop},
             {"F_Downhaul_BoomRy", &T::SetF_Downhaul_BoomRy, &T::GetF_Downhaul_BoomRy},
             {"F_MastBending_CurvatureTop", &T::SetF_MastBending_CurvatureTop,
              &T::GetF_MastBending_CurvatureTop},
             {"Backstay", &T::SetBackstay, &T::GetBackstay},
             {"BoomMy", &T::SetBoomMy, &T::GetBoomMy},
             {"Cunningham", &T::SetCunningham, &T::GetCunningham},
             {"Downhaul", &T::SetDownhaul, &T::GetDownhaul},
             {"Hoist", &T::SetHoist, &T::GetHoist},
             {"Outhaul", &T::SetOuthaul, &T::GetOuthaul},
         };
         for (const auto& v : values) {
             const float before = (tuner->*v.get)();
             (tuner->*v.set)(NAN);
             (tuner->*v.set)(-INFINITY);
             o.Expect((tuner->*v.get)() == before, std::string("Set") + v.name + " took NaN");
         }
         CarelessSail(w.Scene(), 5);
         CarelessExpectFiniteBoat(physics, o, "NaN mainsail trims");
     }},
    {"TheSeaRefusesNaN",
     [](CarelessWorld& w, CarelessOutcome& o) {
         ISimWaveEngine* sea = w.Scene()->GetWaveEngine();
         sea->SetSeaLevel(1.5f);
         for (float bad : {NAN, INFINITY})
             o.ExpectRefusedByException([&] { sea->SetSeaLevel(bad); }, "SetSeaLevel");
         o.Expect(sea->GetSeaLevel() == 1.5f, "the sea level changed");
         const SWaveSettings kept = *sea->GetSettings();
         const double geo[2] = {0.91, 0.074};
         const float wind[2] = {8, 1.57f};
         const struct {
             const char* name;
             void (*spoil)(SWaveSettings& s);
         } spoilt[] = {
             {"wind factor", [](SWaveSettings& s) { s.windFactor[0] = NAN; }},
             {"steepness", [](SWaveSettings& s) { s.steepness[1] = INFINITY; }},
             {"current speed", [](SWaveSettings& s) { s.currentSpeed = NAN; }},
             {"current direction", [](SWaveSettings& s) { s.currentDirection = -INFINITY; }},
         };
         for (const auto& c : spoilt) {
             SWaveSettings s = kept;
             s.mode = 1;
             s.spread = 0.5f;
             s.windFactor[0] = s.windFactor[1] = 1;
             s.steepness[0] = s.steepness[1] = 0.05f;
             c.spoil(s);
             o.ExpectRefusedByException([&] { sea->SetConditions(geo, &s, wind, 25); },
                                        std::string("SetConditions with a NaN ") + c.name);
         }
         const SWaveSettings& now = *sea->GetSettings();
         o.Expect(now.mode == kept.mode && now.currentSpeed == kept.currentSpeed &&
                      now.currentDirection == kept.currentDirection &&
                      now.windFactor[0] == kept.windFactor[0] && now.steepness[1] == kept.steepness[1],
                  "the sea's settings changed");
         sea->SetConditions(geo, &kept, wind, 25); // finite settings are taken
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
