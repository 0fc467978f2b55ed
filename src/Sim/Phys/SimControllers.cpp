// Controller values, activation and the manager's list.
#include "Sim/Phys/SimControllers.h"

namespace {

const SControllerCallback kNoCallback = {nullptr, nullptr};

// Unordered comparisons count as different.
bool Same(float a, float b) { return a == b; }

} // namespace

CController::CController(CControllerManager* owner, float initialValue, const SControllerCallback* callback)
    : manager(owner), valueCallback(callback ? *callback : kNoCallback), value(initialValue), input(initialValue) {}

CController::~CController() {
    if (active) {
        active = false;
        if (activationCallback.function)
            activationCallback.function(activationCallback.context, this);
    }
    if (manager)
        manager->controllers.Remove(this);
}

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

void CController::SetInput(float v) {
    if (Same(v, input))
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
    if (enabled && active)
        Report(Rate(boost) * dt);
}

void CControllerAbs::Update(float dt, bool boost) {
    if (enabled && active)
        SetValue(current + Rate(boost) * dt);
}

void CControllerAbs::SetValue(float v) {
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
    if (Same(m, minimum))
        return;
    minimum = m;
    if (m > maximum)
        maximum = m;
    Reclamp();
}

void CControllerAbs::SetMaximum(float m) {
    if (Same(m, maximum))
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
