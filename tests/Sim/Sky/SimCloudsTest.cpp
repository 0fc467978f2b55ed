/*
 * Checks how settings records become cloud layers and how a layer's texture offset moves from one
 * step to the next. The clouds are built without arguments and the wind and camera are handed to
 * Update as plain values, so no scene or device is set up. Update order matters: the first call
 * has no earlier camera position to measure from, and later calls add the travel since the one
 * before.
 */
#include "Sim/Sky/SimClouds.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "foundation/maths/Vectors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

SCloudLayerSettings Layer(float cover, float height) {
    return {{1, 1, 1}, {0.5f, 0.5f, 0.5f}, cover, height, 0.7f, u"Cloud.dds"};
}

SSimStep StepOf(float dt) {
    SSimStep s = {};
    s.dt = dt;
    s.dtInverse = 1 / dt;
    return s;
}

TEST(SimCloudsTest, LayersComeFromCoveredRecordsSortedByHeightWithSeededOffsets) {
    CSimClouds clouds;
    const SCloudLayerSettings one[2] = {Layer(0.5f, 2000), Layer(0, 1000)};
    clouds.Generate(one);
    EXPECT_EQ(clouds.layers.count, 1);

    // Zero and negative cover both drop a record, and the new call replaces the layer left from
    // the first one.
    const SCloudLayerSettings none[2] = {Layer(0, 2000), Layer(-1, 1000)};
    clouds.Generate(none);
    EXPECT_EQ(clouds.layers.count, 0);

    clouds.SetRandomState(1);
    const SCloudLayerSettings two[2] = {Layer(0.5f, 3000), Layer(0.8f, 1500)};
    clouds.Generate(two);
    ASSERT_EQ(clouds.layers.count, 2);
    EXPECT_EQ(clouds.layers.items[0]->height, 1500.0f);
    EXPECT_EQ(clouds.layers.items[1]->height, 3000.0f);
    // The generator's sequence from 1: the 3000 m record drew the first two numbers.
    uint32_t x = 1;
    float r[4];
    for (float& v : r) {
        x = x * 214013u + 2531011u;
        v = float(double(x) / 4294967296.0);
    }
    // Numbers are drawn in record order, before the sort by height, so the 3000 m layer holds r[0]
    // and r[1] though it ends up at index 1.
    EXPECT_EQ(clouds.layers.items[1]->offset[0], r[0]);
    EXPECT_EQ(clouds.layers.items[1]->offset[1], r[1]);
    EXPECT_EQ(clouds.layers.items[0]->offset[0], r[2]);
    EXPECT_EQ(clouds.layers.items[0]->offset[1], r[3]);
}

TEST(SimCloudsTest, OffsetsDriftWithTheWindFollowTheCameraAndWrap) {
    CSimClouds clouds;
    CSimCloudLayer layer(Layer(0.5f, 1000), &clouds, 0.25f, 0.5f);
    const SSimStep step = StepOf(0.05f);
    const SDouble3 geo = {0.6, 0.3, 2};
    SDouble3 camera;
    SimGeoToGlobal3(&camera, &geo);
    layer.Update(&step, camera, 10, 0); // first update: no camera travel yet
    EXPECT_FLOAT_EQ(layer.offset[0], 0.25f);
    // Wind 10 for 0.05 s is 0.5 m, and one texture repeat spans 20000 m: 0.5 / 20000 = 0.000025,
    // all of it in v for direction 0.
    EXPECT_NEAR(layer.offset[1], 0.5f + 0.000025f, 1e-7);

    // 100 m along the layer's horizontal x axis (at the camera's own height, scaled onto the layer).
    SDouble3 along;
    VecRotate_d3_d4x4({100 * (kSimEarthRadius + 2) / (kSimEarthRadius + 1000), 0, 0}, layer.horToGlb, along);
    const SDouble3 moved = {camera.x + along.x, camera.y + along.y, camera.z + along.z};
    const float u = layer.offset[0], v = layer.offset[1];
    layer.Update(&step, moved, 0, 0);
    // 100 m / 20000 m = 0.005. The wind is 0 here, so the camera's travel alone moves the offset.
    EXPECT_NEAR(layer.offset[0] - u, 0.005f, 1e-6);
    EXPECT_NEAR(layer.offset[1] - v, 0.0f, 1e-6);

    CSimCloudLayer wrapping(Layer(0.5f, 1000), &clouds, 0.99999f, 0);
    wrapping.Update(&step, camera, 0.4f / 0.05f, 1.5707964f); // u grows by 0.00002
    // 0.99999 + 0.00002 = 1.00001, which wraps to 0.00001.
    EXPECT_NEAR(wrapping.offset[0], 0.00001f, 1e-6);
}

} // namespace
