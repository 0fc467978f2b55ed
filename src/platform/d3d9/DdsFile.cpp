// DDS files: the uncompressed and DXT formats of 2D textures, cube maps and volumes.
#include "platform/d3d9/DdsFile.h"

#include "platform/d3d9/PixelCodec.h"

#include <algorithm>
#include <cstring>

namespace d3d9 {
namespace {

// Converts between DDS files held in memory and DdsImage, whose surfaces are plain byte vectors.
// DdsRead checks the fixed 128-byte front, maps the pixel-format record to a D3DFORMAT, settles
// the texture type and level count, adds up the bytes they call for, and copies pixels once the
// data is known to hold them. DdsWrite lays down the same fields in the same order. Both take
// pixel formats from two shared tables and surface sizes from one helper, so a change to either
// affects reading and writing together.
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kPixelFormatSize = 32;
constexpr uint32_t kFlagCaps = 0x1, kFlagHeight = 0x2, kFlagWidth = 0x4, kFlagPitch = 0x8, kFlagPixelFormat = 0x1000;
constexpr uint32_t kFlagMipCount = 0x20000, kFlagLinearSize = 0x80000, kFlagDepth = 0x800000;
constexpr uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfRgb = 0x40, kPfLuminance = 0x20000;
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipmap = 0x400000;
constexpr uint32_t kCaps2Cubemap = 0x200, kCaps2AllFaces = 0xFC00, kCaps2Volume = 0x200000;
// A limit on what one file may ask for, far above any texture the layer can create.
constexpr uint64_t kMaxBytes = uint64_t(1) << 31;

// One pixel layout that the file describes by bit count and channel masks instead of a FourCC
// code.
struct MaskFormat {
    D3DFORMAT format;
    uint32_t flags; // kPfRgb, kPfLuminance or kPfAlpha, with kPfAlphaPixels when alpha is present
    uint32_t bits, r, g, b, a;
};

// FormatOfPixelFormat returns the first row that matches, so two rows of one kind and bit count
// must differ in a mask. A8R8G8B8 and X8R8G8B8, for example, differ in the alpha mask alone.
constexpr MaskFormat kMaskFormats[] = {
    {D3DFMT_A8R8G8B8, kPfRgb | kPfAlphaPixels, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {D3DFMT_X8R8G8B8, kPfRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_A8B8G8R8, kPfRgb | kPfAlphaPixels, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {D3DFMT_X8B8G8R8, kPfRgb, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {D3DFMT_R8G8B8, kPfRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_R5G6B5, kPfRgb, 16, 0xF800, 0x7E0, 0x1F, 0},
    {D3DFMT_A1R5G5B5, kPfRgb | kPfAlphaPixels, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {D3DFMT_X1R5G5B5, kPfRgb, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {D3DFMT_A4R4G4B4, kPfRgb | kPfAlphaPixels, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {D3DFMT_A2B10G10R10, kPfRgb | kPfAlphaPixels, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
    {D3DFMT_A2R10G10B10, kPfRgb | kPfAlphaPixels, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
    {D3DFMT_G16R16, kPfRgb, 32, 0xFFFF, 0xFFFF0000, 0, 0},
    {D3DFMT_L8, kPfLuminance, 8, 0xFF, 0, 0, 0},
    {D3DFMT_A8L8, kPfLuminance | kPfAlphaPixels, 16, 0xFF, 0, 0, 0xFF00},
    {D3DFMT_L16, kPfLuminance, 16, 0xFFFF, 0, 0, 0},
    {D3DFMT_A8, kPfAlpha, 8, 0, 0, 0, 0xFF},
};

// Formats stored by their Direct3D value in the FourCC field.
constexpr D3DFORMAT kFourCCFormats[] = {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5,
                                        D3DFMT_A16B16G16R16, D3DFMT_R16F, D3DFMT_G16R16F, D3DFMT_A16B16G16R16F,
                                        D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F};

// Builds the value byte by byte, lowest first, so neither the host's byte order nor the pointer's
// alignment matters: 7C 00 00 00 gives 124.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The cast widens the product to 64 bits before the multiplication. A 16x16 A8R8G8B8 surface takes
// 64 x 16 x 1 = 1024 bytes.
uint64_t SurfaceBytes(D3DFORMAT f, uint32_t w, uint32_t h, uint32_t d) {
    return uint64_t(RowPitch(f, w)) * RowCount(f, h) * d;
}

// Expects the whole 32-byte record at pf: flags at 4, FourCC at 8, bit count at 12, then the four
// masks from 16.
D3DFORMAT FormatOfPixelFormat(const uint8_t* pf) {
    uint32_t flags = Get32(pf + 4), fourCC = Get32(pf + 8), bits = Get32(pf + 12);
    uint32_t r = Get32(pf + 16), g = Get32(pf + 20), b = Get32(pf + 24), a = Get32(pf + 28);
    // A FourCC flag settles the matter: an unlisted code ends in D3DFMT_UNKNOWN without a look at
    // the masks.
    if (flags & kPfFourCC) {
        for (D3DFORMAT f : kFourCCFormats)
            if (uint32_t(f) == fourCC)
                return f;
        return D3DFMT_UNKNOWN;
    }
    if (!(flags & kPfAlphaPixels))
        a = 0;
    for (const MaskFormat& m : kMaskFormats) {
        // Leaves the one bit that says RGB, luminance or alpha, so 0x41 becomes 0x40. With the
        // alpha-pixels bit kept in, a shared alpha flag would be enough to pass the kind test
        // below.
        uint32_t kind = m.flags & ~kPfAlphaPixels;
        if (!(flags & kind) || m.bits != bits)
            continue;
        if (kind == kPfAlpha ? m.a == a : (m.r == r && m.g == g && m.b == b && m.a == a))
            return m.format;
    }
    return D3DFMT_UNKNOWN;
}

} // namespace

// Halves per level and stops at 1: a width of 64 gives 1 at level 6, and at level 7 the shift
// gives 0, which is raised to 1. The level must stay below 32, the width of the shifted type.
uint32_t DdsImage::LevelWidth(uint32_t level) const { return std::max(1u, width >> level); }
uint32_t DdsImage::LevelHeight(uint32_t level) const { return std::max(1u, height >> level); }
uint32_t DdsImage::LevelDepth(uint32_t level) const { return std::max(1u, depth >> level); }

bool DdsFormatSupported(D3DFORMAT format) {
    for (D3DFORMAT f : kFourCCFormats)
        if (f == format)
            return true;
    for (const MaskFormat& m : kMaskFormats)
        if (m.format == format)
            return true;
    return false;
}

DdsError DdsRead(const uint8_t* data, size_t size, DdsImage& image) {
    // Surfaces are appended further down, so a reused image must start empty. After an error the
    // image may hold some header fields but no surfaces.
    image = DdsImage{};
    if (size < 4 + kHeaderSize)
        return DdsError::Truncated;
    if (std::memcmp(data, "DDS ", 4) != 0)
        return DdsError::BadMagic;
    const uint8_t* h = data + 4;
    if (Get32(h) != kHeaderSize || Get32(h + 72) != kPixelFormatSize)
        return DdsError::BadHeader;
    uint32_t flags = Get32(h + 4);
    image.height = Get32(h + 8);
    image.width = Get32(h + 12);
    uint32_t depth = Get32(h + 20), mips = Get32(h + 24);
    uint32_t caps2 = Get32(h + 108);
    if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384)
        return DdsError::BadHeader;
    image.format = FormatOfPixelFormat(h + 72);
    if (image.format == D3DFMT_UNKNOWN)
        return DdsError::UnsupportedFormat;
    // The cube test comes first, so a file with both bits set is read as a cube map and its depth
    // stays 1.
    if (caps2 & kCaps2Cubemap) {
        if ((caps2 & kCaps2AllFaces) != kCaps2AllFaces || image.width != image.height)
            return DdsError::UnsupportedFormat; // partial cube maps are not read
        image.type = D3DRTYPE_CUBETEXTURE;
    } else if ((caps2 & kCaps2Volume) && (flags & kFlagDepth) && depth > 0) {
        if (depth > 2048)
            return DdsError::BadHeader;
        image.type = D3DRTYPE_VOLUMETEXTURE;
        image.depth = depth;
    }
    // Without the flag, or with a count of zero, there is one level. A larger count than the full
    // chain is cut down, which also bounds the loops below.
    image.levels =
        (flags & kFlagMipCount) && mips > 0 ? std::min(mips, FullChain(image.width, image.height, image.depth)) : 1;
    // Summed in 64 bits because the accepted dimensions go far beyond 32: 16384 x 16384 x 2048
    // texels at 16 bytes are 2^43 bytes.
    uint64_t total = 0;
    for (uint32_t face = 0; face < image.FaceCount(); ++face)
        for (uint32_t level = 0; level < image.levels; ++level)
            total += SurfaceBytes(image.format, image.LevelWidth(level), image.LevelHeight(level), image.LevelDepth(level));
    if (total > kMaxBytes)
        return DdsError::TooLarge;
    // The subtraction cannot wrap, since the first check ensured at least 128 bytes. Extra bytes
    // after the last surface are accepted.
    if (total > size - 4 - kHeaderSize)
        return DdsError::Truncated;
    const uint8_t* at = h + kHeaderSize;
    for (uint32_t face = 0; face < image.FaceCount(); ++face)
        for (uint32_t level = 0; level < image.levels; ++level) {
            uint64_t bytes = SurfaceBytes(image.format, image.LevelWidth(level), image.LevelHeight(level),
                                          image.LevelDepth(level));
            // Copies the range, so the image does not depend on the caller's buffer afterwards.
            image.surfaces.emplace_back(at, at + bytes);
            at += bytes;
        }
    return DdsError::None;
}

// Surfaces must be in face-major order with the sizes SurfaceBytes gives, because they are written
// as they stand. A surface count that does not fit the faces and levels also gives an empty
// result.
std::vector<uint8_t> DdsWrite(const DdsImage& image) {
    std::vector<uint8_t> out;
    if (!DdsFormatSupported(image.format) || image.surfaces.size() != size_t(image.FaceCount()) * image.levels)
        return out;
    const bool block = IsBlockFormat(image.format);
    uint32_t flags = kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat | (block ? kFlagLinearSize : kFlagPitch);
    if (image.levels > 1)
        flags |= kFlagMipCount;
    if (image.type == D3DRTYPE_VOLUMETEXTURE)
        flags |= kFlagDepth;
    out.insert(out.end(), {'D', 'D', 'S', ' '});
    Put32(out, kHeaderSize);
    Put32(out, flags);
    Put32(out, image.height);
    Put32(out, image.width);
    // Block formats store the byte size of the top level, taken as one slice; the others store the
    // bytes of one row. This must agree with the flag chosen above.
    Put32(out, block ? uint32_t(SurfaceBytes(image.format, image.width, image.height, 1)) : RowPitch(image.format, image.width));
    Put32(out, image.type == D3DRTYPE_VOLUMETEXTURE ? image.depth : 0);
    // Zero stands for a single level, and DdsRead turns it back into 1.
    Put32(out, image.levels > 1 ? image.levels : 0);
    // Seven fields make 28 bytes, and these 11 zero words add 44, which puts the pixel-format
    // record at offset 72, where DdsRead looks for it.
    for (int i = 0; i < 11; ++i)
        Put32(out, 0);
    // Pixel-format record.
    Put32(out, kPixelFormatSize);
    const MaskFormat* mask = nullptr;
    for (const MaskFormat& m : kMaskFormats)
        if (m.format == image.format)
            mask = &m;
    // The support check has passed, so a format without a mask row must be one of the FourCC
    // formats.
    if (mask) {
        Put32(out, mask->flags);
        Put32(out, 0);
        Put32(out, mask->bits);
        Put32(out, mask->r);
        Put32(out, mask->g);
        Put32(out, mask->b);
        Put32(out, mask->a);
    } else {
        Put32(out, kPfFourCC);
        Put32(out, uint32_t(image.format));
        // Five zero words stand in place of the bit count and masks and fill the record to 32
        // bytes.
        for (int i = 0; i < 5; ++i)
            Put32(out, 0);
    }
    uint32_t caps = kCapsTexture;
    if (image.levels > 1)
        caps |= kCapsComplex | kCapsMipmap;
    uint32_t caps2 = 0;
    if (image.type == D3DRTYPE_CUBETEXTURE) {
        caps |= kCapsComplex;
        caps2 = kCaps2Cubemap | kCaps2AllFaces;
    } else if (image.type == D3DRTYPE_VOLUMETEXTURE) {
        caps |= kCapsComplex;
        caps2 = kCaps2Volume;
    }
    Put32(out, caps);
    Put32(out, caps2);
    // Three zero words after the two caps fields bring the header to 124 bytes, so the pixels
    // start at byte 128 of the file.
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    for (const std::vector<uint8_t>& surface : image.surfaces)
        out.insert(out.end(), surface.begin(), surface.end());
    return out;
}

} // namespace d3d9
