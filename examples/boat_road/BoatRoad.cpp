// The boat road as a host walks it with nothing but the installed headers and libKorvanel.so: a small
// boat is designed from scratch and saved, built into a scene with wind, its sails hoisted, its boom
// freed and its sheets trimmed; it sails close-hauled for 30 s, steered by its rudder, while its
// instruments talk NMEA into the host's sink; then everything is torn down.
//
//     boat_road <work folder> [jib]
//
// With "jib" the mainsail stays down. The work folder is made when it is missing; the design, its
// exported files, the sail cloths and a silent "Spray.wav" are written there. Prints "boat road ok"
// and ends with 0 when the boat moves ahead, the mainsail (unless left down) stands hoisted and
// drawing, and every sentence's checksum holds; ends with 2 on a usage error or, naming the folder, when
// the folder cannot be made or written. Without a sound card, run it with ALSOFT_DRIVERS=null in the environment.
#include "korvanel/Controllers.hpp"
#include "korvanel/DsgnBoat.hpp"
#include "korvanel/Exception.hpp"
#include "korvanel/Korvanel.h"
#include "korvanel/Physics.hpp"
#include "korvanel/Sim.hpp"
#include "korvanel/SimDsgnMesh.hpp"
#include "korvanel/SimObj.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kMainsailLuff = 5.8f; // m

// Library texts. The builder's names are only read, so plain records over the host's characters
// would do; StrWCreate records work everywhere and are freed with the holder.
class Texts {
public:
    const StrW* operator()(const std::string& text) {
        const std::u16string wide(text.begin(), text.end());
        made.push_back(StrWCreate(wide.c_str(), int32_t(wide.size())));
        return made.back();
    }
    ~Texts() {
        for (StrW* text : made)
            StrWDelete(text);
    }

private:
    std::vector<StrW*> made;
};

// A closed box for a hydro mesh: triangles wound so that (p1 - p0) x (p2 - p0) points out of the
// water-tight volume (clockwise seen from outside: the boat's axes are left-handed). n: divisions
// along x, y and z.
struct HydroMesh {
    std::vector<SFloat3> vertices;
    std::vector<uint32_t> indices;
};

HydroMesh Box(SFloat3 lo, SFloat3 hi, const int (&n)[3]) {
    HydroMesh m;
    const float corner[2][3] = {{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}};
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            // u x v points out of the box on this face.
            const int u = side ? (axis + 1) % 3 : (axis + 2) % 3;
            const int v = side ? (axis + 2) % 3 : (axis + 1) % 3;
            const uint32_t base = uint32_t(m.vertices.size()), row = uint32_t(n[u] + 1);
            for (int j = 0; j <= n[v]; ++j)
                for (int i = 0; i <= n[u]; ++i) {
                    float p[3];
                    p[axis] = corner[side][axis];
                    p[u] = corner[0][u] + (corner[1][u] - corner[0][u]) * float(i) / float(n[u]);
                    p[v] = corner[0][v] + (corner[1][v] - corner[0][v]) * float(j) / float(n[v]);
                    m.vertices.push_back({p[0], p[1], p[2]});
                }
            for (uint32_t j = 0; j < uint32_t(n[v]); ++j)
                for (uint32_t i = 0; i < uint32_t(n[u]); ++i) {
                    const uint32_t q = base + j * row + i;
                    m.indices.insert(m.indices.end(), {q, q + 1, q + row + 1, q, q + row + 1, q + row});
                }
        }
    return m;
}

// Hulls and foils take their hydro mesh alike.
template <typename Part>
void SetHydro(Part* part, const StrW* sourceName, const HydroMesh& m) {
    part->SetHydroMesh(sourceName, m.vertices.data(), int32_t(m.vertices.size()), m.indices.data(),
                       int32_t(m.indices.size()));
}

// A sail cloth in the sail's own axes: the tack at the origin, the luff up +z, the cloth aft along
// -x (the clew is its point farthest aft, the head its highest), bellied and facing towards +y.
bool WriteCloth(const std::string& path, float chord, float luff, Texts& text) {
    constexpr int kColumns = 6, kRows = 10;
    std::vector<SMeshVertex> vertices;
    for (int j = 0; j <= kRows; ++j)
        for (int i = 0; i <= kColumns; ++i) {
            const float fx = float(i) / kColumns, fz = float(j) / kRows, width = chord * (1 - 0.5f * fz);
            SMeshVertex v{};
            v.position = {-fx * width, 0.25f * std::sin(float(kPi) * fx) * (1 - 0.5f * fz), fz * luff};
            v.normal = {0, 1, 0};
            v.u = fx, v.v = fz;
            v.extra[1] = 1; // the whole weight on blend frame 0
            vertices.push_back(v);
        }
    std::vector<SDsgnMeshFace> faces;
    for (uint32_t j = 0; j < kRows; ++j)
        for (uint32_t i = 0; i < kColumns; ++i) {
            const uint32_t a = j * (kColumns + 1) + i, b = a + 1, d = a + kColumns + 1, e = d + 1;
            faces.push_back({{a, b, e}, 0});
            faces.push_back({{a, e, d}, 0});
        }
    KvSimDsgnMeshVisual* handle = SimDsgnMeshVisualCreate(nullptr);
    if (!handle)
        return false;
    ISimDsgnMeshVisual* visual = KvInterfaceOf<ISimDsgnMeshVisual>(handle);
    visual->AddMaterial();
    visual->AddLOD()->SetGeometry(vertices.data(), int32_t(vertices.size()), faces.data(),
                                  int32_t(faces.size()));
    int32_t error = -1;
    visual->SaveMVMESH(*text(path), &error);
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
    return error == 0;
}

// 0.1 s of 16-bit mono silence: the hull's spray plays "Spray.wav" from the scene's sounds folder.
void WriteSilence(const std::string& path) {
    std::string bytes = "RIFF";
    const auto u32 = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(char(v >> (8 * i)));
    };
    const auto u16 = [&bytes](uint16_t v) {
        bytes.push_back(char(v));
        bytes.push_back(char(v >> 8));
    };
    const uint32_t data = 2205 * 2;
    u32(36 + data);
    bytes += "WAVEfmt ";
    u32(16), u16(1), u16(1), u32(22050), u32(44100), u16(2), u16(16);
    bytes += "data";
    u32(data);
    bytes.append(data, '\0');
    std::ofstream(path, std::ios::binary) << bytes;
}

// A sheet from the sail or boom through a block on deck to the hand point.
void LeadSheet(IDsgnSheet* sheet, IDsgnFrame* from, SFloat3 at, IDsgnFrame* deck, SFloat3 block,
               SFloat3 hand) {
    sheet->AddPointFixed(from, &at, 4, 0);
    sheet->AddPoint(deck, &block, 1);
    sheet->AddPoint(deck, &hand, 1);
    sheet->SetPullyIndex(1);
    sheet->SetHandIndex(2);
    sheet->SetRadius(0.006f);
    sheet->SetRopeLen(8);
}

// A 6 x 2 x 1.2 m box boat of 2,400 kg with a fin keel, a rudder, the six instruments, a mast with
// boom and mainsail, and a jib on its stay. The boat's origin is the middle of its bottom, x ahead, y
// to starboard and z up.
void DesignBoat(IDsgnBoat* boat, Texts& text, const std::string& folder) {
    const KvGUID boatId = {0x6b6f7276, 0x1, 0x1, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
    boat->SetBoatGUID(&boatId);
    boat->SetName(text("Box"));
    const SFloat3 centre = {0, 0, 0.5f}, inertia = {1288, 7488, 8000};
    boat->SetMassProperties(2400, &centre, &inertia);

    // Null GUIDs: every part gets a fresh one.
    IDsgnHull* hull = boat->AddHull(nullptr);
    SetHydro(hull, text("box.hydro"), Box({-3, -1, 0}, {3, 1, 1.2f}, {25, 10, 7}));
    hull->SetWaterline(-3, 3, -1, 1);
    const SFloat3 cdAero = {0.6f, 1, 1};
    hull->SetCdAero(&cdAero);

    SetHydro(hull->CreateFixedKeel(nullptr), text("fin.hydro"),
             Box({-0.5f, -0.06f, -0.8f}, {0.5f, 0.06f, 0}, {4, 1, 4}));
    IDsgnRudder* rudder = hull->CreateRudder(nullptr);
    const SFloat3 aft = {-2.8f, 0, 0};
    rudder->SetPos0(&aft);
    // Without limits the rudder cannot turn: the rudder control spans them.
    rudder->SetRzMin(-0.6f);
    rudder->SetRzMax(0.6f);
    SetHydro(rudder->CreateRudderFoil(nullptr), text("blade.hydro"),
             Box({-0.15f, -0.02f, -0.6f}, {0.15f, 0.02f, 0}, {2, 1, 3}));

    const SFloat3 masthead = {0.3f, 0, 8.3f}, deck = {-2, 0, 1.2f}, bottom = {0, 0, 0}, log = {1, 0, 0};
    boat->CreateAirPTSensor(nullptr)->SetPos0(&deck);
    boat->CreateCompass(nullptr)->SetPos0(&deck);
    boat->CreateEchoSounder(nullptr)->SetPos0(&bottom);
    boat->CreateGPS(nullptr)->SetPos0(&deck);
    boat->CreateLog(nullptr)->SetPos0(&log);
    boat->CreateWindsensor(nullptr)->SetPos0(&masthead);

    // The rig: a 7 m mast on deck, the boom 0.8 m up it; the jib stay from the bow to 6.8 m up.
    IDsgnMast* mast = boat->CreateMast(nullptr);
    const SFloat3 mastFoot = {0.3f, 0, 1.2f};
    mast->SetPos0(&mastFoot);
    const SFloat2 mastFootSection = {0.06f, 0.05f}, mastTopSection = {0.035f, 0.03f};
    mast->SetParams(7, &mastFootSection, &mastTopSection, 10, 1);
    IDsgnBoomBracket* bracket = mast->CreateBoomBracket(nullptr, nullptr);
    const SFloat3 gooseneck = {0, 0, 0.8f};
    bracket->SetPos0(&gooseneck);
    bracket->SetRzMin(-1.3f);
    bracket->SetRzMax(1.3f);
    bracket->SetInertiaAddZ(40);
    IDsgnBoom* boom = bracket->GetBoom();
    boom->SetParams(2.5f, 0.04f, 0.05f, 0.04f, 0.05f, 3, 1);

    int32_t error = 0;
    const std::string mainCloth = folder + "/main.mvmesh", jibCloth = folder + "/jib.mvmesh";
    if (!WriteCloth(mainCloth, 2.5f, kMainsailLuff, text) || !WriteCloth(jibCloth, 2.0f, 5.5f, text))
        throw std::runtime_error("the sail cloths could not be written");
    IDsgnMainsail* mainsail = bracket->CreateMainsail(nullptr);
    mainsail->SetName(text("Main"));
    mainsail->SetMass(2);
    mainsail->SetCd0(0.02f);
    // The lift with the wind square on the sail: a sail then stands as a flat plate that mostly pushes
    // along the wind, so a little. Its drag coefficient and mass start at 0, which drives nothing.
    mainsail->SetCl90(0.1f);
    mainsail->SetARCorrection(1);
    // Without a cloth a sail has no area and draws no wind.
    mainsail->GetSailVisual()->SetFileNames(text(mainCloth), text("main.blend"), &error);

    IDsgnRope* stay = boat->CreateJibStay(nullptr);
    const SFloat3 stayFoot = {2.9f, 0, 1.2f}, stayTop = {0.3f, 0, 8.0f};
    stay->AddPoint(boat, &stayFoot, 8);
    stay->AddPointFixed(boat, &stayTop, 8, std::hypot(stayTop.x - stayFoot.x, stayTop.z - stayFoot.z));
    stay->SetRadius(0.004f);
    IDsgnJib* jib = boat->CreateJib(nullptr);
    jib->SetName(text("Jib"));
    jib->SetJibStay(stay);
    jib->SetPosZ0(0.8f);
    jib->SetMass(1.5f);
    jib->SetInertiaAddZ(10);
    jib->SetCd0(0.02f);
    jib->SetCl90(0.1f);
    jib->SetARCorrection(1);
    jib->GetSailVisual()->SetFileNames(text(jibCloth), text("jib.blend"), &error);
    if (error != 0)
        throw std::runtime_error("a sail cloth could not be loaded");

    const SFloat3 clew = {-2, 0, 0}, boomEnd = {-2.5f, 0, 0};
    // Boat axes: x ahead, y to starboard, z up. The port sheet leads to the port side (-y).
    LeadSheet(boat->CreateForesheetP(nullptr), jib, clew, boat, {-0.8f, -0.5f, 1.2f}, {-1.2f, -0.5f, 1.2f});
    LeadSheet(boat->CreateForesheetS(nullptr), jib, clew, boat, {-0.8f, 0.5f, 1.2f}, {-1.2f, 0.5f, 1.2f});
    IDsgnMainsheet* mainsheet = boat->CreateMainsheet(nullptr);
    LeadSheet(mainsheet, boom, boomEnd, boat, {-2.2f, 0, 1.2f}, {-1.8f, 0, 1.2f});
    mainsheet->SetEFactor(0.1f);
}

// What the instruments sent: every line "$...*hh" with its checksum, the XOR of the bytes between.
class SentenceSink : public CNMEASink {
public:
    void Write(const uint8_t* bytes, int32_t count, int32_t, int32_t* result) override {
        text.append(reinterpret_cast<const char*>(bytes), size_t(count));
        *result = 0;
    }
    // The number of sentences, or -1 when one is malformed or its checksum is wrong.
    int Check() const {
        std::istringstream lines(text);
        std::string line;
        int count = 0;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const size_t star = line.rfind('*');
            if (line.size() < 4 || line[0] != '$' || star == std::string::npos || star + 3 != line.size()) {
                std::fprintf(stderr, "malformed sentence: %s\n", line.c_str());
                return -1;
            }
            unsigned sum = 0;
            for (size_t i = 1; i < star; ++i)
                sum ^= static_cast<unsigned char>(line[i]);
            if (std::strtoul(line.substr(star + 1).c_str(), nullptr, 16) != sum) {
                std::fprintf(stderr, "bad checksum: %s\n", line.c_str());
                return -1;
            }
            ++count;
        }
        return count;
    }
    // The last sentence of a kind ("RMC"), empty when none came.
    std::string Last(const std::string& kind) const {
        const size_t at = text.rfind(kind + ",");
        if (at == std::string::npos || at < 3)
            return std::string();
        return text.substr(at - 3, text.find_first_of("\r\n", at) - (at - 3));
    }
    std::string text;
};

// The engine objects the host owns, torn down in this order also when a call throws: the running
// boat first (DeleteSim; ReleaseSim does the same), then the design, the scene and the manager.
struct World {
    KvSimManager* manager = nullptr;
    KvSimScene* scene = nullptr;
    KvDsgnBoat* boat = nullptr;
    ~World() {
        if (scene)
            KvInterfaceOf<ISimScene>(scene)->Stop();
        if (boat) {
            KvInterfaceOf<IDsgnBoat>(boat)->DeleteSim();
            ObjectDelete(reinterpret_cast<KvObject*>(boat));
        }
        if (scene)
            ObjectDelete(reinterpret_cast<KvObject*>(scene));
        if (manager)
            ObjectDelete(reinterpret_cast<KvObject*>(manager));
    }
};

// The angle (radians, -pi..pi) from b to a.
float AngleBetween(float a, float b) { return float(std::remainder(double(a) - b, 2 * kPi)); }

// A sail standing hoisted and drawing, seen from the deck: its head near the top of its luff, its foot
// out to leeward of the centre line, and the apparent wind meeting it at an angle of attack (between
// the wind's direction and the foot from tack to clew) of a sail that draws: above 1 degree, where it
// luffs, and below 30, well short of the 45 at which the cloth stands as a flat plate.
bool Drawing(ISimSail* sail, float luff, float heading, const SBoatWindSensor* wind) {
    SailPlanPoints p;
    sail->GetPlanPoints(&p); // the boat's horizontal frame: x north, y east
    const float footAngle = std::atan2(p.Clew.y - p.Tack.y, p.Clew.x - p.Tack.x) - heading;
    const float attack = std::fabs(AngleBetween(wind->windAngle, footAngle));
    const bool toLeeward = std::sin(AngleBetween(footAngle, 0)) * std::sin(wind->windAngle) > 0;
    std::printf("mainsail: head %.2f m above the tack, foot %.1f deg off the centre line, angle of attack %.1f deg\n",
                p.Head.z - p.Tack.z, AngleBetween(footAngle, float(kPi)) * 180 / kPi, attack * 180 / kPi);
    return p.Head.z - p.Tack.z > 0.9f * luff && toLeeward && attack > 0.0175f && attack < 0.52f;
}

int Sail(const std::string& folder, bool mainsailUp) {
    Texts text;
    // The instruments' sink outlives the running boat.
    SentenceSink sink;
    CNMEASink* sinkRef = &sink;
    // No 3D device: the scene steps, answers its queries and plays sound, but draws nothing. Sounds
    // come from the folder (its name ends with the separator); a scene with a view also needs
    // "Wind.wav" there, and its data folder "Moon.dds".
    World world;
    KvSimManager* manager = world.manager =
        SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    WriteSilence(folder + "/Spray.wav");
    SRenderSettings render = {};
    render.sprayCapacity = 16;
    SWaveSettings waves = {};
    waves.waterTemperature = 288.15f;
    SWeatherSetting weather = {0, 0};
    // 8 m/s from 45 degrees on the starboard bow of a boat heading north: the air moves to 225 degrees.
    SWindSetting wind = {8, float(225 * kPi / 180), {}};
    KvSimScene* sceneHandle = world.scene = SimSceneCreate(
        manager, nullptr, text(folder + "/"), text(folder + "/"), &render, &waves, &weather, &wind);
    ISimScene* scene = KvInterfaceOf<ISimScene>(sceneHandle);

    KvDsgnBoat* boatHandle = world.boat = DsgnBoatCreate(manager, text(""));
    if (!manager || !sceneHandle || !boatHandle)
        return 1;
    IDsgnBoat* boat = KvInterfaceOf<IDsgnBoat>(boatHandle);
    DesignBoat(boat, text, folder);
    int32_t error = 0;
    if (!boat->SaveAs(text(folder + "/box.sdsg"), &error)) {
        std::fprintf(stderr, "save: error 0x%x\n", unsigned(error));
        return 1;
    }

    // BuildSim exports beside the saved design ("Temp.mvshp", "Temp.mvshpphys") and puts the running
    // boat into the scene; the scene handle is the engine's scene object the operation takes.
    const SDouble2 at = {52.5 * kPi / 180, 4.25 * kPi / 180};
    boat->BuildSim(reinterpret_cast<CSimScene*>(sceneHandle), &at, 0, &error);
    IPhysBoat* physics = boat->GetSimPhysics();
    if (error != 0 || !physics) {
        std::fprintf(stderr, "build: error 0x%x\n", unsigned(error));
        return 1;
    }
    // A built boat starts with its sails down, its boom held amidships and its sheets made fast. The
    // running boat's sails take the hoist; the boom is let go to its design's limits, and the boat's
    // own trimmers (0 the main sheet, 1 the fore sheets) work the sheets from now on.
    ISimBoat* sailing = physics->GetSimBoat();
    if (mainsailUp)
        sailing->GetMainsail()->SetHoist(1);
    sailing->GetJibSail()->SetHoist(1);
    physics->ReleaseBoom();
    physics->SetSheetTrimFlags(0, true, false);
    physics->SetSheetTrimFlags(1, true, false);

    physics->GetCompass()->nmeaSink = physics->GetEchoSounder()->nmeaSink = physics->GetGPS()->nmeaSink =
        &sinkRef;
    physics->GetLog()->nmeaSink = physics->GetWindSensor()->nmeaSink = &sinkRef;

    // The scene's clock turns the frame record's ticks (nanoseconds of the library's counter) into
    // simulation time and date; Start does not restart it, so the host does. Without a date of its
    // own the scene sails on 30 December 1899.
    ISimClock* clock = scene->GetClock();
    clock->Restart(0, 0);
    clock->SetDate(46194.5, false); // 21 June 2026, noon
    SFrameTime frame = {};
    frame.dt[0] = frame.dt[1] = frame.dt[2] = 0.02f;
    frame.rate = 50;
    scene->Start(&frame);
    for (int i = 0; i < 1500; ++i) { // 30 s at 50 frames a second
        frame.ticks += 20000000;
        frame.time += 0.02;
        scene->Update(&frame);
        // Held on north by the helm: a rudder control above 0.5 turns the boat's head to port.
        SFloat3 pose;
        physics->GetAngles(&pose);
        physics->SetRudder(std::clamp(0.5f + pose.z, 0.0f, 1.0f));
    }
    scene->Stop();

    SFloat3 velocity, angles;
    physics->GetVelocity(&velocity);
    physics->GetAngles(&angles);
    const float speed = std::hypot(velocity.x, velocity.y);
    const float logSpeed = physics->GetLog()->speedX;
    const SBoatWindSensor* windSensor = physics->GetWindSensor();
    std::printf("speed %.2f m/s (log %.2f m/s, over ground %.2f m/s), heading %.1f deg, heel %.1f deg\n",
                speed, logSpeed, physics->GetGPS()->speedOverGround,
                physics->GetCompass()->trueHeading * 180 / kPi, angles.x * 180 / kPi);
    std::printf("apparent wind %.2f m/s towards %.1f deg, depth %.2f m\n", windSensor->windSpeed,
                windSensor->windAngle * 180 / kPi, physics->GetEchoSounder()->depth);
    const int sentences = sink.Check();
    std::printf("%d NMEA sentences, the last position: %s\n", sentences, sink.Last("RMC").c_str());

    if (!(speed > 0) || !(logSpeed > 0)) {
        std::fprintf(stderr, "the boat does not move ahead\n");
        return 1;
    }
    if (sentences <= 0)
        return 1;
    if (mainsailUp && !Drawing(sailing->GetMainsail(), kMainsailLuff, angles.z, windSensor)) {
        std::fprintf(stderr, "the mainsail does not stand hoisted and drawing\n");
        return 1;
    }
    return 0;
}

// Makes the work folder when it is missing and tries a file in it, so that a folder the program cannot
// use is named at once rather than failing later as a save or an export that went wrong.
bool PrepareFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "boat_road: cannot make the work folder \"%s\": %s\n", folder.c_str(),
                     error.message().c_str());
        return false;
    }
    const std::filesystem::path probe = std::filesystem::path(folder) / ".boat_road_probe";
    std::FILE* file = std::fopen(probe.c_str(), "wb");
    int failure = file ? 0 : errno;
    if (file) {
        if (std::fputc('\n', file) == EOF)
            failure = errno;
        if (std::fclose(file) != 0 && failure == 0)
            failure = errno;
        std::filesystem::remove(probe, error);
    }
    if (failure != 0) {
        std::fprintf(stderr, "boat_road: cannot write in the work folder \"%s\": %s\n", folder.c_str(),
                     std::strerror(failure));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bool jibOnly = argc == 3 && std::string(argv[2]) == "jib";
    if (argc != 2 && !jibOnly) {
        std::fprintf(stderr, "usage: boat_road <work folder> [jib]\n");
        return 2;
    }
    if (!PrepareFolder(argv[1]))
        return 2;
    MvLibInitialize(nullptr, "libKorvanel.so.5");
    int result = 1;
    try {
        result = Sail(argv[1], !jibOnly);
    } catch (const CException& e) {
        const std::u16string message(e.GetMessage());
        std::fprintf(stderr, "library exception 0x%x: %s\n", unsigned(e.GetCode()),
                     std::string(message.begin(), message.end()).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    MvLibFinalize();
    if (result == 0)
        std::printf("boat road ok\n");
    return result;
}
