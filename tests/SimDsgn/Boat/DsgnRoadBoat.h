// The road test boat, built through the design interfaces alone with GUIDs of its own: a 6 x 2 x 1.2 m
// box hull (1,980 triangles) of 2,400 kg, a fixed keel fin, a rudder with its blade, the six
// instruments and a screw unit, and when asked the hull's visual mesh; then its rig: a mast with boom
// bracket, boom and mainsail, a jib on its stay, two fore sheets and a main sheet. The hull's origin is
// the middle of its bottom. Engine tests and the host test share it; the including file supplies the
// text of a name.
#pragma once

#include "korvanel/DsgnBoat.hpp"
#include "korvanel/Sim.hpp"
#include "korvanel/SimDsgnMesh.hpp"

#include "../../support/GridBoxMesh.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace roadboat {

inline constexpr float kLength = 6.0f, kBeam = 2.0f, kDepth = 1.2f, kMass = 2400.0f;
// Centre of gravity height above the bottom and the boat's moments of inertia.
inline constexpr float kCentreHeight = 0.5f;
inline constexpr SFloat3 kInertia = {2400.0f * (4 + 1.44f) / 12, 2400.0f * (36 + 1.44f) / 12,
                                     2400.0f * (36 + 4) / 12};
// The fin and the blade: boxes below the bottom, lo and hi corners.
inline constexpr SFloat3 kKeelLo = {-0.5f, -0.06f, -0.8f}, kKeelHi = {0.5f, 0.06f, 0};
inline constexpr SFloat3 kRudderLo = {-0.15f, -0.02f, -0.6f}, kRudderHi = {0.15f, 0.02f, 0};
inline constexpr float kRudderX = -2.8f;

struct Mesh {
    std::vector<SFloat3> vertices;
    std::vector<uint32_t> indices;
};

inline Mesh GridBox(SFloat3 lo, SFloat3 hi, const int (&n)[3]) { return testmesh::GridBox<Mesh>(lo, hi, n); }

inline Mesh HullMesh() { return GridBox({-kLength / 2, -kBeam / 2, 0}, {kLength / 2, kBeam / 2, kDepth}, {25, 10, 7}); }
inline Mesh KeelMesh() { return GridBox(kKeelLo, kKeelHi, {4, 1, 4}); }
inline Mesh RudderMesh() { return GridBox(kRudderLo, kRudderHi, {2, 1, 3}); }

// Names handed to the builder, kept until the builder is done: Texts()(u"...") gives a const StrW*.
// A template, so that a host, whose StrW is the plain record, can include this header.
template <typename String>
struct KeptTexts {
    const String* operator()(const char16_t* text) {
        kept.push_back(std::make_unique<String>(text));
        return kept.back().get();
    }
    std::vector<std::unique_ptr<String>> kept;
};
using Texts = KeptTexts<StrW>;

// Every part gets GUID {n, 0x76, ...}, n counting from 1 in building order.
inline KvGUID RoadGuid(uint32_t n) { return KvGUID{n, 0x76, 0x76, {0x80, 0, 0, 0, 0, 0, 0, 0x76}}; }

// GUIDs the underwater boat takes; the rig's follow.
inline constexpr uint32_t kUnderwaterParts = 12;

// The paint of the hull's visual, red against the sea and the sky.
inline constexpr SFloat3 kHullPaint = {0.7f, 0.12f, 0.08f};

// The hull's visual: the box's six faces, four vertices each with the face's outward normal, in one
// material, put into an empty design mesh visual and saved as the mesh file `file`. Text as below.
template <typename Text>
void WriteHullVisual(ISimDsgnMeshVisual* visual, const StrW& file, Text text, int32_t* error) {
    ISimDsgnMeshMaterial* paint = visual->AddMaterial();
    paint->SetName(*text(u"Paint"));
    paint->SetAmbient(kHullPaint);
    paint->SetDiffuse({kHullPaint.x, kHullPaint.y, kHullPaint.z, 1});
    std::vector<SMeshVertex> vertices;
    std::vector<SDsgnMeshFace> faces;
    const float lo[3] = {-kLength / 2, -kBeam / 2, 0}, hi[3] = {kLength / 2, kBeam / 2, kDepth};
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            // The face's two other axes, ordered so that the corners run anticlockwise seen from outside.
            const int a = (axis + (side ? 1 : 2)) % 3, b = (axis + (side ? 2 : 1)) % 3;
            const uint32_t first = uint32_t(vertices.size());
            for (int corner = 0; corner < 4; ++corner) {
                float p[3], n[3] = {0, 0, 0};
                p[axis] = side ? hi[axis] : lo[axis];
                p[a] = (corner == 1 || corner == 2) ? hi[a] : lo[a];
                p[b] = corner >= 2 ? hi[b] : lo[b];
                n[axis] = side ? 1.0f : -1.0f;
                SMeshVertex v = {};
                v.position = {p[0], p[1], p[2]};
                v.normal = {n[0], n[1], n[2]};
                v.u = (corner == 1 || corner == 2) ? 1.0f : 0.0f;
                v.v = corner >= 2 ? 1.0f : 0.0f;
                vertices.push_back(v);
            }
            faces.push_back({{first, first + 1, first + 2}, 0});
            faces.push_back({{first, first + 2, first + 3}, 0});
        }
    visual->AddLOD()->SetGeometry(vertices.data(), int32_t(vertices.size()), faces.data(), int32_t(faces.size()));
    visual->SaveMVMESH(file, error);
}

// The hull, keel, rudder, instruments and screw unit, and the hull's visual from the mesh file
// `hullVisual` when one is given. Text(u"...") gives a const StrW* for a name.
template <typename Text>
void BuildUnderwaterBoat(IDsgnBoat* boat, Text text, const StrW* hullVisual = nullptr) {
    uint32_t n = 0;
    KvGUID g = RoadGuid(++n);
    boat->SetBoatGUID(&g);
    boat->SetName(text(u"Road"));
    const SFloat3 centre = {0, 0, kCentreHeight};
    boat->SetMassProperties(kMass, &centre, &kInertia);

    g = RoadGuid(++n);
    IDsgnHull* hull = boat->AddHull(&g);
    hull->SetName(text(u"Box"));
    const Mesh shell = HullMesh();
    hull->SetHydroMesh(text(u"box.hydro"), shell.vertices.data(), int32_t(shell.vertices.size()),
                       shell.indices.data(), int32_t(shell.indices.size()));
    hull->SetWaterline(-kLength / 2, kLength / 2, -kBeam / 2, kBeam / 2);
    const SFloat3 cdAero = {0.6f, 1.0f, 1.0f};
    hull->SetCdAero(&cdAero);
    if (hullVisual) {
        int32_t error = 0;
        hull->AddMesh(hullVisual, text(u"box.blend"), &error);
    }

    g = RoadGuid(++n);
    IDsgnFixedKeel* keel = hull->CreateFixedKeel(&g);
    const Mesh fin = KeelMesh();
    keel->SetHydroMesh(text(u"fin.hydro"), fin.vertices.data(), int32_t(fin.vertices.size()), fin.indices.data(),
                       int32_t(fin.indices.size()));

    g = RoadGuid(++n);
    IDsgnRudder* rudder = hull->CreateRudder(&g);
    const SFloat3 aft = {kRudderX, 0, 0};
    rudder->SetPos0(&aft);
    g = RoadGuid(++n);
    IDsgnRudderFoil* blade = rudder->CreateRudderFoil(&g);
    const Mesh bladeMesh = RudderMesh();
    blade->SetHydroMesh(text(u"blade.hydro"), bladeMesh.vertices.data(), int32_t(bladeMesh.vertices.size()),
                        bladeMesh.indices.data(), int32_t(bladeMesh.indices.size()));

    const struct {
        float x, z;
    } places[6] = {{-2.5f, 1.2f}, {-2.0f, 1.2f}, {0.0f, 0.0f}, {-2.0f, 1.3f}, {1.0f, 0.0f}, {0.0f, 1.2f}};
    IDsgnFrame* instruments[6] = {};
    g = RoadGuid(++n), instruments[0] = boat->CreateAirPTSensor(&g);
    g = RoadGuid(++n), instruments[1] = boat->CreateCompass(&g);
    g = RoadGuid(++n), instruments[2] = boat->CreateEchoSounder(&g);
    g = RoadGuid(++n), instruments[3] = boat->CreateGPS(&g);
    g = RoadGuid(++n), instruments[4] = boat->CreateLog(&g);
    g = RoadGuid(++n), instruments[5] = boat->CreateWindsensor(&g);
    for (int i = 0; i < 6; ++i) {
        const SFloat3 at = {places[i].x, 0, places[i].z};
        instruments[i]->SetPos0(&at);
    }

    g = RoadGuid(++n);
    IDsgnSimpleScrewUnit* unit = boat->CreateSimpleScrewUnit(&g);
    const SFloat3 unitAt = {-2.0f, 0, 0};
    unit->SetPos0(&unitAt);
}

// The rig, boat coordinates: the mast stands on the deck 0.3 m forward of the middle, the boom bracket
// 0.8 m up it; the jib stay runs from the bow to 6.8 m above the deck on the mast's line.
inline constexpr SFloat3 kMastFoot = {0.3f, 0, kDepth};
inline constexpr float kMastLength = 7.0f, kBracketHeight = 0.8f, kBoomLength = 2.5f;
inline constexpr SFloat3 kStayFoot = {2.9f, 0, kDepth}, kStayTop = {0.3f, 0, kDepth + 6.8f};
// The cloths: chord at the foot (halving towards the head), luff and camber depth, m.
inline constexpr float kMainChord = 2.5f, kMainLuff = 5.8f, kJibChord = 2.0f, kJibLuff = 5.5f, kClothDepth = 0.25f;
inline constexpr float kJibTack = 0.8f; // m up the stay
// Sheet blocks on the deck and the hand points beside them; the port fore sheet's on the port side (-y),
// the starboard one's mirrored.
inline constexpr SFloat3 kForePulley = {-0.8f, -0.5f, kDepth}, kForeHand = {-1.2f, -0.5f, kDepth};
inline constexpr SFloat3 kMainPulley = {kMastFoot.x - kBoomLength, 0, kDepth}, kMainHand = {-1.8f, 0, kDepth};
inline constexpr float kMastMass = 10.0f, kBoomMass = 3.0f, kMainsailMass = 2.0f, kJibMass = 1.5f;

// A sail cloth: a grid over x -chord..0 (the leech aft, the chord halving towards the head) and z
// 0..luff, cambered towards +y, u and v along x and z.
struct Cloth {
    std::vector<SMeshVertex> vertices;
    std::vector<uint32_t> indices;
};

inline Cloth ClothGrid(float chord, float luff, float depth) {
    constexpr int kColumns = 6, kRows = 10;
    Cloth c;
    for (int j = 0; j <= kRows; ++j)
        for (int i = 0; i <= kColumns; ++i) {
            SMeshVertex v{};
            const float fx = float(i) / kColumns, fz = float(j) / kRows;
            const float width = chord * (1 - 0.5f * fz);
            v.position = {-fx * width, depth * std::sin(3.14159265f * fx) * (1 - 0.5f * fz), fz * luff};
            v.normal = {0, 1, 0};
            v.u = fx, v.v = fz;
            v.extra[1] = 1; // weight of blend frame 0
            c.vertices.push_back(v);
        }
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i) {
            const uint32_t a = uint32_t(j * (kColumns + 1) + i), b = a + 1, d = a + uint32_t(kColumns + 1), e = d + 1;
            for (uint32_t k : {a, b, e, a, e, d})
                c.indices.push_back(k);
        }
    return c;
}
inline Cloth MainsailCloth() { return ClothGrid(kMainChord, kMainLuff, kClothDepth); }
inline Cloth JibCloth() { return ClothGrid(kJibChord, kJibLuff, kClothDepth); }

// A sheet from its first point (on the sail or the boom) through a block on the deck to a hand point.
inline void LeadSheet(IDsgnSheet* sheet, IDsgnFrame* from, const SFloat3& at, IDsgnFrame* deck,
                      const SFloat3& pulley, const SFloat3& hand) {
    sheet->AddPointFixed(from, &at, 4, 0);
    sheet->AddPoint(deck, &pulley, 1);
    sheet->AddPoint(deck, &hand, 1);
    sheet->SetPullyIndex(1);
    sheet->SetHandIndex(2);
    sheet->SetRadius(0.006f);
    sheet->SetRopeLen(8);
}

// The rig on a boat that BuildUnderwaterBoat made; the cloths are mesh files the caller wrote from
// MainsailCloth and JibCloth. The sails are set down; a running boat hoists them.
template <typename Text>
void BuildRig(IDsgnBoat* boat, Text text, const StrW* mainsailCloth, const StrW* jibCloth) {
    uint32_t n = kUnderwaterParts;
    int32_t error = 0;
    KvGUID g = RoadGuid(++n), boomGuid;
    IDsgnMast* mast = boat->CreateMast(&g);
    mast->SetPos0(&kMastFoot);
    const SFloat2 foot = {0.06f, 0.05f}, top = {0.035f, 0.03f};
    mast->SetParams(kMastLength, &foot, &top, kMastMass, 1.0f);

    g = RoadGuid(++n), boomGuid = RoadGuid(++n);
    IDsgnBoomBracket* bracket = mast->CreateBoomBracket(&g, &boomGuid);
    const SFloat3 gooseneck = {0, 0, kBracketHeight};
    bracket->SetPos0(&gooseneck);
    bracket->SetRzMin(-1.3f);
    bracket->SetRzMax(1.3f);
    // The main sheet holds the boom stiffly: the added inertia keeps its swing stable at 50 Hz.
    bracket->SetInertiaAddZ(40.0f);
    IDsgnBoom* boom = bracket->GetBoom();
    // One section along its length: its five point masses weigh exactly its mass.
    boom->SetParams(kBoomLength, 0.04f, 0.05f, 0.04f, 0.05f, kBoomMass, 1.0f);

    g = RoadGuid(++n);
    IDsgnMainsail* mainsail = bracket->CreateMainsail(&g);
    mainsail->SetName(text(u"Main"));
    mainsail->SetMass(kMainsailMass);
    mainsail->SetCd0(0.02f);
    mainsail->SetCl90(1.2f);
    mainsail->SetARCorrection(1.0f);
    mainsail->GetSailVisual()->SetFileNames(mainsailCloth, text(u"main.blend"), &error);

    g = RoadGuid(++n);
    IDsgnRope* stay = boat->CreateJibStay(&g);
    const float stayLength = std::hypot(kStayTop.x - kStayFoot.x, kStayTop.z - kStayFoot.z);
    stay->AddPoint(boat, &kStayFoot, 8);
    stay->AddPointFixed(boat, &kStayTop, 8, stayLength);
    stay->SetRadius(0.004f);

    g = RoadGuid(++n);
    IDsgnJib* jib = boat->CreateJib(&g);
    jib->SetName(text(u"Jib"));
    jib->SetJibStay(stay);
    jib->SetPosZ0(kJibTack);
    jib->SetMass(kJibMass);
    jib->SetInertiaAddZ(10.0f);
    jib->SetCd0(0.02f);
    jib->SetCl90(1.2f);
    jib->SetARCorrection(1.0f);
    jib->GetSailVisual()->SetFileNames(jibCloth, text(u"jib.blend"), &error);

    const SFloat3 clew = {-kJibChord, 0, 0};
    g = RoadGuid(++n);
    LeadSheet(boat->CreateForesheetP(&g), jib, clew, boat, kForePulley, kForeHand);
    const SFloat3 pulleyS = {kForePulley.x, -kForePulley.y, kForePulley.z};
    const SFloat3 handS = {kForeHand.x, -kForeHand.y, kForeHand.z};
    g = RoadGuid(++n);
    LeadSheet(boat->CreateForesheetS(&g), jib, clew, boat, pulleyS, handS);
    // The wind sensor goes to the masthead, clear of the sails' wind shadow.
    const SFloat3 masthead = {kMastFoot.x, 0, kMastFoot.z + kMastLength + 0.1f};
    boat->GetWindsensor()->SetPos0(&masthead);

    const SFloat3 boomEnd = {-kBoomLength, 0, 0};
    g = RoadGuid(++n);
    IDsgnMainsheet* mainsheet = boat->CreateMainsheet(&g);
    LeadSheet(mainsheet, boom, boomEnd, boat, kMainPulley, kMainHand);
    // A stretchy main sheet, as the road's figures were measured with; a stiff one holds the boom as
    // steadily now that the taut sheet adds its inertia to the swing (DsgnRoadSailOracleTest).
    mainsheet->SetEFactor(0.1f);
}

} // namespace roadboat
