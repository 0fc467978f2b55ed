// XOR checksums over memory blocks and in-place byte-order reversal.
#include "foundation/io/Checksum.h"

#include <bit>
#include <cstring>

namespace {

// Words are read with memcpy: the block may have any alignment.
uint64_t LoadLittle64(const unsigned char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof(word));
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// XOR of the whole 8-byte words; four independent lanes let the loop run wide.
uint64_t XorWords64(const unsigned char* p, size_t wordCount) {
    uint64_t a = 0, b = 0, c = 0, d = 0;
    size_t i = 0;
    for (; i + 4 <= wordCount; i += 4, p += 32) {
        a ^= LoadLittle64(p);
        b ^= LoadLittle64(p + 8);
        c ^= LoadLittle64(p + 16);
        d ^= LoadLittle64(p + 24);
    }
    for (; i < wordCount; ++i, p += 8)
        a ^= LoadLittle64(p);
    return a ^ b ^ c ^ d;
}

// The trailing bytes go into bytes 0, 1, 2, ... of the result, as zero padding implies.
uint64_t TailBytes(const unsigned char* p, size_t n) {
    uint64_t tail = 0;
    for (size_t k = 0; k < n; ++k)
        tail |= uint64_t(p[k]) << (8 * k);
    return tail;
}

} // namespace

uint32_t MemGetChecksum32(size_t byteCount, const void* bytes) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    // Pairs of little-endian 32-bit words are one 64-bit word: fold its halves.
    size_t pairs = byteCount / 8;
    uint64_t sum = XorWords64(p, pairs);
    uint32_t result = uint32_t(sum) ^ uint32_t(sum >> 32);
    p += pairs * 8;
    size_t rest = byteCount % 8;
    if (rest >= 4) {
        result ^= uint32_t(TailBytes(p, 4));
        p += 4;
        rest -= 4;
    }
    return result ^ uint32_t(TailBytes(p, rest));
}

uint64_t MemGetChecksum64(size_t byteCount, const void* bytes) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    size_t words = byteCount / 8;
    return XorWords64(p, words) ^ TailBytes(p + words * 8, byteCount % 8);
}

void ByteSwap16(uint16_t* value) { *value = uint16_t((*value >> 8) | (*value << 8)); }

void ByteSwap32(uint32_t* value) { *value = __builtin_bswap32(*value); }

void ByteSwap64(uint64_t* value) { *value = __builtin_bswap64(*value); }
