/*
 * Implements a DirectSound-shaped playback interface on OpenAL. A device object and its buffers
 * share one counted DeviceState, which releases the sound device when the last of them goes.
 * Samples stay in a byte vector that Lock exposes and Unlock marks changed; Play uploads them,
 * takes an OpenAL source and sends it volume, pitch and placement, and the source goes back on
 * Stop or once its end is noticed. Buffer setters store their value and reach OpenAL only while a
 * source is held. 3D and listener settings exist twice, current and pending, so that deferred
 * changes land together.
 */
#include "platform/dsound/DSound.h"

#include "platform/SoundOutput.h"
#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/D3D9Faults.h"

#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace dsound {

using platform::SoundContextScope;
using platform::SoundDeviceAcquire;
using platform::SoundDeviceRelease;
using platform::SoundSourceGiveBack;
using platform::SoundSourceTake;

// The layer's own interface ids.
const KvGUID IID_IDirectSoundBuffer = {
    0x6A2C3E10, 0x51B4, 0x4C7E, {0x9A, 0x11, 0x4B, 0x5D, 0x33, 0x2E, 0x10, 0x01}};
const KvGUID IID_IDirectSound3DBuffer = {
    0x6A2C3E10, 0x51B4, 0x4C7E, {0x9A, 0x11, 0x4B, 0x5D, 0x33, 0x2E, 0x10, 0x02}};
const KvGUID IID_IDirectSound3DListener = {
    0x6A2C3E10, 0x51B4, 0x4C7E, {0x9A, 0x11, 0x4B, 0x5D, 0x33, 0x2E, 0x10, 0x03}};

const char16_t* ErrorDescription(HRESULT result) {
    switch (result) {
    case DS_OK:
        return u"The call succeeded";
    case DS_NO_VIRTUALIZATION:
        return u"The buffer was created, but another 3D algorithm was substituted";
    case DSERR_ALLOCATED:
        return u"The request failed because resources, such as a priority level, were already in use by "
               u"another caller";
    case DSERR_CONTROLUNAVAIL:
        return u"The buffer control (volume, pan, and so on) requested by the caller is not available";
    case DSERR_INVALIDPARAM:
        return u"An invalid parameter was passed to the returning function";
    case DSERR_INVALIDCALL:
        return u"This function is not valid for the current state of this object";
    case DSERR_GENERIC:
        return u"An undetermined error occurred inside the sound subsystem";
    case DSERR_PRIOLEVELNEEDED:
        return u"A cooperative level of priority or higher is required";
    case DSERR_OUTOFMEMORY:
        return u"The sound subsystem could not allocate sufficient memory to complete the caller's request";
    case DSERR_BADFORMAT:
        return u"The specified wave format is not supported";
    case DSERR_UNSUPPORTED:
        return u"The function called is not supported at this time";
    case DSERR_NODRIVER:
        return u"No sound driver is available for use";
    case DSERR_ALREADYINITIALIZED:
        return u"The object is already initialized";
    case DSERR_NOAGGREGATION:
        return u"The object does not support aggregation";
    case DSERR_BUFFERLOST:
        return u"The buffer memory has been lost and must be restored";
    case DSERR_OTHERAPPHASPRIO:
        return u"Another application has a higher priority level, preventing this call from succeeding";
    case DSERR_UNINITIALIZED:
        return u"The Initialize method has not been called or has not been called successfully";
    case DSERR_NOINTERFACE:
        return u"The requested COM interface is not available";
    case DSERR_ACCESSDENIED:
        return u"The request failed because access was denied";
    case DSERR_BUFFERTOOSMALL:
        return u"The buffer size is not great enough to enable effects processing";
    case DSERR_DS8_REQUIRED:
        return u"A version 8 sound interface is required";
    default:
        return d3d9::ErrorDescription(result);
    }
}

// Asks the fault hook about the call by name; any result but DS_OK is returned at once. It stands
// first in a method, so a refused call changes nothing and leaves out pointers unwritten.
#define DS_HOOK(name)                                                                                        \
    do {                                                                                                     \
        HRESULT hookResult_ = ::d3d9::FaultCheck(name);                                                      \
        if (hookResult_ != DS_OK)                                                                            \
            return hookResult_;                                                                              \
    } while (0)

namespace {

// Shared by all devices of the process: Play counts up when it takes a source, GiveBack counts
// down.
int32_t sourcesInUse = 0;

bool GuidEqual(const KvGUID& a, const KvGUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Left-handed to right-handed axes: forward is +z here, -z in OpenAL.
D3DVECTOR3 ToAl(const D3DVECTOR3& v) {
    return {v.x, v.y, -v.z};
}

float GainOf(int32_t millibels) {
    return millibels <= DSBVOLUME_MIN ? 0.0f : float(std::pow(10.0, double(millibels) / 2000.0));
}

DS3DBUFFER Default3D() {
    DS3DBUFFER p{};
    p.dwSize = sizeof p;
    p.dwInsideConeAngle = DS3D_DEFAULTCONEANGLE;
    p.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
    p.vConeOrientation = {0, 0, 1};
    p.flMinDistance = DS3D_DEFAULTMINDISTANCE;
    p.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
    p.dwMode = DS3DMODE_NORMAL;
    return p;
}

DS3DLISTENER DefaultListener() {
    DS3DLISTENER l{};
    l.dwSize = sizeof l;
    l.vOrientFront = {0, 0, 1};
    l.vOrientTop = {0, 1, 0};
    l.flDistanceFactor = 1;
    l.flRolloffFactor = 1;
    l.flDopplerFactor = 1;
    return l;
}

} // namespace

// State shared by a device object and its buffers. It outlives the IDirectSound8 that made it for
// as long as a buffer still holds a reference, so the device may be released first. The lists hold
// plain pointers, which a buffer removes in its destructor.
struct DeviceState {
    uint32_t refs = 1; // the device and each buffer
    // 0 until SetCooperativeLevel has succeeded; CreateSoundBuffer refuses to work before that.
    uint32_t level = 0;
    BufferState* primary = nullptr;
    std::vector<BufferState*> buffers; // the 3D ones
    std::vector<BufferState*> deferred;
    DS3DLISTENER listener = DefaultListener();
    DS3DLISTENER pendingListener = DefaultListener();
    bool listenerDeferred = false;

    // Gives up one reference. The last one releases the sound device taken in DirectSoundCreate8
    // and deletes the object, so the caller must not touch the state afterwards.
    void Drop() {
        if (--refs == 0) {
            SoundDeviceRelease();
            delete this;
        }
    }
    void ApplyListener();
};

// Everything behind one buffer: its data, its settings and the OpenAL objects it holds. The buffer
// interface and the 3D or listener interface on it share this one count. The Apply methods, Upload
// and Finished call OpenAL without opening a SoundContextScope, so the caller opens one first.
struct BufferState {
    uint32_t refs = 1;
    DeviceState* device = nullptr;
    uint32_t flags = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> format; // WAVEFORMATEX and its extra bytes
    ALenum alFormat = 0;
    uint32_t rate = 0;
    uint32_t blockAlign = 1;
    uint16_t channels = 1;
    int32_t volume = 0;
    int32_t pan = 0;
    uint32_t frequency = 0;
    ALuint alBuffer = 0;
    bool dirty = true;
    // 0 while no source is held. Play sets it, and it lasts until Stop, destruction or the first
    // call that notices the end.
    ALuint source = 0;
    bool looping = false;
    uint32_t position = 0;
    DS3DBUFFER current = Default3D();
    DS3DBUFFER pending = Default3D();
    bool deferred = false;
    IDirectSoundBuffer* outer = nullptr;
    IDirectSound3DBuffer* buffer3D = nullptr;
    IDirectSound3DListener* listener = nullptr;

    bool Primary() const { return flags & DSBCAPS_PRIMARYBUFFER; }
    bool Is3D() const { return (flags & DSBCAPS_CTRL3D) && !Primary(); }
    void ApplyGain();
    void ApplyPitch();
    void ApplyPlacement();
    void ApplyAll() {
        ApplyGain();
        ApplyPitch();
        ApplyPlacement();
    }
    void GiveBack();
    bool Upload();
    bool Finished();
};

// Muting at the maximum distance is done here, as OpenAL's clamped distance model merely stops
// fading there. For a source at (3, 0, 4) and a listener at the origin the distance is 5, so a
// maximum of 4 silences it. Head-relative positions are offsets from the listener already, so
// nothing is subtracted from them.
void BufferState::ApplyGain() {
    if (!source)
        return;
    float gain = GainOf(volume);
    if (Is3D() && (flags & DSBCAPS_MUTE3DATMAXDISTANCE) && current.dwMode != DS3DMODE_DISABLE) {
        D3DVECTOR3 p = current.vPosition;
        if (current.dwMode == DS3DMODE_NORMAL) {
            const D3DVECTOR3& l = device->listener.vPosition;
            p = {p.x - l.x, p.y - l.y, p.z - l.z};
        }
        if (std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) > current.flMaxDistance)
            gain = 0;
    }
    alSourcef(source, AL_GAIN, gain);
}

// Pitch is the ratio of the wanted to the recorded rate: 44100 over 22050 gives 2, which plays
// twice as fast and an octave higher. A frequency of 0 means the recorded rate.
void BufferState::ApplyPitch() {
    if (source)
        alSourcef(source, AL_PITCH, frequency ? float(frequency) / float(rate) : 1.0f);
}

void BufferState::ApplyPlacement() {
    if (!source)
        return;
    if (!Is3D()) {
        // Pan: a mono source placed on a half circle in front of the listener.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        // A pan needs a mono source, since OpenAL does not place multi-channel data. Full right
        // gives an angle of 90 degrees and the point (1, 0, 0); half right gives about (0.71, 0,
        // -0.71). The rolloff of 0 set above keeps the distance of these points from fading the
        // sound.
        if (pan == 0 || channels != 1) {
            alSource3f(source, AL_POSITION, 0, 0, 0);
        } else {
            double angle = double(pan) / DSBPAN_RIGHT * 1.5707963267948966;
            alSource3f(source, AL_POSITION, float(std::sin(angle)), 0, float(-std::cos(angle)));
        }
        return;
    }
    const DS3DBUFFER& p = current;
    if (p.dwMode == DS3DMODE_DISABLE) {
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        alSource3f(source, AL_POSITION, 0, 0, 0);
        alSource3f(source, AL_VELOCITY, 0, 0, 0);
        return;
    }
    D3DVECTOR3 position = p.vPosition;
    D3DVECTOR3 velocity = p.vVelocity;
    if (p.dwMode == DS3DMODE_HEADRELATIVE) {
        // Follows the listener's position on the world's axes.
        const DS3DLISTENER& l = device->listener;
        // OpenAL's own relative mode would also turn the position with the listener's orientation;
        // adding the listener's position by hand avoids that.
        position = {position.x + l.vPosition.x, position.y + l.vPosition.y, position.z + l.vPosition.z};
        velocity = {velocity.x + l.vVelocity.x, velocity.y + l.vVelocity.y, velocity.z + l.vVelocity.z};
    }
    // The axis flip comes after the sum, as buffer and listener values are both left-handed.
    // OpenAL reads three floats from the address of `x`, which relies on x, y and z lying next to
    // each other.
    D3DVECTOR3 alPosition = ToAl(position), alVelocity = ToAl(velocity), alCone = ToAl(p.vConeOrientation);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcefv(source, AL_POSITION, &alPosition.x);
    alSourcefv(source, AL_VELOCITY, &alVelocity.x);
    alSourcefv(source, AL_DIRECTION, &alCone.x);
    alSourcef(source, AL_CONE_INNER_ANGLE, float(p.dwInsideConeAngle));
    alSourcef(source, AL_CONE_OUTER_ANGLE, float(p.dwOutsideConeAngle));
    alSourcef(source, AL_CONE_OUTER_GAIN, GainOf(p.lConeOutsideVolume));
    alSourcef(source, AL_REFERENCE_DISTANCE, p.flMinDistance);
    alSourcef(source, AL_MAX_DISTANCE, p.flMaxDistance);
    // Rolloff belongs to the listener in this interface but to each source in OpenAL, so a change
    // of it must reach each playing 3D buffer.
    alSourcef(source, AL_ROLLOFF_FACTOR, device->listener.flRolloffFactor);
    ApplyGain();
}

// Returns the source and clears the handle, which marks the buffer as not playing. Without a
// source it does nothing, so a repeated call does not count down twice.
void BufferState::GiveBack() {
    if (!source)
        return;
    SoundSourceGiveBack(source);
    source = 0;
    --sourcesInUse;
}

// Copies the data to OpenAL when it changed since the last upload. Play calls it only while the
// buffer holds no source, as OpenAL rejects new data for a buffer that is attached to one. It
// returns false when no OpenAL buffer could be made, and the next Play tries again.
bool BufferState::Upload() {
    if (!dirty)
        return true;
    if (!alBuffer) {
        alGetError();
        alGenBuffers(1, &alBuffer);
        if (alGetError() != AL_NO_ERROR) {
            alBuffer = 0;
            return false;
        }
    }
    // A trailing part of a frame is cut off: 1003 bytes with a block of 4 upload as 1000.
    alBufferData(alBuffer, alFormat, bytes.data(), ALsizei(bytes.size() - bytes.size() % blockAlign),
                 ALsizei(rate));
    dirty = false;
    return true;
}

// True once a source has played to its end; the source goes back then.
bool BufferState::Finished() {
    if (!source)
        return true;
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_PAUSED)
        return false;
    GiveBack();
    position = 0;
    return true;
}

// Sends the listener to OpenAL, then places the playing 3D buffers again, since head-relative
// positions, the distance mute and the rolloff all use listener values. Buffers without a source
// catch up in Play through ApplyAll.
void DeviceState::ApplyListener() {
    D3DVECTOR3 position = ToAl(listener.vPosition), velocity = ToAl(listener.vVelocity);
    D3DVECTOR3 front = ToAl(listener.vOrientFront), top = ToAl(listener.vOrientTop);
    float orientation[6] = {front.x, front.y, front.z, top.x, top.y, top.z};
    alListenerfv(AL_POSITION, &position.x);
    alListenerfv(AL_VELOCITY, &velocity.x);
    alListenerfv(AL_ORIENTATION, orientation);
    alDopplerFactor(listener.flDopplerFactor);
    // The distance factor is metres per unit, so the speed of sound is turned into units per
    // second: a factor of 0.5 gives 686.6.
    alSpeedOfSound(343.3f / listener.flDistanceFactor);
    for (BufferState* b : buffers)
        if (b->source)
            b->ApplyPlacement();
}

// --- device ---

HRESULT DirectSoundCreate8(const KvGUID* deviceId, IDirectSound8** out, void* outer) {
    DS_HOOK("DirectSoundCreate8");
    if (!out)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer)
        return DSERR_NOAGGREGATION;
    // The system's one output is the default device: any other device named has no driver here.
    if (deviceId && !GuidEqual(*deviceId, KvGUID{}))
        return DSERR_NODRIVER;
    // On success this acquisition passes to the DeviceState, whose last Drop releases it.
    if (!SoundDeviceAcquire())
        return DSERR_NODRIVER;
    auto* device = new (std::nothrow) IDirectSound8;
    auto* state = new (std::nothrow) DeviceState;
    if (!device || !state) {
        delete device;
        delete state;
        SoundDeviceRelease();
        return DSERR_OUTOFMEMORY;
    }
    {
        SoundContextScope scope;
        // In this model, at a rolloff of 1, gain halves with each doubling of the distance beyond
        // the source's minimum, and the distance is clamped between its minimum and maximum.
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        state->ApplyListener();
    }
    device->state = state;
    *out = device;
    return DS_OK;
}

IDirectSound8::~IDirectSound8() {
    state->Drop();
}

uint32_t IDirectSound8::AddRef() {
    return ++refs;
}

uint32_t IDirectSound8::Release() {
    uint32_t left = --refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT IDirectSound8::SetCooperativeLevel(D3DWindowTag*, uint32_t level) {
    DS_HOOK("IDirectSound8::SetCooperativeLevel");
    if (level < DSSCL_NORMAL || level > 4)
        return DSERR_INVALIDPARAM;
    state->level = level;
    return DS_OK;
}

namespace {

// The OpenAL format of a wave format, 0 when there is none.
ALenum AlFormatOf(const WAVEFORMATEX& f, size_t formatBytes) {
    uint16_t tag = f.wFormatTag;
    if (tag == kWaveFormatExtensible) {
        // The sub-format starts at byte 24 of the extensible layout, past the plain structure, so
        // the sizes are checked before it is read. Only its first four bytes, which hold the
        // format tag, are compared.
        if (f.cbSize < 22 || formatBytes < 40)
            return 0;
        uint32_t sub;
        std::memcpy(&sub, reinterpret_cast<const uint8_t*>(&f) + 24, 4);
        tag = uint16_t(sub);
        if (sub != kWaveFormatPcm && sub != kWaveFormatFloat)
            return 0;
    }
    // The block size must match exactly: stereo at 16 bits needs 2 * 16 / 8 = 4. Play, Upload and
    // SetCurrentPosition rely on it as the size of one whole frame.
    if (f.nChannels < 1 || f.nChannels > 2 || f.nSamplesPerSec < DSBFREQUENCY_MIN ||
        f.nSamplesPerSec > DSBFREQUENCY_MAX || f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8)
        return 0;
    bool mono = f.nChannels == 1;
    if (tag == kWaveFormatPcm && f.wBitsPerSample == 8)
        return mono ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
    if (tag == kWaveFormatPcm && f.wBitsPerSample == 16)
        return mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    if (tag == kWaveFormatFloat && f.wBitsPerSample == 32 && alIsExtensionPresent("AL_EXT_FLOAT32"))
        return mono ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
    return 0;
}

} // namespace

// Builds the state, then the buffer interface, then the 3D or listener interface on it. The device
// state gets its new reference and its pointers to the buffer only after the last failure return,
// so the earlier error paths can simply delete the BufferState.
HRESULT IDirectSound8::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) {
    DS_HOOK("IDirectSound8::CreateSoundBuffer");
    if (!out || !desc || (desc->dwSize != sizeof(DSBUFFERDESC) && desc->dwSize != 20))
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer)
        return DSERR_NOAGGREGATION;
    if (state->level == 0)
        return DSERR_PRIOLEVELNEEDED;
    uint32_t flags = desc->dwFlags;
    if (flags & DSBCAPS_PRIMARYBUFFER) {
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat ||
            (flags & (DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCDEFER)))
            return DSERR_INVALIDPARAM;
        // A device has one primary buffer. Asking again returns the same object with one more
        // reference, and the new flags are not stored.
        if (state->primary) {
            state->primary->outer->AddRef();
            *out = state->primary->outer;
            return DS_OK;
        }
    } else {
        if (!desc->lpwfxFormat || desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
            ((flags & DSBCAPS_CTRL3D) && (flags & DSBCAPS_CTRLPAN)))
            return DSERR_INVALIDPARAM;
    }
    auto* buffer = new (std::nothrow) BufferState;
    if (!buffer)
        return DSERR_OUTOFMEMORY;
    buffer->device = state;
    buffer->flags = flags;
    if (!(flags & DSBCAPS_PRIMARYBUFFER)) {
        const WAVEFORMATEX& f = *desc->lpwfxFormat;
        // Plain PCM may come as the 16-byte structure without cbSize, so that field is read only
        // for other formats. An extensible format with 22 extra bytes counts 40.
        size_t formatBytes = f.wFormatTag == kWaveFormatPcm ? 16 : 18u + f.cbSize;
        {
            SoundContextScope scope;
            buffer->alFormat = AlFormatOf(f, formatBytes);
        }
        if (!buffer->alFormat) {
            delete buffer;
            return DSERR_BADFORMAT;
        }
        if ((flags & DSBCAPS_CTRL3D) && f.nChannels != 1) {
            delete buffer;
            return DSERR_INVALIDPARAM;
        }
        try {
            buffer->format.assign(reinterpret_cast<const uint8_t*>(&f),
                                  reinterpret_cast<const uint8_t*>(&f) + formatBytes);
            // Fills with silence: 8-bit samples are unsigned with their middle at 0x80, the others
            // have it at 0.
            buffer->bytes.assign(desc->dwBufferBytes, f.wBitsPerSample == 8 ? 0x80 : 0);
        } catch (const std::bad_alloc&) {
            delete buffer;
            return DSERR_OUTOFMEMORY;
        }
        buffer->rate = f.nSamplesPerSec;
        buffer->blockAlign = f.nBlockAlign;
        buffer->channels = f.nChannels;
    }
    buffer->outer = new (std::nothrow) IDirectSoundBuffer(buffer);
    if (!buffer->outer) {
        delete buffer;
        return DSERR_OUTOFMEMORY;
    }
    // A failed allocation here does not fail the call; the pointer stays null and QueryInterface
    // answers DSERR_NOINTERFACE.
    if (buffer->Is3D())
        buffer->buffer3D = new (std::nothrow) IDirectSound3DBuffer(buffer->outer);
    if (buffer->Primary() && (flags & DSBCAPS_CTRL3D))
        buffer->listener = new (std::nothrow) IDirectSound3DListener(buffer->outer);
    ++state->refs;
    if (buffer->Is3D())
        state->buffers.push_back(buffer);
    if (buffer->Primary())
        state->primary = buffer;
    *out = buffer->outer;
    return DS_OK;
}

// --- buffer ---

IDirectSoundBuffer::~IDirectSoundBuffer() {
    DeviceState* device = state->device;
    {
        SoundContextScope scope;
        state->GiveBack();
        if (state->alBuffer)
            alDeleteBuffers(1, &state->alBuffer);
    }
    auto drop = [&](std::vector<BufferState*>& list) {
        list.erase(std::remove(list.begin(), list.end(), state), list.end());
    };
    // Left in these lists, the pointer would be followed by the next ApplyListener or commit after
    // its memory is gone.
    drop(device->buffers);
    drop(device->deferred);
    if (device->primary == state)
        device->primary = nullptr;
    delete state->buffer3D;
    delete state->listener;
    delete state;
    device->Drop();
}

uint32_t IDirectSoundBuffer::AddRef() {
    return ++state->refs;
}

uint32_t IDirectSoundBuffer::Release() {
    uint32_t left = --state->refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT IDirectSoundBuffer::QueryInterface(const KvGUID& iid, void** out) {
    DS_HOOK("IDirectSoundBuffer::QueryInterface");
    if (!out)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (GuidEqual(iid, IID_IDirectSoundBuffer))
        *out = this;
    else if (GuidEqual(iid, IID_IDirectSound3DBuffer) && state->buffer3D)
        *out = state->buffer3D;
    else if (GuidEqual(iid, IID_IDirectSound3DListener) && state->listener)
        *out = state->listener;
    if (!*out)
        return DSERR_NOINTERFACE;
    AddRef();
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetStatus(uint32_t* status) {
    DS_HOOK("IDirectSoundBuffer::GetStatus");
    if (!status)
        return DSERR_INVALIDPARAM;
    *status = 0;
    if (state->Primary() || !state->source)
        return DS_OK;
    SoundContextScope scope;
    // Asking for the status is also a way to notice the end: Finished gives the source back and
    // the status stays 0.
    if (!state->Finished())
        *status = DSBSTATUS_PLAYING | DSBSTATUS_LOCSOFTWARE | (state->looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

// Starts at the saved position. On a buffer that is already playing it only changes the looping
// flag and does not restart. When no source is to be had the call fails with DSERR_ALLOCATED. A
// primary buffer has no data of its own to play, so the call just succeeds.
HRESULT IDirectSoundBuffer::Play(uint32_t reserved, uint32_t, uint32_t flags) {
    DS_HOOK("IDirectSoundBuffer::Play");
    if (reserved != 0)
        return DSERR_INVALIDPARAM;
    if (state->Primary())
        return DS_OK;
    SoundContextScope scope;
    state->looping = flags & DSBPLAY_LOOPING;
    if (state->source && !state->Finished()) {
        alSourcei(state->source, AL_LOOPING, state->looping ? AL_TRUE : AL_FALSE);
        return DS_OK;
    }
    if (state->bytes.size() < state->blockAlign)
        return DS_OK; // not one whole frame: over at once
    if (!state->Upload())
        return DSERR_OUTOFMEMORY;
    // Located now; the source goes back when the buffer stops.
    state->source = SoundSourceTake();
    if (!state->source)
        return DSERR_ALLOCATED;
    ++sourcesInUse;
    alSourcei(state->source, AL_BUFFER, ALint(state->alBuffer));
    alSourcei(state->source, AL_LOOPING, state->looping ? AL_TRUE : AL_FALSE);
    state->ApplyAll();
    // The offset refers to the attached data, so it is set after AL_BUFFER and before the start.
    if (state->position)
        alSourcei(state->source, AL_BYTE_OFFSET, ALint(state->position));
    alSourcePlay(state->source);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Stop() {
    DS_HOOK("IDirectSoundBuffer::Stop");
    if (!state->source)
        return DS_OK;
    SoundContextScope scope;
    if (!state->Finished()) {
        ALint offset = 0;
        // Read before the stop, since a stopped source no longer reports where it was. The next
        // Play carries on from here.
        alGetSourcei(state->source, AL_BYTE_OFFSET, &offset);
        alSourceStop(state->source);
        state->position = uint32_t(offset);
        state->GiveBack();
    }
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Restore() {
    DS_HOOK("IDirectSoundBuffer::Restore");
    return DS_OK;
}

// Hands out pointers into the sample data itself, treated as a ring. With 1000 bytes, a lock of
// 300 at offset 900 gives 100 bytes at 900 and 200 at the start, and the second part needs
// `block2`. The pointers hold until the buffer is destroyed, because the data is never resized
// after creation.
HRESULT IDirectSoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** block1, uint32_t* size1,
                                 void** block2, uint32_t* size2, uint32_t flags) {
    DS_HOOK("IDirectSoundBuffer::Lock");
    if (!block1 || !size1)
        return DSERR_INVALIDPARAM;
    if (state->Primary())
        return DSERR_PRIOLEVELNEEDED;
    uint32_t size = uint32_t(state->bytes.size());
    if (flags & DSBLOCK_FROMWRITECURSOR) {
        uint32_t write = 0;
        GetCurrentPosition(nullptr, &write);
        offset = write;
    }
    // Comes after the write cursor step, so this flag wins when both are given.
    if (flags & DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = size;
    }
    if (offset >= size || bytes == 0 || bytes > size)
        return DSERR_INVALIDPARAM;
    uint32_t first = std::min(bytes, size - offset);
    *block1 = state->bytes.data() + offset;
    *size1 = first;
    if (block2)
        *block2 = bytes > first ? state->bytes.data() : nullptr;
    if (size2)
        *size2 = bytes - first;
    if (bytes > first && !block2)
        return DSERR_INVALIDPARAM;
    return DS_OK;
}

// Only the first pointer is checked, against the bounds of the data; the sizes are ignored and the
// whole buffer is marked for upload.
HRESULT IDirectSoundBuffer::Unlock(void* block1, uint32_t, void*, uint32_t) {
    DS_HOOK("IDirectSoundBuffer::Unlock");
    uint8_t* p = static_cast<uint8_t*>(block1);
    if (!p || p < state->bytes.data() || p >= state->bytes.data() + state->bytes.size())
        return DSERR_INVALIDPARAM;
    state->dirty = true; // taken up by the next start
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetVolume(int32_t volume) {
    DS_HOOK("IDirectSoundBuffer::SetVolume");
    if (!(state->flags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    state->volume = volume;
    if (state->source) {
        SoundContextScope scope;
        state->ApplyGain();
    }
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetVolume(int32_t* volume) {
    if (!volume)
        return DSERR_INVALIDPARAM;
    if (!(state->flags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    *volume = state->volume;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetPan(int32_t pan) {
    DS_HOOK("IDirectSoundBuffer::SetPan");
    if (!(state->flags & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
        return DSERR_INVALIDPARAM;
    state->pan = pan;
    if (state->source) {
        SoundContextScope scope;
        state->ApplyPlacement();
    }
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetPan(int32_t* pan) {
    if (!pan)
        return DSERR_INVALIDPARAM;
    if (!(state->flags & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    *pan = state->pan;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetFrequency(uint32_t frequency) {
    DS_HOOK("IDirectSoundBuffer::SetFrequency");
    if (!(state->flags & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    state->frequency = frequency;
    if (state->source) {
        SoundContextScope scope;
        state->ApplyPitch();
    }
    return DS_OK;
}

// Reports the format's rate as long as no other frequency is stored, so the caller gets a real
// rate, not the 0 that ApplyPitch understands.
HRESULT IDirectSoundBuffer::GetFrequency(uint32_t* frequency) {
    if (!frequency)
        return DSERR_INVALIDPARAM;
    if (!(state->flags & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    *frequency = state->frequency ? state->frequency : state->rate;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetCurrentPosition(uint32_t position) {
    DS_HOOK("IDirectSoundBuffer::SetCurrentPosition");
    if (state->Primary())
        return DSERR_INVALIDCALL;
    if (position >= state->bytes.size())
        return DSERR_INVALIDPARAM;
    // Rounded down to a whole frame: with a block of 4, byte 10 becomes 8.
    state->position = position - position % state->blockAlign;
    if (state->source) {
        SoundContextScope scope;
        alSourcei(state->source, AL_BYTE_OFFSET, ALint(state->position));
    }
    return DS_OK;
}

// Asks the source while one is held, else gives the saved position. Play and write cursor are the
// same value, and either pointer may be null; Lock uses that to ask for the write cursor alone.
HRESULT IDirectSoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
    uint32_t at = state->position;
    if (state->source) {
        SoundContextScope scope;
        ALint offset = 0;
        alGetSourcei(state->source, AL_BYTE_OFFSET, &offset);
        at = uint32_t(offset);
    }
    if (play)
        *play = at;
    if (write)
        *write = at;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetFormat(const WAVEFORMATEX* format) {
    DS_HOOK("IDirectSoundBuffer::SetFormat");
    if (!state->Primary())
        return DSERR_INVALIDCALL;
    if (state->device->level < DSSCL_PRIORITY)
        return DSERR_PRIOLEVELNEEDED;
    if (!format || format->wFormatTag != kWaveFormatPcm || format->nChannels < 1 || format->nChannels > 2 ||
        (format->wBitsPerSample != 8 && format->wBitsPerSample != 16))
        return DSERR_BADFORMAT;
    // The mix format is OpenAL's; the request is only checked.
    return DS_OK;
}

// --- 3D buffer ---

uint32_t IDirectSound3DBuffer::AddRef() {
    // The 3D interface has no count of its own: it lives and dies with the buffer that owns it.
    return owner->AddRef();
}
uint32_t IDirectSound3DBuffer::Release() {
    return owner->Release();
}

namespace {

// NaN in a distance fails, as each comparison with it is false. Equal cone angles pass; an inside
// angle wider than the outside one does not.
bool Valid3D(const DS3DBUFFER& p) {
    return p.flMinDistance > 0 && p.flMaxDistance > 0 && p.dwInsideConeAngle <= 360 &&
           p.dwOutsideConeAngle <= 360 && p.dwInsideConeAngle <= p.dwOutsideConeAngle &&
           p.lConeOutsideVolume >= DSBVOLUME_MIN && p.lConeOutsideVolume <= DSBVOLUME_MAX && p.dwMode <= 2 &&
           std::isfinite(p.vPosition.x) && std::isfinite(p.vPosition.y) && std::isfinite(p.vPosition.z) &&
           std::isfinite(p.vVelocity.x) && std::isfinite(p.vVelocity.y) && std::isfinite(p.vVelocity.z);
}

// Immediate changes reach the source now; deferred ones wait for the listener's commit.
template <class Change>
HRESULT Change3D(BufferState* state, uint32_t apply, Change change) {
    if (apply > DS3D_DEFERRED)
        return DSERR_INVALIDPARAM;
    // The change is tried on a copy of `pending`, so a refused value leaves both records as they
    // were. `pending` takes immediate changes too, or a later commit would bring back the old
    // value.
    DS3DBUFFER next = state->pending;
    change(next);
    if (!Valid3D(next))
        return DSERR_INVALIDPARAM;
    state->pending = next;
    if (apply == DS3D_DEFERRED) {
        if (!state->deferred) {
            state->deferred = true;
            state->device->deferred.push_back(state);
        }
        return DS_OK;
    }
    // Runs the change again on `current` instead of copying `pending` over, which would let
    // waiting deferred fields through. After a deferred SetPosition, an immediate SetMode changes
    // the mode at once while the position still waits. The change must therefore give the same
    // result when run twice.
    change(state->current);
    if (state->source) {
        SoundContextScope scope;
        state->ApplyPlacement();
    }
    return DS_OK;
}

} // namespace

HRESULT IDirectSound3DBuffer::SetAllParameters(const DS3DBUFFER* parameters, uint32_t apply) {
    DS_HOOK("IDirectSound3DBuffer::SetAllParameters");
    if (!parameters || parameters->dwSize != sizeof(DS3DBUFFER))
        return DSERR_INVALIDPARAM;
    return Change3D(owner->state, apply, [&](DS3DBUFFER& p) { p = *parameters; });
}

// Reports what is in force; a deferred change does not show until the commit.
HRESULT IDirectSound3DBuffer::GetAllParameters(DS3DBUFFER* parameters) {
    if (!parameters || parameters->dwSize != sizeof(DS3DBUFFER))
        return DSERR_INVALIDPARAM;
    *parameters = owner->state->current;
    return DS_OK;
}

HRESULT IDirectSound3DBuffer::SetPosition(float x, float y, float z, uint32_t apply) {
    DS_HOOK("IDirectSound3DBuffer::SetPosition");
    return Change3D(owner->state, apply, [&](DS3DBUFFER& p) { p.vPosition = {x, y, z}; });
}

HRESULT IDirectSound3DBuffer::SetVelocity(float x, float y, float z, uint32_t apply) {
    DS_HOOK("IDirectSound3DBuffer::SetVelocity");
    return Change3D(owner->state, apply, [&](DS3DBUFFER& p) { p.vVelocity = {x, y, z}; });
}

HRESULT IDirectSound3DBuffer::SetMinDistance(float distance, uint32_t apply) {
    DS_HOOK("IDirectSound3DBuffer::SetMinDistance");
    return Change3D(owner->state, apply, [&](DS3DBUFFER& p) { p.flMinDistance = distance; });
}

HRESULT IDirectSound3DBuffer::SetMaxDistance(float distance, uint32_t apply) {
    DS_HOOK("IDirectSound3DBuffer::SetMaxDistance");
    return Change3D(owner->state, apply, [&](DS3DBUFFER& p) { p.flMaxDistance = distance; });
}

HRESULT IDirectSound3DBuffer::SetMode(uint32_t mode, uint32_t apply) {
    DS_HOOK("IDirectSound3DBuffer::SetMode");
    return Change3D(owner->state, apply, [&](DS3DBUFFER& p) { p.dwMode = mode; });
}

HRESULT IDirectSound3DBuffer::SetConeAngles(uint32_t inside, uint32_t outside, uint32_t apply) {
    DS_HOOK("IDirectSound3DBuffer::SetConeAngles");
    // Both angles change in one step, because validity depends on the pair: from 90 and 90,
    // setting 120 inside first would be refused even if 180 outside were to follow.
    return Change3D(owner->state, apply, [&](DS3DBUFFER& p) {
        p.dwInsideConeAngle = inside;
        p.dwOutsideConeAngle = outside;
    });
}

HRESULT IDirectSound3DBuffer::SetConeOrientation(float x, float y, float z, uint32_t apply) {
    DS_HOOK("IDirectSound3DBuffer::SetConeOrientation");
    return Change3D(owner->state, apply, [&](DS3DBUFFER& p) { p.vConeOrientation = {x, y, z}; });
}

HRESULT IDirectSound3DBuffer::SetConeOutsideVolume(int32_t volume, uint32_t apply) {
    DS_HOOK("IDirectSound3DBuffer::SetConeOutsideVolume");
    return Change3D(owner->state, apply, [&](DS3DBUFFER& p) { p.lConeOutsideVolume = volume; });
}

// --- listener ---

uint32_t IDirectSound3DListener::AddRef() {
    return owner->AddRef();
}
uint32_t IDirectSound3DListener::Release() {
    return owner->Release();
}

namespace {

// A zero front or top vector gives no direction and is refused, while a zero rolloff or Doppler
// factor is allowed and turns that effect off. The distance factor must be above zero because
// ApplyListener divides by it.
bool ValidListener(const DS3DLISTENER& l) {
    auto finite = [](const D3DVECTOR3& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    auto zero = [](const D3DVECTOR3& v) { return v.x == 0 && v.y == 0 && v.z == 0; };
    return finite(l.vPosition) && finite(l.vVelocity) && finite(l.vOrientFront) && finite(l.vOrientTop) &&
           !zero(l.vOrientFront) && !zero(l.vOrientTop) && l.flDistanceFactor > 0 && l.flRolloffFactor >= 0 &&
           l.flRolloffFactor <= 10 && l.flDopplerFactor >= 0 && l.flDopplerFactor <= 10;
}

// Works like Change3D, but for the one listener of the device, so a flag replaces the list of
// waiting buffers.
template <class Change>
HRESULT ChangeListener(DeviceState* device, uint32_t apply, Change change) {
    if (apply > DS3D_DEFERRED)
        return DSERR_INVALIDPARAM;
    DS3DLISTENER next = device->pendingListener;
    change(next);
    if (!ValidListener(next))
        return DSERR_INVALIDPARAM;
    device->pendingListener = next;
    if (apply == DS3D_DEFERRED) {
        device->listenerDeferred = true;
        return DS_OK;
    }
    change(device->listener);
    SoundContextScope scope;
    device->ApplyListener();
    return DS_OK;
}

} // namespace

HRESULT IDirectSound3DListener::SetAllParameters(const DS3DLISTENER* parameters, uint32_t apply) {
    DS_HOOK("IDirectSound3DListener::SetAllParameters");
    if (!parameters || parameters->dwSize != sizeof(DS3DLISTENER))
        return DSERR_INVALIDPARAM;
    return ChangeListener(owner->state->device, apply, [&](DS3DLISTENER& l) { l = *parameters; });
}

HRESULT IDirectSound3DListener::GetAllParameters(DS3DLISTENER* parameters) {
    if (!parameters || parameters->dwSize != sizeof(DS3DLISTENER))
        return DSERR_INVALIDPARAM;
    *parameters = owner->state->device->listener;
    return DS_OK;
}

HRESULT IDirectSound3DListener::SetPosition(float x, float y, float z, uint32_t apply) {
    DS_HOOK("IDirectSound3DListener::SetPosition");
    return ChangeListener(owner->state->device, apply, [&](DS3DLISTENER& l) { l.vPosition = {x, y, z}; });
}

HRESULT IDirectSound3DListener::SetVelocity(float x, float y, float z, uint32_t apply) {
    DS_HOOK("IDirectSound3DListener::SetVelocity");
    return ChangeListener(owner->state->device, apply, [&](DS3DLISTENER& l) { l.vVelocity = {x, y, z}; });
}

HRESULT IDirectSound3DListener::SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz,
                                               uint32_t apply) {
    DS_HOOK("IDirectSound3DListener::SetOrientation");
    return ChangeListener(owner->state->device, apply, [&](DS3DLISTENER& l) {
        l.vOrientFront = {fx, fy, fz};
        l.vOrientTop = {tx, ty, tz};
    });
}

HRESULT IDirectSound3DListener::SetRolloffFactor(float factor, uint32_t apply) {
    DS_HOOK("IDirectSound3DListener::SetRolloffFactor");
    return ChangeListener(owner->state->device, apply, [&](DS3DLISTENER& l) { l.flRolloffFactor = factor; });
}

HRESULT IDirectSound3DListener::SetDopplerFactor(float factor, uint32_t apply) {
    DS_HOOK("IDirectSound3DListener::SetDopplerFactor");
    return ChangeListener(owner->state->device, apply, [&](DS3DLISTENER& l) { l.flDopplerFactor = factor; });
}

HRESULT IDirectSound3DListener::SetDistanceFactor(float factor, uint32_t apply) {
    DS_HOOK("IDirectSound3DListener::SetDistanceFactor");
    return ChangeListener(owner->state->device, apply, [&](DS3DLISTENER& l) { l.flDistanceFactor = factor; });
}

// Brings over all deferred buffer changes, then the listener's. Buffers are placed in the loop
// only when no listener change waits; otherwise ApplyListener places the playing ones afterwards
// against the new listener, which saves placing them twice.
HRESULT IDirectSound3DListener::CommitDeferredSettings() {
    DS_HOOK("IDirectSound3DListener::CommitDeferredSettings");
    DeviceState* device = owner->state->device;
    SoundContextScope scope;
    for (BufferState* b : device->deferred) {
        b->current = b->pending;
        b->deferred = false;
        if (b->source && !device->listenerDeferred)
            b->ApplyPlacement();
    }
    device->deferred.clear();
    if (device->listenerDeferred) {
        device->listener = device->pendingListener;
        device->listenerDeferred = false;
        device->ApplyListener(); // places every playing buffer again
    }
    return DS_OK;
}

// Sources held right now over all devices. A sound that has ended still counts until GetStatus,
// Play or Stop notices it or its buffer is destroyed.
int32_t SourcesInUse() {
    return sourcesInUse;
}

} // namespace dsound
