// The application record: command-line tokenizing, parameters, module path and the out-of-memory
// reaction that the library start installs.
#include "foundation/core/Application.h"

#include "foundation/core/Exception.h"
#include "foundation/core/ExceptionGuard.h"
#include "foundation/core/MemMgr.h"
#include "foundation/core/Object.h"
#include "platform/ProcessInfo.h"
#include "platform/ThreadStack.h"

#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Splits a whole line by calling CmdLineNextToken until the cursor, which the call moves forward,
// stands on the terminator. The buffer has room for the full line and its terminator, since a
// token cannot be longer than its line.
std::vector<std::u16string> Tokenize(const char16_t* text) {
    std::u16string buffer(std::char_traits<char16_t>::length(text) + 1, u'\0');
    std::vector<std::u16string> tokens;
    const char16_t* cursor = text;
    while (*cursor) {
        int32_t length = CmdLineNextToken(cursor, buffer.data());
        // The returned length must agree with where the token was terminated.
        EXPECT_EQ(length, int32_t(std::char_traits<char16_t>::length(buffer.data())));
        // Blanks at the end and a lone pair of quotes both give a token of length 0; these are
        // dropped here, so the cases below list no empty tokens.
        if (length > 0) tokens.emplace_back(buffer.data(), size_t(length));
    }
    return tokens;
}

// Used just for failure messages. Units are narrowed one by one, so text outside ASCII does not
// survive.
std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// Quotes are removed and decide whether a blank separates, so a"b c"d is the one token ab cd. A
// quote that is not closed runs to the end of the line. Backslashes are ordinary characters, and
// the control characters 0x01 and 0x1F separate just as a space does.
TEST(CommandLine, TokenizerCases) {
    struct Case {
        const char16_t* line;
        std::vector<std::u16string> tokens;
    } cases[] = {
        {u"prog.exe -lang nl", {u"prog.exe", u"-lang", u"nl"}},
        {u"\"C:\\Program Files\\prog.exe\" \"a b\" c", {u"C:\\Program Files\\prog.exe", u"a b", u"c"}},
        {u"prog.exe \"\" x", {u"prog.exe", u"x"}},
        {u"prog.exe a\"b c\"d", {u"prog.exe", u"ab cd"}},
        {u"prog.exe \"abc", {u"prog.exe", u"abc"}},
        {u"prog.exe \t a\t\tb  \t ", {u"prog.exe", u"a", u"b"}},
        {u"prog.exe \"\"\"\"y", {u"prog.exe", u"y"}},
        {u"prog.exe a\"\"b", {u"prog.exe", u"ab"}},
        {u"\x01prog\x1f"
         u"x",
         {u"prog", u"x"}},
        {u"   ", {}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> tokens = Tokenize(c.line);
        EXPECT_EQ(tokens, c.tokens) << "line: " << Narrow(c.line);
    }
}

// Skipping the blanks must also take the cursor to the end, or a loop over tokens would not
// finish. The buffer is terminated even when there is no token.
TEST(CommandLine, TokenOfOnlyBlanksIsEmpty) {
    char16_t buffer[8];
    const char16_t* cursor = u"  \t ";
    EXPECT_EQ(CmdLineNextToken(cursor, buffer), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(*cursor, 0);
}

class Application : public StartedLibrary {};

// The line has four tokens. The quoted program path is dropped as the first one and the empty
// quotes are skipped, which leaves two names in a list the caller supplies.
TEST_F(Application, ParametersFromACommandLineDropTheProgramPath) {
    SApplication* app = ApplicationGet();
    ASSERT_NE(app, nullptr);
    CStrWList<void> own(true);
    ApplicationParamsFromCommandLine(own, u"\"C:\\My Programs\\prog.exe\" \"a b\" \"\" c");
    ASSERT_EQ(own.count, 2);
    EXPECT_EQ(own.Name(0), u"a b");
    EXPECT_EQ(own.Name(1), u"c");
}

TEST_F(Application, RecordHoldsTheProcessArgumentsExecutableAndThread) {
    SApplication* app = ApplicationGet();
    ASSERT_NE(app, nullptr);
    std::vector<std::string> arguments = platform::ProcessArguments();
    // Builds what the record should hold from the process arguments: without the program at index
    // 0, and without empty arguments, because the tokenizer drops those too.
    std::vector<std::string> expected;
    for (size_t i = 1; i < arguments.size(); ++i)
        if (!arguments[i].empty()) expected.push_back(arguments[i]);
    ASSERT_NE(app->params, nullptr);
    ASSERT_EQ(app->params->count, int32_t(expected.size()));
    for (int32_t i = 0; i < app->params->count; ++i)
        EXPECT_EQ(StrW(expected[size_t(i)].c_str(), -1, 65001), app->params->Name(i));
    ASSERT_NE(app->modulePath, nullptr);
    EXPECT_EQ(*app->modulePath, StrW(platform::ProcessExecutablePath().c_str(), -1, 65001))
        << "the executable's path, not the library's";
    EXPECT_EQ(app->mainThreadId, platform::CurrentThreadId());
    EXPECT_EQ(app->errorMode, 0x8001u);
}

TEST_F(Application, FindParamIgnoresTheCaseOfLatinLetters) {
    SApplication* app = ApplicationGet();
    ASSERT_NE(app, nullptr);
    // The record's own list, extended for the test; the finalizer frees it.
    ApplicationParamsFromCommandLine(*app->params, u"prog -lang nl -Exception \u00e9t\u00e9");
    // Starts at a value that is neither an index nor the -1 of a miss, so a call that leaves it
    // untouched is noticed.
    int32_t index = -2;
    EXPECT_TRUE(ApplicationFindParam(u"-LANG", index));
    EXPECT_EQ(app->params->Name(index), u"-lang");
    EXPECT_TRUE(ApplicationFindParam(u"-exception", index));
    EXPECT_FALSE(ApplicationFindParam(u"\u00c9T\u00c9", index)) << "only A to Z fold";
    EXPECT_EQ(index, -1);
    // The accented letters match exactly here and the T folds to t. In the miss above the accented
    // capitals differ from the stored small letters.
    EXPECT_TRUE(ApplicationFindParam(u"\u00e9T\u00e9", index));
}

TEST_F(Application, AnExhaustedHeapThrowsOutOfMemory) {
    MemMgrFailNextAllocations(1);
    try {
        void* block = MemMgrHeapAlloc(64);
        // Reached just when the allocation wrongly returns; the block is freed so that the test
        // reports one failure and not a leak as well.
        MemMgrHeapFree(block);
        ADD_FAILURE() << "the allocation returned";
    } catch (const CException& e) {
        EXPECT_EQ(StrW(e.GetMessage()), StrW(u"Out of memory"));
    }
    struct Probe : CObject {};
    MemMgrFailNextAllocations(1);
    // Creating an object goes through the same reaction, so a failed allocation arrives as an
    // exception here too.
    EXPECT_THROW(ObjectCreate<Probe>(), CException) << "no caller sees a null block any more";
}

// With every allocation failing, the reaction's own exception asked the heap for its stack copy, which
// called the reaction again: 100,000 failures ended in a stack overflow.
TEST_F(Application, OutOfMemoryIsThrownOnceWhenNothingCanBeAllocated) {
    struct Probe : CObject {};
    // Kept outside the try block so that it can be compared after the heap works again.
    std::u16string message;
    // Failures continue until they are switched off below, so the reaction has to build and throw
    // its exception without any heap memory.
    MemMgrFailNextAllocations(INT32_MAX);
    try {
        MemMgrHeapAlloc(64);
        ADD_FAILURE() << "the allocation returned";
    } catch (const CException& e) {
        message = e.GetMessage();
        EXPECT_EQ(e.GetStackCount(), 0) << "the stack copy needs memory the heap does not have";
    }
    EXPECT_THROW(ObjectCreate<Probe>(), CException);
    EXPECT_THROW(StrW(u"text"), CException);
    // Guarded frames: the escaping exception is still reported as a failed body, not a crash.
    EXPECT_FALSE(ExceptionGuardedAndShown([] { MemMgrHeapAlloc(16); }));
    bool caught = false;
    try {
        // ExceptionGuarded lets the exception go on to its caller, whereas
        // ExceptionGuardedAndShown ends it and returns false.
        ExceptionGuarded([] { ObjectCreate<Probe>(); });
    } catch (const CException&) {
        caught = true;
    }
    // Switched off before the remaining checks and the fixture's clean-up, which may need the
    // heap.
    MemMgrFailNextAllocations(0);
    EXPECT_TRUE(caught);
    EXPECT_EQ(message, u"Out of memory");
}

// Uses no fixture, because it has to look at the state before LibStart and after LibEnd.
TEST(ApplicationLifetime, StartMakesTheRecordFirstAndEndDestroysIt) {
    EXPECT_EQ(ApplicationGet(), nullptr);
    int32_t index = 5;
    // A lookup with no record is allowed: it finds nothing and sets the index to -1, as any miss
    // does.
    EXPECT_FALSE(ApplicationFindParam(u"x", index));
    EXPECT_EQ(index, -1);
    LibStart();
    EXPECT_NE(ApplicationGet(), nullptr);
    // Finalizers run from the last to the first, so the record in slot 0 is still there while the
    // others do their work.
    EXPECT_EQ(LibFinalizerAt(0), ApplicationDestroy) << "the first finalizer, so it runs last";
    LibEnd();
    EXPECT_EQ(ApplicationGet(), nullptr);
}

} // namespace
