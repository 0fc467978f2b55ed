// The BMP exports as a C host meets them: running out of memory is an error, never an exception in
// the host.
#include "korvanel/bitmap/ImageFiles.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/MemMgr.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ImageFileExports : public FileTest {};

// Each export once let the library heap's "Out of memory" unwind into its caller.
TEST_F(ImageFileExports, ExhaustedHeapGivesAnError) {
    temp.Write("a.bmp", std::string("BM") + std::string(60, '\0'));
    StrW path = temp.W("a.bmp");
    SBmpHeader header = {};
    uint32_t palette[256] = {};
    SSurfaceDesc desc = {};
    int32_t error = 0;
    MemMgrFailNextAllocations(1000);
    EXPECT_NO_THROW(BmpLoadHeader(&path, &header, palette, &error));
    EXPECT_EQ(error, kErrorOutOfMemory);
    error = 0;
    EXPECT_NO_THROW(EXPECT_EQ(BmpLoaderCreate(&path, &header, palette, &desc, 1, &error), nullptr));
    EXPECT_EQ(error, kErrorOutOfMemory);
    MemMgrFailNextAllocations(0);
}

} // namespace
