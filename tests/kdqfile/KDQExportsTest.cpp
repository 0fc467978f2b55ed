// The file readers' exports as a C host meets them: running out of memory is an error, never an
// exception in the host.
#include "korvanel/IniFiles.h"
#include "korvanel/KDQFile.h"

#include "foundation/containers/StrWList.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/MemMgr.h"
#include "foundation/exports/Handles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ReaderExports : public FileTest {};

// Each export once let the library heap's "Out of memory" unwind into its caller.
TEST_F(ReaderExports, ExhaustedHeapGivesAnErrorOrNothing) {
    temp.Write("data.kdq", std::string(64, 'x'));
    temp.Write("in.ini", "[S]\r\na=1\r\n");
    StrW data = temp.W("data.kdq");
    StrW ini = temp.W("in.ini");
    StrW target = temp.W("out.kdq");
    CStrWList<void> list;
    int32_t error = 0;
    MemMgrFailNextAllocations(1000);
    EXPECT_NO_THROW(EXPECT_EQ(KDQFileReaderCreate(&data, false, nullptr, 0, &error), nullptr));
    EXPECT_EQ(error, kErrorOutOfMemory);
    error = 0;
    EXPECT_NO_THROW(KDQFileGetDependencies(&data, nullptr, 0, ToStrWListHandle(&list), &error));
    EXPECT_EQ(error, kErrorOutOfMemory);
    error = 0;
    EXPECT_NO_THROW(KDQFileGetDependenciesRecursive(&data, nullptr, 0, ToStrWListHandle(&list), &error));
    EXPECT_EQ(error, kErrorOutOfMemory);
    error = 0;
    EXPECT_NO_THROW(KDQFileConvert(&target, 0, nullptr, 0, &data, nullptr, 0, &error));
    EXPECT_EQ(error, kErrorOutOfMemory);
    EXPECT_NO_THROW(EXPECT_EQ(MervaleIniFileOpen(&ini, true), nullptr));
    MemMgrFailNextAllocations(0);
}

} // namespace
