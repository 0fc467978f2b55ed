// The scene's start, update and stop: the order in which every kind of object is walked, the step
// record's dt history, and what a paused or stopped scene leaves alone.
#include "SceneSupport.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Phys/SimPhysFrame.h"
#include "Sim/Scene/SimSceneLinks.h"

#include "foundation/maths/Matrix.h"
#include "support/ChildWithin.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Trace = std::vector<std::string>;

// Collects the hook calls of tracing doubles as texts such as "P1 forces 0" in one list, which the
// tests compare with expected lists, so that a missing, extra or misplaced call fails. World fills
// a scene with such doubles, and Take drains the list between phases. Physics hooks add the
// scene's substep index, which is -1 outside the substeps. The later tests use a bare scene to
// check the step record's dt, its inverse and its history.
struct Tracer {
    Trace entries;
    CSimSceneImpl* scene = nullptr;
    void Add(const std::string& who, const std::string& what) { entries.push_back(who + " " + what); }
    // Physics hooks also say which substep they ran in.
    void AddIndexed(const std::string& who, const std::string& what) {
        Add(who, what + " " + std::to_string(scene->GetSubstepIndex()));
    }
};

// The kind decides whether the scene steps this root: those of kGlobalFrameSimulated appear in the
// expected lists, the one of kind 0 does not.
class TraceRoot : public CSimGlobalFrame {
public:
    TraceRoot(Tracer& t, std::string n, uint32_t kind)
        : CSimGlobalFrame(GUID{}, GUID{}, nullptr, kind, 0), tracer(t), name(std::move(n)) {}
    void Start(const SSimStep*) override { tracer.Add(name, "start"); }
    void Stop() override { tracer.Add(name, "stop"); }
    void PrepareStep() override { tracer.Add(name, "prepare"); }
    void StepUpdate(const SSimStep*) override { tracer.Add(name, "update"); }
    Tracer& tracer;
    std::string name;
};

class TraceChild : public CSimFrame {
public:
    TraceChild(Tracer& t, std::string n) : CSimFrame(GUID{}, nullptr, 0), tracer(t), name(std::move(n)) {}
    void Start(const SSimStep*) override { tracer.Add(name, "start"); }
    void Stop() override { tracer.Add(name, "stop"); }
    void PrepareStep() override { tracer.Add(name, "prepare"); }
    void StepUpdate(const SSimStep*) override { tracer.Add(name, "update"); }
    Tracer& tracer;
    std::string name;
};

class TraceDrive : public CSimDrvFrame {
public:
    TraceDrive(Tracer& t, std::string n, CSimDrvFrame* parentFrame = nullptr)
        : CSimDrvFrame(nullptr, parentFrame), tracer(t), name(std::move(n)) {
        // The append is what lets the walks reach the child. TracePhys needs no such line, since
        // passing the parent to its base constructor is enough there.
        if (parentFrame)
            parentFrame->children.Append(this);
    }
    void Start(const SSimStep*) override { tracer.Add(name, "start"); }
    void Stop() override { tracer.Add(name, "stop"); }
    void PrepareStep() override { tracer.Add(name, "prepare"); }
    void Update(const SSimStep*) override { tracer.Add(name, "update"); }
    Tracer& tracer;
    std::string name;
};

class TracePhys : public CSimPhysFrame {
public:
    TracePhys(Tracer& t, std::string n, CSimFrame* driven, CSimPhysFrame* parentFrame = nullptr)
        : CSimPhysFrame(driven, parentFrame, 0), tracer(t), name(std::move(n)) {}
    void Start(const SSimStep*) override { tracer.Add(name, "start"); }
    void Stop() override { tracer.Add(name, "stop"); }
    void PrepareStep() override { tracer.Add(name, "prepare"); }
    void Update(const SSimStep*) override { tracer.Add(name, "update"); }
    void BeginStep(const SSimStep*) override { tracer.AddIndexed(name, "begin"); }
    // The hook both checks and spoils the force record, so each substep tests the zeroing done for
    // it.
    void BeginSubstep() override {
        // The force record was zeroed before the hook.
        tracer.AddIndexed(name, forceRecord.values[0] == 0 ? "substep" : "substep unzeroed");
        // The 5 left by substep 0 must be gone in substep 1; otherwise the entry reads "P1 substep
        // unzeroed 1" and matches no expected list.
        forceRecord.values[0] = 5;
    }
    void AddForces(const SSimStep*) override { tracer.AddIndexed(name, "forces"); }
    void Integrate(const SSimStep*) override { tracer.AddIndexed(name, "integrate"); }
    void EndStep(const SSimStep*) override { tracer.AddIndexed(name, "end"); }
    Tracer& tracer;
    std::string name;
};

class TraceFloater : public CPhysFloater {
public:
    TraceFloater(Tracer& t, std::string n) : tracer(t), name(std::move(n)) {}
    // Floaters have no start hook; this call is what the start of a scene shows for them.
    void ResetMotion() override {
        fresh = true;
        tracer.Add(name, "reset");
    }
    void PrepareStep() override { tracer.Add(name, "prepare"); }
    void BeginStep(const SSimStep*) override { tracer.AddIndexed(name, "begin"); }
    // Works like the force record check in TracePhys: the 1 left in forces[3] turns the next entry
    // into "forces unzeroed" unless the scene clears the forces in between.
    void AddForces(const SSimStep*) override {
        tracer.AddIndexed(name, forces[3] == 0 ? "forces" : "forces unzeroed");
        forces[3] = 1;
    }
    void Integrate(const SSimStep*) override { tracer.AddIndexed(name, "integrate"); }
    void CollideWithFrame(CSimFrame*, const SSimStep*) override {}
    CSimFrame* GetFrame() override { return nullptr; }
    Tracer& tracer;
    std::string name;
};

class TraceView : public CSimView {
public:
    TraceView(Tracer& t, std::string n) : tracer(t), name(std::move(n)) {}
    void Start() override { tracer.Add(name, "start"); }
    void Update(const SSimStep*) override { tracer.Add(name, "update"); }
    void StopWindSound() override { tracer.Add(name, "wind off"); }
    // No expected list holds a "weather" entry, so a weather call in the middle of a traced phase
    // would fail the comparison.
    void ApplyWeather(float, const SCloudLayerSettings*) override { tracer.Add(name, "weather"); }
    void ForgetVisual(CSimVisual*) override {}
    Tracer& tracer;
    std::string name;
};

class TraceSpray : public CSimSpray {
public:
    TraceSpray(Tracer& t, std::string n) : tracer(t), name(std::move(n)) {}
    void Step(const SSimStep*) override { tracer.Add(name, "step"); }
    // Stored without an entry, so setting the capacity does not disturb the traced order.
    void SetCapacity(int32_t c) override { capacity = c; }
    void ResetPosition() override { tracer.Add(name, "reset"); }
    Tracer& tracer;
    std::string name;
    int32_t capacity = 0;
};

// Only the refresh and the update are traced; the setters stay silent because the tests compare
// nothing about them.
class TraceSound : public CSimSound {
public:
    TraceSound(Tracer& t, std::string n) : tracer(t), name(std::move(n)) {}
    void SetLooped(bool) override {}
    void SetBufferCount(int32_t) override {}
    void SetScene(CSimScene*) override {}
    void RefreshPlayState() override { tracer.Add(name, "refresh"); }
    void RemoveFromSoundManager() override {}
    void Update(CSimCamera*, const SSimStep*) override { tracer.Add(name, "update"); }
    Tracer& tracer;
    std::string name;
};

// A listener that stays at the origin. The identity is its own inverse, so one matrix answers both
// getters.
class StillCamera : public CSimCamera {
public:
    StillCamera() {
        MatrixIdentity_d4x4(m);
    }
    const SDouble4x4* GetMatrix() override { return &m; }
    const SDouble4x4* GetInverseMatrix() override { return &m; }
    CQ3DCamera* GetDeviceCamera() override { return nullptr; }
    SDouble4x4 m;
};

// The makers' parameters have no room for a tracer, so they find it here. World sets it before it
// asks the scene for a view or a spray.
Tracer* makerTracer = nullptr;
// Reset by each World, so that names begin again at V1 and S1 and the constant lists fit every
// test.
int madeViews = 0, madeSprays = 0;
std::vector<CSimSpray*> sprays; // a spray belongs to the hull that asked for it

CSimView* MakeView(CSimScene*, int32_t, int32_t, CSimManager*, CQ3DWindow*, const StrW*, const StrW*) {
    return new TraceView(*makerTracer, "V" + std::to_string(++madeViews));
}

CSimSpray* MakeSpray(CSimManager*, CSimScene*, CSimFrame*, const StrW*, const StrW*) {
    sprays.push_back(new TraceSpray(*makerTracer, "S" + std::to_string(++madeSprays)));
    return sprays.back();
}

// Every kind of object the step walks, two of each, so that each walk's direction shows.
struct World {
    // Declared first and so destroyed last: the doubles hold references to it and must not outlive
    // it.
    Tracer tracer;
    CSimFrame drivenA{GUID{}, nullptr, 0}, drivenB{GUID{}, nullptr, 0};
    SceneHolder holder; // after the driven frames: the scene's physics roots die first
    std::vector<TraceSound*> sounds; // handed in directly, so not a frame's to delete
    // Member initialisers run before the constructor's body, so this copy is taken before the
    // test's makers replace the engine's.
    SSceneMakers savedMakers = SimSceneMakers(); // the engine's makers, back after the test

    explicit World(bool withSoundDevice) : holder(withSoundDevice) {
        CSimSceneImpl* scene = holder.scene;
        tracer.scene = scene;
        makerTracer = &tracer;
        madeViews = madeSprays = 0;
        // The makers must be in place before the first CreateView, or the scene would build its
        // views and sprays without a tracer.
        SimSceneMakers() = {MakeView, MakeSpray, nullptr};
        scene->CreateView(640, 480, nullptr);
        scene->CreateView(640, 480, nullptr);
        StrW texture;
        scene->CreateSpray(nullptr, &texture);
        scene->CreateSpray(nullptr, &texture);
        for (const char* name : {"G1", "G2"}) {
            auto* root = new TraceRoot(tracer, name, kGlobalFrameSimulated);
            root->AddChild(new TraceChild(tracer, std::string(name) + "c"));
            scene->AddFrame(root);
        }
        // A root that must stay silent: if the scene walked it, an entry such as "still start"
        // would break the comparison.
        scene->AddFrame(new TraceRoot(tracer, "still", 0));
        for (const char* name : {"D1", "D2"}) {
            auto* drive = new TraceDrive(tracer, name);
            // The pointer need not be kept, because the constructor hangs the new frame under its
            // parent.
            new TraceDrive(tracer, std::string(name) + "c", drive);
            scene->AddDrvFrame(drive);
        }
        scene->AddFloater(new TraceFloater(tracer, "F1"));
        scene->AddFloater(new TraceFloater(tracer, "F2"));
        // Each driven frame gets a child so that the child physics frame, P1c or P2c, has a frame
        // of its own to drive through children[0].
        drivenA.AddChild(new CSimFrame(GUID{}, nullptr, 0));
        drivenB.AddChild(new CSimFrame(GUID{}, nullptr, 0));
        for (auto [name, driven] : {std::pair{"P1", &drivenA}, std::pair{"P2", &drivenB}}) {
            auto* root = new TracePhys(tracer, name, driven);
            new TracePhys(tracer, std::string(name) + "c", driven->children[0], root);
            scene->AddPhysFrame(root);
        }
        for (const char* name : {"N1", "N2"}) {
            sounds.push_back(new TraceSound(tracer, name));
            scene->AddSound(sounds.back());
        }
        // The data pointer brings the tracer into the callback, which captures nothing. Its entry
        // shows where in the step the host is called.
        scene->SetStepCallback(
            [](void* data, ISimScene*, const SSimStep*) { static_cast<Tracer*>(data)->Add("host", "callback"); },
            &tracer);
        // Drops whatever the setup itself traced, so that a test's first Take holds only its own
        // calls.
        tracer.entries.clear();
    }
    // The body runs before the holder member is destroyed, so the scene is still alive here. Each
    // spray and sound is taken out of it before being deleted, which leaves the scene no dangling
    // pointer.
    ~World() {
        SimSceneMakers() = savedMakers;
        for (CSimSpray* s : sprays) {
            holder.scene->RemoveSpray(s);
            delete s;
        }
        // The list is global; without this the next World would delete the same sprays again.
        sprays.clear();
        for (TraceSound* s : sounds) {
            holder.scene->RemoveSound(s);
            delete s;
        }
    }
    // Each comparison covers only the calls since the last Take. The clear is needed because a
    // moved-from vector is not guaranteed to be empty.
    Trace Take() {
        Trace t = std::move(tracer.entries);
        tracer.entries.clear();
        return t;
    }
};

// Commas in a bare braced list would split the arguments of EXPECT_EQ; the parentheses of this
// call hold them together.
Trace Expand(std::initializer_list<std::string> items) {
    return Trace(items);
}

// The expected stage for a dt of 0.05: 6 begin entries, 3 substeps of 14 entries and 8 closing
// ones, 56 in all.
Trace PhysicsStage() {
    Trace t = {"F1 begin -1", "F2 begin -1", "P1 begin -1", "P1c begin -1", "P2 begin -1", "P2c begin -1"};
    for (int k = 0; k < 3; ++k) {
        std::string i = " " + std::to_string(k);
        // Within a substep all records are zeroed before any force is added, and all forces are
        // added before anything is integrated. Floaters come before physics frames in both phases,
        // and only the physics roots are integrated, not their children.
        for (const char* s : {"P1 substep", "P1c substep", "P2 substep", "P2c substep", "F1 forces", "F2 forces",
                              "P1 forces", "P1c forces", "P2 forces", "P2c forces", "F1 integrate", "F2 integrate",
                              "P1 integrate", "P2 integrate"})
            t.push_back(s + i);
    }
    // The end hooks walk the roots forwards but the updates walk them backwards, still parent
    // before child. Updates carry no index.
    for (const char* s : {"P1 end -1", "P1c end -1", "P2 end -1", "P2c end -1", "P2 update", "P2c update",
                          "P1 update", "P1c update"})
        t.push_back(s);
    return t;
}

Trace Concat(std::initializer_list<Trace> parts) {
    Trace all;
    for (const Trace& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Every list is walked from the last added to the first, with a parent ahead of its child.
const Trace kStart = {"V2 start",  "V1 start",  "G2 start",  "G2c start", "G1 start",  "G1c start", "D2 start",
                      "D2c start", "D1 start",  "D1c start", "F2 reset",  "F1 reset",  "P2 start",  "P2c start",
                      "P1 start",  "P1c start", "S2 reset",  "S1 reset",  "N2 refresh", "N1 refresh"};
// Views, sprays and sounds have no prepare hook and so are absent here.
const Trace kPrepare = {"G2 prepare", "G2c prepare", "G1 prepare", "G1c prepare", "D2 prepare",
                        "D2c prepare", "D1 prepare", "D1c prepare", "F2 prepare", "F1 prepare",
                        "P2 prepare", "P2c prepare", "P1 prepare", "P1c prepare"};
// Drive frames are updated in the order they were added, the reverse of their prepare walk, and
// before the physics stage.
const Trace kDrive = {"D1 update", "D1c update", "D2 update", "D2c update"};
// Global frames move after the physics, then the host is called, so its callback comes after the
// frames' update but before the sprays and views have stepped.
const Trace kAfterPhysics = {"G2 update", "G2c update", "G1 update", "G1c update", "host callback",
                             "S2 step",   "S1 step",    "V2 update", "V1 update"};
// Kept apart from kAfterPhysics because it is appended only where a sound device and a listener
// are both present.
const Trace kSounds = {"N2 update", "N1 update"};
// Global frames are the exception to parent before child: G2c stops ahead of G2. Floaters and
// sprays leave no entry at a stop.
const Trace kStop = {"P2 stop", "P2c stop", "P1 stop", "P1c stop", "D2 stop",  "D2c stop",
                     "D1 stop", "D1c stop", "G2c stop", "G2 stop", "G1c stop", "G1 stop",
                     "V2 wind off", "V1 wind off", "N2 refresh", "N1 refresh"};

class SceneStepTest : public StartedLibrary {};

// The whole life of a running scene without a sound device: sounds are refreshed at start and stop
// but never stepped.
TEST_F(SceneStepTest, StartUpdatesAndStopWalkEveryListInItsOrder) {
    World world(false);
    CSimSceneImpl* scene = world.holder.scene;
    // PhysicsStage expects three substeps, and both tests that use it run with this dt; another
    // length may need another list.
    SFrameTime frame = FrameOf(0.05f);
    scene->Start(&frame);
    EXPECT_EQ(world.Take(), kStart);

    scene->Update(&frame);
    EXPECT_EQ(world.Take(), Concat({kPrepare, kDrive, PhysicsStage(), kAfterPhysics}));
    EXPECT_EQ(scene->GetSubstepIndex(), -1);

    // A paused clock only refreshes the paused flag.
    scene->GetClock()->Pause();
    scene->Update(&frame);
    EXPECT_TRUE(world.Take().empty());
    EXPECT_TRUE(scene->GetStepRecord()->paused);
    scene->GetClock()->Resume();

    // Roots added while running start at once; removed ones stop, children first.
    auto* late = new TraceRoot(world.tracer, "G3", kGlobalFrameSimulated);
    late->AddChild(new TraceChild(world.tracer, "G3c"));
    scene->AddFrame(late);
    EXPECT_EQ(world.Take(), Expand({"G3 start", "G3c start"}));
    // Removal hands the root back to the test, which deletes it only after the scene has let go of
    // it.
    scene->RemoveFrame(late);
    EXPECT_EQ(world.Take(), Expand({"G3c stop", "G3 stop"}));
    delete late;

    scene->Stop();
    EXPECT_EQ(world.Take(), kStop);
    scene->Update(&frame);
    scene->Stop();
    EXPECT_TRUE(world.Take().empty()) << "a stopped scene neither steps nor stops again";
}

// The sound stage runs only for the sound scene with a listener, and only with a sound device.
TEST_F(SceneStepTest, SoundsAreSteppedOnlyInTheSoundSceneWithAListener) {
    TempFolder temp;
    // The null driver lets the sound library open a device on a machine without sound hardware.
    temp.Write("alsoft.conf", "[general]\ndrivers = null\n");
    EXPECT_TRUE(InChildWithin(60, [&] {
        // The variable must be set before World makes the manager, since opening the sound device
        // is what makes the library read its settings.
        ScopedEnv setting("ALSOFT_CONF", temp.Path("alsoft.conf"));
        {
            // The inner scope destroys the scene before the last check, which looks at what its
            // death leaves behind.
            World world(true);
            CSimSceneImpl* scene = world.holder.scene;
            // Without a device the sound stage could not be seen at all, so the test fails here
            // instead of passing for the wrong reason.
            if (!world.holder.manager->SoundIsOn())
                return false;
            SFrameTime frame = FrameOf(0.05f);
            scene->Start(&frame);
            world.Take();
            scene->Update(&frame);
            Trace withoutListener = world.Take();
            StillCamera camera;
            scene->SetListener(&camera);
            // Setting the first listener refreshes the whole sound list twice, each time from the
            // last sound to the first.
            EXPECT_EQ(world.Take(), Expand({"N2 refresh", "N1 refresh", "N2 refresh", "N1 refresh"}));
            EXPECT_EQ(SimSoundScene(), scene);
            scene->Update(&frame);
            EXPECT_EQ(world.Take(), Concat({kPrepare, kDrive, PhysicsStage(), kAfterPhysics, kSounds}));
            EXPECT_EQ(withoutListener, Concat({kPrepare, kDrive, PhysicsStage(), kAfterPhysics}));
            scene->SetListener(&camera);
            EXPECT_TRUE(world.Take().empty()) << "the same listener again changes nothing";
            scene->Stop();
        }
        EXPECT_EQ(SimSoundScene(), nullptr) << "the sound scene died with its scene";
        // Expectations that fail in the child process do not reach the parent's test by
        // themselves, so the result travels back as the return value.
        return !testing::Test::HasFailure();
    }));
}

// No floater and no physics root: no physics stage, and the substep index never leaves -1.
TEST_F(SceneStepTest, WithoutPhysicsObjectsThereIsNoPhysicsStage) {
    SceneHolder holder;
    Tracer tracer;
    tracer.scene = holder.scene;
    auto* drive = new TraceDrive(tracer, "D");
    holder.scene->AddDrvFrame(drive);
    struct Probe {
        // A start value that is no expected index: if the callback never ran, 99 would remain and
        // the check for -1 would fail.
        int32_t seen = 99;
    } probe;
    holder.scene->SetStepCallback(
        [](void* data, ISimScene* s, const SSimStep*) {
            static_cast<Probe*>(data)->seen = SimSceneImplOf(s)->GetSubstepIndex();
        },
        &probe);
    SFrameTime frame = FrameOf(0.02f);
    holder.scene->Start(&frame);
    holder.scene->Update(&frame);
    EXPECT_EQ(probe.seen, -1);
    // The list was never drained, so it covers the start and the update together.
    EXPECT_EQ(tracer.entries, Expand({"D start", "D prepare", "D update"}));
}

struct DtCase {
    float dt0;
    float timeScale;
    float dt;
    float inverse;
};

// dt is the frame's dt[0] times the clock's time scale; the inverse is exactly 0 for dt 0.
TEST_F(SceneStepTest, StepLengthFollowsFrameTimeAndTimeScale) {
    // For example 0.05 x 2 gives a dt of 0.1 and an inverse of 10, and 0.04 x 0.5 gives 0.02 and
    // 50. The zero case guards against a division by zero.
    const DtCase cases[] = {{0.05f, 2.0f, 0.1f, 10.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.04f, 0.5f, 0.02f, 50.0f}};
    for (const DtCase& c : cases) {
        SceneHolder holder;
        // Set before the start, so that both the start and the update run with this scale.
        holder.scene->GetClock()->SetTimeScale(c.timeScale);
        SFrameTime frame = FrameOf(c.dt0);
        holder.scene->Start(&frame);
        holder.scene->Update(&frame);
        const SSimStep* step = holder.scene->GetStepRecord();
        EXPECT_FLOAT_EQ(step->dt, c.dt) << c.dt0 << " x " << c.timeScale;
        EXPECT_FLOAT_EQ(step->dtInverse, c.inverse) << c.dt0 << " x " << c.timeScale;
        EXPECT_FLOAT_EQ(step->timeScale, c.timeScale);
    }
}

// Start fills the whole history with its dt; each update shifts it by one; a paused update does not.
TEST_F(SceneStepTest, DtHistoryShiftsOncePerUnpausedUpdate) {
    SceneHolder holder;
    CSimSceneImpl* scene = holder.scene;
    SFrameTime f05 = FrameOf(0.05f), f04 = FrameOf(0.04f), f03 = FrameOf(0.03f);
    scene->Update(&f04);
    EXPECT_EQ(scene->GetStepRecord()->dt, 0.0f) << "an update before the start changes nothing";
    scene->Start(&f05);
    // The record is updated in place, so this one pointer shows the new values after each later
    // update.
    const SSimStep* s = scene->GetStepRecord();
    EXPECT_EQ(s->dtPrevious, 0.05f);
    EXPECT_EQ(s->dtBeforeThat, 0.05f);
    scene->Update(&f04);
    EXPECT_EQ(s->dt, 0.04f);
    EXPECT_EQ(s->dtPrevious, 0.05f);
    EXPECT_EQ(s->dtBeforeThat, 0.05f);
    scene->GetClock()->Pause();
    // If this paused update shifted the history, its 0.03 would end up in dtPrevious below, where
    // 0.04 is expected.
    scene->Update(&f03);
    scene->GetClock()->Resume();
    scene->Update(&f03);
    // The history now reads 0.03, 0.04, 0.05: the two unpaused updates, newest first, and then the
    // value from the start.
    EXPECT_EQ(s->dt, 0.03f);
    EXPECT_EQ(s->dtPrevious, 0.04f);
    EXPECT_EQ(s->dtBeforeThat, 0.05f);
}

} // namespace
