// CSimRopeSound: the block or ratchet noise of a rope hauled in, one short play for every step
// length of rope pulled through one point of the rope.
#pragma once

#include "foundation/core/Object.h"
#include "korvanel/foundation/Vectors.h"
#include "foundation/text/StrW.h"

#include <cstdint>

class CSimFrame;
class CSimRope;
class CSimSound;

class CSimRopeSound : public CObject {
public:
    // The sound goes onto the frame that carries the point; *error is the wave file's load error.
    CSimRopeSound(CSimRope* rope, int32_t pointIndex, const StrW& fileName, float stepLength, int32_t* error);
    // Leaves the sound to its frame, which may already be gone.
    ~CSimRopeSound() override = default;

    // Once per step, after the rope's points have their new lengths.
    void Update();
    // The point keeps its sound by index: the index follows inserts and removals before it.
    void PointInserted(int32_t index);
    // True when the removed point was the sound's own: the rope then deletes it.
    bool PointRemoved(int32_t index);
    void SetPosition(const SFloat3& position);
    // Takes the sound off its frame, which deletes it.
    void RemoveSound();

    float accumulated = 0; // m hauled in through the point since the last play
    CSimRope* rope;        // not owned
    int32_t pointIndex;    // the rope point watched
    float stepLength;      // m of rope per play
    CSimFrame* frame;      // carries the point and owns the sound
    CSimSound* sound;      // null when the frame could not make one
};
