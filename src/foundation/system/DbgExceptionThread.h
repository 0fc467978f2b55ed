// A test thread that raises chosen errors on request: on the calling thread, on the creating
// thread through a timer, or on a thread of its own.
#pragma once

#include "foundation/system/Threads.h"
#include "foundation/system/Timer.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

using DbgExceptionCallback = void (*)(int32_t value);

// Request codes and places of RaiseDebugError.
enum : int32_t {
    kDbgRequestThrow = 1,           // CException "Debug error"
    kDbgRequestAccessViolation = 2, // a write to an unmapped address
    kDbgRequestCallback0 = 3,       // the callback with 0
    kDbgRequestCallback1 = 4,       // the callback with 1
};
enum : int32_t { kDbgPlaceNow = 1, kDbgPlaceTimer = 2, kDbgPlaceThread = 3 };

class CDbgExceptionThread : public CThread {
public:
    // Created on the thread whose event loop then runs the timer requests; starts the thread.
    explicit CDbgExceptionThread(DbgExceptionCallback callback);
    ~CDbgExceptionThread() override;

    void Execute(int32_t* result) override;
    // Also wakes the thread from its pause.
    void Terminate() override;
    // Place 1 runs the request now; 2 and 3 leave it pending (a newer request replaces it).
    virtual void RaiseDebugError(int32_t code, int32_t place);

private:
    static void OnTimer(uintptr_t context, CTimer* timer);
    // The pending request for `place`, cleared; 0 when none.
    int32_t Take(int32_t place);
    void Run(int32_t code);

    DbgExceptionCallback callback;
    std::mutex lock;
    std::condition_variable wake;
    int32_t pendingPlace = 0;
    int32_t pendingCode = 0;
    CTimer timer;
};

namespace sys {
// Null when the library is not started or memory cannot be had.
CDbgExceptionThread* DbgExceptionThreadCreate(DbgExceptionCallback callback);
} // namespace sys
