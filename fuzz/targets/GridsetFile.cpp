// Arbitrary bytes as a grid set file (binary or text structured data) in a folder holding a few
// small tiles that a set file may name: read through GridsetCreate, then a window of the set and
// its overview are read.
#include "grid/Grid.h"
#include "grid/Gridset.h"

#include "foundation/core/LibInit.h"
#include "foundation/text/StrW.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// One scratch folder per process with its tiles: two ESRI float grids side by side.
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        const auto f = std::filesystem::temp_directory_path() / ("kvfuzz-gridset-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(f / "sub");
        const std::string cells(4 * 3 * 4, '\0');
        Write(f / "a.hdr", "ncols 4\nnrows 3\nxllcorner 4.0\nyllcorner 52.4925\ncellsize 0.0025\nbyteorder LSBFIRST\n");
        Write(f / "a.flt", cells);
        Write(f / "sub" / "b.hdr", "ncols 4\nnrows 3\nxllcorner 4.01\nyllcorner 52.4925\ncellsize 0.0025\nbyteorder LSBFIRST\n");
        Write(f / "sub" / "b.flt", cells);
        return f;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path path = Folder() / "s.mvgridset";
    Write(path, std::string(reinterpret_cast<const char*>(data), size));
    const std::string text = path.string();
    const StrW name(text.c_str(), int32_t(text.size()), 65001);
    SGridsetStatistics statistics{};
    int32_t error = 0;
    std::unique_ptr<CGridset> set(static_cast<CGridset*>(KvInterfaceOf<IGridset>(GridsetCreate(&name, &statistics, &error))));
    if (set) {
        std::unique_ptr<CFloatGrid> grid(new CFloatGrid);
        const SGridRect* b = set->GetBounds();
        const SGridsetPixelRect window{{b->left - 1, b->top - 1, b->right + 1, b->bottom + 1}, true};
        set->GetGrid(grid.get(), &window, 1);
        set->CreateOverview(grid.get(), 2, 2, &statistics);
    }
    std::filesystem::remove(path);
    return 0;
}
