// A host program's view: only the public headers and libKorvanel.so.
#include "korvanel/Korvanel.h"

#include <gtest/gtest.h>

#include <cstring>

extern "C" int CHostRoundTrip(void);

namespace {

class Host : public testing::Test {
protected:
    void SetUp() override { MvLibInitialize(nullptr, "Korvanel.dll"); }
    void TearDown() override { MvLibFinalize(); }
};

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
