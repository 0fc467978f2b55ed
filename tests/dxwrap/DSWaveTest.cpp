// The wave reader: sox's files read back as sox reads them, and every broken file refused by code.
#include "dxwrap/DSWave.h"

#include "foundation/core/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Appends the value with its lowest byte first, as RIFF stores numbers: 16 becomes 10 00 00 00 in
// hexadecimal.
void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}
// Reads back what Put32 writes. The cast to uint8_t keeps bytes above 0x7F from being
// sign-extended. There is no bounds check, so the caller must know that four bytes follow.
uint32_t Get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(s[at + size_t(i)]);
    return v;
}

// The size field counts the body without the padding: "odd" is stored with size 3 but takes 12
// bytes, 8 of header, 3 of body and 1 of padding. The padding keeps the next chunk on an even
// offset.
std::string Chunk(const std::string& id, const std::string& body) {
    std::string out = id;
    Put32(out, uint32_t(body.size()));
    out += body;
    if (body.size() & 1)
        out += '\0';
    return out;
}

// The body of the first chunk `id` of a RIFF file.
std::string FindChunk(const std::string& file, const std::string& id) {
    // Starts behind "RIFF", its size and "WAVE", which take 12 bytes. The step must add the
    // padding byte of odd chunks, or the next id would be read one byte early.
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size = Get32(file, at + 4);
        if (file.compare(at, 4, id) == 0)
            return file.substr(at + 8, size);
        at += 8 + size + (size & 1);
    }
    return {};
}

// `extra` chunks put in front of the data chunk, with the RIFF size mended.
std::string InsertBeforeData(std::string file, const std::string& extra) {
    size_t at = 12;
    while (at + 8 <= file.size() && file.compare(at, 4, "data") != 0)
        at += 8 + Get32(file, at + 4) + (Get32(file, at + 4) & 1);
    file.insert(at, extra);
    // The RIFF size covers what follows the first 8 bytes, so it is recomputed after the
    // insertion.
    std::string size;
    Put32(size, uint32_t(file.size() - 8));
    file.replace(4, 4, size);
    return file;
}

using WaveReaderOracle = FileTest;

// Sox serves as the reference: it writes a file, extra chunks may be inserted, and sox then
// converts that same file to raw samples which WaveRead has to match byte for byte. The sox
// program must be on the path.
TEST_F(WaveReaderOracle, ReadsWhatSoxWritesAsSoxReadsIt) {
    // The junk, odd1 and odd3 chunks have bodies of odd length, so a reader that forgets the
    // padding byte loses its place before the data. The LIST text needs an explicit length because
    // it contains zero bytes.
    struct Case {
        const char* name;
        const char* options;
        std::string extra; // chunks put before the data
    } cases[] = {
        {"pcm8-mono", "-b 8 -c 1", ""},
        {"pcm8-stereo", "-b 8 -c 2", ""},
        {"pcm16-mono", "-b 16 -c 1", ""},
        {"pcm16-stereo", "-b 16 -c 2", Chunk("LIST", "INFOICMT" + std::string("\x05\0\0\0abcde\0", 10))},
        {"pcm24-mono", "-b 24 -c 1", ""},
        {"pcm24-stereo", "-b 24 -c 2", Chunk("junk", "odd")},
        {"float", "-e floating-point -b 32 -c 1", ""},
        {"ulaw", "-e u-law -b 8 -c 1", Chunk("odd1", "x") + Chunk("odd3", "xyz")},
        {"extensible-4ch", "-b 16 -c 4", ""},
    };
    for (const Case& c : cases) {
        std::string wave = temp.Path(std::string(c.name) + ".wav");
        std::string command =
            std::string("sox -n -r 11025 ") + c.options + " '" + wave + "' synth 0.05 sine 300-900";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        if (!c.extra.empty())
            temp.Write(std::string(c.name) + ".wav",
                       InsertBeforeData(temp.Read(std::string(c.name) + ".wav"), c.extra));
        std::string raw = temp.Path(std::string(c.name) + ".raw");
        // No encoding is given for the raw output, so sox keeps that of the wave file and the
        // result is what the data chunk holds.
        command = "sox '" + wave + "' -t raw '" + raw + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::string expected = temp.Read(std::string(c.name) + ".raw");
        std::string fmt = FindChunk(temp.Read(std::string(c.name) + ".wav"), "fmt ");

        SWaveData data;
        ASSERT_EQ(WaveRead(temp.W(std::string(c.name) + ".wav"), &data), 0) << c.name;
        ASSERT_EQ(data.dataSize, expected.size()) << c.name;
        EXPECT_EQ(std::memcmp(data.data, expected.data(), expected.size()), 0) << c.name;
        // A WAVEFORMATEX takes 18 bytes, and cbSize counts what follows it. A 16-byte fmt chunk
        // lacks cbSize, so the reader must supply it as zero, which is why two zero bytes are
        // added to the expected text below.
        size_t formatBytes = 18 + data.format->cbSize;
        std::string read(reinterpret_cast<const char*>(data.format), formatBytes);
        if (fmt.size() == 16)
            EXPECT_EQ(read, fmt + std::string(2, '\0')) << c.name;
        else
            EXPECT_EQ(read, fmt.substr(0, formatBytes)) << c.name;
    }
}

using WaveReaderTest = FileTest;

// The size in the data chunk is written as given and need not agree with the length of data, so a
// caller can announce bytes that are not there. The RIFF size always describes the real body.
std::string PcmFile(const std::string& fmtBody, const std::string& data, uint32_t dataSize) {
    std::string body = "WAVE" + Chunk("fmt ", fmtBody) + "data";
    Put32(body, dataSize);
    body += data;
    std::string file = "RIFF";
    Put32(file, uint32_t(body.size()));
    return file + body;
}

// Describes 16-bit samples at 8000 Hz whatever the tag says. One channel gives 16000 bytes per
// second in blocks of 2. The result has 16 bytes without a tail; the tail starts at the place of
// cbSize. Channel counts must fit in one byte.
std::string Fmt(uint16_t tag, uint16_t channels, const std::string& tail = "") {
    std::string f;
    f += char(tag & 0xFF);
    f += char(tag >> 8);
    f += char(channels);
    f += '\0';
    Put32(f, 8000);
    Put32(f, 16000u * channels);
    f += char(2 * channels);
    f += '\0';
    f += char(16);
    f += '\0';
    return f + tail;
}

TEST_F(WaveReaderTest, BrokenFilesGiveTheirCodes) {
    const std::string samples(64, '\x22');
    // Cutting at 36 keeps 12 bytes of RIFF header and 24 of fmt chunk, so no data chunk is left.
    // In the last two rows cbSize promises 16 or 8 bytes that the fmt chunk does not contain. The
    // reader must refuse even though the file goes on with the data chunk.
    struct Case {
        const char* what;
        std::string file;
        int32_t error;
    } cases[] = {
        {"empty", "", kErrorFileFormat},
        {"not RIFF", "RIFX" + PcmFile(Fmt(1, 1), samples, 64).substr(4), 0x1001E},
        {"not WAVE", PcmFile(Fmt(1, 1), samples, 64).replace(8, 4, "AVI "), 0x1001E},
        {"no fmt", std::string("RIFF\x0c\0\0\0WAVEdata\0\0\0\0", 20), kErrorFileFormat},
        {"fmt of 14 bytes", PcmFile(Fmt(1, 1).substr(0, 14), samples, 64), kErrorFileFormat},
        {"no data", PcmFile(Fmt(1, 1), "", 0).substr(0, 36), kErrorFileFormat},
        {"data beyond the file", PcmFile(Fmt(1, 1), samples, 0x7FFFFFF0), 0x10006},
        {"fmt beyond the file", std::string("RIFF\x20\0\0\0WAVEfmt \xff\xff\0\0", 20) + Fmt(1, 1), 0x10006},
        {"cbSize past fmt", PcmFile(Fmt(3, 1, std::string("\x10\0", 2)), samples, 64), kErrorFileRead},
        {"cbSize past fmt into data", PcmFile(Fmt(3, 1, std::string("\x08\0", 2)), samples, 64),
         kErrorFileRead},
    };
    for (const Case& c : cases) {
        temp.Write("bad.wav", c.file);
        SWaveData data;
        EXPECT_EQ(WaveRead(temp.W("bad.wav"), &data), c.error) << c.what;
    }
}

// A data chunk that really held 4 GiB was read whole. The files here are sparse: their bytes
// cost no disk space and are never read.
TEST_F(WaveReaderTest, SoundsLargerThanASoundBufferAreRefusedBeforeTheyAreRead) {
    for (const uint32_t size : {0x10000000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(size);
        const std::string header = PcmFile(Fmt(1, 1), "", size);
        temp.Write("big.wav", header);
        // Extends the file to the length its data chunk announces. Without this the reader could
        // answer 0x10006, the code for data beyond the end, and the size limit would go untested.
        std::filesystem::resize_file(temp.Path("big.wav"), header.size() + size);
        SWaveData data;
        EXPECT_EQ(WaveRead(temp.W("big.wav"), &data), 0x10028);
        // A null pointer shows that no buffer was left behind by the refusal.
        EXPECT_EQ(data.data, nullptr);
    }
}

TEST_F(WaveReaderTest, ATagWithoutSizeFieldAndAnEmptyDataChunkRead) {
    const std::string samples(8, '\x11');
    // This fmt chunk has 16 bytes although its tag is 3, so cbSize must come back as 0 and not as
    // bytes from the next chunk.
    temp.Write("a.wav", PcmFile(Fmt(3, 1), samples, 8));
    SWaveData a;
    ASSERT_EQ(WaveRead(temp.W("a.wav"), &a), 0);
    EXPECT_EQ(a.format->wFormatTag, 3);
    EXPECT_EQ(a.format->cbSize, 0);
    EXPECT_EQ(a.dataSize, 8u);
    // A data chunk of size 0 is a valid, silent sound; a file without any data chunk is an error
    // in the table above.
    temp.Write("b.wav", PcmFile(Fmt(1, 1), "", 0));
    SWaveData b;
    EXPECT_EQ(WaveRead(temp.W("b.wav"), &b), 0);
    EXPECT_EQ(b.dataSize, 0u);
}

TEST_F(WaveReaderTest, OpenFailuresMapToPathAccessAndShareCodes) {
    SWaveData data;
    EXPECT_EQ(WaveRead(temp.W("nofolder/x.wav"), &data), kErrorPathNotFound);
    // Opening a FIFO for reading normally blocks until somebody writes to it, so the reader has to
    // refuse it rather than wait.
    ASSERT_EQ(mkfifo(temp.Path("fifo.wav").c_str(), 0600), 0);
    EXPECT_EQ(WaveRead(temp.W("fifo.wav"), &data), kErrorReadAccessDenied);
    temp.Write("held.wav", PcmFile(Fmt(1, 1), "abcd", 4));
    StrW path = temp.W("held.wav");
    platform::FileHandle holder = nullptr;
    // The share mode of 0 lets nobody else open the file while the handle lives. The same path
    // reads normally once the handle is closed, so the code came from the sharing and not from the
    // contents.
    ASSERT_EQ(platform::FileOpen(path.chars, platform::kGenericRead, 0, platform::kOpenExisting, 0, &holder),
              0u);
    EXPECT_EQ(WaveRead(path, &data), 0x10004);
    platform::FileClose(holder);
    EXPECT_EQ(WaveRead(path, &data), 0);
}

} // namespace
