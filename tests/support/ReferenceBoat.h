// The reference test boat: a box hull of 4 x 1 x 0.5 m (or a V-section of the same size) with its hydro
// mesh, a fixed-keel plate, a rudder with its blade, the six instruments and 800 kg of point masses
// with the centre of gravity 0.2 m above the bottom; its physics in a fake scene over a flat sea, and
// the scene's physics step for one frame. The hull's origin is the middle of its bottom. Options may
// give the box another size and mass; the point masses then spread in proportion.
#pragma once

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysHull.h"
#include "phys/Boat/PhysKeels.h"

#include "Sim/Sea/SimWaveEngine.h"
#include "SimObj/SimBoat.h"

#include "Sim/support/SimDoubles.h"
#include "support/GridBoxMesh.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace refboat {

inline constexpr float kLength = 4.0f, kBeam = 1.0f, kDepth = 0.5f, kMass = 800.0f, kCentreHeight = 0.2f;

struct Mesh {
    std::vector<SFloat3> vertices;
    std::vector<int32_t> indices;
};

// A closed box, triangles wound with outward normals ((p1 - p0) x (p2 - p0) points out).
inline Mesh BoxMesh(SFloat3 lo, SFloat3 hi) {
    Mesh m;
    for (int i = 0; i < 8; ++i)
        m.vertices.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
    m.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return m;
}

// A box whose faces are grids of quads with vertices of their own, so that every vertex's normal is
// its face's (the friction and drag of a coarse shared-vertex box follow the corners' slanted normals).
inline Mesh GridBoxMesh(SFloat3 lo, SFloat3 hi, const int (&n)[3]) { return testmesh::GridBox<Mesh>(lo, hi, n); }

// A prism along x whose section is a V: the keel line at z 0, the deck edges at (+-beam/2, depth).
inline Mesh VSectionMesh(float length, float beam, float depth) {
    const float a = -length / 2, b = length / 2, h = beam / 2;
    Mesh m;
    m.vertices = {{a, 0, 0}, {a, -h, depth}, {a, h, depth}, {b, 0, 0}, {b, -h, depth}, {b, h, depth}};
    m.indices = {0, 1, 2, 3, 5, 4, 0, 4, 1, 0, 3, 4, 0, 2, 5, 0, 5, 3, 1, 5, 2, 1, 4, 5};
    return m;
}

// A fake scene whose ground, when given a height, lies that high above the sea everywhere.
struct GroundedScene : FakeScene {
    void GetGroundHeights(SHydroPoint* points, int32_t count, const SDouble3* reference) override {
        if (!hasGround) {
            FakeScene::GetGroundHeights(points, count, reference);
            return;
        }
        for (int32_t i = 0; i < count; ++i) {
            SHydroPoint& p = points[i];
            p.depth = float(double(groundHeight) - (VecLength_d3(p.globalPosition) - kSimEarthRadius));
            p.waterHeight = p.position.z + p.depth;
            p.side = p.depth > 0 ? 1 : (p.depth < 0 ? -1 : 0);
        }
    }
    bool hasGround = false;
    float groundHeight = 0;
};

struct Options {
    bool foils = true;    // keel plate and rudder with blade
    bool vSection = false; // V-section hull instead of the box
    int divisions[3] = {0, 0, 0}; // the box as a grid of this many divisions along x, y, z (0: eight corners)
    std::function<void(CSimBoat*)> addParts = nullptr; // more simulated parts, made before the physics
    CSimManager* manager = nullptr; // the simulated boat's; none by default
    SFloat3 size = {kLength, kBeam, kDepth}; // the hull's box (or V) and waterline
    float mass = kMass; // spread as the 4 x 1 m boat's, scaled with the size
    float centreHeight = kCentreHeight;
};

class ReferenceBoat {
public:
    explicit ReferenceBoat(Options options = {}) {
        scene.waveEngine = &sea;
        sim = std::make_unique<CSimBoat>(options.manager, StrW(), StrW(), nullptr, RECT{});
        simHull = sim->CreateHull(GUID{});
        const SFloat3 size = options.size;
        simHull->SetWaterline(-size.x / 2, size.x / 2, -size.y / 2, size.y / 2);
        if (options.foils) {
            keel = simHull->CreateFixedKeel(GUID{});
            rudder = simHull->CreateRudder(GUID{});
            const SDouble4x4 aft = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-1.9, 0, 0, 1}}};
            rudder->SetMatrix(&aft);
            rudder->CreateRudderFoil(GUID{});
        }
        sim->CreateAirPTSensor(GUID{});
        sim->CreateCompass(GUID{});
        sim->CreateEchoSounder(GUID{});
        sim->CreateGPS(GUID{});
        sim->CreateLog(GUID{});
        sim->CreateWindsensor(GUID{});
        if (options.addParts)
            options.addParts(sim.get());
        phys = std::make_unique<CPhysBoat>(sim.get());
        hull = phys->Hulls.items[0];
        const SFloat3 lo = {-size.x / 2, -size.y / 2, 0}, hi = {size.x / 2, size.y / 2, size.z};
        const Mesh shell = options.vSection           ? VSectionMesh(size.x, size.y, size.z)
                           : options.divisions[0] > 0 ? GridBoxMesh(lo, hi, options.divisions)
                                                      : BoxMesh(lo, hi);
        hull->SetHydroMesh(shell.vertices.data(), int32_t(shell.vertices.size()), shell.indices.data(),
                           int32_t(shell.indices.size()));
        for (float x : {-1.5f, -0.5f, 0.5f, 1.5f})
            for (float y : {-0.3f, 0.3f})
                hull->massRecord.AddPointMass(options.mass / 8,
                                              {x * size.x / kLength, y * size.y / kBeam, options.centreHeight});
        if (options.foils) {
            const Mesh plate = BoxMesh({-0.2f, -0.01f, -0.6f}, {0.2f, 0.01f, 0});
            keelPhys = static_cast<CPhysHydroFoil*>(hull->Keels.items[0]);
            keelPhys->SetHydroMesh(plate.vertices.data(), int32_t(plate.vertices.size()), plate.indices.data(),
                                   int32_t(plate.indices.size()), nullptr);
            const Mesh blade = BoxMesh({-0.1f, -0.01f, -0.4f}, {0.1f, 0.01f, 0});
            rudderFoil = hull->Rudders.items[0]->Foil;
            rudderFoil->SetHydroMesh(blade.vertices.data(), int32_t(blade.vertices.size()), blade.indices.data(),
                                     int32_t(blade.indices.size()), nullptr);
        }
        step = {};
        SetDt(0.02f);
    }
    ~ReferenceBoat() {
        phys.reset();
        sim.reset();
    }

    void SetDt(float dt) {
        step.dt = dt;
        step.dtInverse = dt > 0 ? 1.0f / dt : 0.0f;
        step.timeScale = 1;
        scene.step = step;
    }
    // Into the scene with the origin `height` above the water (and the rest angles), then started.
    void Place(float height, float roll = 0, float pitch = 0) {
        phys->State0z = height;
        phys->State0Rx = roll;
        phys->State0Ry = pitch;
        phys->SetScene(&scene);
        phys->StartTree(&step);
    }
    // One frame in the scene's order.
    void Frame() {
        phys->PrepareStepTree();
        phys->BeginStepTree(&step);
        for (int k = 0; k < 3; ++k) {
            phys->BeginSubstepTree();
            phys->AddForcesTree(&step);
            phys->SumForces();
            phys->Integrate(&step);
        }
        phys->EndStepTree(&step);
        phys->UpdateTree(&step);
        step.time += step.dt;
    }
    // Metres of the boat's origin above the sea-level sphere.
    double OriginHeight() { return VecLength_d3(*sim->GetGlobalPosition()) - sea.GetSeaRadius(); }
    // The whole tree's moment about its centre of gravity after the last substep, boat axes.
    SFloat3 MomentAboutCentre() {
        SimForceValues v;
        phys->forceRecord.TransferToPoint(phys->subtreeCentre, v);
        return {v[3], v[4], v[5]};
    }

    GroundedScene scene;
    CSimWaveEngineImpl sea{nullptr, nullptr};
    SSimStep step;
    std::unique_ptr<CSimBoat> sim;
    CSimHull* simHull = nullptr;
    CSimFixedKeel* keel = nullptr;
    CSimRudder* rudder = nullptr;
    std::unique_ptr<CPhysBoat> phys;
    CPhysHull* hull = nullptr;
    CPhysHydroFoil* keelPhys = nullptr;
    CPhysRudderFoil* rudderFoil = nullptr;
};

} // namespace refboat
