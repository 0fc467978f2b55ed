// The golden boat's fixture: the boat built in a started library, saved through the design's source,
// and the helpers that read a saved or edited copy back.
#pragma once

#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/DsgnTestSupport.h"
#include "SimObj/BoatFile/BoatFile.h"
#include "SimObj/BoatFile/BoatFileGoldenBuild.h"
#include "SimObj/Parts/CrewFixture.h"
#include "SimObj/SimBoat.h"

#include "support/KDQTextForm.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The first line at or after `after` that holds the text; the line count when none does.
inline size_t GoldenLineOf(const std::vector<std::string>& lines, const std::string& text, size_t after = 0) {
    for (size_t i = after; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos)
            return i;
    return lines.size();
}

// One change of a text form: in the object whose header line holds `object`, the first line holding
// `from` becomes `to` (or, with `insert`, `to` goes in before it).
struct SGoldenEdit {
    const char* object;
    const char* from;
    const char* to;
    bool insert = false;
};

inline std::vector<std::string> EditedGolden(std::vector<std::string> lines, const SGoldenEdit& edit) {
    const size_t at = GoldenLineOf(lines, edit.object);
    EXPECT_LT(at, lines.size()) << edit.object;
    const size_t line = GoldenLineOf(lines, edit.from, at);
    EXPECT_LT(line, lines.size()) << edit.from;
    if (line >= lines.size())
        return lines;
    if (edit.insert)
        lines.insert(lines.begin() + line, edit.to);
    else
        lines[line].replace(lines[line].find(edit.from), std::string(edit.from).size(), edit.to);
    return lines;
}

class BoatFileGoldenFixture : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        folder.Write("horn.wav", "");
        crewtest::WriteFigure(folder, "sailor.mvobj", crewtest::SpineSkeleton());
        crewtest::WriteFigure(folder, "car.mvobj", crewtest::SpineSkeleton());
        guids = std::make_unique<DsgnCountingGuids>();
        design.reset(new CDsgnBoat(nullptr, StrW()));
        BuildGoldenBoat();
    }
    void TearDown() override {
        design.reset();
        guids.reset();
        StartedLibrary::TearDown();
    }

    void BuildGoldenBoat() {
        CBoatFileGoldenBuilder builder(design.get(), [this](const std::string& name) { return folder.W(name); });
        builder.Build(withRigging);
        for (const std::string& fault : builder.faults)
            ADD_FAILURE() << fault;
    }

    int32_t Save(const std::string& name) {
        CDsgnBoatSource source(design.get());
        int32_t error = -1;
        SimBoatSave(folder.W(name), &source, &error);
        return error;
    }
    int32_t Load(const std::string& name, CSimBoat* boat) {
        int32_t error = -1;
        SimBoatLoad(folder.W(name), boat, &error);
        return error;
    }
    static std::unique_ptr<CSimBoat> NewSimBoat() {
        return std::make_unique<CSimBoat>(nullptr, StrW(), StrW(), nullptr, RECT{});
    }
    // The golden boat's text form, saved once.
    std::vector<std::string> GoldenLines() {
        EXPECT_EQ(Save("golden.mvshp"), 0);
        return KDQTextFormLines(folder, "golden.mvshp");
    }
    // Loads the edited text form into a fresh boat.
    int32_t LoadLines(const std::vector<std::string>& lines, CSimBoat* boat) {
        KDQWriteTextForm(folder, "edited.mvshp", lines);
        return Load("edited.mvshp", boat);
    }

    TempFolder folder;
    bool withRigging = true; // cleared by fixtures that put their own rigging into the text form
    std::unique_ptr<DsgnCountingGuids> guids;
    std::unique_ptr<CDsgnBoat> design;
};
