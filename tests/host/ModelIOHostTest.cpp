// VRML files into frame trees and back through libKorvanel.so, as a host calls them.
#include "HostSupport.h"

#include <gtest/gtest.h>

#include <string>

#ifndef KORVANEL_VRML_MODELS
#define KORVANEL_VRML_MODELS "/usr/share/assimp/models/WRL"
#endif

namespace {

class HostModelIO : public HostStartedTest {};

TEST_F(HostModelIO, LoadsASampleFileAndSavesItAgain) {
    KvSimFrame* frame = SimFrameCreate(nullptr, nullptr, 0);
    StrW* name = HostStr(std::string(KORVANEL_VRML_MODELS) + "/Wuson.wrl");
    int32_t error = -1;
    SimFrameLoadVRML(frame, name, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(SimFrameGetFrameCount(frame), 4);
    EXPECT_EQ(SimFrameGetFaceCount(frame, -1), 3732);
    EXPECT_EQ(SimFrameGetVerticesCount(frame, 0), 2117);

    HostTempFolder folder;
    std::string out = folder.root + "/saved.wrl";
    StrW* outName = HostStr(out);
    StrW* creator = HostStr("host");
    SimFrameSaveVRML(frame, outName, creator, &error);
    EXPECT_EQ(error, 0);
    KvSimFrame* again = SimFrameCreate(nullptr, nullptr, 0);
    SimFrameLoadVRML(again, outName, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(SimFrameGetFaceCount(again, -1), 3732);

    StrW* missing = HostStr(folder.root + "/missing.wrl");
    SimFrameLoadVRML(again, missing, &error);
    EXPECT_EQ(error, 0x10000);
    for (StrW* s : {name, outName, creator, missing})
        StrWDelete(s);
    ObjectDelete((KvObject*)again);
    ObjectDelete((KvObject*)frame);
}

} // namespace
