// The sound objects over the OpenAL layer: buffer bookkeeping, failures, and what reaches the
// speakers (OpenAL Soft's wave-file output read back with sox). OpenAL Soft reads its settings once
// per process, so every test that opens a device runs in a child of its own.
#include "dxwrap/DSWrappers.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "platform/d3d9/D3D9Faults.h"
#include "support/ChildWithin.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace dsound;

namespace {

// Made for functions and lambdas returning bool that run in a child: it prints the failed
// condition and returns false, which the parent's EXPECT_TRUE(InChild(...)) then reports. The
// return skips any cleanup below it. The do-while turns the macro into one statement, so it can
// stand under an if or a for.
#define REQUIRE(condition)                                                                                   \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition);                             \
            return false;                                                                                    \
        }                                                                                                    \
    } while (0)

// Writes the low 16 bits, lowest byte first; higher bits are dropped without notice.
void Put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void DSWrappersPut32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Builds a 16-bit PCM file with a 44-byte header. The samples are interleaved and counted over all
// channels, so 1600 samples in two channels are 800 frames. The data length is always even and
// needs no padding.
std::string Wave(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
    std::string body = "WAVEfmt ";
    DSWrappersPut32(body, 16);
    Put16(body, 1);
    Put16(body, channels);
    DSWrappersPut32(body, rate);
    DSWrappersPut32(body, rate * channels * 2);
    Put16(body, uint16_t(channels * 2));
    Put16(body, 16);
    body += "data";
    DSWrappersPut32(body, uint32_t(samples.size() * 2));
    for (int16_t s : samples)
        Put16(body, uint16_t(s));
    std::string file = "RIFF";
    DSWrappersPut32(file, uint32_t(body.size()));
    return file + body;
}

// A tone with an offset and a ripple, so that no stretch of it repeats.
std::vector<int16_t> Tone(size_t count, double step = 0.031) {
    // The first sample is 500, not zero, which MatchesScaled relies on to find the start of the
    // tone. The peak stays below 9000 + 500 + 70 = 9570, so the cast to 16 bits does not overflow.
    std::vector<int16_t> s(count);
    for (size_t i = 0; i < count; ++i)
        s[i] = int16_t(std::lround(9000.0 * std::sin(double(i) * step) + 500.0 + double(i % 11) * 7));
    return s;
}

class SoundChild : public FileTest {
protected:
    // Runs `body` in a child with OpenAL Soft set up by `config`.
    bool InChild(const std::string& config, const std::function<bool()>& body) {
        // The settings are on disk before the child starts. The environment variable is set inside
        // the child, so the parent's environment is left alone. The child has 60 seconds, and a
        // CException in it counts as a failure.
        temp.Write("alsoft.conf", config);
        return InChildWithin(60, [&] {
            ScopedEnv setting("ALSOFT_CONF", temp.Path("alsoft.conf"));
            try {
                return body();
            } catch (CException& e) {
                std::fprintf(stderr, "exception\n");
                return false;
            }
        });
    }
    std::string NullDevice() { return "[general]\ndrivers = null\n"; }
    // The device writes at the given rate, so a file of the same rate needs no resampling, and
    // dither and the limiter are off because they would alter samples that are compared to within
    // 1.
    std::string WaveDevice(const char* channels, uint32_t rate) {
        return std::string("[general]\ndrivers = wave\nchannels = ") + channels +
               "\nsample-type = int16\nfrequency = " + std::to_string(rate) +
               "\ndither = false\noutput-limiter = false\n[wave]\nfile = " + temp.Path("out.wav") + "\n";
    }
};

// A sound source in 3D as the simulation makes them.
class Positional : public CDSSound {
public:
    Positional(CDSManager* manager, const DS3DBUFFER& parameters, bool mute)
        : CDSSound(manager), parameters(parameters), mute(mute) {}
    // Play makes buffers through this override, possibly long after SetVolume or SetFrequency was
    // called, so the stored values have to be applied to each new buffer. The 3D parameters are
    // set with DS3D_IMMEDIATE and need no commit.
    SDSBuffer* CreateBuffer() override {
        SDSBuffer3D* record = CDS::CreateSoundBuffer3D(manager->cds, wave, mute);
        record->buffer->SetVolume(volume);
        record->buffer->SetFrequency(frequency);
        record->buffer3D->SetAllParameters(&parameters, DS3D_IMMEDIATE);
        return record;
    }
    DS3DBUFFER parameters;
    bool mute;
};

// Describes a source at rest. The full 360-degree cones make it sound alike in all directions, so
// just its position and the two distances affect the gain. DirectSound wants dwSize filled in
// before the structure is used.
DS3DBUFFER At(float x, float y, float z, float minimum = 1, float maximum = 1000) {
    DS3DBUFFER p{};
    p.dwSize = sizeof p;
    p.vPosition = {x, y, z};
    p.dwInsideConeAngle = p.dwOutsideConeAngle = 360;
    p.vConeOrientation = {0, 0, 1};
    p.flMinDistance = minimum;
    p.flMaxDistance = maximum;
    return p;
}

// Gives up after 500 waits of 10 ms, about 5 seconds, even if the sound is still playing. That is
// far below the 60 seconds a child may take.
void WaitWhilePlaying(CDSSound* sound) {
    for (int i = 0; i < 500 && sound->IsPlaying(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A file that cannot be opened gives an empty vector, so callers must check the size. An odd byte
// at the end is dropped.
std::vector<int16_t> ReadRaw(const std::string& path) {
    std::vector<int16_t> samples;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        int16_t value;
        while (std::fread(&value, sizeof value, 1, file) == 1)
            samples.push_back(value);
        std::fclose(file);
    }
    return samples;
}

// The device's file as signed 16-bit samples, channels interleaved.
std::vector<int16_t> Output(const TempFolder& temp) {
    // To be called after the manager is deleted, when the device has finished writing its file. If
    // sox fails, the empty result makes the length checks of the callers fail.
    std::string command =
        "sox '" + temp.Path("out.wav") + "' -t raw -e signed-integer -b 16 '" + temp.Path("out.raw") + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    return ReadRaw(temp.Path("out.raw"));
}

// Every sample equals input × gain within 1, after the silence the device wrote first.
bool MatchesScaled(const std::vector<int16_t>& in, const std::vector<int16_t>& out, double gain) {
    // The leading zeros are taken for the device's silence, so this works only if the first sample
    // is still non-zero after scaling: Tone starts at 500, which a gain of 0.25 brings to 125.
    size_t offset = 0;
    while (offset < out.size() && out[offset] == 0)
        ++offset;
    // The output may be longer than the input, since the device goes on writing silence, but it
    // must not be shorter.
    REQUIRE(offset + in.size() <= out.size());
    for (size_t i = 0; i < in.size(); ++i)
        if (std::abs(double(out[offset + i]) - double(in[i]) * gain) > 1.0) {
            std::fprintf(stderr, "sample %zu: %d for %d x %f\n", i, out[offset + i], in[i], gain);
            return false;
        }
    return true;
}

// Plays `sound` (already given its wave) to the end and closes the device.
void PlayOut(CDSManager* manager, CDSSound* sound) {
    sound->Play();
    WaitWhilePlaying(sound);
    // A sound from CreateSound has to be taken out of manager->sounds before it comes here, or the
    // list would still hold the deleted pointer when the manager goes.
    delete sound;
    delete manager;
}

using SoundPlaybackOracle = SoundChild;

TEST_F(SoundPlaybackOracle, VolumeScalesEverySample) {
    // 22050 / 4 is 5512 samples, a quarter of a second of sound.
    std::vector<int16_t> in = Tone(22050 / 4);
    temp.Write("tone.wav", Wave(1, 22050, in));
    EXPECT_TRUE(InChild(WaveDevice("mono", 22050), [&] {
        auto* manager = new CDSManager(nullptr, nullptr);
        REQUIRE(manager->cds);
        CDSSound* sound = manager->CreateSound();
        // A new sound loops by default, and a looping one would keep WaitWhilePlaying busy until
        // it gives up.
        sound->SetLooped(false);
        int32_t error = -1;
        sound->LoadWave(temp.W("tone.wav"), &error);
        REQUIRE(error == 0);
        // Volumes are in hundredths of a decibel: -600 is -6 dB, and 10 to the power of -6/20 is
        // the 0.501187 expected below.
        sound->SetVolume(-600);
        manager->sounds.Remove(sound);
        PlayOut(manager, sound);
        return MatchesScaled(in, Output(temp), 0.501187);
    }));
}

TEST_F(SoundPlaybackOracle, DistanceAttenuatesAndMutesBeyondTheMaximum) {
    std::vector<int16_t> in = Tone(22050 / 4);
    temp.Write("tone.wav", Wave(1, 22050, in));
    // Beyond the minimum distance the gain is minimum / distance. The first source is 4 away with
    // a minimum of 1, which gives 0.25. The second is 40 away with a maximum of 10, and mute asks
    // for silence there instead of the gain held at the maximum.
    struct Case {
        DS3DBUFFER parameters;
        bool mute;
        double gain;
    } cases[] = {
        {At(4, 0, 0, 1), false, 0.25},
        {At(40, 0, 0, 1, 10), true, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(InChild(WaveDevice("mono", 22050), [&] {
            auto* manager = new CDSManager(nullptr, nullptr);
            REQUIRE(manager->cds);
            auto* sound = new Positional(manager, c.parameters, c.mute);
            sound->SetLooped(false);
            int32_t error = -1;
            sound->LoadWave(temp.W("tone.wav"), &error);
            REQUIRE(error == 0);
            PlayOut(manager, sound);
            std::vector<int16_t> out = Output(temp);
            if (c.gain == 0) {
                // The length is checked as well, since an empty output would otherwise pass as
                // silence.
                REQUIRE(out.size() >= in.size());
                for (int16_t s : out)
                    REQUIRE(s == 0);
                return true;
            }
            return MatchesScaled(in, out, c.gain);
        })) << c.gain;
    }
}

TEST_F(SoundPlaybackOracle, ASourceOnTheListenersRightSoundsOnlyRight) {
    std::vector<int16_t> in = Tone(22050 / 4);
    temp.Write("tone.wav", Wave(1, 22050, in));
    EXPECT_TRUE(InChild(WaveDevice("stereo", 22050), [&] {
        auto* manager = new CDSManager(nullptr, nullptr);
        REQUIRE(manager->cds);
        // The source lies on the positive y axis, so the test also fixes the listener's
        // orientation: with the manager's settings this axis points to the right.
        auto* sound = new Positional(manager, At(0, 1, 0), false);
        sound->SetLooped(false);
        int32_t error = -1;
        sound->LoadWave(temp.W("tone.wav"), &error);
        REQUIRE(error == 0);
        PlayOut(manager, sound);
        std::vector<int16_t> out = Output(temp);
        int left = 0, right = 0;
        // Frames are interleaved with left first, so even indices belong to the left channel. The
        // condition i + 1 < size drops an incomplete last frame.
        for (size_t i = 0; i + 1 < out.size(); i += 2) {
            left = std::max(left, std::abs(int(out[i])));
            right = std::max(right, std::abs(int(out[i + 1])));
        }
        std::fprintf(stderr, "left %d right %d\n", left, right);
        // A deviation of 1 is allowed for rounding. The right side needs a clear peak, so silence
        // on both sides does not pass.
        REQUIRE(left <= 1);
        REQUIRE(right > 4000);
        return true;
    }));
}

// sox's rough frequency of a mono 16-bit stretch.
double RoughFrequency(const TempFolder& temp, const std::vector<int16_t>& samples, uint32_t rate) {
    std::string raw = temp.Path("stretch.raw");
    std::FILE* file = std::fopen(raw.c_str(), "wb");
    std::fwrite(samples.data(), 2, samples.size(), file);
    std::fclose(file);
    // The stat effect prints its figures to the error stream, hence the redirection into the pipe.
    std::string command =
        "sox -t raw -r " + std::to_string(rate) + " -e signed-integer -b 16 -c 1 '" + raw + "' -n stat 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return 0;
    char line[256];
    double frequency = 0;
    // Lines that do not fit the format leave the variable untouched, so the result is 0 if sox
    // prints no frequency.
    while (std::fgets(line, sizeof line, pipe))
        std::sscanf(line, "Rough frequency: %lf", &frequency);
    pclose(pipe);
    return frequency;
}

TEST_F(SoundPlaybackOracle, TwiceTheFilesRateDoublesTheFrequency) {
    // Half a second of a 441 Hz sine, which at 22050 Hz repeats after exactly 50 samples.
    std::vector<int16_t> in(22050 / 2);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = int16_t(std::lround(8000.0 * std::sin(2 * M_PI * 441.0 * double(i) / 22050.0)));
    temp.Write("tone.wav", Wave(1, 22050, in));
    double before = RoughFrequency(temp, in, 22050);
    EXPECT_TRUE(InChild(WaveDevice("mono", 22050), [&] {
        auto* manager = new CDSManager(nullptr, nullptr);
        REQUIRE(manager->cds);
        CDSSound* sound = manager->CreateSound();
        sound->SetLooped(false);
        int32_t error = -1;
        sound->LoadWave(temp.W("tone.wav"), &error);
        REQUIRE(error == 0);
        sound->SetFrequency(44100);
        manager->sounds.Remove(sound);
        PlayOut(manager, sound);
        std::vector<int16_t> out = Output(temp);
        // Cuts the silence off both ends, as zeros would distort both the length and the estimated
        // frequency.
        size_t first = 0, last = out.size();
        while (first < out.size() && out[first] == 0)
            ++first;
        while (last > first && out[last - 1] == 0)
            --last;
        // At twice the rate the 11025 samples shrink to about 5512. The 100 samples of slack cover
        // the zeros trimmed at the ends and the edges of the resampling.
        REQUIRE(last - first > in.size() / 2 - 100 && last - first < in.size() / 2 + 100);
        double after = RoughFrequency(
            temp, std::vector<int16_t>(out.begin() + long(first), out.begin() + long(last)), 22050);
        std::fprintf(stderr, "before %f after %f\n", before, after);
        // Compares the two estimates with each other, so a constant bias in sox's rough figure
        // cancels out. The parent separately checks that the estimate for the input lies near 441.
        REQUIRE(std::fabs(after / before - 2.0) < 0.03);
        return true;
    }));
    EXPECT_NEAR(before, 441, 10);
}

TEST_F(SoundPlaybackOracle, ADeferredPositionWaitsForTheCommit) {
    std::vector<int16_t> in = Tone(22050 / 4);
    temp.Write("tone.wav", Wave(1, 22050, in));
    EXPECT_TRUE(InChild(WaveDevice("mono", 22050), [&] {
        auto* manager = new CDSManager(nullptr, nullptr);
        REQUIRE(manager->cds);
        auto* sound = new Positional(manager, At(1, 0, 0), false);
        sound->SetLooped(false);
        int32_t error = -1;
        sound->LoadWave(temp.W("tone.wav"), &error);
        REQUIRE(error == 0);
        sound->Play();
        // The buffer exists only after Play. The cast is right because Positional::CreateBuffer
        // returns a SDSBuffer3D; sounds from CreateSound must not be treated this way.
        auto* record = static_cast<SDSBuffer3D*>(sound->buffers[0]);
        REQUIRE(record->buffer3D->SetPosition(4, 0, 0, DS3D_DEFERRED) == DS_OK);
        DS3DBUFFER now{};
        now.dwSize = sizeof now;
        record->buffer3D->GetAllParameters(&now);
        // The deferred position is not even visible to a query until the commit.
        REQUIRE(now.vPosition.x == 1);
        // The tone has to end before the commit. It is then heard entirely from distance 1, the
        // minimum distance, which explains the gain of 1.0 at the end.
        WaitWhilePlaying(sound);
        manager->listener->listener->CommitDeferredSettings();
        record->buffer3D->GetAllParameters(&now);
        REQUIRE(now.vPosition.x == 4);
        delete sound;
        delete manager;
        return MatchesScaled(in, Output(temp), 1.0);
    }));
}

// --- bookkeeping, on OpenAL Soft's silent device ---

using SoundObjectsTest = SoundChild;

TEST_F(SoundObjectsTest, SoundsOfOneUnchangedFileShareItsData) {
    temp.Write("a.wav", Wave(1, 8000, Tone(800)));
    EXPECT_TRUE(InChild(NullDevice(), [&] {
        CDSManager manager(nullptr, nullptr);
        REQUIRE(manager.cds);
        CDSSound* first = manager.CreateSound();
        CDSSound* second = manager.CreateSound();
        int32_t error = -1;
        first->LoadWave(temp.W("a.wav"), &error);
        REQUIRE(error == 0);
        second->LoadWave(temp.W("a.wav"), &error);
        REQUIRE(error == 0);
        // The second load finds the data of the first in manager.waves and raises its count, so
        // both sounds point to one record.
        REQUIRE(first->wave == second->wave && first->wave->refCount == 2 && manager.waves.count == 1);
        manager.sounds.Remove(first);
        delete first;
        // Deleting one sound lowers the count but keeps the data for the other; the record leaves
        // the list with its last user.
        REQUIRE(manager.waves.count == 1 && second->wave->refCount == 1);
        manager.sounds.Remove(second);
        delete second;
        REQUIRE(manager.waves.count == 0);
        REQUIRE(SourcesInUse() == 0);
        return true;
    }));
}

TEST_F(SoundObjectsTest, WaveErrorsLeaveTheSoundWithoutData) {
    temp.Write("text.wav", "not a wave file at all");
    // Of the 44 header bytes the first 36 end with the fmt chunk, so the file stops before any
    // data chunk.
    temp.Write("nodata.wav", Wave(1, 8000, {}).substr(0, 36));
    EXPECT_TRUE(InChild(NullDevice(), [&] {
        CDSManager manager(nullptr, nullptr);
        CDSSound* sound = manager.CreateSound();
        struct Case {
            const char* name;
            int32_t error;
        } cases[] = {{"text.wav", 0x1001E}, {"nodata.wav", 0x1001F}, {"missing.wav", kErrorFileNotFound}};
        for (const Case& c : cases) {
            // Starts at 0, the value for success, so a LoadWave that forgets to report its failure
            // is noticed.
            int32_t error = 0;
            sound->LoadWave(temp.W(c.name), &error);
            if (error != c.error)
                std::fprintf(stderr, "%s: %x\n", c.name, unsigned(error));
            REQUIRE(error == c.error);
            // The same sound goes through the rows one after another and must be without data
            // after each failure.
            REQUIRE(!sound->wave && !sound->canPlay);
        }
        manager.sounds.Remove(sound);
        delete sound;
        return true;
    }));
}

TEST_F(SoundObjectsTest, AFullOneShotSoundReusesItsOldestBuffer) {
    // Three seconds long, so the first two plays are still running when the third one asks for a
    // buffer.
    temp.Write("long.wav", Wave(1, 8000, Tone(8000 * 3)));
    EXPECT_TRUE(InChild(NullDevice(), [&] {
        CDSManager manager(nullptr, nullptr);
        CDSSound* sound = manager.CreateSound();
        sound->SetLooped(false);
        sound->SetBufferCount(2);
        int32_t error = -1;
        sound->LoadWave(temp.W("long.wav"), &error);
        REQUIRE(error == 0 && sound->canPlay);
        sound->Play();
        sound->Play();
        REQUIRE(sound->buffers.count == 2);
        SDSBuffer* first = sound->buffers[0];
        SDSBuffer* second = sound->buffers[1];
        sound->Play();
        // The third play takes the oldest buffer and moves it to the end: [first, second] becomes
        // [second, first]. The front of the list is therefore the next one to be reused, and the
        // number of sources stays at 2.
        REQUIRE(sound->buffers.count == 2 && sound->buffers[0] == second && sound->buffers[1] == first);
        REQUIRE(sound->IsPlaying() && SourcesInUse() == 2);
        // One Stop ends both running buffers and gives their sources back.
        sound->Stop();
        REQUIRE(!sound->IsPlaying() && SourcesInUse() == 0);
        manager.sounds.Remove(sound);
        delete sound;
        return true;
    }));
}

TEST_F(SoundObjectsTest, ALoopStartsOnceAndEqualValuesMakeNoCall) {
    temp.Write("a.wav", Wave(1, 8000, Tone(8000)));
    EXPECT_TRUE(InChild(NullDevice(), [&] {
        CDSManager manager(nullptr, nullptr);
        CDSSound* sound = manager.CreateSound();
        // Looping is left at its default here, which the test depends on.
        int32_t error = -1;
        sound->LoadWave(temp.W("a.wav"), &error);
        d3d9::CallLogEnable(true);
        // Taking the log also empties it, so the calls made while loading are not counted.
        d3d9::CallLogTake();
        sound->Play();
        sound->Play();
        // Counts the plays since the log was last taken. Each use empties the log, so the later
        // check sees just the calls after it.
        auto plays = [] {
            int n = 0;
            for (const std::string& call : d3d9::CallLogTake())
                n += call == "IDirectSoundBuffer::Play";
            return n;
        };
        // The second Play of a running loop does not reach the buffer.
        REQUIRE(plays() == 1);
        REQUIRE(sound->IsPlaying() && sound->loopPlaying);
        sound->Stop();
        REQUIRE(!sound->IsPlaying());
        sound->Play();
        REQUIRE(plays() == 1);
        sound->SetVolume(-100);
        REQUIRE(d3d9::CallLogTake() == std::vector<std::string>{"IDirectSoundBuffer::SetVolume"});
        sound->SetVolume(-100);
        // The sound already has frequency 0, so like the repeated volume this causes no call.
        sound->SetFrequency(0);
        REQUIRE(d3d9::CallLogTake().empty());
        manager.sounds.Remove(sound);
        delete sound;
        return true;
    }));
}

TEST_F(SoundObjectsTest, ALostBufferIsRestoredRefilledAndPlayedOnce) {
    temp.Write("a.wav", Wave(1, 8000, Tone(8000)));
    EXPECT_TRUE(InChild(NullDevice(), [&] {
        CDSManager manager(nullptr, nullptr);
        CDSSound* sound = manager.CreateSound();
        sound->SetLooped(false);
        int32_t error = -1;
        sound->LoadWave(temp.W("a.wav"), &error);
        sound->Play(); // makes the buffer
        sound->Stop();
        d3d9::CallLogEnable(true);
        d3d9::CallLogTake();
        // The fault strikes once, so the first Play loses the buffer and the second one succeeds.
        d3d9::FaultSet("IDirectSoundBuffer::Play", DSERR_BUFFERLOST, 1);
        sound->Play();
        std::vector<std::string> calls = d3d9::CallLogTake();
        // The order is what counts: Restore brings back the buffer's memory but not its contents,
        // so Lock and Unlock must refill it before the second Play.
        std::vector<std::string> expected = {"IDirectSoundBuffer::GetStatus", "IDirectSoundBuffer::Stop",
                                             "IDirectSoundBuffer::Play",      "IDirectSoundBuffer::Restore",
                                             "IDirectSoundBuffer::Lock",      "IDirectSoundBuffer::Unlock",
                                             "IDirectSoundBuffer::Play"};
        for (const std::string& c : calls)
            std::fprintf(stderr, "%s\n", c.c_str());
        REQUIRE(calls == expected);
        REQUIRE(sound->IsPlaying());
        d3d9::FaultClear();
        manager.sounds.Remove(sound);
        delete sound;
        return true;
    }));
}

TEST_F(SoundObjectsTest, AStereoWaveIsRefusedFor3D) {
    temp.Write("stereo.wav", Wave(2, 8000, Tone(1600)));
    EXPECT_TRUE(InChild(NullDevice(), [&] {
        CDSManager manager(nullptr, nullptr);
        // This sound was not made by CreateSound, so it is deleted at the end without being
        // removed from manager.sounds.
        auto* sound = new Positional(&manager, At(1, 0, 0), false);
        int32_t error = -1;
        sound->LoadWave(temp.W("stereo.wav"), &error);
        // Loading a stereo file succeeds; the refusal comes when Play makes the 3D buffer.
        REQUIRE(error == 0);
        bool raised = false;
        try {
            sound->Play();
        } catch (CException& e) {
            raised = StrW(e.GetMessage()) == StrW(u"Cannot use a stereo sound for 3D");
        }
        REQUIRE(raised);
        delete sound;
        return true;
    }));
}

TEST_F(SoundObjectsTest, DeviceFailuresRaiseWithTheirDescription) {
    // The three rows fail at successive stages of building a manager, the last one at a buffer
    // that the constructor itself creates. The expected text is "CDS::CDS: " followed by
    // DirectSound's description of the code.
    struct Case {
        const char* call;
        HRESULT result;
        const char16_t* message;
    } cases[] = {
        {"DirectSoundCreate8", DSERR_OUTOFMEMORY,
         u"CDS::CDS: The sound subsystem could not allocate sufficient memory to complete the caller's "
         u"request"},
        {"IDirectSound8::SetCooperativeLevel", DSERR_ALLOCATED,
         u"CDS::CDS: The request failed because resources, such as a priority level, were already in use by "
         u"another caller"},
        {"IDirectSound8::CreateSoundBuffer", DSERR_BADFORMAT,
         u"CDS::CDS: The specified wave format is not supported"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(InChild(NullDevice(), [&] {
            // The fault strikes once, so the second manager below can be built without clearing
            // it.
            d3d9::FaultSet(c.call, c.result, 1);
            bool raised = false;
            try {
                CDSManager manager(nullptr, nullptr);
            } catch (CException& e) {
                raised = StrW(e.GetMessage()) == StrW(c.message);
            }
            REQUIRE(raised);
            // Nothing held: a manager made now opens the device again.
            CDSManager again(nullptr, nullptr);
            REQUIRE(again.cds && again.listener->listener);
            return true;
        })) << c.call;
    }
}

TEST_F(SoundObjectsTest, WithoutADriverSoundsNeverPlay) {
    temp.Write("a.wav", Wave(1, 8000, Tone(800)));
    EXPECT_TRUE(InChild("[general]\ndrivers = nosuchdriver\n", [&] {
        CDSManager manager(nullptr, nullptr);
        // A missing driver raises no exception, unlike the failures above: the manager lives on
        // with cds and listener null, and code using it must check them.
        REQUIRE(!manager.cds && !manager.listener);
        CDSSound* sound = manager.CreateSound();
        sound->SetLooped(false);
        int32_t error = -1;
        sound->LoadWave(temp.W("a.wav"), &error);
        // LoadWave reports success but loads nothing, so the caller sees no error for a sound that
        // will stay silent.
        REQUIRE(error == 0 && !sound->wave);
        REQUIRE(!sound->Play() && !sound->IsPlaying() && sound->buffers.count == 0);
        manager.sounds.Remove(sound);
        delete sound;
        IDirectSound8* ds = nullptr;
        // The layer below does report the missing driver, with DSERR_NODRIVER and a null object.
        REQUIRE(DirectSoundCreate8(nullptr, &ds, nullptr) == DSERR_NODRIVER && !ds);
        return true;
    }));
}

// The host's chooser picks the device: the default one (null or the all-zero GUID) opens, a device
// this system lacks leaves the manager without sound, as having no driver does.
TEST_F(SoundObjectsTest, TheHostsChooserPicksTheDevice) {
    struct Chooser : CDSDeviceSource {
        // Keeps the pointer it is given, so the GUID must outlive the chooser.
        explicit Chooser(const GUID* answer) : answer(answer) {}
        const GUID* GetSoundDevice() override { return answer; }
        const GUID* answer;
    };
    EXPECT_TRUE(InChild(NullDevice(), [&] {
        const GUID none{};
        const GUID elsewhere{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
        Chooser byDefault(&none), missing(&elsewhere);
        CDSManager opened(nullptr, &byDefault);
        REQUIRE(opened.cds && opened.listener);
        CDSManager without(nullptr, &missing);
        REQUIRE(!without.cds && !without.listener);
        return true;
    }));
}

// --- the layer itself ---

using SoundLayerTest = SoundChild;

TEST_F(SoundLayerTest, BuffersCheckFormatsControlsAndLockInTwoBlocks) {
    EXPECT_TRUE(InChild(NullDevice(), [&] {
        IDirectSound8* ds = nullptr;
        REQUIRE(DirectSoundCreate8(nullptr, &ds, nullptr) == DS_OK);
        WAVEFORMATEX format{1, 1, 8000, 16000, 2, 16, 0};
        DSBUFFERDESC desc{sizeof desc, DSBCAPS_CTRLVOLUME, 100, 0, &format, {}};
        IDirectSoundBuffer* buffer = nullptr;
        // The cooperative level must be set before the first buffer is created; the same
        // description is accepted further down.
        REQUIRE(ds->CreateSoundBuffer(&desc, &buffer, nullptr) == DSERR_PRIOLEVELNEEDED);
        REQUIRE(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY) == DS_OK);
        // Each row breaks one rule: 24-bit samples, tag 7, three channels, a block size of 4 where
        // one 16-bit channel needs 2, a stereo format with 3D control, and 3D together with pan
        // control.
        struct Bad {
            WAVEFORMATEX format;
            uint32_t flags;
            HRESULT result;
        } bad[] = {
            {{1, 1, 8000, 24000, 3, 24, 0}, 0, DSERR_BADFORMAT},
            {{7, 1, 8000, 8000, 1, 8, 0}, 0, DSERR_BADFORMAT},
            {{1, 3, 8000, 48000, 6, 16, 0}, 0, DSERR_BADFORMAT},
            {{1, 1, 8000, 16000, 4, 16, 0}, 0, DSERR_BADFORMAT},
            {{1, 2, 8000, 32000, 4, 16, 0}, DSBCAPS_CTRL3D, DSERR_INVALIDPARAM},
            {{1, 1, 8000, 16000, 2, 16, 0}, DSBCAPS_CTRL3D | DSBCAPS_CTRLPAN, DSERR_INVALIDPARAM},
        };
        for (Bad& b : bad) {
            DSBUFFERDESC d{sizeof d, b.flags, 100, 0, &b.format, {}};
            // The pointer must be null after each refusal, so that nobody releases a buffer that
            // was never made.
            REQUIRE(ds->CreateSoundBuffer(&d, &buffer, nullptr) == b.result && !buffer);
        }
        WAVEFORMATEX floats{3, 2, 8000, 64000, 8, 32, 0};
        DSBUFFERDESC f{sizeof f, 0, 64, 0, &floats, {}};
        REQUIRE(ds->CreateSoundBuffer(&f, &buffer, nullptr) == DS_OK);
        // The buffer was created without control flags, so volume and pan are refused whatever the
        // value.
        REQUIRE(buffer->SetVolume(-100) == DSERR_CONTROLUNAVAIL &&
                buffer->SetPan(10) == DSERR_CONTROLUNAVAIL);
        buffer->Release();

        REQUIRE(ds->CreateSoundBuffer(&desc, &buffer, nullptr) == DS_OK);
        // Volume runs from -10000 to 0; there is no amplification, so even 1 is out of range.
        REQUIRE(buffer->SetVolume(1) == DSERR_INVALIDPARAM && buffer->SetVolume(-10000) == DS_OK);
        void *one = nullptr, *two = nullptr;
        uint32_t sizeOne = 0, sizeTwo = 0;
        // The range 60 to 130 runs past the end of the 100-byte buffer and is split: 40 bytes up
        // to the end, then 30 from the start. The second pointer is thus the start of the buffer,
        // with the first 60 bytes above it.
        REQUIRE(buffer->Lock(60, 70, &one, &sizeOne, &two, &sizeTwo, 0) == DS_OK);
        REQUIRE(sizeOne == 40 && sizeTwo == 30 && two != nullptr &&
                static_cast<uint8_t*>(one) == static_cast<uint8_t*>(two) + 60);
        REQUIRE(buffer->Unlock(one, sizeOne, two, sizeTwo) == DS_OK);
        // With DSBLOCK_ENTIREBUFFER the size of 0 is ignored and the whole buffer comes back as
        // one block, with the second pointer null.
        REQUIRE(buffer->Lock(0, 0, &one, &sizeOne, &two, &sizeTwo, DSBLOCK_ENTIREBUFFER) == DS_OK);
        REQUIRE(sizeOne == 100 && !two && sizeTwo == 0);
        // An offset equal to the size is already outside, and a lock may not be longer than the
        // buffer even though it may wrap.
        REQUIRE(buffer->Lock(100, 1, &one, &sizeOne, &two, &sizeTwo, 0) == DSERR_INVALIDPARAM);
        REQUIRE(buffer->Lock(0, 101, &one, &sizeOne, &two, &sizeTwo, 0) == DSERR_INVALIDPARAM);
        void* none = nullptr;
        // The 3D interface exists only on buffers created with DSBCAPS_CTRL3D.
        REQUIRE(buffer->QueryInterface(IID_IDirectSound3DBuffer, &none) == DSERR_NOINTERFACE && !none);
        // A source only while it plays.
        REQUIRE(buffer->Play(0, 0, DSBPLAY_LOOPING) == DS_OK && SourcesInUse() == 1);
        uint32_t status = 0;
        buffer->GetStatus(&status);
        // The location flag appears along with the playing flags; after Stop the status is 0,
        // without the location.
        REQUIRE(status == (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING | DSBSTATUS_LOCSOFTWARE));
        REQUIRE(buffer->Stop() == DS_OK && SourcesInUse() == 0);
        buffer->GetStatus(&status);
        REQUIRE(status == 0);
        buffer->Release();
        ds->Release();
        return true;
    }));
}

} // namespace
