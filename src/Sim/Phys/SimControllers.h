// Controllers: named control values that user input drives over time (a camera's zoom, a tracker's
// orbit, a sheet's trim), relative or absolute, with boost, inversion, and one active controller per
// nonzero binding; all listed in the engine's controller manager.
#pragma once

#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"

#include <cstdint>

class CController;
class CControllerAbs;
class CControllerManager;
class CControllerRel;

// A null function: no call. For a relative controller the value is an increment, for an absolute
// one the new value.
struct SControllerCallback {
    void (*function)(void* context, CController* controller, float value);
    void* context;
};
struct SControllerActivation {
    void (*function)(void* context, CController* controller);
    void* context;
};

class CController : public CObject {
public:
    CController(CControllerManager* owner, float initialValue, const SControllerCallback* callback);
    // An active controller is deactivated first (its activation callback sees it inactive), then it
    // leaves its manager's list.
    ~CController() override;

    virtual bool IsActive() { return active; }
    virtual void Update(float dt, bool boost) = 0;
    // Activating one with a nonzero binding deactivates the other active one of that binding.
    virtual void SetActive(bool on);
    virtual void SetBoostFactor(float factor) { boostFactor = factor; }

    void SetInput(float value);
    void SetInverted(bool on);

    StrW name;
    bool enabled = false;
    float boostFactor = 2.0f;
    int32_t binding = 0;
    CControllerManager* manager;
    SControllerCallback valueCallback;
    SControllerActivation activationCallback = {nullptr, nullptr};
    bool inverted = false;
    bool active = false;
    float value;  // per second: input x scale, negated when inverted
    float input;
    float scale = 1.0f;

protected:
    float Rate(bool boost) const { return value * (boost ? boostFactor : 1.0f); }
    void Report(float v) {
        if (valueCallback.function)
            valueCallback.function(valueCallback.context, this, v);
    }

private:
    void RecomputeValue() { value = inverted ? -(input * scale) : input * scale; }
};

class CControllerRel : public CController {
public:
    using CController::CController;
    // Reports value x boost x dt every update while enabled and active, also when it is 0.
    void Update(float dt, bool boost) override;
};

class CControllerAbs : public CController {
public:
    using CController::CController;
    void Update(float dt, bool boost) override;
    // Clamped into [minimum, maximum]; reported when it changes.
    void SetValue(float v);
    void SetMinimum(float m);
    void SetMaximum(float m);

    float maximum = 0;
    float minimum = 0;
    float current = 0;

private:
    void Reclamp();
};

class CControllerManager : public CObject {
public:
    CControllerManager() = default;
    // Empties the list without deleting the controllers, which forget the manager.
    ~CControllerManager() override;

    // Null when the library heap is exhausted (nothing added).
    CControllerAbs* CreateControllerAbs(float initialValue, const SControllerCallback* callback);
    CControllerRel* CreateControllerRel(float initialValue, const SControllerCallback* callback, bool activeAtStart);
    // The last active controller of the binding: true and its index, else false and -1.
    bool FindActiveByBinding(int32_t binding, int32_t& index);

    CPtrList<CController> controllers; // not owning, creation order
};
