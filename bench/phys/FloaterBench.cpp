// 100 floaters and 50 wind turbines stepped in a scene with four wave trains, one frame of three
// substeps per iteration, beside the same 100 floaters as Bullet rigid bodies whose buoyancy comes
// from the same water heights at four points each, also in three substeps a frame.
#include "phys/Floaters/PhysFloater.h"
#include "phys/WindTurbines/PhysWindTurbine.h"

#include "SimObj/Floaters/SimFloater.h"
#include "SimObj/WindTurbines/SimWindTurbine.h"

#include "Sim/Scene/SceneSupport.h"
#include "foundation/core/LibInit.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace {

// Times one frame of floating bodies in two simulations that share the same kind of wave scene.
// One side places floaters, and optionally wind turbines, in the engine's scene and updates it.
// The other side keeps its scene free of floaters and uses it only as a source of water heights,
// which a callback turns into forces on Bullet bodies. Both step 30 frames untimed before
// measuring. Each world lives in an inner block, so it is destroyed before the library ends.
constexpr int kFloaters = 100;
constexpr int kTurbines = 50;
constexpr float kFrameTime = 1.0f / 60;

// Starts from the still-water settings, so the fields not assigned here keep their values from
// there.
SWaveSettings FourTrains() {
    SWaveSettings w = StillWater();
    w.mode = 2;
    w.manual[0] = {1.5f, 60, 0.3f, true};
    w.manual[1] = {0.8f, 25, -1.1f, true};
    w.manual[2] = {0.4f, 11, 2.0f, true};
    w.manual[3] = {0.2f, 5, -2.6f, true};
    w.nonlinear = true;
    return w;
}

// A manager without sound device and a scene of the four trains over open water.
void MakeWaveScene(CSimManagerImpl*& manager, CSimSceneImpl*& scene) {
    // The sound device call is made to report a missing driver while the manager is constructed.
    // The fault is cleared straight afterwards so that it cannot reach later calls.
    d3d9::FaultSet("DirectSoundCreate8", dsound::DSERR_NODRIVER, 1);
    manager = new CSimManagerImpl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    d3d9::FaultClear();
    SRenderSettings render = DefaultRenderSettings();
    SWaveSettings waves = FourTrains();
    SWeatherSetting weather = {0, 0};
    SWindSetting wind = {8, 0.5f, {}};
    scene = new CSimSceneImpl(manager, nullptr, nullptr, nullptr, &render, &waves, &weather, &wind);
}

// A scene of four wave trains holding the floaters and turbines on a 50 m grid around its origin.
struct FloaterScene {
    explicit FloaterScene(int turbineCount) {
        MakeWaveScene(manager, scene);
        // The angle in radians that spans one metre on a sphere of radius 6371007.181. Grid
        // positions are given as angles, so 50 m becomes about 0.00000785.
        const double metre = 1.0 / 6371007.181;
        for (int i = 0; i < kFloaters; ++i) {
            auto* floater = new CSimFloater(manager, GUID{});
            floater->SetWaterlineArea(-1, 1, -1, 1);
            floater->collision.AddSphere({0, 0, 0.5f}, 1);
            // The pointer is not kept, because the scene deletes the floater physics together with
            // itself.
            auto* physics = new CPhysFloaterImpl(floater);
            // The mass, inertia, vertical stiffness, vertical damping and 0.3 rest height reappear
            // as literals in BulletFloaters. Change both places together, or the two benchmarks no
            // longer describe the same bodies.
            physics->Mass = 500;
            physics->Inertia = {200, 200, 250};
            physics->HydroKz = 30000;
            physics->HydroDz = 8000;
            physics->HydroKR = {4000, 4000};
            physics->HydroDR = {2000, 2000};
            physics->AeroArea = {1, 1, 0.5f};
            physics->AeroCd = {1, 1, 1};
            physics->AeroCenter = {0, 0, 1};
            physics->HydroAreaProj = {0.5f, 0.5f, 2};
            physics->HydroCd = {1, 1, 1};
            physics->HydroCdRz = 1;
            physics->SetHydroArea(2);
            physics->State0Z = 0.3f;
            // Ten floaters to a row, by integer division and remainder: floater 37 stands at 150 m
            // and 350 m.
            physics->PlaceInScene(scene, SDouble2{(i / 10) * 50 * metre, (i % 10) * 50 * metre}, 0.1f * i, 2);
            floaters.push_back(floater);
        }
        for (int i = 0; i < turbineCount; ++i) {
            auto* turbine = new CSimWindTurbine(manager, GUID{});
            // The first coordinate is negative and starts at -80 m, which keeps the turbines apart
            // from the floaters, whose grid starts at 0. Turbine 23 stands at -240 m and 240 m.
            const SDouble3 geo = {-(1 + i / 10) * 80 * metre, (i % 10) * 80 * metre, 0};
            turbine->SetGeoPosition(&geo);
            CSimHub* hub = turbine->CreateNacelle(GUID{})->CreateHub(GUID{});
            for (int b = 0; b < 3; ++b) {
                auto* blade = new CSimBlade(manager, GUID{}, turbine->nacelle);
                hub->blades.Append(blade);
                hub->AddChild(blade);
                blade->sphereRadius = 20;
            }
            auto* physics = new CPhysWindTurbine(turbine);
            // Both tables get the same three points, entered in ascending order of their first
            // number.
            for (CItemArray<SFloat2>* t : {&physics->nacelle->LookupPitch, &physics->nacelle->LookupVRotor}) {
                t->Add({3, 0.2f});
                t->Add({12, 1.5f});
                t->Add({25, 1.5f});
            }
            physics->PlaceInScene(scene);
            turbines.push_back(turbine);
        }
        frame = FrameOf(kFrameTime);
        // The scene starts only after every floater and turbine has been placed.
        scene->Start(&frame);
    }
    // The floaters and turbines are taken out of the scene before it is deleted, because this
    // destructor deletes them itself afterwards. The manager goes last, since the scene, floaters
    // and turbines were all built with it.
    ~FloaterScene() {
        scene->Stop();
        for (CSimFloater* f : floaters)
            scene->RemoveFrame(static_cast<CSimFrame*>(f));
        for (CSimWindTurbine* t : turbines)
            scene->RemoveFrame(static_cast<CSimFrame*>(t));
        delete scene; // with the floater physics and the turbines' drive frames
        for (CSimFloater* f : floaters)
            delete f;
        for (CSimWindTurbine* t : turbines)
            delete t;
        delete manager;
    }
    void Step() {
        frame.ticks += 1;
        scene->Update(&frame);
    }
    CSimManagerImpl* manager;
    CSimSceneImpl* scene;
    std::vector<CSimFloater*> floaters;
    std::vector<CSimWindTurbine*> turbines;
    SFrameTime frame;
};

void BM_FloatersAndTurbinesInTheScene(benchmark::State& state) {
    LibStart();
    {
        FloaterScene world(int(state.range(0)));
        // Thirty frames, half a second of simulated time, pass before timing so that the start-up
        // motion is not measured.
        for (int i = 0; i < 30; ++i)
            world.Step();
        for (auto _ : state)
            world.Step();
        // An item is one body stepped for one frame: 150 per iteration with the turbines and 100
        // without.
        state.SetItemsProcessed(state.iterations() * (kFloaters + state.range(0)));
    }
    LibEnd();
}
// With the turbines, and the floaters alone as Bullet steps them.
BENCHMARK(BM_FloatersAndTurbinesInTheScene)->Arg(kTurbines)->Arg(0)->Unit(benchmark::kMicrosecond);

// The same floaters in Bullet: boxes of the same mass and inertia, a spring and damper on the water
// height at four points of each, read from the scene's wave engine in the scene's horizontal frame.
struct BulletFloaters {
    BulletFloaters() : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration) {
        MakeWaveScene(manager, scene);
        SFrameTime frame = FrameOf(kFrameTime);
        scene->Start(&frame);
        // The horizontal frame sits on the same sphere radius that the engine's grid uses for its
        // metres, so Bullet's x and y are metres in that frame.
        const SDouble3 origin = {6371007.181, 0, 0};
        SimMatrixCreateHorToGlb(&horToGlb, &origin);
        world.setGravity(btVector3(0, 0, -9.80665f));
        // The last argument asks for the call before each substep rather than after it. The second
        // argument is how the static callback finds this object again.
        world.setInternalTickCallback(Buoyancy, this, true);
        for (int i = 0; i < kFloaters; ++i) {
            btTransform start;
            start.setIdentity();
            start.setOrigin(btVector3((i / 10) * 50.0f, (i % 10) * 50.0f, 0));
            auto state = std::make_unique<btDefaultMotionState>(start);
            // The inertia is given directly instead of being computed from the box, so it equals
            // the engine floater's 200, 200, 250.
            btRigidBody::btRigidBodyConstructionInfo info(500, state.get(), &box, btVector3(200, 200, 250));
            auto body = std::make_unique<btRigidBody>(info);
            // Bullet puts resting bodies to sleep and skips them, which would make its side
            // cheaper as the floaters settle.
            body->setActivationState(DISABLE_DEACTIVATION);
            // The world stores a plain pointer. Moving the unique_ptr into the vector below leaves
            // the body at the same address, so that pointer stays valid.
            world.addRigidBody(body.get());
            states.push_back(std::move(state));
            bodies.push_back(std::move(body));
        }
    }
    ~BulletFloaters() {
        // The bodies leave the world before they are freed, since the world would otherwise hold
        // dangling pointers. Their motion states outlive them in the other vector.
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
        bodies.clear();
        delete scene;
        delete manager;
    }
    static void Buoyancy(btDynamicsWorld* w, btScalar) {
        auto* self = static_cast<BulletFloaters*>(w->getWorldUserInfo());
        CSimWaveEngine* engine = self->scene->GetWaveEngine();
        const btVector3 corners[4] = {{-0.67f, 0, 0}, {0.67f, 0, 0}, {0, -0.67f, 0}, {0, 0.67f, 0}};
        for (auto& body : self->bodies) {
            const btTransform& t = body->getWorldTransform();
            for (const btVector3& c : corners) {
                const btVector3 p = t * c;
                // The height is asked for at the point's horizontal position only; its own z
                // enters the spring term below.
                const SFloat3 point = {p.x(), p.y(), 0};
                const float h = engine->GetWaterHeightAt(nullptr, &self->horToGlb, &point);
                // Bullet expects the offset from the body's centre in world orientation, hence the
                // subtraction of the origin.
                const btVector3 v = body->getVelocityInLocalPoint(p - t.getOrigin());
                // Each corner carries a quarter of the spring, the damper and the weight. At rest
                // 0.3 above the water the spring term is zero and the corner gives 1225.8 N, so
                // the four add up to the 4903.3 N that a 500 kg body weighs. A corner 0.1 m lower
                // adds 750 N.
                const float lift = 0.25f * (30000 * (h + 0.3f - p.z()) - 8000 * v.z()) + 500 * 9.80665f * 0.25f;
                body->applyForce(btVector3(0, 0, lift), p - t.getOrigin());
            }
        }
    }
    void Step() {
        SFrameTime frame = FrameOf(kFrameTime);
        frame.ticks = ++ticks;
        // The scene is updated before Bullet steps, so every substep of the frame reads the water
        // of this frame.
        scene->Update(&frame); // the sea moves on; no floaters in it
        // The frame time is split into fixed substeps of 1/180 s, with three as the upper limit
        // per call.
        world.stepSimulation(kFrameTime, 3, kFrameTime / 3);
    }

    // Declaration order matters here: the dispatcher is built from the configuration and the world
    // from all four objects before it, and destruction runs the other way round.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    // One shape serves all the bodies. The numbers are half extents, so the box measures 2 by 2 by
    // 1 m.
    btBoxShape box{btVector3(1, 1, 0.5f)};
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    CSimManagerImpl* manager;
    CSimSceneImpl* scene;
    SDouble4x4 horToGlb;
    uint64_t ticks = 0;
};

void BM_SameFloatersInBullet(benchmark::State& state) {
    LibStart();
    {
        BulletFloaters world;
        for (int i = 0; i < 30; ++i)
            world.Step();
        for (auto _ : state)
            world.Step();
        // Only floaters are counted, so the result compares with the engine run that has no
        // turbines.
        state.SetItemsProcessed(state.iterations() * kFloaters);
    }
    LibEnd();
}
BENCHMARK(BM_SameFloatersInBullet)->Unit(benchmark::kMicrosecond);

} // namespace
