// Controller values, activation and the manager's list.
#include "Sim/Phys/SimControllers.h"

#include <cmath>

namespace {

const SControllerCallback kNoCallback = {nullptr, nullptr};

// Unordered comparisons count as different.
bool Same(float a, float b) { return a == b; }

// A NaN or infinite number never enters a controller: one would reach the part it drives and spread
// through the whole simulation within a step.
bool Finite(float v) { return std::isfinite(v); }

float Signed(bool inverted, float input, float scale) { return inverted ? -(input * scale) : input * scale; }

} // namespace

CController::CController(CControllerManager* owner, float initialValue, const SControllerCallback* callback)
    : manager(owner), valueCallback(callback ? *callback : kNoCallback),
      value(Finite(initialValue) ? initialValue : 0), input(value) {}

CController::~CController() {
    // Reached here only when a derived destructor did not retire it first; too late for any callback.
    active = false;
    if (manager)
        manager->controllers.Remove(this);
}

void CController::Retire() {
    // Called from the most derived destructor, so the callback still meets a whole controller. The
    // callback is taken out first: whatever it does to the controller, it is not told again.
    const SControllerActivation told = activationCallback;
    activationCallback = {nullptr, nullptr};
    if (active) {
        active = false;
        if (told.function)
            told.function(told.context, this);
        active = false;
    }
    if (manager)
        manager->controllers.Remove(this);
    manager = nullptr;
}

CControllerRel::~CControllerRel() { Retire(); }

CControllerAbs::~CControllerAbs() { Retire(); }

void CController::SetActive(bool on) {
    if (on == active)
        return;
    int32_t index;
    if (on && binding != 0 && manager && manager->FindActiveByBinding(binding, index))
        manager->controllers[index]->SetActive(false);
    active = on;
    if (activationCallback.function)
        activationCallback.function(activationCallback.context, this);
}

void CController::SetBoostFactor(float factor) {
    if (Finite(factor))
        boostFactor = factor;
}

void CController::SetInput(float v) {
    if (Same(v, input) || !Finite(Signed(inverted, v, scale)))
        return;
    input = v;
    RecomputeValue();
}

void CController::SetName(const StrW* text) {
    if (text)
        name = *text;
    else
        name = u"";
}

void CController::SetScale(float v) {
    if (!Finite(Signed(inverted, input, v)))
        return;
    scale = v;
    RecomputeValue();
}

void CController::SetActivationCallback(const SControllerActivation* callback) {
    activationCallback = callback ? *callback : SControllerActivation{nullptr, nullptr};
}

void CController::SetInverted(bool on) {
    if (on == inverted)
        return;
    inverted = on;
    RecomputeValue();
}

void CControllerRel::Update(float dt, bool boost) {
    const float change = Rate(boost) * dt;
    if (enabled && active && Finite(change))
        Report(change);
}

void CControllerAbs::Update(float dt, bool boost) {
    if (enabled && active)
        SetValue(current + Rate(boost) * dt);
}

void CControllerAbs::SetValue(float v) {
    if (!Finite(v))
        return;
    if (minimum > v)
        v = minimum;
    else if (maximum < v)
        v = maximum;
    if (Same(v, current))
        return;
    current = v;
    Report(v);
}

void CControllerAbs::Reclamp() { SetValue(current); }

void CControllerAbs::SetMinimum(float m) {
    if (Same(m, minimum) || !Finite(m))
        return;
    minimum = m;
    if (m > maximum)
        maximum = m;
    Reclamp();
}

void CControllerAbs::SetMaximum(float m) {
    if (Same(m, maximum) || !Finite(m))
        return;
    maximum = m;
    if (m < minimum)
        minimum = m;
    Reclamp();
}

CControllerManager::~CControllerManager() {
    // A controller deleted after its manager must not reach the freed list.
    for (int32_t i = 0; i < controllers.count; ++i)
        controllers.items[i]->manager = nullptr;
}

CControllerAbs* CControllerManager::CreateControllerAbs(float initialValue, const SControllerCallback* callback) {
    auto* controller = ObjectCreate<CControllerAbs>(this, initialValue, callback);
    if (!controller)
        return nullptr;
    controllers.Append(controller);
    controller->enabled = true;
    controller->SetActive(true);
    return controller;
}

CControllerRel* CControllerManager::CreateControllerRel(float initialValue, const SControllerCallback* callback,
                                                        bool activeAtStart) {
    auto* controller = ObjectCreate<CControllerRel>(this, initialValue, callback);
    if (!controller)
        return nullptr;
    controllers.Append(controller);
    controller->enabled = true;
    controller->SetActive(activeAtStart);
    return controller;
}

bool CControllerManager::FindActiveByBinding(int32_t binding, int32_t* index) {
    int32_t found;
    const bool any = FindActiveByBinding(binding, found);
    if (index)
        *index = found;
    return any;
}

bool CControllerManager::FindActiveByBinding(int32_t binding, int32_t& index) {
    for (int32_t i = controllers.count - 1; i >= 0; --i) {
        CController* c = controllers.items[i];
        if (c->binding == binding && c->IsActive()) {
            index = i;
            return true;
        }
    }
    index = -1;
    return false;
}
