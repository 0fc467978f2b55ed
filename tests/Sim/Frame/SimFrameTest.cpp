// The frame tree node: state at creation, cache invalidation seen through the recompute counters,
// structure and scene membership, step walks, bounding spheres and culling.
#include "Sim/Frame/SimFrame.h"

#include "Sim/Frame/SimGlobalFrame.h"

#include "foundation/core/Exception.h"
#include "korvanel/Korvanel.h"
#include "Sim/support/SimDoubles.h"

namespace {

// Checks the frame tree by changing one thing, reading it back, and comparing cached matrices,
// stale flags and recompute counters before and after. The fixture owns one small tree that tests
// build on demand; other tests put their frames on the stack or make their own tree. Work is lazy:
// setters only mark frames stale, and a getter does the rebuild, so counters move on reads.
// Attached children, visuals and sounds die with their frame, so stack objects have to be detached
// before a test ends.
class SimFrameTest : public StartedLibrary {
protected:
    // A global root at latitude 0, longitude 0 with children a and c, and b under a.
    void BuildTree() {
        root = new CSimGlobalFrame(TestGuid(100), TestGuid(1), nullptr, 0, 0);
        a = new CSimFrame(TestGuid(2), nullptr, 0);
        b = new CSimFrame(TestGuid(3), nullptr, 0);
        c = new CSimFrame(TestGuid(4), nullptr, 0);
        root->AddChild(a);
        a->AddChild(b);
        root->AddChild(c);
        const SDouble4x4 ma = Translation(1, 2, 3), mb = RotationZ(0.5, 0, 1, 0), mc = Translation(-4, 0, 0);
        a->SetMatrix(&ma);
        b->SetMatrix(&mb);
        c->SetMatrix(&mc);
        // Reading everything once brings the caches up to date, so later counter differences show
        // only what the test itself caused.
        ReadAll();
    }
    // Tests that never call BuildTree leave root null, and deleting null does nothing. Deleting
    // root takes the attached a, b and c with it, so a frame taken out of the tree has to be
    // deleted by the test that removed it. The tree goes before the base class tears down.
    void TearDown() override {
        delete root;
        StartedLibrary::TearDown();
    }
    void ReadAll() {
        // The cast gives the braced list a single element type; root is a CSimGlobalFrame* and the
        // others are CSimFrame*.
        for (CSimFrame* f : {static_cast<CSimFrame*>(root), a, b, c}) {
            f->GetGlobalMatrix();
            f->GetBoundingSphereRadius();
        }
    }
    // Returns a copy, so a value kept as "before" stays fixed while the library's counters go on.
    static SSimFrameCounters Counts() { return SimFrameCounters(); }

    CSimGlobalFrame* root = nullptr;
    CSimFrame *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(SimFrameTest, NewFrameHasIdentityMatricesAndCreationFlags) {
    CSimFrame frame(TestGuid(1), nullptr, 0);
    SDouble4x4 identity;
    MatrixIdentity_d4x4(identity);
    EXPECT_TRUE(MatrixIsEqual_d4x4(*frame.GetMatrix(), identity));
    EXPECT_TRUE(MatrixIsEqual_d4x4(*frame.GetEffectiveMatrix(), identity));
    EXPECT_EQ(frame.flags, 0x860u);
    EXPECT_EQ(frame.MinPixelSize, 0.5f);
    EXPECT_EQ(frame.FadePixelSize, 1.5f);
    const SFloat3* down = frame.GetDownDirection();
    EXPECT_EQ(down->z, -1.0f);
    EXPECT_FALSE(frame.IsChanged());
}

TEST_F(SimFrameTest, CreationOnAnExhaustedHeapGivesNull) {
    const KvGUID id = {1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    // An out-of-memory reaction that gives up (the library's own throws).
    MemMgrSetOutOfMemoryCallback([](void*, size_t) { return false; }, nullptr);
    // Arms one failure. Each creation below uses it up, so it is armed again before every call.
    MemMgrFailNextAllocations(1);
    EXPECT_EQ(SimFrameCreate(&id, nullptr, 0), nullptr);
    MemMgrFailNextAllocations(1);
    EXPECT_EQ(SimGlobalFrameCreate(&id, &id, nullptr, 0, 0), nullptr);
    MemMgrFailNextAllocations(1);
    EXPECT_EQ(FrameClockCreate(0), nullptr);
    // No failure is armed now, so the same call succeeds; this shows that the nulls above came
    // from the failed allocations and not from the arguments.
    KvSimFrame* frame = SimFrameCreate(&id, nullptr, 0);
    ASSERT_NE(frame, nullptr);
    ObjectDelete(reinterpret_cast<KvObject*>(frame));
}

TEST_F(SimFrameTest, FreeFrameHasNoGlobalMatrix) {
    CSimFrame frame(TestGuid(1), nullptr, 0);
    try {
        // A frame outside any global frame has no path to global coordinates, so the getter throws
        // instead of returning a matrix relative to nothing. Only CException is caught; another
        // exception type fails the test.
        frame.GetGlobalMatrix();
        FAIL() << "no exception";
    } catch (CException& e) {
        EXPECT_EQ(std::u16string(e.GetMessage()), u"Frame has no global frame.");
    }
}

TEST_F(SimFrameTest, GlobalMatrixComposesEffectiveMatricesDownTheChain) {
    BuildTree();
    SDouble4x4 expected;
    // Points are row vectors, so the innermost frame's matrix stands on the left: b, then a, then
    // horizontal to global.
    MatrixMultiplyAffine_d4x4(*b->GetMatrix(), *a->GetMatrix(), expected);
    MatrixMultiplyAffine_d4x4(expected, *root->GetHorToGlbMatrix(), expected);
    // Tolerance 0 demands the same products in the same order as above, since another grouping
    // could round differently.
    ExpectNearMatrix(*b->GetGlobalMatrix(), expected, 0);
    // b's origin lies 1 m along a's y from a's origin; horizontal (1, 3, 3) is north 1, east 3, up 3.
    const SDouble3 p = *b->GetGlobalPosition();
    // At latitude 0, longitude 0, up is global x, east is -y and north is z, so (1, 3, 3) becomes
    // (R + 3, -3, 1).
    ExpectNear3(p, {kSimEarthRadius + 3, -3, 1}, 1e-9);
}

TEST_F(SimFrameTest, EqualMatrixInvalidatesNothing) {
    BuildTree();
    a->SetChanged(false);
    root->SetChanged(false);
    const uint32_t flagsBefore = a->flags;
    const SSimFrameCounters before = Counts();
    // A copy, so equality has to be found by comparing values and not addresses.
    const SDouble4x4 same = *a->GetMatrix();
    a->SetMatrix(&same);
    ReadAll();
    EXPECT_EQ(a->flags, flagsBefore);
    EXPECT_EQ(Counts().global, before.global);
    EXPECT_FALSE(root->IsChanged());
}

TEST_F(SimFrameTest, MovingAFrameRecomputesItsSubtreeOnlyAndOnlyOnce) {
    BuildTree();
    const SSimFrameCounters before = Counts();
    const SDouble4x4 moved = Translation(5, 0, 0);
    a->SetMatrix(&moved);
    // The mask keeps the low seven bits; 0x7e is all of them except bit 0, which stands for the
    // frame's own sphere.
    EXPECT_EQ(a->flags & 0x7f, 0x7eu);           // own matrices and globals stale, own sphere not
    // The mask 0x6f leaves out bit 0x10, so the test says nothing about that bit.
    EXPECT_EQ(b->flags & 0x6f, 0x66u);           // globals stale, effective matrix kept
    EXPECT_EQ(root->flags & 0x3, 0x3u);          // the parent's sphere is stale
    EXPECT_EQ(c->flags & kFrameGlobalStale, 0u);  // the sibling is untouched
    EXPECT_EQ(Counts().global, before.global);   // nothing recomputed until read
    ReadAll();
    EXPECT_EQ(Counts().global - before.global, 2u); // a and b
    // Only a's effective matrix is rebuilt: b's place relative to a has not changed, only its
    // global matrix.
    EXPECT_EQ(Counts().effective - before.effective, 1u);
    ReadAll();
    EXPECT_EQ(Counts().global - before.global, 2u);
    EXPECT_TRUE(a->IsChanged());
}

TEST_F(SimFrameTest, MovingTheHorizontalFrameMakesTheWholeTreeStale) {
    BuildTree();
    const SSimFrameCounters before = Counts();
    const SDouble3 geo = {0.1, 0.2, 0};
    root->SetGeoPosition(&geo);
    ReadAll();
    // One global matrix each for root, a, b and c. Effective matrices are relative to the parent,
    // so none is rebuilt.
    EXPECT_EQ(Counts().global - before.global, 4u);
    EXPECT_EQ(Counts().effective, before.effective);
}

TEST_F(SimFrameTest, LinkedFramesAreToldUntilTheirLastRegistrationGoes) {
    struct Listener : CSimFrame {
        using CSimFrame::CSimFrame;
        void OnLinkedFrameMoved(ISimFrame*) override { ++told; }
        int told = 0;
    };
    CSimFrame mover(TestGuid(1), nullptr, 0);
    Listener listener(TestGuid(2), nullptr, 0);
    mover.AddLinkedFrame(&listener);
    // Registrations are counted: two adds less one removal leave one, and the move below is
    // reported once.
    mover.AddLinkedFrame(&listener);
    mover.RemoveLinkedFrame(&listener);
    const SDouble3 p1 = {1, 0, 0}, p2 = {2, 0, 0};
    mover.SetPosition(&p1);
    EXPECT_EQ(listener.told, 1);
    mover.RemoveLinkedFrame(&listener);
    mover.RemoveLinkedFrame(&listener); // not registered any more: nothing
    // The position differs from p1, so this is a real move, and the listener's silence comes from
    // its removal.
    mover.SetPosition(&p2);
    EXPECT_EQ(listener.told, 1);
}

TEST_F(SimFrameTest, RemovedChildLivesOnAndDeletionTakesWhatIsAttached) {
    FakeManager manager;
    FakeScene scene;
    int visualDeaths = 0;
    auto* parent = new CSimGlobalFrame(TestGuid(100), TestGuid(1), &manager, 0, 0);
    auto* child = new CSimFrame(TestGuid(2), &manager, 0);
    parent->AddChild(child);
    parent->SetSceneTree(&scene);
    EXPECT_EQ(child->scene, &scene);
    EXPECT_EQ(child->globalFrame, parent);
    // The removed child belongs to the caller again until it is added back below; only then does
    // deleting the parent free it.
    parent->RemoveChild(child);
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(child->scene, nullptr);
    EXPECT_EQ(child->globalFrame, nullptr);
    EXPECT_EQ(parent->GetChildCount(), 0);

    auto* visual = new PointsVisual;
    visual->deaths = &visualDeaths;
    child->AddVisual(visual);
    // The child has no scene at this point, so the sound reaches the scene only when the child is
    // attached again.
    ASSERT_NE(child->AddSound(true, 2), nullptr);
    parent->AddChild(child);
    EXPECT_EQ(scene.sounds.size(), 1u);
    parent->SetSceneTree(nullptr);
    EXPECT_TRUE(scene.sounds.empty());
    // One delete runs down through the child to its visual and sound, and each death is counted
    // exactly once.
    delete parent;
    EXPECT_EQ(visualDeaths, 1);
    EXPECT_EQ(manager.soundDeaths, 1);
    EXPECT_TRUE(manager.log.Has("unregister"));
}

TEST_F(SimFrameTest, ChangedFlagClearsDownTheTreeAndIsSeenFromAbove) {
    BuildTree();
    auto* visual = new PointsVisual;
    b->AddVisual(visual);
    visual->SetName(StrW(u"hull"));
    root->SetChanged(false);
    EXPECT_FALSE(root->IsChanged());
    EXPECT_EQ(visual->stateFlags & kVisualChanged, 0u);
    b->SetChanged(true);
    // The mark stays on b and is not copied upwards; IsChanged on root finds it by looking down
    // the tree.
    EXPECT_EQ(root->flags & kFrameChanged, 0u);
    EXPECT_TRUE(root->IsChanged());
    root->SetChanged(false);
    visual->SetName(StrW(u"hull")); // same name: no change
    EXPECT_FALSE(root->IsChanged());
}

TEST_F(SimFrameTest, SceneLearnsOfCollisionFramesVisualsAndSounds) {
    FakeManager manager;
    FakeScene scene;
    BuildTree();
    b->GetCollision()->AddSphere({0, 0, 0}, 1);
    auto* visual = new PointsVisual;
    b->AddVisual(visual);
    // The collision sphere and the visual were attached before there was a scene, so setting it
    // has to report what the tree already holds. Only b has a collision shape, so only b is
    // listed.
    root->SetSceneTree(&scene);
    EXPECT_EQ(scene.collisionFrames, std::vector<CSimFrame*>{b});
    EXPECT_EQ(visual->scene, &scene);
    b->RemoveVisual(visual);
    EXPECT_EQ(scene.forgotten, std::vector<CSimVisual*>{visual});
    EXPECT_EQ(visual->scene, nullptr);
    // After RemoveVisual the frame no longer owns the visual, so deleting root in TearDown would
    // not free it.
    delete visual;
    root->SetSceneTree(nullptr);
    EXPECT_TRUE(scene.collisionFrames.empty());
}

TEST_F(SimFrameTest, ChildAddedUnderAStartedFrameStartsWithTheScenesStep) {
    struct StepFrame : CSimFrame {
        using CSimFrame::CSimFrame;
        void Start(const SSimStep* s) override { started = s; }
        void Stop() override { stopped = true; }
        const SSimStep* started = nullptr;
        bool stopped = false;
    };
    FakeScene scene;
    BuildTree();
    root->SetSceneTree(&scene);
    root->StartTree(&scene.step);
    EXPECT_NE(b->flags & kFrameStarted, 0u);
    auto* late = new StepFrame(TestGuid(9), nullptr, 0);
    a->AddChild(late);
    // Compares addresses: the late frame gets the scene's own step object.
    EXPECT_EQ(late->started, &scene.step);
    a->RemoveChild(late);
    EXPECT_TRUE(late->stopped);
    // StepFrame's Stop does not touch the flag, so RemoveChild has to clear it outside the hook.
    EXPECT_EQ(late->flags & kFrameStarted, 0u);
    delete late;
}

TEST_F(SimFrameTest, EffectiveMatrixHooksRunTranslationThenDeformationThenRotation) {
    struct Hooked : CSimFrame {
        Hooked(std::string& log, uint32_t flags) : CSimFrame(TestGuid(1), nullptr, flags), order(log) {}
        void ApplyTranslation(SDouble4x4&) override { order += "T"; }
        void ApplyRotation(SDouble4x4&) override { order += "R"; }
        void DeformChildMatrix(SDouble4x4&) override { order += "D"; }
        std::string& order;
    };
    std::string order;
    Hooked bending(order, kFrameDeformsChildren), plain(order, 0);
    Hooked child(order, 0), child2(order, 0);
    bending.AddChild(&child);
    plain.AddChild(&child2);
    child.MarkDirty(); // hooks change the effective matrix only through a rebuild
    child2.MarkDirty();
    // Drops whatever the hooks logged during set-up, so only the rebuild caused by the next getter
    // counts.
    order.clear();
    child.GetEffectiveMatrix();
    // T and R come from the child's own hooks, D from the parent's. All frames write to the same
    // string, which shows the order across both.
    EXPECT_EQ(order, "TDR");
    order.clear();
    child2.GetEffectiveMatrix();
    EXPECT_EQ(order, "TR");
    // The frames are on the stack, so they are detached before a parent's destructor could delete
    // them.
    bending.RemoveChild(&child);
    plain.RemoveChild(&child2);
}

TEST_F(SimFrameTest, ChangedDeformationRebuildsTheChildrensMatrices) {
    struct Bending : CSimFrame {
        Bending() : CSimFrame(TestGuid(1), nullptr, kFrameDeformsChildren) {}
        void DeformChildMatrix(SDouble4x4& m) override { m.m[3][0] += bend; }
        double bend = 0;
    };
    Bending mast;
    CSimFrame boom(TestGuid(2), nullptr, 0);
    mast.AddChild(&boom);
    EXPECT_EQ(boom.GetEffectivePosition()->x, 0.0);
    mast.bend = 0.5;
    // Changing bend alone goes unnoticed because boom's matrix is cached at x = 0; marking the
    // children makes the next read rebuild it, giving 0 + 0.5.
    mast.MarkChildrenDirty();
    EXPECT_EQ(boom.GetEffectivePosition()->x, 0.5);
    EXPECT_NE(mast.flags & kFrameSphereStale, 0u);
    mast.RemoveChild(&boom);
}

TEST_F(SimFrameTest, BoundingSphereUnitesChildrenWithPositiveRadius) {
    CSimFrame parent(TestGuid(1), nullptr, 0);
    CSimFrame left(TestGuid(2), nullptr, 0), right(TestGuid(3), nullptr, 0), empty(TestGuid(4), nullptr, 0);
    PointsVisual lv, rv;
    left.AddVisual(&lv);
    right.AddVisual(&rv);
    const SDouble3 pl = {-2, 0, 0}, pr = {2, 0, 0}, pe = {100, 0, 0};
    left.SetPosition(&pl);
    right.SetPosition(&pr);
    empty.SetPosition(&pe);
    parent.AddChild(&left);
    parent.AddChild(&right);
    parent.AddChild(&empty);
    // Each visual gives a sphere of radius 1, so the two span x from -3 to 3. The empty frame at x
    // = 100 has radius 0 and is left out; otherwise the sphere would stretch out to it.
    EXPECT_FLOAT_EQ(parent.GetBoundingSphereRadius(), 3.0f);
    EXPECT_FLOAT_EQ(parent.GetBoundingSphereCenter()->x, 0.0f);
    EXPECT_EQ(empty.GetBoundingSphereRadius(), 0.0f);
    // Moving a child makes the parent's sphere stale.
    const SDouble3 moved = {6, 0, 0};
    right.SetPosition(&moved);
    // The spheres now span -3 to 7, which is 10 across and so radius 5.
    EXPECT_FLOAT_EQ(parent.GetBoundingSphereRadius(), 5.0f);
    parent.RemoveChild(&left);
    parent.RemoveChild(&right);
    parent.RemoveChild(&empty);
    left.RemoveVisual(&lv);
    right.RemoveVisual(&rv);
}

TEST_F(SimFrameTest, CullingByExtentDistanceAndVisibleBit) {
    FakeCamera camera;
    SViewDrawContext context = {};
    context.camera = &camera;
    context.farDistance = 5000;
    // The global frame puts the tree's origin at the earth's surface; the camera stands 50 m in
    // front of it, looking towards the earth's centre.
    auto* tree = new CSimGlobalFrame(TestGuid(100), TestGuid(1), nullptr, 0, 0);
    SDouble4x4 cameraMatrix = {{{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {kSimEarthRadius + 50, 0, 0, 1}}};
    camera.SetMatrix(cameraMatrix);
    EXPECT_FALSE(tree->IsVisibleInView(&context)); // no children, no visuals
    auto* lone = new PointsVisual;
    tree->AddVisual(lone);
    EXPECT_TRUE(tree->IsVisibleInView(&context)); // the lone visual tests itself
    auto* part = new CSimFrame(TestGuid(2), nullptr, 0);
    part->AddVisual(new PointsVisual);
    tree->AddChild(part);
    EXPECT_TRUE(tree->IsVisibleInView(&context));
    CDrawList list;
    tree->AddToRenderList(&context, &list);
    // One entry for the tree's own visual and one for the child's.
    EXPECT_EQ(list.count, 2);
    tree->SetVisible(false);
    EXPECT_FALSE(tree->IsVisibleInView(&context));
    // Made visible again so that the next refusal can come only from the distance.
    tree->SetVisible(true);
    // The nearest point of the sphere is 50 - 1 = 49 m away, beyond 40.
    context.farDistance = 40; // 50 m away less the radius 1
    EXPECT_FALSE(tree->IsVisibleInView(&context));
    delete tree;
}

TEST_F(SimFrameTest, DownDirectionPointsToTheEarthsCentre) {
    BuildTree();
    // b is turned 0.5 rad about z: down stays -z in its own axes.
    const SFloat3 down = *b->GetDownDirection();
    EXPECT_NEAR(down.z, -1.0f, 1e-6f);
    // A frame tilted 90 degrees about y (its x axis pointing down) sees the centre along +x.
    SDouble4x4 tilt = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}};
    c->SetMatrix(&tilt);
    const SFloat3 tilted = *c->GetDownDirection();
    EXPECT_NEAR(tilted.x, 1.0f, 1e-6f);
    EXPECT_NEAR(tilted.z, 0.0f, 1e-6f);
}

} // namespace
