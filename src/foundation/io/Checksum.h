// XOR checksums over memory blocks and in-place byte-order reversal.
#pragma once

#include <cstddef>
#include <cstdint>

// XOR of the block as little-endian 32-bit words, zero-padded to a multiple of 4 bytes. Blocks whose
// lengths are multiples of 8 can be summed piecewise: the XOR of their checksums is the whole one's.
uint32_t MemGetChecksum32(size_t byteCount, const void* bytes);
// The same with 64-bit words, zero-padded to a multiple of 8 bytes.
uint64_t MemGetChecksum64(size_t byteCount, const void* bytes);

void ByteSwap16(uint16_t* value);
void ByteSwap32(uint32_t* value);
void ByteSwap64(uint64_t* value);
