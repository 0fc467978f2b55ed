// The exported searches as the library calls them: what they do when the heap runs out.
#include "korvanel/foundation/Directories.h"

#include "foundation/core/Exception.h"
#include "foundation/core/LibInit.h"
#include "foundation/core/MemMgr.h"
#include "foundation/containers/StrWList.h"
#include "foundation/exports/Handles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// An exhausted heap fails with std::bad_alloc before the library starts and with the library's
// out-of-memory exception after: the exports stop the first, the host receives the second.
TEST(DirectoriesExports, SearchesMeetAnExhaustedHeap) {
    TempFolder temp;
    temp.Write("a.txt", "");
    temp.MakeFolder("d");
    StrW folder = temp.W();
    StrW masks(u"*.txt");
    CStrWList<void> list;
    MemMgrFailNextAllocations(100);
    EXPECT_NO_THROW(FindFiles(&folder, &masks, true, ToStrWListHandle(&list)));
    EXPECT_NO_THROW(FindDirs(&folder, ToStrWListHandle(&list)));
    MemMgrFailNextAllocations(0);
    EXPECT_EQ(list.count, 0);

    LibStart();
    MemMgrFailNextAllocations(100);
    EXPECT_THROW(FindFiles(&folder, &masks, true, ToStrWListHandle(&list)), CException);
    MemMgrFailNextAllocations(0);
    LibEnd();
}

} // namespace
