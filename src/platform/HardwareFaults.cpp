// Signal handler for hardware faults, per-thread fault storage and guarded blocks.
#include "platform/HardwareFaults.h"

#include "platform/ThreadStack.h"

#include <atomic>
#include <cerrno>
#include <cfenv>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
constexpr int kFaultSignalCount = sizeof kFaultSignals / sizeof kFaultSignals[0];

// Bytes; large enough for the handler under the address checker, which runs on this stack too.
constexpr size_t kAltStackSize = 128 * 1024;
// Faults this far below the stack's lowest address count as stack overflow even where the system
// reports a smaller guard (the main thread grows into a gap of 256 pages).
constexpr uintptr_t kMinStackGuardWindow = 256 * 4096;

struct GuardFrame {
    sigjmp_buf jump;
    GuardFrame* outer;
    fenv_t environment;
};

// One per thread that entered a guarded block; mapped memory, not the library heap, because it
// lives with the thread rather than with the library.
struct ThreadFaultState {
    GuardFrame* innermost; // null outside guarded blocks
    ThreadStackBounds stack;
    void* altStack; // ours, or null when the thread had one large enough already
    stack_t replacedAltStack; // a smaller one the thread had (ss_sp null when none), given back at its end
    volatile sig_atomic_t handling;
    ExceptionRecord record;
    ProcessorContext context;
    int64_t stackCount;
    uint64_t stackWords[kFaultStackWords];
};

// initial-exec: the signal handler must not reach the dynamic TLS allocator.
__attribute__((tls_model("initial-exec"))) thread_local ThreadFaultState* hardwareFaultsThreadState = nullptr;

pthread_key_t stateKey;
pthread_once_t stateKeyOnce = PTHREAD_ONCE_INIT;
bool stateKeyMade = false;

struct sigaction previousActions[kFaultSignalCount];
std::atomic<UnguardedFaultHook> unguardedHook{nullptr};
volatile sig_atomic_t hardwareFaultsInstalled = 0;

int SignalIndex(int signal) {
    for (int i = 0; i < kFaultSignalCount; ++i)
        if (kFaultSignals[i] == signal)
            return i;
    return -1;
}

void FreeThreadState(void* memory) {
    ThreadFaultState* state = static_cast<ThreadFaultState*>(memory);
    if (state->altStack) {
        stack_t previous{};
        previous.ss_flags = SS_DISABLE;
        if (state->replacedAltStack.ss_sp)
            previous = state->replacedAltStack;
        sigaltstack(&previous, nullptr);
        munmap(state->altStack, kAltStackSize);
    }
    if (hardwareFaultsThreadState == state)
        hardwareFaultsThreadState = nullptr;
    munmap(state, sizeof(ThreadFaultState));
}

void MakeStateKey() {
    stateKeyMade = pthread_key_create(&stateKey, FreeThreadState) == 0;
}

ThreadFaultState* EnsureThreadState() {
    if (hardwareFaultsThreadState)
        return hardwareFaultsThreadState;
    pthread_once(&stateKeyOnce, MakeStateKey);
    if (!stateKeyMade)
        return nullptr;
    void* memory =
        mmap(nullptr, sizeof(ThreadFaultState), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    ThreadFaultState* state = static_cast<ThreadFaultState*>(memory);
    state->stack = CurrentThreadStack();
    // A smaller stack the thread already has (the address checker gives each thread one of a few pages)
    // is too small for the crash writer, which would overflow it into whatever lies below.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 &&
        ((current.ss_flags & SS_DISABLE) || (!(current.ss_flags & SS_ONSTACK) && current.ss_size < kAltStackSize))) {
        void* alt = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (alt != MAP_FAILED) {
            stack_t ours{};
            ours.ss_sp = alt;
            ours.ss_size = kAltStackSize;
            if (sigaltstack(&ours, nullptr) == 0) {
                state->altStack = alt;
                if (!(current.ss_flags & SS_DISABLE))
                    state->replacedAltStack = current;
            } else {
                munmap(alt, kAltStackSize);
            }
        }
    }
    pthread_setspecific(stateKey, state);
    hardwareFaultsThreadState = state;
    return state;
}

uint32_t SegvCode(const ThreadStackBounds& stack, uintptr_t address) {
    uintptr_t low = stack.low;
    uintptr_t window = stack.guard > kMinStackGuardWindow ? stack.guard : kMinStackGuardWindow;
    if (low != 0 && address < low && address >= low - window)
        return kExceptionStackOverflow;
    return kExceptionAccessViolation;
}

uint32_t FpeCode(int code) {
    switch (code) {
    case FPE_INTDIV:
        return kExceptionIntDivideByZero;
    case FPE_INTOVF:
        return kExceptionIntOverflow;
    case FPE_FLTDIV:
        return kExceptionFltDivideByZero;
    case FPE_FLTOVF:
        return kExceptionFltOverflow;
    case FPE_FLTUND:
        return kExceptionFltUnderflow;
    case FPE_FLTRES:
        return kExceptionFltInexactResult;
    case FPE_FLTINV:
        return kExceptionFltInvalidOperation;
    case FPE_FLTSUB:
        return kExceptionArrayBoundsExceeded;
    default:
        return kExceptionFltInvalidOperation;
    }
}

void FillRecord(ExceptionRecord& record, const ThreadStackBounds& stack, int signal, const siginfo_t* info,
                const ucontext_t* uc) {
    std::memset(&record, 0, sizeof record);
    record.address = reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
    uintptr_t faultAddress = uintptr_t(info->si_addr);
    switch (signal) {
    case SIGSEGV: {
        record.code = SegvCode(stack, faultAddress);
        uint64_t error = uint64_t(uc->uc_mcontext.gregs[REG_ERR]);
        // Page-fault error code: bit 1 a write, bit 4 an instruction fetch.
        record.parameters[0] = (error & 0x10) ? 8 : (error & 0x2) ? 1 : 0;
        record.parameters[1] = faultAddress;
        record.parameterCount = 2;
        break;
    }
    case SIGBUS:
        record.code = info->si_code == BUS_ADRALN ? kExceptionDatatypeMisalignment : kExceptionInPageError;
        record.parameters[0] = 0;
        record.parameters[1] = faultAddress;
        record.parameterCount = 2;
        break;
    case SIGFPE:
        record.code = FpeCode(info->si_code);
        break;
    case SIGILL:
        record.code =
            info->si_code == ILL_PRVOPC ? kExceptionPrivilegedInstruction : kExceptionIllegalInstruction;
        break;
    default:
        record.code = info->si_code == TRAP_TRACE ? kExceptionSingleStep : kExceptionBreakpoint;
        break;
    }
}

void FillContext(ProcessorContext& context, const ucontext_t* uc) {
    const greg_t* g = uc->uc_mcontext.gregs;
    context = {};
    context.contextFlags = kContextFull;
    context.mxcsr = uc->uc_mcontext.fpregs ? uc->uc_mcontext.fpregs->mxcsr : 0;
    context.rax = uint64_t(g[REG_RAX]);
    context.rbx = uint64_t(g[REG_RBX]);
    context.rcx = uint64_t(g[REG_RCX]);
    context.rdx = uint64_t(g[REG_RDX]);
    context.rsi = uint64_t(g[REG_RSI]);
    context.rdi = uint64_t(g[REG_RDI]);
    context.rbp = uint64_t(g[REG_RBP]);
    context.rsp = uint64_t(g[REG_RSP]);
    context.r8 = uint64_t(g[REG_R8]);
    context.r9 = uint64_t(g[REG_R9]);
    context.r10 = uint64_t(g[REG_R10]);
    context.r11 = uint64_t(g[REG_R11]);
    context.r12 = uint64_t(g[REG_R12]);
    context.r13 = uint64_t(g[REG_R13]);
    context.r14 = uint64_t(g[REG_R14]);
    context.r15 = uint64_t(g[REG_R15]);
    context.rip = uint64_t(g[REG_RIP]);
    context.rflags = uint64_t(g[REG_EFL]);
    context.errorCode = uint64_t(g[REG_ERR]);
    context.trapNumber = uint64_t(g[REG_TRAPNO]);
}

// A fault we do not catch: hand it to whoever had the signal before us, else end the process the
// way the system would.
void PassOn(int signal, siginfo_t* info, void* uc) {
    int index = SignalIndex(signal);
    const struct sigaction& previous = previousActions[index];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(signal, info, uc);
            return;
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // Pending until this handler returns; a fault would also recur on return, a trap would not.
    raise(signal);
}

// Records the fault in the thread's storage with a copy of the faulting stack. After a stack overflow
// the stack pointer lies in the unmapped guard area; the copy starts at the lowest mapped word instead.
void CaptureFault(ThreadFaultState* state, int signal, const siginfo_t* info, const ucontext_t* uc) {
    FillRecord(state->record, state->stack, signal, info, uc);
    FillContext(state->context, uc);
    uintptr_t from = uintptr_t(state->context.rsp);
    if (from < state->stack.low)
        from = state->stack.low;
    state->stackCount = int64_t(CopyStackWords(from, state->stack.top, state->stackWords, kFaultStackWords));
}

// A fault no guarded block takes: recorded in the thread's storage when it has some (else on this
// stack, without a stack copy) and handed to the hook once per thread.
void ReportUnguarded(UnguardedFaultHook hook, ThreadFaultState* state, int signal, const siginfo_t* info,
                     const ucontext_t* uc) {
    if (state) {
        state->handling = 1;
        CaptureFault(state, signal, info, uc);
        ExceptionPointers fault{&state->record, &state->context, state->stackWords, state->stackCount,
                                state->stack.top};
        hook(fault);
        // A previous handler may still take the fault and let the thread go on.
        state->handling = 0;
        return;
    }
    ExceptionRecord record;
    ProcessorContext context;
    FillRecord(record, ThreadStackBounds{}, signal, info, uc);
    FillContext(context, uc);
    ExceptionPointers fault{&record, &context, nullptr, 0, 0};
    hook(fault);
}

void OnFault(int signal, siginfo_t* info, void* ucVoid) {
    int savedErrno = errno;
    ThreadFaultState* state = hardwareFaultsThreadState;
    if (!state || !state->innermost || state->handling) {
        UnguardedFaultHook hook = unguardedHook.load();
        if (hook && (!state || !state->handling))
            ReportUnguarded(hook, state, signal, info, static_cast<const ucontext_t*>(ucVoid));
        PassOn(signal, info, ucVoid);
        errno = savedErrno;
        return;
    }
    state->handling = 1;
    CaptureFault(state, signal, info, static_cast<const ucontext_t*>(ucVoid));
    siglongjmp(state->innermost->jump, 1);
}

} // namespace

bool HardwareFaultsInstall() noexcept {
    if (hardwareFaultsInstalled)
        return true;
    // The installing thread (normally the main thread) gets its alternate stack now.
    EnsureThreadState();
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    bool all = true;
    for (int i = 0; i < kFaultSignalCount; ++i) {
        if (sigaction(kFaultSignals[i], &action, &previousActions[i]) != 0) {
            all = false;
            continue;
        }
        // An address checker that keeps these signals for itself accepts the call and ignores it.
        struct sigaction current {};
        sigaction(kFaultSignals[i], nullptr, &current);
        all = all && (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnFault;
    }
    hardwareFaultsInstalled = 1;
    return all;
}

void HardwareFaultsRemove() noexcept {
    if (!hardwareFaultsInstalled)
        return;
    for (int i = 0; i < kFaultSignalCount; ++i) {
        struct sigaction current {};
        sigaction(kFaultSignals[i], nullptr, &current);
        if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnFault)
            sigaction(kFaultSignals[i], &previousActions[i], nullptr);
    }
    hardwareFaultsInstalled = 0;
}

void HardwareFaultsSetUnguardedHook(UnguardedFaultHook hook) noexcept {
    unguardedHook = hook;
}

bool HardwareFaultsInstalled() noexcept {
    return hardwareFaultsInstalled != 0;
}

bool RunGuarded(GuardedBody body, void* bodyContext, FaultReceiver onFault, void* faultContext) {
    ThreadFaultState* state = EnsureThreadState();
    if (!state) {
        body(bodyContext);
        return true;
    }
    GuardFrame frame;
    frame.outer = state->innermost;
    fegetenv(&frame.environment);
    if (sigsetjmp(frame.jump, 1) == 0) {
        state->innermost = &frame;
        try {
            body(bodyContext);
        } catch (...) {
            state->innermost = frame.outer;
            throw;
        }
        state->innermost = frame.outer;
        return true;
    }
    state->innermost = frame.outer;
    // The handler ran with a fresh floating-point state and never returned to restore the old one.
    fesetenv(&frame.environment);
    ExceptionPointers fault{&state->record, &state->context, state->stackWords, state->stackCount,
                            state->stack.top};
    // The storage stays taken while the receiver reads it: a fault in there goes on to the system.
    struct Release {
        ThreadFaultState* state;
        ~Release() { state->handling = 0; }
    } release{state};
    if (onFault)
        onFault(faultContext, fault);
    return false;
}

} // namespace platform
