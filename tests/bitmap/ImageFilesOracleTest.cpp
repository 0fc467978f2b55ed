// BMP, PCX and TGA files written by ImageMagick and netpbm decode to the pixels those programs read
// back; our BMP files read the same in ImageMagick and GDAL; reduced reads equal a reduction of the
// full read.
#include "bitmap/BmpFile.h"
#include "bitmap/ImageFrame.h"
#include "bitmap/ImageScale.h"
#include "bitmap/PcxFile.h"
#include "bitmap/PixelFormat.h"
#include "bitmap/TgaFile.h"

#include "support/BmpBytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A picture as RGB bytes, top row first.
struct Rgb {
    // In pixels; the count of bytes in `rgb` is width * height * 3.
    int32_t width = 0, height = 0;
    // Rows follow one another with no padding, so pixel (x, y) begins at 3 * (y * width + x). The
    // comparisons below index it that way.
    Bytes rgb;
};

// With pipefail a pipeline fails when any of its stages does; otherwise a failed pnmquant could
// hide behind the status of the program after it. The command is put inside double quotes, so it
// may hold single quotes, as the paths from Expand do, but no double quotes of its own.
bool Shell(const std::string& command) { return std::system(("bash -o pipefail -c \"" + command + "\"").c_str()) == 0; }

// P5 or P6 with maxval 255.
Rgb ReadPnm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    Rgb out;
    // Stays 0 if the header can't be parsed, so the maxval check below also reports a reference
    // file that is absent or empty.
    int32_t max = 0;
    in >> magic >> out.width >> out.height >> max;
    // Exactly one whitespace byte parts the maxval from the raster. Skipping more, as >> would,
    // could swallow first pixels whose values happen to be whitespace codes such as 10 or 32.
    in.get();
    EXPECT_EQ(max, 255) << path;
    // Anything that isn't P6 is taken to have one grey byte per pixel.
    const int channels = magic == "P6" ? 3 : 1;
    Bytes raw(size_t(out.width) * out.height * channels);
    in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()));
    // Grey is spread over three equal channels (0x40 becomes 40 40 40), so callers compare grey
    // and colour references in the same way.
    for (size_t i = 0; i < raw.size(); i += channels)
        for (int c = 0; c < 3; ++c)
            out.rgb.push_back(raw[i + (channels == 3 ? c : 0)]);
    return out;
}

void WritePpm(const std::string& path, const Rgb& picture) {
    // Binary mode, so that no pixel byte of value 10 is translated as a line end.
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.rgb.data()), std::streamsize(picture.rgb.size()));
}

// Chooses the header type, the reader and the description function in Load.
enum class Kind { Bmp, Pcx, Tga };

// The result of Load. When `error` isn't 0 before the pixels are read, `argb` is empty and the
// sizes are 0.
struct Loaded {
    // Begins as a failure: Load goes on past the header only if the header reader has written 0
    // here.
    int32_t error = -1;
    // Filled in by the pixel loader, not copied from the description that Load makes for itself,
    // so tests of `file.format` check what the loader reports.
    SSurfaceDesc file = {};
    std::vector<uint32_t> argb; // top row first, A8R8G8B8
    // The size after reduction; `file` is the loader's own description of the file.
    int32_t width = 0, height = 0;
};

// Reads any of the three kinds into A8R8G8B8 rows, reduced by `factor`.
Loaded Load(Kind kind, const StrW& path, int32_t factor = 1) {
    // Three steps whatever the kind: read header and palette, describe the file's rows, then
    // decode into a buffer sized from that description. The same palette array is passed to both
    // readers, since the second doesn't get it from the header.
    Loaded out;
    uint32_t palette[256] = {};
    SSurfaceDesc file = {};
    SBmpHeader bmp;
    SPcxHeader pcx;
    STgaHeader tga;
    int32_t encoding = 0;
    int64_t offset = 0;
    if (kind == Kind::Bmp) {
        BmpLoadHeader(path, bmp, palette, &out.error);
        if (!out.error)
            out.error = BmpFileDescription(bmp, true, file);
    } else if (kind == Kind::Pcx) {
        PcxLoadHeader(path, pcx, palette, &out.error);
        if (!out.error)
            out.error = PcxFileDescription(pcx, file, encoding);
    } else {
        TgaLoadHeader(path, tga, palette, &out.error);
        if (!out.error)
            out.error = TgaFileDescription(tga, file, encoding, offset);
    }
    // Past this point the description is valid, so the sizes below can be trusted to come from the
    // file.
    if (out.error)
        return out;
    // Whole division drops the surplus: 37 x 23 pixels reduced by 5 give 7 x 4.
    out.width = file.width / factor;
    out.height = file.height / factor;
    // A filler that shows up in a comparison if the loader leaves a pixel unwritten; zeros could
    // pass for black.
    out.argb.assign(size_t(out.width) * out.height, 0xDEADBEEFu);
    // Rows are packed without gaps, 4 bytes a pixel, and the last member, 1, asks for the top row
    // first. Callers depend on both when they index `argb` by pixel number.
    SSurfaceDesc dst = {pfA8R8G8B8, out.width * 4, out.width, out.height, 1};
    auto* bytes = reinterpret_cast<uint8_t*>(out.argb.data());
    if (kind == Kind::Bmp)
        BmpLoad(path, bmp, palette, factor, true, bytes, dst, &out.file, nullptr, &out.error);
    else if (kind == Kind::Pcx)
        PcxLoad(path, pcx, palette, factor, bytes, dst, &out.file, &out.error);
    else
        TgaLoad(path, tga, palette, factor, bytes, dst, &out.file, &out.error);
    return out;
}

// A noisy picture with smooth parts, odd-sized so that rows need padding.
Rgb MakePicture(int32_t width, int32_t height, uint32_t seed) {
    Rgb p{width, height, {}};
    // A fixed seed gives the same noise on each run, so a failure can be repeated. Sums are cut to
    // a byte and wrap: at x = 20, y = 10, c = 2 the smooth part is 420 + 50 = 470, stored as 214
    // when the noise is 0.
    std::mt19937 random(seed);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                p.rgb.push_back(uint8_t(x * 7 * (c + 1) + y * 5 + int(random() % 48)));
    return p;
}

// The palette entries of `indices` as 0x00RRGGBB.
std::vector<uint32_t> Colours(const Bytes& indices, const uint32_t* palette) {
    // The top byte is masked off because the reads compared with this result have theirs cleared
    // too. `palette` must reach as far as the largest index.
    std::vector<uint32_t> out;
    for (uint8_t i : indices)
        out.push_back(palette[i] & 0xFFFFFF);
    return out;
}

// Our reads of a palette BMP as 0x00RRGGBB, top row first, each named: the whole-file reader, and the
// strip loader in strips of one and two rows, converted to A8R8G8B8 and in the file's own format.
std::vector<std::pair<std::string, std::vector<uint32_t>>> OurPaletteReads(const StrW& path) {
    // Five reads in all: the whole file, then two formats times two strip heights. They take
    // different paths through the decoder, so each is returned under its name for the caller to
    // compare.
    std::vector<std::pair<std::string, std::vector<uint32_t>>> out;
    Loaded whole = Load(Kind::Bmp, path);
    EXPECT_EQ(whole.error, 0);
    // Alpha is dropped, as the expected colours have none.
    for (uint32_t& p : whole.argb)
        p &= 0xFFFFFF;
    out.push_back({"whole file", whole.argb});
    SBmpHeader header;
    uint32_t palette[256];
    int32_t error = 0;
    BmpLoadHeader(path, header, palette, &error);
    SSurfaceDesc file = {};
    EXPECT_EQ(BmpFileDescription(header, false, file), 0);
    const int32_t w = file.width, h = file.height;
    for (PixelFormat format : {PixelFormat(pfA8R8G8B8), PixelFormat(file.format)}) {
        for (int32_t strip : {1, 2}) {
            // Bottom-up like the file, so that the strips follow one another in memory.
            const int32_t pitch = int32_t(CalcRowPitch(uint32_t(w), PixelGetBits(format), 32));
            SSurfaceDesc dst = {format, pitch, w, h, -1};
            // Filled with a value other than 0, so that pixels the loader should clear but doesn't
            // touch are noticed.
            Bytes pixels(size_t(pitch) * size_t(h), 0xEE);
            CBmpLoader* loader = CBmpLoader::Create(path, header, palette, dst, 1, &error);
            // EXPECT, not ASSERT, because ASSERT can't be used in a function that returns a value.
            // The loop below tests the pointer again for that reason.
            EXPECT_TRUE(loader);
            // The loader keeps its place between calls, so the strips must be read in order. The
            // last one may be shorter: 23 rows in strips of 2 end with a single row.
            for (int32_t done = 0; loader && done < h && error == 0; done += strip)
                loader->Read(pixels.data() + int64_t(done) * pitch, std::min(strip, h - done), nullptr, &error);
            delete loader;
            EXPECT_EQ(error, 0);
            Bytes indices;
            std::vector<uint32_t> rgb;
            // The buffer's last row is the picture's top, so walking backwards gives the top-first
            // order of the other reads.
            for (int32_t y = h - 1; y >= 0; --y) {
                const uint8_t* row = pixels.data() + int64_t(y) * pitch;
                for (int32_t x = 0; x < w; ++x) {
                    // In its own format a file is taken as 8 bits when it is pfP8 and as 4 bits
                    // otherwise, so callers pass those two depths. Four-bit pixels have the left
                    // one in the high half: 0x34 at row[1] gives 3 for x = 2 and 4 for x = 3.
                    if (format == pfA8R8G8B8)
                        rgb.push_back(ReadLE32(row + 4 * x) & 0xFFFFFF);
                    else
                        indices.push_back(format == pfP8 ? row[x] : (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4);
                }
            }
            // Looking the indices up afterwards makes this read comparable with the converted one.
            if (format != pfA8R8G8B8)
                rgb = Colours(indices, palette);
            out.push_back({std::string(format == pfA8R8G8B8 ? "converted" : "own format") + " strips of " +
                               std::to_string(strip),
                           rgb});
        }
    }
    return out;
}

// Brings a reference picture into the form that Colours and OurPaletteReads return: bytes 12 34 56
// become 0x123456.
std::vector<uint32_t> PackedRgb(const Rgb& picture) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
        out.push_back(uint32_t(picture.rgb[i]) << 16 | uint32_t(picture.rgb[i + 1]) << 8 | picture.rgb[i + 2]);
    return out;
}

// Each test has outside programs write or read files in the temporary folder and compares their
// pixels with ours. Commands pass through Expand, then Shell; their results come back through
// ReadPnm, and ours through Load or OurPaletteReads. The file names are fixed, so cases overwrite
// one another's files, and a failed command must end the test before an older file is compared.
class ImageFilesOracle : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        // 37 x 23 makes padding necessary: a 24-bit row has 111 bytes and takes 112 in a BMP.
        picture = MakePicture(37, 23, 16);
        WritePpm(temp.Path("src.ppm"), picture);
    }
    // Replaces {src}, {out} and {ref} by quoted paths. The output name has no extension, so a
    // command has to name the format it writes, as in "BMP3:{out}".
    std::string Expand(std::string command) const {
        for (auto [key, value] : {std::pair{std::string("{src}"), temp.Path("src.ppm")},
                                  {std::string("{out}"), temp.Path("file")},
                                  {std::string("{ref}"), temp.Path("ref.pnm")}}) {
            // Replaces repeated placeholders as well. The loop ends because a path doesn't contain
            // the placeholder it stands for.
            for (size_t at; (at = command.find(key)) != std::string::npos;)
                command.replace(at, key.size(), "'" + value + "'");
        }
        return command;
    }
    Rgb picture;
};

TEST_F(ImageFilesOracle, FilesOfOtherProgramsDecodeToTheirPixels) {
    struct Case {
        // Writes {out} from {src}.
        const char* make;
        Kind kind;
        // Decodes {out} into {ref} with an outside reader, so lossy steps such as colour reduction
        // are in both sides of the comparison.
        const char* reference;
        uint32_t format; // the file's pixel format as we describe it
    } cases[] = {
        {"convert {src} BMP3:{out}", Kind::Bmp, "convert {out} -depth 8 ppm:{ref}", pfR8G8B8},
        {"convert {src} -colors 200 -type Palette BMP3:{out}", Kind::Bmp, "convert {out} -depth 8 ppm:{ref}", pfP8},
        {"convert {src} -colors 16 -type Palette BMP3:{out}", Kind::Bmp, "convert {out} -depth 8 ppm:{ref}", pfP4},
        {"convert {src} -monochrome BMP3:{out}", Kind::Bmp, "convert {out} -depth 8 ppm:{ref}", pfP1},
        {"convert {src} -colors 200 -type Palette -compress RLE BMP3:{out}", Kind::Bmp, "convert {out} -depth 8 ppm:{ref}", pfP8},
        {"convert {src} BMP2:{out}", Kind::Bmp, "convert {out} -depth 8 ppm:{ref}", pfR8G8B8},
        {"ppmtobmp -os2 -bpp 24 {src} > {out}", Kind::Bmp, "bmptopnm {out} > {ref}", pfR8G8B8},
        {"pnmquant 200 {src} | ppmtobmp -os2 -bpp 8 > {out}", Kind::Bmp, "bmptopnm {out} > {ref}", pfP8},
        {"pnmquant 16 {src} | ppmtobmp -windows -bpp 4 > {out}", Kind::Bmp, "bmptopnm {out} > {ref}", pfP4},
        {"convert {src} PCX:{out}", Kind::Pcx, "pcxtoppm {out} > {ref}", pfR8G8B8},
        {"convert {src} -colors 200 -type Palette PCX:{out}", Kind::Pcx, "pcxtoppm {out} > {ref}", pfP8},
        {"pnmquant 16 {src} | ppmtopcx -planes=4 > {out}", Kind::Pcx, "pcxtoppm {out} > {ref}", pfP4},
        {"pnmquant 200 {src} | ppmtopcx -8bit > {out}", Kind::Pcx, "pcxtoppm {out} > {ref}", pfP8},
        {"ppmtopcx -24bit {src} > {out}", Kind::Pcx, "pcxtoppm {out} > {ref}", pfR8G8B8},
        {"ppmtopgm {src} | pgmtopbm | ppmtopcx > {out}", Kind::Pcx, "pcxtoppm {out} > {ref}", pfP1},
        {"convert {src} TGA:{out}", Kind::Tga, "tgatoppm {out} > {ref}", pfR8G8B8},
        {"convert {src} -compress RLE TGA:{out}", Kind::Tga, "tgatoppm {out} > {ref}", pfR8G8B8},
        // ImageMagick reads its own 32-bit and grey files upside down against their bottom-left origin: netpbm
        // reads them as the format says.
        {"convert {src} -alpha set TGA:{out}", Kind::Tga, "tgatoppm {out} > {ref}", pfA8R8G8B8},
        {"convert {src} -colorspace gray TGA:{out}", Kind::Tga, "tgatoppm {out} > {ref}", pfP8},
        {"pnmquant 200 {src} | pamtotga -cmap > {out}", Kind::Tga, "tgatoppm {out} > {ref}", pfP8},
        {"pnmquant 200 {src} | pamtotga -cmap -norle > {out}", Kind::Tga, "tgatoppm {out} > {ref}", pfP8},
        {"pamtotga -rgb {src} > {out}", Kind::Tga, "tgatoppm {out} > {ref}", pfR8G8B8},
        {"pamtotga -rgb -norle {src} > {out}", Kind::Tga, "tgatoppm {out} > {ref}", pfR8G8B8},
        {"ppmtopgm {src} | pamtotga -mono > {out}", Kind::Tga, "tgatoppm {out} > {ref}", pfP8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        // Without stopping here the previous case's file would be decoded again and could pass.
        ASSERT_TRUE(Shell(Expand(c.make)));
        ASSERT_TRUE(Shell(Expand(c.reference)));
        Rgb expected = ReadPnm(temp.Path("ref.pnm"));
        Loaded ours = Load(c.kind, temp.W("file"));
        ASSERT_EQ(ours.error, 0);
        // Checked apart from the pixels: these are converted to 32 bits and wouldn't show which
        // format was recognised.
        EXPECT_EQ(ours.file.format, c.format);
        // The pixel loop indexes the reference by our pixel numbers, so the sizes have to agree
        // first.
        ASSERT_EQ(ours.width, expected.width);
        ASSERT_EQ(ours.height, expected.height);
        // Stops after five bad pixels, which are enough to see a pattern without flooding the log.
        int mismatches = 0;
        for (size_t i = 0; i < ours.argb.size() && mismatches < 5; ++i) {
            uint32_t p = ours.argb[i];
            const uint8_t* e = &expected.rgb[3 * i];
            // Alpha isn't compared, since the reference has none.
            if (((p >> 16) & 0xFF) != e[0] || ((p >> 8) & 0xFF) != e[1] || (p & 0xFF) != e[2]) {
                ++mismatches;
                ADD_FAILURE() << "pixel " << i << ": " << std::hex << p << " vs " << int(e[0]) << " " << int(e[1])
                              << " " << int(e[2]);
            }
        }
    }
}

// Here the 4 bits of a pixel lie together in one plane. The four-plane layout of the same depth is
// read as pfP4 in the test above.
TEST_F(ImageFilesOracle, PackedFourBitPcxHasNoFormat) {
    ASSERT_TRUE(Shell(Expand("pamcut -width 36 {src} | pnmquant 16 | ppmtopcx -packed > {out}")));
    EXPECT_EQ(Load(Kind::Pcx, temp.W("file")).error, 0x80002);
}

TEST_F(ImageFilesOracle, SixteenBitBmpKeepsTheTopBitsOfEachChannel) {
    // A 16-bit uncompressed file by hand: ImageMagick widens 5 bits by replication, we by zero fill.
    const int32_t w = 13, h = 5, pitch = 28;
    // A row is 13 * 2 = 26 bytes, rounded up to 28.
    Bytes file = {'B', 'M'};
    // Appends the low `n` bytes of `v`, lowest first: put(54, 4) adds 36 00 00 00 in hex.
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            file.push_back(uint8_t(v >> (8 * i)));
    };
    // The 14-byte file header and the 40-byte info header put the pixels at 54; the file is 54 +
    // 28 * 5 = 194 bytes long.
    put(54 + pitch * h, 4), put(0, 4), put(54, 4), put(40, 4), put(w, 4), put(h, 4), put(1, 2), put(16, 2);
    put(0, 4), put(pitch * h, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
    std::mt19937 random(5);
    // The noise also fills the two padding bytes of each row and the unused top bit of each pixel;
    // neither may affect the result.
    for (int i = 0; i < pitch * h; ++i)
        file.push_back(uint8_t(random()));
    temp.Write("file", std::string(file.begin(), file.end()));
    ASSERT_TRUE(Shell(Expand("convert {out} -depth 8 ppm:{ref}")));
    Rgb expected = ReadPnm(temp.Path("ref.pnm"));
    Loaded ours = Load(Kind::Bmp, temp.W("file"));
    ASSERT_EQ(ours.error, 0);
    ASSERT_EQ(ours.argb.size() * 3, expected.rgb.size());
    // A channel of 19 is 19 * 8 = 0x98 for us and 0x9C with its top bits repeated below; masking
    // with 0xF8 leaves 0x98 on both sides.
    for (size_t i = 0; i < ours.argb.size(); ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ((ours.argb[i] >> (16 - 8 * c)) & 0xFF, expected.rgb[3 * i + c] & 0xF8u) << i;
}

TEST_F(ImageFilesOracle, SavedBmpReadsTheSameInImageMagickAndGdal) {
    // 24 bits from 32-bit rows, and 8-bit run length from palette rows.
    std::vector<uint32_t> argb(size_t(picture.width) * picture.height);
    Bytes indices(argb.size());
    uint32_t palette[256];
    // The blue byte differs in all 256 entries, so a wrong index always gives a wrong colour.
    // Entry 9 is 0x4D63F6.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = ((i * 37) & 0xFF) << 16 | ((i * 11) & 0xFF) << 8 | (255 - i);
    // The pattern of 7 runs on across rows. As 37 leaves 2 when divided by 7, it shifts from row
    // to row, and row ends cut the runs at different places.
    for (size_t i = 0; i < argb.size(); ++i) {
        const uint8_t* p = &picture.rgb[3 * i];
        argb[i] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        indices[i] = uint8_t(i % 7 < 4 ? 9 : p[0]); // runs and literals
    }
    struct Case {
        const char* name;
        // Points into the vectors above, which must not be resized while the cases are in use.
        const void* rows;
        SSurfaceDesc desc;
        PixelFormat format;
        // The saver's own numbering, not the BMP compression field: 2 asks for 8-bit run length,
        // which the file header records as 1.
        int32_t encoding;
    } cases[] = {
        {"24 bits", argb.data(), {pfA8R8G8B8, picture.width * 4, picture.width, picture.height, 1}, pfR8G8B8, 0},
        {"8-bit run length", indices.data(), {pfP8, picture.width, picture.width, picture.height, 1}, pfP8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t error = -1;
        BmpSave(temp.W("saved.bmp"), static_cast<const uint8_t*>(c.rows), c.desc, c.format, palette, c.encoding,
                nullptr, &error);
        ASSERT_EQ(error, 0);
        ASSERT_TRUE(Shell("convert '" + temp.Path("saved.bmp") + "' -depth 8 ppm:'" + temp.Path("im.ppm") + "'"));
        // Palette files need -expand rgb, or GDAL would write the indices as grey values instead
        // of colours.
        ASSERT_TRUE(Shell(std::string("gdal_translate -q ") + (c.format == pfP8 ? "-expand rgb " : "") + "-of PNM '" +
                          temp.Path("saved.bmp") + "' '" + temp.Path("gdal.ppm") + "'"));
        Rgb im = ReadPnm(temp.Path("im.ppm")), gdal = ReadPnm(temp.Path("gdal.ppm"));
        // Once the two readers agree, checking ImageMagick's pixels against the source speaks for
        // GDAL's too.
        EXPECT_EQ(im.rgb, gdal.rgb);
        ASSERT_EQ(im.rgb.size(), argb.size() * 3);
        for (size_t i = 0; i < argb.size(); ++i) {
            uint32_t expected = c.format == pfP8 ? palette[indices[i]] : argb[i];
            ASSERT_EQ(im.rgb[3 * i], (expected >> 16) & 0xFF) << i;
            ASSERT_EQ(im.rgb[3 * i + 1], (expected >> 8) & 0xFF) << i;
            ASSERT_EQ(im.rgb[3 * i + 2], expected & 0xFF) << i;
        }
        // And back through our reader.
        Loaded back = Load(Kind::Bmp, temp.W("saved.bmp"));
        ASSERT_EQ(back.error, 0);
        for (size_t i = 0; i < argb.size(); ++i)
            ASSERT_EQ(back.argb[i] & 0xFFFFFF, (c.format == pfP8 ? palette[indices[i]] : argb[i]) & 0xFFFFFF) << i;
    }
}

// Escapes that meet the row's end: a delta landing exactly on it (followed by the row's end of line)
// once swallowed the next row, and a four-bit end of line before the row was full left the row below
// in a converted read.
TEST_F(ImageFilesOracle, RunLengthEscapesAtTheRowsEndReadAsImageMagickReadsThem) {
    std::vector<uint32_t> palette(256);
    // With index 0 a visible colour, a skipped pixel read as index 0 differs from one left black.
    // Index 5 is 0x102030 + 0x0F1923 = 0x1F3953.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = (0x102030u + i * 0x030507u) & 0xFFFFFF; // index 0 is a colour too
    struct Case {
        const char* name;
        uint16_t bits;
        int32_t width, height;
        // In the first case {2, 5} writes two 5s, {0, 2, 2, 0} moves two columns on to x = 4, the
        // width, {0, 0} ends that row and {0, 1} the bitmap. In the last, {2, 0x34} writes 3 and
        // 4, and {0, 0} leaves the other three pixels at index 0.
        Bytes data; // rows from the bottom
    } cases[] = {
        {"delta to the row's end", 8, 4, 3, {2, 5, 0, 2, 2, 0, 0, 0, 4, 6, 0, 0, 4, 7, 0, 0, 0, 1}},
        {"delta to the next row's end", 8, 4, 3, {2, 5, 0, 2, 2, 1, 0, 0, 4, 7, 0, 0, 0, 1}},
        {"delta to the end of a padded row", 8, 3, 3, {1, 5, 0, 2, 2, 0, 0, 0, 3, 6, 0, 0, 3, 7, 0, 0, 0, 1}},
        {"four bits, delta to the row's end", 4, 4, 3,
         {2, 0x55, 0, 2, 2, 0, 0, 0, 4, 0x66, 0, 0, 4, 0x77, 0, 0, 0, 1}},
        {"four bits, early end of line", 4, 5, 3, {5, 0x12, 0, 0, 2, 0x34, 0, 0, 0, 3, 0x56, 0x70, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table has as many entries as the depth can address, 256 or 16.
        std::vector<uint32_t> entries(palette.begin(), palette.begin() + (1 << c.bits));
        // Here 1 and 2 are the BMP compression field's values for 8-bit and 4-bit runs.
        Bytes file = bmpbytes::Bmp(c.width, c.height, c.bits, c.bits == 8 ? 1 : 2, entries, c.data);
        temp.Write("file", std::string(file.begin(), file.end()));
        ASSERT_TRUE(Shell(Expand("convert {out} -depth 8 ppm:{ref}")));
        Rgb expected = ReadPnm(temp.Path("ref.pnm"));
        ASSERT_EQ(expected.width, c.width);
        ASSERT_EQ(expected.height, c.height);
        for (const auto& [way, rgb] : OurPaletteReads(temp.W("file")))
            EXPECT_EQ(rgb, PackedRgb(expected)) << way;
    }
}

// Strip-wise saves once ended every strip with an end of bitmap: readers stopped after the first.
TEST_F(ImageFilesOracle, StripSavedRunLengthFileReadsWholeInImageMagick) {
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = ((i * 37) & 0xFF) << 16 | ((i * 11) & 0xFF) << 8 | (255 - i);
    struct Case {
        // The first case divides evenly; the second splits 23 rows into four strips of 5 and one
        // of 3.
        int32_t width, height, strip;
    } cases[] = {{4, 4, 2}, {picture.width, picture.height, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " in strips of " +
                     std::to_string(c.strip));
        Bytes indices(size_t(c.width) * c.height); // top row first
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = uint8_t(i % 7 < 4 ? 9 : picture.rgb[3 * i]); // runs and literals
        SSurfaceDesc source = {pfP8, c.width, c.width, c.height, 1};
        int32_t error = -1;
        // The saver is told the height of the whole picture at the start, as the rows arrive in
        // parts.
        CBmpSaver* saver = CBmpSaver::Create(temp.W("saved.bmp"), source, c.height, pfP8, palette, 2, &error);
        ASSERT_TRUE(saver);
        // The file's rows go bottom-up: the strips of a top-down picture from its last.
        for (int32_t end = c.height; end > 0 && error == 0; end -= c.strip) {
            // For 23 rows in strips of 5 the strips start at rows 18, 13, 8 and 3; the last has
            // min(5, 3) = 3 rows and starts at row 0. The pointer is to the strip's top row.
            const int32_t rows = std::min(c.strip, end);
            saver->Write(indices.data() + int64_t(end - rows) * c.width, rows, nullptr, &error);
        }
        EXPECT_EQ(error, 0);
        // The file appears under its name only with Finish, so this has to come before any reader
        // is run.
        saver->Finish(&error);
        EXPECT_EQ(error, 0);
        delete saver;
        ASSERT_TRUE(Shell("convert '" + temp.Path("saved.bmp") + "' -depth 8 ppm:'" + temp.Path("im.ppm") + "'"));
        Rgb im = ReadPnm(temp.Path("im.ppm"));
        // Indices are kept exactly by the encoding, so the colours must match without tolerance.
        EXPECT_EQ(PackedRgb(im), Colours(indices, palette));
        for (const auto& [way, rgb] : OurPaletteReads(temp.W("saved.bmp")))
            EXPECT_EQ(rgb, Colours(indices, palette)) << way;
    }
}

// A loader reduces rows while it reads them; this holds that path to the result of ImageScale on
// the fully decoded picture, for both row orders and for plain and run-length data.
TEST_F(ImageFilesOracle, ReducedReadsEqualTheReductionOfTheFullRead) {
    struct Case {
        const char* make;
        Kind kind;
    } cases[] = {
        {"convert {src} BMP3:{out}", Kind::Bmp},
        {"convert {src} -colors 200 -type Palette -compress RLE BMP3:{out}", Kind::Bmp},
        {"convert {src} PCX:{out}", Kind::Pcx},
        {"convert {src} -compress RLE TGA:{out}", Kind::Tga},
        {"convert {src} -flip -define tga:image-origin=TopLeft TGA:{out}", Kind::Tga},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        ASSERT_TRUE(Shell(Expand(c.make)));
        Loaded full = Load(c.kind, temp.W("file"));
        ASSERT_EQ(full.error, 0);
        // None of these divides 37 or 23, so there are surplus rows and columns: by 5, two columns
        // and three rows are dropped. In a bottom-up file the surplus rows come first and must be
        // skipped before the averaging starts.
        for (int32_t factor : {2, 3, 5}) {
            Loaded reduced = Load(c.kind, temp.W("file"), factor);
            ASSERT_EQ(reduced.error, 0);
            // Sized from the reduced read, so both pictures have the same count of pixels and can
            // be compared whole, alpha included.
            std::vector<uint32_t> scaled(reduced.argb.size());
            SSurfaceDesc from = {pfA8R8G8B8, full.width * 4, full.width, full.height, 1};
            SSurfaceDesc to = {pfA8R8G8B8, reduced.width * 4, reduced.width, reduced.height, 1};
            ImageScale(scaled.data(), to, full.argb.data(), from, nullptr, factor, false, false);
            EXPECT_EQ(reduced.argb, scaled) << "factor " << factor;
        }
    }
}

} // namespace
