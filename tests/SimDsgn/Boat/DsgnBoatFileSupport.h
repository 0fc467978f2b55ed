// Shared pieces of the boat design file tests: the text form's lines in UTF-8, and a fixture with a
// mesh device, a folder holding "deck.mvmesh", counting GUIDs and boats that live until its end.
#pragma once

#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnBoatFile.h"
#include "SimDsgn/DsgnTestSupport.h"

#include "Sim/Mesh/MeshFile.h"
#include "Sim/Mesh/MeshFixtures.h"
#include "support/KDQTextForm.h"

#include "korvanel/KDQFile.h"

#include <gtest/gtest.h>

#include <codecvt>
#include <cstring>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

inline std::string DsgnFileUtf8(const std::u16string& wide) {
    return std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t>().to_bytes(wide);
}

// Lines without their line ends and trailing blanks.
inline std::vector<std::string> DsgnFileLines(const std::string& utf16) { return KDQTextLinesOf(utf16); }

// Every line of the expected text in order, and no more.
inline void DsgnExpectSameLines(const std::vector<std::string>& lines, const std::string& expectedText) {
    std::istringstream expected(expectedText);
    size_t i = 0;
    for (std::string line; std::getline(expected, line); ++i) {
        ASSERT_LT(i, lines.size()) << "the text ends before: " << line;
        EXPECT_EQ(lines[i], line) << "line " << i + 1;
    }
    EXPECT_EQ(i, lines.size());
}

// The text with each line replaced, the first where it stands (an empty replacement removes it).
inline std::string DsgnEditedText(std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
    for (const auto& [line, replacement] : edits) {
        const size_t at = text.find(line + "\n");
        EXPECT_NE(at, std::string::npos) << line;
        if (at != std::string::npos)
            text.replace(at, line.size() + 1, replacement.empty() ? "" : replacement + "\n");
    }
    return text;
}

class DsgnBoatFileFixture : public meshtest::MeshDeviceTest {
protected:
    void SetUp() override {
        meshtest::MeshDeviceTest::SetUp();
        MakeDevice();
        meshtest::Loaded mesh;
        mesh.levels.Append(meshtest::Level(3, {0, 1, 2}, {{0, 0, 3}}));
        mesh.materials.Append(meshtest::Material());
        int32_t error = -1;
        MeshFileWriteMVMESH(folder.W("deck.mvmesh"), StrW(u"deck"), mesh.levels, mesh.materials, 0, &error);
        ASSERT_EQ(error, 0);
    }
    void TearDown() override {
        boats.clear();
        meshtest::MeshDeviceTest::TearDown();
    }

    CDsgnBoat* NewBoat() {
        boats.emplace_back(new CDsgnBoat(&manager, StrW()));
        return boats.back().get();
    }

    void AddDeck(IDsgnFrame* frame, const char16_t* name) {
        int32_t error = -1;
        const StrW file = folder.W("deck.mvmesh"), source(u"deck.blend"), meshName(name);
        IDsgnMesh* mesh = frame->AddMesh(&file, &source, &error);
        ASSERT_EQ(error, 0);
        mesh->SetName(&meshName);
    }

    int32_t Load(const std::string& name, CDsgnBoat* boat) {
        int32_t error = -1;
        DsgnBoatLoad(folder.W(name), false, boat, &error);
        return error;
    }

    // "saved.sdsg" and its text copy: loading either and saving again gives both files byte for byte,
    // and converting the binary file gives its text copy.
    void ExpectSavedPairCycles() {
        int32_t error = -1;
        for (const std::string source : {"saved.sdsg", "saved.sdsg.txt"}) {
            SCOPED_TRACE(source);
            CDsgnBoat* again = NewBoat();
            ASSERT_EQ(Load(source, again), 0);
            const StrW name = folder.W("again.sdsg");
            ASSERT_TRUE(again->SaveAs(&name, &error)) << error;
            EXPECT_EQ(folder.Read("again.sdsg"), folder.Read("saved.sdsg"));
            EXPECT_EQ(folder.Read("again.sdsg.txt"), folder.Read("saved.sdsg.txt"));
        }
        const StrW saved = folder.W("saved.sdsg"), converted = folder.W("converted.txt");
        KDQFileConvert(&converted, 2, nullptr, 0, &saved, nullptr, 0, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(folder.Read("converted.txt"), folder.Read("saved.sdsg.txt"));
    }

    DsgnCountingGuids guids;
    std::vector<std::unique_ptr<CDsgnBoat>> boats;
};
