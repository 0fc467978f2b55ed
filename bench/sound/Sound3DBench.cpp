// One frame of 64 playing 3D sounds: every buffer gets its parameters as a deferred setting and one
// commit applies them, beside the same OpenAL calls made directly on 64 sources.
#include "platform/SoundOutput.h"
#include "platform/dsound/DSound.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

using namespace dsound;

namespace {

constexpr int kSounds = 64;

// OpenAL Soft's silent device, so that the figures do not depend on the sound card; set before any
// OpenAL call of the process.
const bool kSilentDevice = [] {
    const char* path = "/tmp/korvanel-bench-alsoft.conf";
    if (std::FILE* f = std::fopen(path, "w")) {
        std::fputs("[general]\ndrivers = null\n", f);
        std::fclose(f);
    }
    setenv("ALSOFT_CONF", path, 1);
    return true;
}();

std::vector<int16_t> Tone() {
    std::vector<int16_t> s(22050);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(8000 * std::sin(double(i) * 0.05));
    return s;
}

DS3DBUFFER Parameters(int i, int frame) {
    DS3DBUFFER p{};
    p.dwSize = sizeof p;
    float t = float(frame) * 0.01f + float(i);
    p.vPosition = {10 * std::cos(t), 10 * std::sin(t), float(i % 5)};
    p.vVelocity = {-std::sin(t), std::cos(t), 0};
    p.dwInsideConeAngle = p.dwOutsideConeAngle = 360;
    p.vConeOrientation = {0, 0, 1};
    p.flMinDistance = 1;
    p.flMaxDistance = 33.333332f;
    p.dwMode = DS3DMODE_HEADRELATIVE;
    return p;
}

void BM_Layer64Deferred(benchmark::State& state) {
    IDirectSound8* ds = nullptr;
    if (DirectSoundCreate8(nullptr, &ds, nullptr) != DS_OK) {
        state.SkipWithError("no sound device");
        return;
    }
    ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    DSBUFFERDESC primaryDesc{
        sizeof primaryDesc, DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME, 0, 0, nullptr, {}};
    IDirectSoundBuffer* primary = nullptr;
    ds->CreateSoundBuffer(&primaryDesc, &primary, nullptr);
    IDirectSound3DListener* listener = nullptr;
    primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener));
    std::vector<int16_t> tone = Tone();
    WAVEFORMATEX format{1, 1, 22050, 44100, 2, 16, 0};
    std::vector<IDirectSoundBuffer*> buffers;
    std::vector<IDirectSound3DBuffer*> buffers3D;
    for (int i = 0; i < kSounds; ++i) {
        DSBUFFERDESC desc{sizeof desc,
                          DSBCAPS_LOCDEFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY |
                              DSBCAPS_MUTE3DATMAXDISTANCE,
                          uint32_t(tone.size() * 2),
                          0,
                          &format,
                          {}};
        IDirectSoundBuffer* b = nullptr;
        ds->CreateSoundBuffer(&desc, &b, nullptr);
        void *one, *two;
        uint32_t n1, n2;
        b->Lock(0, 0, &one, &n1, &two, &n2, DSBLOCK_ENTIREBUFFER);
        std::memcpy(one, tone.data(), n1);
        b->Unlock(one, n1, two, n2);
        IDirectSound3DBuffer* b3 = nullptr;
        b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3));
        b->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(b);
        buffers3D.push_back(b3);
    }
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = kSounds - 1; i >= 0; --i) {
            DS3DBUFFER p = Parameters(i, frame);
            buffers3D[size_t(i)]->SetAllParameters(&p, DS3D_DEFERRED);
        }
        listener->CommitDeferredSettings();
    }
    for (int i = 0; i < kSounds; ++i) {
        buffers3D[size_t(i)]->Release();
        buffers[size_t(i)]->Release();
    }
    listener->Release();
    primary->Release();
    ds->Release();
}
BENCHMARK(BM_Layer64Deferred)->Unit(benchmark::kMicrosecond);

// The same per-source OpenAL calls the layer makes for one frame, without the layer.
void BM_OpenAL64Direct(benchmark::State& state) {
    if (!platform::SoundDeviceAcquire()) {
        state.SkipWithError("no sound device");
        return;
    }
    std::vector<int16_t> tone = Tone();
    std::vector<ALuint> sources;
    ALuint buffer = 0;
    {
        platform::SoundContextScope scope;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), ALsizei(tone.size() * 2), 22050);
    }
    for (int i = 0; i < kSounds; ++i) {
        ALuint s = platform::SoundSourceTake();
        platform::SoundContextScope scope;
        alSourcei(s, AL_BUFFER, ALint(buffer));
        alSourcei(s, AL_LOOPING, AL_TRUE);
        alSourcePlay(s);
        sources.push_back(s);
    }
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        platform::SoundContextScope scope;
        for (int i = kSounds - 1; i >= 0; --i) {
            DS3DBUFFER p = Parameters(i, frame);
            ALuint s = sources[size_t(i)];
            float position[3] = {p.vPosition.x, p.vPosition.y, -p.vPosition.z};
            float velocity[3] = {p.vVelocity.x, p.vVelocity.y, -p.vVelocity.z};
            float direction[3] = {p.vConeOrientation.x, p.vConeOrientation.y, -p.vConeOrientation.z};
            alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
            alSourcefv(s, AL_POSITION, position);
            alSourcefv(s, AL_VELOCITY, velocity);
            alSourcefv(s, AL_DIRECTION, direction);
            alSourcef(s, AL_CONE_INNER_ANGLE, float(p.dwInsideConeAngle));
            alSourcef(s, AL_CONE_OUTER_ANGLE, float(p.dwOutsideConeAngle));
            alSourcef(s, AL_CONE_OUTER_GAIN, 1.0f);
            alSourcef(s, AL_REFERENCE_DISTANCE, p.flMinDistance);
            alSourcef(s, AL_MAX_DISTANCE, p.flMaxDistance);
            alSourcef(s, AL_ROLLOFF_FACTOR, 1.0f);
            alSourcef(s, AL_GAIN, 1.0f);
        }
    }
    for (ALuint s : sources)
        platform::SoundSourceGiveBack(s);
    {
        platform::SoundContextScope scope;
        alDeleteBuffers(1, &buffer);
    }
    platform::SoundDeviceRelease();
}
BENCHMARK(BM_OpenAL64Direct)->Unit(benchmark::kMicrosecond);

} // namespace
