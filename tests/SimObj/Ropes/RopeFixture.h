// A rope under a global frame in a stand-in scene, with frames at given places to fasten points on.
#pragma once

#include "SimObj/Ropes/SimRope.h"
#include "SimObj/Ropes/SimRopeSound.h"
#include "SimObj/Ropes/SimRopeVisual.h"

#include "Sim/Frame/SimGlobalFrame.h"

#include "Sim/support/SimDoubles.h"
#include "foundation/maths/Matrix.h"

#include <gtest/gtest.h>

namespace ropetest {

class RopeFixture : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        root = new CSimGlobalFrame(GUID{}, GUID{}, &manager, 0, 0);
        rope = new CSimRope(&manager);
        root->AddChild(rope);
    }
    void TearDown() override {
        root->SetSceneTree(nullptr);
        delete root;
        StartedLibrary::TearDown();
    }
    // A frame of the root at the place; points fastened at its origin sit there.
    CSimFrame* FrameAt(const SFloat3& at) {
        auto* frame = new CSimFrame(GUID{}, &manager, 0);
        root->AddChild(frame);
        MoveFrame(frame, at);
        return frame;
    }
    static void MoveFrame(CSimFrame* frame, const SFloat3& at) {
        const SDouble4x4 m = Translation(at.x, at.y, at.z);
        frame->SetMatrix(&m);
    }
    void EnterScene() { root->SetSceneTree(&scene); }
    // One step as the scene runs it, the physics between the two calls.
    void Step() {
        rope->PrepareStep();
        rope->Update(&scene.step);
    }

    FakeManager manager;
    FakeScene scene;
    CSimGlobalFrame* root = nullptr;
    CSimRope* rope = nullptr;
};

} // namespace ropetest
