// File sounds: reading wave data, playing through OpenAL Soft, and the wave-file output checked
// with sox.
#include "foundation/system/Sound.h"

#include "foundation/core/ErrorCodes.h"
#include "platform/SoundOutput.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

void Put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A RIFF WAVE file: the format chunk (16 bytes, or 40 for the extensible form) and the data chunk,
// optionally with an odd-sized chunk before them.
std::string Wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& samples,
                 bool oddChunkFirst = false, uint16_t subTag = 1) {
    std::string body = "WAVE";
    if (oddChunkFirst) {
        body += "LIST";
        Put32(body, 3);
        body += std::string("abc") + '\0'; // padded to even
    }
    body += "fmt ";
    Put32(body, tag == 0xFFFE ? 40 : 16);
    Put16(body, tag);
    Put16(body, channels);
    Put32(body, rate);
    Put32(body, rate * channels * bits / 8);
    Put16(body, uint16_t(channels * bits / 8));
    Put16(body, bits);
    if (tag == 0xFFFE) {
        Put16(body, 22);
        Put16(body, bits);
        Put32(body, 0);
        Put16(body, subTag);
        body += std::string(14, '\x01');
    }
    body += "data";
    Put32(body, uint32_t(samples.size()));
    body += samples;
    std::string file = "RIFF";
    Put32(file, uint32_t(body.size()));
    return file + body;
}

TEST(WaveParse, ReadsPlayableFormatsAndRefusesTheRest) {
    const std::string samples(8, '\x10');
    struct Case {
        const char* what;
        std::string file;
        bool playable;
        uint32_t bytes;
    } cases[] = {
        {"mono 16", Wave(1, 1, 22050, 16, samples), true, 8},
        {"stereo 8 behind an odd chunk", Wave(1, 2, 8000, 8, samples, true), true, 8},
        {"extensible PCM", Wave(0xFFFE, 2, 44100, 16, samples), true, 8},
        {"extensible float", Wave(0xFFFE, 2, 44100, 32, samples, false, 3), false, 0},
        {"float", Wave(3, 1, 44100, 32, samples), false, 0},
        {"24 bits", Wave(1, 1, 44100, 24, samples), false, 0},
        {"three channels", Wave(1, 3, 44100, 16, samples), false, 0},
        {"rate 0", Wave(1, 1, 0, 16, samples), false, 0},
        {"not RIFF", "RIFX" + Wave(1, 1, 22050, 16, samples).substr(4), false, 0},
        {"no samples", Wave(1, 1, 22050, 16, ""), false, 0},
    };
    for (const Case& c : cases) {
        platform::PcmSound sound{};
        EXPECT_EQ(WaveParse(reinterpret_cast<const uint8_t*>(c.file.data()), uint32_t(c.file.size()), &sound),
                  c.playable)
            << c.what;
        if (c.playable) {
            EXPECT_EQ(sound.bytes, c.bytes) << c.what;
        }
    }
}

TEST(WaveParse, ADataChunkLongerThanTheFileIsCutAndEveryCutFileIsSafe) {
    std::string file = Wave(1, 1, 22050, 16, std::string(100, '\x20'));
    platform::PcmSound sound{};
    ASSERT_TRUE(WaveParse(reinterpret_cast<const uint8_t*>(file.data()), uint32_t(file.size() - 10), &sound));
    EXPECT_EQ(sound.bytes, 90u);
    // Each prefix lives in a block of its own size, so that the address checker sees any overread.
    for (size_t length = 0; length < file.size(); ++length) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(length));
        WaveParse(cut.data(), uint32_t(cut.size()), &sound);
    }
}

// Points OpenAL Soft at a configuration of the test's own for the scope.
class SoundConfig {
public:
    SoundConfig(const TempFolder& temp, const std::string& text) : setting("ALSOFT_CONF", Written(temp, text)) {}

private:
    static std::string Written(const TempFolder& temp, const std::string& text) {
        temp.Write("alsoft.conf", text);
        return temp.Path("alsoft.conf");
    }
    ScopedEnv setting;
};

using SoundTest = FileTest;

TEST_F(SoundTest, LoadingReportsFileErrorsAndKeepsEmptyFiles) {
    int32_t error = 0;
    EXPECT_EQ(sys::SoundCreate1(temp.W("missing.wav"), &error), nullptr);
    EXPECT_EQ(error, kErrorFileNotFound);
    temp.Write("empty.wav", "");
    CSound* sound = sys::SoundCreate1(temp.W("empty.wav"), &error);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(sound->DataSize(), 0u);
    sound->Play();
    EXPECT_FALSE(platform::SoundOutputIsPlaying());
    delete sound;
}

// A file of 4 GiB + 28 bytes was cut to 28 bytes and loaded as a success. Sparse files cost no disk.
TEST_F(SoundTest, LoadingRefusesFilesBeyondFourGiB) {
    const std::string head = Wave(1, 1, 22050, 16, std::string(8, '\x10'));
    for (uint64_t size : {uint64_t(1) << 32, (uint64_t(1) << 32) + head.size()}) {
        SCOPED_TRACE(size);
        temp.Write("huge.wav", head);
        std::filesystem::resize_file(temp.Path("huge.wav"), size);
        int32_t error = 0;
        EXPECT_EQ(sys::SoundCreate1(temp.W("huge.wav"), &error), nullptr);
        EXPECT_EQ(error, 0x10028);
    }
}

// OpenAL Soft reads its configuration once per process: the tests that set one run in a child of
// their own (a death-test child re-runs only this test).
TEST_F(SoundTest, WithoutASoundDeviceNothingPlaysAndNothingFails) {
    EXPECT_EXIT(
        {
            SoundConfig config(temp, "[general]\ndrivers = nosuchdriver\n");
            temp.Write("tone.wav", Wave(1, 1, 8000, 8, std::string(800, '\x90')));
            int32_t error = -1;
            CSound* sound = sys::SoundCreate1(temp.W("tone.wav"), &error);
            if (!sound)
                std::_Exit(2);
            sound->Play();
            bool playing = platform::SoundOutputIsPlaying();
            delete sound;
            std::_Exit(playing ? 3 : 0);
        },
        testing::ExitedWithCode(0), "");
}

std::vector<int16_t> ReadRaw(const std::string& path) {
    std::vector<int16_t> samples;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return samples;
    int16_t value;
    while (std::fread(&value, sizeof value, 1, file) == 1)
        samples.push_back(value);
    std::fclose(file);
    return samples;
}

// Both files as raw signed 16-bit mono samples, converted by sox.
std::vector<int16_t> SoxSamples(const TempFolder& temp, const std::string& wave) {
    std::string raw = temp.Path(wave + ".raw");
    std::string command = "sox '" + temp.Path(wave) + "' -t raw -e signed-integer -b 16 -c 1 '" + raw + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    return ReadRaw(raw);
}

using SoundOracle = FileTest;

// OpenAL Soft mixes a mono 16-bit sound into a mono 16-bit file of the same rate without dithering
// or limiting, so every sample comes out as it went in, behind whatever silence the device wrote
// before the sound started.
TEST_F(SoundOracle, PlaysToTheWaveFileOutputSampleForSample) {
    EXPECT_EXIT(
        {
            SoundConfig config(temp, "[general]\ndrivers = wave\nchannels = mono\nsample-type = int16\n"
                                     "frequency = 22050\ndither = false\noutput-limiter = false\n[wave]\nfile = " +
                                         temp.Path("out.wav") + "\n");
            std::string samples;
            for (int i = 0; i < 22050 / 4; ++i)
                Put16(samples, uint16_t(int16_t(std::lround(9000.0 * std::sin(i * 0.031) + 500.0 + (i % 11) * 7))));
            temp.Write("tone.wav", Wave(1, 1, 22050, 16, samples));
            int32_t error = -1;
            CSound* sound = sys::SoundCreate1(temp.W("tone.wav"), &error);
            if (!sound)
                std::_Exit(2);
            sound->Play();
            if (!platform::SoundOutputIsPlaying())
                std::_Exit(3);
            for (int i = 0; i < 300 && platform::SoundOutputIsPlaying(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            delete sound; // the last user closes the device, which completes the file
            std::vector<int16_t> in = SoxSamples(temp, "tone.wav");
            std::vector<int16_t> out = SoxSamples(temp, "out.wav");
            if (in.size() != 22050 / 4 || out.size() < in.size())
                std::_Exit(4);
            size_t offset = 0;
            while (offset + in.size() <= out.size() && out[offset] != in[0])
                ++offset;
            if (offset + in.size() > out.size())
                std::_Exit(5);
            for (size_t i = 0; i < in.size(); ++i)
                if (out[offset + i] != in[i]) {
                    std::fprintf(stderr, "sample %zu: %d instead of %d\n", i, out[offset + i], in[i]);
                    std::_Exit(6);
                }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
