// Positional sounds: distance hysteresis, listener-relative 3D parameters and their deferred commit.
#include "Sim/Scene/SimSound.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Scene/SimScene.h"

#include "foundation/maths/Vectors.h"

#include <cmath>

// Keeps a sound's place relative to the listener camera, passes it to the sound layer's 3D buffers
// and starts or stops a looped sound by distance. UpdatePlayState takes a fresh position before
// the sound plays; after that Update, once a step, derives the velocity from the change in
// position and sends new settings deferred, to take effect when the scene commits them. The one
// parameter record stays in the camera's axes and is mirrored only in the copy that is sent.
// parametersChanged gathers changes from several methods until Update has sent them.
CSimSoundImpl::CSimSoundImpl(CDSManager* soundManager, CSimFrame* frame) : CSimSound(soundManager), frame(frame) {
    parameters = {};
    parameters.dwSize = sizeof parameters;
    parameters.dwInsideConeAngle = 360;
    parameters.dwOutsideConeAngle = 360;
    parameters.vConeOrientation = {0, 0, 1.0f};
    parameters.flMinDistance = 1.0f;
    parameters.flMaxDistance = kSimSoundRangeFactor;
    parameters.dwMode = 0;
}

void CSimSoundImpl::RemoveFromSoundManager() {
    if (manager)
        manager->sounds.Remove(this);
}

void CSimSoundImpl::SetMinDistance(float d) {
    if (d == parameters.flMinDistance)
        return;
    parametersChanged = true;
    parameters.flMinDistance = d;
    // A minimum of 3 m gives a maximum of 100 m: the sound starts inside 100 m and stops beyond
    // 103 m. The radii are kept squared so that distance tests need no root.
    parameters.flMaxDistance = float(33.33333206176758 * double(d));
    float maximum = parameters.flMaxDistance;
    startRadiusSquared = maximum * maximum;
    stopRadiusSquared = (maximum + d) * (maximum + d);
}

// Judges by the stored position, which is as recent as the last Update or UpdateListenerPosition.
bool CSimSoundImpl::IsInRange() {
    const dsound::D3DVECTOR3& p = parameters.vPosition;
    return p.x * p.x + p.y * p.y + p.z * p.z < startRadiusSquared;
}

bool CSimSoundImpl::CanPlay() {
    // Every group in the sound's mask must be enabled: mask 6 with only group bit 2 enabled gives
    // 2, not 6, and refuses. An empty mask passes.
    if (!wave || !manager || manager->soundOn == 0 || (manager->enabledGroups & groupMask) != groupMask)
        return false;
    if (!scene || scene != SimSoundScene())
        return false;
    // The sound scene is always an engine scene.
    auto* s = static_cast<CSimSceneImpl*>(scene);
    return s->IsRunning() && s->GetListener();
}

void CSimSoundImpl::UpdatePlayState() {
    // Comes before the base class acts, so that a range test made there uses the current position.
    if (canPlay)
        UpdateListenerPosition();
    CDSSound::UpdatePlayState();
}

SDSBuffer* CSimSoundImpl::CreateBuffer() {
    SDSBuffer3D* record = CDS::CreateSoundBuffer3D(manager->cds, wave, !looped);
    if (!record)
        return nullptr;
    record->buffer->SetVolume(volume);
    record->buffer->SetFrequency(frequency);
    if (record->buffer3D) {
        dsound::DS3DBUFFER mapped = ForSoundLayer();
        // Immediate, so a new buffer has its place at once and does not wait for the scene's next
        // commit.
        record->buffer3D->SetAllParameters(&mapped, dsound::DS3D_IMMEDIATE);
    }
    return record;
}

SFloat3 CSimSoundImpl::PositionSeenByListener(CSimCamera* listener) {
    SDouble3 global;
    // Goes through global coordinates in double; only the small offset from the camera is narrowed
    // to float.
    VecTransform_f3_d4x4_d3(localPosition, *frame->GetGlobalMatrix(), global);
    SFloat3 p;
    VecTransform_d3_d4x4_f3(global, *listener->GetInverseMatrix(), p);
    return p;
}

void CSimSoundImpl::UpdateListenerPosition() {
    auto* s = static_cast<CSimSceneImpl*>(scene);
    CSimCamera* listener = s ? s->GetListener() : nullptr;
    if (!listener)
        return;
    SFloat3 p = PositionSeenByListener(listener);
    parameters.vPosition = {p.x, p.y, p.z};
    // There is no trusted earlier position to measure a speed from, so the sound starts at rest.
    parameters.vVelocity = {0, 0, 0};
    parametersChanged = true;
}

dsound::DS3DBUFFER CSimSoundImpl::ForSoundLayer() const {
    dsound::DS3DBUFFER mapped = parameters;
    mapped.vPosition.y = -mapped.vPosition.y;
    mapped.vVelocity.y = -mapped.vVelocity.y;
    return mapped;
}

void CSimSoundImpl::Update(CSimCamera* listener, const SSimStep* step) {
    if (!canPlay)
        return;
    SFloat3 p = PositionSeenByListener(listener);
    dsound::D3DVECTOR3& stored = parameters.vPosition;
    dsound::D3DVECTOR3 v = {0, 0, 0};
    if (p.x != stored.x || p.y != stored.y || p.z != stored.z) {
        // A dtInverse of 0 makes the velocity 0 even when the position has jumped.
        float k = step->dtInverse;
        v = {(p.x - stored.x) * k, (p.y - stored.y) * k, (p.z - stored.z) * k};
        float speedSquared = v.x * v.x + v.y * v.y + v.z * v.z;
        // The limit is the square of the speed cap: 2000 m/s gives a scale of 0.5, which keeps the
        // direction and halves the speed.
        if (speedSquared > 1000000.0f) {
            float scale = kSimSoundSpeedCap / std::sqrt(speedSquared);
            v = {v.x * scale, v.y * scale, v.z * scale};
        }
        stored = {p.x, p.y, p.z};
        parametersChanged = true;
    }
    dsound::D3DVECTOR3& velocity = parameters.vVelocity;
    // Tested apart from the position: when a moving sound halts, its position no longer changes
    // but its velocity of 0 must still be sent.
    if (v.x != velocity.x || v.y != velocity.y || v.z != velocity.z) {
        velocity = v;
        parametersChanged = true;
    }
    if (parametersChanged) {
        dsound::DS3DBUFFER mapped = ForSoundLayer();
        for (int32_t i = buffers.count - 1; i >= 0; --i) {
            auto* record = static_cast<SDSBuffer3D*>(buffers[i]);
            if (record->buffer3D)
                record->buffer3D->SetAllParameters(&mapped, dsound::DS3D_DEFERRED);
        }
        parametersChanged = false;
    }
    if (!playRequested)
        return;
    float s = p.x * p.x + p.y * p.y + p.z * p.z;
    // Between the two radii neither branch runs, so a listener moving about the edge does not
    // switch the loop on and off.
    if (s < startRadiusSquared && !loopPlaying) {
        PlayLooped();
    } else if (s > stopRadiusSquared && loopPlaying && buffers.count > 0) {
        buffers[0]->buffer->Stop();
        loopPlaying = false;
    }
}
