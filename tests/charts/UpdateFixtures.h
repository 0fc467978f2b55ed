// Fixtures of the rewrite, update and conversion tests: charts of a generated picture, a package and
// data source of the test's own, tile patches, levels read back pixel by pixel and the pyramid
// rebuilt independently.
#pragma once

#include "ChartBuilder.h"
#include "charts/RVK2File.h"
#include "support/TempFolder.h"

#include "korvanel/Charts.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fixtures {

using namespace chartbuilder;

// Level 0: many colours per block and a few transparent pixels, whose colour the codec keeps too.
// Other levels: a pattern a rebuilt pyramid cannot match by chance.
inline uint32_t Picture(int32_t x, int32_t y, int32_t level) {
    if (level > 0)
        return 0xFF000000u | uint32_t(level * 37 + x) << 8;
    const uint32_t r = uint32_t(x * 3 + y) & 0xFF, g = uint32_t(x ^ (y * 5)) & 0xFF, b = uint32_t((x * y) / 7) & 0xFF;
    const bool transparent = (x * 7 + y * 11) % 97 == 0;
    return (transparent ? 0u : 0xFF000000u) | r << 16 | g << 8 | b;
}

inline void RDTag(CRVK2Tag& tag, int32_t width, int32_t height) {
    GeodeticRef ref;
    GeodeticRefInitRD(&ref);
    tag.SetGeodeticRef(ref);
    tag.SetGUID(GUID{7, 0, 0, {3}});
    tag.SetText(1, StrW(u"Haven"));
    tag.SetCalibration(2, {0, 0}, {double(width), double(height)}, {}, {100000, 500000},
                       {100000 + width * 10.0, 500000 - height * 10.0}, {});
}

// A current-version chart of the picture; `changed`: level-0 tiles stored a second time.
inline std::string PictureChartV4(int32_t width, int32_t height, const std::vector<int32_t>& changed = {},
                                  const CRVK2UpdateTag* update = nullptr) {
    CRVK2Tag tag;
    RDTag(tag, width, height);
    CRVK2BoundsTag bounds;
    CRVK2UpdateTag none;
    return BuildV4(width, height, tag, bounds, update ? *update : none, changed, Picture).Str();
}

// A tile patch: runs of (first pixel, colours).
struct Patch {
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> runs;
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b;
        for (const auto& [first, colours] : runs) {
            const uint32_t count = uint32_t(colours.size()) - 1;
            b.insert(b.end(), {uint8_t(first), uint8_t(first >> 8), uint8_t(count), uint8_t(count >> 8)});
            for (uint32_t c : colours)
                b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
        }
        return b;
    }
};

// Items stored plainly at their positions; a position in `failing` answers that error.
class Source : public IRVK2UpdateSource {
public:
    int32_t Transform(int64_t position, IRVK2ItemSink& out) override {
        if (auto f = failing.find(position); f != failing.end())
            return f->second;
        const auto item = items.find(position);
        if (item == items.end())
            return 0x10006;
        return out.Append(item->second.data(), int32_t(item->second.size())) ? 0 : 6;
    }
    std::map<int64_t, std::vector<uint8_t>> items;
    std::map<int64_t, int32_t> failing;
};

// A package whose items live in a Source; base position 1000.
class Package : public IRVK2UpdatePackage {
public:
    double GetDate() override { return date; }
    int32_t GetTileDataForm() override { return form; }
    int64_t GetBasePosition() override { return 1000; }
    int32_t GetTileRecordCount() override { return int32_t(records.size()); }
    SRVK2UpdateTileRecord GetTileRecord(int32_t i) override {
        ++reads;
        SRVK2UpdateTileRecord r = records[size_t(i)];
        if (readsBeforeChange >= 0 && reads > readsBeforeChange)
            r.tileIndex = changedIndex;
        return r;
    }
    int64_t GetNamePosition() override { return namePosition; }
    int32_t GetFormatVersion() override { return 2; }

    // A tile named with its patch at position 100 + 50 * record number.
    void AddTile(Source& source, int32_t tile, const Patch& patch) {
        const int64_t at = 100 + 50 * int64_t(records.size());
        records.push_back({tile, 0, at});
        source.items[1000 + at] = patch.Bytes();
    }
    void SetName(Source& source, const std::string& name) {
        namePosition = 10;
        source.items[1010] = std::vector<uint8_t>(name.begin(), name.end());
    }

    double date = 45000.0;
    int32_t form = 0;
    int64_t namePosition = 0;
    std::vector<SRVK2UpdateTileRecord> records;
    // Tests of an inconsistent package: after this many record reads, every record names changedIndex.
    int32_t readsBeforeChange = -1;
    int32_t changedIndex = 0;
    int32_t reads = 0;
};

// A chart file read back: its objects and the pixels of its levels.
struct Chart : SRVK2FileContents {
    int32_t error = 0;
    StrW file;

    explicit Chart(const StrW& path) : file(path) { RVK2FileRead(file, *this, &error); }
    // One tile with alpha, current or source version; width x height pixels.
    std::vector<uint32_t> Tile(int32_t index, bool current = true) {
        SRVK2TileInfo t;
        tiles.GetTileInfo(index, current, &t);
        std::vector<uint32_t> pixels(size_t(t.width) * t.height);
        CFileStream in(file, kFileOpenRead, &error);
        bool transparent, opaque;
        RVK2FileReadTile(&transparent, &opaque, pixels.data(), t.width, t.height, t.width * 4, in,
                         int64_t(t.position), int32_t(t.size), true, &error);
        return pixels;
    }
    // A whole level, row by row.
    std::vector<uint32_t> Level(int32_t level, bool current = true) {
        const SRVK2MipmapLevel& lv = mipmaps.GetLevel(level);
        std::vector<uint32_t> out(size_t(lv.width) * lv.height);
        for (int32_t ty = 0; ty < lv.tilesY; ++ty)
            for (int32_t tx = 0; tx < lv.tilesX; ++tx) {
                const std::vector<uint32_t> t = Tile(int32_t(lv.firstTile) + ty * lv.tilesX + tx, current);
                const int32_t w = std::min<int32_t>(256, int32_t(lv.width) - 256 * tx);
                const int32_t h = std::min<int32_t>(256, int32_t(lv.height) - 256 * ty);
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x)
                        out[size_t(256 * ty + y) * lv.width + 256 * tx + x] = t[size_t(y) * w + x];
            }
        return out;
    }
};

// The next level: each pixel the mean, rounded down, of the 2 x 2 pixels below it (at an odd edge
// the one or two there are); alpha reduced to the codec's two states afterwards.
inline std::vector<uint32_t> Halve(const std::vector<uint32_t>& p, int32_t w, int32_t h, int32_t* ow, int32_t* oh) {
    *ow = (w + 1) / 2, *oh = (h + 1) / 2;
    std::vector<uint32_t> out(size_t(*ow) * *oh);
    for (int32_t y = 0; y < *oh; ++y)
        for (int32_t x = 0; x < *ow; ++x) {
            uint32_t sum[4] = {0, 0, 0, 0};
            int32_t n = 0;
            for (int32_t dy = 0; dy < 2; ++dy)
                for (int32_t dx = 0; dx < 2; ++dx) {
                    const int32_t sx = 2 * x + dx, sy = 2 * y + dy;
                    if (sx >= w || sy >= h)
                        continue;
                    const uint32_t v = p[size_t(sy) * w + sx];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (v >> (8 * c)) & 0xFF;
                    ++n;
                }
            uint32_t v = 0;
            for (int c = 0; c < 4; ++c)
                v |= (sum[c] / uint32_t(n)) << (8 * c);
            out[size_t(y) * *ow + x] = (v >> 24) ? (v | 0xFF000000u) : (v & 0x00FFFFFFu);
        }
    return out;
}

// Alpha to the codec's two states.
inline std::vector<uint32_t> TwoStateAlpha(std::vector<uint32_t> p) {
    for (uint32_t& v : p)
        v = (v >> 24) ? (v | 0xFF000000u) : (v & 0x00FFFFFFu);
    return p;
}

// The first index where two pixel lists differ, or -1.
inline int64_t FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return int64_t(i);
    return -1;
}

inline std::set<std::string> FolderNames(const TempFolder& temp, const std::string& folder = "") {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp.Path(folder)))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace fixtures
