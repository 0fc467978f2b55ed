// Exported searches and text reads as the library calls them: what they do when the heap runs out.
#include "korvanel/foundation/Directories.h"
#include "korvanel/foundation/Files.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/core/LibInit.h"
#include "foundation/core/MemMgr.h"
#include "foundation/containers/StrWList.h"
#include "foundation/exports/Handles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// An exhausted heap fails with std::bad_alloc before the library starts and with the library's
// out-of-memory exception after: the exports stop both, since a C host cannot catch either.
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
    EXPECT_NO_THROW(FindFiles(&folder, &masks, true, ToStrWListHandle(&list)));
    EXPECT_NO_THROW(FindDirs(&folder, ToStrWListHandle(&list)));
    MemMgrFailNextAllocations(0);
    LibEnd();
}

// Out of memory for a file's text once left the export as an exception.
TEST(FilesExports, TextReadMeetsAnExhaustedHeapWithAnError) {
    TempFolder temp;
    temp.Write("r.txt", "ABC");
    StrW path = temp.W("r.txt");
    StrW text;
    LibStart();
    MemMgrFailNextAllocations(1000);
    int32_t error = 0;
    EXPECT_NO_THROW(FileReadText(&path, &text, 1252, &error));
    MemMgrFailNextAllocations(0);
    EXPECT_EQ(error, kErrorOutOfMemory);
    LibEnd();
}

} // namespace
