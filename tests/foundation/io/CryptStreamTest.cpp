// The RC4 stream: published vectors, key stream across calls, pieces, and its refusals.
#include "foundation/io/BufferedFileStream.h"
#include "foundation/io/CryptStream.h"
#include "foundation/io/MemoryStream.h"

#include "support/TempFolder.h"
#include "support/WriteCountingStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the RC4 stream that enciphers what is written to an inner stream and deciphers what is
// read from it. Encipher runs a text through a new cipher over a memory stream, and the tests
// compare the result with known bytes or use it as the reference for split writes. The key stream
// advances with the bytes handled, so reading data back takes a new cipher with the same key and
// an inner stream set back to its start.
std::vector<uint8_t> CryptStreamBytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Hex(const char* text) {
    std::vector<uint8_t> out;
    // Testing text[i] first keeps the second test from reading past the terminator; an odd last
    // digit is dropped.
    for (size_t i = 0; text[i] && text[i + 1]; i += 2)
        out.push_back(uint8_t(std::stoi(std::string(text + i, 2), nullptr, 16)));
    return out;
}

std::vector<uint8_t> Encipher(const std::vector<uint8_t>& key, const std::vector<uint8_t>& plain) {
    CMemoryStream inner;
    // A new cipher for each call means that the key stream starts from its beginning each time.
    CCryptStream crypt(&inner, key.data(), int32_t(key.size()));
    int32_t error = 0;
    crypt.Write(plain.data(), int32_t(plain.size()), &error);
    return std::vector<uint8_t>(inner.GetData(), inner.GetData() + inner.GetSize());
}

class CryptStream : public FileTest {};

TEST_F(CryptStream, ReproducesPublishedVectors) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
        {"Wiki", "pedia", "1021BF0420"},
        {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encipher(CryptStreamBytes(c.key), CryptStreamBytes(c.plain)), Hex(c.cipher)) << c.key;

    // RFC 6229, 40-bit key 0x0102030405: key stream at several offsets.
    std::vector<uint8_t> stream = Encipher(Hex("0102030405"), std::vector<uint8_t>(4112, 0));
    // Enciphering zeros yields the key stream itself, since RC4 combines by XOR. The 4112 zeros
    // reach just to the end of the 16 bytes checked at 4096.
    struct Offset {
        size_t at;
        const char* bytes;
    } offsets[] = {
        {0, "b2396305f03dc027ccc3524a0a1118a8"},
        {16, "6982944f18fc82d589c403a47a0d0919"},
        {240, "28cb1132c96ce286421dcaadb8b69eae"},
        {256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
        {4096, "ff25b58995996707e51fbdf08b34d875"},
    };
    for (const Offset& o : offsets)
        EXPECT_EQ(std::vector<uint8_t>(stream.begin() + long(o.at), stream.begin() + long(o.at) + 16), Hex(o.bytes))
            << "offset " << o.at;
}

TEST_F(CryptStream, KeyStreamRunsOnAcrossSplitWrites) {
    // Longer than the largest split, 1 + 4095 + 4096 + 4097 = 12289 bytes, so each split is
    // checked against a prefix of the same reference.
    std::vector<uint8_t> plain(14000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t(i * 13 + 1);
    const std::vector<uint8_t> key = CryptStreamBytes("sixteen byte key");
    std::vector<uint8_t> whole = Encipher(key, plain);

    // The counts lie just below, at and above 4096, the largest piece the inner stream may be
    // given.
    std::vector<std::vector<int32_t>> splits = {{10000}, {1, 4095, 4096, 4097}, {4096, 4096, 4096}, {1, 1, 9998}};
    for (const std::vector<int32_t>& split : splits) {
        WriteCountingStream inner;
        CCryptStream crypt(&inner, key.data(), int32_t(key.size()));
        int32_t error = 0, offset = 0;
        for (int32_t count : split) {
            EXPECT_EQ(crypt.Write(plain.data() + offset, count, &error), count);
            offset += count;
        }
        // A long write has to reach the inner stream in pieces, whatever count the caller passed.
        for (int32_t piece : inner.writes)
            EXPECT_LE(piece, 4096);
        ASSERT_EQ(inner.GetSize(), offset);
        EXPECT_TRUE(std::equal(inner.GetData(), inner.GetData() + offset, whole.begin()));
        EXPECT_EQ(plain[0], uint8_t(1)) << "the caller's buffer must stay untouched";

        inner.Seek(0, 0, &error);
        // The writing cipher has already moved its key stream on by offset bytes, so it could not
        // decipher from the start. One long read must also undo what several writes produced.
        CCryptStream reader(&inner, key.data(), int32_t(key.size()));
        std::vector<uint8_t> back(static_cast<size_t>(offset));
        EXPECT_EQ(reader.Read(back.data(), offset, &error), offset);
        EXPECT_TRUE(std::equal(back.begin(), back.end(), plain.begin()));
    }
}

TEST_F(CryptStream, RefusesSeekAndSetSize) {
    CMemoryStream inner;
    int32_t error = 0;
    // Three bytes give the inner stream a size and position that would show a refused call getting
    // through.
    inner.Write("abc", 3, &error);
    const uint8_t key[] = {7};
    CCryptStream crypt(&inner, key, 1);
    // The key stream only runs forward and cannot follow a seek, so the call returns 0 with an
    // error and leaves the inner position alone.
    EXPECT_EQ(crypt.Seek(0, 0, &error), 0);
    EXPECT_EQ(error, files::kErrSeek);
    EXPECT_EQ(inner.GetPosition(), 3);
    EXPECT_FALSE(crypt.SetSize(0, &error));
    EXPECT_EQ(error, files::kErrSetSize);
    EXPECT_EQ(crypt.GetSize(), 3);
    // Zero and negative counts write nothing and return 0.
    EXPECT_EQ(crypt.Write("x", 0, &error), 0);
    EXPECT_EQ(crypt.Write("x", -5, &error), 0);
}

TEST_F(CryptStream, ShortReadDeciphersWhatArrived) {
    const std::vector<uint8_t> key = CryptStreamBytes("Key");
    std::vector<uint8_t> cipher = Encipher(key, CryptStreamBytes("Plaintext"));
    temp.Write("c.bin", std::string(cipher.begin(), cipher.end()));
    int32_t error = 0;
    CBufferedFileStream inner(temp.W("c.bin"), kFileOpenRead, 4096, &error);
    {
        CCryptStream crypt(&inner, key.data(), 3);
        char text[32];
        // Of the 32 bytes asked for the file holds 9. The call returns 9 and sets the short-read
        // error, yet those 9 bytes are already deciphered, so a caller may use them despite the
        // error.
        EXPECT_EQ(crypt.Read(text, 32, &error), 9);
        EXPECT_EQ(error, files::kErrReadShort);
        EXPECT_EQ(std::string(text, 9), "Plaintext");
    }
    // The inner stream outlives the cipher and stays usable.
    EXPECT_EQ(inner.Seek(0, 0, &error), 0);
    EXPECT_TRUE(inner.Close(false, &error));
}

} // namespace
