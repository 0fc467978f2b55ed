// Requirement levels: version comparisons, the verdict rule and the 16 MiB rounding.
#include "Requirements.h"

#include <gtest/gtest.h>

namespace velquist {
namespace {

// Pins down the rules that turn measured figures into a verdict. The comparison functions give -1,
// 0 or 1 for older, equal or newer; Evaluate holds a computer against a minimum and a recommended
// level, and the rounding is checked apart from both. Expected values sit in tables, many of them
// right at a limit, so a change from "at least" to "more than" shows up.
TEST(VelquistCompare, OperatingSystemVersionsInOrderOfTheirParts) {
    TSystemSettings minimum;
    FillMinimum(minimum); // Windows XP SP3: 5.1, 3.0
    struct Case {
        TOS measured;
        int expected;
    } cases[] = {
        {{"XP SP2", 5, 1, 2, 0}, -1},
        {{"XP SP3", 5, 1, 3, 0}, 0},
        {{"XP SP3.1", 5, 1, 3, 1}, 1},
        {{"XP x64", 5, 2, 0, 0}, 1},   // a higher minor wins whatever the service pack
        {{"Vista", 6, 0, 0, 0}, 1},
        {{"2000 SP4", 5, 0, 4, 0}, -1},
        {{"kernel 6.1", 6, 1, 0, 0}, 1},
    };
    // The first differing part decides, from major version down to minor service pack. 5.0 with
    // service pack 4 is therefore older than 5.1 with service pack 3.
    for (const Case& c : cases)
        EXPECT_EQ(CompareOS(c.measured, minimum.os), c.expected) << c.measured.name;
}

TEST(VelquistCompare, DirectXVersionsWithTheirLetter) {
    const TAcceptedSpecs required{9, 0, 'c'};
    struct Case {
        TAcceptedSpecs measured;
        int expected;
    } cases[] = {
        {{9, 0, 'b'}, -1}, {{9, 0, 'c'}, 0}, {{10, 0, 0}, 1}, {{10, 0, 'a'}, 1}, {{8, 1, 'z'}, -1},
        {{9, 0, 0}, -1},
        {{9, 0, static_cast<char>(0xE9)}, 1}, // letters compare as unsigned bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareDirectX(c.measured, required), c.expected)
            << c.measured.major << "." << c.measured.minor << int(c.measured.letter);
}

// The starting point for the verdict cases. It must meet every recommended value, or a case that
// changes one field would no longer show the effect of that field alone.
TSystemSettings Strong() {
    TSystemSettings m;
    m.memory = 2LL << 30;
    m.diskSpace = 10LL << 30;
    m.os = TOS{"7", 6, 1, 1, 0};
    m.directX = TAcceptedSpecs{9, 0, 'c'};
    m.adapters = {TGraphicsAdapter{"card", 1u << 30, 6, true}};
    m.adapterCount = 1;
    return m;
}

// Missing a minimum rejects, missing only a recommended value warns. Limits are inclusive:
// 536870912 bytes of memory still reach the minimum, one byte less does not. Unknown video memory
// is rejected although its mark is a huge number. One good adapter is enough, wherever it stands
// in the list.
TEST(VelquistEvaluate, VerdictFromEachKindOfShortfall) {
    TSystemSettings n, r;
    FillMinimum(n);
    FillRecommended(r);
    struct Case {
        const char* name;
        void (*change)(TSystemSettings&);
        Verdict verdict;
    } cases[] = {
        {"everything recommended", [](TSystemSettings&) {}, kVerdictAccepted},
        {"memory exactly 512 MiB", [](TSystemSettings& m) { m.memory = 536870912; }, kVerdictWarning},
        {"memory below the minimum", [](TSystemSettings& m) { m.memory = 536870911; }, kVerdictRejected},
        {"disk between the levels", [](TSystemSettings& m) { m.diskSpace = 530000000; }, kVerdictWarning},
        {"disk below the minimum", [](TSystemSettings& m) { m.diskSpace = 524287999; }, kVerdictRejected},
        {"XP SP2", [](TSystemSettings& m) { m.os = TOS{"XP", 5, 1, 2, 0}; }, kVerdictRejected},
        {"DirectX 9.0b", [](TSystemSettings& m) { m.directX.letter = 'b'; }, kVerdictRejected},
        {"no adapter", [](TSystemSettings& m) { m.adapters.clear(); }, kVerdictRejected},
        {"video memory unknown",
         [](TSystemSettings& m) { m.adapters[0].videoMemory = kVideoMemoryUnknown; }, kVerdictRejected},
        {"adapter unsupported", [](TSystemSettings& m) { m.adapters[0].supported = false; }, kVerdictRejected},
        {"shader model 2.0", [](TSystemSettings& m) { m.adapters[0].shaderModel = 5; }, kVerdictRejected},
        {"256 MiB of video memory",
         [](TSystemSettings& m) { m.adapters[0].videoMemory = 268435456; }, kVerdictWarning},
        {"a weak adapter beside a strong one",
         [](TSystemSettings& m) { m.adapters.insert(m.adapters.begin(), TGraphicsAdapter{"old", 0, 1, true}); },
         kVerdictAccepted},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so changes don't add up.
        TSystemSettings m = Strong();
        c.change(m);
        // The cases edit only the vector, so the count has to be brought back in line before
        // Evaluate sees the record.
        m.adapterCount = static_cast<uint32_t>(m.adapters.size());
        EXPECT_EQ(Evaluate(m, n, r).verdict, c.verdict) << c.name;
    }
}

TEST(VelquistEvaluate, PerAdapterResultsAndTheMinimumImpliedByTheRecommended) {
    TSystemSettings n, r;
    FillMinimum(n);
    FillRecommended(r);
    TSystemSettings m = Strong();
    // 256 MiB passes the minimum only, 512 MiB passes both levels, and unknown memory passes
    // neither. The result vectors keep this order.
    m.adapters = {TGraphicsAdapter{"mid", 268435456, 6, true}, TGraphicsAdapter{"top", 536870912, 6, true},
                  TGraphicsAdapter{"unknown", kVideoMemoryUnknown, 6, true}};
    const TEvaluation e = Evaluate(m, n, r);
    EXPECT_EQ(e.minimum.adapters, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(e.recommended.adapters, (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(e.minimum.anyAdapter);
    EXPECT_TRUE(e.recommended.anyAdapter);

    // A minimum level harder than the recommended one still passes what meets the recommended one.
    n.memory = 1LL << 40;
    // Set to the recommended amount, which is far below the 1 TiB minimum above, so only the
    // recommended level can make the check pass.
    m.memory = r.memory;
    EXPECT_TRUE(Evaluate(m, n, r).minimum.memory);
}

TEST(VelquistRounding, UpToSixteenMiBThroughSinglePrecision) {
    // Near 32 units a single-precision step is 2^-18, which is 64 bytes of input, so 64 extra
    // bytes are seen and lead to 33 units or 553648128. At 1024 units one extra byte is lost
    // again. 0xFFFFFFFF is returned as it is, while 0xFFFFFFFE rounds up to 256 units, or 2^32.
    struct Case {
        int64_t bytes, expected;
    } cases[] = {
        {0, 0},
        {1, 16777216},
        {536870912, 536870912},
        // 32 units and a byte: the quotient's extra 2^-24 is below half a single-precision step.
        {536870913, 536870912},
        {536870912 + 64, 553648128},
        {2147483647, 2147483648},
        {0xFFFFFFFFLL, 0xFFFFFFFFLL},
        {0xFFFFFFFELL, 0x100000000LL},
        {17179869185LL, 17179869184LL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundTo16MiB(c.bytes), c.expected) << c.bytes;
}

} // namespace
} // namespace velquist
