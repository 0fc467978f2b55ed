// File, buffered and memory streams: open modes, block traffic, bounds and temporary files.
#include "foundation/io/BufferedFileStream.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/MemoryStream.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using files::kErrReadShort;
using files::kErrSeek;

// Records the byte count of every write that reaches a file.
class WriteLog {
public:
    // Hands out a raw pointer to this object, so a log must not be moved or copied while it is
    // registered. Declare it before the stream under test: the stream is then destroyed first, and
    // its last writes are still recorded.
    WriteLog() { platform::FileSetWriteObserver(Record, this); }
    // Without this the observer would go on pointing to a destroyed object, and the next write in
    // a later test would use it.
    ~WriteLog() { platform::FileSetWriteObserver(nullptr, nullptr); }
    std::vector<uint32_t> counts;

private:
    // Static, so that it can be handed over as a plain callback; the object comes back through the
    // context pointer.
    static void Record(void* context, uint32_t count) { static_cast<WriteLog*>(context)->counts.push_back(count); }
};

class Streams : public FileTest {};

TEST_F(Streams, FileStreamOpenModes) {
    int32_t error = 0;
    CFileStream missing(temp.W("none.bin"), kFileOpenWrite, &error);
    // Win32 error 2 is "file not found": write mode opens existing files and doesn't create a
    // missing one.
    EXPECT_EQ(error, Win32ErrorToError(2, files::kErrCreate, kAccessWrite));
    EXPECT_FALSE(missing.IsOpen());

    {
        CFileStream created(temp.W("new.bin"), kFileOpenCreate, &error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(created.GetSize(), 0);
        EXPECT_TRUE(created.Close(&error));
        // Closing a stream that is already closed counts as success, so cleanup code may call
        // Close without asking first.
        EXPECT_TRUE(created.Close(&error));
    }
    EXPECT_TRUE(temp.Exists("new.bin"));

    CFileStream stream;
    // An unknown mode is treated as a programming error: it raises CException instead of filling
    // in the error code. ADD_FAILURE catches the case where Open returns normally.
    try {
        stream.Open(temp.W("x.bin"), 7, &error);
        ADD_FAILURE() << "mode 7 was accepted";
    } catch (const CException& e) {
        EXPECT_EQ(std::u16string(e.GetMessage()), u"Invalid case");
    }
}

TEST_F(Streams, FileStreamReadAndWriteReportShortAndDeniedTransfers) {
    temp.Write("data.bin", "0123456789");
    int32_t error = 0;
    CFileStream reader(temp.W("data.bin"), kFileOpenRead, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(reader.GetSize(), 10);
    // Win32 error 5 is "access denied". The unbuffered stream fails in the Write call itself,
    // unlike the buffered one, which fails only when its block is written back.
    EXPECT_EQ(reader.Write("x", 1, &error), -1);
    EXPECT_EQ(error, Win32ErrorToError(5, files::kErrWrite, kAccessWrite));
    char bytes[16];
    EXPECT_EQ(reader.Seek(6, 0, &error), 6);
    // From position 6 of 10 only four bytes are left. They are delivered and the position moves
    // on, yet the short count is still reported as an error.
    EXPECT_EQ(reader.Read(bytes, 16, &error), 4);
    EXPECT_EQ(error, kErrReadShort);
    EXPECT_EQ(reader.GetPosition(), 10);
    EXPECT_EQ(reader.Read(bytes, -1, &error), -1);
    EXPECT_NE(error, 0);
    // Origin 1 is the current position, so the target would be 10 - 20 = -10. The file stream
    // answers with its unchanged position, so callers must look at the error and not just at the
    // result.
    EXPECT_EQ(reader.Seek(-20, 1, &error), 10);
    EXPECT_NE(error, 0);
}

TEST_F(Streams, FileStreamSetSize) {
    temp.Write("s.bin", "0123456789");
    int32_t error = 0;
    CFileStream stream(temp.W("s.bin"), kFileOpenReadWrite, &error);
    stream.Seek(8, 0, &error);
    // The position was 8, behind the new end, and is pulled back to 4.
    EXPECT_TRUE(stream.SetSize(4, &error));
    EXPECT_EQ(stream.GetPosition(), 4);
    // Growing from 4 to 6 must add zeros and must not bring back the '4' and '5' that were cut
    // off.
    EXPECT_TRUE(stream.SetSize(6, &error));
    EXPECT_EQ(stream.GetSize(), 6);
    stream.Close(&error);
    EXPECT_EQ(temp.Read("s.bin"), std::string("0123\0\0", 6));
}

// The buffer holds one block, which goes to the file only when the stream moves on to another
// block or closes. 10000 bytes therefore arrive as 4096, 4096 and 1808.
TEST_F(Streams, BufferedWritesReachTheFileOneBlockAtATime) {
    std::vector<uint8_t> bytes(10000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 31);
    int32_t error = 0;
    WriteLog log;
    CBufferedFileStream stream(temp.W("b.bin"), kFileOpenCreate, 4096, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(stream.Write(bytes.data(), 4096, &error), 4096);
    // A block that is exactly full stays in memory; it takes the one further byte below to push it
    // out.
    EXPECT_TRUE(log.counts.empty());
    stream.Write(bytes.data() + 4096, 1, &error);
    EXPECT_EQ(log.counts, std::vector<uint32_t>({4096}));
    stream.Write(bytes.data() + 4097, 10000 - 4097, &error);
    EXPECT_EQ(log.counts, std::vector<uint32_t>({4096, 4096}));
    // The size includes what is still buffered: 8192 bytes are in the file at this point and 1808
    // are not.
    EXPECT_EQ(stream.GetSize(), 10000);
    EXPECT_TRUE(stream.Close(false, &error));
    EXPECT_EQ(log.counts, std::vector<uint32_t>({4096, 4096, 1808}));
    EXPECT_EQ(temp.Read("b.bin"), std::string(bytes.begin(), bytes.end()));
}

TEST_F(Streams, BufferedReadsAndSeeksStayInBounds) {
    temp.Write("r.bin", std::string(5000, 'r'));
    int32_t error = 0;
    CBufferedFileStream stream(temp.W("r.bin"), kFileOpenRead, 1024, &error);
    char bytes[100];
    // Origin 2 counts from the end: 5000 - 40 = 4960, which leaves 40 bytes for a read of 100.
    EXPECT_EQ(stream.Seek(-40, 2, &error), 4960);
    EXPECT_EQ(stream.Read(bytes, 100, &error), 40);
    EXPECT_EQ(error, kErrReadShort);
    // The end itself is a valid position, one byte further is not. A refused seek returns -1 here,
    // where CFileStream returns its old position.
    EXPECT_EQ(stream.Seek(5000, 0, &error), 5000);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(stream.Seek(5001, 0, &error), -1);
    EXPECT_EQ(error, kErrSeek);
    EXPECT_EQ(stream.Seek(-1, 0, &error), -1);
    // Adding this offset to position 5000 would overflow 64 bits, so the bounds check has to
    // refuse it without forming the sum.
    EXPECT_EQ(stream.Seek(INT64_MAX, 1, &error), -1);
    EXPECT_EQ(stream.GetPosition(), 5000);
    EXPECT_EQ(stream.Read(bytes, 1, &error), 0);
    EXPECT_EQ(error, kErrReadShort);
}

TEST_F(Streams, LargeBufferedReadsMatchTheFileAcrossBlocks) {
    std::string content(10000, 0);
    // i * 7 alone repeats every 256 bytes, so all 1024-byte blocks would look alike and a read
    // from the wrong block would pass. The i / 251 term shifts the pattern: byte 0 is 0, byte 1024
    // is 7168 + 4, which is 4 in a char.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 251);
    temp.Write("big.bin", content);
    int32_t error = 0;
    CBufferedFileStream stream(temp.W("big.bin"), kFileOpenRead, 1024, &error);
    // Small and large reads mixed, from inside a block, from a block start and over the end.
    const struct {
        int64_t seekTo; // -1: read on from where the last read stopped
        int32_t count;
        int32_t got;
    } steps[] = {{-1, 10, 10}, {-1, 5000, 5000}, {-1, 3000, 3000}, {3, 4096, 4096}, {2048, 2048, 2048},
                 {-1, 1, 1},   {8192, 4000, 1808}, {0, 10000, 10000}};
    std::vector<char> got(10000);
    for (const auto& step : steps) {
        if (step.seekTo >= 0)
            stream.Seek(step.seekTo, 0, &error);
        // Taken before the read, because the same offset selects the expected part of the content
        // afterwards.
        const int64_t from = stream.GetPosition();
        EXPECT_EQ(stream.Read(got.data(), step.count, &error), step.got) << from << " + " << step.count;
        EXPECT_EQ(std::string(got.data(), size_t(step.got)), content.substr(size_t(from), size_t(step.got)))
            << from << " + " << step.count;
        EXPECT_EQ(stream.GetPosition(), from + step.got);
    }
}

TEST_F(Streams, BufferedOverwriteKeepsTheRestOfTheBlock) {
    std::string original(3000, 'a');
    temp.Write("m.bin", original);
    int32_t error = 0;
    WriteLog log;
    {
        CBufferedFileStream stream(temp.W("m.bin"), kFileOpenReadWrite, 1024, &error);
        // Moving between blocks without writing writes nothing.
        stream.Seek(2500, 0, &error);
        char byte;
        stream.Read(&byte, 1, &error);
        stream.Seek(10, 0, &error);
        EXPECT_TRUE(log.counts.empty());
        stream.Seek(1500, 0, &error);
        // Offset 1500 lies in the second block, 1024 to 2047. That block goes back to the file as
        // a whole, so it must be loaded before the one byte is changed, or its other 1023 bytes
        // would be lost.
        stream.Write("Z", 1, &error);
        EXPECT_TRUE(stream.Close(false, &error));
    }
    original[1500] = 'Z';
    EXPECT_EQ(temp.Read("m.bin"), original);
    EXPECT_EQ(log.counts, std::vector<uint32_t>({1024}));
}

TEST_F(Streams, BufferedWriteToAReadOnlyOpenFailsAtWriteBack) {
    temp.Write("ro.bin", std::string(2000, 'q'));
    int32_t error = 0;
    CBufferedFileStream stream(temp.W("ro.bin"), kFileOpenRead, 1024, &error);
    // The write only changes the buffer and so succeeds although the file was opened for reading.
    // A caller learns of the failure later, from Close or from a Seek that has to write the block
    // back.
    EXPECT_EQ(stream.Write("xy", 2, &error), 2);
    EXPECT_EQ(error, 0);
    // A failed flush without force keeps the stream open with its buffer.
    EXPECT_FALSE(stream.Close(false, &error));
    EXPECT_EQ(error, Win32ErrorToError(5, files::kErrWrite, kAccessWrite));
    EXPECT_TRUE(stream.IsOpen());
    // Position 1500 is in another block, so the changed one has to be written first. That fails
    // again, and the seek fails with it.
    EXPECT_EQ(stream.Seek(1500, 0, &error), -1);
    EXPECT_EQ(error, Win32ErrorToError(5, files::kErrWrite, kAccessWrite));
    // With force the stream closes and drops the unwritten bytes; the file keeps its old content.
    EXPECT_TRUE(stream.Close(true, &error));
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(temp.Read("ro.bin"), std::string(2000, 'q'));
}

// Both kinds report Win32 error 6, "invalid handle", but their results differ: the buffered stream
// returns 0 and the plain one -1.
TEST_F(Streams, ClosedStreamsReportErrors) {
    int32_t error = 0;
    char byte = 0;
    CBufferedFileStream buffered;
    EXPECT_EQ(buffered.Read(&byte, 1, &error), 0);
    EXPECT_EQ(error, Win32ErrorToError(6, files::kErrRead, kAccessRead));
    EXPECT_EQ(buffered.Write(&byte, 1, &error), 0);
    EXPECT_EQ(error, Win32ErrorToError(6, files::kErrWrite, kAccessWrite));
    EXPECT_TRUE(buffered.Close(false, &error));
    CFileStream plain;
    EXPECT_EQ(plain.Read(&byte, 1, &error), -1);
    EXPECT_EQ(error, Win32ErrorToError(6, files::kErrRead, kAccessRead));
    EXPECT_EQ(plain.GetSize(), 0);
}

TEST_F(Streams, BufferedSetSizeGrowsWithZerosAndShrinks) {
    temp.Write("g.bin", "abc");
    int32_t error = 0;
    {
        CBufferedFileStream stream(temp.W("g.bin"), kFileOpenReadWrite, 16, &error);
        char byte;
        // Loads the first block before the size changes, so the growth has to work with a block
        // already in memory.
        stream.Read(&byte, 1, &error);
        EXPECT_TRUE(stream.SetSize(20, &error));
        stream.Seek(19, 0, &error);
        stream.Write("!", 1, &error);
        EXPECT_TRUE(stream.Close(false, &error));
    }
    // Three old bytes, zeros from 3 to 18 and the '!' at 19 make 20 bytes, which span two blocks
    // of 16.
    EXPECT_EQ(temp.Read("g.bin"), std::string("abc") + std::string(16, '\0') + "!");
    {
        CBufferedFileStream stream(temp.W("g.bin"), kFileOpenReadWrite, 16, &error);
        stream.Seek(0, 2, &error);
        EXPECT_TRUE(stream.SetSize(2, &error));
        EXPECT_EQ(stream.GetPosition(), 2);
        EXPECT_FALSE(stream.SetSize(-1, &error));
        EXPECT_TRUE(stream.Close(false, &error));
    }
    EXPECT_EQ(temp.Read("g.bin"), "ab");
}

// The flag takes effect only when a stream is destroyed while still open. An explicit Close keeps
// the file even with the flag set.
TEST_F(Streams, DeleteOnCloseRemovesOnlyFilesStillOpen) {
    temp.Write("tmp1.bin", "x");
    temp.Write("tmp2.bin", "x");
    int32_t error = 0;
    {
        CBufferedFileStream stream(temp.W("tmp1.bin"), kFileOpenReadWrite, 64, &error);
        stream.deleteOnClose = true;
    }
    EXPECT_FALSE(temp.Exists("tmp1.bin"));
    {
        CFileStream stream(temp.W("tmp2.bin"), kFileOpenReadWrite, &error);
        stream.deleteOnClose = true;
        stream.Close(&error);
    }
    EXPECT_TRUE(temp.Exists("tmp2.bin"));
    // A new file dropped before its close leaves the older file of that name as it was.
    {
        CFileStream stream(temp.W("tmp2.bin"), kFileOpenCreate, &error);
        stream.Write("new", 3, &error);
        stream.deleteOnClose = true;
    }
    EXPECT_EQ(temp.Read("tmp2.bin"), "x");
}

TEST_F(Streams, CreateModeOnAFileOpenForReadingFails) {
    temp.Write("held.bin", "held");
    int32_t error = 0;
    CFileStream reader(temp.W("held.bin"), kFileOpenRead, &error);
    CBufferedFileStream writer(temp.W("held.bin"), kFileOpenCreate, 4096, &error);
    // Win32 error 32 is a sharing violation. The existing file must not be emptied before the
    // failure is noticed, as the last check shows.
    EXPECT_EQ(error, Win32ErrorToError(32, files::kErrCreate, kAccessNeither));
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(temp.Read("held.bin"), "held");
}

TEST_F(Streams, MemoryStreamGrowsByTheRule) {
    CMemoryStream stream;
    int32_t error = 0;
    std::vector<int64_t> capacities;
    for (int i = 0; i < 8000; ++i) {
        stream.Write("x", 1, &error);
        if (capacities.empty() || capacities.back() != stream.GetCapacity())
            capacities.push_back(stream.GetCapacity());
    }
    // Growth adds 1024 bytes or a quarter of the capacity, whichever is more. Up to 5120 the steps
    // are 1024; then 5120 + 1280 = 6400 and 6400 + 1600 = 8000.
    EXPECT_EQ(capacities, std::vector<int64_t>({1024, 2048, 3072, 4096, 5120, 6400, 8000}));
}

TEST_F(Streams, MemoryStreamSurvivesAFailedGrowth) {
    CMemoryStream stream;
    int32_t error = 0;
    stream.Write("abc", 3, &error);
    std::vector<char> large(5000, 'z');
    // Arms a single failure, so the growth for 3 + 5000 bytes hits it and the same write succeeds
    // when repeated at the end.
    MemMgrFailNextAllocations(1);
    // The library's out-of-memory reaction throws; the stream keeps what it had.
    EXPECT_THROW(stream.Write(large.data(), int32_t(large.size()), &error), CException);
    EXPECT_EQ(stream.GetSize(), 3);
    EXPECT_EQ(stream.GetPosition(), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(stream.GetData()), 3), "abc");
    EXPECT_EQ(stream.Write(large.data(), int32_t(large.size()), &error), 5000);
}

TEST_F(Streams, MemoryStreamBounds) {
    CMemoryStream stream;
    int32_t error = 0;
    char bytes[8];
    // Reading from an empty memory stream returns 0 without an error, whereas the file streams
    // report kErrReadShort at their end.
    EXPECT_EQ(stream.Read(bytes, 8, &error), 0);
    EXPECT_EQ(error, 0);
    // A write beyond the end fills the gap with zeros.
    stream.Seek(5, 0, &error);
    stream.Write("ab", 2, &error);
    EXPECT_EQ(stream.GetSize(), 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(stream.GetData()), 7), std::string("\0\0\0\0\0ab", 7));
    // A refused seek returns the unchanged position, as in CFileStream and unlike the -1 of the
    // buffered stream.
    EXPECT_EQ(stream.Seek(-1, 0, &error), 7);
    EXPECT_EQ(error, kErrSeek);
    EXPECT_EQ(stream.GetPosition(), 7);
    EXPECT_TRUE(stream.SetSize(3, &error));
    EXPECT_EQ(stream.GetPosition(), 3);
    EXPECT_FALSE(stream.SetSize(-5, &error));
    stream.Seek(100, 0, &error);
    EXPECT_EQ(stream.Read(bytes, 8, &error), 0);
    EXPECT_EQ(stream.Write(bytes, -3, &error), 0);
    // Damaged positions and sizes from outside data never reach the heap.
    EXPECT_EQ(stream.Seek(INT64_MAX / 2, 0, &error), 100);
    EXPECT_EQ(error, kErrSeek);
    // The limit itself is a valid position, but one byte written there would exceed it. The write
    // is refused before the gap is filled, so the size stays 3.
    stream.Seek(CMemoryStream::kMaxSize, 0, &error);
    EXPECT_EQ(stream.Write("x", 1, &error), 0);
    EXPECT_EQ(error, files::kErrWrite);
    EXPECT_EQ(stream.GetSize(), 3);
    EXPECT_FALSE(stream.SetSize(INT64_MAX, &error));
    // A size passed to the constructor gives exactly that capacity, without the 1024-byte step
    // used when growing.
    CMemoryStream sized(16);
    EXPECT_EQ(sized.GetSize(), 16);
    EXPECT_EQ(sized.GetCapacity(), 16);
}

} // namespace
