// The process-wide exception handler; CException, the one exception type the engine throws, and the
// information every recorded exception carries are public (korvanel/Exception.hpp).
#pragma once

#include "korvanel/Exception.hpp"

#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "platform/ExceptionRecord.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class CExceptionHandler;

// Called with (context, exception) when an exception is reported; it must not keep the exception.
using ExceptionReaction = void (*)(uintptr_t context, CExceptionInfo* exception);

// Keeps, per thread, the last exception that escaped, counts them and reports them. One per process,
// from the library start to its end.
class CExceptionHandler : public CObject {
public:
    CExceptionHandler() = default;
    ~CExceptionHandler() override;

    // The recorded exception of the thread, still owned by the handler; null when none.
    virtual CExceptionInfo* FindByThread(uint32_t threadId);
    virtual uint32_t GetHardwareCount();
    virtual uint32_t GetSoftwareCount();
    // Reports and deletes the thread's recorded exception: through the reaction, else in a message
    // box captioned "Exception". Nothing while a report is running.
    virtual void ShowException(uint32_t threadId);
    // Records a structured exception of the calling thread with a context captured here.
    virtual void AddFromSEH(const platform::ExceptionRecord* record);
    // Records a software exception of the calling thread; context and stack captured here.
    virtual void AddRecord(const StrW& typeName, const StrW& message);
    virtual void RemoveByThread(uint32_t threadId);

    // Records a hardware exception with the system's context (and the stack copy of the fault).
    void AddFromSystem(const platform::ExceptionPointers& fault);
    // Records a copy of a caught CException for the calling thread (counted as software).
    void AddException(const CException& exception);
    void SetReaction(ExceptionReaction reaction, uintptr_t context);
    bool IsLive(const void* object);

private:
    friend class CException;
    void Record(CExceptionInfo* info);
    void LinkLive(CException* exception);
    void UnlinkLive(CException* exception);

    CExceptionInfo* recorded = nullptr; // owned, linked through next, at most one per thread
    CException* live = nullptr;         // not owned, linked through liveNext
    std::atomic<bool> showing{false};   // keeps a report from re-entering itself; not a lock
    std::recursive_mutex lock;          // both lists and both counters
    ExceptionReaction reaction = nullptr;
    uintptr_t reactionContext = 0;
    uint32_t hardwareCount = 0;
    uint32_t softwareCount = 0;
};

// Create and delete the process-wide handler and install or remove the hardware-fault handler; the
// application record calls them at the library start and end.
void ExceptionHandlerStart();
void ExceptionHandlerStop();
// Null outside the started library.
CExceptionHandler* ExceptionHandlerInstance();

// The type name and message a hardware exception record gets, into caller buffers, without the
// heap (for the crash path in the fault handler).
void ExceptionDescribeFault(const platform::ExceptionRecord& record, char16_t* typeName, int32_t typeCapacity,
                            char16_t* message, int32_t messageCapacity);

// The filter of the guarded blocks: records the fault with the system's context and answers 1 (run
// the handler block). Nothing is recorded without a handler.
int32_t ExceptionRecordFilter(const platform::ExceptionPointers& fault);
