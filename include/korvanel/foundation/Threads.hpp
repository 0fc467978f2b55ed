// Library threads as C++ hosts call them: the operations of a worker thread the library hands out
// (DbgExceptionThreadCreate), in their slot order.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/foundation/Threads.h"

// The exception record the handler holds for a thread (KvExceptionInfo in the C exports).
class CExceptionInfo;
class IThread;

// Called on the creator's thread when a run ended: (context, thread, result, the worker's recorded
// exception or null, handled flag). Setting handled keeps the exception from being shown.
using ThreadNotify = void (*)(uintptr_t context, IThread* thread, int32_t result, CExceptionInfo* exception,
                              bool* handled);

// IThread* thread = KvInterfaceOf<IThread>(DbgExceptionThreadCreate(callback)).
class IThread : public CObject {
public:
    // The thread's work, run on the thread itself: a host never calls it.
    virtual void Execute(int32_t* result) = 0;
    // Run on the worker after a failed Execute that left an exception record; setting handled drops it.
    virtual void OnTerminated(int32_t* result, CExceptionInfo* exception, bool* handled) = 0;
    // Starts a suspended thread; the system's previous suspend count.
    virtual uint32_t Resume() = 0;
    virtual void SetNotify(ThreadNotify callback, uintptr_t context) = 0;
    // Asks Execute to end soon; does not wait.
    virtual void Terminate() = 0;
    // Asks the thread to end, waits up to `timeoutMs` (0xFFFFFFFF: without limit), runs the creator
    // queue's events and drops those about this thread. Call on the creator's thread. True when
    // finished.
    virtual bool TerminateAndWait(uint32_t timeoutMs) = 0;
};
