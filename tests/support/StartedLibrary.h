// A fixture that runs each test inside a started library and checks that the heap is clean after.
#pragma once

#include "foundation/core/LibInit.h"
#include "foundation/core/MemMgr.h"

#include <gtest/gtest.h>

class StartedLibrary : public testing::Test {
protected:
    void SetUp() override {
        liveBytesBefore = MemMgrLiveBytes();
        LibStart();
    }
    void TearDown() override {
        LibEnd();
        MemMgrFailNextAllocations(0);
        EXPECT_EQ(MemMgrLiveBytes(), liveBytesBefore) << "library heap blocks leaked";
    }

private:
    int64_t liveBytesBefore = 0;
};
