// The wave field's water effect follows the engine's trains: a change of conditions makes it anew
// with the new train count and the new profile textures; without a change it stays.
#include "Sim/Sea/SimWaveFieldEffect.h"

#include "Sim/Sea/SeaFixtures.h"
#include "fx/FXWaveField.h"

#include <gtest/gtest.h>

namespace {

class SimWaveFieldEffect : public seatest::SeaDeviceTest {};

TEST_F(SimWaveFieldEffect, NewConditionsRebindTheTrains) {
    MakeDevice();
    const double geo[2] = {0.9, 0.1};
    const float calm[2] = {0, 0};
    CSimWaveEngineImpl engine(&manager, nullptr);
    const SWaveSettings one = seatest::Manual({{1.0f, 20, 0.4f, true}});
    engine.SetConditions(geo, &one, calm, 25);
    ASSERT_NE(engine.GetTrain(0)->texture, nullptr);
    CSimWaveFieldEffect water(device, &engine, false, 0);
    EXPECT_EQ(water.effect->waveTrainCount, 1);
    EXPECT_EQ(water.textures[0], engine.GetTrain(0)->texture);

    const CFXWaveField* before = water.effect;
    water.Refresh();
    EXPECT_EQ(water.effect, before);

    const SWaveSettings three = seatest::Manual({{1.0f, 20, 0.4f, true}, {0.5f, 8, 1, true}, {0.3f, 4, 2, true}});
    engine.SetConditions(geo, &three, calm, 25);
    water.Refresh();
    EXPECT_EQ(water.effect->waveTrainCount, 3);
    EXPECT_EQ(water.trainCount, 3);
    for (int32_t j = 0; j < 3; ++j)
        EXPECT_EQ(water.textures[j], engine.GetTrain(j)->texture) << j;
    EXPECT_EQ(water.textures[3], nullptr);
    CSimWaveFieldGrid grid(&engine);
    float values[13];
    grid.SetWaveParams(6, 0.5f, values);
    water.SetWaveParams(values);

    // a calm sea: no trains compiled in
    const SWaveSettings none = seatest::Manual({});
    engine.SetConditions(geo, &none, calm, 25);
    water.Refresh();
    EXPECT_EQ(water.effect->waveTrainCount, 0);
}

} // namespace
