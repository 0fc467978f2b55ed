// Controllers: absolute ranges, relative increments with boost, inversion, bindings, deletion, and
// numbers that are not finite.
#include "Sim/Phys/SimControllers.h"

#include "Sim/support/SimDoubles.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Events {
    std::vector<float> values;
    std::vector<std::string> activations;
};

void OnValue(void* context, IController*, float v) { static_cast<Events*>(context)->values.push_back(v); }
void OnActivation(void* context, IController* c) {
    const StrW* name = c->GetName();
    static_cast<Events*>(context)->activations.push_back(name->length ? std::string(1, char(name->chars[0])) : "?");
    static_cast<Events*>(context)->activations.back() += c->IsActive() ? "+" : "-";
}

class SimControllersTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        manager = new CControllerManager;
    }
    void TearDown() override {
        for (CController* c : owned)
            delete c;
        delete manager;
        StartedLibrary::TearDown();
    }
    template <typename T> T* Own(T* c) {
        owned.push_back(c);
        return c;
    }
    CControllerManager* manager = nullptr;
    std::vector<CController*> owned;
    Events events;
    SControllerCallback callback = {OnValue, &events};
};

TEST_F(SimControllersTest, AbsoluteValueMovesAtItsRateWithinItsRange) {
    CControllerAbs* c = Own(manager->CreateControllerAbs(0.7f, &callback));
    EXPECT_TRUE(c->IsActive());
    c->Update(1, false);
    EXPECT_EQ(c->current, 0.0f); // range 0..0 until set
    c->SetMinimum(0);
    c->SetMaximum(1);
    for (int i = 0; i < 10; ++i)
        c->Update(0.1f, false);
    EXPECT_NEAR(c->current, 0.7f, 1e-5f);
    for (int i = 0; i < 10; ++i)
        c->Update(0.1f, false);
    EXPECT_EQ(c->current, 1.0f);
    // A maximum below the minimum pulls the minimum down; the value follows, reported once.
    events.values.clear();
    c->SetMaximum(-2);
    EXPECT_EQ(c->minimum, -2.0f);
    EXPECT_EQ(c->current, -2.0f);
    EXPECT_EQ(events.values, std::vector<float>{-2.0f});
}

TEST_F(SimControllersTest, RelativeIncrementWithBoostInversionAndInput) {
    CControllerRel* c = Own(manager->CreateControllerRel(4.0f, &callback, true));
    c->Update(0.05f, false);
    c->Update(0.05f, true);
    ASSERT_EQ(events.values.size(), 2u);
    EXPECT_FLOAT_EQ(events.values[0], 0.2f);
    EXPECT_FLOAT_EQ(events.values[1], 0.4f);
    c->SetInput(4.0f); // the same input: nothing changes
    c->scale = 3;
    c->SetInput(4.0f);
    EXPECT_EQ(c->value, 4.0f);
    c->SetInput(2.0f);
    c->SetInverted(true);
    EXPECT_EQ(c->value, -6.0f);
    c->SetScale(0.5f); // a host's new scale gives a new rate at once
    EXPECT_EQ(c->GetRate(), -1.0f);
    c->enabled = false;
    c->Update(1, false);
    EXPECT_EQ(events.values.size(), 2u);
    c->enabled = true;
    c->SetActive(false);
    c->Update(1, false);
    EXPECT_EQ(events.values.size(), 2u);
}

TEST_F(SimControllersTest, OneActiveControllerPerBinding) {
    CControllerRel* a = Own(manager->CreateControllerRel(1, &callback, false));
    CControllerRel* b = Own(manager->CreateControllerRel(1, &callback, false));
    CControllerRel* free = Own(manager->CreateControllerRel(1, &callback, true));
    a->name = StrW(u"a");
    b->name = StrW(u"b");
    for (CController* c : {static_cast<CController*>(a), static_cast<CController*>(b)}) {
        c->binding = 7;
        c->activationCallback = {OnActivation, &events};
    }
    a->SetActive(true);
    b->SetActive(true);
    EXPECT_EQ(events.activations, (std::vector<std::string>{"a+", "a-", "b+"}));
    EXPECT_TRUE(free->IsActive()); // binding 0 is never affected
    int32_t index;
    ASSERT_TRUE(manager->FindActiveByBinding(7, index));
    EXPECT_EQ(index, 1);
    // Deleting an active controller reports it inactive first and leaves the list.
    owned.erase(owned.begin() + 1);
    delete b;
    EXPECT_EQ(events.activations.back(), "b-");
    EXPECT_FALSE(manager->FindActiveByBinding(7, index));
    EXPECT_EQ(manager->controllers.count, 2);
}

// A NaN or infinite input, scale, boost, value, limit or frame time used to be stored and reach the
// owner: an absolute controller kept NaN although its range clamps it.
TEST_F(SimControllersTest, NumbersThatAreNotFiniteChangeNothing) {
    CControllerAbs* abs = Own(manager->CreateControllerAbs(0.5f, &callback));
    CControllerRel* rel = Own(manager->CreateControllerRel(0.5f, &callback, true));
    abs->SetMinimum(0);
    abs->SetMaximum(1);
    abs->SetValue(0.25f);
    events.values.clear();
    const float bad[] = {std::nanf(""), INFINITY, -INFINITY};
    for (float v : bad) {
        for (CController* c : {static_cast<CController*>(abs), static_cast<CController*>(rel)}) {
            c->SetInput(v);
            c->SetScale(v);
            c->SetBoostFactor(v);
            c->Update(v, false);
            c->Update(0.1f, true);
            EXPECT_EQ(c->GetInput(), 0.5f);
            EXPECT_EQ(c->GetScale(), 1.0f);
            EXPECT_EQ(c->GetBoostFactor(), 2.0f);
            EXPECT_EQ(c->GetRate(), 0.5f);
        }
        abs->SetValue(v);
        abs->SetMinimum(v);
        abs->SetMaximum(v);
        EXPECT_EQ(abs->GetMinimum(), 0.0f);
        EXPECT_EQ(abs->GetMaximum(), 1.0f);
    }
    // Only the finite updates moved anything: the absolute one by 0.5 x 2 x 0.1 a time, the relative one
    // reporting as much.
    EXPECT_FLOAT_EQ(abs->current, 0.55f);
    for (float v : events.values)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(events.values.size(), 6u);
    // A finite input whose rate overflows is refused too, and a finite rate over an endless frame.
    rel->SetScale(10);
    EXPECT_EQ(rel->GetRate(), 0.5f * 10);
    rel->SetInput(3e38f);
    EXPECT_EQ(rel->GetInput(), 0.5f);
    rel->Update(3e38f, true);
    EXPECT_EQ(events.values.size(), 6u);
}

// Deleting an active controller told its activation callback from the base destructor, where a
// callback that called an operation on it met a half-destroyed object.
TEST_F(SimControllersTest, DeletionTellsTheCallbackWhileTheControllerIsWhole) {
    struct Seen {
        int calls = 0;
        bool active = true;
        bool absolute = false;
        float value = -1;
    } seen;
    const SControllerActivation onActivation = {
        [](void* context, IController* c) {
            auto* s = static_cast<Seen*>(context);
            ++s->calls;
            s->active = c->IsActive();
            s->absolute = c->IsAbsolute();
            s->value = c->GetCurrentValue();
            // Told no more: the controller is going.
            c->SetActive(true);
        },
        &seen};
    CControllerAbs* c = manager->CreateControllerAbs(0, &callback);
    c->SetMaximum(1);
    c->SetValue(0.75f);
    c->SetActivationCallback(&onActivation);
    delete c;
    EXPECT_EQ(seen.calls, 1);
    EXPECT_FALSE(seen.active);
    EXPECT_TRUE(seen.absolute);
    EXPECT_EQ(seen.value, 0.75f);
    EXPECT_EQ(manager->controllers.count, 0);
}

// A controller deleted after its manager used to reach the freed list.
TEST_F(SimControllersTest, ControllerOutlivingItsManager) {
    CControllerRel* c = manager->CreateControllerRel(1, &callback, true);
    delete manager;
    manager = nullptr;
    EXPECT_EQ(c->manager, nullptr);
    delete c;
}

} // namespace
