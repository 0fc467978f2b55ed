// A C++ host catches the library's exception by its type and reads its text and code.
#include "HostSupport.h"

#include "korvanel/Exception.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST_F(HostStartedTest, LibraryExceptionIsCaughtByItsType) {
    bool caught = false;
    try {
        UnitConvert(1, 0xFFFF, 1);
    } catch (const CException& e) {
        caught = true;
        EXPECT_EQ(std::u16string(e.GetMessage()), u"UnitConvert: unknown unit code $0000ffff");
        EXPECT_EQ(std::u16string(e.GetTypeName()), u"CException");
        EXPECT_EQ(e.GetCode(), 0) << "a unit code has no library error code";
    }
    EXPECT_TRUE(caught);
}

// A copy made by a handler that catches by value reads the same.
TEST_F(HostStartedTest, LibraryExceptionCaughtByValueKeepsItsText) {
    std::u16string text;
    try {
        StrW* name = HostStr("furlong");
        struct Free {
            StrW* s;
            ~Free() { StrWDelete(s); }
        } free{name};
        StrToUnit(name);
    } catch (const CException& e) {
        text = e.GetMessage();
    }
    EXPECT_EQ(text, u"StrToUnit: unknown unit 'furlong'");
}

} // namespace
