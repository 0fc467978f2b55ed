// The model that the tests' fake SketchUp reader module serves, and its control functions.
#pragma once

#include "modelio/SkpInterfaces.h"

#include <array>
#include <vector>

struct FakeSkpPoint {
    double x, y, z;
};

struct FakeSkpMaterial {
    const char16_t* name = u"";
    int32_t colorUsed = 0;
    int32_t textured = 0;
    uint32_t color = 0;
    double opacity = 1;
    int32_t opacityUsed = 0;
    SkpResult writeResult = kSkpOk;
};

struct FakeSkpFace {
    std::vector<std::array<FakeSkpPoint, 3>> polygons;
    int32_t front = -1; // material index, -1 none
    int32_t back = -1;
    double u = 0, v = 0; // texture coordinates of every point
};

struct FakeSkpChild {
    std::array<double, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t definition = -1; // index into the definitions; -1: answers no IReaderEntities
};

struct FakeSkpEntities {
    std::vector<FakeSkpFace> faces;
    std::vector<FakeSkpChild> instances;
    std::vector<FakeSkpChild> groups;
};

struct FakeSkpModel {
    std::vector<FakeSkpEntities> definitions; // definitions[0] is the model's top level
    std::vector<FakeSkpMaterial> materials;
    bool opens = true;                 // false: no document for the file
    SkpResult groupQueryResult = kSkpOk; // another result fails the groups' IReaderEntities query
};

// Exported by the fake module (C names), found through the module handle.
using FakeSkpSetModelFunc = void (*)(const FakeSkpModel* model);
using FakeSkpCountFunc = int32_t (*)();
