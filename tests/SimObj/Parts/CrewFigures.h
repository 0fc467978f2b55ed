// Generated crew figures of the two bone layouts whose bones lean sideways over their animation,
// saved as frame-tree files; for tests and benchmarks.
#pragma once

#include "SimObj/Parts/SimCrew.h"
#include "SimObj/SimBoat.h"

#include "Sim/Frame/SimAnimation.h"
#include "Sim/Mesh/SimDsgnMesh.h"
#include "modelio/FrameTreeFile.h"

#include <memory>
#include <vector>

namespace crewtest {

struct Bone {
    const char16_t* name;
    int parent;       // index into the list; -1 the root
    SFloat3 position; // in the parent at time 0.5
    float lean;       // m the bone moves along y between times 0 and 1
};

// The first layout: the engine's known bones, and a thumb whose name begins with "LeftHand".
inline std::vector<Bone> SpineSkeleton() {
    return {
        {u"Hips", -1, {0, 0, 0.9f}, 0},
        {u"BottomSpine", 0, {0, 0, 0.15f}, 0.30f},
        {u"TopSpine", 1, {0, 0, 0.25f}, 0.15f},
        {u"Neck", 2, {0, 0, 0.2f}, 0.05f},
        {u"Head", 3, {0.02f, 0, 0.12f}, 0.05f},
        {u"RightShoulder", 2, {0, -0.18f, 0.15f}, 0},
        {u"RightUpperArm", 5, {0, -0.05f, -0.25f}, 0.1f},
        {u"RightLowerArm", 6, {0.1f, 0, -0.2f}, 0},
        {u"RightHand", 7, {0.15f, 0, -0.05f}, 0},
        {u"LeftShoulder", 2, {0, 0.18f, 0.15f}, 0},
        {u"LeftUpperArm", 9, {0, 0.05f, -0.25f}, -0.1f},
        {u"LeftLowerArm", 10, {0.1f, 0, -0.2f}, 0},
        {u"LeftHand", 11, {0.15f, 0, -0.05f}, 0},
        {u"LeftHandThumb", 12, {0.03f, 0.02f, 0}, 0},
        {u"RightUpperLeg", 0, {0, -0.1f, -0.05f}, -0.1f},
        {u"RightLowerLeg", 14, {0.05f, 0, -0.42f}, 0},
        {u"RightFoot", 15, {0, 0, -0.4f}, 0},
        {u"LeftUpperLeg", 0, {0, 0.1f, -0.05f}, -0.1f},
        {u"LeftLowerLeg", 17, {0.05f, 0, -0.42f}, 0},
        {u"LeftFoot", 18, {0, 0, -0.4f}, 0},
    };
}

// The second layout, with hair, sleeves and trouser legs that carry no mass.
inline std::vector<Bone> ShoulderSkeleton() {
    return {
        {u"Hips", -1, {0, 0, 0.9f}, 0},
        {u"Shoulders", 0, {0, 0, 0.45f}, 0.4f},
        {u"Neck", 1, {0, 0, 0.08f}, 0.05f},
        {u"Head", 2, {0.02f, 0, 0.15f}, 0.05f},
        {u"Hair", 3, {0, 0, 0.1f}, 0},
        {u"LeftBicep", 1, {0, 0.2f, -0.05f}, 0},
        {u"RightBicep", 1, {0, -0.2f, -0.05f}, 0},
        {u"LeftSleeve", 5, {0, 0.02f, -0.1f}, 0},
        {u"RightSleeve", 6, {0, -0.02f, -0.1f}, 0},
        {u"LeftForearm", 5, {0.05f, 0, -0.28f}, 0.05f},
        {u"RightForearm", 6, {0.05f, 0, -0.28f}, 0.05f},
        {u"LeftHand", 9, {0.2f, 0, -0.05f}, 0},
        {u"RightHand", 10, {0.2f, 0, -0.05f}, 0},
        {u"LeftThigh", 0, {0, 0.1f, -0.05f}, 0},
        {u"RightThigh", 0, {0, -0.1f, -0.05f}, 0},
        {u"LeftPantalon", 13, {0, 0, -0.2f}, 0},
        {u"RightPantalon", 14, {0, 0, -0.2f}, 0},
        {u"LeftShin", 13, {0.05f, 0, -0.42f}, -0.05f},
        {u"RightShin", 14, {0.05f, 0, -0.42f}, -0.05f},
        {u"LeftFoot", 17, {0, 0, -0.4f}, 0},
        {u"RightFoot", 18, {0, 0, -0.4f}, 0},
    };
}

// How a figure is written beyond its bones.
struct FigureOptions {
    const char16_t* rootName = u"Hips";
    // The times of each leaning bone's two position keys, written as they are, in this order.
    double firstKey = 0, secondKey = 1;
    // A mesh visual, one triangle, on the root: its mesh file is written beside the figure.
    bool triangle = false;
};

// Writes the skeleton as a binary frame-tree file; each leaning bone has two position keys. Answers
// the writer's error code.
inline int32_t SaveFigure(const StrW& path, const std::vector<Bone>& bones, const FigureOptions& options) {
    auto root = std::make_unique<CSimFrame>(GUID{}, nullptr, 0);
    std::vector<CSimFrame*> frames;
    for (const Bone& b : bones) {
        CSimFrame* f = b.parent < 0 ? root.get() : new CSimFrame(GUID{}, nullptr, 0);
        const StrW text(b.parent < 0 ? options.rootName : b.name);
        f->SetName(&text);
        const SDouble3 p = {b.position.x, b.position.y, b.position.z};
        f->SetPosition(&p);
        if (b.lean != 0) {
            f->CreateAnimation();
            // Straight into the list: the animation's own adding leaves out keys that are not in order.
            f->GetAnimation()->posKeys.Add(SPosKey{options.firstKey, 0, {0, 0, 0}, {p.x, p.y - b.lean / 2, p.z}});
            f->GetAnimation()->posKeys.Add(SPosKey{options.secondKey, 0, {0, 0, 0}, {p.x, p.y + b.lean / 2, p.z}});
        }
        if (b.parent >= 0)
            frames[size_t(b.parent)]->AddChild(f);
        frames.push_back(f);
    }
    if (options.triangle) {
        auto* visual = new CSimDsgnMeshVisual(nullptr);
        visual->AddMaterial();
        SMeshVertex vertices[3]{};
        vertices[1].position.x = 0.3f;
        vertices[2].position.z = 0.3f;
        for (SMeshVertex& vertex : vertices)
            vertex.extra[1] = 1;
        const SDsgnMeshFace face{{0, 1, 2}, 0};
        visual->AddLOD()->SetGeometry(vertices, 3, &face, 1);
        root->AddVisual(visual);
    }
    int32_t error = -1;
    SimFrameSaveMVOBJ(root.get(), path, false, &error);
    return error;
}

inline int32_t SaveFigure(const StrW& path, const std::vector<Bone>& bones, const char16_t* rootName = u"Hips") {
    FigureOptions options;
    options.rootName = rootName;
    return SaveFigure(path, bones, options);
}

} // namespace crewtest
