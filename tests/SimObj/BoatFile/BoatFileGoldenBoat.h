// The golden boat: a design holding every part whose section the boat file reads and writes, saved
// through the design's source, and the helpers that read a saved or edited copy back.
#pragma once

#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/DsgnTestSupport.h"
#include "SimObj/BoatFile/BoatFile.h"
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
        guids = std::make_unique<DsgnCountingGuids>();
        design.reset(new CDsgnBoat(nullptr, StrW()));
        BuildGoldenBoat();
    }
    void TearDown() override {
        design.reset();
        guids.reset();
        StartedLibrary::TearDown();
    }

    static void Name(IDsgnFrame* part, const char16_t* name) {
        const StrW text(name);
        part->SetName(&text);
    }
    static void Place(CDsgnFrame* part, double x, double y, double z) {
        SDouble4x4 m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
        part->SetMatrix(m);
    }

    void BuildGoldenBoat() {
        Name(design.get(), u"Golden");
        const StrW horn = folder.W("horn.wav");
        design->SetSndHorn(&horn);

        CDsgnAnchor* anchor = design->CreateAnchor(nullptr);
        Name(anchor, u"Anchor");
        anchor->SetFaceCount(6);
        anchor->SetRadius(0.01f);
        const StrW texture = folder.W("rope.dds");
        anchor->SetTextureFileName(&texture);
        anchor->SetTextureRepeat(2.5f);
        const SFloat3 posBoat = {4, 0, 0.5f};
        anchor->SetPosBoat(&posBoat);

        CDsgnSimpleScrewUnit* unit = design->CreateSimpleScrewUnit(nullptr);
        Name(unit, u"Drive");
        Place(unit, -2, 0, -0.5);
        const SFloat3 rMax = {0, 0.25f, 0.5f}, rMin = {0, -0.25f, -0.5f};
        unit->SetRMax(&rMax);
        unit->SetRMin(&rMin);
        Name(unit->CreateHydroFoil(nullptr), u"Drive foil");
        CDsgnSimpleEngine* engine = unit->GetEngine();
        Name(engine, u"Engine");
        const StrW sound = folder.W("engine.wav");
        engine->SetSndEngine(&sound);
        Name(engine->GetScrew(), u"Screw");
        engine->GetScrew()->SetBladeCount(3);
        engine->GetScrew()->SetRadius(0.2f);

        for (int32_t h = 0; h < 2; ++h) {
            CDsgnHull* hull = design->AddHull(nullptr);
            Name(hull, h == 0 ? u"Port hull" : u"Starboard hull");
            Place(hull, 0, h == 0 ? 1.5 : -1.5, 0);
            hull->SetWaterline(-4, 4, -0.5f, 0.5f);
            if (h == 1) {
                CDsgnRudder* rudder = hull->CreateRudder(nullptr);
                Name(rudder, u"Bare rudder");
                continue;
            }
            CDsgnCantingKeel* canting = hull->CreateCantingKeel(nullptr);
            Name(canting, u"Canting");
            canting->SetRxMax(0.6f);
            canting->SetRxMin(-0.6f);
            canting->SetRx0(0.1f);
            Name(hull->CreateFixedKeel(nullptr), u"Fixed");
            CDsgnSwingKeel* swing = hull->CreateSwingKeel(nullptr);
            Name(swing, u"Swing");
            swing->SetRyMax(1.25f);
            swing->SetRyMin(0);
            swing->SetRy0(0.5f);
            CDsgnLeeboard* leeboard = hull->CreateLeeboard(nullptr);
            Name(leeboard, u"Leeboard");
            leeboard->SetPosRel0(0.75f);
            leeboard->SetRyMax(0.5f);
            leeboard->SetRyMin(-0.5f);
            leeboard->SetRy0(0.25f);
            CDsgnDaggerboard* dagger = hull->CreateDaggerboard(nullptr);
            Name(dagger, u"Dagger");
            const SFloat3 travel = {0, 0, -1.25f};
            dagger->SetPosDelta(&travel);
            dagger->SetPosRel0(0.5f);
            CDsgnRudder* rudder = hull->CreateRudder(nullptr);
            Name(rudder, u"Rudder");
            Place(rudder, -3.5, 0, 0);
            rudder->SetRzMax(0.75f);
            rudder->SetRzMin(-0.75f);
            rudder->SetRz0(0.125f);
            CDsgnRudderFoil* foil = rudder->CreateRudderFoil(nullptr);
            Name(foil, u"Rudder foil");
            foil->SetRyMax(0.25f);
            foil->SetRyMin(-0.125f);
            Name(rudder->CreateJoystick(nullptr), u"Tiller");
            CDsgnWheel* wheel = hull->CreateWheel(nullptr);
            Name(wheel, u"Wheel");
            const SFloat3 r0 = {0.5f, 0, 0}, wMax = {3, 0, 0}, wMin = {-3, 0, 0};
            wheel->SetRMax(&wMax);
            wheel->SetRMin(&wMin);
            wheel->SetR0(&r0);
        }

        CDsgnRudderCrossbar* crossbar = design->CreateRudderCrossbar(nullptr);
        Name(crossbar, u"Crossbar");
        const SFloat3 attach = {-3.5f, 0, 0.25f};
        crossbar->SetPosRudderAttach(&attach);
        Name(crossbar->CreateJoystick(nullptr), u"Crossbar stick");
        Name(design->CreateWaterBallast(nullptr), u"Ballast");
        Name(design->CreateAirPTSensor(nullptr), u"Air");
        Name(design->CreateCompass(nullptr), u"Compass");
        Name(design->CreateEchoSounder(nullptr), u"Sounder");
        Name(design->CreateGPS(nullptr), u"GPS");
        Name(design->CreateLog(nullptr), u"Log");
        Name(design->CreateWindsensor(nullptr), u"Wind");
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
    std::unique_ptr<DsgnCountingGuids> guids;
    std::unique_ptr<CDsgnBoat> design;
};
