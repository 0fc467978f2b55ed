// The road test boat, built through the design interfaces alone with GUIDs of its own: a 6 x 2 x 1.2 m
// box hull (1,980 triangles) of 2,400 kg, a fixed keel fin, a rudder with its blade, the six
// instruments and a screw unit. The hull's origin is the middle of its bottom. Engine tests and the
// host test share it; the including file supplies the text of a name (RoadText).
#pragma once

#include "korvanel/DsgnBoat.hpp"

#include "../../support/GridBoxMesh.h"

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

// The hull, keel, rudder, instruments and screw unit. Text(u"...") gives a const StrW* for a name.
template <typename Text>
void BuildUnderwaterBoat(IDsgnBoat* boat, Text text) {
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

} // namespace roadboat
