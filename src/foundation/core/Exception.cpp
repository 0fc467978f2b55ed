// CException, the exception information and the process-wide exception handler.
#include "foundation/core/Exception.h"

#include "foundation/core/MemMgr.h"
#include "platform/HardwareFaults.h"
#include "platform/MessageBox.h"
#include "platform/ThreadStack.h"

#include <atomic>
#include <cstring>

namespace {

// Captures what is known of a failure (type name, message, processor context, stack words) and
// keeps it per thread until it is reported, removed or replaced. A directly constructed CException
// captures itself and joins the live list of the handler in theHandler; faults from guarded blocks
// arrive through ExceptionRecordFilter. The handler's Add methods turn their source into a
// CExceptionInfo on the heap and pass it to Record, while ShowException detaches, reports and
// deletes it. One recursive lock guards both lists and the counters. Nothing is recorded or linked
// before ExceptionHandlerStart.
std::atomic<CExceptionHandler*> theHandler{nullptr};

// Always terminates `dest`, so `capacity` must be at least 1. With capacity 8 and length 10, seven
// units are copied and dest[7] becomes zero.
void CopyCut(char16_t* dest, int32_t capacity, const char16_t* text, int32_t length) {
    int32_t n = length < capacity - 1 ? length : capacity - 1;
    for (int32_t i = 0; i < n; ++i)
        dest[i] = text[i];
    dest[n] = 0;
}

void CopyCut(char16_t* dest, int32_t capacity, const char16_t* text) {
    CopyCut(dest, capacity, text ? text : u"", text ? StrWLengthOf(text) : 0);
}

// The units of `text` up to the first zero or `length`, whichever comes first.
void CopyCut(char16_t* dest, int32_t capacity, const StrW& text) {
    int32_t length = 0;
    while (length < text.length && text.chars[length])
        ++length;
    CopyCut(dest, capacity, text.chars, length);
}

struct CodeName {
    uint32_t code;
    const char16_t* name;
};

// Searched from the front row by row, so the order of the rows is free.
constexpr CodeName kCodeNames[] = {
    {0x80000001, u"Guard page violation"},
    {0x80000002, u"Datatype misalignment"},
    {0x80000003, u"Breakpoint"},
    {0x80000004, u"Single step"},
    {0x80010001, u"Access violation"},
    {0xC0000005, u"Access violation"},
    {0xC0000006, u"In page error"},
    {0xC0000008, u"Invalid handle"},
    {0xC0000017, u"Out of memory"},
    {0xC000001D, u"Illegal instruction"},
    {0xC0000025, u"Noncontinuable exception"},
    {0xC0000026, u"Invalid disposition"},
    {0xC000008C, u"Array bounds exceeded"},
    {0xC000008D, u"Floating point denormal operand"},
    {0xC000008E, u"Floating point divide by zero"},
    {0xC000008F, u"Floating point inexact result"},
    {0xC0000090, u"Floating point invalid operation"},
    {0xC0000091, u"Floating point overflow"},
    {0xC0000092, u"Floating point stack check"},
    {0xC0000093, u"Floating point underflow"},
    {0xC0000094, u"Integer divide by zero"},
    {0xC0000095, u"Integer overflow"},
    {0xC0000096, u"Privileged instruction"},
    {0xC00000FD, u"Stack overflow"},
    {0xC000013A, u"Ctrl+C exit"},
    {0xC00002B4, u"Floating point multiple faults"},
    {0xC00002B5, u"Floating point multiple traps"},
    {0xC00002C9, u"NaT consumption"},
    {0xC015000F, u"SxS early deactivation"},
    {0xC0150010, u"SxS invalid deactivation"},
    {0xE06D7363, u"Microsoft C++ exception"},
    {0x0EEDFADE, u"Borland Delphi exception"},
};

// "$" and the value in lower-case hexadecimal, at least eight digits (the "$%08lx" form).
int32_t WriteHex(char16_t* out, uint64_t value) {
    char16_t digits[16];
    int32_t count = 0;
    // The loop runs at least once, so zero still yields a digit. The digits come out lowest first
    // and are written back in reverse: 0x1234 gives "$00001234" and returns 9. A 64-bit value
    // needs at most 17 units, and no terminator is added.
    do {
        digits[count++] = u"0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    int32_t n = 0;
    out[n++] = u'$';
    for (int32_t pad = count; pad < 8; ++pad)
        out[n++] = u'0';
    while (count > 0)
        out[n++] = digits[--count];
    return n;
}

// Writes prefix, the hex value and suffix into a text buffer of `capacity` units, cut to fit.
void FormatWithHex(char16_t* dest, int32_t capacity, const char16_t* prefix, uint64_t value,
                   const char16_t* suffix) {
    // Filled without a bounds check: prefix, suffix and up to 17 units of number must fit in 160.
    // The longest use here has a 28-unit prefix; keep new texts well below the limit.
    char16_t buffer[160];
    int32_t n = 0;
    for (const char16_t* p = prefix; *p; ++p)
        buffer[n++] = *p;
    n += WriteHex(buffer + n, value);
    for (const char16_t* p = suffix; *p; ++p)
        buffer[n++] = *p;
    CopyCut(dest, capacity, buffer, n);
}

void WriteCodeName(char16_t* dest, int32_t capacity, uint32_t code) {
    for (const CodeName& entry : kCodeNames)
        if (entry.code == code) {
            CopyCut(dest, capacity, entry.name);
            return;
        }
    FormatWithHex(dest, capacity, u"Unknown hardware exception (", code, u")");
}

} // namespace

// --- CExceptionInfo ---------------------------------------------------------------------------

CExceptionInfo::CExceptionInfo() {
    std::memset(&context, 0, sizeof context);
    std::memset(typeName, 0, sizeof typeName);
    std::memset(message, 0, sizeof message);
    std::memset(&exceptionRecord, 0, sizeof exceptionRecord);
    // The record belongs to the thread that constructs it; the handler later finds, replaces and
    // removes it by this id.
    threadId = platform::CurrentThreadId();
}

CExceptionInfo::CExceptionInfo(const char16_t* type, const char16_t* text) : CExceptionInfo() {
    CopyCut(typeName, kExceptionTypeNameCapacity, type);
    CopyCut(message, kExceptionMessageCapacity, text);
    // The context has to be captured before the stack copy, because its rsp is where the copy
    // starts.
    platform::CaptureContext(context);
    CopyLiveStack(uintptr_t(context.rsp));
}

CExceptionInfo::CExceptionInfo(const StrW& type, const StrW& text) : CExceptionInfo() {
    CopyCut(typeName, kExceptionTypeNameCapacity, type);
    CopyCut(message, kExceptionMessageCapacity, text);
    platform::CaptureContext(context);
    CopyLiveStack(uintptr_t(context.rsp));
}

CExceptionInfo::CExceptionInfo(const char16_t* type, const StrW& text) : CExceptionInfo() {
    CopyCut(typeName, kExceptionTypeNameCapacity, type);
    CopyCut(message, kExceptionMessageCapacity, text);
    platform::CaptureContext(context);
    CopyLiveStack(uintptr_t(context.rsp));
}

CExceptionInfo::CExceptionInfo(const platform::ExceptionRecord& record,
                               const platform::ProcessorContext* systemContext,
                               const platform::ExceptionPointers* stack)
    : CExceptionInfo() {
    exceptionRecord = record;
    // The nested pointer refers to a record this object does not own, so it is not kept. The
    // parameter count is capped as well, so that it cannot exceed the maximum for readers of the
    // stored record.
    exceptionRecord.nested = nullptr;
    if (exceptionRecord.parameterCount > platform::kExceptionMaximumParameters)
        exceptionRecord.parameterCount = platform::kExceptionMaximumParameters;
    flags = kExceptionFlagHardware;
    // The flag tells a context supplied by the system, taken at the fault, from one captured here
    // in the constructor, which describes the reporting code instead.
    if (systemContext) {
        context = *systemContext;
        flags |= kExceptionFlagSystemContext;
    } else {
        platform::CaptureContext(context);
    }
    // Stack words supplied with the fault are preferred to a fresh copy of the running stack. If
    // the allocation fails, the count is not set, but stackTop is still filled in.
    if (stack && stack->stackWords && stack->stackCount > 0) {
        stackCopy = static_cast<uint64_t*>(MemMgrHeapTryAlloc(size_t(stack->stackCount) * sizeof(uint64_t)));
        if (stackCopy) {
            std::memcpy(stackCopy, stack->stackWords, size_t(stack->stackCount) * sizeof(uint64_t));
            stackCount = stack->stackCount;
        }
        stackTop = stack->stackTop;
    } else {
        CopyLiveStack(uintptr_t(context.rsp));
    }
    WriteCodeName(typeName, kExceptionTypeNameCapacity, record.code);
    if (record.code == platform::kExceptionAccessViolation) {
        // Parameter 0 tells writing (nonzero) from reading and parameter 1 is the address; a
        // missing one counts as zero. Parameters {1, 0x10} give "Access violation writing at
        // $00000010". ExceptionDescribeFault builds the same text and must be kept in step.
        bool writing = record.parameterCount > 0 && record.parameters[0] != 0;
        uint64_t address = record.parameterCount > 1 ? record.parameters[1] : 0;
        FormatWithHex(message, kExceptionMessageCapacity,
                      writing ? u"Access violation writing at " : u"Access violation reading at ", address,
                      u"");
    } else {
        CopyCut(message, kExceptionMessageCapacity, typeName);
    }
}

CExceptionInfo::CExceptionInfo(const CExceptionInfo& other)
    : CObject(other), context(other.context), exceptionRecord(other.exceptionRecord), flags(other.flags),
      stackCopy(other.stackCopy), stackTop(other.stackTop), stackCount(other.stackCount),
      threadId(other.threadId) {
    std::memcpy(typeName, other.typeName, sizeof typeName);
    std::memcpy(message, other.message, sizeof message);
    // The copy owns the stack words from now on.
    CExceptionInfo& source = const_cast<CExceptionInfo&>(other);
    // Without this both destructors would free the same words. As a result, copying an exception
    // strips the source of its stack words although it is passed as const; its other fields stay
    // as they were.
    source.stackCopy = nullptr;
    source.stackCount = 0;
}

CExceptionInfo::~CExceptionInfo() {
    MemMgrHeapFree(stackCopy);
}

// A record without its stack copy is still worth keeping: allocation failures leave it empty. The
// copy never asks the out-of-memory reaction: that reaction builds a CException, which would come
// back here and recurse until the stack runs out.
void CExceptionInfo::CopyLiveStack(uintptr_t from) {
    // Stored before the early return, so the top of the stack is known even when no words are
    // copied.
    stackTop = platform::CurrentThreadStack().top;
    if (from == 0 || stackTop <= from)
        return;
    // Whole 8-byte words only: a top of 0x7000 and a start of 0x6fe0 are 0x20 bytes apart and give
    // 4 words.
    size_t words = (stackTop - from) / 8;
    stackCopy = static_cast<uint64_t*>(MemMgrHeapTryAlloc(words * sizeof(uint64_t)));
    if (stackCopy)
        stackCount = int64_t(platform::CopyStackWords(from, stackTop, stackCopy, words));
}

// --- CException -------------------------------------------------------------------------------

CException::CException(const char16_t* text) : CExceptionInfo(u"CException", text) {
    // Linking comes last, when the base with its texts and stack copy is complete, so other
    // threads walking the live list meet only exceptions whose information is filled in.
    LinkLive();
}

CException::CException(const StrW& text) : CExceptionInfo(u"CException", text) {
    LinkLive();
}

CException::CException(int32_t errorCode, const char16_t* text) : CExceptionInfo(u"CException", text), code(errorCode) {
    LinkLive();
}

CException::CException(int32_t errorCode, const StrW& text) : CExceptionInfo(u"CException", text), code(errorCode) {
    LinkLive();
}

// A copy is not linked into the live list, so IsLive answers false for it. It also takes over the
// stack words through the base's copy constructor.
CException::CException(const CException& other) : CExceptionInfo(other), code(other.code) {}

// Unlinking runs before the base is destroyed. For a copy, or an exception built before the
// handler started, the search finds nothing and changes nothing.
CException::~CException() {
    if (CExceptionHandler* handler = theHandler.load())
        handler->UnlinkLive(this);
}

void CException::LinkLive() {
    if (CExceptionHandler* handler = theHandler.load())
        handler->LinkLive(this);
}

// --- CExceptionHandler ------------------------------------------------------------------------

CExceptionHandler::~CExceptionHandler() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    while (recorded) {
        CExceptionInfo* info = recorded;
        recorded = info->next;
        delete info;
    }
    // Live exceptions belong to whoever threw or holds them, so they are only detached from one
    // another, not deleted. Their destructors may run later.
    for (CException* e = live; e;) {
        CException* following = e->liveNext;
        e->liveNext = nullptr;
        e = following;
    }
    live = nullptr;
    reaction = nullptr;
    reactionContext = 0;
}

CExceptionInfo* CExceptionHandler::FindByThread(uint32_t thread) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (CExceptionInfo* info = recorded; info; info = info->next)
        if (info->threadId == thread)
            return info;
    return nullptr;
}

uint32_t CExceptionHandler::GetHardwareCount() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return hardwareCount;
}

uint32_t CExceptionHandler::GetSoftwareCount() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return softwareCount;
}

void CExceptionHandler::ShowException(uint32_t thread) {
    // One report at a time for the whole process: a call made meanwhile, from the reaction itself
    // or from another thread, returns at once and leaves its record in the list.
    if (showing.exchange(true))
        return;
    CExceptionInfo* info = nullptr;
    ExceptionReaction react = nullptr;
    uintptr_t reactContext = 0;
    {
        // The record is detached and the reaction read together with its context under the lock,
        // which is released before the report. A message box left open therefore does not keep
        // other threads from recording.
        std::lock_guard<std::recursive_mutex> guard(lock);
        for (CExceptionInfo** link = &recorded; *link; link = &(*link)->next)
            if ((*link)->threadId == thread) {
                info = *link;
                *link = info->next;
                info->next = nullptr;
                break;
            }
        react = reaction;
        reactContext = reactionContext;
    }
    if (!info) {
        // Every way out after the exchange has to reset the flag, or no later exception would be
        // reported.
        showing = false;
        return;
    }
    try {
        if (react)
            react(reactContext, info);
        else
            platform::MessageBoxShow(info->GetMessage(), u"Exception",
                                     platform::kMessageBoxIconStop | platform::kMessageBoxOk);
    } catch (...) {
        // A report that fails still ends here: the exception is deleted either way.
    }
    // The record was already unlinked, so this is its only owner. The reaction's pointer is
    // invalid from here on.
    delete info;
    showing = false;
}

void CExceptionHandler::AddFromSEH(const platform::ExceptionRecord* record) {
    if (!record)
        return;
    try {
        CExceptionInfo* info = nullptr;
        // Held from the IsLive check until the copy is made: a thread destroying that exception
        // has to wait in UnlinkLive, so the object cannot vanish in between.
        std::lock_guard<std::recursive_mutex> guard(lock);
        // Parameter 1 of a C++ throw is the address of the thrown object. It is only compared with
        // the live list's addresses until a match proves it is a CException; only then is it read
        // as one.
        if (record->code == platform::kExceptionCppThrow &&
            record->flags == platform::kExceptionNoncontinuable && record->parameterCount >= 2 &&
            IsLive(reinterpret_cast<const void*>(record->parameters[1])))
            info = ObjectCreate<CExceptionInfo>(
                reinterpret_cast<const CException*>(record->parameters[1])->Info());
        else if (record->code == platform::kExceptionHostRaise &&
                 record->flags == platform::kExceptionNoncontinuable && record->parameterCount == 7)
            return; // such an exception arrives through AddRecord
        // Throws of other types, and of objects not in the live list, end here as plain records.
        // They carry the hardware flag and so add to hardwareCount.
        if (!info)
            info = ObjectCreate<CExceptionInfo>(*record, nullptr, nullptr);
        if (info)
            Record(info);
    } catch (...) {
        // Out of memory: nothing is recorded.
    }
}

void CExceptionHandler::AddRecord(const StrW& type, const StrW& text) {
    try {
        if (CExceptionInfo* info = ObjectCreate<CExceptionInfo>(type, text))
            Record(info);
    } catch (...) {
    }
}

void CExceptionHandler::RemoveByThread(uint32_t thread) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Walking the links rather than the nodes lets the first record be removed like the others.
    // One match is enough, since Record keeps at most one per thread.
    for (CExceptionInfo** link = &recorded; *link; link = &(*link)->next)
        if ((*link)->threadId == thread) {
            CExceptionInfo* info = *link;
            *link = info->next;
            delete info;
            return;
        }
}

void CExceptionHandler::AddFromSystem(const platform::ExceptionPointers& fault) {
    if (!fault.record)
        return;
    try {
        // The fault is passed twice over: its context becomes the record's context, and its stack
        // words, when present, replace a copy of the running stack.
        if (CExceptionInfo* info = ObjectCreate<CExceptionInfo>(*fault.record, fault.context, &fault))
            Record(info);
    } catch (...) {
    }
}

void CExceptionHandler::AddException(const CException& exception) {
    try {
        std::lock_guard<std::recursive_mutex> guard(lock);
        // The copy keeps the thread id of the exception, so it is filed under the thread that
        // constructed it, and it takes over the stack words, leaving `exception` without them.
        if (CExceptionInfo* info = ObjectCreate<CExceptionInfo>(exception.Info()))
            Record(info);
    } catch (...) {
    }
}

void CExceptionHandler::SetReaction(ExceptionReaction newReaction, uintptr_t context) {
    // The function and its context change together under the lock, so ShowException cannot pair a
    // new function with an old context. A null reaction brings back the message box.
    std::lock_guard<std::recursive_mutex> guard(lock);
    reaction = newReaction;
    reactionContext = context;
}

bool CExceptionHandler::IsLive(const void* object) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (CException* e = live; e; e = e->liveNext)
        if (static_cast<const void*>(e) == object)
            return true;
    return false;
}

// Takes ownership of `info`. The lock is recursive because RemoveByThread takes it again, as do
// callers that already hold it. The counters only grow: two software exceptions on one thread
// leave one record but a softwareCount of 2.
void CExceptionHandler::Record(CExceptionInfo* info) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    RemoveByThread(info->threadId);
    info->next = recorded;
    recorded = info;
    if (info->flags & kExceptionFlagHardware)
        ++hardwareCount;
    else
        ++softwareCount;
}

void CExceptionHandler::LinkLive(CException* exception) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    exception->liveNext = live;
    live = exception;
}

void CExceptionHandler::UnlinkLive(CException* exception) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (CException** link = &live; *link; link = &(*link)->liveNext)
        if (*link == exception) {
            *link = exception->liveNext;
            exception->liveNext = nullptr;
            return;
        }
}

// --- the process-wide handler -----------------------------------------------------------------

void ExceptionHandlerStart() {
    if (theHandler.load())
        return;
    // The handler is published before the fault handling is installed, so a fault arriving
    // straight afterwards already finds somewhere to be recorded.
    theHandler = ObjectCreate<CExceptionHandler>();
    platform::HardwareFaultsInstall();
}

void ExceptionHandlerStop() {
    platform::HardwareFaultsRemove();
    // The pointer becomes null before the destructor runs, so exceptions destroyed later skip the
    // unlinking instead of reaching a deleted handler.
    delete theHandler.exchange(nullptr);
}

CExceptionHandler* ExceptionHandlerInstance() {
    return theHandler.load();
}

void ExceptionDescribeFault(const platform::ExceptionRecord& record, char16_t* typeName, int32_t typeCapacity,
                            char16_t* message, int32_t messageCapacity) {
    // Works in the caller's buffers and on the stack only. For codes other than an access
    // violation the message repeats `typeName`, already cut to `typeCapacity`.
    WriteCodeName(typeName, typeCapacity, record.code);
    if (record.code == platform::kExceptionAccessViolation) {
        bool writing = record.parameterCount > 0 && record.parameters[0] != 0;
        uint64_t address = record.parameterCount > 1 ? record.parameters[1] : 0;
        FormatWithHex(message, messageCapacity,
                      writing ? u"Access violation writing at " : u"Access violation reading at ", address, u"");
    } else {
        CopyCut(message, messageCapacity, typeName);
    }
}

int32_t ExceptionRecordFilter(const platform::ExceptionPointers& fault) {
    if (CExceptionHandler* handler = theHandler.load())
        handler->AddFromSystem(fault);
    // The answer does not depend on recording: the handler block runs even when no handler exists
    // or the record could not be allocated.
    return 1;
}
