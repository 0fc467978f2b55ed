// Chart updates of versions 4 and 3: patched tiles, the changed-tile list, rebuilt pyramids, the
// update record; refusals of bad packages and versions; and that every failure leaves the chart as
// it was with no temporary file behind.
#include "UpdateFixtures.h"
#include "charts/RVK2Rewrite.h"
#include "platform/FileSystem.h"

#include "foundation/text/DateTime.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace fixtures;

// Tests compare the recorded date with this value exactly; .75 of a day has an exact double, so
// EXPECT_EQ needs no tolerance.
constexpr DateTime kClockTime = 46001.75; // 8 December 2025, 18:00 UTC
DateTime FixedClock() { return kClockTime; }

// Shared ground for the update tests. The clock is pinned for each test, and the static helpers
// work out the expected pixels without calling the update code, so a mistake there cannot hide
// itself.
class ChartUpdate : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        RVK2SetClock(FixedClock);
    }
    void TearDown() override {
        // A null function returns to the system clock. The clock outlives the test object, so
        // leaving it pinned would affect later tests in the same process.
        RVK2SetClock(nullptr);
        FileTest::TearDown();
    }
    // Returns the path in the form the chart functions take. Loops call it again with the same
    // name to start each case from a fresh chart.
    StrW Put(const std::string& bytes, const std::string& name = "sea.rvk") {
        temp.Write(name, bytes);
        return temp.W(name);
    }
    // The pixel a patch index names in a width x height tile, by data form; false when cut off.
    static bool PatchPixel(uint32_t i, int32_t form, int32_t w, int32_t h, int32_t* x, int32_t* y) {
        // Form 1 numbers pixels in rows of 256 whatever the tile's width; form 0 packs the rows at
        // the tile's real width. In an 88-pixel-wide tile, index 100 is (100, 0) in form 1, which
        // is cut off, but (12, 1) in form 0.
        const int32_t layout = form == 1 ? 256 : w;
        *x = int32_t(i) % layout, *y = int32_t(i) / layout;
        return *x < w && *y < h;
    }
    // The level-0 picture with the patches of `tiles` applied, as the test reads the format.
    static std::vector<uint32_t> Patched(std::vector<uint32_t> level0, int32_t width, int32_t height, int32_t form,
                                         const std::vector<std::pair<int32_t, Patch>>& tiles) {
        // Rounded up, so a partly filled last column counts: 600 pixels give 855 / 256 = 3 tiles.
        const int32_t tilesX = (width + 255) / 256;
        for (const auto& [tile, patch] : tiles) {
            // Tiles are numbered row by row. In a 600 x 300 chart, tile 5 is column 2 of row 1, so
            // it starts at (512, 256) and is clipped to 88 x 44.
            const int32_t x0 = 256 * (tile % tilesX), y0 = 256 * (tile / tilesX);
            const int32_t w = std::min(256, width - x0), h = std::min(256, height - y0);
            for (const auto& [first, colours] : patch.runs)
                for (size_t k = 0; k < colours.size(); ++k) {
                    int32_t x, y;
                    // An index in the unused part of a 256-wide row changes nothing, and the run
                    // goes on with its next colour.
                    if (!PatchPixel(first + uint32_t(k), form, w, h, &x, &y))
                        continue;
                    uint32_t& p = level0[size_t(y0 + y) * width + x0 + x];
                    // A patch carries three colour bytes per pixel and no alpha, so the pixel
                    // keeps the transparency it had.
                    p = (p & 0xFF000000u) | (colours[k] & 0xFFFFFF);
                }
        }
        return level0;
    }
    // Computes the pixels from Picture rather than reading them from the chart, so damaged source
    // tiles show up as a difference.
    static std::vector<uint32_t> PictureLevel0(int32_t width, int32_t height) {
        std::vector<uint32_t> p(size_t(width) * height);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                p[size_t(y) * width + x] = Picture(x, y, 0);
        return TwoStateAlpha(p);
    }
    // Every level of the chart equals the pyramid rebuilt here from `level0`.
    static void ExpectPyramid(Chart& chart, std::vector<uint32_t> level, int32_t width, int32_t height) {
        // Level 0 is left to the callers, which compare it themselves. Each pass halves the
        // previous result, after its alpha was reduced to two states, so rounding builds up level
        // by level; averaging straight from level 0 would give other values.
        for (int32_t L = 1; L < chart.mipmaps.GetCount(); ++L) {
            int32_t w, h;
            level = Halve(level, width, height, &w, &h);
            width = w, height = h;
            // FirstDifference answers 0 for lists of unequal length, so a level of the wrong size
            // fails here too.
            EXPECT_EQ(FirstDifference(chart.Level(L), level), -1) << "level " << L;
        }
    }
    static int32_t LE32(const std::string& b, size_t at) {
        // Copied with memcpy because the offset need not be aligned. Nothing checks the range: the
        // caller must make sure that four bytes exist at it.
        uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return int32_t(v);
    }
};

// Patches at tile edges: first and last pixel, a run across a row end; tile 5 is the narrow corner
// tile (88 x 44) of a 600 x 300 chart.
std::vector<std::pair<int32_t, Patch>> EdgePatches(int32_t form) {
    Patch full, corner;
    // Tile 1 is a full 256 x 256, so both forms number it alike: 65535 is (255, 255), and the run
    // from 255 covers (255, 0) and then (0, 1).
    full.runs = {{0, {0x112233}}, {65535, {0x445566}}, {255, {0x778899, 0xAABBCC}}};
    // Both values name pixel (87, 43): 11095 in rows of 256, 3871 in rows of 88.
    const uint32_t last = form == 1 ? 256 * 43 + 87 : 88 * 44 - 1;
    // The run from 87 tells the forms apart. In form 0 its second colour lands on (0, 1); in form
    // 1 index 88 lies outside the narrow tile and is dropped.
    corner.runs = {{last, {0xDDEEFF}}, {87, {0x010203, 0x040506}}, {0, {0x0A0B0C}}};
    return {{5, corner}, {1, full}};
}

// The parameter is the package's tile data form, 1 or 0.
class ChartUpdateForms : public ChartUpdate, public testing::WithParamInterface<int32_t> {};

TEST_P(ChartUpdateForms, PatchesTilesRebuildsThePyramidAndRecordsTheUpdate) {
    const int32_t form = GetParam();
    CRVK2UpdateTag old;
    old.SetText(StrW(u"earlier"));
    // Three different dates, so the checks at the end can tell which are replaced: the first takes
    // the clock's time, the second is kept, and the third takes the package's date.
    old.SetDate1(40000.25), old.SetDate2(40000.5), old.SetDate3(40001);
    // Tile 2 was replaced by an earlier update and is not named again.
    const StrW path = Put(PictureChartV4(600, 300, {2}, &old));
    Package package;
    Source source;
    package.form = form;
    package.date = 45123;
    package.SetName(source, "Notice 12");
    const auto patches = EdgePatches(form);
    for (const auto& [tile, patch] : patches)
        package.AddTile(source, tile, patch);
    // Starting from a value that is not success proves that the call itself stored the 0.
    int32_t error = -1;
    RVK2FileUpdate(path, package, source, nullptr, &error);
    ASSERT_EQ(error, 0);

    Chart chart(path);
    ASSERT_EQ(chart.error, 0);
    // The changed-tile list names exactly the package's tiles, in descending order.
    const std::string bytes = temp.Read("sea.rvk");
    // Tile 2 was in the old list and is not in the package, so a count of 2 also shows that the
    // old entry is gone.
    ASSERT_EQ(chart.info.changedCount, 2);
    // Each entry starts with its tile index and takes 20 bytes, so the second index lies 20 bytes
    // after the first.
    EXPECT_EQ(LE32(bytes, size_t(chart.info.changedListPosition)), 5);
    EXPECT_EQ(LE32(bytes, size_t(chart.info.changedListPosition) + 20), 1);
    EXPECT_EQ(chart.info.levelCount, 11); // 1 + ceil(log2 600)
    const std::vector<uint32_t> original = PictureLevel0(600, 300);
    const std::vector<uint32_t> patched = Patched(original, 600, 300, form, patches);
    // The source version of each tile must survive the update unpatched, because a later update
    // starts again from it; only the current version carries the patches.
    EXPECT_EQ(FirstDifference(chart.Level(0, false), original), -1);
    EXPECT_EQ(FirstDifference(chart.Level(0, true), patched), -1);
    ExpectPyramid(chart, patched, 600, 300);
    EXPECT_EQ(*chart.update.GetText(), StrW(u"Notice 12"));
    EXPECT_EQ(chart.update.GetDate1(), kClockTime);
    EXPECT_EQ(chart.update.GetDate2(), 40000.5);
    EXPECT_EQ(chart.update.GetDate3(), 45123.0);
}

INSTANTIATE_TEST_SUITE_P(DataForms, ChartUpdateForms, testing::Values(1, 0));

TEST_F(ChartUpdate, AnEarlierReplacementRevertsUnlessNamedAgain) {
    const StrW path = Put(PictureChartV4(600, 300));
    Patch a, b;
    a.runs = {{10, {0x123456}}};
    b.runs = {{20, {0x654321}}};
    Package first, second;
    Source source;
    first.AddTile(source, 1, a);
    int32_t error = -1;
    RVK2FileUpdate(path, first, source, nullptr, &error);
    ASSERT_EQ(error, 0);
    // This is the second package's record 0, so its patch takes position 1100 in the shared source
    // and replaces the first one's bytes. That is harmless here because the first update has
    // already finished.
    second.AddTile(source, 4, b);
    RVK2FileUpdate(path, second, source, nullptr, &error);
    ASSERT_EQ(error, 0);
    Chart chart(path);
    ASSERT_EQ(chart.error, 0);
    EXPECT_EQ(chart.info.changedCount, 1);
    // Only the second patch is applied to the untouched picture: tile 1 must be back to its source
    // pixels, since updates do not add up.
    const std::vector<uint32_t> expected = Patched(PictureLevel0(600, 300), 600, 300, 0, {{4, b}});
    EXPECT_EQ(FirstDifference(chart.Level(0), expected), -1);
    // A package with no name: an empty update text; the system clock's time is UTC.
    RVK2SetClock(nullptr);
    Package none;
    RVK2FileUpdate(path, none, source, nullptr, &error);
    ASSERT_EQ(error, 0);
    Chart after(path);
    // A package without records is valid and removes every replacement.
    EXPECT_EQ(after.info.changedCount, 0);
    EXPECT_EQ(after.update.GetText()->length, 0);
    // 25569 is the day number of 1 January 1970, and 86400000 the milliseconds in a day.
    const double nowUtc =
        25569.0 + double(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count()) /
                      86400000.0;
    EXPECT_NEAR(after.update.GetDate1(), nowUtc, 2.0 / 1440); // within two minutes
}

TEST_F(ChartUpdate, VersionThreeKeepsItsLayoutWithEntriesAscending) {
    OldTag knobs;
    knobs.refCode = 1;
    const Built built = BuildV23(3, 600, 300, knobs, {2});
    const StrW path = Put(built.Str());
    Chart before(path);
    ASSERT_EQ(before.error, 0);
    // The expected pixels start from the source tiles as decoded before the update. Tile 2 begins
    // with a replacement that this package does not name, so it must revert to them.
    const std::vector<uint32_t> sourceLevel0 = before.Level(0, false);
    Package package;
    Source source;
    package.date = 44000;
    package.SetName(source, "NtM 9");
    Patch p3, p1;
    p3.runs = {{0, {0x102030}}};
    // The last pixel of tile 1, at (511, 255) in the chart.
    p1.runs = {{256 * 256 - 1, {0x405060}}};
    package.AddTile(source, 3, p3);
    package.AddTile(source, 1, p1);
    int32_t error = -1;
    RVK2FileUpdate(path, package, source, nullptr, &error);
    ASSERT_EQ(error, 0);

    Chart chart(path);
    ASSERT_EQ(chart.error, 0);
    EXPECT_EQ(chart.versionIndex, 3);
    // The tag and bounds are not part of an update and must come through the rewrite unchanged.
    EXPECT_TRUE(chart.tag.IsEqual(before.tag));
    EXPECT_TRUE(chart.bounds.IsEqual(before.bounds));
    EXPECT_EQ(*chart.update.GetText(), StrW(u"NtM 9"));
    EXPECT_EQ(chart.update.GetDate3(), 44000.0);
    const std::string bytes = temp.Read("sea.rvk");
    // In this layout the tile count is at offset 28, followed from offset 32 by 16 bytes per tile
    // and then the update list: its count, then entries of 20 bytes. The first tile index is
    // therefore at +4 and the second at +24.
    const int32_t T = LE32(bytes, 28);
    ASSERT_EQ(T, before.tiles.GetCount());
    const size_t updates = 32 + 16 * size_t(T);
    EXPECT_EQ(LE32(bytes, updates), 2);
    // The package named tile 3 before tile 1, so finding 1 first shows that the entries were
    // sorted.
    EXPECT_EQ(LE32(bytes, updates + 4), 1);
    EXPECT_EQ(LE32(bytes, updates + 24), 3);
    std::vector<uint32_t> expected = sourceLevel0;
    // Replaces the colour and keeps the alpha, as a patch does.
    auto set = [&](int32_t x, int32_t y, uint32_t c) {
        uint32_t& v = expected[size_t(y) * 600 + x];
        v = (v & 0xFF000000u) | c;
    };
    set(3 % 3 * 256, 256, 0x102030);
    set(511, 255, 0x405060);
    EXPECT_EQ(FirstDifference(chart.Level(0, false), sourceLevel0), -1);
    EXPECT_EQ(FirstDifference(chart.Level(0, true), expected), -1);
    ExpectPyramid(chart, expected, 600, 300);
}

TEST_F(ChartUpdate, OlderVersionsAreRefusedUntouched) {
    // The package names an existing tile and a valid run, which leaves the version as the reason
    // for the refusal.
    for (const Built& built : {BuildV1(300, 200), BuildV23(2, 300, 200)}) {
        const StrW path = Put(built.Str());
        Package package;
        Source source;
        Patch p;
        p.runs = {{0, {1}}};
        package.AddTile(source, 0, p);
        int32_t error = -1;
        RVK2FileUpdate(path, package, source, nullptr, &error);
        EXPECT_EQ(error, 0xb0000);
        EXPECT_EQ(temp.Read("sea.rvk"), built.Str());
        EXPECT_EQ(FolderNames(temp), std::set<std::string>{"sea.rvk"});
    }
}

// ---- failures ----

struct Cancel {
    // Requests the cancel only from reports of this stage, so one callback serves the cases for
    // stages 1 and 3.
    int32_t stage;
    static void Callback(void* context, SProgressInfo* info) {
        if (info->stage == static_cast<Cancel*>(context)->stage)
            info->cancel = 1;
    }
};

TEST_F(ChartUpdate, FailuresLeaveTheChartByteIdenticalAndNoTempFile) {
    const std::string original = PictureChartV4(600, 300);
    struct Case {
        const char* what;
        std::function<void(Package&, Source&)> setUp;
        int32_t cancelStage; // 0: no progress
        int64_t failWritesAfter; // -1: none
        int32_t expected;
    };
    Patch patch;
    patch.runs = {{5, {0x010101}}};
    // Each case starts from two good records: tile 4 with its patch at source position 1100, and
    // tile 2 at 1150. Level 0 has 3 x 2 tiles, so 5 is the last valid index and 6 the first bad
    // one. The changing package allows four reads, two passes over both records, before its
    // records name tile 0.
    const std::vector<Case> cases = {
        {"cancel in stage 1", nullptr, 1, -1, 2},
        {"cancel in stage 3", nullptr, 3, -1, 2},
        {"failing data source", [](Package&, Source& s) { s.failing[1000 + 100] = 0x1234; }, 0, -1, 0x1234},
        // The package names tile 4 when checked and marked, but its records name tile 0 at the fetch.
        {"missing package tile", [](Package& p, Source&) { p.readsBeforeChange = 4, p.changedIndex = 0; }, 0, -1,
         0xb000a},
        {"record outside level 0", [](Package& p, Source&) { p.records[1].tileIndex = 6; }, 0, -1, 0x1001f},
        {"negative record", [](Package& p, Source&) { p.records[0].tileIndex = -1; }, 0, -1, 0x1001f},
        {"run past the tile", [&](Package& p, Source& s) {
             // The tile has 3872 pixels. The run starts on the last one, 3871, and its second
             // colour would fall on 3872.
             Patch bad;
             bad.runs = {{88 * 44 - 1, {1, 2}}};
             p.AddTile(s, 5, bad);
         }, 0, -1, 0x1001f},
        {"failing write", nullptr, 0, 100000, 0x21}, // disk full
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StrW path = Put(original);
        Package package;
        Source source;
        package.AddTile(source, 4, patch);
        package.AddTile(source, 2, patch);
        if (c.setUp)
            c.setUp(package, source);
        Cancel cancel{c.cancelStage};
        SProgress progress{};
        ProgressStageInit1(&progress, 1.0f, 0, Cancel::Callback, &cancel, 0);
        // Set only after the chart is in place; earlier, the limit could hit the test's own
        // writing of it.
        if (c.failWritesAfter >= 0)
            platform::FileFailWritesAfter(c.failWritesAfter, ENOSPC);
        // Starts as success here, so the expected code must come from the call.
        int32_t error = 0;
        RVK2FileUpdate(path, package, source, c.cancelStage ? &progress : nullptr, &error);
        // Lifted at once, so that the next case can write its chart.
        platform::FileFailWritesAfter(-1, 0);
        EXPECT_EQ(error, c.expected);
        // Compared inside EXPECT_TRUE, so a failure does not print the whole binary chart.
        EXPECT_TRUE(temp.Read("sea.rvk") == original);
        EXPECT_EQ(FolderNames(temp), std::set<std::string>{"sea.rvk"});
    }
}

// A rewrite writes no named file beside the chart: an existing "rvk.tmp" is someone else's, and
// during the work the folder holds nothing new.
TEST_F(ChartUpdate, AnExistingTempNameIsLeftAlone) {
    const StrW path = Put(PictureChartV4(300, 200));
    temp.Write("rvk.tmp", "someone else's");
    struct Seen {
        TempFolder* temp;
        std::set<std::string> names;
        static void Callback(void* context, SProgressInfo* info) {
            auto* s = static_cast<Seen*>(context);
            // Every report of stage 3 overwrites the list, so the last one counts. Without such a
            // report it would stay empty and the comparison below would fail.
            if (info->stage == 3)
                s->names = FolderNames(*s->temp);
        }
    } seen{&temp, {}};
    SProgress progress{};
    ProgressStageInit1(&progress, 1.0f, 0, Seen::Callback, &seen, 0);
    Package package;
    Source source;
    int32_t error = -1;
    RVK2FileUpdate(path, package, source, &progress, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(seen.names, (std::set<std::string>{"rvk.tmp", "sea.rvk"}));
    EXPECT_EQ(temp.Read("rvk.tmp"), "someone else's");
    EXPECT_EQ(FolderNames(temp), (std::set<std::string>{"rvk.tmp", "sea.rvk"}));
}

// Every rewrite killed part way left "rvk.tmp", then "rvk (1).tmp", ... that no later rewrite took.
TEST_F(ChartUpdate, RewritesKilledPartWayLeaveNothingThatAccumulates) {
    const std::string original = PictureChartV4(300, 200);
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed saves" : "saves named from the start");
        const std::string folder = unnamed ? "unnamed" : "named";
        temp.MakeFolder(folder);
        temp.Write(folder + "/rvk.tmp", "someone else's");
        const StrW path = Put(original, folder + "/sea.rvk");
        Package package;
        Source source;
        // Three kills in a row, because leftovers that pile up show only when later runs meet
        // those of earlier ones.
        for (int kill = 0; kill < 3; ++kill) {
            // The rewrite runs in a child process, so the kill ends that process and the test goes
            // on to inspect the folder.
            const pid_t child = fork();
            if (child == 0) {
                // Set in the child only; the parent's later rewrite keeps its own setting.
                platform::FileUseUnnamedSaves(unnamed);
                SProgress progress{};
                ProgressStageInit1(&progress, 1.0f, 0, [](void*, SProgressInfo* info) {
                    // SIGKILL cannot be caught, so no destructor or cleanup code of the rewrite
                    // runs.
                    if (info->stage == 3)
                        raise(SIGKILL);
                }, nullptr, 0);
                int32_t error = 0;
                RVK2FileUpdate(path, package, source, &progress, &error);
                // Reached only if the kill did not happen. _exit skips exit handlers and
                // destructors, which would otherwise run a second time in the child; the parent
                // then sees a normal exit and fails.
                _exit(1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the rewrite ended before its kill";
        }
        // A kill part way must not have touched the chart itself.
        EXPECT_EQ(temp.Read(folder + "/sea.rvk"), original);
        // A later rewrite completes and takes what the killed ones may have left.
        int32_t error = -1;
        RVK2FileUpdate(path, package, source, nullptr, &error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(FolderNames(temp, folder), (std::set<std::string>{"rvk.tmp", "sea.rvk"}));
        EXPECT_EQ(temp.Read(folder + "/rvk.tmp"), "someone else's");
    }
}

} // namespace

namespace {

// Every reference and datum form of version 3 survives an update: the tag reads back equal.
TEST_F(ChartUpdate, VersionThreeTagsRoundTripEveryReferenceForm) {
    struct Case {
        uint8_t refCode, datumType;
    };
    for (const Case c : {Case{1, 0}, Case{0, 0}, Case{0, 1}, Case{0, 2}, Case{2, 0}, Case{2, 2}}) {
        // The casts print numbers; a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << int(c.refCode) << "/" << int(c.datumType));
        OldTag knobs;
        knobs.refCode = c.refCode, knobs.datumType = c.datumType;
        const StrW path = Put(BuildV23(3, 300, 200, knobs).Str());
        Chart before(path);
        ASSERT_EQ(before.error, 0);
        Package package;
        Source source;
        int32_t error = -1;
        // An empty package still rewrites the whole file, so the tag is written anew and not
        // merely left in place.
        RVK2FileUpdate(path, package, source, nullptr, &error);
        ASSERT_EQ(error, 0);
        Chart after(path);
        ASSERT_EQ(after.error, 0);
        EXPECT_TRUE(after.tag.IsEqual(before.tag));
        EXPECT_TRUE(after.bounds.IsEqual(before.bounds));
    }
}

TEST_F(ChartUpdate, VersionThreeTagSectionRefusesWhatItCannotHold) {
    const Built built = BuildV23(3, 300, 200);
    const StrW path = Put(built.Str());
    Chart chart(path);
    ASSERT_EQ(chart.error, 0);
    CRVK2UpdateTag update;
    // The section: scrambled with the key of its plain bytes' sum, then that sum; offset 12 names it.
    CMemoryStream out;
    int32_t error = 0;
    // Makes room for a 40-byte header and writes the section behind it, so the position stored at
    // offset 12 must come out as 40.
    out.SetSize(40, &error);
    out.Seek(40, 0, &error);
    RVK2WriteTagSectionV3(out, chart.tag, update, chart.bounds, &error);
    ASSERT_EQ(error, 0);
    const uint8_t* b = out.GetData();
    int64_t at = 0;
    std::memcpy(&at, b + 12, 8);
    EXPECT_EQ(at, 40);
    // The last two bytes hold the sum and are not part of the scrambled data.
    const size_t n = size_t(out.GetSize()) - 40 - 2;
    const uint16_t keyWord = uint16_t(b[40 + n] | b[40 + n + 1] << 8);
    // The key is the two bytes of the sum combined by exclusive or: a sum of 0x1234 would give
    // 0x26. Byte i is then scrambled with key + i, wrapping at 256.
    const uint8_t k = uint8_t((keyWord >> 8) ^ (keyWord & 0xFF));
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += uint8_t(b[40 + i] ^ uint8_t(k + i));
    // The sum is kept modulo 65536, hence the cut to 16 bits.
    EXPECT_EQ(uint16_t(sum), keyWord);

    struct Case {
        const char* what;
        std::function<void(CRVK2Tag&)> spoil;
        int32_t error;
    };
    // The unchanged tag was written without error above, so each refusal comes from the single
    // change made here.
    const std::vector<Case> cases = {
        {"four calibration points", [](CRVK2Tag& t) { t.SetCalibration(4, {}, {}, {}, {}, {}, {}); }, 0x9002b},
        {"link type 2", [](CRVK2Tag& t) { t.AddLink(2, StrW(u"a"), StrW(u"b")); }, 0xb0008},
        {"source format 3", [](CRVK2Tag& t) { t.SetSourceFormat(3); }, 0xb0007},
        {"polar stereographic", [](CRVK2Tag& t) {
             GeodeticRef ref;
             GeodeticRefInitPolarStereographic(&ref, 0.994, 1, 0, GeodeticsWGS84Datum());
             t.SetGeodeticRef(ref);
         }, 0x9001e},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read afresh for each case, so one change does not carry over into the next.
        Chart spoilt(path);
        c.spoil(spoilt.tag);
        CMemoryStream section;
        error = 0;
        RVK2WriteTagSectionV3(section, spoilt.tag, update, chart.bounds, &error);
        EXPECT_EQ(error, c.error);
        // The refusal must come before the first byte, or a caller would be left with half a
        // section.
        EXPECT_EQ(section.GetSize(), 0); // nothing written
    }
}

} // namespace

namespace {

// Stage 1 covers the level-0 copies, stage 3 the builder; together they run from 0 to the whole step.
TEST_F(ChartUpdate, ProgressRunsThroughStagesOneAndThree) {
    const StrW path = Put(PictureChartV4(600, 300));
    struct Reports {
        std::vector<std::pair<int32_t, float>> seen;
        // Keeps every report in order, so the whole sequence can be checked afterwards.
        static void Callback(void* context, SProgressInfo* info) {
            static_cast<Reports*>(context)->seen.emplace_back(info->stage, info->position);
        }
    } reports;
    SProgress progress{};
    ProgressStageInit1(&progress, 1.0f, 0, Reports::Callback, &reports, 0);
    Package package;
    Source source;
    Patch p;
    p.runs = {{0, {1}}};
    package.AddTile(source, 2, p);
    int32_t error = -1;
    RVK2FileUpdate(path, package, source, &progress, &error);
    ASSERT_EQ(error, 0);
    // front() and back() need at least one report, so an empty list must stop the test here.
    ASSERT_FALSE(reports.seen.empty());
    EXPECT_EQ(reports.seen.front(), (std::pair<int32_t, float>{1, 0.0f}));
    EXPECT_EQ(reports.seen.back().first, 3);
    EXPECT_NEAR(reports.seen.back().second, 1.0f, 1e-5);
    // Stage 1's share: 6 level-0 tiles of 6 + 11 mipmap tiles and 1 package tile.
    const float share = 6.0f / 18;
    // The position may stand still but never fall. The share is 6 / 18, about 0.333: stage 1 must
    // stay at or below it and stage 3 at or above it, with a small tolerance for float rounding.
    // The 11 mipmap tiles are two for the 300 x 150 level and one for each of the nine smaller
    // levels.
    for (size_t i = 1; i < reports.seen.size(); ++i) {
        EXPECT_GE(reports.seen[i].second, reports.seen[i - 1].second);
        if (reports.seen[i].first == 1)
            EXPECT_LE(reports.seen[i].second, share + 1e-6f) << i;
        else
            EXPECT_GE(reports.seen[i].second, share - 1e-6f) << i;
    }
}

} // namespace
