// Controllers: named control values that user input drives over time (a camera's zoom, a tracker's
// orbit, a sheet's trim), relative or absolute, with boost, inversion, and one active controller per
// nonzero binding; all listed in the engine's controller manager.
#pragma once

#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"

#include "korvanel/Controllers.hpp"

#include <cstdint>

class CControllerAbs;
class CControllerManager;
class CControllerRel;

class CController : public IController {
public:
    CController(CControllerManager* owner, float initialValue, const SControllerCallback* callback);
    // Leaves its manager's list; the derived destructors retire it first (Retire).
    ~CController() override;

    bool IsActive() override { return active; }
    void Update(float dt, bool boost) override = 0;
    // Activating one with a nonzero binding deactivates the other active one of that binding.
    void SetActive(bool on) override;
    // A NaN or infinite factor, input or scale changes nothing, nor does one whose rate would not be
    // finite.
    void SetBoostFactor(float factor) override;

    void SetInput(float value) override;
    void SetInverted(bool on) override;

    // A relative controller has no value of its own.
    bool IsAbsolute() override { return false; }
    void SetValue(float) override {}
    void SetMinimum(float) override {}
    void SetMaximum(float) override {}
    float GetCurrentValue() override { return 0; }
    float GetMinimum() override { return 0; }
    float GetMaximum() override { return 0; }

    const StrW* GetName() override { return &name; }
    void SetName(const StrW* text) override;
    int32_t GetBinding() override { return binding; }
    void SetBinding(int32_t value) override { binding = value; }
    float GetScale() override { return scale; }
    void SetScale(float value) override;
    void SetActivationCallback(const SControllerActivation* callback) override;
    bool IsEnabled() override { return enabled; }
    float GetBoostFactor() override { return boostFactor; }
    bool IsInverted() override { return inverted; }
    float GetInput() override { return input; }
    float GetRate() override { return value; }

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
    // An active controller is deactivated (its activation callback sees it inactive and whole), then
    // it leaves its manager's list; the callback is not told again.
    void Retire();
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
    ~CControllerRel() override;
    // Reports value x boost x dt every update while enabled and active, also when it is 0; a change that
    // is not finite (a NaN or infinite dt) is not reported.
    void Update(float dt, bool boost) override;
};

class CControllerAbs : public CController {
public:
    using CController::CController;
    ~CControllerAbs() override;
    void Update(float dt, bool boost) override;
    bool IsAbsolute() override { return true; }
    // Clamped into [minimum, maximum]; reported when it changes. A NaN or infinite value, minimum or
    // maximum changes nothing.
    void SetValue(float v) override;
    void SetMinimum(float m) override;
    void SetMaximum(float m) override;
    float GetCurrentValue() override { return current; }
    float GetMinimum() override { return minimum; }
    float GetMaximum() override { return maximum; }

    float maximum = 0;
    float minimum = 0;
    float current = 0;

private:
    void Reclamp();
};

class CControllerManager : public IControllerManager {
public:
    CControllerManager() = default;
    // Empties the list without deleting the controllers, which forget the manager.
    ~CControllerManager() override;

    // Null when the library heap is exhausted (nothing added).
    CControllerAbs* CreateControllerAbs(float initialValue, const SControllerCallback* callback) override;
    CControllerRel* CreateControllerRel(float initialValue, const SControllerCallback* callback,
                                        bool activeAtStart) override;
    // The last active controller of the binding: true and its index, else false and -1.
    bool FindActiveByBinding(int32_t binding, int32_t& index);
    bool FindActiveByBinding(int32_t binding, int32_t* index) override;
    int32_t GetCount() override { return controllers.count; }
    CController* GetController(int32_t index) override {
        return index >= 0 && index < controllers.count ? controllers.items[index] : nullptr;
    }

    CPtrList<CController> controllers; // not owning, creation order
};
