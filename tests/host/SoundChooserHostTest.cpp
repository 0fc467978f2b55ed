// A host chooses the sound device of the simulation manager through its own chooser object.
#include "HostSupport.h"

#include "korvanel/Sim.hpp"
#include "korvanel/foundation/Sounds.hpp"

#include <gtest/gtest.h>

namespace {

class CountingChooser : public ISoundDeviceSource {
public:
    explicit CountingChooser(const KvGUID* answer) : answer(answer) {}
    const KvGUID* GetSoundDevice() override {
        ++calls;
        return answer;
    }
    const KvGUID* answer;
    int calls = 0;
};

// The manager asks the host's chooser once, while it is made, whatever the chooser answers: the
// default device, or a device this system does not have (the manager then goes on without sound).
TEST_F(HostStartedTest, SimulationManagerAsksTheHostsChooserOnce) {
    const KvGUID none{};
    const KvGUID elsewhere{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    for (const KvGUID* answer : {static_cast<const KvGUID*>(nullptr), &none, &elsewhere}) {
        CountingChooser chooser(answer);
        KvSimManager* manager = SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &chooser);
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(chooser.calls, 1);
        ObjectDelete(reinterpret_cast<KvObject*>(manager));
        EXPECT_EQ(chooser.calls, 1) << "the manager keeps no pointer to the chooser";
    }
}

} // namespace
