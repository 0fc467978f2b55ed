// A scenery design over a simulation manager without a device (as hosts without a window and the
// hidden checks run it): a mesh manager for the markers and static objects, a recording scene, an icon
// sheet and a marker mesh in a temporary folder.
#pragma once

#include "SimDsgn/Scenery/DsgnScenery.h"
#include "SimDsgn/Scenery/DsgnSceneryObject.h"
#include "SimDsgn/Scenery/DsgnTree.h"

#include "SimDsgn/Scenery/DsgnSceneryFixture.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Scenery/SimSceneryObject.h"
#include "modelio/FrameTreeFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace dsgnscenerydesign {

using dsgnscenerytest::Wide;

inline std::vector<uint8_t> SheetPixels(int width, int height) {
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = uint8_t(x), p[1] = uint8_t((x >> 8) | (y << 2)), p[2] = uint8_t(x * 31 + y * 17), p[3] = 200;
        }
    return rgba;
}

class DsgnSceneryDesignTest : public meshtest::MeshDeviceTest {
protected:
    void SetUp() override {
        MeshDeviceTest::SetUp();
        MakeDevice();
        manager.device = nullptr; // the mesh manager keeps its own
        savedLoaders = SceneryObjectLoaders();
        ASSERT_TRUE(dsgnscenerytest::WriteRgbaPng(folder.Path("icons.png"), 640, 32, SheetPixels(640, 32)));
        scenery = std::make_unique<CDsgnScenery>(&manager, Wide(folder.Path()), Wide(folder.Path("icons.png")),
                                                 Wide(folder.Path("marker.mesh")));
    }
    void TearDown() override {
        if (scenery)
            scenery->SetScene(nullptr);
        scenery.reset();
        SceneryObjectLoaders() = savedLoaders;
        MeshDeviceTest::TearDown();
    }
    StrW Path(const std::string& name) const { return Wide(folder.Path(name)); }
    void WriteMarkerMesh() { std::ofstream(folder.Path("marker.mesh"), std::ios::binary) << meshtest::SmallMesh(); }
    // A frame-tree file of one empty frame.
    void WriteFrameTree(const std::string& name) {
        CSimFrame frame(kGUIDNull, &manager, 0);
        int32_t error = -1;
        SimFrameSaveMVOBJ(&frame, Path(name), false, &error);
        ASSERT_EQ(error, 0);
    }
    bool InScene(CSimFrame* frame) const {
        return std::count(scene.rootFrames.begin(), scene.rootFrames.end(), frame) == 1;
    }
    template <class Kind>
    static Kind* As(IDsgnSceneryObject* object) {
        return dynamic_cast<Kind*>(object);
    }

    SSceneryObjectLoaders savedLoaders;
    std::unique_ptr<CDsgnScenery> scenery;
    // Where an object goes when a test does not care: at latitude, longitude and height 0, no file.
    const SDouble3 nowhere = {0, 0, 0};
    const SDouble2 nowhere2 = {0, 0};
    const StrW noFile;
};

} // namespace dsgnscenerydesign
