// Key-frame animation of a frame over a normalised phase, and the bone frames of a skinned mesh.
#pragma once

#include "foundation/containers/ItemArray.h"
#include "foundation/core/Object.h"
#include "korvanel/Sim.hpp"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CSimFrame;

struct SPosKey {
    double time;            // phase
    double inverseInterval; // 1 / (time - previous key's time); 0 for the first key
    SDouble3 delta;         // position - previous key's position; 0 for the first key
    SDouble3 position;      // the frame's translation relative to its parent
};

struct SRotKey {
    double time;
    double inverseInterval;
    SDouble4 rotation; // quaternion x, y, z, w
};

// A key closer than this (in phase) to the previous one is dropped.
inline constexpr double kAnimationKeySpacingMin = 1e-12;

class CSimAnimation : public ISimAnimation {
public:
    explicit CSimAnimation(CSimFrame* animated) : frame(animated) {}
    ~CSimAnimation() override = default;

    bool IsEnabled() override { return enabled; }
    double GetPhase() override { return phase; }
    void SetEnabled(bool on) override { enabled = on; }
    // Interpolates the keys at the phase (wrapped when looped, clamped to 0..1 when not) and writes
    // the frame's matrix; the same phase again does nothing.
    void SetPhase(double t) override;
    // The host's keys: checked, then as the engine's own.
    bool AddPosKey(double time, const SDouble3* position) override;
    bool AddRotKey(double time, const SDouble4* rotation) override;

    // Keys come in increasing time.
    void AddPosKey(double time, const SDouble3& position);
    void AddRotKey(double time, const SDouble4& rotation);
    void AddRotKeyAxisAngle(double time, const SDouble3& axis, double angle);

    bool enabled = false;
    CSimFrame* frame;
    bool looped = false;
    double period = 1.0; // s
    int32_t posCursor = -1;
    CItemArray<SPosKey> posKeys;
    int32_t rotCursor = -1;
    CItemArray<SRotKey> rotKeys;
    double phase = 0;
};

struct SBlendFrameEntry {
    SDouble4x4 offset; // owner coordinates at binding -> bone frame coordinates
    CSimFrame* bone;   // null for none
};

class CSimBlendFrames {
public:
    explicit CSimBlendFrames(int32_t count);
    ~CSimBlendFrames();
    CSimBlendFrames(const CSimBlendFrames&) = delete;
    CSimBlendFrames& operator=(const CSimBlendFrames&) = delete;

    // Every bone frame must lie below the owner.
    void Bind(CSimFrame* ownerFrame);
    // Carries a vertex of the owner's coordinates at binding to its place in the owner's coordinates
    // now; the identity for an entry without bone.
    void GetBlendMatrix(int32_t index, SDouble4x4& out) const;

    CSimFrame* owner = nullptr;
    int32_t count;
    SBlendFrameEntry* entries; // library heap; owned
};
