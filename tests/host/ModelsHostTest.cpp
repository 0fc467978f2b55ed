// Model import and the frame-tree file over libKorvanel.so: a Wavefront model loaded and counted
// through the exports, saved as a frame-tree file and read back, and SketchUp import without a reader.
#include "HostSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class HostModels : public HostStartedTest {};

KvSimFrame* NewFrame() { return SimFrameCreate(nullptr, nullptr, 0); }
void FreeFrame(KvSimFrame* frame) { ObjectDelete(reinterpret_cast<KvObject*>(frame)); }

TEST_F(HostModels, LoadsSpiderAndReadsItBackFromAFrameTreeFile) {
    StrW* spider = HostStr("/usr/share/assimp/models/OBJ/spider.obj");
    KvSimFrame* frame = NewFrame();
    int32_t error = -1;
    SimFrameLoadOBJ(frame, spider, true, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(SimFrameGetVisualCount(frame), 1);
    EXPECT_EQ(SimFrameGetFaceCount(frame, -1), 1368);
    EXPECT_EQ(SimFrameGetVerticesCount(frame, -1), 974);
    EXPECT_EQ(SimFrameGetMaterialCount(frame), 6);

    HostTempFolder folder;
    StrW* tree = HostStr(folder.root + "/spider.mvobj");
    SimFrameSaveMVOBJ(frame, tree, false, &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(std::filesystem::exists(folder.root + "/spider.mvmesh"));
    KvSimFrame* back = NewFrame();
    SimFrameLoadMVOBJ(back, tree, true, true, KV_FRAME_TREE_APPLY_NAME, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(SimFrameGetFaceCount(back, -1), 1368);
    EXPECT_EQ(SimFrameGetMaterialCount(back), 6);

    // A plain frame is no global frame.
    SimFrameSaveMVGEOOBJ(frame, tree, false, &error);
    EXPECT_EQ(error, 0xc);
    FreeFrame(back);
    FreeFrame(frame);
    StrWDelete(tree);
    StrWDelete(spider);
}

TEST_F(HostModels, SketchUpImportWithoutAReaderBuildsNothing) {
    StrW* name = HostStr("model.skp");
    KvSimFrame* frame = NewFrame();
    int32_t error = 0;
    SimFrameLoadSKP(frame, name, 2, true, &error);
    EXPECT_EQ(error, 0x1001e);
    EXPECT_EQ(SimFrameGetVisualCount(frame), 0);
    EXPECT_EQ(SimFrameGetFrameCount(frame), 0);
    FreeFrame(frame);
    StrWDelete(name);
}

} // namespace
