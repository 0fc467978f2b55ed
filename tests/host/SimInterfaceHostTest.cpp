// Frames, global frames and clocks driven through their C++ interfaces over libKorvanel.so.
#include "HostSupport.h"

#include "korvanel/Sim.hpp"
#include "korvanel/SimDsgnMesh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Drives frames and clocks through the C++ interfaces that KvInterfaceOf gives for a handle, and
// mixes in the C functions to show that both see the same object. The frame tests build a root
// with one child, or a frame with no root, and check what is answered by the root on the child's
// behalf. The clock tests pass tick values in, so their expected times do not depend on how fast
// the test runs. Handles are still what most tests delete, and an interface pointer is dead once
// its object is gone.
constexpr double kSimInterfaceHostEarthRadius = 6371007.181; // metres

class HostSimInterface : public HostStartedTest {};

TEST_F(HostSimInterface, FrameTreeThroughTheInterfaces) {
    KvSimFrame* rootHandle = SimGlobalFrameCreate(nullptr, nullptr, nullptr, 1, 0);
    KvSimFrame* childHandle = SimFrameCreate(nullptr, nullptr, 0);
    ASSERT_NE(rootHandle, nullptr);
    ASSERT_NE(childHandle, nullptr);
    ISimGlobalFrame* root = KvInterfaceOf<ISimGlobalFrame>(rootHandle);
    ISimFrame* child = KvInterfaceOf<ISimFrame>(childHandle);
    // A global frame is also a plain frame. Both routes must give one address, because the tree
    // checks below compare frames by pointer.
    EXPECT_EQ(static_cast<ISimFrame*>(root), KvInterfaceOf<ISimFrame>(rootHandle));

    root->AddChild(child);
    ASSERT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(root->GetChild(0), child);
    EXPECT_EQ(child->GetParent(), root);
    EXPECT_EQ(SimFrameGetFrameCount(rootHandle), 1);
    EXPECT_TRUE(root->IsChanged());

    // A new global frame stands at latitude 0, longitude 0: its up axis is global x.
    const SDouble3 up = {0, 0, 10};
    // The position is relative to the parent. The root's up axis is global x, so 10 up gives x =
    // 6371007.181 + 10 = 6371017.181 and leaves y and z at zero but for rounding.
    child->SetPosition(&up);
    const SDouble3* global = child->GetGlobalPosition();
    EXPECT_DOUBLE_EQ(global->x, kSimInterfaceHostEarthRadius + 10);
    EXPECT_NEAR(global->y, 0, 1e-9);
    EXPECT_NEAR(global->z, 0, 1e-9);
    // Row 3 of the matrix holds the translation, so the child's own height of 10 is found at
    // [3][2].
    EXPECT_EQ(child->GetMatrix()->m[3][2], 10.0);

    StrW* name = HostStr("mast");
    child->SetName(name);
    EXPECT_EQ(std::u16string(child->GetName()->chars, size_t(child->GetName()->length)), u"mast");
    StrWDelete(name);

    // The flag is cleared on the root and read on the child, so the child must not go on reporting
    // a change.
    root->SetChanged(false);
    EXPECT_FALSE(child->IsChanged());
    child->SetUserFlag(true);
    EXPECT_TRUE(child->GetUserFlag());

    ObjectDelete(reinterpret_cast<KvObject*>(rootHandle)); // deletes the child with it
}

TEST_F(HostSimInterface, GlobalFrameOperationsAnswerForTheTree) {
    KvSimFrame* rootHandle = SimGlobalFrameCreate(nullptr, nullptr, nullptr, 0, 0);
    ASSERT_NE(rootHandle, nullptr);
    ISimGlobalFrame* root = KvInterfaceOf<ISimGlobalFrame>(rootHandle);
    KvSimFrame* childHandle = SimFrameCreate(nullptr, nullptr, 0);
    ASSERT_NE(childHandle, nullptr);
    root->AddChild(KvInterfaceOf<ISimFrame>(childHandle));

    const SDouble3 geo = {0.9, -0.1, 12.5};
    root->SetGeoPosition(&geo);
    const SDouble3* back = root->GetGeoPosition();
    // Compared exactly: the position has to come back as given, not recomputed from the matrix
    // with rounding.
    EXPECT_EQ(back->x, geo.x);
    EXPECT_EQ(back->y, geo.y);
    EXPECT_EQ(back->z, geo.z);
    SDouble3 expected;
    SimGeoToGlobal3(&expected, &geo);
    EXPECT_NEAR(root->GetHorToGlbMatrix()->m[3][0], expected.x, 1e-6);
    // Seen from the horizon frame, the centre of the earth lies straight down by the radius plus
    // the height: 6371007.181 + 12.5 = 6371019.681, hence the minus sign on the up axis.
    EXPECT_NEAR(root->GetGlbToHorMatrix()->m[3][2], -(kSimInterfaceHostEarthRadius + geo.z), 1e-6);

    // The child's global-frame operations reach the root.
    ISimGlobalFrame* childAsGlobal = KvInterfaceOf<ISimGlobalFrame>(childHandle);
    // A pointer comparison: the child hands out the root's own record, not an equal copy.
    EXPECT_EQ(childAsGlobal->GetGeoPosition(), back);
    // Opacity is held within 0 to 1 and belongs to the root. 1.5 set on the child reads as 1 on
    // the root, and -0.25 set on the root reads as 0 on the child.
    childAsGlobal->SetOpacity(1.5f);
    EXPECT_EQ(root->GetOpacity(), 1.0f);
    root->SetOpacity(-0.25f);
    EXPECT_EQ(childAsGlobal->GetOpacity(), 0.0f);

    ObjectDelete(reinterpret_cast<KvObject*>(rootHandle));
}

TEST_F(HostSimInterface, FreeFrameHasNoGlobalFrame) {
    KvSimFrame* handle = SimFrameCreate(nullptr, nullptr, 0);
    ASSERT_NE(handle, nullptr);
    // A frame without a root still offers the global interface. Calls that need the root's data
    // throw, while the manager query just answers null.
    ISimGlobalFrame* frame = KvInterfaceOf<ISimGlobalFrame>(handle);
    EXPECT_ANY_THROW(frame->GetHorToGlbMatrix());
    EXPECT_ANY_THROW(frame->GetOpacity());
    EXPECT_EQ(frame->GetManager(), nullptr);
    EXPECT_EQ(frame->GetAnimation(), nullptr);
    // There is no animation until it is asked for.
    frame->CreateAnimation();
    EXPECT_NE(frame->GetAnimation(), nullptr);
    EXPECT_EQ(frame->AddSound(false, 1), nullptr); // no manager, no sound
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
}

TEST_F(HostSimInterface, ClocksThroughTheInterfaces) {
    KvFrameClock* frameHandle = FrameClockCreate(0);
    ASSERT_NE(frameHandle, nullptr);
    IFrameClock* frameClock = KvInterfaceOf<IFrameClock>(frameHandle);
    SFrameTime time = {};
    frameClock->Update(&time);
    // Update fills the caller's record and the clock's own, and the two must agree.
    const SFrameTime* own = frameClock->GetFrameTime();
    EXPECT_EQ(own->ticks, time.ticks);
    EXPECT_EQ(own->dt[0], time.dt[0]);
    EXPECT_EQ(frameClock->GetFrameRate(), 0.0f); // fewer than 10 frames so far
    ObjectDelete(reinterpret_cast<KvObject*>(frameHandle));

    KvSimClock* simHandle = SimClockCreate();
    ASSERT_NE(simHandle, nullptr);
    ISimClock* clock = KvInterfaceOf<ISimClock>(simHandle);
    EXPECT_FALSE(clock->IsPaused());
    EXPECT_EQ(clock->GetTimeScale(), 1.0f);
    clock->Pause();
    EXPECT_TRUE(clock->IsPaused());
    clock->Resume();
    EXPECT_FALSE(clock->IsPaused());
    clock->SetTimeScale(2.0f);
    EXPECT_EQ(clock->GetTimeScale(), 2.0f);

    clock->Restart(1000, 43200.0);
    // Asked at the same tick as the restart, no time has passed, so the scale of 2 set above has
    // no effect on the answer.
    EXPECT_EQ(clock->GetTime(1000), 43200.0);
    clock->SetDate(45000.0, false);
    EXPECT_FALSE(clock->IsDateFrozen());
    // The clock stands at 43200 s and a day has 86400 s, so the running date is 45000 + 0.5.
    // Frozen, the date ignores that time and stays at 45000.
    EXPECT_DOUBLE_EQ(clock->GetDate(1000), 45000.5); // half a day of simulation time on
    clock->SetDate(45000.0, true);
    EXPECT_TRUE(clock->IsDateFrozen());
    EXPECT_EQ(clock->GetDate(1000), 45000.0);
    ObjectDelete(reinterpret_cast<KvObject*>(simHandle));
}

// A frame's visuals come back as the visual interface, and go in as it: no casts on the host's side.
TEST_F(HostSimInterface, VisualsOfAFrameAsTheirInterface) {
    KvSimFrame* handle = SimFrameCreate(nullptr, nullptr, 0);
    ASSERT_NE(handle, nullptr);
    ISimFrame* frame = KvInterfaceOf<ISimFrame>(handle);
    ISimVisual* visual = KvInterfaceOf<ISimDsgnMeshVisual>(SimDsgnMeshVisualCreate(nullptr));
    ASSERT_NE(visual, nullptr);
    StrW* name = HostStr("hull");
    visual->SetName(*name);
    StrWDelete(name);

    frame->AddVisual(visual);
    // A null visual is ignored and takes no slot, so the count stays at 1.
    frame->AddVisual(nullptr);
    ASSERT_EQ(frame->GetVisualCount(), 1);
    ISimVisual* found = frame->GetVisual(0);
    EXPECT_EQ(found, visual);
    EXPECT_EQ(std::u16string(found->GetName()->chars), u"hull");
    EXPECT_EQ(frame->GetVisual(1), nullptr);
    EXPECT_EQ(frame->GetVisual(-1), nullptr);

    // Removing only detaches the visual. It is still alive, and the host deletes it separately.
    frame->RemoveVisual(visual);
    EXPECT_EQ(frame->GetVisualCount(), 0);
    ObjectDelete(reinterpret_cast<KvObject*>(visual));
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
}

} // namespace
