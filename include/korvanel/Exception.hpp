// CException, the one exception type the library throws, as a C++ host catches it:
//
//     try {
//         ...
//     } catch (const CException& e) {
//         // e.GetMessage(): what failed; e.GetCode(): the library error code (ErrorToStr), or 0
//     }
//
// Only `catch (CException&)` catches it: its information is a private base, so handlers for CObject
// or CExceptionInfo do not. Some flat C exports catch it and answer with their error code or an empty
// result (those of text files, BMP files, structured data and INI files, folder searches, the user
// GUID, the design files, the boat file header and the installed boats and sceneries); the other flat
// exports let it out where their header says they throw (SimWindowCreate), and any of them when the
// library's heap is exhausted ("Out of memory"). Operations of the C++ interfaces (.hpp) throw it where
// their comment says so, and when the heap is exhausted. Only a C++ host can catch it; hosts never
// throw it.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/foundation/Exceptions.h"

#ifdef KORVANEL_INTERNAL
namespace platform {
struct ExceptionPointers;
}
#endif

// Lengths of the two texts in units, terminator included.
inline constexpr int32_t kExceptionTypeNameCapacity = 64;
inline constexpr int32_t kExceptionMessageCapacity = 256;

// Bits of CExceptionInfo::GetFlags.
inline constexpr uint32_t kExceptionFlagSystemContext = 1; // the context is the system's full register set
inline constexpr uint32_t kExceptionFlagHardware = 2;

// What is known of one exception: texts, registers, the record of a hardware fault and a copy of the
// thread's stack. Copying takes the stack copy over: the source keeps none.
class KORVANEL_API CExceptionInfo : public CObject {
public:
#ifdef KORVANEL_INTERNAL
    // A software exception of the calling thread; context and stack are captured here.
    CExceptionInfo(const char16_t* typeName, const char16_t* message);
    CExceptionInfo(const StrW& typeName, const StrW& message);
    CExceptionInfo(const char16_t* typeName, const StrW& message);
    // A hardware exception of the calling thread. Without `systemContext` the context is captured here;
    // `stack` is the copy the fault handler took (null: copy the live stack from the context's pointer).
    CExceptionInfo(const KvExceptionRecord& record, const KvProcessorContext* systemContext,
                   const platform::ExceptionPointers* stack);
#endif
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
    KvProcessorContext context;
    char16_t typeName[kExceptionTypeNameCapacity];
    char16_t message[kExceptionMessageCapacity];
    KvExceptionRecord exceptionRecord; // all zero for software exceptions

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

// Thrown by value. Its type name is always "CException". While it exists it is linked in the
// handler's list of live exceptions.
class KORVANEL_API CException : private CExceptionInfo {
public:
#ifdef KORVANEL_INTERNAL
    explicit CException(const char16_t* message);
    explicit CException(const StrW& message);
    // A failure that has a library error code.
    CException(int32_t code, const char16_t* message);
    CException(int32_t code, const StrW& message);
#endif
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

    // The library error code of the failure (its text through ErrorToStr); 0 when it has none.
    int32_t GetCode() const { return code; }
    const CExceptionInfo& Info() const { return *this; }

private:
    friend class CExceptionHandler;
    void LinkLive();

    CException* liveNext = nullptr;
    int32_t code = 0;
};
