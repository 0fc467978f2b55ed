// The sail-label texture: the layout of the three images from their sizes, nothing to draw, and the
// real font's text against Pillow drawing the same font file at the same pixel size.
#include "SimObj/SimBoat.h"
#include "SimObj/SimLabelTexture.h"

#include "bitmap/Bmp32.h"
#include "platform/gdi/Gdi.h"
#include "support/RunTool.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

struct LayoutCase {
    SIZE first, second, picture;
    int32_t width, height, y2, y3;
};

TEST(SimLabelLayout, ImagesStackWithGapsOnlyBeforeWhatFollowsAndSizesRoundUpToPowersOfTwo) {
    const LayoutCase cases[] = {
        {{100, 30}, {0, 0}, {0, 0}, 128, 32, 30, 30},     // one text: no gap after it
        {{100, 30}, {40, 20}, {0, 0}, 128, 64, 34, 54},   // a gap before the second text only
        {{100, 30}, {0, 0}, {64, 16}, 128, 64, 30, 34},   // empty second text: one gap, before the picture
        {{0, 0}, {40, 20}, {200, 50}, 256, 128, 4, 28},    // empty first text
        {{128, 32}, {0, 0}, {0, 0}, 128, 32, 32, 32},     // powers of two stay
    };
    for (const LayoutCase& c : cases) {
        const SSimLabelLayout l = SimLabelLayout(c.first, c.second, c.picture);
        EXPECT_EQ(l.width, c.width) << c.first.cx << " " << c.second.cx;
        EXPECT_EQ(l.height, c.height) << c.first.cx << " " << c.second.cx;
        EXPECT_EQ(l.y2, c.y2) << c.first.cx << " " << c.second.cx;
        EXPECT_EQ(l.y3, c.y3) << c.first.cx << " " << c.second.cx;
    }
    const SSimLabelLayout one = SimLabelLayout({100, 30}, {0, 0}, {0, 0});
    EXPECT_FLOAT_EQ(one.rects[kLabelFirstText].z, 100.0f / 128);
    EXPECT_FLOAT_EQ(one.rects[kLabelFirstText].w, 30.0f / 32);
    EXPECT_EQ(one.rects[kLabelFirstText].x, 0);
    EXPECT_EQ(one.rects[kLabelFirstText].y, 0);
    EXPECT_FLOAT_EQ(one.ratios[kLabelFirstText], 100.0f / 30);
    EXPECT_EQ(one.ratios[kLabelSecondText], 0);
    const SSimLabelLayout all = SimLabelLayout({100, 30}, {40, 20}, {64, 16});
    EXPECT_FLOAT_EQ(all.rects[kLabelSecondText].y, 34.0f / 128);
    EXPECT_FLOAT_EQ(all.rects[kLabelPicture].w, (58.0f + 16) / 128);
    EXPECT_FLOAT_EQ(all.ratios[kLabelPicture], 4);
}

TEST(SimLabelLayout, NothingToDrawLeavesEverythingZero) {
    for (const SIZE& picture : {SIZE{0, 0}, SIZE{10, 0}, SIZE{0, 10}}) {
        const SSimLabelLayout l = SimLabelLayout({0, 0}, {0, 0}, picture);
        EXPECT_EQ(l.width, 0);
        EXPECT_EQ(l.height, 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(l.rects[i].z, 0);
            EXPECT_EQ(l.ratios[i], 0);
        }
    }
}

class SimLabelTextureTest : public StartedLibrary {};

TEST_F(SimLabelTextureTest, ABoatWithoutTextsOrPictureHasNoLabelImages) {
    CSimBoat boat(nullptr, StrW(), StrW(), nullptr, RECT{});
    EXPECT_EQ(boat.labelTexture, nullptr);
    EXPECT_EQ(boat.labelLayout.width, 0);
    CSimBoat labelled(nullptr, StrW(u"NED"), StrW(u"059"), nullptr, RECT{});
    EXPECT_GT(labelled.labelLayout.ratios[kLabelFirstText], 1);
    // Sail labels pick their image by type: 0 the second text, 1 the first, 2 the picture.
    EXPECT_EQ(labelled.GetLabelRect(1).y, 0);
    EXPECT_GT(labelled.GetLabelRect(0).y, 0);
    EXPECT_EQ(labelled.GetLabelAspect(2), 0);
    EXPECT_EQ(labelled.GetLabelAspect(1), labelled.labelLayout.ratios[kLabelFirstText]);
}

TEST_F(SimLabelTextureTest, ThePictureKeepsItsOwnColoursBelowTheTexts) {
    CBmp32 picture(8, 4, false);
    picture.Fill(0x80FF0000);
    CBmp32 bitmap(1, 1, false);
    SSimLabelLayout layout;
    ASSERT_TRUE(SimLabelBitmapBuild(bitmap, StrW(), StrW(), &picture, RECT{2, 1, 6, 3}, 1, layout));
    // The gap before the picture stands even without a text above it.
    EXPECT_EQ(layout.y3, 4);
    EXPECT_EQ(layout.width, 4);
    EXPECT_EQ(layout.height, 8);
    EXPECT_EQ(bitmap.GetScanLine(5)[3], 0x80FF0000u);
    EXPECT_EQ(bitmap.GetScanLine(0)[0], 0x00FFFFFFu) << "no text: white without coverage";
}

// Pillow draws the text at the same baseline with the same face and pixels per em and reports the
// ink box and the summed coverage.
const char kPillowText[] = R"(
import sys
from PIL import Image, ImageDraw, ImageFont
path, ppem, baseline, width, height = sys.stdin.readline().split()
text = sys.stdin.readline().rstrip('\n')
font = ImageFont.truetype(path, int(ppem))
image = Image.new('L', (int(width), int(height)), 0)
ImageDraw.Draw(image).text((0, int(baseline)), text, fill=255, font=font, anchor='ls')
box = image.getbbox()
print(box[0], box[1], box[2], box[3], sum(image.getdata()))
)";

TEST_F(SimLabelTextureTest, TheTextsInkAndCoverageMatchPillowsWithTheSameFont) {
    const StrW text(u"NED 059");
    CBmp32 bitmap(1, 1, false);
    SSimLabelLayout layout;
    ASSERT_TRUE(SimLabelBitmapBuild(bitmap, text, StrW(), nullptr, RECT{}, 1, layout));
    HFONT font = SimLabelFontCreate(1);
    CBmp32 scratch(1, 1, false);
    HDC dc = scratch.DCCreate();
    SelectFont(dc, font);
    TEXTMETRICW metrics;
    ASSERT_TRUE(GetTextMetricsW(dc, metrics));
    SelectFont(dc, nullptr);
    scratch.DCRelease();
    DeleteFont(font);
    int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int64_t coverage = 0;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
            const uint32_t alpha = bitmap.GetScanLine(y)[x] >> 24;
            coverage += alpha;
            if (alpha > 0) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
        }
    TempFolder folder;
    const std::string script = folder.Path("text.py");
    std::ofstream(script) << kPillowText;
    std::ostringstream input;
    input << "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf "
          << metrics.tmHeight - metrics.tmInternalLeading << ' ' << metrics.tmAscent << ' ' << bitmap.GetWidth() << ' '
          << bitmap.GetHeight() << "\nNED 059\n";
    std::string output;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + script + "'", input.str(), output), 0) << "python3-pil missing";
    std::istringstream result(output);
    int32_t pl, pt, pr, pb;
    int64_t pillowCoverage;
    ASSERT_TRUE(result >> pl >> pt >> pr >> pb >> pillowCoverage) << output;
    // Both rasterise FreeType outlines: the ink may differ by a pixel of hinting and rounding.
    EXPECT_NEAR(left, pl, 1);
    EXPECT_NEAR(top, pt, 1);
    EXPECT_NEAR(right, pr, 1);
    EXPECT_NEAR(bottom, pb, 1);
    EXPECT_NEAR(double(coverage), double(pillowCoverage), 0.03 * double(pillowCoverage));
}

} // namespace
