// Program information: the values given at the application start, the null-GUID refusal and the
// getter outside the started library.
#include "foundation/core/ProgInfo.h"

#include "foundation/core/Exception.h"
#include "korvanel/foundation/ProgramInfo.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

namespace {

// Checks the program information object from its creation to the end of the library. The first
// test hands ProgInfoCreate its values, reads them back through the getters, then ends and
// restarts the library to see the object go. The second passes a null GUID and expects an
// exception with no object left behind.
class ProgInfo : public StartedLibrary {};

TEST_F(ProgInfo, HoldsWhatTheStartGaveIt) {
    EXPECT_EQ(GetProgInfo(), nullptr) << "before the application start";
    GUID guid = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    CProgInfo* info = ProgInfoCreate(guid, StrW(u"Solvard 5 Velquist"), 0x05010002, StrW(u"/opt/prog\\"),
                                     EncodeDate(2010, 1, 1));
    // Both pointers are compared as CObject*, so the handle has to be the address of the object's
    // CObject base.
    EXPECT_EQ(reinterpret_cast<CObject*>(GetProgInfo()), static_cast<CObject*>(info));
    EXPECT_EQ(*info->GetVersion(), 0x05010002u);
    // Dates count days from 30 December 1899, which puts 1 January 2010 at 40179.
    EXPECT_EQ(info->GetReleaseDate(), 40179.0);
    EXPECT_EQ(*info->GetProgName(), u"Solvard 5 Velquist");
    EXPECT_EQ(*info->GetRootDir(), u"/opt/prog\\");
    EXPECT_TRUE(GUIDEquals(*info->GetGUID(), guid));
    LibEnd();
    EXPECT_EQ(GetProgInfo(), nullptr);
    EXPECT_EQ(ProgInfoInstance(), nullptr);
    // Started again so that the test leaves the library as it found it.
    LibStart();
}

TEST_F(ProgInfo, NullGUIDIsRefused) {
    try {
        ProgInfoCreate(kGUIDNull, StrW(u"p"), 0, StrW(), 0);
        FAIL() << "a null GUID was taken";
    } catch (CException& e) {
        EXPECT_EQ(std::u16string(e.GetMessage()), u"aProgGUID should not be equal to GUID_NULL");
    }
    EXPECT_EQ(ProgInfoInstance(), nullptr);
}

} // namespace
