// The result table's cells: which requirement texts and images appear for which shortfall.
#include "FakeEngine.h"
#include "ResultTable.h"

#include <gtest/gtest.h>

namespace velquist {
namespace {

using test::FakeEngine;

// Starts from a computer that meets both requirement levels, lets a callback spoil it, and
// compares the table rows made from the result with expected texts and images. Check fills and
// evaluates the state; the tests hand it to BuildResultRows with a fake engine and a language
// number, and ExpectCells compares the two requirement columns of one row. The order inside Check
// matters: the adapter count and the evaluation must be taken after the change.
TCheckState Check(void (*change)(TSystemSettings&)) {
    TCheckState s;
    TSystemSettings& m = s.measured;
    m.processor = "cpu";
    m.memory = 2LL << 30;
    m.diskSpace = 10LL << 30;
    m.os = TOS{"os", 6, 1, 0, 0};
    m.directX = TAcceptedSpecs{9, 0, 'c'};
    m.adapters = {TGraphicsAdapter{"card", 1u << 30, 6, true}};
    change(m);
    m.adapterCount = static_cast<uint32_t>(m.adapters.size());
    FillMinimum(s.minimum);
    FillRecommended(s.recommended);
    s.evaluation = Evaluate(s.measured, s.minimum, s.recommended);
    return s;
}

// Expected columns 2 and 3 of a row. An empty text beside an accepted image means that the level
// is met and the requirement is left out.
struct Cells {
    QString minText;
    int minImage;
    QString recText;
    int recImage;
};

void ExpectCells(const TNodeData& row, const Cells& c) {
    EXPECT_EQ(row.col[2].text, c.minText) << row.col[0].text.toStdString();
    EXPECT_EQ(row.col[2].image, c.minImage) << row.col[0].text.toStdString();
    EXPECT_EQ(row.col[3].text, c.recText) << row.col[0].text.toStdString();
    EXPECT_EQ(row.col[3].image, c.recImage) << row.col[0].text.toStdString();
    EXPECT_EQ(row.col[0].image, kImageNone);
    EXPECT_EQ(row.col[1].image, kImageNone);
}

TEST(VelquistResultTable, EverythingMetShowsOnlyAcceptedImages) {
    FakeEngine engine;
    const TCheckState s = Check([](TSystemSettings&) {});
    const auto rows = BuildResultRows(s, engine, 1);
    // Five rows for the system, then three for the one adapter: its name, memory and shader model.
    // ASSERT stops here because the indexes below need them.
    ASSERT_EQ(rows.size(), 8u);
    const char* names[] = {"Processor", "Memory", "Hard drive space", "Operating system", "DirectX version",
                           "Graphics card", "- Memory", "- Shader Model"};
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].col[0].text, names[i]);
    // The processor is shown, never compared.
    EXPECT_EQ(rows[0].col[2].text.toStdString(), s.minimum.processor);
    EXPECT_EQ(rows[0].col[2].image, kImageNone);
    for (size_t i = 1; i < rows.size(); ++i)
        ExpectCells(rows[i], {"", kImageAccepted, "", kImageAccepted});
    EXPECT_EQ(rows[4].col[1].text, "9.0c");
    EXPECT_EQ(rows[6].col[1].text, "1073741824 B");
    EXPECT_EQ(rows[7].col[1].text, "SM6");
}

TEST(VelquistResultTable, ShortfallsShowTheRequirementWithTheirImage) {
    FakeEngine engine;
    struct Case {
        const char* name;
        void (*change)(TSystemSettings&);
        size_t row;
        Cells cells;
        // Taken from the whole system, so it may differ from the cell's image: 268435456 bytes of
        // memory miss the 536870912 minimum and give a rejected verdict, while both memory cells
        // carry a warning.
        Verdict verdict;
    } cases[] = {
        {"recommended memory only", [](TSystemSettings& m) { m.memory = 536870912; }, 1,
         {"", kImageAccepted, "1073741824 B", kImageWarning}, kVerdictWarning},
        {"minimum memory", [](TSystemSettings& m) { m.memory = 256 << 20; }, 1,
         {"536870912 B", kImageWarning, "1073741824 B", kImageWarning}, kVerdictRejected},
        {"minimum disk", [](TSystemSettings& m) { m.diskSpace = 1000; }, 2,
         {"524288000 B", kImageRejected, "536870912 B", kImageRejected}, kVerdictRejected},
        {"system", [](TSystemSettings& m) { m.os = TOS{"old", 5, 0, 0, 0}; }, 3,
         {"Windows XP with SP3 (32-bits)", kImageRejected, "Windows XP with SP3 (32-bits)", kImageRejected},
         kVerdictRejected},
        {"DirectX", [](TSystemSettings& m) { m.directX = TAcceptedSpecs{}; }, 4,
         {"9.0c", kImageRejected, "9.0c", kImageRejected}, kVerdictRejected},
        {"adapter between the levels", [](TSystemSettings& m) { m.adapters[0].videoMemory = 256u << 20; }, 5,
         {"", kImageAccepted, "NVidia Geforce 7600 series/ATI Radeon 1800 series", kImageRejected},
         kVerdictWarning},
    };
    for (const Case& c : cases) {
        const TCheckState s = Check(c.change);
        // Exactly the minimum counts as met: with 536870912 bytes of memory the first case shows a
        // requirement in the recommended cell alone, and the verdict is a warning.
        EXPECT_EQ(s.evaluation.verdict, c.verdict) << c.name;
        ExpectCells(BuildResultRows(s, engine, 1)[c.row], c.cells);
    }
}

TEST(VelquistResultTable, AdapterDetailRowsMarkOnlyTheLevelsMet) {
    FakeEngine engine;
    const TCheckState s = Check([](TSystemSettings& m) {
        // The first card has 256u << 20 = 268435456 bytes, between the 134217728 minimum and the
        // 536870912 recommended. The second has no known memory size and so meets neither level.
        m.adapters = {TGraphicsAdapter{"mid", 256u << 20, 6, true},
                      TGraphicsAdapter{"blind", kVideoMemoryUnknown, 6, true}};
    });
    const auto rows = BuildResultRows(s, engine, 1);
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[5].col[1].text, "mid");
    ExpectCells(rows[6], {"", kImageAccepted, "536870912 B", kImageNone});
    // The shader model matches SM6, yet the recommended cell has no accepted image: the detail
    // rows follow the adapter's level as a whole, and its memory falls short.
    ExpectCells(rows[7], {"", kImageAccepted, "SM6", kImageNone});
    EXPECT_EQ(rows[8].col[1].text, "blind");
    EXPECT_EQ(rows[9].col[1].text, "Not available");
    ExpectCells(rows[9], {"134217728 B", kImageNone, "536870912 B", kImageNone});
    ExpectCells(rows[8], {"NVidia Geforce 6600/ATI Radeon 9800 Pro", kImageRejected,
                          "NVidia Geforce 7600 series/ATI Radeon 1800 series", kImageRejected});
}

TEST(VelquistResultTable, NoAdapterRowInDutch) {
    FakeEngine engine;
    const TCheckState s = Check([](TSystemSettings& m) {
        // Check derives a count of 0 from the emptied list; the table then ends with a single
        // adapter row and no detail rows.
        m.adapters.clear();
        m.directX = TAcceptedSpecs{};
    });
    const auto rows = BuildResultRows(s, engine, 2);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1].col[0].text, "Geheugen");
    EXPECT_EQ(rows[4].col[1].text, "DirectX 8 of lager");
    EXPECT_EQ(rows[5].col[0].text, "Videokaart");
    EXPECT_EQ(rows[5].col[1].text, "Geen videokaart gevonden");
    ExpectCells(rows[5], {"NVidia Geforce 6600/ATI Radeon 9800 Pro", kImageRejected,
                          "NVidia Geforce 7600 series/ATI Radeon 1800 series", kImageRejected});
}

TEST(VelquistResultTable, DirectXTexts) {
    // The version is written as major.minor, with the letter appended when it is not zero. The
    // lower-version text needs both numbers to be zero: 0.3 is still printed, while 0.0 with a c
    // is not. Language 3 gets the English text.
    struct Case {
        TAcceptedSpecs version;
        int language;
        const char* text;
    } cases[] = {
        {{9, 0, 'c'}, 1, "9.0c"}, {{10, 1, 0}, 1, "10.1"}, {{0, 3, 0}, 1, "0.3"},
        {{0, 0, 'c'}, 1, "DirectX 8 or lower"}, {{0, 0, 0}, 3, "DirectX 8 or lower"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DirectXText(c.version, c.language), c.text);
}

} // namespace
} // namespace velquist
