// The careless table's world: how each kind of engine object the public headers take is made, from
// a manager without a device, a scene, a boat design with its parts and a sailing boat built from a
// rigged one.
#include "CarelessTable.h"
#include "HostBoatFiles.h"
#include "HostWindow.h"

#include "../SimDsgn/Boat/DsgnRoadBoat.h"

#include "korvanel/Charts.hpp"
#include "korvanel/Controllers.hpp"
#include "korvanel/DsgnBoat.hpp"
#include "korvanel/DsgnFloater.hpp"
#include "korvanel/DsgnScenery.hpp"
#include "korvanel/Geodesy.hpp"
#include "korvanel/Grid.hpp"
#include "korvanel/KDQFile.hpp"
#include "korvanel/Physics.hpp"
#include "korvanel/Q3DDevice.hpp"
#include "korvanel/Sim.hpp"
#include "korvanel/SimDsgnMesh.hpp"
#include "korvanel/SimObj.hpp"
#include "korvanel/SimScenery.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Each block Zeroed() hands out has this size, 64 * 1024 = 65536 bytes. A record or array in the
// public headers that grows past it needs this raised, since Record() does not compare sizeof(T)
// with it.
constexpr size_t kCarelessTableBlockSize = 64 * 1024;

// The object a creator made, kept by the world; a creator that made none leaves the row unable to run.
template <typename Handle>
CObject* CarelessTableKept(CarelessTableWorld& w, Handle* handle, const char* what) {
    // Thrown before anything is recorded, so the kind stays unmade in the world and the test fails
    // with a message such as "no KvSimScene was made" instead of passing null to the operation.
    if (!handle)
        throw CarelessTableNoFixture(std::string("no ") + what + " was made");
    // From here the world deletes the object. Callers therefore use this helper for objects they
    // created themselves, and must not delete the handle or pass it twice.
    w.Keep(reinterpret_cast<KvObject*>(handle));
    // Reinterpreted, not converted: the address stays that of the handle, and Object<T>() later
    // reinterprets the same address as the type that the row asks for.
    return reinterpret_cast<CObject*>(handle);
}

// A 24-bit BMP of 320 x 32 grey pixels, the scenery design's icon sheet; its path.
std::string CarelessTableIconSheet(CarelessTableWorld& w) {
    // One row is 320 * 3 = 960 bytes and the pixels take 960 * 32 = 30720. BMP rows are padded to
    // a multiple of four bytes; 960 already is one, so no padding is written. Another width may
    // need some.
    const uint32_t width = 320, height = 32, row = width * 3, size = row * height;
    // The two signature bytes start the file. The fields that follow add 12 bytes of file header
    // and 40 of information header, which gives the pixel offset 54 and the file size 54 + 30720 =
    // 30774.
    std::string bytes = "BM";
    // Writes the low count bytes of value, least significant first, as BMP wants whatever the byte
    // order of the machine. The width 320 (0x140) with count 4 becomes 40 01 00 00.
    const auto put = [&bytes](uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            bytes.push_back(char(value >> (8 * i)));
    };
    // File header, then the information header: size, width, height, planes, bits, no compression.
    const uint32_t header[][2] = {{54 + size, 4}, {0, 4}, {54, 4}, {40, 4}, {width, 4}, {height, 4}, {1, 2},
                                  {24, 2},        {0, 4}, {size, 4}, {0, 4}, {0, 4},   {0, 4},      {0, 4}};
    // Each pair is a value and its width in bytes. The order of the pairs is the layout of the
    // file, so a field cannot be moved or widened without shifting all that follow it.
    for (const auto& field : header)
        put(field[0], int(field[1]));
    // The same byte in all three channels of a pixel gives grey, so the order of the channels does
    // not matter.
    bytes.append(size, '\x80');
    // The stream is a temporary: it flushes and closes at the end of this statement, so the file
    // is complete before its path goes back to the caller.
    std::ofstream(w.Path("icons.bmp"), std::ios::binary) << bytes;
    return w.Path("icons.bmp");
}

// Host-implemented classes that operations take by reference.
class CarelessTableUpdateSource : public IRVK2UpdateSource {
public:
    // Answers 1 whatever the position, and never touches the sink, so an operation that runs this
    // source gets no items from it.
    int32_t Transform(int64_t, IRVK2ItemSink&) override { return 1; }
};
// An update package with no tiles: the counts, positions and date are zero, and the format version
// is the one value that is not. It holds no state, so one object can serve any number of calls.
class CarelessTableUpdatePackage : public IRVK2UpdatePackage {
public:
    double GetDate() override { return 0; }
    int32_t GetTileDataForm() override { return 0; }
    int64_t GetBasePosition() override { return 0; }
    int32_t GetTileRecordCount() override { return 0; }
    // The index is ignored. A value-initialised record comes back even though the tile count is 0,
    // so a call with any index has a defined result.
    SRVK2UpdateTileRecord GetTileRecord(int32_t) override { return {}; }
    int64_t GetNamePosition() override { return 0; }
    int32_t GetFormatVersion() override { return 2; }
};
// A mesh that takes no storage. The counts given to the setters are dropped, so after
// SetFaceCount(10, true) GetFaceCount still answers 0 and GetFaces still answers null.
class CarelessTableDEMMesh : public IDEMMesh {
public:
    void SetFaceCount(int32_t, bool) override {}
    void SetVertexCount(int32_t, bool) override {}
    SDEMMeshVertex* GetVertices() override { return nullptr; }
    int32_t GetFaceCount() override { return 0; }
    SDEMMeshFace* GetFaces() override { return nullptr; }
};

using CarelessTableMaker = CObject* (*)(CarelessTableWorld& w);

// The design part of a kind, through the boat that owns it.
template <typename Part>
CObject* CarelessTablePart(Part* part) {
    // Checked here so that a design that returns no part ends the row with a clear message, and no
    // null is remembered for the kind.
    if (!part)
        throw CarelessTableNoFixture("the design refused the part");
    // The part is not passed to Keep, because its owner deletes it; keeping it too would delete it
    // twice. The static_cast adjusts the address where CObject is not the first base, which a
    // reinterpret_cast would not do.
    return static_cast<CObject*>(part);
}

// The plain design boat of this world. The makers of hull, mast, crew and the rest all add to this
// one object, so the parts that one row asks for sit on the same boat. It is not the boat of
// "RiggedBoat".
IDsgnBoat* CarelessTableBoat(CarelessTableWorld& w) { return w.Object<IDsgnBoat>("IDsgnBoat"); }

// Where IPhysBoat places the rigged boat. It is a named constant because BuildSim takes its
// address.
const SDouble2 kCarelessTableAtSea = {0.91, 0.074};

// The makers, by the names the headers give the kinds. A handle and its interface share a maker.
const std::map<std::string, CarelessTableMaker>& CarelessTableMakers() {
    // Built on the first call and shared by all worlds, so a maker may hold no state of one world.
    // The lambdas capture nothing, which lets them convert to plain function pointers; what they
    // need they take from w. "DeviceManager", "DeviceScene" and "RiggedBoat" are names used
    // between makers, for a second object of a type that already has an entry.
    static const std::map<std::string, CarelessTableMaker> makers = {
        // The simulation core.
        {"KvSimManager",
         [](CarelessTableWorld& w) {
             // Without a window, a display root or an adapter head, so this manager has no device.
             // Makers that need to draw ask for "DeviceManager" instead.
             KvSimManager* manager = SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
             return CarelessTableKept(w, manager, "KvSimManager");
         }},
        {"ISimManager", [](CarelessTableWorld& w) { return w.Find("KvSimManager"); }},
        {"IControllerManager",
         [](CarelessTableWorld& w) {
             // The manager made this object, not the world, so it is handed on without Keep.
             return static_cast<CObject*>(w.Object<ISimManager>("ISimManager")->GetControllerManager());
         }},
        {"KvControllerManager", [](CarelessTableWorld& w) { return w.Find("IControllerManager"); }},
        {"IController",
         [](CarelessTableWorld& w) {
             // Unlike its manager, the controller is created for the caller, so the world keeps it
             // and deletes it before the simulation manager, which was made earlier.
             IController* controller =
                 w.Object<IControllerManager>("IControllerManager")->CreateControllerRel(0, nullptr, true);
             // The static_cast to CObject comes first, as it may move the address; the handle must
             // carry the address of the CObject part. Casting the controller straight to KvObject
             // would skip that step.
             w.Keep(reinterpret_cast<KvObject*>(static_cast<CObject*>(controller)));
             return static_cast<CObject*>(controller);
         }},
        {"KvSimScene",
         [](CarelessTableWorld& w) {
             // Written before SimSceneCreate, which is given this folder. Path("") yields the
             // folder with a slash at its end, so a file name can be appended directly.
             HostWriteSilentWav(w.Path("Spray.wav"));
             // The settings are locals passed by address, zeroed first so that fields not set here
             // have a defined value.
             SRenderSettings render = {};
             render.sprayCapacity = 16;
             SWaveSettings waves = {};
             waves.waterTemperature = 288.15f;
             SWeatherSetting weather = {0, 0.0f};
             SWindSetting wind = {8.0f, 1.5707964f, {}};
             // Asking for the manager inside the call makes it, and keeps it, before the scene
             // exists. Since the world deletes in reverse, the scene goes first and its manager
             // after it.
             KvSimScene* scene = SimSceneCreate(w.Object<KvSimManager>("KvSimManager"), nullptr,
                                                w.Text(w.Path("")), nullptr, &render, &waves, &weather, &wind);
             return CarelessTableKept(w, scene, "KvSimScene");
         }},
        {"ISimScene", [](CarelessTableWorld& w) { return w.Find("KvSimScene"); }},
        {"CSimScene", [](CarelessTableWorld& w) { return w.Find("KvSimScene"); }},
        {"ISimWaveEngine",
         [](CarelessTableWorld& w) { return static_cast<CObject*>(w.Object<ISimScene>("ISimScene")->GetWaveEngine()); }},
        {"ISimClock",
         [](CarelessTableWorld& w) {
             // ISimClock has its own creator and handle. It is a different class of object from
             // the frame clock that WrongKind() hands out.
             KvSimClock* clock = SimClockCreate();
             return CarelessTableKept(w, clock, "KvSimClock");
         }},
        {"IFrameClock",
         [](CarelessTableWorld& w) {
             // A second frame clock, apart from the one that Clock() makes. Both can live in one
             // world, and each is kept once.
             KvFrameClock* clock = FrameClockCreate(0);
             return CarelessTableKept(w, clock, "KvFrameClock");
         }},
        {"KvSimFrame",
         [](CarelessTableWorld& w) {
             KvSimFrame* frame = SimFrameCreate(nullptr, w.Object<KvSimManager>("KvSimManager"), 0);
             return CarelessTableKept(w, frame, "KvSimFrame");
         }},
        {"ISimFrame", [](CarelessTableWorld& w) { return w.Find("KvSimFrame"); }},
        {"CSimFrame", [](CarelessTableWorld& w) { return w.Find("KvSimFrame"); }},
        {"ISimGlobalFrame",
         [](CarelessTableWorld& w) {
             // The creator returns a KvSimFrame handle, as SimFrameCreate does, but the object is
             // recorded under its own kind, so a row that asks for ISimFrame and ISimGlobalFrame
             // gets two objects.
             KvSimFrame* frame =
                 SimGlobalFrameCreate(nullptr, nullptr, w.Object<KvSimManager>("KvSimManager"), 0, 0);
             return CarelessTableKept(w, frame, "KvSimFrame");
         }},
        {"ISimAnimation",
         [](CarelessTableWorld& w) {
             // The animation is made on the world's frame and then read back through the getter,
             // so the two calls must stay in this order. It belongs to the frame and is not kept.
             ISimFrame* frame = w.Object<ISimFrame>("ISimFrame");
             frame->CreateAnimation();
             return reinterpret_cast<CObject*>(frame->GetAnimation());
         }},
        {"KvSimDsgnMeshVisual",
         [](CarelessTableWorld& w) {
             // The one object behind four kinds: the three visual interfaces look this entry up,
             // so a row that names two of them gets the same visual.
             KvSimDsgnMeshVisual* visual = SimDsgnMeshVisualCreate(w.Object<KvSimManager>("KvSimManager"));
             return CarelessTableKept(w, visual, "KvSimDsgnMeshVisual");
         }},
        {"ISimDsgnMeshVisual", [](CarelessTableWorld& w) { return w.Find("KvSimDsgnMeshVisual"); }},
        {"ISimMeshVisual", [](CarelessTableWorld& w) { return w.Find("KvSimDsgnMeshVisual"); }},
        {"ISimVisual", [](CarelessTableWorld& w) { return w.Find("KvSimDsgnMeshVisual"); }},
        {"ISimDsgnMeshLOD",
         [](CarelessTableWorld& w) {
             // Each level is added to the shared visual, which owns it. The result is remembered,
             // so a second request in the same row does not add another level.
             return static_cast<CObject*>(w.Object<ISimDsgnMeshVisual>("ISimDsgnMeshVisual")->AddLOD());
         }},
        {"ISimDsgnMeshMaterial",
         [](CarelessTableWorld& w) {
             return static_cast<CObject*>(w.Object<ISimDsgnMeshVisual>("ISimDsgnMeshVisual")->AddMaterial());
         }},
        {"KvSimCameraTracker",
         [](CarelessTableWorld& w) {
             // The lookup runs through KvControllerManager, IControllerManager and ISimManager to
             // KvSimManager, which is created and kept first. The tracker is therefore deleted
             // before the manager whose controllers it was given.
             KvSimCameraTracker* tracker =
                 SimDesignTrackerCreate(w.Object<KvControllerManager>("KvControllerManager"));
             return CarelessTableKept(w, tracker, "KvSimCameraTracker");
         }},
        {"ISimCameraTracker", [](CarelessTableWorld& w) { return w.Find("KvSimCameraTracker"); }},
        {"ISimDesignTracker", [](CarelessTableWorld& w) { return w.Find("KvSimCameraTracker"); }},
        {"ISimGlobalTracker",
         [](CarelessTableWorld& w) {
             // The same handle type as the design tracker but from another creator, so it has its
             // own entry and is not an alias of KvSimCameraTracker.
             KvSimCameraTracker* tracker =
                 SimGlobalTrackerCreate(w.Object<KvControllerManager>("KvControllerManager"));
             return CarelessTableKept(w, tracker, "KvSimCameraTracker");
         }},
        {"CQ3DPickedFaceArray",
         [](CarelessTableWorld& w) {
             KvQ3DPickedFaceArray* faces = Q3DPickedFaceArrayCreate();
             return CarelessTableKept(w, faces, "KvQ3DPickedFaceArray");
         }},
        // The software device: a manager drawing into the one window, its design tools, a camera, and a
        // scene's window with its view.
        {"DeviceManager",
         [](CarelessTableWorld& w) {
             // Static, because the engine is given its address and the maker cannot capture state.
             // One host serves the worlds of all rows in the process.
             static OneWindowHost host;
             Q3DSetWindowHost(&host);
             // The window host is set for the process, not for a manager, so it is cleared when
             // this world ends and the next row starts without it. The cast gives the null a
             // pointer type, which a bare nullptr lacks when the call is resolved.
             w.AtEnd([] { Q3DSetWindowHost(static_cast<KvQ3DWindowHost*>(nullptr)); });
             StrW* said = w.Text("");
             KvQ3D* root = Q3DCreate(0x80000001u, w.Text("Software\\KorvanelTable\\Display"), 640, 480, 6, true, said);
             // Keeping the root at once also checks it for null before the adapter calls below use
             // it. It comes before the manager in the kept list, so it is deleted after it.
             CarelessTableKept(w, root, "display root");
             // The last adapter in the root's list: with three adapters this is index 2. The order
             // of that list decides which adapter the manager draws with.
             KvQ3DAdapter* software = Q3DGetAdapter(root, Q3DGetAdapterCount(root) - 1);
             const SDisplaySettings settings = {640, 480, 22, 0, false, true}; // X8R8G8B8
             const SWindowDesc desc = {OneWindowHost::Handle(), 0};
             // The settings and the window description are read through pointers to locals, and
             // the 640 x 480 here matches the size that the root was created with.
             KvSimManager* manager = SimManagerCreate(OneWindowHost::Handle(), root, Q3DAdapterGetHead(software, 0),
                                                      &settings, &desc, w.Text(w.Path("fx/")), nullptr);
             return CarelessTableKept(w, manager, "manager with a device");
         }},
        {"KvSimCamera",
         [](CarelessTableWorld& w) {
             // Taken from the manager with a device, not from the "IControllerManager" entry,
             // which belongs to the one without.
             auto* controllers = reinterpret_cast<KvControllerManager*>(
                 w.Object<ISimManager>("DeviceManager")->GetControllerManager());
             // The camera owns its tracker.
             KvSimCamera* camera = SimCameraCreate(SimDesignTrackerCreate(controllers));
             // The tracker made inside the call above is left out of the kept list, because the
             // camera deletes it; keeping both would delete it twice.
             return CarelessTableKept(w, camera, "camera");
         }},
        {"ISimCamera", [](CarelessTableWorld& w) { return w.Find("KvSimCamera"); }},
        {"CSimCamera", [](CarelessTableWorld& w) { return w.Find("KvSimCamera"); }},
        {"ISimDesignTools",
         [](CarelessTableWorld& w) {
             KvSimDesignTools* tools = SimDesignToolsCreate(w.Object<KvSimManager>("DeviceManager"));
             return CarelessTableKept(w, tools, "design tools");
         }},
        {"DeviceScene",
         [](CarelessTableWorld& w) {
             // Fetched before the files are written and the scene is made, so the manager stands
             // earlier in the kept list and outlives the scene.
             KvSimManager* manager = w.Object<KvSimManager>("DeviceManager");
             HostWriteSilentWav(w.Path("Wind.wav"));
             HostWriteSilentWav(w.Path("Spray.wav"));
             // With a device the scene is also given a texture folder, so tiny textures under
             // these four names are put there before SimSceneCreate runs. The scene without a
             // device passes null for that folder and gets by with the spray sound.
             for (const char* name :
                  {"WaterFresnelLinear.dds", "WaterBreakers.dds", "WaterFoam.dds", "WaterHeightNormal.dds"})
                 HostWriteTinyDds(w.Path(name));
             SRenderSettings render = {};
             render.mapSizeFactor = 0.5f;
             SWaveSettings waves = {};
             waves.waterTemperature = 288.15f;
             SWeatherSetting weather = {0, 0.0f};
             SWindSetting wind = {6.0f, 0.0f, {}};
             // One string serves both folder arguments. The world holds it once in its list of
             // texts, so it is freed once.
             StrW* folder = w.Text(w.Path(""));
             KvSimScene* scene = SimSceneCreate(manager, nullptr, folder, folder, &render, &waves, &weather, &wind);
             return CarelessTableKept(w, scene, "scene with a device");
         }},
        {"ISimWindow",
         [](CarelessTableWorld& w) {
             IQ3DDevice* device = w.Object<ISimManager>("DeviceManager")->GetDevice();
             // The scene is made before the window that shows it, so at the world's end the window
             // is deleted first. Asking for it after SimWindowCreate would turn that order round.
             KvSimScene* scene = w.Object<KvSimScene>("DeviceScene");
             if (!device)
                 throw CarelessTableNoFixture("no device");
             // The device's window is turned into its CObject address before it is read as a
             // handle, for the same reason as the controller above.
             KvSimWindow* window =
                 SimWindowCreate(reinterpret_cast<KvQ3DWindow*>(static_cast<CObject*>(device->GetWindow(0))), scene);
             return CarelessTableKept(w, window, "simulation window");
         }},
        {"ISimView",
         [](CarelessTableWorld& w) { return CarelessTablePart(w.Object<ISimWindow>("ISimWindow")->GetView()); }},
        {"KvQ3DWindow",
         [](CarelessTableWorld& w) {
             // This window belongs to the device and is not kept. Asking for it makes the manager
             // with a device, but no scene.
             IQ3DDevice* device = w.Object<ISimManager>("DeviceManager")->GetDevice();
             if (!device)
                 throw CarelessTableNoFixture("no device");
             return static_cast<CObject*>(device->GetWindow(0));
         }},
        // Null is a valid device, sound source and draw-queue list: the default, or none.
        {"KvQ3D", [](CarelessTableWorld&) { return static_cast<CObject*>(nullptr); }},
        {"KvQ3DAdapterHead", [](CarelessTableWorld&) { return static_cast<CObject*>(nullptr); }},
        {"KvSoundDeviceSource", [](CarelessTableWorld&) { return static_cast<CObject*>(nullptr); }},
        {"CPtrList<CSimMeshDrawQueue>", [](CarelessTableWorld&) { return static_cast<CObject*>(nullptr); }},
        // Sceneries.
        {"KvSimScenery",
         [](CarelessTableWorld& w) {
             // Made with the manager that has no device. The base scenery interface shares this
             // object.
             KvSimScenery* scenery = SimSceneryCreate(w.Object<KvSimManager>("KvSimManager"));
             return CarelessTableKept(w, scenery, "KvSimScenery");
         }},
        {"ISimBaseScenery", [](CarelessTableWorld& w) { return w.Find("KvSimScenery"); }},
        {"KvSceneryFileHeader",
         [](CarelessTableWorld& w) {
             KvSceneryFileHeader* header = SimSceneryFileHeaderCreate();
             return CarelessTableKept(w, header, "KvSceneryFileHeader");
         }},
        {"ISceneryFileHeader", [](CarelessTableWorld& w) { return w.Find("KvSceneryFileHeader"); }},
        {"KvBoatFileHeader",
         [](CarelessTableWorld& w) {
             KvBoatFileHeader* header = SimBoatFileHeaderCreate();
             return CarelessTableKept(w, header, "KvBoatFileHeader");
         }},
        {"IBoatFileHeader", [](CarelessTableWorld& w) { return w.Find("KvBoatFileHeader"); }},
        {"IZor5InstalledBoats",
         [](CarelessTableWorld& w) {
             KvZor5InstalledBoats* boats = Zor5InstalledBoatsCreate();
             return CarelessTableKept(w, boats, "KvZor5InstalledBoats");
         }},
        {"IZor5InstalledSceneries",
         [](CarelessTableWorld& w) {
             KvZor5InstalledSceneries* sceneries = Zor5InstalledSceneriesCreate();
             return CarelessTableKept(w, sceneries, "KvZor5InstalledSceneries");
         }},
        // The sailing boat and its parts.
        {"IPhysBoat",
         [](CarelessTableWorld& w) {
             // Made before the boat, so that the scene which BuildSim fills outlives the boat
             // built in it.
             ISimScene* scene = w.Object<ISimScene>("ISimScene");
             IDsgnBoat* boat = w.Object<IDsgnBoat>("RiggedBoat");
             // Starts at a failing value, so a build that returns without setting it is not taken
             // for success.
             int32_t error = -1;
             boat->BuildSim(reinterpret_cast<CSimScene*>(scene), &kCarelessTableAtSea, 0, &error);
             // Both answers are needed: an error code of 0 and a physics object. Either one
             // missing ends the row here, before any sail or engine is asked of the boat.
             if (error != 0 || !boat->GetSimPhysics())
                 throw CarelessTableNoFixture("the rigged boat was not built");
             // The design holds the physics boat it built, so the world keeps just the design.
             return static_cast<CObject*>(boat->GetSimPhysics());
         }},
        {"ISimBoat",
         [](CarelessTableWorld& w) {
             // The lookup runs from ISimBoat to IPhysBoat, which makes the scene and the rigged
             // boat and builds the one in the other. The rows for sail, tuner and mast share that
             // single build through the remembered objects.
             return static_cast<CObject*>(w.Object<IPhysBoat>("IPhysBoat")->GetSimBoat());
         }},
        {"IPhysEngine",
         [](CarelessTableWorld& w) {
             // The getter may answer null for a boat without an engine. The check turns that into
             // a message instead of a row that tests a null object by accident.
             IPhysEngine* engine = w.Object<IPhysBoat>("IPhysBoat")->GetEngine();
             if (!engine)
                 throw CarelessTableNoFixture("the boat has no engine");
             return static_cast<CObject*>(engine);
         }},
        {"ISimSail",
         [](CarelessTableWorld& w) { return static_cast<CObject*>(w.Object<ISimBoat>("ISimBoat")->GetMainsail()); }},
        {"ISimMainsailTuner",
         [](CarelessTableWorld& w) {
             return static_cast<CObject*>(w.Object<ISimBoat>("ISimBoat")->GetMainsailTuner());
         }},
        {"CSimMast",
         [](CarelessTableWorld& w) { return static_cast<CObject*>(w.Object<ISimBoat>("ISimBoat")->GetMast()); }},
        {"ISimDownwindSail",
         [](CarelessTableWorld& w) {
             // The rig built below gives no such sail, and the exception would fail the row;
             // kCarelessTableSkipped therefore names the operations of this interface. Once the
             // rig has one, those entries can go.
             ISimDownwindSail* sail = w.Object<ISimBoat>("ISimBoat")->GetGennakerSail();
             if (!sail)
                 throw CarelessTableNoFixture("the boat has no gennaker");
             return static_cast<CObject*>(sail);
         }},
        {"ISimSpinnakerPole",
         [](CarelessTableWorld& w) {
             // As with the downwind sail: the skip list holds the pole's operation until the
             // rigged boat carries one.
             ISimSpinnakerPole* pole = w.Object<ISimBoat>("ISimBoat")->GetSpinnakerPole();
             if (!pole)
                 throw CarelessTableNoFixture("the boat has no spinnaker pole");
             return static_cast<CObject*>(pole);
         }},
        {"RiggedBoat",
         [](CarelessTableWorld& w) {
             w.Find("ISimScene"); // first, so that the boat and what it built go before it
             KvDsgnBoat* handle = DsgnBoatCreate(w.Object<KvSimManager>("KvSimManager"), w.Text(""));
             // Kept before the parts are built, so that the boat is still deleted if a later step
             // throws.
             w.Keep(reinterpret_cast<KvObject*>(handle));
             // The builders need the interface, not the handle, and KvInterfaceOf makes that
             // conversion.
             IDsgnBoat* boat = KvInterfaceOf<IDsgnBoat>(handle);
             const auto text = [&w](const char16_t* t) {
                 // Each UTF-16 unit is cut to one char, so u"Hull" becomes "Hull". This holds for
                 // ASCII text; a name outside it would need a real conversion.
                 const std::u16string wide(t);
                 return w.Text(std::string(wide.begin(), wide.end()));
             };
             // The hull and the underwater parts come first, as the rig is then added to the same
             // boat.
             roadboat::BuildUnderwaterBoat(boat, text);
             const roadboat::Cloth main = roadboat::MainsailCloth(), jib = roadboat::JibCloth();
             // Both cloth meshes must be on disk before BuildRig, which receives their paths and
             // not the vertices.
             HostWriteMesh(w.Path("main.mvmesh"), main.vertices, main.indices, nullptr);
             HostWriteMesh(w.Path("jib.mvmesh"), jib.vertices, jib.indices, nullptr);
             roadboat::BuildRig(boat, text, w.Text(w.Path("main.mvmesh")), w.Text(w.Path("jib.mvmesh")));
             // The design is saved inside the world's folder, before IPhysBoat calls BuildSim on
             // it, and is removed with that folder.
             boat->SaveAs(w.Text(w.Path("rigged.sdsg")), nullptr);
             return reinterpret_cast<CObject*>(handle);
         }},
        // The boat design and its parts.
        {"KvDsgnBoat",
         [](CarelessTableWorld& w) {
             // An empty design. Parts appear on it as rows ask for them, each after the part that
             // carries it.
             KvDsgnBoat* boat = DsgnBoatCreate(w.Object<KvSimManager>("KvSimManager"), w.Text(""));
             return CarelessTableKept(w, boat, "KvDsgnBoat");
         }},
        {"IDsgnBoat", [](CarelessTableWorld& w) { return w.Find("KvDsgnBoat"); }},
        {"IDsgnRootFrame", [](CarelessTableWorld& w) { return w.Find("KvDsgnBoat"); }},
        {"KvDsgnFrame", [](CarelessTableWorld& w) { return w.Find("IDsgnHull"); }},
        {"IDsgnFrame", [](CarelessTableWorld& w) { return w.Find("IDsgnHull"); }},
        {"IDsgnHull", [](CarelessTableWorld& w) { return CarelessTablePart(CarelessTableBoat(w)->AddHull(nullptr)); }},
        {"IDsgnCylinder",
         [](CarelessTableWorld& w) {
             // The cylinder AddCylinder gives is the telescopic cylinder, whose interface starts the object.
             return CarelessTablePart(
                 static_cast<IDsgnCylinder*>(w.Object<IDsgnHull>("IDsgnHull")->AddCylinder(nullptr)));
         }},
        {"IDsgnVisual",
         [](CarelessTableWorld& w) {
             // The name is an empty string and both optional pointers are null, so the visual
             // needs no mesh file on disk.
             return CarelessTablePart(w.Object<IDsgnHull>("IDsgnHull")->AddMesh(w.Text(""), nullptr, nullptr));
         }},
        {"IDsgnHydroFoil",
         [](CarelessTableWorld& w) { return CarelessTablePart(w.Object<IDsgnHull>("IDsgnHull")->CreateFixedKeel(nullptr)); }},
        {"IDsgnRudder",
         [](CarelessTableWorld& w) { return CarelessTablePart(w.Object<IDsgnHull>("IDsgnHull")->CreateRudder(nullptr)); }},
        {"IDsgnWheel",
         [](CarelessTableWorld& w) { return CarelessTablePart(w.Object<IDsgnHull>("IDsgnHull")->CreateWheel(nullptr)); }},
        {"IDsgnRudderCrossbar",
         [](CarelessTableWorld& w) { return CarelessTablePart(CarelessTableBoat(w)->CreateRudderCrossbar(nullptr)); }},
        {"IDsgnMast", [](CarelessTableWorld& w) { return CarelessTablePart(CarelessTableBoat(w)->CreateMast(nullptr)); }},
        {"IDsgnSprit",
         [](CarelessTableWorld& w) { return CarelessTablePart(w.Object<IDsgnMast>("IDsgnMast")->CreateSprit(nullptr)); }},
        {"IDsgnSpinnakerPole",
         [](CarelessTableWorld& w) {
             return CarelessTablePart(w.Object<IDsgnMast>("IDsgnMast")->CreateSpinnakerPole(nullptr, nullptr));
         }},
        {"IDsgnSpinnaker",
         [](CarelessTableWorld& w) {
             // Made through a chain: the boat gives the mast, the mast the pole, the pole this
             // spinnaker. Each link is remembered, so a row that also asks for the mast gets the
             // one that carries this sail.
             return CarelessTablePart(w.Object<IDsgnSpinnakerPole>("IDsgnSpinnakerPole")->CreateSpinnaker(nullptr));
         }},
        {"IDsgnBoomBracket",
         [](CarelessTableWorld& w) {
             return CarelessTablePart(w.Object<IDsgnMast>("IDsgnMast")->CreateBoomBracket(nullptr, nullptr));
         }},
        {"IDsgnBoom",
         [](CarelessTableWorld& w) { return CarelessTablePart(w.Object<IDsgnBoomBracket>("IDsgnBoomBracket")->GetBoom()); }},
        {"IDsgnMainsail",
         [](CarelessTableWorld& w) {
             // IDsgnSail is an alias of this entry. The bracket also supplies the boom, so sail
             // and boom in one row belong together.
             return CarelessTablePart(w.Object<IDsgnBoomBracket>("IDsgnBoomBracket")->CreateMainsail(nullptr));
         }},
        {"IDsgnSail", [](CarelessTableWorld& w) { return w.Find("IDsgnMainsail"); }},
        {"IDsgnSailVisual",
         [](CarelessTableWorld& w) {
             return CarelessTablePart(w.Object<IDsgnMainsail>("IDsgnMainsail")->GetSailVisual());
         }},
        {"IDsgnJib", [](CarelessTableWorld& w) { return CarelessTablePart(CarelessTableBoat(w)->CreateJib(nullptr)); }},
        {"IDsgnGennaker", [](CarelessTableWorld& w) { return CarelessTablePart(CarelessTableBoat(w)->CreateGennaker(nullptr)); }},
        {"IDsgnGennakerPole",
         [](CarelessTableWorld& w) { return CarelessTablePart(CarelessTableBoat(w)->CreateGennakerPole(nullptr)); }},
        {"IDsgnRope", [](CarelessTableWorld& w) { return CarelessTablePart(CarelessTableBoat(w)->AddRope(nullptr)); }},
        {"IDsgnRopeVisual",
         [](CarelessTableWorld& w) { return CarelessTablePart(w.Object<IDsgnRope>("IDsgnRope")->GetVisual()); }},
        {"IDsgnSheet", [](CarelessTableWorld& w) { return CarelessTablePart(CarelessTableBoat(w)->CreateMainsheet(nullptr)); }},
        {"IDsgnTraveler", [](CarelessTableWorld& w) { return CarelessTablePart(CarelessTableBoat(w)->CreateTraveler(nullptr)); }},
        {"IDsgnCrew", [](CarelessTableWorld& w) { return CarelessTablePart(CarelessTableBoat(w)->GetCrew()); }},
        {"IDsgnCrewMemberGroup",
         [](CarelessTableWorld& w) { return CarelessTablePart(w.Object<IDsgnCrew>("IDsgnCrew")->AddGroup()); }},
        {"IDsgnCrewMember",
         [](CarelessTableWorld& w) {
             // The crew comes with the boat, the group is added to the crew, and the member to the
             // group; a refused group already ends the row one step earlier.
             return CarelessTablePart(
                 w.Object<IDsgnCrewMemberGroup>("IDsgnCrewMemberGroup")->CreateCrewMember(nullptr));
         }},
        {"IDsgnSelfTackingJibCar",
         [](CarelessTableWorld& w) { return CarelessTablePart(CarelessTableBoat(w)->CreateSelfTackingJibCar(nullptr)); }},
        {"IDsgnAnchor", [](CarelessTableWorld& w) { return CarelessTablePart(CarelessTableBoat(w)->CreateAnchor(nullptr)); }},
        {"IDsgnDualBackstay",
         [](CarelessTableWorld& w) { return CarelessTablePart(CarelessTableBoat(w)->CreateDualBackstay(nullptr)); }},
        {"IDsgnRail", [](CarelessTableWorld& w) { return CarelessTablePart(CarelessTableBoat(w)->CreateRail(nullptr)); }},
        {"IDsgnSimpleScrewUnit",
         [](CarelessTableWorld& w) { return CarelessTablePart(CarelessTableBoat(w)->CreateSimpleScrewUnit(nullptr)); }},
        {"IDsgnEngine",
         [](CarelessTableWorld& w) {
             // The engine is read from the screw unit, which is created on the boat first.
             return CarelessTablePart(w.Object<IDsgnSimpleScrewUnit>("IDsgnSimpleScrewUnit")->GetEngine());
         }},
        {"KvDsgnBoatFileHeader",
         [](CarelessTableWorld& w) {
             KvDsgnBoatFileHeader* header = DsgnBoatFileHeaderCreate();
             return CarelessTableKept(w, header, "KvDsgnBoatFileHeader");
         }},
        {"IDsgnBoatFileHeader", [](CarelessTableWorld& w) { return w.Find("KvDsgnBoatFileHeader"); }},
        {"CSimMass",
         [](CarelessTableWorld& w) {
             // The mass record of the hull, since IDsgnFrame leads there. It stays the property of
             // the frame and is not kept.
             return reinterpret_cast<CObject*>(w.Object<IDsgnFrame>("IDsgnFrame")->GetMassRecord());
         }},
        {"CPropertyTree",
         [](CarelessTableWorld& w) {
             // CreateProperties hands the tree to the caller, so the world deletes it. It is kept
             // after the boat and so goes before it.
             CPropertyTree* tree = w.Object<IDsgnRootFrame>("IDsgnRootFrame")->CreateProperties();
             w.Keep(reinterpret_cast<KvObject*>(tree));
             return reinterpret_cast<CObject*>(tree);
         }},
        // Floaters and wind turbines.
        {"KvDsgnFloater",
         [](CarelessTableWorld& w) {
             KvDsgnFloater* floater = DsgnFloaterCreate(w.Object<KvSimManager>("KvSimManager"));
             return CarelessTableKept(w, floater, "KvDsgnFloater");
         }},
        {"IDsgnFloater", [](CarelessTableWorld& w) { return w.Find("KvDsgnFloater"); }},
        {"KvDsgnWindTurbine",
         [](CarelessTableWorld& w) {
             KvDsgnWindTurbine* turbine = DsgnWindTurbineCreate(w.Object<KvSimManager>("KvSimManager"));
             return CarelessTableKept(w, turbine, "KvDsgnWindTurbine");
         }},
        {"IDsgnWindTurbine", [](CarelessTableWorld& w) { return w.Find("KvDsgnWindTurbine"); }},
        {"IDsgnNacelle",
         [](CarelessTableWorld& w) {
             IDsgnWindTurbine* turbine = w.Object<IDsgnWindTurbine>("IDsgnWindTurbine");
             // A turbine may already come with a nacelle. The existing one is used in that case,
             // and one is created just when the getter answers null.
             return CarelessTablePart(turbine->GetNacelle() ? turbine->GetNacelle() : turbine->CreateNacelle(nullptr));
         }},
        {"IDsgnHub",
         [](CarelessTableWorld& w) {
             IDsgnNacelle* nacelle = w.Object<IDsgnNacelle>("IDsgnNacelle");
             // The same choice for the hub, so asking for a blade does not try to put a second hub
             // on the nacelle.
             return CarelessTablePart(nacelle->GetHub() ? nacelle->GetHub() : nacelle->CreateHub(nullptr));
         }},
        {"IDsgnBlade",
         [](CarelessTableWorld& w) { return CarelessTablePart(w.Object<IDsgnHub>("IDsgnHub")->AddBlade(nullptr)); }},
        {"KvDsgnFloaterFileHeader",
         [](CarelessTableWorld& w) {
             // This header also stands in for the general IDsgnObjectFileHeader, so rows of that
             // interface run against the floater's version.
             KvDsgnFloaterFileHeader* header = DsgnFloaterFileHeaderCreate();
             return CarelessTableKept(w, header, "KvDsgnFloaterFileHeader");
         }},
        {"IDsgnObjectFileHeader", [](CarelessTableWorld& w) { return w.Find("KvDsgnFloaterFileHeader"); }},
        {"KvDsgnWindTurbineFileHeader",
         [](CarelessTableWorld& w) {
             KvDsgnWindTurbineFileHeader* header = DsgnWindTurbineFileHeaderCreate();
             return CarelessTableKept(w, header, "KvDsgnWindTurbineFileHeader");
         }},
        // The scenery design.
        {"KvDsgnScenery",
         [](CarelessTableWorld& w) {
             // The icon sheet is written while the arguments are evaluated, so it exists when the
             // design is created. The marker mesh is just a path; no file is written for it here.
             KvDsgnScenery* scenery =
                 DsgnSceneryCreate(w.Object<KvSimManager>("KvSimManager"), w.Text(w.Path("")),
                                   w.Text(CarelessTableIconSheet(w)), w.Text(w.Path("marker.mesh")));
             return CarelessTableKept(w, scenery, "KvDsgnScenery");
         }},
        {"IDsgnScenery", [](CarelessTableWorld& w) { return w.Find("KvDsgnScenery"); }},
        {"IDsgnSceneryMesh",
         [](CarelessTableWorld& w) {
             // The terrain mesh comes with the design. The base material is read from it and the
             // detail material is added to it.
             return CarelessTablePart(w.Object<IDsgnScenery>("IDsgnScenery")->GetTerrainMesh());
         }},
        {"IDsgnSceneryBaseMaterial",
         [](CarelessTableWorld& w) {
             return CarelessTablePart(w.Object<IDsgnSceneryMesh>("IDsgnSceneryMesh")->GetBaseMaterial());
         }},
        {"IDsgnSceneryDetailMaterial",
         [](CarelessTableWorld& w) {
             return CarelessTablePart(w.Object<IDsgnSceneryMesh>("IDsgnSceneryMesh")->AddDetailMaterial());
         }},
        {"IDsgnSceneryObjectFolder",
         [](CarelessTableWorld& w) {
             return CarelessTablePart(w.Object<IDsgnScenery>("IDsgnScenery")->GetRootFolder());
         }},
        {"IDsgnTreeGroup",
         [](CarelessTableWorld& w) {
             return CarelessTablePart(w.Object<IDsgnScenery>("IDsgnScenery")->AddTreeGroup(w.Text("trees")));
         }},
        {"IDsgnTree",
         [](CarelessTableWorld& w) {
             const SDouble3 at = {6371000, 0, 0};
             const SFloat3 up = {0, 0, 1};
             return CarelessTablePart(w.Object<IDsgnTreeGroup>("IDsgnTreeGroup")->AddTree(at, 10, 10, up, 0, 0));
         }},
        {"IDsgnSceneryObject",
         [](CarelessTableWorld& w) {
             // Passed by address, unlike the tree's position. The first two values are those of
             // kCarelessTableAtSea, with a zero added as the third.
             const SDouble3 at = {0.91, 0.074, 0};
             return CarelessTablePart(w.Object<IDsgnScenery>("IDsgnScenery")
                                     ->AddObjectStatic(&at, w.Text(w.Path("object.sobj")), nullptr, nullptr));
         }},
        {"IDsgnSceneryChartIcons",
         [](CarelessTableWorld& w) { return CarelessTablePart(w.Object<IDsgnScenery>("IDsgnScenery")->GetChartIcons()); }},
        {"IDsgnSceneryChartIcon",
         [](CarelessTableWorld& w) {
             // Reads the first icon of the set that the design made from the sheet; a set without
             // one would answer null and end the row.
             return CarelessTablePart(w.Object<IDsgnSceneryChartIcons>("IDsgnSceneryChartIcons")->GetIcon(0));
         }},
        {"IBmp32", [](CarelessTableWorld& w) { return w.Find("KvBmp32"); }},
        {"KvBmp32",
         [](CarelessTableWorld& w) {
             KvBmp32* bitmap = Bmp32Create(2, 2, false);
             return CarelessTableKept(w, bitmap, "KvBmp32");
         }},
        // Structured data files.
        {"KvKDQFileWriter",
         [](CarelessTableWorld& w) {
             // A different file name from the reader's, so a row can hold a writer that is still
             // open and a reader without the two sharing a file.
             KvKDQFileWriter* writer = KDQFileWriterCreate(w.Text(w.Path("written.kdq")), 0, nullptr, 0, nullptr);
             return CarelessTableKept(w, writer, "KvKDQFileWriter");
         }},
        {"IKDQFileWriter", [](CarelessTableWorld& w) { return w.Find("KvKDQFileWriter"); }},
        {"IKDQFileReader",
         [](CarelessTableWorld& w) {
             StrW* path = w.Text(w.Path("read.kdq"));
             // This writer serves to produce the file for the reader. It is not kept, because it
             // is deleted a few lines below.
             KvKDQFileWriter* writer = KDQFileWriterCreate(path, 0, nullptr, 0, nullptr);
             KvInterfaceOf<IKDQFileWriter>(writer)->WriteInt32(u"Value", 1, nullptr);
             // Finish, delete, then open: the file must be complete and released before the reader
             // is created on the same path.
             KDQFileWriterFinish(writer, nullptr);
             // The reinterpret_cast is the one that Keep's callers use. Adding this writer to the
             // kept list as well would delete it a second time at the world's end.
             ObjectDelete(reinterpret_cast<KvObject*>(writer));
             KvKDQFileReader* reader = KDQFileReaderCreate(path, false, nullptr, 0, nullptr);
             return CarelessTableKept(w, reader, "KvKDQFileReader");
         }},
        {"KvStrWList",
         [](CarelessTableWorld& w) {
             KvStrWList* list = StrWListCreate();
             return CarelessTableKept(w, list, "KvStrWList");
         }},
        {"CStrWList<void>", [](CarelessTableWorld& w) { return w.Find("KvStrWList"); }},
        // Geodesy.
        {"KvGeodeticCalibration",
         [](CarelessTableWorld& w) {
             KvGeodeticCalibration* calibration = GeodeticCalibrationCreate();
             return CarelessTableKept(w, calibration, "KvGeodeticCalibration");
         }},
        {"IGeodeticCalibration", [](CarelessTableWorld& w) { return w.Find("KvGeodeticCalibration"); }},
        {"KvGeodeticDatumFinder",
         [](CarelessTableWorld& w) {
             KvGeodeticDatumFinder* finder = GeodeticDatumFinderCreate(1);
             return CarelessTableKept(w, finder, "KvGeodeticDatumFinder");
         }},
        {"IGeodeticDatumFinder", [](CarelessTableWorld& w) { return w.Find("KvGeodeticDatumFinder"); }},
        // Grids.
        {"KvGrid",
         [](CarelessTableWorld& w) {
             // A float grid stands for the general grid: KvGrid, IGrid and IFloatGrid all lead to
             // this object.
             KvFloatGrid* grid = FloatGridCreate();
             return CarelessTableKept(w, grid, "KvFloatGrid");
         }},
        {"IGrid", [](CarelessTableWorld& w) { return w.Find("KvGrid"); }},
        {"IFloatGrid", [](CarelessTableWorld& w) { return w.Find("KvGrid"); }},
        {"IDEM",
         [](CarelessTableWorld& w) {
             // The two sides differ, 3 by 2, so rows and columns are not interchangeable in a call
             // on it.
             KvDEM* dem = DEMCreateWH(3, 2);
             return CarelessTableKept(w, dem, "KvDEM");
         }},
        {"IGridColorTable",
         [](CarelessTableWorld& w) {
             KvGridColorTable* table = GridColorTableCreate();
             return CarelessTableKept(w, table, "KvGridColorTable");
         }},
        {"IDEMColorTable",
         [](CarelessTableWorld& w) {
             KvDEMColorTable* table = DEMColorTableCreate();
             return CarelessTableKept(w, table, "KvDEMColorTable");
         }},
        {"IGridFile",
         [](CarelessTableWorld& w) {
             // The text header describes a grid of one column and one row with the low byte first.
             // Each stream closes at the end of its statement, so both files are complete when
             // GridFileCreate opens the header.
             std::ofstream(w.Path("g.hdr"))
                 << "ncols 1\nnrows 1\nxllcorner 4\nyllcorner 52\ncellsize 0.0025\nbyteorder LSBFIRST\n";
             // One cell of a 32-bit float is 1 * 1 * 4 = 4 bytes, and four zero bytes are the
             // value 0.0. Changing ncols or nrows above means changing this length too.
             std::ofstream(w.Path("g.flt"), std::ios::binary) << std::string(4, '\0');
             KvGridFile* file = GridFileCreate(w.Text(w.Path("g.hdr")), 0, nullptr);
             return CarelessTableKept(w, file, "grid file");
         }},
        {"IGridset",
         [](CarelessTableWorld& w) {
             KvGridset* set = GridsetCreate(w.Text(""), nullptr, nullptr);
             return CarelessTableKept(w, set, "KvGridset");
         }},
        {"IDEMMesh",
         [](CarelessTableWorld& w) {
             auto* mesh = new CarelessTableDEMMesh;
             // A host object made with new, so it goes through AtEnd and delete; ObjectDelete is
             // for engine handles. The pointer is captured by value, as the local is gone when the
             // cleanup runs.
             w.AtEnd([mesh] { delete mesh; });
             // Cast to the interface first, so that the address stored is that of the IDEMMesh
             // part. Object<IDEMMesh>() reinterprets it back to exactly that pointer; it must not
             // be used as a CObject.
             return reinterpret_cast<CObject*>(static_cast<IDEMMesh*>(mesh));
         }},
        // Charts.
        {"IRVK2Tag",
         [](CarelessTableWorld& w) {
             KvRVK2Tag* tag = RVK2TagCreate();
             return CarelessTableKept(w, tag, "KvRVK2Tag");
         }},
        {"IRVK2BoundsTag",
         [](CarelessTableWorld& w) {
             KvRVK2BoundsTag* tag = RVK2BoundsTagCreate();
             return CarelessTableKept(w, tag, "KvRVK2BoundsTag");
         }},
        {"IRVK2Chart",
         [](CarelessTableWorld& w) {
             // No file of this name is written here, so the chart object is made for a path that
             // does not exist.
             KvRVK2Chart* chart = RVK2ChartCreate(w.Text(w.Path("none.rvk")), nullptr, nullptr);
             return CarelessTableKept(w, chart, "chart");
         }},
        {"IRVK2UpdateTag",
         [](CarelessTableWorld& w) {
             // Read from the chart, which owns it, so the world keeps just the chart.
             return CarelessTablePart(w.Object<IRVK2Chart>("IRVK2Chart")->GetUpdateTag());
         }},
        {"IRVK2UpdateSource",
         [](CarelessTableWorld& w) {
             auto* source = new CarelessTableUpdateSource;
             // Cleanups run before the kept objects are deleted, so this source is gone by the
             // time an engine object that was given it is destroyed.
             w.AtEnd([source] { delete source; });
             return reinterpret_cast<CObject*>(static_cast<IRVK2UpdateSource*>(source));
         }},
        {"IRVK2UpdatePackage",
         [](CarelessTableWorld& w) {
             auto* package = new CarelessTableUpdatePackage;
             w.AtEnd([package] { delete package; });
             return reinterpret_cast<CObject*>(static_cast<IRVK2UpdatePackage*>(package));
         }},
    };
    return makers;
}

} // namespace

CarelessTableWorld::CarelessTableWorld() {
    // mkdtemp replaces the six X characters in place, so the string must be writable and must end
    // with them. The new folder is unique, and tests running side by side do not share files.
    std::string pattern = (std::filesystem::temp_directory_path() / "kvtable-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    // Points the registry at a place inside the world's own folder, so settings stored by one row
    // do not reach another. It is set before the library starts, and Path needs the folder from
    // the line above.
    setenv("KORVANEL_REGISTRY_DIR", Path("registry").c_str(), 1);
    // Selects OpenAL Soft's null output, so the tests need no sound hardware.
    setenv("ALSOFT_DRIVERS", "null", 1);
    MvLibInitialize(nullptr, "Korvanel.dll");
}

// The order of these steps matters: host cleanups, engine objects, strings, the library, and last
// the folder. The zeroed blocks are freed after all of them, when the members are destroyed, so an
// engine object may still point into one while it is deleted.
CarelessTableWorld::~CarelessTableWorld() {
    for (auto& cleanup : cleanups)
        cleanup();
    // Newest first, because a maker keeps what it depends on before it keeps its own object: a
    // scene made from a manager is deleted before that manager.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        ObjectDelete(*it);
    // After the objects, in case one of them still refers to a string it was given, and before the
    // library that made them is finalised.
    for (StrW* text : texts)
        StrWDelete(text);
    MvLibFinalize();
    unsetenv("KORVANEL_REGISTRY_DIR");
    // Last, when the engine objects that may hold files in the folder are gone.
    std::filesystem::remove_all(folder);
}

// Gives the world's one object of a kind, making it on the first request. Makers call this again
// for what they need, so a request can build a whole chain; two makers that asked for each other
// would recurse without end.
CObject* CarelessTableWorld::Find(const std::string& kind) {
    const auto found = made.find(kind);
    // The test is for the entry, not for the pointer, so the kinds whose valid object is null are
    // found here as well.
    if (found != made.end())
        return found->second;
    const auto maker = CarelessTableMakers().find(kind);
    // A kind with no maker throws, which fails the row: a type new to the headers shows up as a
    // missing entry in the map above.
    if (maker == CarelessTableMakers().end())
        throw CarelessTableNoFixture("no object of kind " + kind);
    // The maker may add entries to the map through its own Find calls. The result is recorded
    // after it returns, so a maker that throws leaves no entry for this kind.
    CObject* object = maker->second(*this);
    made[kind] = object;
    return object;
}

// Made on first use and then reused, so two wrong arguments in one row are the same object. Keep
// hands it to the destructor, and the pointer here is just for lookup.
KvObject* CarelessTableWorld::Clock() {
    if (!clock) {
        clock = reinterpret_cast<KvObject*>(FrameClockCreate(0));
        Keep(clock);
    }
    return clock;
}

void* CarelessTableWorld::Zeroed() {
    // The empty parentheses zero the block. Each call gets a block of its own, so an input record
    // and an output of one row never overlap.
    blocks.emplace_back(new unsigned char[kCarelessTableBlockSize]());
    return blocks.back().get();
}

// No maker writes a file called "none", so an operation that opens this path finds nothing there.
StrW* CarelessTableWorld::Str() { return Text(Path("none")); }

// The world owns the string until its end, so makers and rows can pass the result straight into a
// call without freeing it.
StrW* CarelessTableWorld::Text(const std::string& text) { return texts.emplace_back(HostStr(text)); }
