// The sound output on an OpenAL Soft device with its own context, made current only for the calling
// thread while we use it, so that other users of OpenAL in the process keep theirs.
#include "platform/SoundOutput.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <mutex>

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
};

Output output;

using SetThreadContext = ALCboolean(ALC_APIENTRY*)(ALCcontext*);
using GetThreadContext = ALCcontext*(ALC_APIENTRY*)();

// Makes our context current on this thread for one scope.
class ContextScope {
public:
    explicit ContextScope(ALCcontext* context) {
        set = reinterpret_cast<SetThreadContext>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
        auto get = reinterpret_cast<GetThreadContext>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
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
        }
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
