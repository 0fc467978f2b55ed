// An engine object that notes its id when it dies, and a fixture that collects those ids in order.
#pragma once

#include "foundation/core/Object.h"
#include "support/StartedLibrary.h"

#include <vector>

struct Tracked : CObject {
    inline static std::vector<int>* deaths = nullptr; // the running test's list
    int id;
    explicit Tracked(int value) : id(value) {}
    ~Tracked() override { deaths->push_back(id); }
};

// Runs inside a started library; `deaths` holds the ids of the Tracked objects that died, in order.
class TrackedDeathsTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        Tracked::deaths = &deaths;
    }
    std::vector<int> deaths;
};
