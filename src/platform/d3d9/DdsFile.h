// DDS files: reading and writing the uncompressed and DXT formats of 2D textures, cube maps and
// volumes with their mip levels. Layout after the public description of the format: "DDS ", a
// 124-byte header with a 32-byte pixel-format record, then each face's levels largest first.
#pragma once

#include "platform/d3d9/D3D9Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace d3d9 {

struct DdsImage {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE type = D3DRTYPE_TEXTURE; // TEXTURE, CUBETEXTURE or VOLUMETEXTURE
    uint32_t width = 0, height = 0, depth = 1, levels = 1;
    // One entry per face (6 for cube maps) and level, face-major; each holds the level's rows (and
    // slices) tightly packed: RowPitch × RowCount (× depth) bytes.
    std::vector<std::vector<uint8_t>> surfaces;

    uint32_t FaceCount() const { return type == D3DRTYPE_CUBETEXTURE ? 6 : 1; }
    uint32_t LevelWidth(uint32_t level) const;
    uint32_t LevelHeight(uint32_t level) const;
    uint32_t LevelDepth(uint32_t level) const;
};

enum class DdsError { None, Truncated, BadMagic, BadHeader, UnsupportedFormat, TooLarge };

// Reads a whole file held in memory; every size is checked against what the data holds.
DdsError DdsRead(const uint8_t* data, size_t size, DdsImage& image);
// Whether the format can be written and read back.
bool DdsFormatSupported(D3DFORMAT format);
// The file's bytes; empty when the format cannot be written.
std::vector<uint8_t> DdsWrite(const DdsImage& image);

} // namespace d3d9
