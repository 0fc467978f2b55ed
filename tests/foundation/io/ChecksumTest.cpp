// XOR checksums and byte swaps: the reference examples, word order, block pieces and alignment.
#include "foundation/io/Checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Word by word from the definition, byte by byte so that it cannot share a fault with the real one.
uint64_t ReferenceChecksum(const unsigned char* p, size_t n, size_t wordSize) {
    uint64_t sum = 0;
    // Byte i lands in lane i % wordSize, lowest byte first, so a short last word counts as if
    // filled up with zeros. With a word size of 4 the sum stays within 32 bits.
    for (size_t i = 0; i < n; ++i)
        sum ^= uint64_t(p[i]) << (8 * (i % wordSize));
    return sum;
}

TEST(Checksum, ReferenceExamples) {
    const unsigned char five[] = {1, 2, 3, 4, 5};
    // A length of 0 gives 0 and allows a null pointer.
    EXPECT_EQ(MemGetChecksum32(0, nullptr), 0u);
    EXPECT_EQ(MemGetChecksum64(0, nullptr), 0u);
    // The fifth byte starts a second 32-bit word: 0x04030201 ^ 0x00000005 = 0x04030204. In the
    // 64-bit sum the five bytes still fit in one word.
    EXPECT_EQ(MemGetChecksum32(5, five), 0x04030204u);
    EXPECT_EQ(MemGetChecksum64(5, five), 0x0000000504030201u);
}

TEST(Checksum, MatchesTheDefinitionAtEveryLengthAndAlignment) {
    // The 8 spare bytes keep the largest offset, 7, plus the longest length, 64, inside the
    // buffer.
    std::vector<unsigned char> bytes(64 + 8);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t n = 0; n <= 64; ++n) {
            const unsigned char* p = bytes.data() + offset;
            ASSERT_EQ(MemGetChecksum32(n, p), ReferenceChecksum(p, n, 4))
                << "offset " << offset << " n " << n;
            ASSERT_EQ(MemGetChecksum64(n, p), ReferenceChecksum(p, n, 8))
                << "offset " << offset << " n " << n;
        }
    }
}

TEST(Checksum, WordOrderDoesNotMatterAndBlocksCombine) {
    std::vector<unsigned char> block(4096 + 3);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    std::vector<unsigned char> swapped = block;
    // Exchanges bytes 0 to 7 with bytes 64 to 71. Moving whole 8-byte words leaves each byte in
    // its lane for both word sizes, so neither sum may change.
    std::memcpy(swapped.data(), block.data() + 64, 8);
    std::memcpy(swapped.data() + 64, block.data(), 8);
    EXPECT_EQ(MemGetChecksum64(block.size(), block.data()), MemGetChecksum64(swapped.size(), swapped.data()));
    EXPECT_EQ(MemGetChecksum32(block.size(), block.data()), MemGetChecksum32(swapped.size(), swapped.data()));
    // Pieces whose lengths are multiples of 8, then a ragged last piece.
    uint32_t sum32 = MemGetChecksum32(1024, block.data()) ^ MemGetChecksum32(2048, block.data() + 1024) ^
                     MemGetChecksum32(block.size() - 3072, block.data() + 3072);
    uint64_t sum64 = MemGetChecksum64(1024, block.data()) ^ MemGetChecksum64(2048, block.data() + 1024) ^
                     MemGetChecksum64(block.size() - 3072, block.data() + 3072);
    // The last piece has 4099 - 3072 = 1027 bytes. Only the last may be ragged, because an odd
    // length earlier would shift the following bytes into other lanes.
    EXPECT_EQ(sum32, MemGetChecksum32(block.size(), block.data()));
    EXPECT_EQ(sum64, MemGetChecksum64(block.size(), block.data()));
}

TEST(Checksum, ByteSwapsReverseInPlace) {
    uint16_t v16 = 0x1234;
    uint32_t v32 = 0x01020304;
    uint64_t v64 = 0x0102030405060708;
    ByteSwap16(&v16);
    ByteSwap32(&v32);
    ByteSwap64(&v64);
    EXPECT_EQ(v16, 0x3412);
    EXPECT_EQ(v32, 0x04030201u);
    EXPECT_EQ(v64, 0x0807060504030201u);
}

} // namespace
