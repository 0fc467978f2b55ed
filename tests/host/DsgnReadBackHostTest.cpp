// A host saves a rigged boat and reads it back into a new boat, by each of the three ways the headers
// offer: the boat read back exports and builds beside its file, where its cloths lie, and reads as
// unchanged until the host changes it.
#include "HostBoatFiles.h"

#include "../SimDsgn/Boat/DsgnRoadBoat.h"

#include "korvanel/DsgnBoat.hpp"
#include "korvanel/Sim.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Copies each UTF-16 unit into one char, so only ASCII text comes through readable; text must not
// be null.
std::string HostReadBackAscii(const StrW* text) { return std::string(text->chars, text->chars + text->length); }

class HostDsgnReadBack : public HostStartedTest {
protected:
    void SetUp() override {
        // OpenAL Soft picks its output from this variable, so it is set before the base class
        // starts up; the null driver needs no sound device.
        setenv("ALSOFT_DRIVERS", "null", 1);
        HostStartedTest::SetUp();
        // Written before the scene is created, because the scene is given this folder as its
        // sounds folder.
        HostWriteSilentWav(temp.root + "/Spray.wav");
        manager = SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        sounds = HostStr(temp.root + "/");
        SRenderSettings render = {};
        render.sprayCapacity = 16;
        SWaveSettings waves = {};
        waves.waterTemperature = 288.15f;
        SWeatherSetting weather = {0, 0.0f};
        // The direction is a quarter turn in radians.
        SWindSetting wind = {3.0f, 1.5707964f, {}};
        scene = SimSceneCreate(manager, nullptr, sounds, nullptr, &render, &waves, &weather, &wind);
        noFlag = HostStr("");
    }
    void TearDown() override {
        // The scene goes before the manager it was created on.
        ObjectDelete(reinterpret_cast<KvObject*>(scene));
        ObjectDelete(reinterpret_cast<KvObject*>(manager));
        StrWDelete(noFlag);
        StrWDelete(sounds);
    }
    // The caller owns the boat and has to delete it before TearDown deletes the manager.
    KvDsgnBoat* NewBoat() { return DsgnBoatCreate(manager, noFlag); }

    HostTempFolder temp;
    HostTexts texts;
    KvSimManager* manager = nullptr;
    KvSimScene* scene = nullptr;
    StrW* sounds = nullptr;
    StrW* noFlag = nullptr;
};

TEST_F(HostDsgnReadBack, ABoatReadBackBuildsAndExportsBesideItsFile) {
    const std::string folder = temp.root + "/design";
    std::filesystem::create_directory(folder);
    const roadboat::Cloth main = roadboat::MainsailCloth(), jib = roadboat::JibCloth();
    // Starts at -1, so a call that never sets it fails the check for 0.
    int32_t error = -1;
    HostWriteMesh(folder + "/main.mvmesh", main.vertices, main.indices, &error, true);
    ASSERT_EQ(error, 0);
    HostWriteMesh(folder + "/jib.mvmesh", jib.vertices, jib.indices, &error, true);
    ASSERT_EQ(error, 0);
    const StrW* file = texts(folder + "/road.sdsg");
    {
        KvDsgnBoat* handle = NewBoat();
        IDsgnBoat* boat = KvInterfaceOf<IDsgnBoat>(handle);
        const auto text = [this](const char16_t* t) { return texts(t); };
        roadboat::BuildUnderwaterBoat(boat, text);
        roadboat::BuildRig(boat, text, texts(folder + "/main.mvmesh"), texts(folder + "/jib.mvmesh"));
        EXPECT_TRUE(boat->SaveAs(file, &error)) << HostReadBackAscii(boat->GetErrorText());
        // Deleted before the assertion, which leaves the test on failure and would leak the boat.
        // It also means the boats below can get the design only from the file.
        ObjectDelete(reinterpret_cast<KvObject*>(handle));
        ASSERT_EQ(error, 0);
    }
    using Read = void (*)(KvDsgnBoat*, const StrW*, int32_t*);
    // Lambdas without captures convert to the plain function pointer, which gives two methods and
    // a free function one signature.
    const std::pair<const char*, Read> ways[] = {
        {"Open", [](KvDsgnBoat* h, const StrW* name, int32_t* e) { KvInterfaceOf<IDsgnBoat>(h)->Open(name, e); }},
        {"LoadFile",
         [](KvDsgnBoat* h, const StrW* name, int32_t* e) { KvInterfaceOf<IDsgnBoat>(h)->LoadFile(name, e); }},
        {"DsgnBoatLoad", [](KvDsgnBoat* h, const StrW* name, int32_t* e) { DsgnBoatLoad(name, false, h, e); }},
    };
    // Radians: about 52.5 and 4.25 degrees.
    const SDouble2 geo = {0.9163, 0.0742};
    for (const auto& [way, read] : ways) {
        SCOPED_TRACE(way);
        // Clears the export of the previous pass, so the existence check below proves that this
        // way of reading wrote its own. On the first pass there is nothing to remove, which is no
        // error.
        std::filesystem::remove(folder + "/road.mvshp");
        KvDsgnBoat* handle = NewBoat();
        IDsgnBoat* boat = KvInterfaceOf<IDsgnBoat>(handle);
        read(handle, file, &error);
        EXPECT_EQ(error, 0);
        EXPECT_FALSE(boat->IsModified()) << "nothing changed since the file was read";
        EXPECT_TRUE(boat->Export(&error)) << error << " " << HostReadBackAscii(boat->GetErrorText());
        EXPECT_TRUE(std::filesystem::exists(folder + "/road.mvshp"));
        boat->BuildSim(reinterpret_cast<CSimScene*>(scene), &geo, 0.0f, &error);
        EXPECT_EQ(error, 0) << HostReadBackAscii(boat->GetErrorText());
        EXPECT_NE(boat->GetSimPhysics(), nullptr);
        EXPECT_TRUE(std::filesystem::exists(folder + "/Temp.mvshp"));
        // The flag was false after reading, so turning true here shows that it follows changes.
        boat->SetName(texts(u"Changed"));
        EXPECT_TRUE(boat->IsModified());
        // Each pass deletes its boat while the scene it was built into still exists.
        ObjectDelete(reinterpret_cast<KvObject*>(handle));
    }
}

} // namespace
