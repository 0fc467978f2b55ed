// Chunked copies with progress and cancellation, and text files by byte-order mark.
#include "foundation/io/FileCopy.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/Files.h"
#include "foundation/io/StreamFunctions.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace files;

// Log that one copy fills through the callback's context pointer. Each run needs a fresh one,
// because the number of recorded calls decides when the cancel flag is set.
struct Progress {
    std::vector<int64_t> copied;
    // Stays -1 until the callback runs, so a total of 0 for an empty source can be told from no
    // call at all.
    int64_t total = -1;
    int cancelAt = -1; // the call that sets the cancel flag; -1 = never
};

// Returns true even when it cancels: the stop request goes through the cancel flag alone, so these
// tests exercise that route and not the return value.
bool FileCopyRecord(void* context, const StrW*, const StrW*, int64_t copied, int64_t total, void*,
                    bool* cancel) {
    Progress& progress = *static_cast<Progress*>(context);
    progress.copied.push_back(copied);
    progress.total = total;
    // The position is pushed first, so size minus one is the zero-based index of the current call;
    // cancelAt 0 cancels during the first call.
    if (int(progress.copied.size()) - 1 == progress.cancelAt)
        *cancel = true;
    return true;
}

class FileCopyTest : public FileTest {};

// Shows the limits on the buffer size through the position of the second report. A size of 0 is
// raised to 1024, 1000000 is cut to 524288, and 4096 is accepted, where the 10-byte source ends
// the first chunk early.
TEST_F(FileCopyTest, ChunkSizesAreClamped) {
    struct Case {
        size_t sourceSize;
        uint32_t bufferSize;
        int64_t firstChunk;
    } cases[] = {
        {5000, 0, 1024},
        {1500000, 1000000, 524288},
        {10, 4096, 10},
    };
    for (const Case& c : cases) {
        std::string bytes(c.sourceSize, 'c');
        // The odd byte makes the order of the chunks matter. For 1500000 bytes it sits at 750000,
        // inside the second chunk of 524288, so a copy that wrote the first chunk twice would not
        // compare equal.
        bytes[c.sourceSize / 2] = 'm';
        temp.Write("src.bin", bytes);
        StrW source = temp.W("src.bin"), destination = temp.W("dst.bin");
        Progress progress;
        // Starting at -1 shows that a successful copy writes 0 itself and does not leave the
        // variable as it was.
        int32_t error = -1;
        files::FileCopy(&source, &destination, c.bufferSize, FileCopyRecord, &progress, nullptr, &error);
        EXPECT_EQ(error, 0);
        // Must stop the test on failure, since index 1 is read below. The first report comes at
        // position 0, before any data, and the second after the first chunk.
        ASSERT_GE(progress.copied.size(), 2u);
        EXPECT_EQ(progress.copied[0], 0);
        EXPECT_EQ(progress.copied[1], c.firstChunk);
        EXPECT_EQ(progress.copied.back(), int64_t(c.sourceSize));
        EXPECT_EQ(temp.Read("dst.bin"), bytes);
    }
}

TEST_F(FileCopyTest, EmptySourceCopiesTimeAndAttributes) {
    temp.Write("empty.txt", "");
    StrW source = temp.W("empty.txt"), destination = temp.W("copy.txt");
    int32_t error = 0;
    // Unix seconds are moved to the 1601 epoch by adding the 11644473600 seconds between 1601 and
    // 1970, then turned into 100 ns units by the factor of ten million.
    const uint64_t stamp = (1500000000ULL + 11644473600ULL) * 10000000ULL;
    files::FileSetTimeUTC_F(&source, nullptr, nullptr, &stamp, &error);
    files::FileSetReadOnly(&source, true, &error);
    Progress progress;
    files::FileCopy(&source, &destination, 0, FileCopyRecord, &progress, nullptr, &error);
    EXPECT_EQ(error, 0);
    // An empty source still gets its single report at position 0, but no second one, as there is
    // no chunk to follow it.
    EXPECT_EQ(progress.copied, std::vector<int64_t>({0}));
    EXPECT_EQ(progress.total, 0);
    uint64_t written = 0;
    files::FileGetTimeUTC_F(&destination, nullptr, nullptr, &written, &error);
    EXPECT_EQ(written, stamp);
    EXPECT_TRUE(files::FileGetAttributes(&destination, &error) & platform::kAttrReadOnly);
}

TEST_F(FileCopyTest, CancelledOrFailedCopiesLeaveNoPartialFile) {
    temp.Write("src.bin", std::string(5000, 's'));
    StrW source = temp.W("src.bin"), destination = temp.W("dst.bin");
    int32_t error = 0;
    // Call 0 cancels before any data is copied. Call 2 cancels after two chunks, at 2048 of 5000
    // bytes, when part of the output has already been handled. Neither may leave a dst.bin.
    for (int cancelAt : {0, 2}) {
        Progress progress;
        progress.cancelAt = cancelAt;
        files::FileCopyEx(&source, &destination, 1024, false, 0, FileCopyRecord, &progress, nullptr, &error);
        EXPECT_EQ(error, kErrCancelled);
        EXPECT_FALSE(temp.Exists("dst.bin"));
    }
    // An older destination survives a cancelled copy unchanged.
    temp.Write("dst.bin", "older");
    // Declared anew so that the call count starts at 0 again; cancelAt 1 then stops the copy after
    // its first chunk.
    Progress progress;
    progress.cancelAt = 1;
    files::FileCopy(&source, &destination, 1024, FileCopyRecord, &progress, nullptr, &error);
    EXPECT_EQ(error, kErrCancelled);
    EXPECT_EQ(temp.Read("dst.bin"), "older");
    // Counts the folder's entries: src.bin and dst.bin make 2, so a temporary file left by the
    // cancelled copies would raise the number. The empty braces become the end iterator.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), {}), 2);

    // The error carries kErrGetAttributes, so a missing source is reported from the query of its
    // attributes and not from an open. The callback and its context may be null.
    StrW missing = temp.W("missing.bin");
    files::FileCopy(&missing, &destination, 0, nullptr, nullptr, nullptr, &error);
    EXPECT_EQ(error, Win32ErrorToError(2, kErrGetAttributes, kAccessRead));
}

TEST_F(FileCopyTest, CopyOntoAFileBeingReadFails) {
    temp.Write("src.bin", "source");
    temp.Write("dst.bin", "in use");
    StrW source = temp.W("src.bin"), destination = temp.W("dst.bin");
    int32_t error = 0;
    // Has to stay open across the copy: the open handle is what makes replacing dst.bin fail with
    // the sharing error 32. It lives until the end of the test.
    CFileStream reader(destination, kFileOpenRead, &error);
    files::FileCopy(&source, &destination, 0, nullptr, nullptr, nullptr, &error);
    EXPECT_EQ(error, Win32ErrorToError(32, kErrCreate, kAccessNeither));
    EXPECT_EQ(temp.Read("dst.bin"), "in use");
    // A file copied onto itself is refused the same way, not emptied.
    files::FileCopy(&source, &source, 0, nullptr, nullptr, nullptr, &error);
    EXPECT_EQ(error, Win32ErrorToError(32, kErrCreate, kAccessNeither));
    EXPECT_EQ(temp.Read("src.bin"), "source");
}

TEST_F(FileCopyTest, WritesTextWithItsMark) {
    // The literals are split before the letter because a hex escape takes in all hex digits that
    // follow, and A is one. Where a string holds a zero byte, a length of 4 is given or the
    // comparison below makes up for it.
    struct Case {
        int32_t kind;
        uint32_t codePage;
        std::string bytes;
    } cases[] = {
        {kTextMarkUtf16LE, 0, "\xFF\xFE" "A\0"},
        {kTextMarkUtf16BE, 0, std::string("\xFE\xFF\0A", 4)},
        {kTextMarkUtf8, 0, "\xEF\xBB\xBF" "A"},
        {kTextMarkAnsi, 1252, "A"},
    };
    for (const Case& c : cases) {
        StrW path = temp.W("t.txt");
        StrW text(u"A");
        int32_t error = -1;
        files::FileWriteText(&path, &text, c.kind, c.codePage, &error);
        EXPECT_EQ(error, 0);
        // The UTF-16LE literal has no explicit length, so its string ends before the zero byte as
        // FF FE 41. Taking 4 bytes from c_str() includes the terminator, which supplies the
        // missing 00. Other rows use their own size.
        EXPECT_EQ(temp.Read("t.txt"), std::string(c.bytes.c_str(), c.kind == 0 ? 4 : c.bytes.size()))
            << "kind " << c.kind;
    }
    StrW path = temp.W("e.txt");
    StrW empty;
    int32_t error = -1;
    // An empty text still produces a file with the three bytes of the UTF-8 mark, which also
    // serves as the old content for the failing write below.
    files::FileWriteText(&path, &empty, kTextMarkUtf8, 0, &error);
    EXPECT_EQ(temp.Read("e.txt"), "\xEF\xBB\xBF");

    // A code page the converter lacks fails the write and keeps the old file.
    StrW text(u"A");
    files::FileWriteText(&path, &text, kTextMarkAnsi, 12345, &error);
    EXPECT_EQ(error, Win32ErrorToError(87, kErrWrite, kAccessWrite));
    EXPECT_EQ(temp.Read("e.txt"), "\xEF\xBB\xBF");
}

TEST_F(FileCopyTest, ReadsTextByItsMark) {
    // Input bytes with the kind and text expected from them. Rows with embedded zeros pass a
    // length, as the string would otherwise end at the first one.
    struct Case {
        std::string bytes;
        int32_t kind;
        std::u16string text;
    } cases[] = {
        {"", kTextMarkAnsi, u""},
        {"\xFF\xFE", kTextMarkUtf16LE, u""},
        {"ABC", kTextMarkAnsi, u"ABC"},
        {"\x80", kTextMarkAnsi, u"\u20AC"},
        {std::string("\xFE\xFF\0A", 4), kTextMarkUtf16BE, u"A"},
        {std::string("\xFF\xFE" "A\0B\0", 6), kTextMarkUtf16LE, u"AB"},
        {"\xEF\xBB\xBF\xC3\xA9", kTextMarkUtf8, u"\u00E9"},
        // An odd byte after UTF-16 text is not part of any character.
        {std::string("\xFF\xFE" "A\0B", 5), kTextMarkUtf16LE, u"A"},
    };
    for (const Case& c : cases) {
        temp.Write("r.txt", c.bytes);
        StrW path = temp.W("r.txt");
        // Starts non-empty so that the rows expecting an empty text prove that the old content is
        // replaced.
        StrW text(u"old");
        int32_t error = -1;
        // The kind found is the return value. Code page 1252 decides the unmarked rows, where byte
        // 80 becomes U+20AC; after the UTF-8 mark, C3 A9 becomes the single character U+00E9
        // despite the 1252 passed in.
        EXPECT_EQ(files::FileReadText(&path, &text, 1252, &error), c.kind);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(text, StrW(c.text.c_str()));
    }
    StrW missing = temp.W("none.txt");
    StrW text;
    int32_t error = 0;
    // A missing file returns the same kind as an empty one, so callers have to look at the error
    // to tell them apart.
    EXPECT_EQ(files::FileReadText(&missing, &text, 1252, &error), kTextMarkAnsi);
    EXPECT_EQ(error, Win32ErrorToError(2, kErrCreate, kAccessRead));

    // An unknown code page once read as an empty text with no error.
    temp.Write("r.txt", "ABC");
    StrW path = temp.W("r.txt");
    // Clears the error of the missing file, so the 87 checked below can come from this read alone.
    error = 0;
    files::FileReadText(&path, &text, 12345, &error);
    EXPECT_EQ(error, Win32ErrorToError(87, kErrRead, kAccessRead));
}

} // namespace

namespace {

// A name of 81 CJK characters (243 bytes) used to fail with "Filename too long": the temporary name
// was the target's plus a suffix. Names up to the file system's 255 bytes must save.
TEST_F(FileCopyTest, TargetsWithNamesOfFullLengthSave) {
    temp.Write("source.txt", "data");
    // At three bytes a character, 81 gives 243 bytes and 85 gives exactly 255. With 85 there is no
    // room to add even one byte to the target's name for a temporary file.
    for (int characters : {81, 85}) {
        std::string name;
        for (int i = 0; i < characters; ++i)
            name += "\xE6\xBC\xA2"; // U+6F22, three bytes in UTF-8
        StrW source = temp.W("source.txt");
        StrW target = temp.W(name);
        int32_t error = -1;
        files::FileCopy(&source, &target, 0, nullptr, nullptr, nullptr, &error);
        EXPECT_EQ(error, 0) << characters;
        EXPECT_EQ(temp.Read(name), "data");
        StrW text(u"text");
        // The target exists by now, so this covers replacing a long-named file, while the copy
        // above covers creating one.
        files::FileWriteText(&target, &text, kTextMarkUtf8, 0, &error);
        EXPECT_EQ(error, 0) << characters;
        EXPECT_EQ(temp.Read(name), "\xEF\xBB\xBFtext");
    }
}

} // namespace
