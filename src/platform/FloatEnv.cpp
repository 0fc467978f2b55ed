// The floating-point environment through <fenv.h>; the glibc calls set the SSE and x87 units alike.
#include "platform/FloatEnv.h"

#include <cfenv>

namespace platform {

namespace {

struct ThreadFloatState {
    bool libraryThread = false;
    bool suspended = false;
    int savedTraps = 0;
};

thread_local ThreadFloatState floatEnvThreadState;

int ToSystem(int traps) {
    int bits = 0;
    if (traps & kFloatTrapInvalid) bits |= FE_INVALID;
    if (traps & kFloatTrapDivideByZero) bits |= FE_DIVBYZERO;
    if (traps & kFloatTrapOverflow) bits |= FE_OVERFLOW;
    if (traps & kFloatTrapUnderflow) bits |= FE_UNDERFLOW;
    if (traps & kFloatTrapInexact) bits |= FE_INEXACT;
    return bits;
}

int FromSystem(int bits) {
    int traps = 0;
    if (bits & FE_INVALID) traps |= kFloatTrapInvalid;
    if (bits & FE_DIVBYZERO) traps |= kFloatTrapDivideByZero;
    if (bits & FE_OVERFLOW) traps |= kFloatTrapOverflow;
    if (bits & FE_UNDERFLOW) traps |= kFloatTrapUnderflow;
    if (bits & FE_INEXACT) traps |= kFloatTrapInexact;
    return traps;
}

// A flag still pending when its trap is enabled would fire at the next x87 instruction.
void EnableOnly(int traps) {
    std::feclearexcept(FE_ALL_EXCEPT);
    fedisableexcept(FE_ALL_EXCEPT & ~ToSystem(traps));
    if (traps) feenableexcept(ToSystem(traps));
}

} // namespace

int FloatEnabledTraps() {
    return FromSystem(fegetexcept());
}

void FloatTrapsSuspend() {
    ThreadFloatState& state = floatEnvThreadState;
    if (!state.suspended) {
        state.savedTraps = FloatEnabledTraps();
        state.suspended = true;
    }
    fedisableexcept(FE_ALL_EXCEPT);
}

void FloatTrapsResume() {
    ThreadFloatState& state = floatEnvThreadState;
    int traps = state.libraryThread ? kFloatTrapLibrarySet
                                    : (state.suspended ? state.savedTraps : FloatEnabledTraps());
    state.suspended = false;
    EnableOnly(traps);
}

void FloatEnterLibraryThread() {
    floatEnvThreadState.libraryThread = true;
    floatEnvThreadState.suspended = false;
    std::fesetround(FE_TONEAREST);
    EnableOnly(kFloatTrapLibrarySet);
}

bool FloatIsLibraryThread() {
    return floatEnvThreadState.libraryThread;
}

} // namespace platform
