// Controllers as C++ hosts drive them: named control values that user input moves over time (a
// camera's zoom, a tracker's orbit, a sail's hoist, a sheet's trim).
//
// Every controller of an engine instance is listed in the controller manager of its simulation
// manager (ISimManager::GetControllerManager). The engine's parts (cameras, trackers, a boat's
// physics) make theirs there and own them; a host finds them through the part that owns them
// (IPhysBoat::GetControl, the trackers' getters) or the manager's list, and drives them: every frame
// it sets the input of each controller it moves and calls Update with the frame time. The engine
// never calls Update itself, so a controller the host leaves alone changes nothing.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/foundation/Strings.h"

#include <cstdint>

class IController;

// Told of a controller's change: a relative controller passes its increment, an absolute one its new
// value. A null function means no call.
struct SControllerCallback {
    void (*function)(void* context, IController* controller, float value);
    void* context;
};

// Told of every change of a controller's active state (the flag is already changed when it is called).
struct SControllerActivation {
    void (*function)(void* context, IController* controller);
    void* context;
};

// A relative controller hands each update's change (its rate x dt) to its owner; an absolute one keeps
// a value clamped into its range and reports each new value. The rate is the input x the scale,
// negated when the controller is inverted, in units per second. Controllers that share a nonzero
// binding are active one at a time.
//
// A NaN or infinite number never enters a controller: such an input, scale, boost factor, value, range
// limit or frame time changes nothing, nor does one whose rate or change would not be finite.
//
// A controller belongs to whoever made it: the engine deletes its own parts' controllers with those
// parts; one a host made (IControllerManager) is deleted by the host with ObjectDelete or delete,
// after which it has left the manager's list. Deleting an active controller first tells its activation
// callback, with the controller still whole and already inactive; that call is the callback's last.
class IController : public CObject {
public:
    virtual bool IsActive() = 0;
    // While enabled and active: a relative controller reports rate x (the boost factor when boost is
    // set, else 1) x dt, also when that is 0; an absolute one sets its value to the current value plus
    // as much.
    virtual void Update(float dt, bool boost) = 0;
    // Activating one whose binding is nonzero first deactivates the last active controller of that
    // binding in the manager's list. The activation callback is told of every change.
    virtual void SetActive(bool active) = 0;
    // 2 at creation.
    virtual void SetBoostFactor(float factor) = 0;
    // The same input again changes nothing.
    virtual void SetInput(float input) = 0;
    virtual void SetInverted(bool inverted) = 0;

    // The absolute controllers' own operations; a relative controller ignores the setters and answers
    // 0. Values are clamped into minimum..maximum (both 0 at creation, so an absolute controller
    // stays at 0 until its range is set); a changed value is reported through the value callback.
    virtual bool IsAbsolute() = 0;
    virtual void SetValue(float value) = 0;
    // A minimum above the maximum raises the maximum with it, a maximum below the minimum lowers the
    // minimum; the value is clamped again.
    virtual void SetMinimum(float minimum) = 0;
    virtual void SetMaximum(float maximum) = 0;
    virtual float GetCurrentValue() = 0;
    virtual float GetMinimum() = 0;
    virtual float GetMaximum() = 0;

    // The fields a host sets to find and bind its controllers; the engine reads but never sets them.
    // The name stays the controller's; SetName copies the text (null empties it).
    virtual const StrW* GetName() = 0;
    virtual void SetName(const StrW* name) = 0;
    virtual int32_t GetBinding() = 0;
    virtual void SetBinding(int32_t binding) = 0;
    // Input x scale; 1 at creation. A new scale gives a new rate at once.
    virtual float GetScale() = 0;
    virtual void SetScale(float scale) = 0;
    // The record is copied; null switches the callback off.
    virtual void SetActivationCallback(const SControllerActivation* callback) = 0;

    // Update acts only while enabled; the manager's create operations enable every controller.
    virtual bool IsEnabled() = 0;
    virtual float GetBoostFactor() = 0;
    virtual bool IsInverted() = 0;
    virtual float GetInput() = 0;
    // Units per second: input x scale, negated when inverted.
    virtual float GetRate() = 0;
};

// The list of an engine instance's controllers, in creation order; it does not own them. It is part of
// the simulation manager and lives as long as it: never delete it.
class IControllerManager : public CObject {
public:
    // A new absolute controller with input and rate = initialValue and minimum = maximum = value = 0,
    // appended, enabled and active. The caller owns it; null when the library heap is exhausted.
    virtual IController* CreateControllerAbs(float initialValue, const SControllerCallback* valueCallback) = 0;
    // A new relative controller with input and rate = initialValue, appended, enabled and active as
    // asked. The caller owns it; null when the library heap is exhausted.
    virtual IController* CreateControllerRel(float initialValue, const SControllerCallback* valueCallback,
                                             bool active) = 0;
    // The last active controller of the binding: true and its index, else false and -1. A null index is
    // not written.
    virtual bool FindActiveByBinding(int32_t binding, int32_t* index) = 0;
    virtual int32_t GetCount() = 0;
    // Null outside 0 to GetCount() - 1.
    virtual IController* GetController(int32_t index) = 0;
};
