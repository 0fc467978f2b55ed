// The file functions: error convention, first free names, stamps, checksums and the GUID fold.
#include "foundation/io/Files.h"

#include "foundation/core/ErrorCodes.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

using namespace files;
using platform::kGenericRead;
using platform::kGenericWrite;

class Files : public FileTest {};

// An expected error combines the system's code, the operation that failed and the access wanted.
// One missing file therefore gives different errors for the same code 2, and each call also has
// its own failure result: an invalid handle, all bits set, false or zero.
TEST_F(Files, ErrorsGoThroughTheTranslation) {
    int32_t error = 0;
    StrW missing = temp.W("missing.txt");
    FileHandle handle = files::FileCreate(&missing, kGenericRead, 1, platform::kOpenExisting, 0, &error);
    EXPECT_EQ(handle, InvalidHandle());
    EXPECT_EQ(error, Win32ErrorToError(2, kErrCreate, kAccessRead));
    handle = files::FileCreate(&missing, kGenericWrite, 1, platform::kOpenExisting, 0, &error);
    // Differs from the read case in the access part alone, which follows the access requested from
    // FileCreate.
    EXPECT_EQ(error, Win32ErrorToError(2, kErrCreate, kAccessWrite));
    EXPECT_EQ(files::FileGetAttributes(&missing, &error), 0xFFFFFFFFu);
    EXPECT_EQ(error, Win32ErrorToError(2, kErrGetAttributes, kAccessRead));
    EXPECT_FALSE(files::FileDelete(&missing, &error));
    EXPECT_EQ(error, Win32ErrorToError(2, kErrDelete, kAccessWrite));
    EXPECT_EQ(files::FileGetSize_F(&missing, &error), 0);
    EXPECT_EQ(error, Win32ErrorToError(2, kErrGetSize, kAccessRead));
    EXPECT_EQ(files::FileGetTimeModified(&missing, &error), 0.0);
    EXPECT_EQ(error, Win32ErrorToError(2, kErrGetTime, kAccessRead));
    EXPECT_FALSE(files::FileMove(&missing, &missing, false, &error));
    EXPECT_EQ(error, Win32ErrorToError(2, kErrMove, kAccessNeither));
    // A null path is reported as code 87, an invalid parameter, and not as a missing file.
    EXPECT_FALSE(files::FileDelete(nullptr, &error));
    EXPECT_EQ(error, Win32ErrorToError(87, kErrDelete, kAccessWrite));
}

TEST_F(Files, OpenWhileOpenWithoutWriteSharingFailsAndTruncatesNothing) {
    temp.Write("busy.txt", "data");
    StrW path = temp.W("busy.txt");
    int32_t error = 0;
    // Share mode 1 lets others read but not write while this handle is open. It must stay open
    // until the write attempt below has been made.
    FileHandle reader = files::FileCreate(&path, kGenericRead, 1, platform::kOpenExisting, 0, &error);
    ASSERT_EQ(error, 0);
    // Share mode 3 on the second open does not help, since the first handle's mode has a say too.
    // Because kCreateAlways empties an existing file, the conflict has to be found before the
    // truncation, or "data" would be lost.
    FileHandle writer = files::FileCreate(&path, kGenericWrite, 3, platform::kCreateAlways, 0, &error);
    EXPECT_EQ(writer, InvalidHandle());
    EXPECT_EQ(error, Win32ErrorToError(32, kErrCreate, kAccessWrite));
    EXPECT_EQ(temp.Read("busy.txt"), "data");
    EXPECT_TRUE(files::FileClose(reader, &error));
}

TEST_F(Files, ReadWriteSeekAndSize) {
    StrW path = temp.W("rw.bin");
    int32_t error = 0;
    FileHandle file =
        files::FileCreate(&path, kGenericRead | kGenericWrite, 1, platform::kCreateNew, 0x80, &error);
    ASSERT_EQ(error, 0);
    uint32_t done = 0;
    EXPECT_TRUE(files::FileWrite(file, "0123456789", 10, &done, nullptr, &error));
    EXPECT_EQ(done, 10u);
    EXPECT_EQ(files::FileGetSize(file, &error), 10);
    // The end of the file is set at the current position, so seeking to 4 first is what cuts the
    // ten bytes down to four.
    EXPECT_EQ(files::FileSeek(file, 4, 0, &error), 4);
    EXPECT_TRUE(files::FileSetEOF(file, &error));
    EXPECT_EQ(files::FileGetSize(file, &error), 4);
    // A count of 0 reads nothing and clears the error; a negative target fails with -1.
    EXPECT_EQ(files::FileSeek(file, -5, 1, &error), -1);
    EXPECT_EQ(error, Win32ErrorToError(131, kErrSeek, kAccessNeither));
    files::FileRead(file, nullptr, 0, &done, nullptr, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(done, 0u);
    // The position was last moved to 4, which is now the end of the file, so reading without going
    // back would return nothing.
    files::FileSeek(file, 0, 0, &error);
    char bytes[8] = {};
    // Asks for 8 bytes where 4 remain. A short read is a success, and the count in done, not the
    // buffer size, says how much is valid.
    files::FileRead(file, bytes, 8, &done, nullptr, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(std::string(bytes, done), "0123");
    EXPECT_TRUE(files::FileFlushBuffers(file, &error));
    EXPECT_TRUE(files::FileClose(file, &error));
}

TEST_F(Files, TimesRoundTripAsFileTimes) {
    temp.Write("t.txt", "x");
    StrW path = temp.W("t.txt");
    int32_t error = 0;
    // 2020-01-02 03:04:05 UTC as 100 ns units since 1601.
    const uint64_t stamp = (1577934245ULL + 11644473600ULL) * 10000000ULL;
    files::FileSetTimeUTC_F(&path, nullptr, nullptr, &stamp, &error);
    ASSERT_EQ(error, 0);
    uint64_t written = 0;
    files::FileGetTimeUTC_F(&path, nullptr, nullptr, &written, &error);
    EXPECT_EQ(written, stamp);
    // Local DateTime: 2020-01-02 is day 43832; the zone shifts it by less than a day.
    double modified = files::FileGetTimeModified(&path, &error);
    EXPECT_NEAR(modified, 43832.0 + (3 * 3600 + 4 * 60 + 5) / 86400.0, 1.0);
    // A stamp is the file name, the size in decimal and the modified time as 16 hex digits, joined
    // without separators. The file here is one byte long, hence "t.txt1" before the digits.
    EXPECT_EQ(FileGetStampStr(path, &error), StrW(u"t.txt1") + [&] {
        char16_t hex[17];
        // Takes the highest four bits first, with shifts from 60 down to 0, so leading zeros are
        // kept and the length is fixed.
        for (int i = 0; i < 16; ++i)
            hex[i] = u"0123456789abcdef"[(stamp >> (60 - 4 * i)) & 0xF];
        hex[16] = 0;
        return StrW(hex);
    }());
}

// A stamp names the file as it is stored, whether the path names it exactly (one stat) or in
// another case (the search), with either separator; a folder path ending in a separator or a
// missing file has none.
TEST_F(Files, StampsAgreeHoweverTheFileIsNamed) {
    temp.Write("Mesh.Bin", "twelve bytes");
    int32_t error = -1;
    const StrW exact = FileGetStampStr(temp.W("Mesh.Bin"), &error);
    ASSERT_EQ(error, 0);
    // "Mesh.Bin" has 8 characters and the size 12 adds two, so the first ten show the stored name
    // and size without the time.
    EXPECT_EQ(exact.Left(10), StrW(u"Mesh.Bin12"));
    const std::string slashed = temp.Path("Mesh.Bin");
    // Two spellings differ from the stored name in case and the third in its separators. Equal
    // stamps mean that the name in the stamp comes from the folder entry and not from the path
    // passed in.
    for (const StrW& other : {temp.W("mesh.bin"), temp.W("MESH.BIN"), StrW(slashed.c_str(), int32_t(slashed.size()), 65001)}) {
        // Reset in each round, so that a 0 left by the round before cannot pass for success.
        error = -1;
        EXPECT_EQ(FileGetStampStr(other, &error), exact) << ToUtf8(other);
        EXPECT_EQ(error, 0) << ToUtf8(other);
    }
    for (const StrW& none : {temp.W("") + u'\\', temp.W("Nothing.bin")}) {
        FileGetStampStr(none, &error);
        EXPECT_NE(error, 0) << ToUtf8(none);
    }
}

// Local file times in 100 ns units since 1601-01-01.
constexpr uint64_t kUnitsPerDay = 864000000000ULL;
// Days from 1601-01-01 to the day whose date value is 0. Adding it to a date's day number gives
// the days since 1601.
constexpr uint64_t kDaysTo1899_12_30 = 109205;

// Before 1899-12-30 the time of day was added where the date form subtracts it (1899-12-29 06:00
// gave -0.75), and times the date form cannot hold came back as a value with no error.
TEST_F(Files, FileTimesAsDatesFollowTheDateForm) {
    struct Case {
        const char* what;
        uint64_t local;
        bool ok;
        double expected;
    };
    // Before day 0 the time of day moves the value away from zero: 06:00 on day -1 is -1 - 0.25 =
    // -1.25, and noon on 1601-01-01 is -109205.5. The largest day accepted is 2958465, and the
    // next midnight is refused. The last row is one hour below zero, which wraps to a huge
    // unsigned value.
    const Case cases[] = {
        {"1899-12-29 06:00", (kDaysTo1899_12_30 - 1) * kUnitsPerDay + kUnitsPerDay / 4, true, -1.25},
        {"1899-12-30 00:00", kDaysTo1899_12_30 * kUnitsPerDay, true, 0.0},
        {"1899-12-30 18:00", kDaysTo1899_12_30 * kUnitsPerDay + kUnitsPerDay * 3 / 4, true, 0.75},
        {"1601-01-01 12:00", kUnitsPerDay / 2, true, -109205.5},
        {"9999-12-31 12:00", (2958465 + kDaysTo1899_12_30) * kUnitsPerDay + kUnitsPerDay / 2, true, 2958465.5},
        {"10000-01-01 00:00", (2958466 + kDaysTo1899_12_30) * kUnitsPerDay, false, 0.0},
        {"before 1601, wrapped by the zone offset", uint64_t(-36000000000LL), false, 0.0},
    };
    for (const Case& c : cases) {
        // Starts at a value no row expects, so the refused rows also show that the result is set
        // to 0.0 on failure.
        double value = 99.0;
        EXPECT_EQ(LocalFileTimeToDateTime(c.local, &value), c.ok) << c.what;
        EXPECT_EQ(value, c.expected) << c.what;
    }
}

// Sets TZ for one scope; the C library reads it again only when asked.
class ZoneSetting {
public:
    // The member is initialised before the body runs, so tzset already sees the new TZ.
    explicit ZoneSetting(const char* zone) : setting("TZ", zone) { tzset(); }
    // Restores TZ by hand because the member's own destructor runs after this body, which would be
    // too late for tzset to pick up the old zone.
    ~ZoneSetting() {
        setting.Restore();
        tzset();
    }

private:
    ScopedEnv setting;
};

// Local file times use the zone's offset of now, as the system's conversion of file times does,
// not the offset the zone had at the file's moment.
TEST_F(Files, LocalFileTimesUseTheCurrentOffset) {
    // Central European rules: 3600 seconds ahead of UTC in winter and 7200 in summer, which gives
    // the two seasons different offsets.
    ZoneSetting zone("CET-1CEST,M3.5.0,M10.5.0/3");
    time_t now = time(nullptr);
    tm parts{};
    localtime_r(&now, &parts);
    // Read from the running clock, so the test holds all year round: whichever offset applies now,
    // the file gets a moment from the other season.
    long offsetNow = parts.tm_gmtoff;
    // A moment in the other season than now: 2020-01-15 or 2020-07-15, 12:00 UTC.
    int64_t unix = offsetNow == 3600 ? 1594814400 : 1579089600;
    temp.Write("t.txt", "x");
    StrW path = temp.W("t.txt");
    const uint64_t stamp = uint64_t(unix + 11644473600LL) * 10000000ULL;
    int32_t error = -1;
    files::FileSetTimeUTC_F(&path, nullptr, nullptr, &stamp, &error);
    ASSERT_EQ(error, 0);
    double expected = 0;
    // Builds the expected value with the offset of now. Run in winter, the July file at 12:00 UTC
    // must read 13:00, while the offset valid in July would give 14:00.
    ASSERT_TRUE(LocalFileTimeToDateTime(stamp + uint64_t(offsetNow) * 10000000ULL, &expected));
    EXPECT_EQ(files::FileGetTimeModified(&path, &error), expected);
    EXPECT_EQ(error, 0);
}

TEST_F(Files, ReadOnlyFlagChangesOnlyWhenNeeded) {
    temp.Write("r.txt", "x");
    StrW path = temp.W("r.txt");
    int32_t error = 0;
    files::FileSetReadOnly(&path, true, &error);
    EXPECT_EQ(error, 0);
    // Setting a flag that is already set has nothing to change and must still report success.
    files::FileSetReadOnly(&path, true, &error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(files::FileGetAttributes(&path, &error) & platform::kAttrReadOnly);
    files::FileSetReadOnly(&path, false, &error);
    EXPECT_FALSE(files::FileGetAttributes(&path, &error) & platform::kAttrReadOnly);
}

TEST_F(Files, FoldersAreNoFiles) {
    temp.MakeFolder("sub");
    StrW folder = temp.W("sub");
    int32_t error = -1;
    EXPECT_FALSE(FileExists(folder));
    // A folder has size 0 without an error, unlike a missing path, which also returns 0 but sets
    // one.
    EXPECT_EQ(files::FileGetSize_F(&folder, &error), 0);
    EXPECT_EQ(error, 0);
    temp.Write("sub/f", "abc");
    EXPECT_TRUE(FileExists(temp.W("sub/f")));
    // Case is ignored in the folder part of the path as well as in the file name.
    EXPECT_TRUE(FileExists(temp.W("SUB/F")));
}

TEST_F(Files, UniqueNamesTakeTheFirstFreeNumber) {
    // The number goes before the last dot, so a.b.c becomes "a.b (1).c", and at the end when there
    // is no dot. A trailing slash in the list marks a folder, which occupies a name just as a file
    // does.
    struct Case {
        std::vector<std::string> present;
        const char16_t* name;
        std::string expected;
    } cases[] = {
        {{"x.txt", "x (1).txt"}, u"x.txt", "x (2).txt"},
        {{"log"}, u"log", "log (1)"},
        {{"a.b.c"}, u"a.b.c", "a.b (1).c"},
        {{}, u"new.tmp", "new.tmp"},
        {{"taken/"}, u"taken", "taken (1)"},
    };
    for (const Case& c : cases) {
        // A new folder for each row keeps the files of earlier rows from taking up numbers.
        TempFolder folder;
        for (const std::string& name : c.present) {
            if (name.back() == '/')
                folder.MakeFolder(name);
            else
                folder.Write(name, "x");
        }
        int32_t error = -1;
        StrW made = FileCreateUniqueStr(folder.W(), StrW(c.name), &error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(ToUtf8(made), folder.Path() + "\\" + c.expected);
        // The call has to create the file, not just propose a name; the empty content below shows
        // that it took a free name and did not hit a filled file.
        EXPECT_TRUE(folder.Exists(c.expected));
        EXPECT_EQ(folder.Read(c.expected), "");
    }
    // Any other failure ends the search with the failed candidate.
    int32_t error = 0;
    // Code 3 means that the folder is missing, which no other number could cure, so the plain name
    // comes back without a suffix.
    StrW failed = FileCreateUniqueStr(temp.W("missing"), StrW(u"f.txt"), &error);
    EXPECT_EQ(error, Win32ErrorToError(3, kErrCreate, kAccessWrite));
    EXPECT_EQ(ToUtf8(failed), ToUtf8(temp.W("missing")) + "\\f.txt");
}

TEST_F(Files, MoveUniqueKeepsExistingFiles) {
    temp.Write("crash.log", "old");
    temp.Write("new.log", "new");
    int32_t error = -1;
    // The wanted target comes first and the file to move second. Since crash.log is taken, new.log
    // ends up as "crash (1).log", and the name really used is returned.
    StrW moved = FileMoveUnique(temp.W("crash.log"), temp.W("new.log"), &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ToUtf8(moved), ToUtf8(temp.W("crash (1).log")));
    EXPECT_EQ(temp.Read("crash.log"), "old");
    EXPECT_EQ(temp.Read("crash (1).log"), "new");
    // With no source to move, the result is an empty string and the error is that of the move.
    StrW none = FileMoveUnique(temp.W("crash.log"), temp.W("gone.log"), &error);
    EXPECT_EQ(none.length, 0);
    EXPECT_EQ(error, Win32ErrorToError(2, kErrMove, kAccessNeither));
}

TEST_F(Files, ChecksumsXorTheWholeFileAndKeepThePosition) {
    // 70,000 bytes: more than one 64 KiB chunk and a tail of 4 bytes beyond the last whole word.
    std::string bytes(70004, '\0');
    // The values wrap at 256, giving a repeating pattern of mixed bytes where a plain fill could
    // cancel itself out under XOR.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 3);
    temp.Write("c.bin", bytes);
    uint32_t expected32 = 0;
    uint64_t expected64 = 0;
    // Computes the same sums byte by byte. Byte i goes into lane i modulo the word size, lowest
    // lane first, so byte 5 lands in bits 8 to 15 of the 32-bit sum. The last 4 bytes reach the
    // low half of the 64-bit sum, as if the final word were filled up with zeros.
    for (size_t i = 0; i < bytes.size(); ++i) {
        expected32 ^= uint32_t(uint8_t(bytes[i])) << (8 * (i % 4));
        expected64 ^= uint64_t(uint8_t(bytes[i])) << (8 * (i % 8));
    }
    StrW path = temp.W("c.bin");
    int32_t error = 0;
    FileHandle file = files::FileCreate(&path, kGenericRead, 1, platform::kOpenExisting, 0, &error);
    // Starts away from the beginning and off a word boundary. Both checksums must still cover the
    // file from byte 0, and the seek by 0 from the current position afterwards must return 123.
    files::FileSeek(file, 123, 0, &error);
    EXPECT_EQ(files::FileGetChecksum32(file, &error), expected32);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(files::FileGetChecksum64(file, &error), expected64);
    EXPECT_EQ(files::FileSeek(file, 0, 1, &error), 123);
    files::FileClose(file, &error);

    temp.Write("empty.bin", "");
    StrW empty = temp.W("empty.bin");
    file = files::FileCreate(&empty, kGenericRead, 1, platform::kOpenExisting, 0, &error);
    EXPECT_EQ(files::FileGetChecksum32(file, &error), 0u);
    EXPECT_EQ(error, 0);
    files::FileClose(file, &error);
    // Zero is also the checksum of an empty file, so the error alone shows the failure. It names
    // the seek, the step at which an invalid handle is noticed.
    EXPECT_EQ(files::FileGetChecksum64(InvalidHandle(), &error), 0u);
    EXPECT_EQ(error, Win32ErrorToError(6, kErrSeek, kAccessNeither));
}

TEST(GuidFromData, FoldsTwelveByteGroups) {
    GUID guid;
    // A null pointer is accepted with length 0. The fixed bits appear even without data: 0x3000 in
    // data3 and 0x80 in the second byte of data4.
    GUIDFromDataXor(nullptr, &guid, 0);
    const uint8_t variantOnly[8] = {0x00, 0x80, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(guid.data1, 0u);
    EXPECT_EQ(guid.data2, 0u);
    EXPECT_EQ(guid.data3, 0x3000u);
    EXPECT_EQ(memcmp(guid.data4, variantOnly, 8), 0);

    // Twelve bytes form three little-endian words, here 1, 2 and 3. The first becomes data1, the
    // low half of the second data2, and the third fills the last four bytes of data4.
    uint8_t bytes[13] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xFF};
    GUIDFromDataXor(bytes, &guid, 12);
    const uint8_t twelve[8] = {0x00, 0x80, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(guid.data1, 1u);
    EXPECT_EQ(guid.data2, 2u);
    EXPECT_EQ(memcmp(guid.data4, twelve, 8), 0);
    // The thirteenth byte starts a new group and folds back onto the first: 1 XOR 0xFF = 0xFE.
    GUIDFromDataXor(bytes, &guid, 13);
    EXPECT_EQ(guid.data1, 0xFEu);
    // Bits above 15 of the second word reach Data4; bit 15 is always set.
    uint8_t high[12] = {0, 0, 0, 0, 0x34, 0x12, 0xCD, 0xAB, 0, 0, 0, 0};
    // The second word reads 0xABCD1234. Its low half gives data2, and its high half is stored as
    // CD AB in the third and fourth bytes of data4.
    GUIDFromDataXor(high, &guid, 12);
    EXPECT_EQ(guid.data2, 0x1234u);
    const uint8_t highData4[8] = {0x00, 0x80, 0xCD, 0xAB, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(guid.data4, highData4, 8), 0);
}

} // namespace
