// CException, the exception information and the handler's records, counters and reports.
#include "foundation/core/Exception.h"
#include "foundation/core/ExceptionGuard.h"
#include "platform/MessageBox.h"
#include "platform/ThreadStack.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Makes EXPECT_EQ compare characters and not the addresses of two texts.
std::u16string ExceptionHandlerText(const char16_t* text) {
    return text;
}

// Holds copies of the texts, because the record that supplied them is deleted once it has been
// shown.
struct ShownBox {
    std::u16string text, caption;
    uint32_t style;
};

// The hook is a plain function and gets a null context here, so it reaches the running test's
// boxes through this pointer. The fixture sets it and clears it again.
std::vector<ShownBox>* shownBoxes = nullptr;

// Stands in for the real message box: it notes the call and answers at once, so no test waits for
// a user.
int32_t RecordBox(void*, const char16_t* text, const char16_t* caption, uint32_t style) {
    shownBoxes->push_back({text, caption, style});
    return platform::kAnswerOk;
}

class ExceptionHandler : public StartedLibrary {
protected:
    // The library comes first and the handler after it. The hook is installed last, once
    // shownBoxes is set, because RecordBox uses that pointer without a check.
    void SetUp() override {
        StartedLibrary::SetUp();
        ExceptionHandlerStart();
        handler = ExceptionHandlerInstance();
        ASSERT_NE(handler, nullptr);
        shownBoxes = &boxes;
        platform::MessageBoxSetHook(RecordBox, nullptr);
    }
    // Undoes the set-up in reverse: the hook goes before the pointer it uses, and the handler
    // stops while the library is still running.
    void TearDown() override {
        platform::MessageBoxSetHook(nullptr, nullptr);
        shownBoxes = nullptr;
        ExceptionHandlerStop();
        StartedLibrary::TearDown();
    }
    // The handler keeps its records by thread, so most lookups here use the id of the test's own
    // thread.
    uint32_t Me() const { return platform::CurrentThreadId(); }

    CExceptionHandler* handler = nullptr;
    std::vector<ShownBox> boxes;
};

// The record starts zeroed, so parameters that are not given read as 0 and the count matches the
// list. There is no range check: the list must fit into the record's parameter array.
platform::ExceptionRecord MakeRecord(uint32_t code, uint32_t flags,
                                     std::initializer_list<uintptr_t> parameters) {
    platform::ExceptionRecord record{};
    record.code = code;
    record.flags = flags;
    for (uintptr_t p : parameters)
        record.parameters[record.parameterCount++] = p;
    return record;
}

TEST_F(ExceptionHandler, ThrownExceptionCarriesTextsContextAndStack) {
    try {
        throw CException(u"StrToGUID: invalid GUID");
    } catch (const CException& e) {
        EXPECT_EQ(ExceptionHandlerText(e.GetTypeName()), u"CException");
        EXPECT_EQ(ExceptionHandlerText(e.GetMessage()), u"StrToGUID: invalid GUID");
        EXPECT_EQ(e.GetThreadId(), Me());
        EXPECT_EQ(e.GetFlags(), 0u);
        EXPECT_NE(e.Info().context.rsp, 0u);
        EXPECT_NE(e.Info().context.rip, 0u);
        EXPECT_EQ(e.Info().context.contextFlags, 0u);
        ASSERT_NE(e.GetStackCopy(), nullptr);
        // The copy covers the stack from rsp up to its top in words of 8 bytes; a distance of
        // 0x400 bytes would give 128 words.
        EXPECT_EQ(uint64_t(e.GetStackCount()), (e.GetStackTop() - e.Info().context.rsp) / 8);
        EXPECT_EQ(e.GetStackTop(), platform::CurrentThreadStack().top);
        // No structured exception is behind a plain throw, so the record inside stays empty.
        EXPECT_EQ(e.Info().exceptionRecord.code, 0u);
        // While it exists, a thrown exception is listed by its address. AddFromSEH depends on this
        // to recognise it.
        EXPECT_TRUE(handler->IsLive(&e));
    }
}

// The inner handlers name CObject and CExceptionInfo and would be tried first. The exception has
// to pass them both, so code that wants to catch it must name CException.
TEST_F(ExceptionHandler, CaughtOnlyAsItself) {
    int caughtAsItself = 0;
    try {
        try {
            throw CException(StrW(u"x"));
        } catch (const CObject&) {
            ADD_FAILURE() << "caught as CObject";
        }
    } catch (const CException&) {
        ++caughtAsItself;
    }
    try {
        try {
            throw CException(StrW(u"x"));
        } catch (const CExceptionInfo&) {
            ADD_FAILURE() << "caught as CExceptionInfo";
        }
    } catch (const CException&) {
        ++caughtAsItself;
    }
    EXPECT_EQ(caughtAsItself, 2);
}

TEST_F(ExceptionHandler, TextsAreCutToFit) {
    std::u16string longText(300, u'm');
    // Index 254 is the last unit that fits in 255. The different letter there shows a cut that
    // comes one unit too early.
    longText[254] = u'E';
    CException e(longText.c_str());
    EXPECT_EQ(ExceptionHandlerText(e.GetMessage()), longText.substr(0, 255));

    // A record has two limits: 63 units for the type name and 255 for the message. Longer texts
    // are shortened without an error.
    handler->AddRecord(StrW(std::u16string(100, u't').c_str()), StrW(longText.c_str()));
    CExceptionInfo* info = handler->FindByThread(Me());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(ExceptionHandlerText(info->GetTypeName()), std::u16string(63, u't'));
    EXPECT_EQ(ExceptionHandlerText(info->GetMessage()), longText.substr(0, 255));
}

// The stack copy has one owner at a time. Copying moves the pointer and count to the new object
// and leaves null and 0 behind, so the block is not freed twice.
TEST_F(ExceptionHandler, CopyTakesTheStackAndIsNotLive) {
    CException original(u"original");
    // Read before the copy is made, because afterwards the original no longer has them.
    const uint64_t* words = original.GetStackCopy();
    int64_t count = original.GetStackCount();
    ASSERT_NE(words, nullptr);
    {
        CException copy(original);
        EXPECT_EQ(copy.GetStackCopy(), words);
        EXPECT_EQ(copy.GetStackCount(), count);
        EXPECT_EQ(original.GetStackCopy(), nullptr);
        EXPECT_EQ(original.GetStackCount(), 0);
        EXPECT_EQ(ExceptionHandlerText(copy.GetMessage()), u"original");
        // A copy is not entered in the live list, and its end must not remove the original from
        // it, as the check after the block shows.
        EXPECT_FALSE(handler->IsLive(&copy));
        EXPECT_TRUE(handler->IsLive(&original));
    }
    EXPECT_TRUE(handler->IsLive(&original));
}

TEST_F(ExceptionHandler, DestroyedExceptionLeavesTheLiveList) {
    // Kept as a bare address: it is looked up after the exception is gone, so it must not be read
    // through.
    const void* address = nullptr;
    {
        CException e(u"gone");
        address = &e;
        EXPECT_TRUE(handler->IsLive(address));
    }
    EXPECT_FALSE(handler->IsLive(address));
}

// A thread has at most one record, and a new one takes the place of the old. The counters go on
// counting what was added, so they can exceed the number of records.
TEST_F(ExceptionHandler, LaterRecordOfAThreadReplacesTheEarlierButBothCount) {
    handler->AddRecord(StrW(u"EFirst"), StrW(u"first"));
    handler->AddRecord(StrW(u"ESecond"), StrW(u"second"));
    CExceptionInfo* info = handler->FindByThread(Me());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(ExceptionHandlerText(info->GetTypeName()), u"ESecond");
    EXPECT_EQ(handler->GetSoftwareCount(), 2u);
    EXPECT_EQ(handler->GetHardwareCount(), 0u);

    platform::ExceptionRecord av = MakeRecord(0xC0000005, 0, {0, 0x10});
    handler->AddFromSEH(&av);
    handler->AddFromSEH(&av);
    EXPECT_EQ(handler->GetHardwareCount(), 2u);
    // The record from AddFromSEH has replaced the one made by AddRecord: both kinds share the
    // thread's single place.
    EXPECT_EQ(ExceptionHandlerText(handler->FindByThread(Me())->GetTypeName()), u"Access violation");
}

TEST_F(ExceptionHandler, RecordsOfDifferentThreadsStayApart) {
    uint32_t other = 0;
    // The join makes sure that the id is written and the record is added before either is used
    // below.
    std::thread([&] {
        other = platform::CurrentThreadId();
        handler->AddRecord(StrW(u"EOther"), StrW(u"other thread"));
    }).join();
    handler->AddRecord(StrW(u"EMine"), StrW(u"mine"));
    ASSERT_NE(other, Me());
    ASSERT_NE(handler->FindByThread(other), nullptr);
    EXPECT_EQ(ExceptionHandlerText(handler->FindByThread(other)->GetMessage()), u"other thread");
    EXPECT_EQ(ExceptionHandlerText(handler->FindByThread(Me())->GetMessage()), u"mine");
    // Removes the record of the given thread and leaves this thread's in place.
    handler->RemoveByThread(other);
    EXPECT_EQ(handler->FindByThread(other), nullptr);
    EXPECT_NE(handler->FindByThread(Me()), nullptr);
}

// For an access violation, parameter 0 chooses reading (0) or writing (1) and parameter 1 is the
// address. It is printed with at least eight hex digits and more when needed: 0x10 becomes
// $00000010, while 0x7fff12345678 keeps its twelve. An unknown code puts its number in both texts.
TEST_F(ExceptionHandler, StructuredExceptionTranslation) {
    struct Case {
        platform::ExceptionRecord record;
        const char16_t* typeName;
        const char16_t* message;
    };
    const Case cases[] = {
        {MakeRecord(0xC0000005, 0, {0, 0x10}), u"Access violation", u"Access violation reading at $00000010"},
        {MakeRecord(0xC0000005, 0, {1, 0xdeadbeef}), u"Access violation",
         u"Access violation writing at $deadbeef"},
        {MakeRecord(0xC0000005, 0, {0, 0x7fff12345678}), u"Access violation",
         u"Access violation reading at $7fff12345678"},
        {MakeRecord(0xC0000094, 0, {}), u"Integer divide by zero", u"Integer divide by zero"},
        {MakeRecord(0xC00000FD, 0, {1, 0x1000}), u"Stack overflow", u"Stack overflow"},
        {MakeRecord(0x12345678, 0, {}), u"Unknown hardware exception ($12345678)",
         u"Unknown hardware exception ($12345678)"},
        // A thrown object that is not a live CException.
        {MakeRecord(0xE06D7363, 1, {0x19930520, 0x1234, 0}), u"Microsoft C++ exception",
         u"Microsoft C++ exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.record.code);
        handler->AddFromSEH(&c.record);
        CExceptionInfo* info = handler->FindByThread(Me());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(ExceptionHandlerText(info->GetTypeName()), c.typeName);
        EXPECT_EQ(ExceptionHandlerText(info->GetMessage()), c.message);
        EXPECT_EQ(info->GetFlags(), kExceptionFlagHardware);
        EXPECT_EQ(info->exceptionRecord.code, c.record.code);
        // Also holds for the cases without parameters, since MakeRecord leaves the unused ones at
        // 0.
        EXPECT_EQ(info->exceptionRecord.parameters[1], c.record.parameters[1]);
        EXPECT_NE(info->GetStackCopy(), nullptr);
    }
    // Each case replaced the record before it but was counted, so the total equals the number of
    // cases.
    EXPECT_EQ(handler->GetHardwareCount(), uint32_t(std::size(cases)));
}

// The second parameter is the address of the thrown object. As that address is in the live list,
// the record takes the object's own type name and message and counts as a software exception. The
// stack copy moves to the record, and the thrown object is left without one.
TEST_F(ExceptionHandler, ThrowRecordOfALiveExceptionRecordsItsCopy) {
    CException thrown(u"thrown");
    platform::ExceptionRecord record = MakeRecord(0xE06D7363, 1, {0x19930520, uintptr_t(&thrown), 0});
    handler->AddFromSEH(&record);
    CExceptionInfo* info = handler->FindByThread(Me());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(ExceptionHandlerText(info->GetTypeName()), u"CException");
    EXPECT_EQ(ExceptionHandlerText(info->GetMessage()), u"thrown");
    EXPECT_EQ(handler->GetSoftwareCount(), 1u);
    EXPECT_NE(info->GetStackCopy(), nullptr);
    EXPECT_EQ(thrown.GetStackCopy(), nullptr);
}

// With this code, flags of 1 and seven parameters, AddFromSEH makes no record and raises neither
// counter, so the same exception is not counted twice when AddRecord reports it. With six
// parameters it is recorded like other structured exceptions.
TEST_F(ExceptionHandler, HostLanguageExceptionRecordIsLeftToAddRecord) {
    platform::ExceptionRecord record = MakeRecord(0x0EEDFADE, 1, {1, 2, 3, 4, 5, 6, 7});
    handler->AddFromSEH(&record);
    EXPECT_EQ(handler->FindByThread(Me()), nullptr);
    EXPECT_EQ(handler->GetHardwareCount() + handler->GetSoftwareCount(), 0u);
    // Other flags or argument counts are an ordinary structured exception of that code.
    record.parameterCount = 6;
    handler->AddFromSEH(&record);
    ASSERT_NE(handler->FindByThread(Me()), nullptr);
    EXPECT_EQ(ExceptionHandlerText(handler->FindByThread(Me())->GetTypeName()), u"Borland Delphi exception");
}

TEST_F(ExceptionHandler, NothingRecordedWithoutMemory) {
    // Both texts are built before the failure is armed, so that it strikes the record itself.
    StrW type(u"E"), message(u"no room");
    MemMgrFailNextAllocations(1);
    handler->AddRecord(type, message);
    EXPECT_EQ(handler->FindByThread(Me()), nullptr);
    // The counter rises just when a record was really made.
    EXPECT_EQ(handler->GetSoftwareCount(), 0u);
}

TEST_F(ExceptionHandler, ShowWithoutReactionUsesTheMessageBoxAndDeletes) {
    // Without a record for the thread there is nothing to show, so no box appears.
    handler->ShowException(Me());
    EXPECT_TRUE(boxes.empty());

    handler->AddRecord(StrW(u"EFail"), StrW(u"Something failed"));
    // The text of the box is the record's message; the type name is not shown. The record is
    // deleted afterwards, so a second call would find nothing.
    handler->ShowException(Me());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Something failed");
    EXPECT_EQ(boxes[0].caption, u"Exception");
    EXPECT_EQ(boxes[0].style, platform::kMessageBoxIconStop | platform::kMessageBoxOk);
    EXPECT_EQ(handler->FindByThread(Me()), nullptr);
}

// The reaction is a plain function with one integer-sized context, so the test passes the address
// of this struct through it to share its state.
struct ReactionLog {
    CExceptionHandler* handler;
    uint32_t otherThread;
    std::u16string seen;
    int calls;
};

// Tries two things at once: a report from within a report, and an exception that leaves the
// reaction.
void Reaction(uintptr_t context, CExceptionInfo* exception) {
    ReactionLog& log = *reinterpret_cast<ReactionLog*>(context);
    ++log.calls;
    log.seen = exception->GetMessage();
    // A report from inside a report does nothing.
    log.handler->ShowException(log.otherThread);
    // ShowException must stop this exception, delete the record it was reporting and be ready for
    // the next report.
    throw CException(u"reaction failed");
}

TEST_F(ExceptionHandler, ReactionReportsOnceEvenWhenItThrows) {
    uint32_t other = 0;
    std::thread([&] {
        other = platform::CurrentThreadId();
        handler->AddRecord(StrW(u"EOther"), StrW(u"waiting"));
    }).join();
    // The handler keeps just the address, so the log has to exist for as long as reports can be
    // made.
    ReactionLog log{handler, other, u"", 0};
    handler->SetReaction(Reaction, reinterpret_cast<uintptr_t>(&log));
    handler->AddRecord(StrW(u"EMine"), StrW(u"reported"));
    handler->ShowException(Me());
    // One call, although the reaction itself asked for another report. The other thread's record
    // is therefore still waiting below.
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.seen, u"reported");
    // A reaction takes the place of the message box, even when the reaction fails.
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(handler->FindByThread(Me()), nullptr);
    EXPECT_NE(handler->FindByThread(other), nullptr);
    // The flag was cleared: the next report runs.
    handler->ShowException(other);
    EXPECT_EQ(log.calls, 2);
    EXPECT_EQ(handler->FindByThread(other), nullptr);
}

// The guard turns an escaping exception into a record, shows it and returns false; a body that
// ends normally gives true and no box.
TEST_F(ExceptionHandler, GuardReportsEscapingExceptions) {
    EXPECT_FALSE(ExceptionGuardedAndShown([] { throw CException(u"escaped"); }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"escaped");

    // An int is not a live CException, so it is shown with the general text for thrown objects and
    // raises the hardware counter, not the software one.
    EXPECT_FALSE(ExceptionGuardedAndShown([] { throw 42; }));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, u"Microsoft C++ exception");

    EXPECT_TRUE(ExceptionGuardedAndShown([] {}));
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(handler->GetSoftwareCount(), 1u);
    EXPECT_EQ(handler->GetHardwareCount(), 1u);
}

// Works without the fixture, since the handler must be absent before the start and after the stop.
TEST(ExceptionHandlerLifetime, NullOutsideStartAndStopDeletesRecords) {
    EXPECT_EQ(ExceptionHandlerInstance(), nullptr);
    // Measured before the library starts, so the last check covers what the library, the handler
    // and the record allocated.
    int64_t before = MemMgrLiveBytes();
    LibStart();
    ExceptionHandlerStart();
    ASSERT_NE(ExceptionHandlerInstance(), nullptr);
    // Left unshown on purpose: stopping the handler has to delete it, or the byte count at the end
    // would differ.
    ExceptionHandlerInstance()->AddRecord(StrW(u"E"), StrW(u"left behind"));
    ExceptionHandlerStop();
    EXPECT_EQ(ExceptionHandlerInstance(), nullptr);
    // Exceptions also work without a handler; they are simply not linked anywhere.
    EXPECT_THROW(throw CException(u"no handler"), CException);
    LibEnd();
    EXPECT_EQ(MemMgrLiveBytes(), before);
}

} // namespace
