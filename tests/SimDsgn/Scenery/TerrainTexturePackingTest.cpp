// Channel copies and the packing of diffuse and normal textures into DDS files.
#include "SimDsgn/Scenery/TerrainTexturePacking.h"

#include "SimDsgn/Scenery/DsgnSceneryFixture.h"

#include "Q3D/Q3DTextures.h"
#include "bitmap/Bmp32.h"
#include "foundation/io/Files.h"
#include "support/RunTool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using namespace dsgnscenerytest;

// Checks the copying and filling of single channels in 32-bit bitmaps, then the packing of source
// images into DDS files. The packing tests mostly take one path: write a PNG with known texels,
// pack it, read the format code from the DDS header, and have the device decode the top level for
// comparison. Others cover an unreadable source and a device without DXT5. The last test measures
// the packer's loss against a separate encoder run from a Python script.
struct ChannelCase {
    int32_t source, destination;
    uint32_t expected;
};

// Source pixel: alpha 0x80, red 0xC0, green 0x40, blue 0x20 (average 0x60); destination 0x11223344.
TEST(BitmapChannels, CopyMovesOnlyTheNamedChannelsOverTheSourceArea) {
    // Channel 0 stands for the three colours, 1 to 4 for red, green, blue and alpha. Reading 0
    // into a single channel gives the average, (0xC0 + 0x40 + 0x20) / 3 = 0x60, while a single
    // channel read into 0 lands in all three colours. 0 to 0 copies colour by colour and leaves
    // the destination's alpha at 0x11.
    const ChannelCase cases[] = {
        {0, 0, 0x11C04020}, {1, 0, 0x11C0C0C0}, {4, 0, 0x11808080}, {0, 4, 0x60223344},
        {0, 1, 0x11603344}, {2, 3, 0x11223340}, {4, 4, 0x80223344}, {3, 2, 0x11222044},
    };
    for (const ChannelCase& c : cases) {
        // The destination is one column wider and one row taller than the source, so pixel 1 of
        // row 0 is the last one covered; its right-hand neighbour and the row below must stay as
        // filled.
        CBmp32 source(2, 1, false), destination(3, 2, false);
        source.Fill(0x80C04020);
        destination.Fill(0x11223344);
        CopyBitmapChannel(&source, &destination, c.source, c.destination);
        EXPECT_EQ(destination.GetScanLine(0)[1], c.expected) << c.source << " -> " << c.destination;
        EXPECT_EQ(destination.GetScanLine(0)[2], 0x11223344u) << "outside the source";
        EXPECT_EQ(destination.GetScanLine(1)[0], 0x11223344u) << "outside the source";
    }
}

TEST(BitmapChannels, FillSetsOneChannelOrTheThreeColours) {
    // ChannelCase is reused with other meanings here: source holds the channel to fill and
    // destination the value, 7.
    const ChannelCase cases[] = {{0, 7, 0x11070707}, {1, 7, 0x11073344}, {2, 7, 0x11220744}, {3, 7, 0x11223307},
                                 {4, 7, 0x07223344}};
    for (const ChannelCase& c : cases) {
        CBmp32 bitmap(2, 2, false);
        bitmap.Fill(0x11223344);
        FillBitmapChannel(&bitmap, uint8_t(c.destination), c.source);
        EXPECT_EQ(bitmap.GetScanLine(1)[1], c.expected) << "channel " << c.source;
    }
}

// Reads the format code at byte 84: 4 bytes of magic, 72 of header fields, then 8 into the pixel
// format block. If the file can't be read the result is four zero bytes, which match none of the
// expected codes.
std::string DdsFourCC(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char code[4] = {};
    in.seekg(84);
    in.read(code, 4);
    return std::string(code, 4);
}

class TerrainPacking : public DsgnSceneryTest {
protected:
    CQ3DTextureManager* Textures() { return device->GetTextureManager(); }
    // The file's top level as the device decodes it.
    std::vector<uint32_t> Decoded(const std::string& path, int* width = nullptr) {
        CQ3DTexture* texture = Textures()->LoadTexture(Wide(path), D3DFMT_UNKNOWN, 0, 0, false);
        CBmp32 bitmap(0, 0, false);
        texture->CopyToBitmap(&bitmap, 0);
        Textures()->ReleaseTexture(texture);
        if (width)
            *width = bitmap.GetWidth();
        return std::vector<uint32_t>(bitmap.GetPixels(), bitmap.GetPixels() + bitmap.GetWidth() * bitmap.GetHeight());
    }
};

// Shift 24 picks alpha, 16 red, 8 green and 0 blue.
int PixelChannel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

TEST_F(TerrainPacking, ASpecularTextureAloneGivesItsAverageAsAlphaOverTheFlatNormal) {
    // Alpha is the mean of the three colours: (255 + 0 + 0) / 3 = 85, and (10 + 20 + 40) / 3 =
    // 23.3, stored as 23.
    struct {
        uint8_t r, g, b;
        int alpha;
        int width, height; // blocks of 4 x 4 texels, and sizes that cut them
    } cases[] = {{90, 90, 90, 90, 8, 8}, {255, 0, 0, 85, 13, 7}, {10, 20, 40, 23, 1, 2}};
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFlatPng(Source("spec.png"), c.width, c.height, c.r, c.g, c.b));
        int32_t error = -1;
        PackNormalTexture(Textures(), StrW(), Wide(Source("spec.png")), Wide(Generated("n.dds")), &error);
        ASSERT_EQ(error, 0);
        // DXT1 would keep one alpha bit: below 128 every texel would turn black.
        EXPECT_EQ(DdsFourCC(Generated("n.dds")), "DXT5");
        for (uint32_t p : Decoded(Generated("n.dds"))) {
            // Alpha must be exact because DXT5 keeps 8-bit alpha endpoints, so a flat block loses
            // nothing. Five-bit red moves in steps of about 8 and six-bit green of about 4, hence
            // tolerances of half a step; blue 255 is the top code and comes back whole.
            ASSERT_EQ(PixelChannel(p, 24), c.alpha);
            // 127, 127, 255 through the 5- and 6-bit endpoints of a block.
            ASSERT_NEAR(PixelChannel(p, 16), 127, 4);
            ASSERT_NEAR(PixelChannel(p, 8), 127, 2);
            ASSERT_EQ(PixelChannel(p, 0), 255);
        }
    }
}

TEST_F(TerrainPacking, ABumpTextureAloneIsOpaqueDxt1AndDiffuseLosesItsAlpha) {
    // The 256 texels take the alpha values 0 to 255 once each, so source alpha that leaked into
    // either file would show against the 255 expected below.
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (size_t k = 0; k < rgba.size(); k += 4)
        rgba[k] = 200, rgba[k + 1] = 40, rgba[k + 2] = 120, rgba[k + 3] = uint8_t(k / 4);
    ASSERT_TRUE(WriteRgbaPng(Source("src.png"), 16, 16, rgba));
    int32_t error = -1;
    PackNormalTexture(Textures(), Wide(Source("src.png")), StrW(), Wide(Generated("n.dds")), &error);
    ASSERT_EQ(error, 0);
    PackDiffuseTexture(Textures(), Wide(Source("src.png")), Wide(Generated("d.dds")), &error);
    ASSERT_EQ(error, 0);
    for (const char* name : {"n.dds", "d.dds"}) {
        EXPECT_EQ(DdsFourCC(Generated(name)), "DXT1") << name;
        for (uint32_t p : Decoded(Generated(name))) {
            ASSERT_EQ(PixelChannel(p, 24), 255) << name;
            ASSERT_NEAR(PixelChannel(p, 16), 200, 4) << name;
            ASSERT_NEAR(PixelChannel(p, 8), 40, 2) << name;
            ASSERT_NEAR(PixelChannel(p, 0), 120, 4) << name;
        }
    }
}

TEST_F(TerrainPacking, ASpecularTextureOfAnotherSizeIsResampledToTheBumps) {
    ASSERT_TRUE(WriteFlatPng(Source("bump.png"), 8, 8, 60, 70, 250));
    // The specular image differs in width, height and aspect. Being flat, it stays 200 under any
    // averaging filter, so alpha can be compared exactly, while the size has to come from the bump
    // texture.
    ASSERT_TRUE(WriteFlatPng(Source("spec.png"), 32, 16, 200, 200, 200));
    int32_t error = -1;
    PackNormalTexture(Textures(), Wide(Source("bump.png")), Wide(Source("spec.png")), Wide(Generated("n.dds")),
                      &error);
    ASSERT_EQ(error, 0);
    int width = 0;
    const std::vector<uint32_t> pixels = Decoded(Generated("n.dds"), &width);
    EXPECT_EQ(width, 8);
    // Asserted before the loop, which would pass on an empty result without checking a texel.
    ASSERT_EQ(pixels.size(), 64u);
    for (uint32_t p : pixels) {
        ASSERT_EQ(PixelChannel(p, 24), 200);
        ASSERT_NEAR(PixelChannel(p, 16), 60, 4); // the bump's colours are kept
        ASSERT_NEAR(PixelChannel(p, 0), 250, 4);
    }
}

TEST_F(TerrainPacking, AnUnreadableSourceThrowsAndWritesNothing) {
    std::ofstream(Source("bad.png")) << "not an image";
    int32_t error = 0;
    EXPECT_ANY_THROW(PackDiffuseTexture(Textures(), Wide(Source("bad.png")), Wide(Generated("d.dds")), &error));
    EXPECT_ANY_THROW(
        PackNormalTexture(Textures(), StrW(), Wide(Source("bad.png")), Wide(Generated("n.dds")), &error));
    EXPECT_FALSE(files::FileExists(Wide(Generated("d.dds"))));
    EXPECT_FALSE(files::FileExists(Wide(Generated("n.dds"))));
}

class PackingWithoutDxt5 : public DsgnSceneryTest {
protected:
    // googletest constructs the fixture before it calls SetUp, so the missing format is already
    // listed by then.
    PackingWithoutDxt5() { missingTextures = {D3DFMT_DXT5}; }
};

TEST_F(PackingWithoutDxt5, ANormalTextureNeedingAlphaReportsTheDeviceAndSavesNothing) {
    ASSERT_TRUE(WriteFlatPng(Source("spec.png"), 8, 8, 90, 90, 90));
    ASSERT_TRUE(WriteFlatPng(Source("bump.png"), 8, 8, 90, 90, 90));
    // Starting at 0 means the failure code has to come from the call. A format the device lacks is
    // reported through error, unlike an unreadable source, which throws.
    int32_t error = 0;
    CQ3DTextureManager* textures = device->GetTextureManager();
    PackNormalTexture(textures, StrW(), Wide(Source("spec.png")), Wide(Generated("n.dds")), &error);
    EXPECT_EQ(error, D3DERR_NOTAVAILABLE);
    EXPECT_FALSE(files::FileExists(Wide(Generated("n.dds"))));
    // An opaque one still goes as DXT1.
    PackNormalTexture(textures, Wide(Source("bump.png")), StrW(), Wide(Generated("n.dds")), &error);
    EXPECT_EQ(error, 0);
}

// ImageMagick decodes the packed "_nm.dds"; numpy builds what it should hold from the sources (PIL) and
// has ImageMagick's own DXT5 coder (a cluster fit after libsquish) encode that: the packed file may
// lose at most one grey level of RMS error more than that encoding does.
class TerrainPackingOracle : public DsgnSceneryTest {};

TEST_F(TerrainPackingOracle, Dxt5NormalTextureMatchesNumpyWithinTheOracleEncodersError) {
    std::mt19937 random(73);
    for (int round = 0; round < 2; ++round) {
        const int w = 32, h = 24;
        std::vector<uint8_t> bump(size_t(w) * h * 4), spec(size_t(w) * h * 4);
        std::uniform_int_distribution<int> noise(-12, 12);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* b = &bump[size_t(y * w + x) * 4];
                uint8_t* s = &spec[size_t(y * w + x) * 4];
                // Clamping comes before the cast because uint8_t wraps: in the specular red below,
                // 8 * 31 + 12 = 260 would become 4.
                b[0] = uint8_t(std::clamp(4 * x + noise(random), 0, 255));
                b[1] = uint8_t(std::clamp(6 * y + noise(random), 0, 255));
                b[2] = uint8_t(std::clamp(230 + noise(random), 0, 255));
                b[3] = 255;
                s[0] = uint8_t(std::clamp(8 * x + noise(random), 0, 255));
                s[1] = uint8_t(std::clamp(100 + 5 * y + noise(random), 0, 255));
                s[2] = uint8_t(std::clamp(round * 120 + noise(random), 0, 255));
                s[3] = uint8_t(random() & 0xFF); // ignored
            }
        ASSERT_TRUE(WriteRgbaPng(Source("bump.png"), w, h, bump));
        ASSERT_TRUE(WriteRgbaPng(Source("spec.png"), w, h, spec));
        int32_t error = -1;
        PackNormalTexture(device->GetTextureManager(), Wide(Source("bump.png")), Wide(Source("spec.png")),
                          Wide(Generated("g_nm.dds")), &error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(DdsFourCC(Generated("g_nm.dds")), "DXT5");
        // The script gets the test folder as its argument and finds the sources there and the
        // packed file under work. mipmaps=0 limits the reference to its top level, and PNG32 has
        // both files decoded to four 8-bit channels, so the RMS covers alpha too. check=True turns
        // a failed convert into a non-zero exit code, which the assertion on RunTool catches. The
        // temporary stream closes with this statement, so the script is complete before it runs.
        std::ofstream(Source("oracle.py")) << R"(
import subprocess, sys
import numpy as np
from PIL import Image
d = sys.argv[1]
bump = np.asarray(Image.open(d + '/bump.png').convert('RGB')).astype(np.int32)
spec = np.asarray(Image.open(d + '/spec.png').convert('RGB')).astype(np.int32)
ref = np.zeros(bump.shape[:2] + (4,), np.uint8)
ref[..., :3] = bump
ref[..., 3] = spec.sum(axis=2) // 3
Image.fromarray(ref, 'RGBA').save(d + '/ref.png')
def run(*args):
    subprocess.run(['convert', *args], check=True)
run(d + '/ref.png', '-define', 'dds:compression=dxt5', '-define', 'dds:mipmaps=0', d + '/ref.dds')
run(d + '/ref.dds', 'PNG32:' + d + '/ref_back.png')
run(d + '/work/g_nm.dds', 'PNG32:' + d + '/ours_back.png')
def rms(path):
    back = np.asarray(Image.open(path).convert('RGBA')).astype(np.float64)
    return np.sqrt(np.mean((back - ref.astype(np.float64)) ** 2))
print(rms(d + '/ours_back.png'), rms(d + '/ref_back.png'))
)";
        std::string output;
        ASSERT_EQ(RunTool("/usr/bin/python3 '" + Source("oracle.py") + "' '" + folder.Path() + "'", "", output), 0)
            << "imagemagick, python3-numpy or python3-pil missing";
        std::istringstream values(output);
        // If the output holds no numbers, oracle keeps -1 and the next assertion shows the output;
        // a real RMS can't be negative.
        double ours = -1, oracle = -1;
        values >> ours >> oracle;
        ASSERT_GE(oracle, 0) << output;
        EXPECT_LE(ours, oracle + 1) << "ours " << ours << ", ImageMagick " << oracle;
    }
}

} // namespace
