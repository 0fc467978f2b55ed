// What the scene tells an owner outside it whose objects run in it (a design document's simulation).
#pragma once

// The scene deletes the objects still on its lists when it dies; an owner that keeps pointers to its
// own ones registers here and ends them itself before the scene deletes anything, so that a host may
// delete the scene and the owner in either order.
class ISimSceneWatcher {
public:
    virtual ~ISimSceneWatcher() = default;
    // The scene is about to die: take out and delete what runs in it. The registration has already
    // ended; unregistering again is harmless.
    virtual void SceneEnding() = 0;
};
