// The rope sound's play rule and its binding to a rope point.
#include "SimObj/Ropes/SimRopeSound.h"

#include "SimObj/Ropes/SimRope.h"

#include <algorithm>

namespace {

// Turns rope hauled in through one point into plays of a wave. Each step Update adds the length
// the point lost since PrepareStep, and plays once more than stepLength has built up. The rope
// reports inserted and removed points, so that pointIndex stays with its point.
constexpr int32_t kRopeSoundVolume = -750;    // hundredths of a decibel
constexpr float kRopeSoundMinDistance = 6.0f; // m

} // namespace

CSimRopeSound::CSimRopeSound(CSimRope* ropeValue, int32_t index, const StrW& fileName, float step, int32_t* error)
    : rope(ropeValue), pointIndex(index), stepLength(step) {
    *error = 0;
    const SSimRopePoint& point = rope->points[index];
    frame = point.frame ? point.frame : rope;
    sound = frame->AddSound(false, 3);
    if (!sound)
        return;
    sound->SetLocalPosition(point.position);
    sound->LoadWave(fileName, error);
    if (*error != 0)
        return;
    sound->SetVolume(kRopeSoundVolume);
    sound->SetMinDistance(kRopeSoundMinDistance);
}

void CSimRopeSound::Update() {
    const SSimRopePoint& point = rope->points[pointIndex];
    accumulated += point.lenPrev - point.len;
    if (accumulated > stepLength) {
        // One play per call, with at most one step length carried over: at 0.5 m per play, 1.8 m
        // leaves 0.5 m rather than 1.3 m.
        accumulated = std::min(accumulated - stepLength, stepLength);
        if (sound)
            sound->Play();
    } else if (accumulated < 0) {
        accumulated = 0; // paying out builds up no debt
    }
}

void CSimRopeSound::PointInserted(int32_t index) {
    // An insert at the point's own index pushes it up too.
    if (index <= pointIndex)
        ++pointIndex;
}

bool CSimRopeSound::PointRemoved(int32_t index) {
    if (index == pointIndex) {
        RemoveSound();
        return true;
    }
    if (index < pointIndex)
        --pointIndex;
    return false;
}

void CSimRopeSound::SetPosition(const SFloat3& position) {
    if (sound)
        sound->SetLocalPosition(position);
}

void CSimRopeSound::RemoveSound() {
    if (!sound)
        return;
    for (int32_t i = frame->sounds.count - 1; i >= 0; --i)
        if (frame->sounds[i] == sound) {
            frame->RemoveSoundAt(i);
            break;
        }
    // Makes a second call do nothing.
    sound = nullptr;
}
