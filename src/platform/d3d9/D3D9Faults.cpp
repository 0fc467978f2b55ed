// Test hooks of the Direct3D layer: failing calls on request and the call log.
#include "platform/d3d9/D3D9Faults.h"

#include <cstring>
#include <mutex>

namespace d3d9 {
namespace {

struct Fault {
    std::string call;
    HRESULT result;
    int32_t times;
    int32_t skip;
};

// One lock covers faults, flags and log; it is not recursive, so a hook holding it must not call
// another hook.
struct HookState {
    std::mutex lock;
    std::vector<Fault> faults;
    bool logging = false;
    bool arguments = false;
    std::vector<std::string> log;
};

HookState& State() {
    static HookState state;
    return state;
}

} // namespace

void FaultSet(const char* call, HRESULT result, int32_t times, int32_t skip) {
    HookState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    for (Fault& f : s.faults)
        if (f.call == call) {
            // Replacing in place also rearms a spent entry and keeps at most one entry per name.
            f = Fault{call, result, times, skip};
            return;
        }
    s.faults.push_back(Fault{call, result, times, skip});
}

void FaultClear() {
    HookState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.faults.clear();
}

// With skip 1 and times 2, the first call passes, the next two answer the result, and later ones
// pass because the entry stays with times 0.
HRESULT FaultCheck(const char* call) {
    HookState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Logged before the lookup, so calls made to fail appear too.
    if (s.logging)
        s.log.emplace_back(call);
    for (Fault& f : s.faults) {
        if (f.call != call || f.times <= 0)
            continue;
        if (f.skip > 0) {
            --f.skip;
            return D3D_OK;
        }
        --f.times;
        return f.result;
    }
    return D3D_OK;
}

void CallLogEnable(bool on, bool withArguments) {
    HookState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.logging = on;
    // Implies logging, so CallLogArguments need not test that flag.
    s.arguments = on && withArguments;
}

bool CallLogWantsArguments() {
    HookState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.arguments;
}

void CallLogArguments(const std::string& text) {
    HookState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // The log can be empty here when CallLogTake ran after the name was logged.
    if (s.arguments && !s.log.empty())
        s.log.back() += "(" + text + ")";
}

std::vector<std::string> CallLogTake() {
    HookState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    std::vector<std::string> taken;
    // The swap empties the log but leaves logging on.
    taken.swap(s.log);
    return taken;
}

} // namespace d3d9
