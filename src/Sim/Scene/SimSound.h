// The positional sound of a frame: a sound-layer sound whose 3D buffers follow the frame relative to
// the scene's listener camera, started and stopped by the listener's distance with a hysteresis.
#pragma once

#include "Sim/Frame/SimLinks.h"
#include "Sim/Scene/SimStep.h"

#include "platform/dsound/DSoundTypes.h"

// Metres: the maximum distance of a sound as a multiple of its minimum distance.
inline constexpr float kSimSoundRangeFactor = 33.333332f;
// m/s: velocities handed to the sound layer are cut to this speed.
inline constexpr float kSimSoundSpeedCap = 1000.0f;

class CSimSoundImpl final : public CSimSound {
public:
    CSimSoundImpl(CDSManager* soundManager, CSimFrame* frame);
    ~CSimSoundImpl() override = default;

    // The sound layer's virtual operations.
    bool IsInRange() override;
    bool CanPlay() override;
    // A sound that can play first takes the listener's view of its position.
    void UpdatePlayState() override;
    SDSBuffer* CreateBuffer() override;

    // What frames ask.
    void SetLooped(bool on) override { CDSSound::SetLooped(on); }
    void SetBufferCount(int32_t count) override { CDSSound::SetBufferCount(count); }
    void SetScene(CSimScene* value) override { scene = value; }
    void RefreshPlayState() override { RefreshCanPlay(); }
    void RemoveFromSoundManager() override;

    // d metres: the maximum distance and the start and stop radii follow it.
    void SetMinDistance(float d) override;
    // Once per step while the sound can play: position and velocity relative to the listener, and the
    // start and stop of a wanted looped sound by distance.
    void Update(CSimCamera* listener, const SSimStep* step) override;
    void UpdateListenerPosition();

    void SetLocalPosition(const SFloat3& p) override { localPosition = p; }
    const dsound::DS3DBUFFER& Parameters() const { return parameters; }
    float StartRadiusSquared() const { return startRadiusSquared; }
    float StopRadiusSquared() const { return stopRadiusSquared; }
    bool ParametersChanged() const { return parametersChanged; }

private:
    // The listener camera's position of the sound.
    SFloat3 PositionSeenByListener(CSimCamera* listener);
    // The record as the sound layer reads it: its +y is the listener's right, the camera's +y its left.
    dsound::DS3DBUFFER ForSoundLayer() const;

    CSimFrame* frame;
    float startRadiusSquared = 1111.1111f;
    float stopRadiusSquared = 1178.7777f;
    dsound::DS3DBUFFER parameters;
    bool parametersChanged = false;
    SFloat3 localPosition = {0, 0, 0};
    CSimScene* scene = nullptr;
};
