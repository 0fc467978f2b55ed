// A C++ host's use of a chart: a small chart file made with the public tile encoder, loaded with
// RVK2ChartCreate and read through IRVK2Chart, updated with a package of the host's own and converted
// to a BMP file.
#include "HostSupport.h"

#include "korvanel/Charts.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Builds little-endian bytes whatever the machine's own order: the wider writers go through U32,
// which puts out the lowest byte first, so U32(0x02000000) appends 00 00 00 02.
struct Out {
    std::vector<uint8_t> b;
    void U8(uint32_t v) { b.push_back(uint8_t(v)); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            U8(v >> (8 * i));
    }
    // The comma fixes the order: the low word is written before the high one, which together gives
    // eight little-endian bytes.
    void I64(int64_t v) { U32(uint32_t(uint64_t(v))), U32(uint32_t(uint64_t(v) >> 32)); }
    // Copies the bit pattern instead of converting the number, so the reader gets back exactly the
    // same double.
    void F64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        I64(int64_t(bits));
    }
    void Zeros(size_t n) { b.insert(b.end(), n, 0); }
};

// The stored section: payload XOR (0x6B + i), then the XOR of its little-endian words.
std::vector<uint8_t> Seal(std::vector<uint8_t> p) {
    // The mask byte wraps at 256: byte 0 is XORed with 0x6B, byte 148 with 0xFF and byte 149 with
    // 0x00.
    for (size_t i = 0; i < p.size(); ++i)
        p[i] ^= uint8_t(0x6B + i);
    // The check is taken over the masked bytes, so it has to follow the loop above. Four zero
    // bytes become 6B 6C 6D 6E, their check is the same four bytes, and the section is 8 bytes
    // long.
    uint8_t check[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < p.size(); ++i)
        check[i % 4] ^= p[i];
    p.insert(p.end(), check, check + 4);
    return p;
}

// A 200 x 100 chart of one level and one tile on the Dutch grid, titled "Haven".
std::vector<uint8_t> SmallChart() {
    std::vector<uint32_t> pixels(200 * 100, 0xFF3060A0);
    // The encoder writes through a bare pointer, so the buffer gets its full room first and is cut
    // afterwards to the two sizes reported, colour and alpha. Both sizes are needed again for the
    // tile table.
    std::vector<uint8_t> tile(2 + 256 * 832 + 131072);
    uint32_t colour = 0, alpha = 0;
    RVK2TileEncode(pixels.data(), 200, 100, tile.data(), &colour, &alpha);
    tile.resize(colour + alpha);
    Out update;
    update.Zeros(4);
    // Three date fields of 9 bytes each: a two-byte year (0x076B is 1899), month, day and five
    // zero bytes. With the 4 bytes before them the payload is 31 bytes, 35 once sealed.
    for (int i = 0; i < 3; ++i)
        update.U8(0x6B), update.U8(0x07), update.U8(12), update.U8(30), update.Zeros(5); // 30 December 1899
    Out bounds;
    bounds.Zeros(4);
    Out tag;
    tag.U32(0x11111111), tag.Zeros(12); // GUID
    tag.U32(4096), tag.U32(0);
    tag.Zeros(4 * 4);
    // A text is stored as its length in four bytes followed by its characters, so an empty one, as
    // in the next line, is just four zero bytes.
    tag.U32(5), tag.b.insert(tag.b.end(), {'H', 'a', 'v', 'e', 'n'}); // Text1
    tag.Zeros(4 + 2 + 4);                                              // Text2, Number16, Text11
    tag.U8(0xD9), tag.U8(0x07), tag.U8(3), tag.U8(2);                  // 2 March 2009
    tag.Zeros(9 * 4 + 1 + 4 + 4);
    tag.U8(2);
    // Pixels (0, 0) and (200, 100), then their grid positions. 2000 units over 200 pixels and 1000
    // over 100 make 10 units per pixel, and the second grid coordinate falls as the pixel row
    // grows.
    for (double v : {0.0, 0.0, 200.0, 100.0, 100000.0, 500000.0, 102000.0, 499000.0})
        tag.F64(v);
    tag.U8(1), tag.U8(1), tag.U8(0); // RD, Byte1, source format
    const std::vector<uint8_t> u = Seal(update.b), bo = Seal(bounds.b), ta = Seal(tag.b);
    // The fixed header is 176 bytes: 8 of signature, 4 of version, 19 values of 8 and 3 of 4.
    // Adding or dropping a header field moves every position computed from it. The tile data
    // follows the header, then the 16-byte table, then the sealed sections.
    const int64_t table = 176 + int64_t(tile.size()), sections = table + 16;
    Out f;
    f.b = {'Z', 'q', 'v', ' ', 'R', 'V', 'K', '2'};
    f.U32(0x02000000);
    // Positions and sizes have to agree with the order in which the blocks are appended below.
    // Parts this chart lacks get size 0 and the position where the sections begin.
    for (int64_t v : {int64_t(176), int64_t(tile.size()), table, int64_t(16), int64_t(1), sections, int64_t(0),
                      sections, int64_t(0), int64_t(0), sections, int64_t(0), int64_t(0), sections,
                      int64_t(u.size()), sections + int64_t(u.size()), int64_t(bo.size()),
                      sections + int64_t(u.size() + bo.size()), int64_t(ta.size())})
        f.I64(v);
    f.U32(200), f.U32(100), f.U32(1);
    f.b.insert(f.b.end(), tile.begin(), tile.end());
    // The single table row: the tile's position, right behind the header, and its two sizes. It is
    // 8 + 4 + 4 = 16 bytes, the table size given in the header.
    f.I64(176), f.U32(colour), f.U32(alpha);
    // Update, bounds, tag: the order the header positions assume. With sealed sizes of 35 and 8
    // bytes, the bounds start 35 bytes into the sections and the tag 43.
    for (const std::vector<uint8_t>* s : {&u, &bo, &ta})
        f.b.insert(f.b.end(), s->begin(), s->end());
    return f.b;
}

// The host's package: one patch for tile 0 and a name, stored plainly.
class HostSource : public IRVK2UpdateSource {
public:
    // The position alone selects the content: 50 is what HostPackage gives as its name position,
    // and any other position yields the tile patch. A sink that refuses the bytes turns into the
    // error code 6.
    int32_t Transform(int64_t position, IRVK2ItemSink& out) override {
        if (position == 50) // the name
            return out.Append("Notice 1", 8) ? 0 : 6;
        // Pixel 0 of tile 0 becomes 0x102030 (bytes blue, green, red).
        const uint8_t patch[7] = {0, 0, 0, 0, 0x30, 0x20, 0x10};
        return out.Append(patch, 7) ? 0 : 6;
    }
};

// Describes what HostSource delivers, so the two must change together: the name position 50 here
// is the value Transform tests for, and the single tile record matches its single patch.
class HostPackage : public IRVK2UpdatePackage {
public:
    double GetDate() override { return 45000; }
    int32_t GetTileDataForm() override { return 0; }
    int64_t GetBasePosition() override { return 0; }
    int32_t GetTileRecordCount() override { return 1; }
    // The index is ignored because the record count is 1.
    SRVK2UpdateTileRecord GetTileRecord(int32_t) override { return {0, 0, 100}; }
    int64_t GetNamePosition() override { return 50; }
    int32_t GetFormatVersion() override { return 2; }
};

// Gives the chart tests a temporary folder of their own. WriteChart uses one fixed name, so a
// second call in the same test would overwrite the first chart.
class HostCharts : public HostStartedTest {
protected:
    HostTempFolder temp;

    // The chart file small.rvk of these bytes; the caller frees the path.
    StrW* WriteChart(const std::vector<uint8_t>& bytes) {
        // The stream is a local, so it is flushed and closed on return, before a test opens the
        // path.
        std::ofstream out(temp.root + "/small.rvk", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return HostStr(temp.root + "/small.rvk");
    }
};

TEST_F(HostCharts, LoadAndReadThroughTheInterface) {
    const std::vector<uint8_t> bytes = SmallChart();
    StrW* path = WriteChart(bytes);
    uint32_t warnings = 0;
    // Starting from -1 makes the later check for 0 prove that the call really wrote its result.
    int32_t error = -1;
    IRVK2Chart* chart = KvInterfaceOf<IRVK2Chart>(RVK2ChartCreate(path, &warnings, &error));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(error, 0);
    // Together 0x7C. Warnings do not stop a load: this minimal chart raises five of them while the
    // error stays 0.
    EXPECT_EQ(warnings, 0x04u | 0x08 | 0x10 | 0x20 | 0x40);
    EXPECT_TRUE(chart->IsLoaded());
    EXPECT_EQ(chart->GetWidth(), 200);
    EXPECT_EQ(chart->GetHeight(), 100);
    EXPECT_EQ(chart->GetFileVersion(), 0x02000000u);
    EXPECT_EQ(chart->GetFileVersionIndex(), 4);
    EXPECT_EQ(chart->GetFileSize(), int64_t(bytes.size()));
    EXPECT_EQ(chart->GetInfo()->levelCount, 1);
    // The table follows the tile data directly, the same sum SmallChart used to place it.
    EXPECT_EQ(chart->GetInfo()->level0TablePosition, 176 + chart->GetInfo()->level0DataSize);
    EXPECT_GT(chart->GetFileTime(), 116444736000000000ull); // after 1970
    EXPECT_EQ(chart->GetFileName()->length, path->length);
    // GetTitle fills a string that the caller has made, and the caller deletes it afterwards.
    StrW* title = StrWCreate(u"", 0);
    chart->GetTitle(*title);
    EXPECT_EQ(std::u16string(title->chars, size_t(title->length)), u"Haven");
    StrWDelete(title);
    ObjectDelete(reinterpret_cast<KvObject*>(chart));

    StrW* missing = HostStr(temp.root + "/none.rvk");
    // A failed load still answers an object, with the reason in error and IsLoaded false, so it
    // has to be deleted like a loaded one.
    chart = KvInterfaceOf<IRVK2Chart>(RVK2ChartCreate(missing, &warnings, &error));
    ASSERT_NE(chart, nullptr);
    EXPECT_NE(error, 0);
    EXPECT_FALSE(chart->IsLoaded());
    ObjectDelete(reinterpret_cast<KvObject*>(chart));
    StrWDelete(missing);
    StrWDelete(path);
}

// Copies exactly length characters, so the result does not depend on a terminator and outlives the
// string it came from.
std::u16string Text(const StrW* s) { return std::u16string(s->chars, size_t(s->length)); }

// The chart's tag and bounds are read through their interfaces; new ones are built by the host and
// handed to the chart, which rewrites its file and reads them back.
TEST_F(HostCharts, TagAndBoundsReadAndBuiltThroughTheInterface) {
    StrW* path = WriteChart(SmallChart());
    uint32_t warnings = 0;
    int32_t error = -1;
    IRVK2Chart* chart = KvInterfaceOf<IRVK2Chart>(RVK2ChartCreate(path, &warnings, &error));
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(Text(chart->GetTag()->GetText1()), u"Haven");

    IRVK2Tag* tag = KvInterfaceOf<IRVK2Tag>(RVK2TagCreate());
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetNumber1(), 4096);
    EXPECT_EQ(tag->GetByte1(), 1);
    EXPECT_FALSE(tag->IsEqual(*chart->GetTag()));
    StrW* north = HostStr("Noord");
    StrW* link = HostStr("legend.txt");
    // Borrowed from the chart to copy its calibration and reference into the new tag. It is not
    // used after SetTag; the tag is fetched afresh as stored.
    const IRVK2Tag* own = chart->GetTag();
    int32_t count = 0;
    SDouble2 pixel[3], proj[3];
    own->GetCalibration(&count, &pixel[0], &pixel[1], &pixel[2], &proj[0], &proj[1], &proj[2]);
    tag->SetCalibration(count, pixel[0], pixel[1], pixel[2], proj[0], proj[1], proj[2]);
    tag->SetGeodeticRef(*own->GetGeodeticRef());
    tag->SetText1(*own->GetText1());
    tag->SetText2(*north);
    tag->AddLink(1, *north, *link);
    // With the flag false the values passed are not kept: 1.5 goes in and 0.0 is read back.
    tag->SetDatedValues(false, 1.5, 2.5, 3.0);
    EXPECT_EQ(tag->GetDatedValue1(), 0.0);
    // The chart does not take the tag over. The host still owns it and deletes it at the end, as
    // it does the bounds.
    chart->SetTag(tag, 0, &warnings, &error);
    ASSERT_EQ(error, 0);
    const IRVK2Tag* stored = chart->GetTag();
    EXPECT_EQ(Text(stored->GetText2()), u"Noord");
    ASSERT_EQ(stored->GetLinkCount(), 1);
    int32_t key = 0;
    StrW* name = StrWCreate(nullptr, 0);
    StrW* value = StrWCreate(nullptr, 0);
    stored->GetLink(0, &key, name, value);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(Text(value), u"legend.txt");
    // The tag has one link, so index 1 is just past the end. The name still holds the text read
    // from link 0, which shows that the call left the string alone.
    stored->GetLink(1, &key, name, value);
    EXPECT_EQ(Text(name), u"Noord") << "an index outside the links gives nothing";

    IRVK2BoundsTag* bounds = KvInterfaceOf<IRVK2BoundsTag>(RVK2BoundsTagCreate());
    ASSERT_NE(bounds, nullptr);
    // The corners run round the rectangle in order. Indexes 0 to 3 are valid, and GetPoint answers
    // null for 4.
    for (const SDouble2& p : {SDouble2{10, 10}, SDouble2{190, 10}, SDouble2{190, 90}, SDouble2{10, 90}})
        bounds->AddPoint(p);
    EXPECT_TRUE(bounds->IsRectangle());
    EXPECT_EQ(bounds->GetShape(), 1);
    EXPECT_EQ(bounds->GetBounds()->x1, 190.0);
    EXPECT_EQ(bounds->GetPoint(4), nullptr);
    EXPECT_TRUE(bounds->ContainsPoint(SDouble2{100, 50}));
    chart->SetBounds(bounds, nullptr, &warnings, &error);
    ASSERT_EQ(error, 0);
    // The file keeps the polygon on the pixel raster: vertices may move by half a pixel.
    ASSERT_EQ(chart->GetBounds()->GetCount(), 4);
    EXPECT_TRUE(chart->GetBounds()->IsRectangle());
    EXPECT_NEAR(chart->GetBounds()->GetPoint(2)->x, 190.0, 0.5);

    for (StrW* s : {path, north, link, name, value})
        StrWDelete(s);
    // The three interfaces have CObject in common, which lets one loop delete them through the
    // object handle.
    for (CObject* o : {static_cast<CObject*>(tag), static_cast<CObject*>(bounds), static_cast<CObject*>(chart)})
        ObjectDelete(reinterpret_cast<KvObject*>(o));
}

// A null error or warnings pointer is "not wanted": the operations used to write through it.
TEST_F(HostCharts, OperationsTakeNullErrorAndWarningPointers) {
    StrW* path = WriteChart(SmallChart());
    IRVK2Chart* chart = KvInterfaceOf<IRVK2Chart>(RVK2ChartCreate(path, nullptr, nullptr));
    ASSERT_NE(chart, nullptr);
    // Loads the same file again into a chart that already holds it.
    chart->LoadFromRVK2File(*path, nullptr, nullptr);
    EXPECT_TRUE(chart->IsLoaded());
    chart->SetTag(nullptr, 0, nullptr, nullptr);
    chart->SetBounds(nullptr, nullptr, nullptr, nullptr);
    IRVK2BoundsTag* bounds = KvInterfaceOf<IRVK2BoundsTag>(RVK2BoundsTagCreate());
    for (const SDouble2& p : {SDouble2{10, 10}, SDouble2{190, 10}, SDouble2{190, 90}, SDouble2{10, 90}})
        bounds->AddPoint(p);
    // With no error code to look at, success is judged by the chart's state: four points are there
    // after bounds were first set to null.
    chart->SetBounds(bounds, nullptr, nullptr, nullptr);
    EXPECT_EQ(chart->GetBounds()->GetCount(), 4);
    HostPackage package;
    HostSource source;
    chart->ApplyUpdate(package, source, nullptr, nullptr);
    EXPECT_TRUE(chart->IsLoaded());
    StrWDelete(path);
    for (CObject* o : {static_cast<CObject*>(bounds), static_cast<CObject*>(chart)})
        ObjectDelete(reinterpret_cast<KvObject*>(o));
}

TEST_F(HostCharts, UpdateAndConvertThroughTheInterface) {
    const std::vector<uint8_t> bytes = SmallChart();
    StrW* path = WriteChart(bytes);
    uint32_t warnings = 0;
    int32_t error = -1;
    IRVK2Chart* chart = KvInterfaceOf<IRVK2Chart>(RVK2ChartCreate(path, &warnings, &error));
    ASSERT_EQ(error, 0);
    // Keeps the last code heard, as each call overwrites the one before. It is a local the chart
    // points to, so it has to live until the chart is deleted below.
    struct Heard {
        int32_t code = 0;
        static void Callback(void* context, int32_t code, int32_t*) { static_cast<Heard*>(context)->code = code; }
    } heard;
    chart->SetCallback(Heard::Callback, &heard);
    HostPackage package;
    HostSource source;
    chart->ApplyUpdate(package, source, nullptr, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(heard.code, 9);
    EXPECT_TRUE(chart->IsLoaded());
    EXPECT_EQ(chart->GetInfo()->changedCount, 1);
    // Halving with rounding up, the width goes 200, 100, 50, 25, 13, 7, 4, 2, 1, which makes nine
    // levels where the file began with one.
    EXPECT_EQ(chart->GetInfo()->levelCount, 9); // the pyramid rebuilt down to 1 x 1
    // The conversion works from the path, so deleting the chart first means the checks below see
    // what the update wrote to the file.
    ObjectDelete(reinterpret_cast<KvObject*>(chart));

    // The current version of level 0 as a BMP file: the patched pixel is the top-left one, stored last.
    StrW* bmp = HostStr(temp.root + "/small.bmp");
    RVK2FileConvertToBmp24(path, bmp, 0, true, nullptr, &error);
    ASSERT_EQ(error, 0);
    std::ifstream in(temp.root + "/small.bmp", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 54 bytes of BMP headers and 100 rows of 200 * 3 = 600 bytes. 600 is a multiple of four, so
    // the rows need no padding.
    ASSERT_EQ(file.size(), 54u + 600 * 100);
    EXPECT_EQ(file[18] | file[19] << 8, 200);
    EXPECT_EQ(file[22] | file[23] << 8, 100);
    // BMP rows run from the bottom up, so the top row is the hundredth, at 54 + 59400 = 59454.
    // Each pixel is stored blue, green, red: 0x102030 reads 30 20 10.
    const size_t topRow = 54 + 600 * 99;
    EXPECT_EQ(file[topRow], 0x30);
    EXPECT_EQ(file[topRow + 2], 0x10);
    EXPECT_EQ(file[topRow + 3], 0xA0); // pixel 1 keeps 0x3060A0
    EXPECT_EQ(file[topRow + 5], 0x30);
    StrWDelete(bmp);
    StrWDelete(path);
}

} // namespace
