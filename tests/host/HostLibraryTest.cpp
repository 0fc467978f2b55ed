// A host program's view: only the public headers and libKorvanel.so.
#include "HostSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <unistd.h>

extern "C" int CHostRoundTrip(void);

namespace {

class Host : public HostStartedTest {};

TEST(HostStart, StartEndStartAgain) {
    MvLibInitialize(nullptr, "Korvanel.dll");
    MvLibInitialize(nullptr, "Korvanel.dll");
    MvLibFinalize();
    MvLibInitialize(nullptr, "Korvanel.dll");
    StrW* s = StrWCreate(u"x", 1);
    ASSERT_NE(s, nullptr);
    StrWDelete(s);
    MvLibFinalize();
    MvLibFinalize();
}

TEST(HostStart, CallerWrittenInC) { EXPECT_TRUE(CHostRoundTrip()); }

TEST_F(Host, StringsCrossAsRecords) {
    StrW* s = StrWCreate(u"abc\0def", 5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 5);
    EXPECT_EQ(std::memcmp(s->chars, u"abc\0d", 5 * sizeof(char16_t)), 0);
    EXPECT_EQ(s->chars[5], 0);
    StrWDelete(s);

    StrW* empty = StrWCreate(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->length, 0);
    EXPECT_EQ(empty->chars[0], 0);
    StrWDelete(empty);
    StrWDelete(nullptr);
    EXPECT_EQ(StrWCreate(u"a", -1), nullptr);
}

TEST_F(Host, HeapExports) {
    EXPECT_FALSE(IsDebugBuild());
    void* block = MemMgrMalloc(0);
    ASSERT_NE(block, nullptr);
    block = MemMgrRealloc(block, 64);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, 64);
    EXPECT_EQ(MemMgrRealloc(block, 0), nullptr);
    MemMgrFree(nullptr);
    ObjectDelete(nullptr);
}

} // namespace

namespace {

int32_t CountingHook(void* context, const char16_t*, const char16_t*, uint32_t) {
    ++*static_cast<int*>(context);
    return 2;
}

TEST_F(Host, LanguagesAndErrorTexts) {
    uint32_t savedSet = GetAvailableLanguages();
    int32_t savedLanguage = GetCurrentLanguage();
    SetAvailableLanguages(0x03);
    SetCurrentLanguage(2);
    EXPECT_EQ(GetCurrentLanguage(), 2);
    EXPECT_EQ(GetAvailableLanguageCount(), 2);
    EXPECT_TRUE(InLanguages(2, GetAvailableLanguages()));
    EXPECT_EQ(std::u16string(ErrorToStr(0x9)), u"Toegang geweigerd");
    EXPECT_EQ(std::u16string(LanguageToStrLocal(2)), u"Nederlands");
    EXPECT_EQ(std::u16string(LanguageToLanguageID(8)), u"se");
    EXPECT_EQ(std::u16string(LanguageToStr(3)), u"German");
    StrW code{2, const_cast<char16_t*>(u"DE")};
    EXPECT_EQ(LanguageIDToLanguage(&code), 3);
    StrW name{7, const_cast<char16_t*>(u"Swedish")};
    EXPECT_EQ(StrToLanguage(&name), 8);
    EXPECT_EQ(StrToLanguage(nullptr), 0);
    SetAvailableLanguages(savedSet | 1);
    SetCurrentLanguage(savedLanguage);
    SetAvailableLanguages(savedSet);
    EXPECT_EQ(std::u16string(ErrorToStr(-5)), u"Unspecified");
}

TEST_F(Host, ExceptionHandlerCallsTolerateNull) {
    // The application start creates the handler; a null handle is refused quietly.
    KvExceptionRecord record{};
    record.code = 0xC0000005;
    ExceptionHandlerAddFromSEH(nullptr, &record);
    ExceptionHandlerAddRecord(nullptr, nullptr, nullptr);
    ExceptionHandlerShowException(nullptr, 0);
    if (KvExceptionHandler* handler = ExceptionHandlerGet()) {
        ExceptionHandlerAddFromSEH(handler, nullptr);
        ExceptionHandlerShowException(handler, 0);
    }
    int calls = 0;
    MessageBoxSetHook(CountingHook, &calls);
    MessageBoxSetHook(nullptr, nullptr);
    EXPECT_EQ(calls, 0);
}

} // namespace

namespace {

struct ShownMessage {
    int calls = 0;
    std::u16string text, caption;
};

int32_t RecordingHook(void* context, const char16_t* text, const char16_t* caption, uint32_t) {
    auto* shown = static_cast<ShownMessage*>(context);
    ++shown->calls;
    shown->text = text;
    shown->caption = caption;
    return 1;
}

TEST_F(Host, HostExceptionIsRecordedAndShownOnce) {
    KvExceptionHandler* handler = ExceptionHandlerGet();
    ASSERT_NE(handler, nullptr) << "the library start creates the handler";
    ShownMessage shown;
    MessageBoxSetHook(RecordingHook, &shown);
    StrW typeName{9, const_cast<char16_t*>(u"EHostFail")};
    StrW message{12, const_cast<char16_t*>(u"disk is gone")};
    ExceptionHandlerAddRecord(handler, &typeName, &message);
    uint32_t self = uint32_t(gettid());
    ExceptionHandlerShowException(handler, self);
    ExceptionHandlerShowException(handler, self);
    MessageBoxSetHook(nullptr, nullptr);
    EXPECT_EQ(shown.calls, 1) << "the record is deleted once shown";
    EXPECT_EQ(shown.text, u"disk is gone");
    EXPECT_EQ(shown.caption, u"Exception");
}

} // namespace
