// CException, the one exception type the engine throws, the information every recorded exception
// carries, and the process-wide exception handler.
#pragma once

#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "platform/ExceptionRecord.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class CExceptionHandler;

// Lengths of the two texts in units, terminator included.
inline constexpr int32_t kExceptionTypeNameCapacity = 64;
inline constexpr int32_t kExceptionMessageCapacity = 256;

// Bits of CExceptionInfo::GetFlags.
inline constexpr uint32_t kExceptionFlagSystemContext = 1; // the context is the system's full register set
inline constexpr uint32_t kExceptionFlagHardware = 2;

// What is known of one exception: texts, registers, the record of a hardware fault and a copy of the
// thread's stack. Copying takes the stack copy over: the source keeps none.
class CExceptionInfo : public CObject {
public:
    // A software exception of the calling thread; context and stack are captured here.
    CExceptionInfo(const char16_t* typeName, const char16_t* message);
    CExceptionInfo(const StrW& typeName, const StrW& message);
    CExceptionInfo(const char16_t* typeName, const StrW& message);
    // A hardware exception of the calling thread. Without `systemContext` the context is captured here;
    // `stack` is the copy the fault handler took (null: copy the live stack from the context's pointer).
    CExceptionInfo(const platform::ExceptionRecord& record, const platform::ProcessorContext* systemContext,
                   const platform::ExceptionPointers* stack);
    CExceptionInfo(const CExceptionInfo& other);
    CExceptionInfo& operator=(const CExceptionInfo&) = delete;
    ~CExceptionInfo() override;

    virtual const char16_t* GetTypeName() const { return typeName; }
    virtual const char16_t* GetMessage() const { return message; }
    virtual uint32_t GetFlags() const { return flags; }
    // Stack words from the captured stack pointer upwards (64-bit words); null when none.
    virtual const uint64_t* GetStackCopy() const { return stackCopy; }
    virtual uintptr_t GetStackTop() const { return stackTop; }
    virtual int64_t GetStackCount() const { return stackCount; }
    virtual uint32_t GetThreadId() const { return threadId; }

    // Read directly by the crash log.
    platform::ProcessorContext context;
    char16_t typeName[kExceptionTypeNameCapacity];
    char16_t message[kExceptionMessageCapacity];
    platform::ExceptionRecord exceptionRecord; // all zero for software exceptions

private:
    friend class CExceptionHandler;
    CExceptionInfo();
    void CopyLiveStack(uintptr_t from);

    uint32_t flags = 0;
    CExceptionInfo* next = nullptr; // in the handler's recorded list; null when not recorded
    uint64_t* stackCopy = nullptr;  // library heap; owned
    uintptr_t stackTop = 0;
    int64_t stackCount = 0;
    uint32_t threadId = 0;
};

// Thrown by value. The information is a private base so that a handler for CObject or
// CExceptionInfo does not catch it: only `catch (CException&)` does. Its type name is always
// "CException". While it exists it is linked in the handler's list of live exceptions.
class CException : private CExceptionInfo {
public:
    explicit CException(const char16_t* message);
    explicit CException(const StrW& message);
    // Takes the source's stack copy; the copy is not linked as live.
    CException(const CException& other);
    CException& operator=(const CException&) = delete;
    ~CException() override;

    using CExceptionInfo::GetFlags;
    using CExceptionInfo::GetMessage;
    using CExceptionInfo::GetStackCopy;
    using CExceptionInfo::GetStackCount;
    using CExceptionInfo::GetStackTop;
    using CExceptionInfo::GetThreadId;
    using CExceptionInfo::GetTypeName;

    const CExceptionInfo& Info() const { return *this; }

private:
    friend class CExceptionHandler;
    void LinkLive();

    CException* liveNext = nullptr;
};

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
