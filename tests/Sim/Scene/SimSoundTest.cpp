// Positional sounds: their distances, the speed cap, the start and stop hysteresis and which ear hears
// them, the last two through OpenAL Soft's wave-file output read back with sox. OpenAL Soft reads its
// settings once per process, so every test that opens the sound device runs in a child of its own.
#include "SceneSupport.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Scene/SimSound.h"

#include "foundation/maths/Matrix.h"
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

namespace {

// A camera looking along global x (y left, z up) at a position.
class MovingCamera : public CSimCamera {
public:
    MovingCamera() {
        MatrixIdentity_d4x4(matrix);
        MatrixIdentity_d4x4(inverse);
    }
    void MoveTo(const SDouble3& p) {
        matrix.m[3][0] = p.x, matrix.m[3][1] = p.y, matrix.m[3][2] = p.z;
        inverse.m[3][0] = -p.x, inverse.m[3][1] = -p.y, inverse.m[3][2] = -p.z;
    }
    const SDouble4x4* GetMatrix() override { return &matrix; }
    const SDouble4x4* GetInverseMatrix() override { return &inverse; }
    CQ3DCamera* GetDeviceCamera() override { return nullptr; }
    SDouble4x4 matrix, inverse;
};

class SimSoundTest : public StartedLibrary {};

struct DistanceCase {
    float minimum;
    float maximum, start, stop; // metres
};

TEST_F(SimSoundTest, RadiiFollowTheMinimumDistance) {
    const DistanceCase cases[] = {{1.0f, 33.333332f, 33.333332f, 34.333332f}, {3.0f, 99.99999f, 100.0f, 103.0f}};
    for (const DistanceCase& c : cases) {
        CSimSoundImpl sound(nullptr, nullptr);
        sound.SetMinDistance(c.minimum);
        EXPECT_FLOAT_EQ(sound.Parameters().flMaxDistance, c.maximum) << c.minimum;
        EXPECT_NEAR(std::sqrt(sound.StartRadiusSquared()), c.start, 1e-4) << c.minimum;
        EXPECT_NEAR(std::sqrt(sound.StopRadiusSquared()), c.stop, 1e-4) << c.minimum;
    }
    CSimSoundImpl fresh(nullptr, nullptr);
    EXPECT_FLOAT_EQ(fresh.StartRadiusSquared(), 1111.1111f);
    EXPECT_FLOAT_EQ(fresh.StopRadiusSquared(), 1178.7777f);
    fresh.SetMinDistance(1.0f);
    EXPECT_FALSE(fresh.ParametersChanged()) << "the same distance again changes nothing";
}

// A listener that jumps 100 m in a 0.05 s step hears 1000 m/s, not 2000; a still one hears nothing move.
TEST_F(SimSoundTest, VelocityIsCutAtTheSpeedCap) {
    CSimGlobalFrame frame(GUID{}, GUID{}, nullptr, 0, 0);
    CSimSoundImpl sound(nullptr, &frame);
    sound.canPlay = true; // as the scene's refresh would set it
    MovingCamera camera;
    camera.MoveTo({kSimEarthRadius - 10, 0, 0});
    SSimStep step = {};
    step.dt = 0.05f;
    step.dtInverse = 20.0f;
    sound.Update(&camera, &step);
    camera.MoveTo({kSimEarthRadius - 110, 0, 0});
    sound.Update(&camera, &step);
    const auto& v = sound.Parameters().vVelocity;
    EXPECT_NEAR(v.x, 1000.0f, 1e-2);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_FALSE(sound.ParametersChanged()) << "handed on, then cleared";
    sound.Update(&camera, &step);
    EXPECT_EQ(sound.Parameters().vVelocity.x, 0.0f);
    EXPECT_NEAR(sound.Parameters().vPosition.x, 110.0f, 1e-3);
}

// --- through the sound device ---

void Put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A mono 16-bit wave file of a loud tone (a whole number of periods, so that it loops cleanly).
std::string ToneWave(uint32_t rate, size_t count) {
    std::string body = "WAVEfmt ";
    Put32(body, 16);
    Put16(body, 1);
    Put16(body, 1);
    Put32(body, rate);
    Put32(body, rate * 2);
    Put16(body, 2);
    Put16(body, 16);
    body += "data";
    Put32(body, uint32_t(count * 2));
    for (size_t i = 0; i < count; ++i)
        Put16(body, uint16_t(int16_t(std::lround(20000.0 * std::sin(2 * M_PI * double(i) / 50.0)))));
    std::string file = "RIFF";
    Put32(file, uint32_t(body.size()));
    return file + body;
}

constexpr uint32_t kRate = 22050;

class SimSoundOracle : public testing::Test {
protected:
    // Runs `body` in a child whose sound device writes stereo samples to out.wav.
    bool InChild(const std::function<bool()>& body) {
        temp.Write("alsoft.conf", "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = " +
                                      std::to_string(kRate) + "\ndither = false\noutput-limiter = false\n[wave]\nfile = " +
                                      temp.Path("out.wav") + "\n");
        temp.Write("tone.wav", ToneWave(kRate, 2205));
        return InChildWithin(120, [&] {
            ScopedEnv setting("ALSOFT_CONF", temp.Path("alsoft.conf"));
            LibStart();
            bool ok = body();
            LibEnd();
            return ok && !testing::Test::HasFailure();
        });
    }
    // The device's file as interleaved left and right samples, decoded by sox.
    std::vector<int16_t> Output() {
        std::string command = "sox '" + temp.Path("out.wav") + "' -t raw -e signed-integer -b 16 -c 2 '" +
                              temp.Path("out.raw") + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << "sox is needed";
        std::vector<int16_t> samples;
        if (std::FILE* file = std::fopen(temp.Path("out.raw").c_str(), "rb")) {
            int16_t value;
            while (std::fread(&value, sizeof value, 1, file) == 1)
                samples.push_back(value);
            std::fclose(file);
        }
        return samples;
    }

    TempFolder temp;
};

// A looped sound on a frame of a running scene, its listener `camera`.
struct Hearing {
    explicit Hearing(MovingCamera& camera, const StrW& wave) : holder(true) {
        root = new CSimGlobalFrame(GUID{}, GUID{}, holder.manager, kGlobalFrameSimulated, 0);
        holder.scene->AddFrame(root);
        sound = static_cast<CSimSoundImpl*>(root->AddSound(true, 0));
        int32_t error = 0;
        sound->LoadWave(wave, &error);
        sound->Play();
        holder.scene->SetListener(&camera);
    }
    SceneHolder holder;
    CSimGlobalFrame* root;
    CSimSoundImpl* sound = nullptr;
};

// The sources change their 3D settings deferred; the step commits them, so the sound layer's current
// position follows the listener (y mirrored into its axes).
TEST_F(SimSoundOracle, EachStepCommitsTheDeferredPositions) {
    EXPECT_TRUE(InChild([&] {
        MovingCamera camera;
        camera.MoveTo({kSimEarthRadius - 10, 0, 0});
        Hearing hearing(camera, temp.W("tone.wav"));
        SFrameTime frame = FrameOf(0.05f);
        hearing.holder.scene->Start(&frame);
        EXPECT_TRUE(hearing.sound->loopPlaying);
        if (hearing.sound->buffers.count == 0)
            return false;
        auto* record = static_cast<SDSBuffer3D*>(hearing.sound->buffers[0]);
        camera.MoveTo({kSimEarthRadius - 7, -3, 1});
        hearing.holder.scene->Update(&frame);
        dsound::DS3DBUFFER now = {};
        now.dwSize = sizeof now;
        record->buffer3D->GetAllParameters(&now);
        EXPECT_FLOAT_EQ(now.vPosition.x, 7.0f);
        EXPECT_FLOAT_EQ(now.vPosition.y, -3.0f) << "the camera's left is the sound layer's -y";
        EXPECT_FLOAT_EQ(now.vPosition.z, -1.0f);
        hearing.holder.scene->Stop();
        return true;
    }));
}

// Approaching from 40 m the loop starts below 33.333332 m; going back it stops only beyond 34.333332 m,
// and the device's output is loud exactly for the steps in between.
TEST_F(SimSoundOracle, LoopStartsAndStopsWithDistanceHysteresis) {
    std::vector<float> distances;
    for (float d = 40; d > 20; d -= 0.5f)
        distances.push_back(d);
    for (float d = 20; d <= 40; d += 0.5f)
        distances.push_back(d);
    int expectStart = -1, expectStop = -1;
    for (size_t i = 0; i < distances.size(); ++i) {
        if (expectStart < 0 && distances[i] < 33.333332f)
            expectStart = int(i);
        if (expectStart >= 0 && expectStop < 0 && i > size_t(expectStart) && distances[i] > 34.333332f &&
            distances[i] > distances[i - 1])
            expectStop = int(i);
    }
    constexpr int kStepMs = 40;
    EXPECT_TRUE(InChild([&] {
        MovingCamera camera;
        camera.MoveTo({kSimEarthRadius - 40, 0, 0});
        Hearing hearing(camera, temp.W("tone.wav"));
        CSimSceneImpl* scene = hearing.holder.scene;
        SFrameTime frame = FrameOf(kStepMs / 1000.0f);
        scene->Start(&frame);
        int started = -1, stopped = -1;
        auto now = [] { return std::chrono::steady_clock::now(); };
        auto startedAt = now(), stoppedAt = now();
        for (size_t i = 0; i < distances.size(); ++i) {
            camera.MoveTo({kSimEarthRadius - distances[i], 0, 0});
            scene->Update(&frame);
            if (started < 0 && hearing.sound->loopPlaying) {
                started = int(i);
                startedAt = now();
            }
            if (started >= 0 && stopped < 0 && !hearing.sound->loopPlaying) {
                stopped = int(i);
                stoppedAt = now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
        }
        EXPECT_EQ(started, expectStart);
        EXPECT_EQ(stopped, expectStop);
        // The steps take longer than their sleep on a busy machine: the parent compares with the time
        // that really passed between the two steps.
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(stoppedAt - startedAt).count();
        temp.Write("elapsed.txt", std::to_string(ms));
        scene->Stop();
        return true;
    }));
    std::vector<int16_t> out = Output();
    // Loud 10 ms windows: one run whose length is the steps between start and stop.
    const size_t window = kRate / 100 * 2;
    int firstLoud = -1, lastLoud = -1, runs = 0;
    bool wasLoud = false;
    for (size_t w = 0; (w + 1) * window <= out.size(); ++w) {
        int peak = 0;
        for (size_t k = w * window; k < (w + 1) * window; ++k)
            peak = std::max(peak, std::abs(int(out[k])));
        bool loud = peak > 100;
        if (loud && !wasLoud)
            ++runs;
        if (loud) {
            if (firstLoud < 0)
                firstLoud = int(w);
            lastLoud = int(w);
        }
        wasLoud = loud;
    }
    EXPECT_EQ(runs, 1);
    double heard = double(lastLoud - firstLoud + 1) * 10.0;
    double expected = std::stod(temp.Read("elapsed.txt"));
    EXPECT_GE(expected, double(expectStop - expectStart) * kStepMs);
    // The device mixes in its own blocks of a few ten milliseconds: allow a few blocks.
    EXPECT_NEAR(heard, expected, 120.0) << "ms of sound";
}

// A source on the camera's left (+y) sounds in the left channel: the camera's y axis points left while
// the sound layer's y points right, so the axes are mapped.
TEST_F(SimSoundOracle, SourceOnTheCamerasLeftSoundsLeft) {
    EXPECT_TRUE(InChild([&] {
        MovingCamera camera;
        camera.MoveTo({kSimEarthRadius, -2, 0}); // the frame is 2 m along the camera's +y
        Hearing hearing(camera, temp.W("tone.wav"));
        SFrameTime frame = FrameOf(0.05f);
        hearing.holder.scene->Start(&frame);
        for (int i = 0; i < 8; ++i) {
            hearing.holder.scene->Update(&frame);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(hearing.sound->loopPlaying);
        hearing.holder.scene->Stop();
        return true;
    }));
    std::vector<int16_t> out = Output();
    double left = 0, right = 0;
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        left += double(out[i]) * out[i];
        right += double(out[i + 1]) * out[i + 1];
    }
    EXPECT_GT(left, 0.0);
    EXPECT_GT(left, 4 * right) << "left energy " << left << ", right " << right;
}

} // namespace
