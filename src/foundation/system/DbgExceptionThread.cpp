// The debug exception thread.
#include "foundation/system/DbgExceptionThread.h"

#include "foundation/core/Exception.h"

#include <chrono>

namespace {

// An address below the first mapped page: the write faults with an access violation on every
// thread, without a null pointer that the compiler may reason about.
void WriteToUnmappedAddress() {
    volatile uintptr_t address = 0x10;
    asm volatile("movl $1, (%0)" : : "r"(address) : "memory");
}

CThreadEventQueue* MainQueue() {
    CThreadManager* manager = ThreadManagerGet();
    if (!manager)
        throw CException(u"CDbgExceptionThread: the library is not started");
    return manager->MainQueue();
}

} // namespace

CDbgExceptionThread::CDbgExceptionThread(DbgExceptionCallback cb)
    : CThread(MainQueue(), StrW(u"CExceptionDebugThread")), callback(cb) {
    timer.SetInterval(100);
    timer.SetOnTimer(OnTimer, uintptr_t(this));
    timer.SetEnabled(true);
    Resume();
}

CDbgExceptionThread::~CDbgExceptionThread() {
    // Execute uses this object's lock and callback, so the thread has to end before the members
    // do.
    TerminateAndWait(0xFFFFFFFFu);
    timer.SetEnabled(false);
}

void CDbgExceptionThread::Execute(int32_t*) {
    while (!terminated) {
        if (int32_t code = Take(kDbgPlaceThread))
            Run(code);
        // Take has released the lock by the time Run is called. RaiseDebugError does not signal
        // `wake`, so a stored request may wait about 100 ms for the next round.
        std::unique_lock<std::mutex> guard(lock);
        wake.wait_for(guard, std::chrono::milliseconds(100), [this] { return bool(terminated); });
    }
}

void CDbgExceptionThread::Terminate() {
    {
        // Set under the lock, so the change cannot fall between Execute's check and its wait,
        // where the notification would be lost.
        std::lock_guard<std::mutex> guard(lock);
        terminated = true;
    }
    wake.notify_all();
}

// kDbgPlaceNow runs on the caller's thread. Other places share one slot, where a new request
// replaces one not yet taken.
void CDbgExceptionThread::RaiseDebugError(int32_t code, int32_t place) {
    if (place == kDbgPlaceNow) {
        Run(code);
        return;
    }
    std::lock_guard<std::mutex> guard(lock);
    pendingCode = code;
    pendingPlace = place;
}

void CDbgExceptionThread::OnTimer(uintptr_t context, CTimer*) {
    auto* self = reinterpret_cast<CDbgExceptionThread*>(context);
    if (int32_t code = self->Take(kDbgPlaceTimer))
        self->Run(code);
}

// Clears the slot under the lock, so one request runs once even though the timer and the thread
// both poll. Code 0 means no request.
int32_t CDbgExceptionThread::Take(int32_t place) {
    std::lock_guard<std::mutex> guard(lock);
    if (pendingPlace != place || pendingCode == 0)
        return 0;
    int32_t code = pendingCode;
    pendingCode = 0;
    pendingPlace = 0;
    return code;
}

void CDbgExceptionThread::Run(int32_t code) {
    switch (code) {
    case kDbgRequestThrow:
        // Not caught here: it leaves through whichever of Execute, OnTimer and RaiseDebugError
        // called Run.
        throw CException(u"Debug error");
    case kDbgRequestAccessViolation:
        WriteToUnmappedAddress();
        break;
    case kDbgRequestCallback0:
        if (callback)
            callback(0);
        break;
    case kDbgRequestCallback1:
        if (callback)
            callback(1);
        break;
    default:
        break;
    }
}

CDbgExceptionThread* sys::DbgExceptionThreadCreate(DbgExceptionCallback callback) {
    if (!ThreadManagerGet())
        return nullptr;
    try {
        return ObjectCreate<CDbgExceptionThread>(callback);
    } catch (const CException&) {
        // A CException from the constructor ends as null, like a library that is not started;
        // other exceptions pass to the caller.
        return nullptr;
    }
}
