// D3DX: texture files (stb_image formats and our DDS reader and writer, DDS checked against
// ImageMagick), surface loads, meshes and effects.
#include "platform/d3d9/D3DX9.h"

#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/DdsFile.h"
#include "platform/d3d9/D3D9TestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

using namespace d3d9test;

namespace {

// Loads, saves and converts pixels and meshes through the D3DX functions and compares the results
// with independent evidence: ImageMagick's decoding, stb_image's, or values worked out by hand.
// The picture tests write a file into a TempFolder, load it as a texture and read it back through
// TextureRgba, which gives RGBA bytes for a texture of any format used here. Damaged input is
// built by changing or cutting good bytes, or by hand, and must give an error code and no texture.
// The mesh tests share SplitSquare and the vertex layout in kMeshElements. Tests built on
// DeviceFixture must release what they create, because it checks the device's count at the end.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Random RGBA pixels with a few flat areas, written as PNG.
std::vector<uint8_t> WriteRandomPng(const std::string& path, int w, int h, unsigned seed) {
    // A given seed yields the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(random());
    // The last argument is the row stride in bytes, four per pixel.
    EXPECT_TRUE(stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4));
    return rgba;
}

// Asking for four channels makes stb_image expand any file to RGBA, whatever it stores; n receives
// the file's own count and is not used. A file that cannot be read gives an empty vector, which
// then differs in size from real pixels.
std::vector<uint8_t> ReadPng(const std::string& path, int& w, int& h) {
    int n = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &n, 4);
    std::vector<uint8_t> out;
    if (pixels)
        out.assign(pixels, pixels + size_t(w) * h * 4);
    stbi_image_free(pixels);
    return out;
}

// Returns zero when the command succeeds. Its output is thrown away, so a failing test shows only
// the status.
int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Level 0 of a texture as RGBA bytes.
std::vector<uint8_t> TextureRgba(IDirect3DTexture9* texture) {
    D3DSURFACE_DESC d;
    texture->GetLevelDesc(0, &d);
    // This is the same texture under a second name; no pixels are duplicated here.
    IDirect3DTexture9* copy = texture;
    std::vector<uint8_t> out(size_t(d.Width) * d.Height * 4);
    IDirect3DSurface9* surface = nullptr;
    copy->GetSurfaceLevel(0, &surface);
    IDirect3DDevice9* device = nullptr;
    // GetDevice adds a reference, which is why the device is released at the end of this function.
    surface->GetDevice(&device);
    IDirect3DSurface9* plain = nullptr;
    // Converting into a plain A8R8G8B8 surface gives one known layout to read, whether the texture
    // is compressed or not.
    device->CreateOffscreenPlainSurface(d.Width, d.Height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &plain, nullptr);
    // Both surfaces have the same size, so no filter is needed and the pixels are converted one to
    // one.
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(plain, nullptr, nullptr, surface, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
    D3DLOCKED_RECT locked;
    plain->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    for (uint32_t y = 0; y < d.Height; ++y)
        for (uint32_t x = 0; x < d.Width; ++x) {
            // The pitch is in bytes and may exceed the width, so rows are stepped by it and not by
            // d.Width.
            uint32_t p = static_cast<const uint32_t*>(locked.pBits)[y * uint32_t(locked.Pitch / 4) + x];
            uint8_t* o = &out[(size_t(y) * d.Width + x) * 4];
            // Reorders a 32-bit ARGB value into RGBA bytes: 0x80112233 becomes 11, 22, 33, 80 in
            // hex.
            o[0] = uint8_t(p >> 16);
            o[1] = uint8_t(p >> 8);
            o[2] = uint8_t(p);
            o[3] = uint8_t(p >> 24);
        }
    plain->UnlockRect();
    plain->Release();
    surface->Release();
    device->Release();
    return out;
}

// Gives the largest difference between two bytes at the same place. Unequal sizes give 1000, above
// the 255 that bytes can reach, so such a pair fails whatever the tolerance.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

class D3DX : public DeviceFixture {};
// Holds the tests that run ImageMagick, so they can be filtered apart from the rest.
class DdsOracle : public DeviceFixture {};

// Our reading is compared with ImageMagick's reading of the same file rather than with the source,
// so the loss from compression does not count against us.
TEST_F(DdsOracle, ImageMagickFilesReadBackWithTheSamePixels) {
    // Without the tool the test fails; it is not skipped.
    ASSERT_EQ(Shell("convert -version"), 0) << "ImageMagick's convert is needed";
    TempFolder folder;
    std::string png = folder.Path("source.png");
    // Both sides are multiples of 4, so they divide into whole DXT blocks, but neither is a power
    // of two, which the load below has to respect.
    std::vector<uint8_t> source = WriteRandomPng(png, 40, 24, 11);
    struct Case {
        const char* compression;
        D3DFORMAT format;
        int tolerance; // against ImageMagick's own reading of the file
    };
    // The compressed kinds may differ by 1, which leaves room for rounding in the colours
    // interpolated within a block.
    for (const Case& c : {Case{"none", D3DFMT_A8R8G8B8, 0}, Case{"dxt1", D3DFMT_DXT1, 1}, Case{"dxt5", D3DFMT_DXT5, 1}}) {
        std::string dds = folder.Path(std::string("magick-") + c.compression + ".dds");
        ASSERT_EQ(Shell("convert " + png + " -define dds:compression=" + c.compression + " " + dds), 0) << c.compression;
        // What ImageMagick itself reads from the file it wrote.
        std::string decoded = folder.Path(std::string("decoded-") + c.compression + ".png");
        ASSERT_EQ(Shell("convert " + dds + " " + decoded), 0);
        int w = 0, h = 0;
        std::vector<uint8_t> expected = ReadPng(decoded, w, h);
        ASSERT_EQ(w, 40);
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(D3DXGetImageInfoFromFileW(Wide(dds).c_str(), &info), D3D_OK) << c.compression;
        EXPECT_EQ(info.Format, c.format) << c.compression;
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
        IDirect3DTexture9* texture = nullptr;
        // The size, level count and format are all taken from the file. With plain D3DX_DEFAULT
        // the 40 x 24 picture would be rounded up to powers of two and its pixels could not be
        // compared.
        ASSERT_EQ(D3DXCreateTextureFromFileExW(device, Wide(dds).c_str(), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2,
                                               D3DX_FROM_FILE, 0, D3DFMT_FROM_FILE, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                               D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
                  D3D_OK)
            << c.compression;
        EXPECT_EQ(texture->GetLevelCount(), info.MipLevels);
        std::vector<uint8_t> ours = TextureRgba(texture);
        EXPECT_LE(MaxDifference(ours, expected), c.tolerance) << c.compression;
        // Only the uncompressed file can also be held against the random source pixels.
        if (c.tolerance == 0) {
            EXPECT_EQ(ours, source) << "uncompressed pixels are the source's";
        }
        texture->Release();
    }
}

// The opposite direction: a PNG is loaded in each format, saved as DDS by the layer and decoded by
// ImageMagick, and that must match the texture's own pixels.
TEST_F(DdsOracle, FilesWeWriteReadInImageMagick) {
    ASSERT_EQ(Shell("convert -version"), 0) << "ImageMagick's convert is needed";
    TempFolder folder;
    std::string png = folder.Path("source.png");
    WriteRandomPng(png, 32, 16, 5);
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_DXT1, D3DFMT_DXT5}) {
        IDirect3DTexture9* texture = nullptr;
        // Zero for the level count asks for the full chain down to 1 x 1.
        ASSERT_EQ(D3DXCreateTextureFromFileExW(device, Wide(png).c_str(), 0, 0, 0, 0, format, D3DPOOL_MANAGED,
                                               D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
                  D3D_OK);
        // 32 x 16, 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1 make six levels.
        EXPECT_EQ(texture->GetLevelCount(), 6u);
        std::string dds = folder.Path("ours-" + std::to_string(format) + ".dds");
        ASSERT_EQ(D3DXSaveTextureToFileW(Wide(dds).c_str(), D3DXIFF_DDS, texture, nullptr), D3D_OK);
        std::string decoded = folder.Path("ours-" + std::to_string(format) + ".png");
        // The file holds several levels, which ImageMagick sees as separate images; [0] picks the
        // largest.
        ASSERT_EQ(Shell("convert " + dds + "[0] " + decoded), 0) << format;
        int w = 0, h = 0;
        std::vector<uint8_t> magick = ReadPng(decoded, w, h);
        std::vector<uint8_t> ours = TextureRgba(texture);
        if (format == D3DFMT_X8R8G8B8) // ImageMagick reads the unused byte as opaque alpha, as we do
            for (size_t i = 3; i < ours.size(); i += 4)
                ours[i] = 255;
        EXPECT_LE(MaxDifference(ours, magick), (format == D3DFMT_DXT1 || format == D3DFMT_DXT5) ? 1 : 0) << format;
        texture->Release();
    }
}

TEST(DdsReader, DamagedFilesAreRefused) {
    // Reader and writer work on memory alone, so this test needs no device.
    d3d9::DdsImage image;
    image.format = D3DFMT_A8R8G8B8;
    image.width = 8;
    image.height = 4;
    image.levels = 2;
    // Level 0 has 8 * 4 * 4 = 128 bytes and level 1 has 4 * 2 * 4 = 32. With the 128 bytes of
    // magic and header, the file is 288 bytes long.
    image.surfaces = {std::vector<uint8_t>(8 * 4 * 4, 7), std::vector<uint8_t>(4 * 2 * 4, 9)};
    std::vector<uint8_t> good = d3d9::DdsWrite(image);
    d3d9::DdsImage back;
    // The undamaged file must pass first, or the refusals below would prove nothing.
    ASSERT_EQ(d3d9::DdsRead(good.data(), good.size(), back), d3d9::DdsError::None);
    EXPECT_EQ(back.surfaces, image.surfaces);
    struct Case {
        size_t offset; // byte to change (the header starts at 4, its pixel format at 76); SIZE_MAX: cut the file
        uint8_t value;
        d3d9::DdsError expected;
    };
    // A cut at 100 falls inside the header, one at 200 inside level 0. Byte 16 is the low byte of
    // the width: 255 pixels need more data than there is, so the file counts as truncated. Byte 19
    // is the width's high byte, and the huge width it makes is refused as a header error. Byte 4
    // spoils the header's size, byte 12 makes the height 0, and bytes 80 and 88 spoil the pixel
    // format's flags and bit count.
    const Case cases[] = {
        {SIZE_MAX, 100, d3d9::DdsError::Truncated},   {SIZE_MAX, 200, d3d9::DdsError::Truncated},
        {0, 'X', d3d9::DdsError::BadMagic},           {4, 100, d3d9::DdsError::BadHeader},
        {16, 0xFF, d3d9::DdsError::Truncated},       {19, 0x7F, d3d9::DdsError::BadHeader},
        {88, 0x77, d3d9::DdsError::UnsupportedFormat}, {80, 0x44, d3d9::DdsError::UnsupportedFormat},
        {12, 0, d3d9::DdsError::BadHeader},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so the changes do not add up.
        std::vector<uint8_t> bad = good;
        if (c.offset == SIZE_MAX)
            bad.resize(c.value);
        else
            bad[c.offset] = c.value;
        EXPECT_EQ(d3d9::DdsRead(bad.data(), bad.size(), back), c.expected) << c.offset << " " << int(c.value);
    }
}

TEST_F(D3DX, PngTexturesLoadSaveAndReportTheirFile) {
    TempFolder folder;
    std::string png = folder.Path("picture.png");
    std::vector<uint8_t> source = WriteRandomPng(png, 20, 12, 3);
    D3DXIMAGE_INFO info{};
    IDirect3DTexture9* texture = nullptr;
    // Default sizes round up to powers of two; the information tells the file's own.
    ASSERT_EQ(D3DXCreateTextureFromFileExW(device, Wide(png).c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                           D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &texture),
              D3D_OK);
    // The information keeps the file's width of 20, while the texture made by the same call is 32
    // x 16: 20 rounds up to 32 and 12 to 16.
    EXPECT_EQ(info.Width, 20u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
    D3DSURFACE_DESC d;
    texture->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 32u);
    EXPECT_EQ(d.Height, 16u);
    texture->Release();
    ASSERT_EQ(D3DXCreateTextureFromFileExW(device, Wide(png).c_str(), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
                                           D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                           nullptr, &texture),
              D3D_OK);
    // At the file's own size nothing is resampled, so the pixels must match exactly.
    EXPECT_EQ(TextureRgba(texture), source);
    std::string saved = folder.Path("saved.png");
    ASSERT_EQ(D3DXSaveTextureToFileW(Wide(saved).c_str(), D3DXIFF_PNG, texture, nullptr), D3D_OK);
    int w = 0, h = 0;
    // PNG is lossless, so the saved file must give back the source bytes too.
    EXPECT_EQ(ReadPng(saved, w, h), source);
    texture->Release();
    // Files that are missing or not images.
    std::ofstream(folder.Path("junk.png")) << "not an image";
    // The temporary stream above closed at the end of its statement, so the text is on disk by
    // now. A file that is no image and one that is missing give different codes.
    EXPECT_EQ(D3DXGetImageInfoFromFileW(Wide(folder.Path("junk.png")).c_str(), &info), D3DXERR_INVALIDDATA);
    EXPECT_EQ(D3DXGetImageInfoFromFileW(Wide(folder.Path("missing.png")).c_str(), &info), D3DERR_NOTAVAILABLE);
}

// Float maps as written by the layer read back with their values, bottom row last in the file.
// Files read through stb_image report the kind their name's extension says, in any case.
TEST_F(D3DX, FileKindsFollowTheExtension) {
    // The same PNG bytes are stored under each name. They can be read every time because stb_image
    // goes by content, so only the name can account for the kind reported.
    TempFolder folder;
    const std::string source = folder.Path("source.png");
    WriteRandomPng(source, 4, 4, 7);
    std::ifstream in(source, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        const char* name;
        D3DXIMAGE_FILEFORMAT kind;
    };
    // The name without an extension is reported as BMP.
    for (const Case& c : {Case{"a.PNG", D3DXIFF_PNG}, Case{"b.jpg", D3DXIFF_JPG}, Case{"c.Jpeg", D3DXIFF_JPG},
                          Case{"d.tga", D3DXIFF_TGA}, Case{"e.DIB", D3DXIFF_DIB}, Case{"f.bmp", D3DXIFF_BMP},
                          Case{"g", D3DXIFF_BMP}}) {
        const std::string path = folder.Path(c.name);
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(D3DXGetImageInfoFromFileW(Wide(path).c_str(), &info), D3D_OK) << c.name;
        EXPECT_EQ(info.ImageFileFormat, c.kind) << c.name;
    }
}

// Saves wrote to the fixed name "<file>.tmp" through whatever link was planted there, overwriting
// the file it named.
TEST_F(D3DX, SavesDoNotFollowALinkAtTheOldTemporaryName) {
    // A link named like the temporary file is planted beside each target before the save. The save
    // must succeed, leave the link and the file behind it as they were, and put an ordinary file
    // at the target.
    TempFolder folder;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    folder.Write("victim.txt", "precious");
    // The three ways a picture can be saved: a whole texture, one surface, and the layer's own PNG
    // writer.
    enum Through { Texture, Surface, FrameHook };
    struct Case {
        const char* name;
        D3DXIMAGE_FILEFORMAT kind;
        Through through;
    } cases[] = {{"t.png", D3DXIFF_PNG, Texture}, {"t.dds", D3DXIFF_DDS, Texture}, {"t.bmp", D3DXIFF_BMP, Texture},
                 {"t.tga", D3DXIFF_TGA, Texture}, {"t.pfm", D3DXIFF_PFM, Texture}, {"t.ppm", D3DXIFF_PPM, Texture},
                 {"t.hdr", D3DXIFF_HDR, Texture}, {"s.jpg", D3DXIFF_JPG, Surface}, {"s.dds", D3DXIFF_DDS, Surface},
                 {"frame.png", D3DXIFF_PNG, FrameHook}};
    for (const Case& c : cases) {
        std::string path = folder.Path(c.name);
        std::filesystem::create_symlink(folder.Path("victim.txt"), path + ".tmp");
        if (c.through == FrameHook)
            EXPECT_TRUE(d3d9::SaveSurfacePng(surface, path.c_str())) << c.name;
        else if (c.through == Surface)
            EXPECT_EQ(D3DXSaveSurfaceToFileW(Wide(path).c_str(), c.kind, surface, nullptr, nullptr), D3D_OK) << c.name;
        else
            EXPECT_EQ(D3DXSaveTextureToFileW(Wide(path).c_str(), c.kind, texture, nullptr), D3D_OK) << c.name;
        EXPECT_EQ(folder.Read("victim.txt"), "precious") << c.name;
        // The link itself must also remain: a save may neither replace nor remove it.
        EXPECT_TRUE(std::filesystem::is_symlink(path + ".tmp")) << c.name;
        // Had the link been renamed into place, the target would now be a link and the text file
        // would pass for the picture.
        EXPECT_FALSE(std::filesystem::is_symlink(path)) << c.name;
        EXPECT_GT(std::filesystem::file_size(path), 0u) << c.name;
    }
    surface->Release();
    texture->Release();
}

// Saves a float texture as PFM, loads it and compares the values for equality with no tolerance,
// then tries damaged headers.
TEST_F(D3DX, FloatMapsRoundTrip) {
    TempFolder folder;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(3, 2, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    float* texels = static_cast<float*>(locked.pBits);
    // A colour PFM stores three channels, so alpha is set to the 1 that it has after loading. The
    // rest run from -4 to 12.5 in steps that floats hold exactly, with values below 0 and above 1
    // to show that nothing is clamped.
    for (int i = 0; i < 6 * 4; ++i)
        texels[i] = i % 4 == 3 ? 1.0f : float(i) * 0.75f - 4.0f;
    texture->UnlockRect(0);
    std::string path = folder.Path("map.pfm");
    ASSERT_EQ(D3DXSaveTextureToFileW(Wide(path).c_str(), D3DXIFF_PFM, texture, nullptr), D3D_OK);
    IDirect3DTexture9* back = nullptr;
    D3DXIMAGE_INFO info{};
    // The unknown format leaves the choice to the loader, and the comparison below needs it to
    // pick four floats per pixel.
    ASSERT_EQ(D3DXCreateTextureFromFileExW(device, Wide(path).c_str(), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
                                           D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr,
                                           &back),
              D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PFM);
    back->LockRect(0, &locked, nullptr, D3DLOCK_READONLY);
    EXPECT_EQ(std::vector<float>(static_cast<float*>(locked.pBits), static_cast<float*>(locked.pBits) + 24),
              std::vector<float>(texels, texels + 24));
    back->UnlockRect(0);
    back->Release();
    texture->Release();
    // In turn: a good header with no pixels, a width of 0, a scale of 0, whose sign should give
    // the byte order, and a one-channel map with a huge width and no data. Each is refused already
    // when only the information is asked for.
    for (const char* damaged : {"PF\n3 2\n-1.0\n", "PF\n0 2\n-1.0\n", "PF\n3 2\n0\n" "xxxxxxxxxxxxxxxxxxxxxxxxx",
                                "Pf\n99999999 2\n-1\n"}) {
        std::ofstream(folder.Path("bad.pfm"), std::ios::binary) << damaged;
        EXPECT_EQ(D3DXGetImageInfoFromFileW(Wide(folder.Path("bad.pfm")).c_str(), &info), D3DXERR_INVALIDDATA) << damaged;
    }
}

// Fuzzing found it: a JPEG Huffman table declaring more than 256 codes made stb_image write past
// its size table.
TEST_F(D3DX, JpegWithAnOversizedHuffmanTableIsRefused) {
    // The start marker, followed by the marker of a Huffman table segment.
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xC4};
    const size_t codes = 16 * 20; // 320 codes
    // The length counts its own 2 bytes, 1 byte of table number, 16 counts and the 320 symbols:
    // 339, stored as 01 53 in hex. The segment is consistent in itself, so only the number of
    // codes gives a reason to refuse it.
    const size_t length = 2 + 17 + codes;
    jpeg.push_back(uint8_t(length >> 8));
    jpeg.push_back(uint8_t(length));
    jpeg.push_back(0x00); // DC table 0
    for (int i = 0; i < 16; ++i)
        jpeg.push_back(20);
    // One symbol for each declared code. Symbols are single bytes, so a table has no use for more
    // than 256.
    jpeg.insert(jpeg.end(), codes, 0);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    D3DXIMAGE_INFO info{};
    // Both the information call and the texture call must refuse the data.
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(jpeg.data(), uint32_t(jpeg.size()), &info), D3DXERR_INVALIDDATA);
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, jpeg.data(), uint32_t(jpeg.size()), 0, 0, 1, 0,
                                                  D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &texture),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(texture, nullptr);
    // A well-formed JPEG still loads from memory.
    TempFolder folder;
    std::string png = folder.Path("a.png"), jpg = folder.Path("a.jpg");
    WriteRandomPng(png, 8, 8, 1);
    // The temporary pixel vector lives until the end of this statement, long enough for the write.
    ASSERT_TRUE(stbi_write_jpg(jpg.c_str(), 8, 8, 3, std::vector<uint8_t>(8 * 8 * 3, 128).data(), 90));
    std::ifstream in(jpg, std::ios::binary);
    std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(good.data(), uint32_t(good.size()), &info), D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
    EXPECT_EQ(info.Width, 8u);
}

// Fuzzing found it: a scan selecting a Huffman table no segment defined made stb_image read far
// past its symbol table.
TEST_F(D3DX, JpegScanWithAnUndefinedHuffmanTableIsRefused) {
    // Takes a good JPEG from the writer and changes the one byte that selects the first
    // component's tables.
    TempFolder folder;
    const std::string jpg = folder.Path("a.jpg");
    ASSERT_TRUE(stbi_write_jpg(jpg.c_str(), 8, 8, 3, std::vector<uint8_t>(8 * 8 * 3, 128).data(), 90));
    std::ifstream in(jpg, std::ios::binary);
    const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Starts after the two-byte start marker and steps from segment to segment until the scan
    // header FF DA. A segment's length counts its own two bytes but not the marker, so a length of
    // 16 moves on by 18.
    size_t scan = 2;
    while (scan + 4 <= good.size() && !(good[scan] == 0xFF && good[scan + 1] == 0xDA))
        scan += 2 + (size_t(good[scan + 2]) << 8 | good[scan + 3]);
    // Fails the test if the walk found no scan header, before the byte at scan + 6 is changed.
    ASSERT_LT(scan + 7, good.size());
    // The high half selects the DC table and the low half the AC table. 0x30 and 0x03 each name
    // table 3, which the file does not define; 0x00 names two that exist, and serves as the
    // control.
    for (const uint8_t selectors : {uint8_t(0x30), uint8_t(0x03), uint8_t(0x00)}) {
        std::vector<uint8_t> jpeg = good;
        // Marker, length, component count and component number take 2 + 2 + 1 + 1 bytes, so the
        // selector is at offset 6.
        jpeg[scan + 6] = selectors; // the first component's DC and AC tables
        IDirect3DTexture9* texture = nullptr;
        const HRESULT expected = selectors ? D3DXERR_INVALIDDATA : D3D_OK;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, jpeg.data(), uint32_t(jpeg.size()), 0, 0, 1, 0,
                                                      D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                      nullptr, nullptr, &texture),
                  expected)
            << int(selectors);
        if (texture)
            texture->Release();
    }
}

// A PNG header that claims 16384 x 16384 pixels and holds none: described, then refused as a texture
// without first taking memory for the pixels it claims.
TEST_F(D3DX, PngHeaderWithoutPixelsIsRefused) {
    // The bytes 0, 0, 0x40, 0 are 16384, given once for the width and once for the height, with 8
    // bits per channel and RGBA colour. At four bytes per pixel that claims 1 GiB. No data chunk
    // follows, only the end chunk. The checksums are zeros, which stb_image does not verify.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0, 0, 0x40, 0, 0, 0, 0x40, 0, 8, 6, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0};
    D3DXIMAGE_INFO info{};
    // The information needs only the header, so this call succeeds where the texture fails.
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(png.data(), uint32_t(png.size()), &info), D3D_OK);
    EXPECT_EQ(info.Width, 16384u);
    EXPECT_EQ(info.Height, 16384u);
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, png.data(), uint32_t(png.size()), D3DX_DEFAULT_NONPOW2,
                                                  D3DX_DEFAULT_NONPOW2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH,
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(texture, nullptr);
}

// Loads 32-bit pixels into a 16-bit surface, checks the packed values, then converts back.
TEST_F(D3DX, SurfaceLoadsConvertFormats) {
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 2, D3DFMT_R5G6B5, D3DPOOL_SCRATCH, &target, nullptr), D3D_OK);
    // Four pixels per row at four bytes each give the pitch of 16 passed below.
    const uint32_t pixels[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808080, 0xFF7F7F7F, 0};
    RECT all = {0, 0, 4, 2};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(target, nullptr, nullptr, pixels, D3DFMT_A8R8G8B8, 16, nullptr, &all,
                                        D3DX_FILTER_NONE, 0),
              D3D_OK);
    D3DLOCKED_RECT locked;
    target->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    const uint16_t* row = static_cast<const uint16_t*>(locked.pBits);
    // Five bits of red on top, six of green and five of blue: full red is 0xF800, full green
    // 0x07E0 and full blue 0x001F.
    EXPECT_EQ(row[0], 0xF800);
    EXPECT_EQ(row[1], 0x07E0);
    EXPECT_EQ(row[2], 0x001F);
    EXPECT_EQ(row[3], 0xFFFF);
    target->UnlockRect();
    // One column wider than the source. The load must refuse it rather than clip it.
    RECT beyond = {0, 0, 5, 2};
    IDirect3DSurface9* other = nullptr;
    device->CreateOffscreenPlainSurface(4, 2, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &other, nullptr);
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(other, nullptr, nullptr, target, nullptr, &beyond, D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(other, nullptr, nullptr, target, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
    other->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    // Full green comes back as FF, not as 63 shifted up, and alpha, which the 16-bit format lacks,
    // comes back opaque.
    EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[1], 0xFF00FF00u);
    other->UnlockRect();
    other->Release();
    target->Release();
}

TEST_F(D3DX, MeshesDrawTheFacesOfOneAttribute) {
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}, D3DDECL_END};
    ID3DXMesh* mesh = nullptr;
    // Two faces and four vertices; the faces share vertices 1 and 2.
    ASSERT_EQ(D3DXCreateMesh(2, 4, D3DXMESH_MANAGED, elements, device, &mesh), D3D_OK);
    struct V {
        float x, y, z, w;
        uint32_t color;
    };
    V* v = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v)), D3D_OK);
    // Left half of the screen and right half, one face each.
    v[0] = {-1, 1, 0.5f, 1, 0xFFFF0000};
    v[1] = {0, 1, 0.5f, 1, 0xFFFF0000};
    v[2] = {-1, -1, 0.5f, 1, 0xFFFF0000};
    v[3] = {1, -1, 0.5f, 1, 0xFFFF0000};
    mesh->UnlockVertexBuffer();
    uint16_t* indices = nullptr;
    ASSERT_EQ(mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices)), D3D_OK);
    const uint16_t faces[6] = {0, 1, 2, 1, 3, 2};
    std::copy(faces, faces + 6, indices);
    mesh->UnlockIndexBuffer();
    uint32_t* attributes = nullptr;
    ASSERT_EQ(mesh->LockAttributeBuffer(0, &attributes), D3D_OK);
    // Only face 1 is written; face 0 keeps the 0 that a new mesh starts with, and that is the
    // subset drawn below.
    attributes[1] = 1;
    mesh->UnlockAttributeBuffer();
    IDirect3DVertexShader9* vs = nullptr;
    device->CreateVertexShaderByName("vs_transform", &vs);
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Four registers from 0 hold the matrix that vs_transform uses. The identity is its own
    // transpose, so rows or columns make no difference.
    device->SetVertexShaderConstantF(0, identity, 4);
    device->SetVertexShader(vs);
    // Keeps the winding of the faces from deciding whether they are drawn.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
    device->BeginScene();
    ASSERT_EQ(mesh->DrawSubset(0), D3D_OK);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    const uint32_t* frame = nullptr;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(d3d9::PresentedFrame(device, 0, &frame, &w, &h));
    EXPECT_EQ(frame[2 * w + 2], 0xFFFF0000u) << "face 0";
    // This pixel lies close to (0.92, -0.90) in clip space, inside face 1, so it would be red had
    // that face been drawn too.
    EXPECT_EQ(frame[(h - 3) * w + w - 3], 0u) << "face 1 has the other attribute";
    // Takes the shader and the mesh's buffers off the device before they are released, so that
    // neither the count below nor the fixture's check finds leftovers.
    device->SetVertexShader(nullptr);
    device->SetVertexDeclaration(nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    vs->Release();
    EXPECT_EQ(mesh->Release(), 0u);
}

} // namespace

namespace {

// Worked values for the small helpers, with no device needed.
TEST(D3DXMath, TransposePlanesAndHalves) {
    D3DMATRIX m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = float(r * 4 + c);
    D3DMATRIX t;
    D3DXMatrixTranspose(&t, &m);
    // Each element is row * 4 + column, so the transposed [1][2] is the old [2][1], 2 * 4 + 1 = 9.
    EXPECT_EQ(t.m[1][2], 9.0f);
    // Source and destination are one matrix here, so the function may not overwrite an element it
    // still has to read.
    EXPECT_EQ(D3DXMatrixTranspose(&m, &m)->m[3][0], 3.0f) << "in place";
    // The plane z = 2 (0, 0, 1, -2) moved up by 3 through the inverse transpose of the translation.
    D3DMATRIX inverseTranspose{};
    for (int i = 0; i < 4; ++i)
        inverseTranspose.m[i][i] = 1;
    // The plane is multiplied as a row: the new d is c * m[2][3] + d = 1 * -3 - 2 = -5, which is
    // the plane z = 5.
    inverseTranspose.m[2][3] = -3;
    D3DXPLANE plane = {0, 0, 1, -2}, moved;
    D3DXPlaneTransform(&moved, &plane, &inverseTranspose);
    EXPECT_EQ(moved.c, 1.0f);
    EXPECT_EQ(moved.d, -5.0f);
    // 65504 is the largest finite half. 1e-8 is less than half of the smallest half above zero,
    // about 6e-8, so it becomes 0.
    const float values[4] = {1.0f, -2.5f, 65504.0f, 1e-8f};
    uint16_t halves[4];
    D3DXFloat32To16Array(halves, values, 4);
    EXPECT_EQ(halves[0], 0x3C00);
    EXPECT_EQ(halves[1], 0xC100);
    EXPECT_EQ(halves[2], 0x7BFF);
    EXPECT_EQ(halves[3], 0x0000);
}

// Eleven floats, 44 bytes. The order and sizes must agree with the offsets in kMeshElements,
// because the tests view locked buffers through this type.
struct MeshVertex {
    float position[3];
    float uv[2];
    float tangent[3];
    float binormal[3];
};
const D3DVERTEXELEMENT9 kMeshElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 20, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0},
    {0, 32, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BINORMAL, 0},
    D3DDECL_END,
};

// Two faces of a unit square whose shared edge has its corners twice (split vertices), as meshes
// with seams have.
ID3DXMesh* SplitSquare(IDirect3DDevice9* device) {
    // The mesh belongs to the caller, who must release it.
    ID3DXMesh* mesh = nullptr;
    EXPECT_EQ(D3DXCreateMesh(2, 6, D3DXMESH_MANAGED, kMeshElements, device, &mesh), D3D_OK);
    MeshVertex* v = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    // Corners 1 and 3 are the same point, and so are 2 and 5: these are the two ends of the shared
    // edge.
    const float corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    // Positions are stretched to 2 by 3 while the texture coordinates stay within 0 to 1, so the
    // partials along u and v differ in length. Tangent and binormal start at zero.
    for (int i = 0; i < 6; ++i)
        v[i] = {{corners[i][0] * 2, corners[i][1] * 3, 0}, {corners[i][0], corners[i][1]}, {}, {}};
    mesh->UnlockVertexBuffer();
    uint16_t* indices = nullptr;
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices));
    // No index is used twice, so the faces can be matched only by the positions of their vertices.
    const uint16_t faces[6] = {0, 1, 2, 3, 4, 5};
    std::copy(faces, faces + 6, indices);
    mesh->UnlockIndexBuffer();
    return mesh;
}

// 32-bit meshes whose vertex or index buffer would pass 4 GiB (44-byte vertices, 12-byte faces).
TEST_F(D3DX, MeshesWhoseBuffersWouldPass4GiBAreRefused) {
    struct Case {
        uint32_t faces, vertices;
    };
    // 0x15555556 faces of 12 bytes come to 4 GiB plus 8 bytes, and 97612894 vertices of 44 bytes
    // to 4 GiB plus 40. In 32 bits these would wrap to 8 and 40, and tiny buffers would look
    // sufficient.
    for (const Case& c : {Case{0x15555556, 3}, Case{1, 97612894}}) {
        ID3DXMesh* mesh = nullptr;
        EXPECT_EQ(D3DXCreateMesh(c.faces, c.vertices, D3DXMESH_32BIT | D3DXMESH_MANAGED, kMeshElements, device, &mesh),
                  D3DERR_INVALIDCALL)
            << c.faces << " faces, " << c.vertices << " vertices";
        EXPECT_EQ(mesh, nullptr);
    }
}

TEST_F(D3DX, MeshAdjacencyMergesVerticesWithinEpsilon) {
    ID3DXMesh* mesh = SplitSquare(device);
    // Three entries per face: entry 3 * f + e is the face across the edge from corner e to the
    // next corner.
    uint32_t adjacency[6];
    // An epsilon of zero still merges vertices whose positions are exactly equal, as the split
    // corners' are.
    ASSERT_EQ(mesh->GenerateAdjacency(0.0f, adjacency), D3D_OK);
    // Face 0's edge 1 (vertex 1 to 2) is face 1's edge 2 (vertex 5 to 3) by position.
    EXPECT_EQ(adjacency[1], 1u);
    EXPECT_EQ(adjacency[5], 0u);
    // All ones means that no face lies across this edge.
    EXPECT_EQ(adjacency[0], 0xFFFFFFFFu);
    EXPECT_EQ(mesh->Release(), 0u);
}

// The faces get attributes 5 and 2, so sorting has to swap them; the test then follows the swap
// through each output.
TEST_F(D3DX, MeshOptimizeSortsFacesByAttribute) {
    ID3DXMesh* mesh = SplitSquare(device);
    uint32_t* attributes = nullptr;
    mesh->LockAttributeBuffer(0, &attributes);
    attributes[0] = 5;
    attributes[1] = 2;
    mesh->UnlockAttributeBuffer();
    uint32_t adjacency[6], adjacencyOut[6], faceRemap[2];
    mesh->GenerateAdjacency(0.0f, adjacency);
    ID3DXBuffer* vertexRemap = nullptr;
    ID3DXMesh* optimized = nullptr;
    ASSERT_EQ(mesh->Optimize(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_DONOTSPLIT | D3DXMESH_MANAGED,
                             adjacency, adjacencyOut, faceRemap, &vertexRemap, &optimized),
              D3D_OK);
    // The entry for a new face holds its old number: the face with attribute 2, old face 1, now
    // comes first.
    EXPECT_EQ(faceRemap[0], 1u);
    EXPECT_EQ(faceRemap[1], 0u);
    const uint32_t* remap = static_cast<const uint32_t*>(vertexRemap->GetBufferPointer());
    // Vertices are renumbered along with their faces, so new vertices 0 to 2 are the old 3 to 5.
    EXPECT_EQ(std::vector<uint32_t>(remap, remap + 6), (std::vector<uint32_t>{3, 4, 5, 0, 1, 2}));
    EXPECT_EQ(adjacencyOut[2], 1u) << "face 1, now first, meets face 0, now second";
    optimized->LockAttributeBuffer(0, &attributes);
    EXPECT_EQ(attributes[0], 2u);
    optimized->UnlockAttributeBuffer();
    uint16_t* indices = nullptr;
    optimized->LockIndexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&indices));
    // The swapped faces again count from 0 to 5, because the vertices moved in step with the
    // indices.
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    optimized->UnlockIndexBuffer();
    vertexRemap->Release();
    EXPECT_EQ(optimized->Release(), 0u);
    EXPECT_EQ(mesh->Release(), 0u);
}

// Misses of a first-in first-out cache of `size` vertices per triangle.
double AverageCacheMisses(const std::vector<uint32_t>& indices, size_t size) {
    // A hit leaves a vertex where it is in the queue; only misses add to it, and the oldest entry
    // drops out once there are more than size.
    std::deque<uint32_t> cache;
    size_t misses = 0;
    for (uint32_t v : indices)
        if (std::find(cache.begin(), cache.end(), v) == cache.end()) {
            ++misses;
            cache.push_back(v);
            if (cache.size() > size)
                cache.pop_front();
        }
    // The indices must hold at least one triangle. For 0 1 2, 1 3 2 with room for 16 there are 4
    // misses over 2 triangles, so 2.0; the worst possible result is 3.
    return double(misses) / double(indices.size() / 3);
}

TEST_F(D3DX, MeshOptimizeOrdersEachAttributeRunForTheVertexCache) {
    // A 16 x 16 grid of shared vertices, its faces shuffled, the left half attribute 1.
    constexpr uint32_t n = 16, faces = 2 * n * n, vertices = (n + 1) * (n + 1);
    // Three vertex numbers, then the face's attribute.
    std::vector<std::array<uint32_t, 4>> tris;
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            // The cell's corners: a, b to its right, c one row on and d opposite a. The first cell
            // has 0, 1, 17 and 18, and its faces are 0 1 18 and 0 18 17.
            const uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            tris.push_back({a, b, d, x < n / 2 ? 1u : 0u});
            tris.push_back({a, d, c, x < n / 2 ? 1u : 0u});
        }
    std::mt19937 random(7);
    std::shuffle(tris.begin(), tris.end(), random);
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMesh(faces, vertices, D3DXMESH_MANAGED, kMeshElements, device, &mesh), D3D_OK);
    uint16_t* index = nullptr;
    uint32_t* attributes = nullptr;
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&index));
    mesh->LockAttributeBuffer(0, &attributes);
    // Keeps the shuffled order, for the cache comparison at the end.
    std::vector<uint32_t> before;
    for (uint32_t f = 0; f < faces; ++f) {
        for (int k = 0; k < 3; ++k) {
            index[3 * f + k] = uint16_t(tris[f][k]);
            before.push_back(tris[f][k]);
        }
        attributes[f] = tris[f][3];
    }
    mesh->UnlockAttributeBuffer();
    mesh->UnlockIndexBuffer();
    uint32_t faceRemap[faces];
    ID3DXMesh* optimized = nullptr;
    // Both adjacency arrays and the vertex remap are null, so Optimize has to manage without them.
    ASSERT_EQ(mesh->Optimize(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_DONOTSPLIT | D3DXMESH_MANAGED,
                             nullptr, nullptr, faceRemap, nullptr, &optimized),
              D3D_OK);
    ASSERT_EQ(optimized->GetNumVertices(), vertices) << "no vertex is split";
    optimized->LockIndexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&index));
    optimized->LockAttributeBuffer(D3DLOCK_READONLY, &attributes);
    // Copied while the buffers are locked, since the pointers are not to be used after the unlock.
    std::vector<uint32_t> after(index, index + 3 * faces);
    std::vector<uint32_t> newAttributes(attributes, attributes + faces);
    optimized->UnlockAttributeBuffer();
    optimized->UnlockIndexBuffer();
    EXPECT_TRUE(std::is_sorted(newAttributes.begin(), newAttributes.end()));
    // Each new face is its old face with renumbered vertices: map the new numbers back through a
    // face's first use and compare whole triangles.
    std::vector<uint32_t> seen(faces, 0);
    // All ones marks a new vertex not met yet; real numbers stay below 289.
    std::vector<uint32_t> oldOfNew(vertices, 0xFFFFFFFFu);
    for (uint32_t f = 0; f < faces; ++f) {
        // Must stop the test on failure, because the value indexes seen and tris next.
        ASSERT_LT(faceRemap[f], faces);
        ++seen[faceRemap[f]];
        EXPECT_EQ(newAttributes[f], tris[faceRemap[f]][3]);
        for (int k = 0; k < 3; ++k) {
            // The first use of a new vertex records the old one it stands for, and later uses must
            // agree. Corners are compared by position in the face, so a rotated triangle fails as
            // well.
            uint32_t& old = oldOfNew[after[3 * f + k]];
            if (old == 0xFFFFFFFFu)
                old = tris[faceRemap[f]][k];
            EXPECT_EQ(old, tris[faceRemap[f]][k]) << "face " << f;
        }
    }
    // 512 faces were counted into 512 entries, so if each entry is 1, no face was lost or
    // repeated.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1u), std::ptrdiff_t(faces)) << "the faces are a permutation";
    const double shuffled = AverageCacheMisses(before, 16), ordered = AverageCacheMisses(after, 16);
    // With 289 vertices and 512 faces, loading each vertex just once would give about 0.56, so
    // 0.75 allows some misses beyond that.
    EXPECT_LT(ordered, 0.75) << "shuffled " << shuffled;
    // Confirms that the shuffled order really was poor, so that the good figure is the work of
    // Optimize.
    EXPECT_GT(shuffled, 1.5);
    optimized->Release();
    mesh->Release();
}

TEST_F(D3DX, TangentFramesFollowTheTextureCoordinates) {
    ID3DXMesh* mesh = SplitSquare(device);
    // As the scenery meshes ask: u partials into BINORMAL 0, v partials into TANGENT 0, no normal.
    ASSERT_EQ(D3DXComputeTangentFrameEx(mesh, D3DDECLUSAGE_TEXCOORD, 0, D3DDECLUSAGE_BINORMAL, 0, D3DDECLUSAGE_TANGENT,
                                        0, D3DX_DEFAULT, 0, D3DXTANGENT_GENERATE_IN_PLACE, nullptr, 0.01f, 0.25f, 0.01f,
                                        nullptr, nullptr),
              D3D_OK);
    MeshVertex* v = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&v));
    // Position is (2u, 3v, 0), so the partials are (2, 0, 0) and (0, 3, 0). The expected 1 shows
    // that they are stored at unit length, not at 2 and 3.
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].binormal[0], 1.0f) << i;
        EXPECT_FLOAT_EQ(v[i].tangent[1], 1.0f) << i;
        EXPECT_FLOAT_EQ(v[i].tangent[0], 0.0f) << i;
    }
    mesh->UnlockVertexBuffer();
    // kMeshElements declares texture coordinate 0 only, so asking for index 1 must be refused.
    EXPECT_EQ(D3DXComputeTangentFrameEx(mesh, D3DDECLUSAGE_TEXCOORD, 1, D3DDECLUSAGE_BINORMAL, 0, D3DDECLUSAGE_TANGENT,
                                        0, D3DX_DEFAULT, 0, D3DXTANGENT_GENERATE_IN_PLACE, nullptr, 0, 0, 0, nullptr,
                                        nullptr),
              D3DERR_INVALIDCALL)
        << "no second texture coordinate";
    EXPECT_EQ(mesh->Release(), 0u);
}

} // namespace
