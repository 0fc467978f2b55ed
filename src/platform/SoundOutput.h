// One process-wide sound playing in the background at a time, through OpenAL Soft.
#pragma once

#include <cstdint>

namespace platform {

// Interleaved PCM samples: 8-bit unsigned or 16-bit signed little-endian, one or two channels.
struct PcmSound {
    const void* samples;
    uint32_t bytes;
    uint32_t rate; // frames per second
    uint16_t channels;
    uint16_t bitsPerSample;
};

// Users of the output count themselves in and out; the device is opened on the first play and
// closed when the last user leaves, so that its settings (ALSOFT_CONF) are read anew after that.
void SoundOutputAddUser();
void SoundOutputReleaseUser();

// Stops what plays and starts `sound` for `owner` without waiting. False when there is no device
// or the samples cannot be played; nothing plays then.
bool SoundOutputPlay(const PcmSound& sound, const void* owner);
// Stops the sound when `owner` started it (null: whoever did).
void SoundOutputStop(const void* owner);
// True while a sound plays.
bool SoundOutputIsPlaying();

// The device shared with the sound layer. A user counted in with SoundDeviceAcquire holds the device
// open (false: no device, nothing counted); each source taken from the pool is given back before
// the user leaves. AL calls need SoundContextScope around them.
bool SoundDeviceAcquire();
void SoundDeviceRelease();
// A source with OpenAL's defaults; 0 when the device has no more.
uint32_t SoundSourceTake();
void SoundSourceGiveBack(uint32_t source);
// The shared context current on this thread for the scope; the thread's previous one afterwards.
class SoundContextScope {
public:
    SoundContextScope();
    ~SoundContextScope();
    SoundContextScope(const SoundContextScope&) = delete;
    SoundContextScope& operator=(const SoundContextScope&) = delete;

private:
    void* previous = nullptr;
    bool global = false;
};

} // namespace platform
