// The sound output on an OpenAL Soft device with its own context, made current only for the calling
// thread while we use it, so that other users of OpenAL in the process keep theirs.
#include "platform/SoundOutput.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <mutex>
#include <vector>

namespace platform {

namespace {

struct Output {
    std::mutex lock;
    int users = 0;
    bool failed = false; // the device could not be opened; not tried again until the last user leaves
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALuint source = 0;
    ALuint buffer = 0;
    const void* owner = nullptr;
    std::vector<ALuint> freeSources; // the sound layer's pool
    int taken = 0;
};

Output output;

using SetThreadContext = ALCboolean(ALC_APIENTRY*)(ALCcontext*);
using GetThreadContext = ALCcontext*(ALC_APIENTRY*)();

struct ThreadContextCalls {
    SetThreadContext set;
    GetThreadContext get;
    ThreadContextCalls() {
        set = reinterpret_cast<SetThreadContext>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
        get = reinterpret_cast<GetThreadContext>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
    }
};

const ThreadContextCalls& ThreadCalls() {
    static const ThreadContextCalls calls;
    return calls;
}

// Makes our context current on this thread for one scope.
class ContextScope {
public:
    explicit ContextScope(ALCcontext* context) {
        set = ThreadCalls().set;
        auto get = ThreadCalls().get;
        if (set && get) {
            previous = get();
            set(context);
        } else {
            previous = alcGetCurrentContext();
            alcMakeContextCurrent(context);
            global = true;
        }
    }
    ~ContextScope() {
        if (global)
            alcMakeContextCurrent(previous);
        else
            set(previous);
    }

private:
    SetThreadContext set = nullptr;
    ALCcontext* previous = nullptr;
    bool global = false;
};

bool OpenDevice() {
    if (output.context) return true;
    if (output.failed) return false;
    output.device = alcOpenDevice(nullptr);
    if (output.device) output.context = alcCreateContext(output.device, nullptr);
    if (output.context) {
        ContextScope scope(output.context);
        alGetError();
        alGenSources(1, &output.source);
        if (alGetError() == AL_NO_ERROR) return true;
        output.source = 0;
    }
    if (output.context) alcDestroyContext(output.context);
    if (output.device) alcCloseDevice(output.device);
    output.context = nullptr;
    output.device = nullptr;
    output.failed = true;
    return false;
}

void StopLocked() {
    ContextScope scope(output.context);
    alSourceStop(output.source);
    alSourcei(output.source, AL_BUFFER, 0);
    if (output.buffer) alDeleteBuffers(1, &output.buffer);
    output.buffer = 0;
    output.owner = nullptr;
}

void CloseDevice() {
    if (output.context) {
        StopLocked();
        {
            ContextScope scope(output.context);
            alDeleteSources(1, &output.source);
            if (!output.freeSources.empty())
                alDeleteSources(ALsizei(output.freeSources.size()), output.freeSources.data());
        }
        output.freeSources.clear();
        output.taken = 0;
        alcDestroyContext(output.context);
        alcCloseDevice(output.device);
    }
    output.source = 0;
    output.context = nullptr;
    output.device = nullptr;
    output.failed = false;
}

ALenum FormatOf(const PcmSound& sound) {
    if (sound.channels == 1 && sound.bitsPerSample == 8) return AL_FORMAT_MONO8;
    if (sound.channels == 1 && sound.bitsPerSample == 16) return AL_FORMAT_MONO16;
    if (sound.channels == 2 && sound.bitsPerSample == 8) return AL_FORMAT_STEREO8;
    if (sound.channels == 2 && sound.bitsPerSample == 16) return AL_FORMAT_STEREO16;
    return 0;
}

} // namespace

bool SoundDeviceAcquire() {
    std::lock_guard<std::mutex> guard(output.lock);
    ++output.users;
    if (OpenDevice())
        return true;
    if (--output.users == 0)
        output.failed = false; // tried again by the next user
    return false;
}

void SoundDeviceRelease() { SoundOutputReleaseUser(); }

uint32_t SoundSourceTake() {
    std::lock_guard<std::mutex> guard(output.lock);
    if (!output.context)
        return 0;
    ALuint source = 0;
    if (!output.freeSources.empty()) {
        source = output.freeSources.back();
        output.freeSources.pop_back();
    } else {
        ContextScope scope(output.context);
        alGetError();
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR)
            return 0;
    }
    ++output.taken;
    return source;
}

void SoundSourceGiveBack(uint32_t source) {
    if (!source)
        return;
    std::lock_guard<std::mutex> guard(output.lock);
    if (!output.context)
        return;
    ContextScope scope(output.context);
    // Back to OpenAL's defaults for the next taker.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alSourcei(source, AL_LOOPING, AL_FALSE);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(source, AL_GAIN, 1.0f);
    alSourcef(source, AL_PITCH, 1.0f);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
    alSource3f(source, AL_DIRECTION, 0, 0, 0);
    alSourcef(source, AL_CONE_INNER_ANGLE, 360.0f);
    alSourcef(source, AL_CONE_OUTER_ANGLE, 360.0f);
    alSourcef(source, AL_CONE_OUTER_GAIN, 0.0f);
    alSourcef(source, AL_REFERENCE_DISTANCE, 1.0f);
    alSourcef(source, AL_MAX_DISTANCE, 3.402823466e38f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 1.0f);
    output.freeSources.push_back(source);
    --output.taken;
}

SoundContextScope::SoundContextScope() {
    ALCcontext* context = output.context;
    const ThreadContextCalls& calls = ThreadCalls();
    if (calls.set && calls.get) {
        previous = calls.get();
        calls.set(context);
    } else {
        previous = alcGetCurrentContext();
        alcMakeContextCurrent(context);
        global = true;
    }
}

SoundContextScope::~SoundContextScope() {
    if (global)
        alcMakeContextCurrent(static_cast<ALCcontext*>(previous));
    else
        ThreadCalls().set(static_cast<ALCcontext*>(previous));
}

void SoundOutputAddUser() {
    std::lock_guard<std::mutex> guard(output.lock);
    ++output.users;
}

void SoundOutputReleaseUser() {
    std::lock_guard<std::mutex> guard(output.lock);
    if (output.users > 0 && --output.users == 0) CloseDevice();
}

bool SoundOutputPlay(const PcmSound& sound, const void* owner) {
    std::lock_guard<std::mutex> guard(output.lock);
    ALenum format = FormatOf(sound);
    uint32_t frameBytes = uint32_t(sound.channels) * sound.bitsPerSample / 8;
    if (!format || sound.rate == 0 || sound.bytes < frameBytes || !OpenDevice()) return false;
    StopLocked();
    ContextScope scope(output.context);
    alGetError();
    alGenBuffers(1, &output.buffer);
    if (alGetError() != AL_NO_ERROR) {
        output.buffer = 0;
        return false;
    }
    // Whole frames only: OpenAL refuses a partial one.
    alBufferData(output.buffer, format, sound.samples, ALsizei(sound.bytes - sound.bytes % frameBytes),
                 ALsizei(sound.rate));
    // The sound plays as it is, at the listener, without distance attenuation.
    alSourcei(output.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(output.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcei(output.source, AL_BUFFER, ALint(output.buffer));
    alSourcePlay(output.source);
    if (alGetError() != AL_NO_ERROR) {
        StopLocked();
        return false;
    }
    output.owner = owner;
    return true;
}

void SoundOutputStop(const void* owner) {
    std::lock_guard<std::mutex> guard(output.lock);
    if (output.context && output.buffer && (!owner || owner == output.owner)) StopLocked();
}

bool SoundOutputIsPlaying() {
    std::lock_guard<std::mutex> guard(output.lock);
    if (!output.context || !output.buffer) return false;
    ContextScope scope(output.context);
    ALint state = AL_STOPPED;
    alGetSourcei(output.source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

} // namespace platform
