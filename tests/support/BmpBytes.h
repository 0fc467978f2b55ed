// BMP files as bytes, built by hand for the image-file tests.
#pragma once

#include <cstdint>
#include <vector>

namespace bmpbytes {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
inline void Put32(Bytes& b, uint32_t v) {
    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

// A BMP file with a 40-byte information header; `pixels` are the stored rows, bottom row first.
inline Bytes Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                 const std::vector<uint32_t>& palette, const Bytes& pixels, uint32_t coloursUsed = 0) {
    Bytes b = {'B', 'M'};
    uint32_t offset = 54 + 4 * uint32_t(palette.size());
    Put32(b, offset + uint32_t(pixels.size()));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, uint32_t(width));
    Put32(b, uint32_t(height));
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, compression);
    Put32(b, uint32_t(pixels.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, coloursUsed);
    Put32(b, 0);
    for (uint32_t e : palette)
        Put32(b, e);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

} // namespace bmpbytes
